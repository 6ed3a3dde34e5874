/*
 * Turns version text into numbers and identifiers, orders versions by precedence and tests them
 * against constraint lists. Both parsers first cut the suffixes off with parseSuffixes and hand
 * the remaining text to parseNumbers, whose loose flag decides whether one or two numbers will do.
 * parseLoose also reads constraint boundaries and passes on the number count that becomes Depth.
 * Set::Has adds the rules for 0.0.0 and pre-releases to Constraint::Allows, which looks at
 * precedence alone. Comparison relies on identifiers having no leading zeros, so a Version filled
 * in by hand must keep that rule.
 */
#include "platform/semver/semver.h"

#include <vector>

#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace semver {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty string does not count as a number, which is how parseNumbers refuses "1..2" and a
// trailing dot.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

errors::Error malformed(std::string_view text) {
  return text::Errorf("malformed version %q: must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA",
                      text);
}

// Checks dot-separated identifiers; numeric ones of a pre-release may not
// have leading zeros.
errors::Error checkIdentifiers(std::string_view text, std::string_view ids, bool prerelease) {
  const char* what = prerelease ? "pre-release" : "build metadata";
  // Empty ids still give one empty identifier, so "1.2.0-" and "1.2.0+" are refused by the check
  // below.
  for (std::string_view id : strings::Split(ids, '.')) {
    if (id.empty()) return text::Errorf("malformed version %q: empty %s identifier", text, what);
    for (char c : id)
      if (!isIdentChar(c))
        return text::Errorf("malformed version %q: %s identifier %q may contain only ASCII letters, digits and hyphens",
                            text, what, id);
    // The size check lets a single "0" through, and "0a" is not all digits, so it may keep its
    // zero.
    if (prerelease && allDigits(id) && id.size() > 1 && id[0] == '0')
      return text::Errorf("malformed version %q: numeric pre-release identifier %q must not have leading zeros", text,
                          id);
  }
  return nullptr;
}

// Gives -1, 0 or 1 for one pair. Numbers are compared as digit strings, so no length can overflow:
// "2" is below "11" by length, while "10" and "11" have equal length and fall to the text compare.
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
  // Plain byte order: hyphen, digits, uppercase, then lowercase letters.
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
  // Equal text, or none on both sides, ends it here; past this line at least one side has a
  // pre-release.
  if (Prerelease == o.Prerelease) return 0;
  // A release has higher precedence than any of its pre-releases.
  if (Prerelease.empty()) return 1;
  if (o.Prerelease.empty()) return -1;
  const auto as = strings::Split(Prerelease, '.'), bs = strings::Split(o.Prerelease, '.');
  for (size_t i = 0; i < as.size() && i < bs.size(); ++i)
    if (int c = compareIdentifiers(as[i], bs[i])) return c;
  if (as.size() == bs.size()) return 0;
  // All shared identifiers are equal, so the longer list is higher: 1.0.0-alpha is below
  // 1.0.0-alpha.1.
  return as.size() < bs.size() ? -1 : 1;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  // Compare gives 0 only when everything but the metadata is equal, so this order calls two
  // versions equal exactly when == does.
  if (int c = a.Compare(b)) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.Metadata <=> b.Metadata;
}

namespace {

// Reads the numbers of rest (already without pre-release and metadata) into
// v: exactly three, or with loose set one to three (missing ones 0). Returns
// how many were given.
errors::Result<int> parseNumbers(std::string_view text, std::string_view rest, bool loose, Version& v) {
  const auto parts = strings::Split(rest, '.');
  // Loose needs no lower limit: an empty rest still splits into one empty part, which fails the
  // digit check below.
  if (loose ? parts.size() > 3 : parts.size() != 3) {
    if (loose) return text::Errorf("malformed version %q: at most three numbers (MAJOR.MINOR.PATCH) are allowed", text);
    return malformed(text);
  }
  static constexpr const char* names[] = {"major", "minor", "patch"};
  // Kept in the order of names, so that i picks both the field to fill and the word for the error.
  uint64_t* fields[] = {&v.Major, &v.Minor, &v.Patch};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view p = parts[i];
    if (!allDigits(p)) {
      if (loose) return text::Errorf("malformed version %q: the %s number must be decimal digits", text, names[i]);
      return malformed(text);
    }
    if (p.size() > 1 && p[0] == '0')
      return text::Errorf("malformed version %q: the %s number must not have leading zeros", text, names[i]);
    uint64_t n = 0;
    for (char c : p) {
      const uint64_t d = static_cast<uint64_t>(c - '0');
      // Tests n * 10 + d against the maximum before the multiplication can wrap. At n =
      // 1844674407370955161 a digit of 5 still fits, while 6 makes the right side
      // 1844674407370955160 and is refused.
      if (n > (UINT64_MAX - d) / 10)
        return text::Errorf("malformed version %q: the %s number is too large", text, names[i]);
      n = n * 10 + d;
    }
    *fields[i] = n;
  }
  // Numbers not given keep the value v came in with, so callers pass a fresh Version whose fields
  // are 0.
  return static_cast<int>(parts.size());
}

// Splits off and checks the pre-release and metadata of text; the rest is
// left in *rest.
errors::Error parseSuffixes(std::string_view text, Version& v, std::string_view* rest) {
  *rest = text;
  // Metadata goes first because it may contain hyphens: the one in "1.0.0+a-b" must not start a
  // pre-release.
  if (size_t plus = rest->find('+'); plus != std::string_view::npos) {
    std::string_view meta = rest->substr(plus + 1);
    if (auto err = checkIdentifiers(text, meta, false); !err.ok()) return err;
    v.Metadata = std::string(meta);
    *rest = rest->substr(0, plus);
  }
  // Only the first hyphen splits; "1.0.0-alpha-1" has the pre-release "alpha-1".
  if (size_t dash = rest->find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest->substr(dash + 1);
    if (auto err = checkIdentifiers(text, pre, true); !err.ok()) return err;
    v.Prerelease = std::string(pre);
    *rest = rest->substr(0, dash);
  }
  return nullptr;
}

bool isOperatorChar(char c) { return c == '=' || c == '!' || c == '<' || c == '>' || c == '~'; }

// One loose version and how many numbers it gave.
errors::Result<std::pair<Version, int>> parseLoose(std::string_view text) {
  if (text.empty()) return errors::New("empty version string");
  if (text[0] == 'v' || text[0] == 'V') return errors::New("a \"v\" prefix should not be used");
  // Checked before any splitting, so that ">= 1.2" is reported as a constraint and not as a bad
  // major number.
  if (isOperatorChar(text[0]) || text.find(',') != std::string_view::npos)
    return text::Errorf("malformed version %q: an exact version is required, not a version constraint", text);
  Version v;
  std::string_view rest;
  if (auto err = parseSuffixes(text, v, &rest); !err.ok()) return err;
  auto n = parseNumbers(text, rest, true, v);
  if (!n.ok()) return n.error();
  return std::pair{std::move(v), *n};
}

}  // namespace

errors::Result<Version> Parse(std::string_view text) {
  if (text.empty()) return errors::New("empty version string");
  if (text[0] == 'v' || text[0] == 'V')
    return text::Errorf("a \"v\" prefix is not allowed in version %q", text);
  Version v;
  std::string_view rest;
  if (auto err = parseSuffixes(text, v, &rest); !err.ok()) return err;
  auto n = parseNumbers(text, rest, false, v);
  if (!n.ok()) return n.error();
  return v;
}

errors::Result<Version> ParseExact(std::string_view text) {
  // The number count is dropped here, so "1.9" and "1.9.0" give equal versions.
  auto v = parseLoose(text);
  if (!v.ok()) return v.error();
  return v->first;
}

// ---- constraints ----

std::string String(Operator op) {
  switch (op) {
    case Operator::Equal: return "=";
    case Operator::NotEqual: return "!=";
    case Operator::Greater: return ">";
    case Operator::GreaterOrEqual: return ">=";
    case Operator::Less: return "<";
    case Operator::LessOrEqual: return "<=";
    case Operator::Pessimistic: return "~>";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "?";
}

std::string Constraint::String() const {
  std::string v = std::to_string(Boundary.Major);
  // Depth restores the given form: "1.2" is stored as 1.2.0 and printed as 1.2 again.
  if (Depth >= 2) v += "." + std::to_string(Boundary.Minor);
  if (Depth >= 3) v += "." + std::to_string(Boundary.Patch);
  if (!Boundary.Prerelease.empty()) v += "-" + Boundary.Prerelease;
  if (!Boundary.Metadata.empty()) v += "+" + Boundary.Metadata;
  return semver::String(Op) + " " + v;
}

bool Constraint::Allows(const Version& v) const {
  // Compare ignores metadata, so "= 1.2.0" allows 1.2.0+build.
  const int c = v.Compare(Boundary);
  switch (Op) {
    case Operator::Equal: return c == 0;
    case Operator::NotEqual: return c != 0;
    case Operator::Greater: return c > 0;
    case Operator::GreaterOrEqual: return c >= 0;
    case Operator::Less: return c < 0;
    case Operator::LessOrEqual: return c <= 0;
    case Operator::Pessimistic: {
      // The lower bound follows precedence, so 1.2.3-beta is already too low for ~> 1.2.3.
      if (c < 0) return false;
      // Only the last given number may grow: ~> 1.2.3 stays below 1.3.0,
      // ~> 1.2 and ~> 1 below 2.0.0.
      if (Depth >= 3) return v.Major == Boundary.Major && v.Minor == Boundary.Minor;
      return v.Major == Boundary.Major;
    }
  }
  return false;
}

std::string String(const Constraints& cs) {
  std::string out;
  for (size_t i = 0; i < cs.size(); ++i) {
    if (i > 0) out += ", ";
    out += cs[i].String();
  }
  return out;
}

errors::Result<Constraints> ParseConstraints(std::string_view text) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  Constraints out;
  // Empty text gives one empty item, so "" is an error here rather than "every version", and so is
  // a trailing comma.
  for (std::string_view part : strings::Split(text, ',')) {
    std::string_view item = trim(part);
    if (item.empty()) return text::Errorf("invalid version constraint list %q: empty constraint", text);
    // The first match wins, so the two-character symbols must come first. With ">" ahead of ">=",
    // the text ">= 1.2" would become Greater with "= 1.2" left as its version.
    static constexpr std::pair<std::string_view, Operator> ops[] = {
        {"!=", Operator::NotEqual},       {">=", Operator::GreaterOrEqual}, {"<=", Operator::LessOrEqual},
        {"~>", Operator::Pessimistic},    {">", Operator::Greater},         {"<", Operator::Less},
        {"=", Operator::Equal},
    };
    Constraint c;
    c.Op = Operator::Equal;
    for (const auto& [sym, op] : ops) {
      if (item.starts_with(sym)) {
        c.Op = op;
        item = trim(item.substr(sym.size()));
        break;
      }
    }
    // Quotes part, because item has lost its operator by now.
    if (item.empty()) return text::Errorf("invalid version constraint %q: no version after the operator", trim(part));
    auto v = parseLoose(item);
    if (!v.ok()) return text::Errorf("invalid version constraint %q: %w", trim(part), v.error());
    c.Boundary = std::move(v->first);
    c.Depth = v->second;
    out.push_back(std::move(c));
  }
  return out;
}

// ---- sets ----

Set All() { return Set(); }

Set MeetingConstraints(const Constraints& cs) {
  // With all_ cleared and no constraints, Has would still refuse 0.0.0 and every pre-release, so
  // an empty list has to become All.
  if (cs.empty()) return All();
  Set s;
  s.all_ = false;
  s.constraints_ = cs;
  return s;
}

bool Set::Has(const Version& v) const {
  if (all_) return true;
  // Comes before the constraints, since 0.0.0 would meet ones such as ">= 0.0.0" or "!= 1.0.0".
  if (v.Major == 0 && v.Minor == 0 && v.Patch == 0 && v.Prerelease.empty() && v.Metadata.empty()) return false;
  if (!v.Prerelease.empty()) {
    // A pre-release counts only when a constraint names one of the same
    // release.
    bool named = false;
    for (const auto& c : constraints_)
      if (!c.Boundary.Prerelease.empty() && c.Boundary.Major == v.Major && c.Boundary.Minor == v.Minor &&
          c.Boundary.Patch == v.Patch)
        named = true;
    if (!named) return false;
  }
  // Being named is not enough for a pre-release: ">= 1.5.0-beta" names 1.5.0-alpha's release, yet
  // the version is refused here as too low.
  for (const auto& c : constraints_)
    if (!c.Allows(v)) return false;
  return true;
}

std::optional<Version> Set::Newest(const std::vector<Version>& versions) const {
  std::optional<Version> best;
  // The strict comparison keeps the first of several members with equal precedence, such as
  // 1.2.0+a before 1.2.0+b.
  for (const auto& v : versions)
    if (Has(v) && (!best || v.Compare(*best) > 0)) best = v;
  return best;
}

std::string Set::String() const { return all_ ? "all versions" : semver::String(constraints_); }

}  // namespace semver
