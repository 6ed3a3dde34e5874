// Test support shared by every package: real environment variables set for
// the length of a scope.
//
// Code reads the environment once, in a named function of its package, and
// hands a plain struct inward; tests build that struct. ScopedEnv is for the
// tests that must go through the real variables (the named function itself,
// or a whole process path).
//
// Example:
//   testutil::ScopedEnv level("ZVSTACKS_LOG_LEVEL", "trace");
//   testutil::ScopedEnv none("NO_PROXY", std::nullopt);  // unset for the scope
//
// The environment is process-wide: tests that use this must not run
// threads that read it meanwhile.
#pragma once

#include <optional>
#include <string>

namespace testutil {

// Sets name to value (unsets it for nullopt) and restores the old value or
// its absence on every way out of the scope, an ASSERT's early return too.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace testutil
