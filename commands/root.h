// The command root: runs one `zorvath stacks` invocation.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/plugin_config.h"
#include "platform/context/context.h"
#include "platform/io/io.h"

namespace rpcapi {
class Client;
}

namespace commands {

struct Root {
  std::shared_ptr<rpcapi::Client> Client;  // engine client of the call (may be null in tests)
  context::Context Context;                // the command context
  // Runs before the root ends the process, once the error is written: the
  // serving layer waits there for the output to reach the host.
  std::function<void()> BeforeExit = {};
  // Runs one `zorvath stacks` invocation; each Write on the writers is one
  // output message. A bad global option, or a service client that cannot
  // be made, ends the whole process with status 1 after the error is
  // written to the error stream.
  int Execute(std::vector<std::string> args, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
              std::shared_ptr<io::Writer> stderr_w);
};

}  // namespace commands
