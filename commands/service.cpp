/*
 * Holds the steps that service commands share: finding the target's id, reporting failures and
 * running an action in a fixed order. Target functions return the id together with diagnostics
 * instead of printing, so the caller decides how to show them. The output helpers return the exit
 * code directly, and a command can end with their result.
 */
#include "commands/service.h"

#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace commands {

// JSON listings ask for larger pages than those meant for reading on screen.
int listPageSize(bool json) { return json ? 100 : 20; }

// The root tests search the output for this wording with the key deployment-run, so a change here
// has to be made there too.
void traceCommand(const qvlog::LoggerPtr& logger, std::string_view key, const std::vector<std::string>& args) {
  logger->Trace("Executing `zorvath stacks " + std::string(key) + "`", "args", args);
}

namespace {

// The stack and configuration rules: the id, else the resolver when a name
// is set, else the insufficient-arguments error.
template <class Resolve>
Target idOrNames(const ExecutionContext& ec, const std::string& id, Resolve resolve, const char* what,
                 const char* flag) {
  Target t;
  // An explicit id wins even when names are set, and the resolver is then not called, so no lookup
  // takes place.
  if (!id.empty()) {
    t.id = id;
  } else if (!ec.HasEmptyContext()) {
    auto resolved = resolve();
    t.id = std::move(resolved.first);
    // The id is kept beside the diagnostic, so callers should check diags before using it.
    if (resolved.second != nullptr) t.diags = t.diags.Append(resolved.second);
  } else {
    t.diags = t.diags.Append(diagnostics::Sourceless(
        diagnostics::Error, std::string("Insufficient arguments to resolve target ") + what,
        std::string("Either ") + flag +
            " must be provided, or -organization-name, -project-name, and -stack-name must be provided."));
  }
  return t;
}

}  // namespace

Target stackTarget(const ExecutionContext& ec, const std::string& stackId) {
  return idOrNames(ec, stackId, [&ec] { return ec.ResolveStackId(); }, "stack", "-stack-id");
}

Target configurationTarget(const ExecutionContext& ec, const std::string& configurationId) {
  return idOrNames(ec, configurationId, [&ec] { return ec.ResolveLatestConfigurationId(); }, "stack configuration",
                   "-configuration-id");
}

Target deploymentGroupTarget(const ExecutionContext& ec, const std::string& groupId, const std::string& groupName) {
  Target t;
  if (groupId.empty() && groupName.empty()) {
    t.diags = t.diags.Append(diagnostics::Sourceless(
        diagnostics::Error, "Insufficient arguments to resolve target deployment group",
        "Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with the args "
        "-organization-name, -project-name, and -stack-name must be provided."));
  }
  // The id has precedence: with id g1 and name prod the target is g1 and prod is never looked up.
  if (!groupId.empty()) {
    t.id = groupId;
    return t;
  }
  auto resolved = ec.ResolveDeploymentGroupId(groupName);
  t.id = std::move(resolved.first);
  if (resolved.second != nullptr) t.diags = t.diags.Append(resolved.second);
  return t;
}

// Returns the id as given, even when empty; only diags tells a missing one. The flag goes between
// the backticks exactly as passed.
Target singleIdTarget(const std::string& id, std::string_view flag, const std::string& detail) {
  Target t;
  t.id = id;
  if (id.empty()) {
    t.diags = t.diags.Append(diagnostics::Sourceless(
        diagnostics::Error, "Missing required flag `" + std::string(flag) + "`", detail));
  }
  return t;
}

diagnostics::DiagnosticPtr failureDiagnostic(const std::string& summary, const errors::Error& err) {
  return diagnostics::Sourcelessf(diagnostics::Error, summary, "Error: %v", err);
}

// The prefix is left out of JSON output, which carries the plain error text. The result is 1 on
// both paths, so callers can return it directly.
int showFailure(format::View& out, bool json, const errors::Error& err, std::string_view humanPrefix) {
  if (json) {
    out.OutputJSON(err.Text());
  } else {
    out.Error(std::string(humanPrefix) + format::ErrorText(err));
  }
  return 1;
}

int actionShape(format::View& out, const ActionSteps& steps) {
  // Shows a step's error and tells the caller to leave; an ok error does neither.
  auto stop = [&out](const errors::Error& err) {
    if (err.ok()) return false;
    out.Error(err);
    return true;
  };
  // The short circuit keeps this order: inProgress is skipped if diags fails, and the call is not
  // made unless both went well.
  if (stop(steps.diags()) || stop(steps.inProgress())) return 1;
  errors::Error callErr = steps.call();
  // An error while showing the outcome gives 1 even if the call itself succeeded, so that status
  // does not prove the action was not carried out.
  if (stop(callErr.ok() ? steps.success() : steps.failure(callErr.Text()))) return 1;
  return callErr.ok() ? 0 : 1;
}

// failureFormat needs one placeholder, which err fills.
int watchShape(format::View& out, const errors::Error& err, std::string_view failureFormat) {
  if (err.ok()) return 0;
  out.Error(failureFormat, err);
  return 1;
}

}  // namespace commands
