/*
 * Turns a version text into numbers, a prerelease and build metadata, and orders two such results.
 * NewVersion strips a required prefix, matches the rest against one shared pattern, converts the
 * dotted numbers and pads them to three. Compare looks at the numbers first and goes through the
 * prereleases part by part when both number lists are the same. Metadata has no say in the order.
 */
#include "lib/zve/version/version.h"

#include <re2/re2.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace version {
namespace {

const RE2& versionPattern() {
  // Compiled on the first call and kept for the life of the process. NewVersion reads the groups
  // by number: 1 is the dotted numbers, 4 a prerelease starting with a digit, 7 one starting
  // otherwise, 10 the metadata. A new pair of capturing brackets would shift them.
  static const RE2* re = new RE2(
      "^v?([0-9]+(\\.[0-9]+)*?)"
      "(-([0-9]+[0-9A-Za-z\\-~]*(\\.[0-9A-Za-z\\-~]+)*)|(-?([A-Za-z\\-~]+[0-9A-Za-z\\-~]*(\\.[0-9A-Za-z\\-~]+)*)))?"
      "(\\+([0-9A-Za-z\\-~]+(\\.[0-9A-Za-z\\-~]+)*))??$");
  return *re;
}

// A signed 64-bit decimal number with an optional sign, as the standard
// integer conversion reads it.
std::optional<int64_t> parseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
    if (s.size() == 1) return std::nullopt;
  }
  uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t v = 0;
  for (; i < s.size(); i++) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, so v cannot wrap. For 9223372036854775808 the last digit meets v
    // = 922337203685477580, while (limit - 8) / 10 is 922337203685477579, so the text is refused.
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // The lowest value has no positive counterpart in int64_t, so it is returned without negation.
  if (neg) return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
  return int64_t(v);
}

int comparePart(std::string_view x, std::string_view y) {
  if (x == y) return 0;
  bool xnum = parseInt64(x).has_value();
  bool ynum = parseInt64(y).has_value();
  // An empty part is one that the shorter prerelease lacks. It ranks below a number but above a
  // text: alpha is lower than alpha.1 and higher than alpha.beta.
  if (x.empty()) return ynum ? -1 : 1;
  if (y.empty()) return xnum ? 1 : -1;
  if (xnum && !ynum) return -1;
  if (!xnum && ynum) return 1;
  if (!xnum && !ynum) return x > y ? 1 : -1;
  return *parseInt64(x) > *parseInt64(y) ? 1 : -1;
}

int comparePrereleases(std::string_view a, std::string_view b) {
  auto pa = strings::Split(a, '.');
  auto pb = strings::Split(b, '.');
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; i++) {
    std::string_view x = i < pa.size() ? pa[i] : std::string_view();
    std::string_view y = i < pb.size() ? pb[i] : std::string_view();
    int r = comparePart(x, y);
    if (r != 0) return r;
  }
  return 0;
}

bool anyNonZero(const std::vector<int64_t>& segs, size_t from) {
  for (size_t i = from; i < segs.size(); i++) {
    if (segs[i] != 0) return true;
  }
  return false;
}

}  // namespace

Option WithPrefix(std::string prefix) {
  return [prefix = std::move(prefix)](options& o) { o.prefix = prefix; };
}

errors::Result<Version> NewVersion(std::string_view text, std::vector<Option> opts) {
  options o;
  for (auto& opt : opts) {
    if (opt) opt(o);
  }
  std::string_view rest = text;
  if (!o.prefix.empty()) {
    if (rest.substr(0, o.prefix.size()) != o.prefix) {
      return text::Errorf("version %q does not have prefix %q", text, o.prefix);
    }
    rest.remove_prefix(o.prefix.size());
  }

  const RE2& re = versionPattern();
  const int ngroups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> groups(size_t(ngroups) + 1);
  re2::StringPiece input(rest.data(), rest.size());
  // The ^ and $ in the pattern tie the match to the whole text. The groups are views into the
  // caller's text, so v takes copies below.
  if (!re.Match(input, 0, input.size(), RE2::UNANCHORED, groups.data(), int(groups.size()))) {
    return text::Errorf("malformed version: %s", rest);
  }
  auto group = [&](int i) { return std::string_view(groups[size_t(i)].data(), groups[size_t(i)].size()); };

  Version v;
  for (std::string_view piece : strings::Split(group(1), '.')) {
    auto n = parseInt64(piece);
    if (!n) {
      return text::Errorf("error parsing version: %s",
                          text::Sprintf("strconv.ParseInt: parsing %q: value out of range", piece));
    }
    v.segments_.push_back(*n);
  }
  // Counted before the padding: v1.2 gives 2, though segments_ becomes 1, 2, 0.
  v.si_ = int(v.segments_.size());
  while (v.segments_.size() < 3) v.segments_.push_back(0);

  v.pre_ = std::string(group(7).empty() ? group(4) : group(7));
  v.metadata_ = std::string(group(10));
  v.original_ = std::string(text);
  v.prefix_ = o.prefix;
  return v;
}

std::string Version::String() const {
  std::string out;
  for (size_t i = 0; i < segments_.size(); i++) {
    if (i > 0) out += '.';
    out += std::to_string(segments_[i]);
  }
  if (!pre_.empty()) out += "-" + pre_;
  if (!metadata_.empty()) out += "+" + metadata_;
  return out;
}

int Version::Compare(const Version& other) const {
  if (String() == other.String()) return 0;

  const auto& a = segments_;
  const auto& b = other.segments_;
  if (a.size() == b.size() && a == b) {
    if (pre_.empty() && other.pre_.empty()) return 0;
    if (pre_.empty()) return 1;
    if (other.pre_.empty()) return -1;
    return comparePrereleases(pre_, other.pre_);
  }

  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    if (i >= a.size()) return anyNonZero(b, i) ? -1 : 0;
    if (i >= b.size()) return anyNonZero(a, i) ? 1 : 0;
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace version
