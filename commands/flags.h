// The global options of one call and the flag set its command shares.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/format/view.h"
#include "lib/qvlog/logger.h"
#include "platform/errors/errors.h"
#include "platform/flag/flag.h"

namespace commands {

struct Flags {
  // Every command registers its own flags here before Execute of Meta
  // parses them. Parse errors are returned, never printed.
  flag::FlagSet FlagSet{"zorvath stacks"};
  std::string chdir;         // -chdir; "." when not given
  bool noColor = false;      // -no-color
  bool usage = false;        // -usage, -help or --help
  std::string orgName;       // -organization-name
  std::string projectName;   // -project-name
  std::string stackName;     // -stack-name

  // The command logger: named "zorvath stacks", plain text, at the level
  // that level (ZVSTACKS_LOG_LEVEL) names (warn when empty or no level),
  // writing to the view's raw standard-output writer.
  qvlog::LoggerPtr Logger(const format::View& view, std::string_view level) const;

  // Switches the process to the -chdir directory; the result switches back.
  // Nothing is touched when the directory already is the current one. The
  // current directory is pwd ($PWD) when that names it, so a relative
  // -chdir starts from the path the user sees; else the physical path.
  errors::Result<std::function<void()>> Chdir(const qvlog::LoggerPtr& logger, const std::string& pwd) const;
};

// The working directory as the user sees it, the way the host's tools read
// it: pwd when it is absolute and names the same directory as ".", else
// the physical path ("getwd: %w" when that cannot be read).
errors::Result<std::string> Getwd(const std::string& pwd);

struct InitFlagsResult {
  commands::Flags Flags;
  std::vector<std::string> Args;                 // the arguments without the global options
  std::map<std::string, errors::Error> Errors;   // option key -> error
};

// Takes the global options out of the arguments, wherever they stand. The
// arguments are scanned from the last to the first, so of two occurrences
// the later one wins and the earlier one is reported as a duplicate.
InitFlagsResult InitFlags(std::vector<std::string> args);

// A repeatable string flag: every occurrence appends its value.
class stringSlice : public flag::Value {
 public:
  std::string String() const override;
  errors::Error Set(std::string_view text) override;

  std::vector<std::string> values;
};

}  // namespace commands
