// What the commands take from the process's environment.
//
// EnvFromProcess holds the package's only getenv calls; each call's Meta
// reads it once and the code that decides takes the plain struct, so its
// tests build one instead of setting variables.
#pragma once

#include <string>

namespace commands {

struct Env {
  std::string LogLevel;              // ZVSTACKS_LOG_LEVEL, as given ("" when unset)
  bool MigrateExperimental = false;  // ZV_STACKS_MIGRATE_EXPERIMENTAL is exactly "true"
  // PWD, as given: the shell's name for the working directory, which keeps
  // the linked directories the user went through.
  std::string Pwd;
  std::string TmpDir;  // TMPDIR, as given ("" when unset)
};

// The system's directory for temporary files: TMPDIR when set, else "/tmp".
std::string TempDirOf(const Env& env);

Env EnvFromProcess();

}  // namespace commands
