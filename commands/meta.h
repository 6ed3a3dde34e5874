// The state every command of one call shares, and the one runner of every
// command body.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/env.h"
#include "commands/execution_context.h"
#include "commands/flags.h"
#include "commands/plugin_config.h"
#include "internal/client/client.h"
#include "internal/format/list_views.h"
#include "internal/format/view.h"
#include "lib/cli/command.h"
#include "lib/qvlog/logger.h"
#include "platform/context/context.h"
#include "platform/io/io.h"

namespace rpcapi {
class Client;
}
namespace configs {
class Files;
}

namespace commands {

// A command body: the command context, the command logger, the view and the
// per-run configuration file set in, the exit code out. None of them is
// null.
using Body = std::function<int(context::Context, qvlog::LoggerPtr, std::shared_ptr<format::View>,
                               std::shared_ptr<configs::Files>)>;

using CommandResult = errors::Result<std::shared_ptr<cli::Command>>;

class Meta : public std::enable_shared_from_this<Meta> {
 public:
  std::shared_ptr<format::View> View;
  commands::Flags Flags;
  commands::Env Env;                              // read once by NewMeta
  std::shared_ptr<rpcapi::Client> Client;         // the engine client (set by the command root)
  std::shared_ptr<client::Client> ZVEClient;      // the service client (set by the command root)
  commands::ZorvathPluginConfig ZorvathPluginConfig;
  ExecutionContext CommandContext;                // set by the command root
  context::Context Context;
  // While a body runs: the process's working directory (its physical path)
  // from before the -chdir switch, where the host also runs; the engine
  // resolves the paths it is sent from there.
  std::string StartDirectory;
  // How the human list and watch views run their live program and on which
  // clock they refresh; tests replace both.
  format::humanListSeams Live;

  // Parses the command's flags (registered on Flags.FlagSet before), makes
  // the command logger, switches to the -chdir directory for the length of
  // the body, opens the local source bundle ".zorvath/modules" there (none
  // when it is missing or unreadable, without a message) and runs the body
  // with a new file set over it. Bodies of all calls of the process run one at a
  // time, since the working directory is the process's.
  int Execute(const std::vector<std::string>& args, const Body& body);

  // One factory per command type: a new command holding this Meta.
  CommandResult ProvidersLock();
  CommandResult Fmt();
  CommandResult Validate();
  CommandResult Init();
  CommandResult Create();
  CommandResult List();
  CommandResult Version();
  CommandResult DeploymentRun();
  CommandResult DeploymentRunWatch();
  CommandResult DeploymentRunShow();
  CommandResult DeploymentRunList();
  CommandResult DeploymentRunCancel();
  CommandResult DeploymentRunApproveAllPlans();
  CommandResult DeploymentStep();
  CommandResult DeploymentStepShow();
  CommandResult DeploymentStepArtifacts();
  CommandResult DeploymentGroup();
  CommandResult DeploymentGroupWatch();
  CommandResult DeploymentGroupList();
  CommandResult DeploymentGroupRerun();
  CommandResult DeploymentGroupApproveAllPlans();
  CommandResult DeploymentGroupShow();
  CommandResult ConfigurationList();
  CommandResult Configuration();
  CommandResult ConfigurationUpload();
  CommandResult ConfigurationFetch();
  CommandResult Diagnostics();
  CommandResult ConfigurationWatch();
  CommandResult ConfigurationShow();
  CommandResult Migrate();
  CommandResult MigrateTranslateState();
  CommandResult MigratePrepareManifest();
  CommandResult MigrateValidateManifest();
  CommandResult MigrateTranslateConfig();
};

// The call's Meta: its view over the two writers (colour markup stripped
// with -no-color), its flags and the plugin configuration from the
// metadata. The engine client, service client and execution context are
// filled in by the command root.
std::shared_ptr<Meta> NewMeta(context::Context ctx, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
                              std::shared_ptr<io::Writer> stderr_w, commands::Flags flags);

// A factory result for a command type that holds only its Meta.
template <class C>
CommandResult makeCommand(std::shared_ptr<Meta> meta) {
  return std::shared_ptr<cli::Command>(std::make_shared<C>(std::move(meta)));
}

}  // namespace commands
