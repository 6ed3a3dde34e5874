// Ignore rules of a package directory: three built-in rules, then the
// patterns of the directory's ".zorvathignore", each translated into an
// anchored regular expression once, when the rules are read. A Ruleset
// never changes afterwards, so one may be shared between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace re2 {
class RE2;
}

namespace ignorefiles {

// The name of the ignore file at the top of a package directory.
inline constexpr std::string_view kIgnoreFileName = ".zorvathignore";

struct rule {
  std::string val;              // the pattern, without a negation's "!"
  bool negated = false;         // a match re-includes the path
  bool negationsAfter = false;  // some later rule is a negation
  // The compiled expression; null when the pattern does not compile.
  std::shared_ptr<const re2::RE2> regex;
};

struct MatchVerdict {
  bool Excluded = false;  // the path is left out
  bool Final = false;     // excluded, and no later negation can re-include it
};

class Ruleset {
 public:
  // No rules: nothing is excluded.
  Ruleset() = default;
  explicit Ruleset(std::vector<rule> rules) : rules_(std::move(rules)) {}

  // The verdict for a path relative to the package directory, "/" between
  // its parts (a directory is asked about again with a "/" appended). The
  // last matching rule decides. A pattern that did not compile never
  // matches and is reported as "invalid ignore rule %q" (the first such
  // rule consulted); the verdict of the other rules still holds.
  errors::Result<MatchVerdict> Excludes(std::string_view path) const;
  // The same verdict, with a rule error dropped.
  MatchVerdict ExcludesIgnoringErrors(std::string_view path) const;

  const std::vector<rule>& rules() const { return rules_; }

 private:
  MatchVerdict decide(std::string_view path, std::string* badRule) const;
  std::vector<rule> rules_;
};

// The three built-in rules, what a package without an ignore file gets.
// Made once and shared read-only.
std::shared_ptr<const Ruleset> DefaultRuleset();

// The regular expression text of a pattern.
std::string PatternExpression(std::string_view val);

// Reads an ignore file: the built-in rules, then one rule per pattern line.
// Failure: "syntax error in .zorvathignore: %w" (a line over 64 KiB, a read
// error).
errors::Result<std::shared_ptr<const Ruleset>> ReadRules(io::Reader& r);

// The rules of a package directory: its ignore file's, or the built-in
// set when it has none. Failures: "cannot open package directory %q: %s",
// "cannot read .zorvathignore: %s", and those of ReadRules.
errors::Result<std::shared_ptr<const Ruleset>> LoadPackageIgnoreRules(const std::string& packageDir);

}  // namespace ignorefiles
