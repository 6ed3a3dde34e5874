/*
 * Copies the process environment into a plain Env.
 */
#include "commands/env.h"

#include <cstdlib>
#include <string_view>

#include "internal/migrate/migrate.h"

namespace commands {

Env EnvFromProcess() {
  Env env;
  // getenv gives null for an unset variable, which a std::string cannot take, so the field then
  // stays empty.
  if (const char* level = std::getenv("ZVSTACKS_LOG_LEVEL")) env.LogLevel = level;
  env.MigrateExperimental = migrate::Enabled();
  if (const char* pwd = std::getenv("PWD")) env.Pwd = pwd;
  if (const char* tmp = std::getenv("TMPDIR")) env.TmpDir = tmp;
  return env;
}

std::string TempDirOf(const Env& env) { return env.TmpDir.empty() ? "/tmp" : env.TmpDir; }

}  // namespace commands
