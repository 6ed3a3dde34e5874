/*
 * Renders the progress, results and diagnostics of stack configuration and deployment actions,
 * either as human lines or as JSON event lines. The wording is data: each action has a constant
 * actionMember row, which humanAction and jsonAction read through their member pointer. Human
 * result lines are filled in by humanLine, while JSON steps all pass through jsonAction::emit,
 * which builds, encodes and writes one object. A call returns nullptr on success, and an error
 * when a diagnostic is an error or a JSON line cannot be encoded.
 */
#include "internal/format/action.h"

#include "internal/format/json_error.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

// success.human is empty because a printed fetch success is several lines with values this row has
// no slots for, such as the configuration ID. humanAction::Success would have nothing to print
// from this row.
const actionMember kConfigurationFetch{
    "stack_id",
    false,
    {"Fetching stack configuration...", "Stack configuration fetch in progress",
     "stack_configuration_fetch_in_progress",
     "{\"error\": \"Failed to marshal stack configuration fetch message: %s\"}"},
    {"", "Stack configuration fetched successfully", "stack_configuration_fetch_success",
     "{\"error\": \"failed to marshal stack configuration fetch success message: %s\"}"},
    {"[red]Configuration for Stack (id: '%s') [bold]failed to be fetched[reset]\n",
     "Stack configuration failed to be fetched", "stack_configuration_fetch_failure",
     "{\"error\": \"failed to marshal stack configuration fetch failure message: %s\"}"},
    "failed to fetch stack configuration",
    "{\"error\": \"failed to fetch stack configuration\"}",
};

// As with the fetch row, success.human is empty. The upload's human success text also changes with
// whether the configuration is speculative, which one fixed format cannot express.
const actionMember kConfigurationUpload{
    "stack_id",
    false,
    {"Uploading stack configuration...", "Stack configuration upload in progress",
     "stack_configuration_upload_in_progress",
     "{\"error\": \"Failed to marshal stack configuration upload message: %s\"}"},
    {"", "Stack configuration uploaded successfully", "stack_configuration_upload_success",
     "{\"error\": \"failed to marshal stack configuration upload success message: %s\"}"},
    {"[red]Configuration for Stack (id: '%s') [bold]failed to be uploaded[reset]\n",
     "Stack configuration failed to be uploaded", "stack_configuration_upload_failure",
     "{\"error\": \"failed to marshal stack configuration upload failure message: %s\"}"},
    "failed to upload stack configuration",
    "{\"error\": \"failed to upload stack configuration\"}",
};

// The false here sends the JSON failure line to standard output, while the matching approval for a
// deployment run sends its line to standard error. The human error and the JSON error differ in
// wording ("all plans" against "plans"), so neither can be derived from the other.
const actionMember kDeploymentGroupApproveAllPlans{
    "deployment_group_id",
    false,
    {"Approving all plans for deployment group...", "Approving all plans for deployment group",
     "deployment_group_approve_all_plans_in_progress",
     "{\"error\": \"failed to marshal deployment group approval in progress message: %s\"}"},
    {"[bold]Deployment Group: '%s' approved all plans[reset]", "Approved all plans for deployment group",
     "deployment_group_approve_all_plans_success",
     "{\"error\": \"failed to marshal deployment group approval success message: %s\"}"},
    {"[red]Deployment Group: '%s' [bold]failed to approve all plans[reset]\n",
     "Failed to approve all plans for deployment group", "deployment_group_approve_all_plans_failure",
     "{\"error\": \"failed to marshal deployment group approval failure message: %s\"}"},
    "failed to approve all plans for deployment group",
    "{\"error\": \"failed to approve plans for deployment group\"}",
};

// Both human result texts hold two "%s", the joined names and then the identifier, so Success and
// Failure need a names pointer with this row. The human texts of the other rows hold at most one
// "%s" and must be used without names.
const actionMember kDeploymentGroupRerun{
    "deployment_group_id",
    false,
    {"Rerunning deployment group...", "Rerunning deployment group", "deployment_group_rerun_in_progress",
     "{\"error\": \"Failed to marshal deployment group rerun message: %s\"}"},
    {"[green]Successfully re-ran deployments (%s) within deployment group: '%s'[reset]",
     "Successfully re-ran deployment group", "deployment_group_rerun_success",
     "{\"error\": \"failed to marshal deployment group rerun success message: %s\"}"},
    {"[red]Failed to re-run deployments (%s) within deployment group: '%s'[reset]\n",
     "Failed to re-run deployment group", "deployment_group_rerun_failure",
     "{\"error\": \"failed to marshal deployment group rerun failure message: %s\"}"},
    "failed to rerun deployment group",
    "{\"error\": \"failed to rerun deployment group\"}",
};

// The true sends only the failure event to standard error; the in-progress and success events of
// this row still go to standard output.
const actionMember kDeploymentRunApproveAllPlans{
    "deployment_run_id",
    true,
    {"Approving all plans for deployment run...", "Approving all plans for deployment run",
     "deployment_run_approve_all_plans_in_progress",
     "{\"error\": \"failed to marshal deployment run approval in progress message: %s\"}"},
    {"[bold]Deployment Run: '%s' approved all plans[reset]", "Approved all plans for deployment run",
     "deployment_run_approve_all_plans_success",
     "{\"error\": \"failed to marshal deployment run approval success message: %s\"}"},
    {"[red]Deployment Run: '%s' [bold]failed to approve all plans[reset]\n",
     "Failed to approve all plans for deployment run", "deployment_run_approve_all_plans_failure",
     "{\"error\": \"failed to marshal deployment run approval failure message: %s\"}"},
    "failed to approve all plans for deployment run",
    "{\"error\": \"failed to approve plans for deployment run\"}",
};

// "failed to run cancel deployment run" is the text as the command has
// always printed it.
const actionMember kDeploymentRunsCancel{
    "deployment_run_id",
    true,
    {"Cancelling deployment run...", "Cancelling deployment run", "deployment_run_cancel_in_progress",
     "{\"error\": \"Failed to marshal deployment run cancel message: %s\"}"},
    {"[bold]Deployment Run: '%s' cancelled[reset]", "Deployment Run cancelled", "deployment_run_cancel_success",
     "{\"error\": \"failed to marshal deployment run cancel success message: %s\"}"},
    {"[red]Deployment Run: '%s' [bold]failed to be cancelled[reset]\n", "Deployment Run failed to be cancelled",
     "deployment_run_cancel_failure", "{\"error\": \"failed to marshal deployment run cancel failure message: %s\"}"},
    "failed to cancel deployment run",
    "{\"error\": \"failed to run cancel deployment run\"}",
};

namespace {

// The human line of a step: the identifier, after the names when given.
std::string humanLine(std::string_view format, const std::string& id, const std::vector<std::string>* names) {
  // The choice hangs on the pointer, not on the list being filled: a pointer to an empty list
  // still supplies both arguments and prints "deployments ()". With a null pointer only the
  // identifier is passed, which suits formats with a single "%s".
  if (names) return text::Sprintf(format, LiteralLine(joinedNames(*names)), LiteralLine(id));
  return text::Sprintf(format, LiteralLine(id));
}

}  // namespace

// Puts a comma before each name but the first, so {"a", "b"} gives "a,b" and an empty list gives
// "". The names are joined as they are; humanLine then wraps the result in LiteralLine, and the
// JSON methods hand it over as a JSON string value.
std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += names[i];
  }
  return out;
}

// The diagnostics are rendered before the check, so warnings are shown even though they produce no
// error.
errors::Error humanAction::Diags(const diagnostics::Diagnostics& diags) const {
  view.Diagnostics(diags);
  if (diags.HasErrors()) return errors::New(std::string(member->humanDiagsError));
  return nullptr;
}

// The in-progress texts hold no "%s", so they go out directly without passing through humanLine.
errors::Error humanAction::InProgress() const {
  view.View->Output(member->inProgress.human);
  return nullptr;
}

errors::Error humanAction::Success(const std::vector<std::string>* names) const {
  view.View->Output(humanLine(member->success.human, id, names));
  return nullptr;
}

// The failure texts end in their own "\n" and Output adds another, which gives the empty line
// after the red one. The identifier and names are wrapped by humanLine and the message by Literal,
// so a control byte from outside shows up as text such as "\x1b".
errors::Error humanAction::Failure(std::string_view message, const std::vector<std::string>* names) const {
  view.View->Output(humanLine(member->failure.human, id, names));
  view.View->Error(text::Sprintf("Error: %s", Literal(message)));
  return nullptr;
}

// The returned error text is itself a JSON object, unlike the plain sentence humanAction::Diags
// returns.
errors::Error jsonAction::Diags(const diagnostics::Diagnostics& diags) const {
  view.Diagnostics(diags);
  if (diags.HasErrors()) return errors::New(std::string(member->jsonDiagsError));
  return nullptr;
}

errors::Error jsonAction::InProgress() const { return emit(member->inProgress, "info", {}, false); }

errors::Error jsonAction::Success(const std::vector<std::string>* names, const JSONContext& extra) const {
  // extra is const and may be the shared empty default, so the names are added to a copy.
  JSONContext keys = extra;
  if (names) keys["deployment_names"] = json::Value(joinedNames(*names));
  return emit(member->success, "info", keys, false);
}

errors::Error jsonAction::Failure(std::string_view message, const std::vector<std::string>* names) const {
  JSONContext keys{{"@error", json::Value(message)}};
  if (names) keys["deployment_names"] = json::Value(joinedNames(*names));
  // The row decides the stream: failures of deployment run actions go to standard error, the
  // others to standard output.
  return emit(member->failure, "error", keys, member->jsonFailureToError);
}

// Builds the event from the clock, level and step, adds the identifier under the row's key and
// then the caller's keys, and encodes it before touching a stream. An encoding failure therefore
// leaves no partial line behind. The clock pointer is dereferenced without a check and must be
// set.
errors::Error jsonAction::emit(const actionStep& step, std::string_view level, const JSONContext& extra,
                               bool toError) const {
  EventLine line(*view.clock, level, step.message, step.type);
  line.FormatVersion().Set(std::string(member->idKey), json::Value(id)).Merge(extra);
  auto out = encode(ObjectOf(line.Keys()));
  // failedEncoding is a JSON object with "%s" inside a string, so the encoder's message has to be
  // escaped; a bare quote in it would end that string early.
  if (!out.ok()) return errors::New(text::Sprintf(step.failedEncoding, JSONEscaped(out.error().Text())));
  if (toError) {
    view.View->ErrorJSON(*out);
  } else {
    view.View->OutputJSON(*out);
  }
  return nullptr;
}

}  // namespace format
