/*
 * Separates the global options from a command's arguments and applies two of them, the log level
 * and the working directory. InitFlags scans the arguments backwards and lets takeValue and
 * takeNoColor remove what they recognize, collecting errors by option instead of stopping at the
 * first. Chdir then moves the whole process and returns a function that moves it back. Getwd
 * supplies the starting path for both the move and the return.
 */
#include "commands/flags.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// Takes the value of a value option at args[i] into *field.
void takeValue(std::vector<std::string>& args, size_t i, std::string* field, const std::string& errKey,
               const std::string& name, std::map<std::string, errors::Error>& errs) {
  std::string value;
  const std::string arg = args[i];
  // Splits at the first '=', so "-chdir=a=b" gives "a=b".
  if (auto eq = arg.find('='); eq != std::string::npos) {
    value = arg.substr(eq + 1);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
  } else if (i + 1 < args.size()) {
    // The next argument is taken whatever it looks like, even when it starts with a dash.
    value = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  } else {
    errs[errKey] = text::Errorf("invalid argument: missing value for %s", arg);
    return;
  }
  // The scan runs backwards, so a filled field means a later occurrence was already taken. For
  // "-chdir=a -chdir=b", b is stored first, then a is reported and b stays.
  if (!field->empty()) {
    errs[errKey] = text::Errorf("duplicate argument: duplicate values for %s", name);
    return;
  }
  *field = value;
}

void takeNoColor(std::vector<std::string>& args, size_t i, bool* field, std::map<std::string, errors::Error>& errs) {
  // A copy, because the erase below shifts the vector before the value is cut out of arg.
  const std::string arg = args[i];
  bool value = true;
  if (auto eq = arg.find('='); eq != std::string::npos) {
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    std::string v = arg.substr(eq + 1);
    if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") {
      value = true;
    } else if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") {
      value = false;
    } else {
      errs["no-color"] = errors::New("invalid argument: value for -no-color must be \"true\" or \"false\"");
      return;
    }
  } else if (i + 1 < args.size() && (args[i + 1] == "true" || args[i + 1] == "false")) {
    value = args[i + 1] == "true";
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  } else {
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (*field) {
    errs["no-color"] = errors::New("duplicate argument: duplicate values for -no-color");
    return;
  }
  *field = value;
}

}  // namespace

// The working directory as the user sees it, the way the host's tools read
// it: pwd when it is absolute and names the same directory as ".", else
// the physical path.
errors::Result<std::string> Getwd(const std::string& pwd) {
  if (!pwd.empty() && pwd[0] == '/') {
    // Comparing device and inode accepts a path through symbolic links but rejects a stale PWD
    // that now names another directory.
    auto named = osfs::Stat(pwd);
    auto here = osfs::Stat(".");
    if (named.ok() && here.ok() && named->Dev == here->Dev && named->Ino == here->Ino) return pwd;
  }
  // With a null buffer and size 0, getcwd allocates the result itself, so it has to be freed here.
  char* p = ::getcwd(nullptr, 0);
  if (!p) return text::Errorf("getwd: %w", errors::FromErrno(errno));
  std::string out(p);
  std::free(p);
  return out;
}

InitFlagsResult InitFlags(std::vector<std::string> args) {
  InitFlagsResult r;
  Flags& f = r.Flags;
  auto& errs = r.Errors;
  // For {"-stack-name", "api", "plan"}, plan and api are passed over, then index 0 takes api and
  // erases both, leaving {"plan"}. The i-- > 0 form ends cleanly for the unsigned index and skips
  // an empty list.
  for (size_t i = args.size(); i-- > 0;) {
    const std::string& arg = args[i];
    if (arg.starts_with("-chdir")) {
      takeValue(args, i, &f.chdir, "chdir", "-chdir", errs);
    } else if (arg.starts_with("-no-color")) {
      takeNoColor(args, i, &f.noColor, errs);
    } else if (arg.starts_with("-usage") || arg.starts_with("-help") || arg.starts_with("--help")) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      f.usage = true;
    } else if (arg.starts_with("-organization-name")) {
      takeValue(args, i, &f.orgName, "-organization-name", "-organization-name", errs);
    } else if (arg.starts_with("-project-name")) {
      takeValue(args, i, &f.projectName, "-project-name", "-project-name", errs);
    } else if (arg.starts_with("-stack-name")) {
      takeValue(args, i, &f.stackName, "-stack-name", "-stack-name", errs);
    }
    // Removals only touch positions at or after i, so the scan goes on at i-1.
  }
  // Set only after the scan, since takeValue would take a default already in the field for a
  // duplicate.
  if (f.chdir.empty()) f.chdir = ".";
  r.Args = std::move(args);
  return r;
}

qvlog::LoggerPtr Flags::Logger(const format::View& view, std::string_view level) const {
  qvlog::Level chosen = qvlog::Level::Warn;
  if (!level.empty()) {
    // An unknown level name keeps Warn instead of failing the call.
    if (auto l = qvlog::LevelFromString(level); l != qvlog::Level::NoLevel) chosen = l;
  }
  qvlog::LoggerOptions opts;
  opts.Name = "zorvath stacks";
  opts.Level = chosen;
  opts.Output = view.GetWriter();
  return qvlog::New(opts);
}

errors::Result<std::function<void()>> Flags::Chdir(const qvlog::LoggerPtr& logger, const std::string& pwd) const {
  std::string target;
  if (!chdir.empty() && chdir[0] == '/') {
    target = slashpath::Clean(chdir);
  } else {
    auto wd = Getwd(pwd);
    if (!wd.ok()) return text::Errorf("failed to get absolute path for %s: %w", chdir, wd.error());
    // The default "." has to be reduced here, "/w/." to "/w", for the comparison with the current
    // directory below to match.
    target = slashpath::Clean(*wd + "/" + chdir);
  }
  auto cwd = Getwd(pwd);
  if (!cwd.ok()) return text::Errorf("failed to get current working directory: %w", cwd.error());
  // Still returns a callable, so the caller can run the result without testing it.
  if (target == *cwd) return std::function<void()>([] {});

  logger->Trace("Switching to requested working directory", "from", *cwd, "to", target);
  if (::chdir(target.c_str()) != 0) {
    return text::Errorf("failed to change working directory from %s to %s: %w", *cwd, target,
                        errors::PathErrno("chdir", target, errno));
  }
  std::string back = *cwd;
  // Captures by value, because the function runs after Chdir has returned. It has no way to return
  // an error, so a failed switch back is only logged.
  return std::function<void()>([logger, target, back] {
    if (::chdir(back.c_str()) != 0) {
      logger->Warn("Failed to reset working directory", "from", target, "to", back, "err",
                   errors::PathErrno("chdir", back, errno));
    }
  });
}

// Gives "[a b]" for two values and "[]" for none.
std::string stringSlice::String() const {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += values[i];
  }
  return out + "]";
}

// The text is kept whole, so "a,b" is one value, and Set never reports an error.
errors::Error stringSlice::Set(std::string_view text) {
  values.emplace_back(text);
  return nullptr;
}

}  // namespace commands
