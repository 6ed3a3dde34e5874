#include "platform/semver/semver.h"

#include <vector>

#include "platform/text/format.h"

namespace semver {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (true) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) {
      out.push_back(s.substr(i));
      return out;
    }
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
}

errors::Error malformed(std::string_view text) {
  return text::Errorf("malformed version %q: must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA",
                      text);
}

// Checks dot-separated identifiers; numeric ones of a pre-release may not
// have leading zeros.
errors::Error checkIdentifiers(std::string_view text, std::string_view ids, bool prerelease) {
  const char* what = prerelease ? "pre-release" : "build metadata";
  for (std::string_view id : split(ids, '.')) {
    if (id.empty()) return text::Errorf("malformed version %q: empty %s identifier", text, what);
    for (char c : id)
      if (!isIdentChar(c))
        return text::Errorf("malformed version %q: %s identifier %q may contain only ASCII letters, digits and hyphens",
                            text, what, id);
    if (prerelease && allDigits(id) && id.size() > 1 && id[0] == '0')
      return text::Errorf("malformed version %q: numeric pre-release identifier %q must not have leading zeros", text,
                          id);
  }
  return {};
}

int compareIdentifiers(std::string_view a, std::string_view b) {
  const bool an = allDigits(a), bn = allDigits(b);
  if (an && bn) {
    // No leading zeros: the longer number is the larger one.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (an) return -1;  // numeric identifiers have lower precedence
  if (bn) return 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string Version::String() const {
  std::string s = std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
  if (!Prerelease.empty()) s += "-" + Prerelease;
  if (!Metadata.empty()) s += "+" + Metadata;
  return s;
}

int Version::Compare(const Version& o) const {
  for (auto [a, b] : {std::pair{Major, o.Major}, std::pair{Minor, o.Minor}, std::pair{Patch, o.Patch}})
    if (a != b) return a < b ? -1 : 1;
  if (Prerelease == o.Prerelease) return 0;
  // A release has higher precedence than any of its pre-releases.
  if (Prerelease.empty()) return 1;
  if (o.Prerelease.empty()) return -1;
  const auto as = split(Prerelease, '.'), bs = split(o.Prerelease, '.');
  for (size_t i = 0; i < as.size() && i < bs.size(); ++i)
    if (int c = compareIdentifiers(as[i], bs[i])) return c;
  if (as.size() == bs.size()) return 0;
  return as.size() < bs.size() ? -1 : 1;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (int c = a.Compare(b)) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.Metadata <=> b.Metadata;
}

errors::Result<Version> Parse(std::string_view text) {
  if (text.empty()) return errors::New("empty version string");
  if (text[0] == 'v' || text[0] == 'V')
    return text::Errorf("a \"v\" prefix is not allowed in version %q", text);
  Version v;
  std::string_view rest = text;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view meta = rest.substr(plus + 1);
    if (auto err = checkIdentifiers(text, meta, false)) return err;
    v.Metadata = std::string(meta);
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (auto err = checkIdentifiers(text, pre, true)) return err;
    v.Prerelease = std::string(pre);
    rest = rest.substr(0, dash);
  }
  const auto parts = split(rest, '.');
  if (parts.size() != 3) return malformed(text);
  static constexpr const char* names[] = {"major", "minor", "patch"};
  uint64_t* fields[] = {&v.Major, &v.Minor, &v.Patch};
  for (size_t i = 0; i < 3; ++i) {
    std::string_view p = parts[i];
    if (!allDigits(p)) return malformed(text);
    if (p.size() > 1 && p[0] == '0')
      return text::Errorf("malformed version %q: the %s number must not have leading zeros", text, names[i]);
    uint64_t n = 0;
    for (char c : p) {
      const uint64_t d = static_cast<uint64_t>(c - '0');
      if (n > (UINT64_MAX - d) / 10)
        return text::Errorf("malformed version %q: the %s number is too large", text, names[i]);
      n = n * 10 + d;
    }
    *fields[i] = n;
  }
  return v;
}

}  // namespace semver
