/*
 * Downloads the configuration's remote sources into the local bundle, then resolves, downloads and
 * locks its providers. Run registers the flags and hands a body to Meta::Execute, which parses
 * them and switches to the -chdir directory first, so the relative paths here belong to that
 * directory. The stages add to one diagnostics list; a bundle or lock file read with errors prints
 * the summary and ends with exit code 1, so the provider stage starts only after both have
 * succeeded.
 */
#include "commands/init.h"

#include "commands/help.h"
#include "commands/providers_lock.h"
#include "internal/format/provider_views.h"
#include "internal/platforms/platforms.h"
#include "internal/providers/lockfile.h"
#include "internal/sourcebundle/sourcebundle.h"

namespace commands {

namespace {

// Meta::Execute opens this same relative path before it runs a command body; if the two differed,
// later commands would not find the bundle built here.
constexpr const char* kBundleDir = ".zorvath/modules";

}  // namespace

std::string Init::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] init\n"
      "\n"
      "  Initialize the Zorvath Stacks configuration by downloading the configuration\n"
      "  dependencies. This command will create a .zorvath directory, and populate it\n"
      "  with any remote modules or substacks. You should not include this directory in\n"
      "  version control. This command will also download any provider dependencies and\n"
      "  create a .zorvath.lock.vexl file.\n"
      "\n"
      "Options:\n"
      "\n"
      " -upgrade           Install the latest module and provider versions\n"
      "                    allowed within configured constraints, overriding the\n"
      "                    default behavior of selecting exactly the version\n"
      "                    recorded in the dependency lockfile.\n"
      "\n"
      " -json              Output results in JSON format instead of the default \n"
      "                    human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string Init::Synopsis() { return "Prepare the configuration directory for further commands"; }

int Init::Run(std::vector<std::string> args) {
  // The flag set keeps pointers to these fields. They stay valid because Execute parses the flags
  // and runs the body before Run returns.
  InitCmdFlags flags;
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  Meta->Flags.FlagSet.BoolVar(&flags.upgrade, "upgrade", false,
                              "Install the latest module and provider versions allowed within configured "
                              "constraints, ignoring the versions recorded in the dependency lockfile.");
  auto meta = Meta;
  // ctx goes only to lockProviders: a cancel during Build lets the bundle finish and takes effect
  // in the provider stage.
  return Meta->Execute(args, [&flags, meta](context::Context ctx, qvlog::LoggerPtr logger,
                                            std::shared_ptr<format::View> view,
                                            std::shared_ptr<configs::Files> files) {
    // 1. The trace line and 2. the view.
    logger->Trace("Executing `zorvath stacks init`");
    auto initView = format::NewInitView(flags.json, view, files);
    diagnostics::Diagnostics diags;

    // 3. Service discovery; without it only component lookups fail.
    std::shared_ptr<disco::Disco> services;
    if (auto d = stackbundle::NewServiceDisco(meta->ZorvathPluginConfig.Address, meta->ZorvathPluginConfig.Token);
        d.ok()) {
      services = *d;
    } else {
      // services stays null on this path and is passed to Build like that.
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Warning, "Service Discovery failed", "Error: %s",
                                                    d.error()));
    }

    // 4. The source bundle, on a background context of its own.
    auto built = stackbundle::Build(".", kBundleDir, meta->Client, services);
    diags = diags.Append(built);
    // Only this stage's own result is tested, while the summary gets the whole list, so an earlier
    // discovery warning reaches it too.
    if (built.HasErrors()) {
      initView->Summary(diags);
      return 1;
    }

    // 5. The locks as they are.
    auto [locks, loaded] = providers::LoadLockFile(".", kLockFile, *files);
    diags = diags.Append(loaded);
    // locks is dereferenced only past this check.
    if (loaded.HasErrors()) {
      initView->Summary(diags);
      return 1;
    }

    // 6. Versions and downloads (the lock file stays as it was after an
    // error), then 7. the new locks.
    return lockProviders(ctx, *meta, *locks, *files, platforms::DefaultPlatforms(), flags.upgrade, *initView, diags);
  });
}

// shared_from_this needs a Meta already owned by a shared_ptr, as NewMeta returns it.
CommandResult Meta::Init() { return makeCommand<commands::Init>(shared_from_this()); }

}  // namespace commands
