// `configuration upload`: the configuration of the working directory,
// validated here first, packed and uploaded as a new configuration of the
// stack; and the choice of the directory that is packed.
#include "commands/configuration.h"

#include "commands/help.h"
#include "commands/service.h"
#include "commands/validate_pipeline.h"
#include "internal/format/configuration_action.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace commands {

UploadDirectory chooseUploadDirectory(const std::string& workingDirectory, const std::string& stackWorkingDirectory) {
  UploadDirectory out{.directory = workingDirectory};
  const std::string_view trimmed = strings::TrimSpace(stackWorkingDirectory);
  if (trimmed.empty()) return out;
  const std::string cleaned = slashpath::Clean(workingDirectory);
  const std::string suffix = "/" + slashpath::Clean(trimmed);
  if (cleaned.ends_with(suffix)) {
    // A working directory right under the root gives "" here, which
    // cleans to ".": the working directory itself.
    out.directory = slashpath::Clean(cleaned.substr(0, cleaned.size() - suffix.size()));
  }
  out.notice = slashpath::Clean(out.directory) != cleaned;
  return out;
}

std::string ConfigurationUpload::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] configuration upload <options>\n"
      "\n"
      "  Upload the configuration in the current directory\n"
      "\n"
      "  Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to upload to. Has precedence over the -stack-name.\n"
      "\n"
      " -speculative       If given, the upload will be speculative and will not trigger any deployments.\n"
      "\n"
      " -json              Output results in JSON format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string ConfigurationUpload::Synopsis() { return "Upload the configuration in the current directory"; }

int ConfigurationUpload::Run(std::vector<std::string> args) {
  ConfigurationUploadCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.stackId, "stack-id", "", "The ID of the stack to upload to.");
  Meta->Flags.FlagSet.BoolVar(&flags.speculative, "speculative", false,
                              "If set the upload will be speculative and will not trigger any deployments.");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "configuration upload", args);
    Target t = stackTarget(Meta->CommandContext, flags.stackId);
    auto v = format::NewConfigurationUploadView(ctx, view, files, flags.json, t.id);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;

    // 1. The local validation: its errors stop the upload at Diags, its
    // warnings are shown with the rest. Diagnostics of a failed close of an
    // engine object are shown at once; only the validation's outcome counts.
    diagnostics::Diagnostics diags = t.diags;
    if (!client->IsMocked()) {
      diags = diags.Append(validateStackConfiguration(ctx, Meta->Flags.chdir, Meta->Client, files,
                                                      Meta->ZorvathPluginConfig.ZorvathBinaryPath,
                                                      [&v](const diagnostics::Diagnostics& closing) {
                                                        (void)v->Diags(closing);
                                                      }));
    }

    std::string workingDirectory;
    client::ConfigurationRun uploaded;
    return actionShape(*view, {
        .diags = [&] { return v->Diags(diags); },
        // 2. The working directory is the -chdir directory while the body
        // runs. Failing to read it ends the command like a failed view
        // step: the message on standard error, no failure line.
        .inProgress = [&]() -> errors::Error {
          if (errors::Error err = v->UploadInProgress(); !err.ok()) return err;
          auto wd = Getwd(Meta->Env.Pwd);
          if (!wd.ok()) return text::Errorf("Failed to get current working directory: %s", wd.error());
          workingDirectory = std::move(*wd);
          return nullptr;
        },
        // 3. The stack names where its configuration lives in its
        // repository; a failed read is reported as a failed upload.
        .call = [&]() -> errors::Error {
          auto stack = client->GetStackById(ctx, t.id);
          if (!stack.ok()) return stack.error();
          const std::string& stackDirectory = (*stack)->WorkingDirectory;
          UploadDirectory chosen = chooseUploadDirectory(workingDirectory, stackDirectory);
          if (chosen.notice) v->UploadUsingWorkingDirectoryNotice(stackDirectory, chosen.directory);
          auto run = client->UploadStackConfiguration(ctx, t.id, flags.speculative, chosen.directory);
          if (!run.ok()) return run.error();
          uploaded = std::move(*run);
          return nullptr;
        },
        .failure = [&](const std::string& message) { return v->UploadFailure(message); },
        .success = [&] {
          return v->UploadSuccess(uploaded.Configuration->Id, uploaded.Configuration->SequenceNumber,
                                  flags.speculative, uploaded.RunURL);
        },
    });
  });
}

CommandResult Meta::ConfigurationUpload() { return makeCommand<commands::ConfigurationUpload>(shared_from_this()); }

}  // namespace commands
