#include "commands/fmt.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "commands/help.h"
#include "internal/format/visible.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexlwrite/format.h"
#include "platform/exec/exec.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/stdio/stdio.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// The name under which standard input is formatted.
constexpr const char* kStdinName = "<stdin>";

// Tested in this order on a file's base name.
constexpr std::string_view kSupportedSuffixes[] = {".zvcomponent.vexl", ".zvdeploy.vexl"};

// The mode of a file that fmt writes anew (one that vanished meanwhile).
constexpr unsigned kNewFileMode = 0644;

bool hasSupportedSuffix(std::string_view base) {
  for (auto suffix : kSupportedSuffixes)
    if (base.ends_with(suffix)) return true;
  return false;
}

// A temporary file of bytesDiff: closed and removed on every way out.
struct tempFile {
  std::string path;
  int fd = -1;
  tempFile() = default;
  tempFile(const tempFile&) = delete;
  tempFile& operator=(const tempFile&) = delete;
  ~tempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
  // A new file, owner read and write only, named by the system in dir.
  errors::Error Create(const std::string& dir) {
    std::string tmpl = slashpath::Join({dir, "zvstacks-fmt-XXXXXX"});
    int made = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (made < 0) return errors::PathErrno("open", tmpl, errno);
    fd = made;
    path = std::move(tmpl);
    return nullptr;
  }
  errors::Error Write(std::string_view data) const {
    if (auto res = io::FdWriter(fd).Write(data); !res.err.ok())
      return errors::NewPathError("write", path, res.err);
    return nullptr;
  }
};

}  // namespace

std::string FmtCmdFlags::String() const {
  return text::Sprintf("{list:%t write:%t diff:%t check:%t recursive:%t}", list, write, diff, check, recursive);
}

std::string Fmt::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] fmt [options]\n"
      "\n"
      "  Rewrites all Zorvath Stacks configuration files to a canonical format. All\n"
      "  configuration files (.zvcomponent.vexl, and .zvdeploy.vexl) are \n"
      "  updated.\n"
      "\n"
      "  By default, fmt scans the current directory for Zorvath Stacks configuration files. \n"
      "  If you provide a directory for the target argument, then fmt will scan that\n"
      "  directory instead. If you provide a file, then fmt will process just that\n"
      "  file. If you provide a single dash (\"-\"), then fmt will read from standard\n"
      "  input (stdin).\n"
      "\n"
      "  The content must be in the Zorvath language native syntax; JSON is not\n"
      "  supported.\n"
      "\n"
      "Options:\n"
      "\n"
      "  -list=true    Don't list files whose formatting differs\n"
      "                (always false if reading from stdin(-) and always true if using -check)\n"
      "\n"
      "  -write=true   Don't write to source files\n"
      "                (always false if reading from stdin(-) or using -check)\n"
      "\n"
      "  -diff         Display diffs of formatting changes\n"
      "\n"
      "  -check        Check if the input is formatted. Exit status will be 0 if all\n"
      "                input is properly formatted and non-zero otherwise.\n"
      "\n"
      "  -recursive    Also process files in subdirectories. By default, only the\n"
      "                given directory (or current directory) is processed.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string Fmt::Synopsis() { return "Reformat your Zorvath Stacks configuration to a canonical format"; }

int Fmt::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  FmtCmdFlags flags;
  fs.BoolVar(&flags.list, "list", flags.list,
             "Don't list files whose formatting differs (always false if reading from stdin(-) and always true if "
             "using -check)");
  fs.BoolVar(&flags.write, "write", flags.write,
             "Don't write to source files (always false if reading from stdin(-) or using -check)");
  fs.BoolVar(&flags.diff, "diff", flags.diff, "Display diffs of formatting changes");
  fs.BoolVar(&flags.check, "check", flags.check,
             "Check if the input is formatted. Exit status will be 0 if all input is properly formatted and "
             "non-zero otherwise.");
  fs.BoolVar(&flags.recursive, "recursive", flags.recursive,
             "Also process files in subdirectories. By default, only the given directory (or current directory) is "
             "processed.");
  return Meta->Execute(args, [this, &flags](context::Context ctx, qvlog::LoggerPtr logger,
                                            std::shared_ptr<format::View> v, std::shared_ptr<configs::Files> files) {
    return body(std::move(ctx), std::move(logger), std::move(v), std::move(files), flags);
  });
}

int Fmt::body(context::Context ctx, qvlog::LoggerPtr log, std::shared_ptr<format::View> v,
              std::shared_ptr<configs::Files> files, FmtCmdFlags flags) {
  // 1. to 3. The run's logger, view and streams.
  logger = std::move(log);
  logger->Trace("Executing `zorvath stacks fmt`", "flags", flags.String());
  view = std::make_unique<format::humanFmtView>(format::humanView{v, files});
  if (!Input) Input = std::make_shared<io::FdReader>(0);
  if (!Stdout) Stdout = stdio::Stdout();
  Parser = std::make_shared<vexlparse::Parser>();
  ctx_ = std::move(ctx);
  out_ = std::move(v);
  files_ = std::move(files);
  quoted_.clear();
  differs_ = false;
  writeToStdout = false;

  // 4. Display names are relative to the directory the body runs in.
  auto wd = osfs::Abs(".");
  if (!wd.ok()) {
    view->Summary(diagnostics::SourcelessError("Failed to get working directory",
                          text::Sprintf("Failed to get working directory: %s", wd.error().Text())));
    return 1;
  }
  workingDir_ = *wd;

  // 5. to 7. The targets, and what is done with a file that differs.
  const auto& args = Meta->Flags.FlagSet.Args();
  const bool fromStdin = !args.empty() && args.front() == "-";
  std::vector<std::string> targets;
  if (fromStdin) {
    // Whatever follows the "-" is dropped.
    writeToStdout = true;
    flags.write = false;
    flags.list = false;
  } else if (args.empty()) {
    targets.push_back(workingDir_);
  } else {
    targets = args;
  }
  if (flags.check) {
    flags.write = false;
    // As the usage text says: a check names what differs (standard input
    // has no name to list).
    if (!fromStdin) flags.list = true;
  }
  if (!flags.list && !flags.write && !flags.check) writeToStdout = true;

  // 8. and 9.
  auto diags = fmt(targets, flags);
  if (diags.HasErrors()) {
    view->Summary(diags);
    return 1;
  }
  // As the usage text says: a check fails when any input differs.
  return flags.check && differs_ ? 1 : 0;
}

diagnostics::Diagnostics Fmt::fmt(const std::vector<std::string>& targets, const FmtCmdFlags& flags) {
  if (targets.empty()) return processFile(kStdinName, *Input, flags);
  diagnostics::Diagnostics diags;
  for (const auto& target : targets) {
    const std::string path = NormalizePath(workingDir_, target);
    auto info = osfs::Stat(path);
    if (!info.ok()) {
      diags = diags.Append(diagnostics::SourcelessError("Failed to stat path",
                                   text::Sprintf("Failed to stat path \"%s\": %s", path, info.error().Text())));
      continue;
    }
    if (info->IsDir()) {
      diags = diags.Append(processDir(path, flags));
      continue;
    }
    if (!hasSupportedSuffix(slashpath::Base(path))) {
      diags = diags.Append(diagnostics::SourcelessError(
          "Unsupported file extension",
          text::Sprintf("Unsupported file extension: \"%s\" (only .zvcomponent.vexl and .zvdeploy.vexl files can "
                        "be processed with zorvath stacks fmt)",
                        path)));
      continue;
    }
    diags = diags.Append(processPath(path, "Failed to open file at \"%s\": %s", flags));
  }
  return diags;
}

diagnostics::Diagnostics Fmt::processDir(const std::string& dir, const FmtCmdFlags& flags) {
  auto entries = osfs::ReadDir(dir);
  if (!entries.ok()) {
    return diagnostics::SourcelessError("Failed to read directory",
                   text::Sprintf("Failed to read directory \"%s\": %s", dir, entries.error().Text()));
  }
  diagnostics::Diagnostics diags;
  for (const auto& entry : *entries) {
    if (isIgnoredFile(entry.Name)) continue;
    const std::string child = slashpath::Join({dir, entry.Name});
    if (entry.IsDir) {
      auto info = osfs::Lstat(child);
      if (!info.ok()) {
        diags = diags.Append(diagnostics::SourcelessError("Failed to stat path",
                                     text::Sprintf("Failed to stat path \"%s\": %s", child, info.error().Text())));
        continue;
      }
      if (flags.recursive) diags = diags.Append(processDir(child, flags));
      continue;
    }
    // A regular file, or a link, which the open follows.
    if (!hasSupportedSuffix(entry.Name)) continue;
    diags = diags.Append(processPath(child, "Failed to open file \"%s\": %s", flags));
  }
  return diags;
}

diagnostics::Diagnostics Fmt::processPath(const std::string& path, std::string_view openFailure,
                                          const FmtCmdFlags& flags) {
  // The file's open and read, by the one reader of the user's files: only a
  // regular file, never past the language's limit.
  auto src = osfs::ReadUserFile(path, vexl::MaxSourceBytes);
  if (src.ok()) return processSource(path, *src, flags);
  if (auto big = errors::As<osfs::TooLargeError>(src.error()))
    return diagnostics::Diagnostics().Append(vexl::SourceTooLarge(big->Size, path));
  if (errors::Is(src.error(), osfs::ErrNotRegular))
    return diagnostics::SourcelessError("Failed to open file", text::Sprintf(openFailure, path, osfs::ErrNotRegular.Text()));
  auto failed = errors::As<errors::PathError>(src.error());
  if (failed != nullptr && failed->op == "read")
    return diagnostics::SourcelessError("Failed to read file", text::Sprintf("Failed to read file \"%s\": %s", path, src.error().Text()));
  return diagnostics::SourcelessError("Failed to open file", text::Sprintf(openFailure, path, src.error().Text()));
}

diagnostics::Diagnostics Fmt::processFile(const std::string& name, io::Reader& r, const FmtCmdFlags& flags) {
  // 1.
  auto src = io::ReadAll(r);
  if (!src.ok())
    return diagnostics::SourcelessError("Failed to read file", text::Sprintf("Failed to read file \"%s\": %s", name, src.error().Text()));
  return processSource(name, *src, flags);
}

diagnostics::Diagnostics Fmt::processSource(const std::string& name, const std::string& source,
                                            const FmtCmdFlags& flags) {
  const std::string* src = &source;

  // The view quotes syntax errors from the bytes read here: standard input
  // cannot be read twice, and a file may change meanwhile.
  auto quote = [&] {
    if (quoted_.insert(name).second) (void)files_->AddVexlFile(name, *src);  // its diagnostics are already in hand
  };

  // 2. and 3. A file with a syntax error is left as it is. The check runs
  // the native parse and, when that finds errors, gives its diagnostics and
  // no layout, so the file is parsed once.
  const vexl::Pos start{1, 1, 0};
  auto checked = vexlwrite::FormatConfig(*src, name, start);
  if (checked.Diags.HasErrors() || !checked.Formatted) {
    quote();
    return diagnostics::Diagnostics().Append(checked.Diags);
  }

  // 4. The canonical layout.
  const std::string& formatted = *checked.Formatted;

  // 5.
  if (formatted != *src) {
    differs_ = true;
    if (flags.list) out_->Output(format::LiteralLine(name));
    if (flags.write) {
      if (auto err = osfs::Replace(name, formatted, {.NewMode = kNewFileMode}); !err.ok())
        return diagnostics::SourcelessError("Failed to write file", text::Sprintf("Failed to write file \"%s\": %s", name, err.Text()));
    }
    if (flags.diff) {
      auto diff = bytesDiff(ctx_, TempDirOf(Meta->Env), *src, formatted, name);
      if (!diff.ok())
        return diagnostics::SourcelessError("Failed to diff", text::Sprintf("Failed to diff file \"%s\": %s", name, diff.error().Text()));
      if (!diff->empty()) out_->Output(format::Literal(*diff));
    }
  }

  // 6. Straight to the process's standard output, changed or not.
  if (writeToStdout) (void)Stdout->Write(formatted);  // nobody to tell when standard output is gone
  return {};
}

errors::Result<std::string> bytesDiff(const context::Context& ctx, const std::string& tmpDir, std::string_view old,
                                      std::string_view now, const std::string& name) {
  tempFile a, b;
  if (auto err = a.Create(tmpDir); !err.ok()) return err;
  if (auto err = b.Create(tmpDir); !err.ok()) return err;
  // A short write would show a difference that is not there.
  if (auto err = a.Write(old); !err.ok()) return err;
  if (auto err = b.Write(now); !err.ok()) return err;

  // Only absolute PATH entries: a relative one would find a program in the
  // configuration being formatted.
  auto diffPath = exec::LookPath("diff");
  if (!diffPath.ok()) return diffPath.error();
  // The headers name the file as -list shows it: a line feed or a tab in
  // the name would split or shift the header line.
  const std::string shown = format::VisibleLine(name);
  exec::Cmd cmd{.Path = *diffPath,
                .Args = {"--label=old/" + shown, "--label=new/" + shown, "-u", a.path, b.path},
                .Stderr = exec::StderrMode::Merge};
  auto run = exec::Run(ctx, cmd);
  if (!run.ok()) return run.error();
  // diff ends with 1 when the inputs differ: what it printed is the answer.
  if (!run->Output.empty()) return run->Output;
  if (auto err = exec::ExitError(*run); !err.ok()) return err;
  return std::string();
}

bool isIgnoredFile(std::string_view name) {
  if (name.empty()) return false;
  return name.front() == '.' || name.back() == '~' || (name.front() == '#' && name.back() == '#');
}

std::string NormalizePath(const std::string& base, const std::string& path) {
  auto abs = osfs::Abs(base);
  if (!abs.ok()) return slashpath::Clean(path);
  std::string full = slashpath::IsAbs(path) ? path : slashpath::Join({*abs, path});
  auto rel = slashpath::Rel(*abs, full);
  if (!rel.ok()) return slashpath::Clean(full);
  return *rel;
}

CommandResult Meta::Fmt() { return makeCommand<commands::Fmt>(shared_from_this()); }

}  // namespace commands
