// Running other programs: directly, never through a shell.
//
// The child gets /dev/null as standard input and only descriptors 0 to 2;
// its standard output is captured, its standard error dropped or merged into
// the captured output. When the context ends first the child is killed and
// reaped, and the run fails with the context's error.
//
// Example:
//   exec::Cmd cmd{.Path = *exec::LookPath("diff"), .Args = {"-u", a, b}, .Stderr = exec::StderrMode::Merge};
//   auto run = exec::Run(ctx, cmd);
//   if (!run.ok()) return run.error();          // could not start, or cancelled
//   if (run->ExitCode == 1) show(run->Output);  // diff: the files differ
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace exec {

enum class StderrMode { Drop, Merge };

struct Cmd {
  std::string Path{};             // the program; a bare name is not looked up (see LookPath)
  std::vector<std::string> Args{};  // the arguments after the program's name
  std::string Dir{};              // the child's working directory; empty: this process's
  StderrMode Stderr = StderrMode::Drop;
};

struct Finished {
  std::string Output;  // standard output (and error, when merged)
  int ExitCode = 0;    // -1 when a signal ended the child
  int Signal = 0;      // the signal that ended it, else 0
};

// Runs cmd to its end. Fails when it cannot start ("exec: %q: <cause>"),
// when reading or waiting fails, and when ctx ends first (ctx.Err(): the
// child has been killed and reaped by then). Any exit status is a result.
errors::Result<Finished> Run(const context::Context& ctx, const Cmd& cmd);

// The end of a run as an error: "signal: %s" when a signal ended it, "exit
// status %d" for a status other than 0, else none.
errors::Error ExitError(const Finished& done);

// Run, with an exit status other than 0 as an error: "exit status %d" or
// "signal: %s". The captured output is the result.
errors::Result<std::string> Output(const context::Context& ctx, const Cmd& cmd);

// The path of a program: a name holding "/" as it is (when it names an
// executable file); a bare name found in the absolute entries of PATH, in
// order (relative and empty entries are skipped). Failure: "exec: %q:
// executable file not found in $PATH".
errors::Result<std::string> LookPath(const std::string& name);

// ---- used by LookPath and its tests ----
// LookPath over pathValue instead of the environment's PATH.
errors::Result<std::string> lookPathIn(const std::string& name, std::string_view pathValue);

}  // namespace exec
