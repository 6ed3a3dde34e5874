// The fmt command: rewrites stack files (.zvcomponent.vexl) and deployment
// files (.zvdeploy.vexl) into the canonical layout of the native syntax.
// It lists the files whose layout differs, rewrites them, shows a unified
// difference made by the system's diff program, or prints the formatted
// text; "-" formats standard input. JSON files and module files are never
// touched.
//
// Example:
//   auto fmt = std::make_shared<commands::Fmt>(meta);
//   fmt->Input = std::make_shared<io::FdReader>(fd);  // what "-" reads
//   int code = fmt->Run({"-diff", "stacks/"});
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/meta.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/fmt.h"
#include "lib/cli/command.h"
#include "lib/qvlog/logger.h"
#include "lib/vexlparse/parser.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace commands {

struct FmtCmdFlags {
  bool list = true;        // -list: name every file whose layout differs
  bool write = true;       // -write: rewrite every such file
  bool diff = false;       // -diff: show the difference
  bool check = false;      // -check: write nothing; exit 1 when a file differs
  bool recursive = false;  // -recursive: enter subdirectories

  // "{list:true write:true diff:false check:false recursive:false}"
  std::string String() const;
};

class Fmt : public cli::Command {
 public:
  explicit Fmt(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // Exit code 1 when any diagnostic of the run is an error, or, with
  // -check, when any file's layout differs; else 0.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;
  // What "-" reads; the process's standard input when not set.
  std::shared_ptr<io::Reader> Input;
  // Where formatted text is printed (it does not go through the call's
  // view); the process's standard output (stdio::Stdout) when not set.
  std::shared_ptr<io::Writer> Stdout;
  // A parse cache, made empty by each run; no step reads it.
  std::shared_ptr<vexlparse::Parser> Parser;

  // ---- the steps of one run, used by Run and by the tests ----
  // Each takes the run's flags as body settled them (-check and "-" turn
  // some off or on).
  // Formats the targets in order (standard input when there are none);
  // the problems of every target, in order.
  diagnostics::Diagnostics fmt(const std::vector<std::string>& targets, const FmtCmdFlags& flags);
  diagnostics::Diagnostics processDir(const std::string& dir, const FmtCmdFlags& flags);
  // name is the display name and the path written to.
  diagnostics::Diagnostics processFile(const std::string& name, io::Reader& r, const FmtCmdFlags& flags);
  // processFile of the file at path, read by osfs::ReadUserFile; an open
  // failure goes into openFailure ("...\"%s\": %s", the path and the error).
  diagnostics::Diagnostics processPath(const std::string& path, std::string_view openFailure,
                                       const FmtCmdFlags& flags);
  // The steps after the read.
  diagnostics::Diagnostics processSource(const std::string& name, const std::string& src, const FmtCmdFlags& flags);

 private:
  int body(context::Context ctx, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
           std::shared_ptr<configs::Files> files, FmtCmdFlags flags);

  std::unique_ptr<format::FmtView> view;
  qvlog::LoggerPtr logger;
  bool writeToStdout = false;

  // The run's state, set by body.
  context::Context ctx_;
  std::shared_ptr<format::View> out_;
  std::shared_ptr<configs::Files> files_;
  std::string workingDir_;             // absolute
  std::set<std::string> quoted_;       // inputs handed to files_ for quoting
  bool differs_ = false;               // some file's layout differed
};

// The unified difference between old and now, labelled "old/<name>" and
// "new/<name>": the system's diff program (found in the absolute entries
// of PATH only) over two owner-only temporary files in tmpDir, with its
// standard error merged into the result. Its exit status does not matter
// when it printed something; when it printed nothing, a failed start, a
// status other than 0 or ctx ending (which kills it) is the error. The
// temporary files are gone on every way out.
errors::Result<std::string> bytesDiff(const context::Context& ctx, const std::string& tmpDir, std::string_view old,
                                      std::string_view now, const std::string& name);

// Names that directory scans skip: hidden ones (".x"), backups ("x~") and
// names that start and end with "#" ("#x#", "#").
bool isIgnoredFile(std::string_view name);

// path as seen from base (made absolute against the working directory):
// "." for base itself, "sub/a.zvdeploy.vexl" below it, "../x" beside it.
// The cleaned path when base cannot be made absolute; the cleaned absolute
// path when there is no relative form.
std::string NormalizePath(const std::string& base, const std::string& path);

}  // namespace commands
