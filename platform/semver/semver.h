// Semantic versions (Semantic Versioning 2.0.0), version constraint lists
// and the sets of versions they allow.
//
// Two parses of one version: the strict Parse of package addresses
// (exactly MAJOR.MINOR.PATCH with optional "-" pre-release and "+" build
// metadata, no prefix, no leading zeros) and ParseExact of pin files, lock
// entries and engine answers, which also takes one or two numbers.
//
// Example:
//   auto cs = semver::ParseConstraints(">= 1.2, < 2.0.0");
//   if (!cs.ok()) return cs.error();   // texts are stable: they reach diagnostics
//   semver::Set allowed = semver::MeetingConstraints(*cs);
//   std::optional<semver::Version> pick = allowed.Newest(available);
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace semver {

struct Version {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::string Prerelease;  // without the "-"; empty when none
  std::string Metadata;    // without the "+"; empty when none

  // "%d.%d.%d", then "-" and the pre-release, then "+" and the metadata.
  std::string String() const;

  // Precedence: -1, 0 or 1. Build metadata never decides.
  int Compare(const Version& other) const;

  // Equality includes the metadata.
  friend bool operator==(const Version&, const Version&) = default;
  // A total order for sorted containers: precedence first, then the
  // metadata text byte by byte.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

// Parses exactly one version; anything else (a "v" prefix, missing or
// extra numbers, a constraint, a range, surrounding space) is an error.
errors::Result<Version> Parse(std::string_view text);

// Parses exactly one version of one to three numbers (missing ones are 0),
// with optional pre-release and metadata. Failures: "empty version string",
// "a \"v\" prefix should not be used", and "malformed version %q: ..." for
// an operator or list, a fourth number, a number that is not decimal digits
// or has leading zeros, and bad pre-release or metadata identifiers.
errors::Result<Version> ParseExact(std::string_view text);

enum class Operator { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual, Pessimistic };

// "=", "!=", ">", ">=", "<", "<=", "~>".
std::string String(Operator op);

// One constraint: an operator and the version it compares with.
struct Constraint {
  Operator Op = Operator::Equal;
  Version Boundary;
  int Depth = 3;  // how many numbers the text gave: "~> 1.2" may move the minor number

  // The operator, a space and the version with as many numbers as given.
  std::string String() const;
  // By precedence; "~>" allows the last given number (or, with three, the
  // patch number) to grow: ~> 1.2.3 is >= 1.2.3 and < 1.3.0, ~> 1.2 and
  // ~> 1 are below 2.0.0. Pre-release rules are the Set's.
  bool Allows(const Version& v) const;
};

using Constraints = std::vector<Constraint>;

// The constraints joined by ", ".
std::string String(const Constraints& cs);

// Parses a comma-separated list of constraints, each an optional operator
// (a bare version means "=") and a version as ParseExact takes it; space
// around items and operators is allowed. Failures: "invalid version
// constraint list %q: empty constraint", "invalid version constraint %q: no
// version after the operator", "invalid version constraint %q: <the
// version's error>".
errors::Result<Constraints> ParseConstraints(std::string_view text);

// A set of versions: every version, or those meeting a constraint list.
class Set {
 public:
  // Every version, 0.0.0 ("unspecified") and pre-releases included.
  Set() = default;

  // Every version for All. For a constraint list: the versions that meet
  // every constraint, never 0.0.0, and a pre-release only when one of the
  // constraints names a pre-release of the same MAJOR.MINOR.PATCH.
  bool Has(const Version& v) const;
  // The member of versions with the highest precedence; none when no
  // version is a member.
  std::optional<Version> Newest(const std::vector<Version>& versions) const;
  bool IsAll() const { return all_; }
  // "all versions", or the constraint list.
  std::string String() const;

 private:
  friend Set MeetingConstraints(const Constraints& cs);
  bool all_ = true;
  Constraints constraints_;
};

// The set of every version.
Set All();
// The set of a constraint list; an empty list gives All.
Set MeetingConstraints(const Constraints& cs);

}  // namespace semver
