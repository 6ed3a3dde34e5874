// What every action view shares (configuration fetch and upload, the
// deployment group and run actions): the member table of texts, Diags, the
// in-progress, success and failure lines, and the JSON event lines with
// their encoding-failure texts. The views themselves are in
// configuration_action.h and deployment_action.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/event.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace format {

// One moment of an action in both forms. human is a line with colour
// markup; where it names the target its "%s" takes the identifier (for a
// rerun: the joined deployment names, then the identifier). failedEncoding
// holds "%s" for the encoder's message.
struct actionStep {
  std::string_view human;
  std::string_view message;  // "@message"
  std::string_view type;     // "type"
  std::string_view failedEncoding;
};

// One member of the family: a row of texts, not code.
struct actionMember {
  std::string_view idKey;   // the identifier's JSON key
  bool jsonFailureToError;  // the JSON failure line goes to standard error
  actionStep inProgress, success, failure;
  std::string_view humanDiagsError;  // Diags' error when a diagnostic is an error
  std::string_view jsonDiagsError;
};

extern const actionMember kConfigurationFetch;
extern const actionMember kConfigurationUpload;
extern const actionMember kDeploymentGroupApproveAllPlans;
extern const actionMember kDeploymentGroupRerun;
extern const actionMember kDeploymentRunApproveAllPlans;
extern const actionMember kDeploymentRunsCancel;

// The human side of a member. Diagnostics go to standard error; lines to
// standard output; "Error: %s" of a failure to standard error. Identifiers,
// names and messages from outside have their control characters made
// visible.
struct humanAction {
  humanView view;
  context::Context ctx;        // the command's; not read by the rendering
  std::string id;              // the target as the command resolved it; may be empty
  const actionMember* member;  // never null

  // Renders the diagnostics; the member's error when one is an error.
  errors::Error Diags(const diagnostics::Diagnostics& diags) const;
  errors::Error InProgress() const;
  // The success line; names (a rerun's deployment names) come first in it.
  errors::Error Success(const std::vector<std::string>* names = nullptr) const;
  // The red failure line and an empty line on standard output, then
  // "Error: <message>" on standard error.
  errors::Error Failure(std::string_view message, const std::vector<std::string>* names = nullptr) const;
};

// The JSON side of a member: one event line per call with "format_version"
// and the identifier under the member's key.
struct jsonAction {
  jsonView view;
  context::Context ctx;  // the command's; not read by the rendering
  std::string id;
  const actionMember* member;  // never null
  Encoder encode = Encode;

  errors::Error Diags(const diagnostics::Diagnostics& diags) const;
  errors::Error InProgress() const;
  // "deployment_names" (joined with ",") when names is given; own keys such
  // as "data" and "run_url" from extra.
  errors::Error Success(const std::vector<std::string>* names = nullptr, const JSONContext& extra = {}) const;
  // "@level" "error" and "@error" with the message.
  errors::Error Failure(std::string_view message, const std::vector<std::string>* names = nullptr) const;

  // The event of one step with the common keys, the identifier and extra;
  // written to standard output or, with toError, standard error. When it
  // cannot be encoded nothing is written and the step's encoding-failure
  // text is returned.
  errors::Error emit(const actionStep& step, std::string_view level, const JSONContext& extra, bool toError) const;
};

// The deployment names as the action lines show them: joined with ",".
std::string joinedNames(const std::vector<std::string>& names);

// The constructor of every action view: the JSON form when json is set,
// else the human one, both over view and files, for the target id.
template <class Interface, class Human, class JSON>
std::unique_ptr<Interface> newActionView(context::Context ctx, std::shared_ptr<View> view,
                                         std::shared_ptr<configs::Files> files, bool json, std::string id) {
  if (json) return std::make_unique<JSON>(jsonView{std::move(view), std::move(files)}, std::move(ctx), std::move(id));
  return std::make_unique<Human>(humanView{std::move(view), std::move(files)}, std::move(ctx), std::move(id));
}

}  // namespace format
