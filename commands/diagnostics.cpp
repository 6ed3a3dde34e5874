/*
 * Fetches the diagnostics the service recorded for one id and renders them as text or JSON. Run
 * sorts the id into configuration or step by its prefix, builds the view from that choice and
 * makes the matching list call. Failures found before rendering go through the same view as the
 * results, by way of reportOne. The exit status is 0 once the list has been fetched and rendered,
 * whatever severities it contains.
 */
#include "commands/diagnostics.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/service_diagnostics.h"

namespace commands {

std::string Diagnostics::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] diagnostics <options>\n"
      "\n"
      "  Show diagnostics for either a stack configuration or a deployment step.\n"
      "  The -id flag is required and its prefix determines the target type.\n"
      "\n"
      "Options:\n"
      "\n"
      " -id                The ID of the stack configuration or deployment step to\n"
      "                    retrieve diagnostics for. Supported prefixes are \"stc-\"\n"
      "                    for configuration IDs and \"sds-\" for step IDs.\n"
      "\n"
      " -json              Output results in JSON format.\n"
      "\n",
      kGroupGlobalOptionsHelp,
  });
}

std::string Diagnostics::Synopsis() { return "Show diagnostics for a stack configuration or deployment step"; }

namespace {

// The view's rendering of the command's one diagnostic; the result is 1.
int reportOne(format::DiagnosticsView& v, format::View& out, diagnostics::DiagnosticPtr d) {
  // If the view cannot render the diagnostic, that error goes to the plain view instead. The
  // result is 1 either way, so Run can return it directly as the exit status.
  if (errors::Error err = v.Diags(diagnostics::Diagnostics().Append(d)); !err.ok()) out.Error(err);
  return 1;
}

// The truncation warning added after the first page of a configuration's
// diagnostics when the service has more.
client::ConfigurationDiagnostic truncationWarning() {
  client::ConfigurationDiagnostic d;
  d.Severity = "warning";
  d.Summary = "Configuration diagnostics may be truncated";
  d.Detail =
      "The diagnostics response has additional pages that were not retrieved. Not all diagnostics may be shown.";
  return d;
}

}  // namespace

int Diagnostics::Run(std::vector<std::string> args) {
  DiagnosticsCmdFlags flags;
  // Both flags must be registered before Execute, which parses args into them; the callback then
  // reads the filled values.
  Meta->Flags.FlagSet.StringVar(&flags.id, "id", "",
                                "The ID of the stack configuration or deployment step to retrieve diagnostics for.");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "diagnostics", args);
    const std::string& id = flags.id;
    // The match is case-sensitive: "sds-7" fills stepID, while "x-7" or "SDS-7" leaves both ids
    // empty and is turned down below.
    if (id.starts_with("stc-")) {
      flags.configurationID = id;
    } else if (id.starts_with("sds-")) {
      flags.stepID = id;
    }
    // Built before the id is checked, because the error reports below already need it.
    auto v = format::NewDiagnosticsView(ctx, view, files, flags.json, flags.configurationID, flags.stepID);
    // Tested before the prefix result: an empty id also leaves both ids empty and would otherwise
    // be reported as an invalid value.
    if (id.empty()) {
      return reportOne(*v, *view,
                       diagnostics::Sourceless(diagnostics::Error, "Missing required flag `-id`",
                                               "Please provide the `-id` flag with either a stack configuration ID "
                                               "(prefix `stc-`) or deployment step ID (prefix `sds-`)."));
    }
    if (flags.configurationID.empty() && flags.stepID.empty()) {
      return reportOne(*v, *view,
                       diagnostics::Sourceless(diagnostics::Error, "Invalid value for `-id`",
                                               "The `-id` value must start with `stc-` (configuration) or `sds-` "
                                               "(deployment step)."));
    }

    // Starts as a placeholder error, which both branches overwrite before it is read.
    errors::Result<std::shared_ptr<client::ConfigurationDiagnosticsCollection>> listed = errors::New("");
    std::string failure;
    if (!flags.configurationID.empty()) {
      // Only the first page is read; a next page is only told about.
      listed = Meta->ZVEClient->ListStackConfigurationDiagnostics(ctx, id, 1, 100);
      failure = "Failed to list stack configuration diagnostics";
    } else {
      listed = Meta->ZVEClient->ListStackDeploymentStepDiagnostics(ctx, id);
      failure = "Failed to list deployment step diagnostics";
    }
    if (!listed.ok()) return reportOne(*v, *view, failureDiagnostic(failure, listed.error()));

    // A copy, so the warning can be appended without changing the collection the client returned.
    std::vector<client::ConfigurationDiagnostic> found = (*listed)->Diagnostics;
    // With 100 entries on the page and a NextPage of 2, found ends up with 101 entries, the
    // warning last. Step diagnostics never get the warning.
    if (!flags.configurationID.empty() && (*listed)->Pagination.NextPage > 0) found.push_back(truncationWarning());
    if (errors::Error err = v->Render(found); !err.ok()) {
      // Only the JSON view fails: its error is a JSON object.
      view->ErrorJSON(err.Text());
      return 1;
    }
    return 0;
  });
}

CommandResult Meta::Diagnostics() { return makeCommand<commands::Diagnostics>(shared_from_this()); }

}  // namespace commands
