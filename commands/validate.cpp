/*
 * Runs the validation pipeline on the directory given by -chdir and shows its diagnostics as text
 * or JSON. Run registers the -json flag and hands Meta::Execute a body, which builds the view,
 * calls validateStackConfiguration and prints the summary. The exit code comes from the returned
 * diagnostics alone.
 */
#include "commands/validate.h"

#include "commands/help.h"
#include "commands/validate_pipeline.h"
#include "internal/format/validate.h"
#include "internal/format/visible.h"

namespace commands {

std::string Validate::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] validate\n"
      "\n"
      "  Validate the configuration files in a directory, referring only to the \n"
      "  configuration and not accessing any remote services such as remote state, \n"
      "  provider APIs, etc. You must have called both \"zorvath stacks init\" and \n"
      "  \"zorvath stacks providers-lock\" before running this command.\n"
      "\n"
      " Options:\n"
      "\n"
      "  -json             Output results in JSON format instead of the default \n"
      "                    human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string Validate::Synopsis() { return "Check whether the configuration is valid"; }

int Validate::Run(std::vector<std::string> args) {
  ValidateFlags flags;
  // Has to come before Execute, which is given the args. The body reads flags by reference.
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  // The body holds this copy of the shared pointer and so needs no access to the command object.
  auto meta = Meta;
  return Meta->Execute(args, [&flags, meta](context::Context ctx, qvlog::LoggerPtr logger,
                                            std::shared_ptr<format::View> view, std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks validate`");
    auto validateView = format::NewValidateView(flags.json, view, files);
    // The bare directory line would break the JSON lines.
    if (!flags.json) view->Output(format::LiteralLine(meta->Flags.chdir));
    // Failures to close a handle reach the view through the callback while this call is still
    // returning. They come before the summary and don't change the exit code.
    auto diags = validateStackConfiguration(
        ctx, meta->Flags.chdir, meta->Client, files, meta->ZorvathPluginConfig.ZorvathBinaryPath,
        [&validateView](const diagnostics::Diagnostics& closeFailures) { validateView->Diagnostics(closeFailures); });
    validateView->Summary(diags);
    return diags.HasErrors() ? 1 : 0;
  });
}

CommandResult Meta::Validate() { return makeCommand<commands::Validate>(shared_from_this()); }

}  // namespace commands
