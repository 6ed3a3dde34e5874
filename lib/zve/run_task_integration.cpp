/*
 * Turns a run task's outcome into one PATCH request whose address and bearer token come from the
 * caller and not from the client's settings. Callback queues its checks on an op, the two local
 * helpers supply those for status and address, and send() runs only at the end of the chain. The
 * record descriptions further down tell the codec where each member goes in the request document.
 */
#include "lib/zve/run_task_integration.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

namespace {

const errors::Error kBadCallbackURL = errors::New("invalid value for callback URL");
const errors::Error kBadAccessToken = errors::New("invalid value for access token");
const errors::Error kBadTaskResultStatus =
    text::Errorf("invalid value for task result status. Must be either `%s`, `%s`, or `%s`", "failed", "passed",
                 "running");

// The comparison is exact, so an empty status and "Running" are both refused. The nullptr converts
// to the error value that means success.
errors::Error checkTaskResultStatus(const TaskResultStatus& s) {
  if (s.value == "failed" || s.value == "passed" || s.value == "running") return nullptr;
  return kBadTaskResultStatus;
}

// The access token goes by the API token's rule: over https, or plain
// http to this machine only.
errors::Error checkCallbackAddress(const std::string& callbackURL) {
  auto u = url::Parse(callbackURL);
  if (!u.ok()) return u.error();
  if (errors::Error err = detail::checkServiceURLScheme(*u); !err.ok()) return err;
  return detail::checkBearerTransport(*u);
}

class runTasksIntegration : public zve::RunTasksIntegration {
 public:
  explicit runTasksIntegration(const Client& c) : client(c) {}

  errors::Error Callback(const context::Context& ctx, const std::string& callbackURL, const std::string& accessToken,
                         TaskResultCallbackRequestOptions options) override {
    // The order of the chained checks decides which error is seen: with URL and token both empty,
    // the URL's error comes back. literal() is there because callbackURL is a finished address in
    // which a "%s" must not be filled in. options is this call's own copy, so its address stays
    // valid until send() returns.
    return op(client, ctx, "PATCH", callbackURL)
        .literal()
        .required(callbackURL, kBadCallbackURL)
        .required(accessToken, kBadAccessToken)
        .check([&] { return checkTaskResultStatus(options.Status); })
        .check([&] { return checkCallbackAddress(callbackURL); })
        .options(&options)
        .header("Authorization", "Bearer " + accessToken)
        .send();
  }

  // Borrowed, not owned: the service must not be used after this client is gone.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RunTasksIntegration> newRunTasksIntegration(const Client& c) {
  return std::make_unique<runTasksIntegration>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(TaskResultTag, "zve.TaskResultTag", JSONAPI_FIELD(Label, .json = "label"),
    JSONAPI_FIELD(Level, .json = "level,omitempty"));

// The resource type comes from the "primary" tag, so callers can leave Type empty.
JSONAPI_RECORD_OUT_OF_LINE(TaskResultOutcome, "zve.TaskResultOutcome",
    JSONAPI_FIELD(Type, .jsonapi = "primary,task-result-outcomes"),
    JSONAPI_FIELD(OutcomeID, .jsonapi = "attr,outcome-id,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Body, .jsonapi = "attr,body,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Tags, .jsonapi = "attr,tags,omitempty"));

// Outcomes is a relation and lands under "relationships", yet each outcome is written there with
// its attributes, not just as a type and an ID.
JSONAPI_RECORD_OUT_OF_LINE(TaskResultCallbackRequestOptions, "zve.TaskResultCallbackRequestOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,task-results"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Outcomes, .jsonapi = "relation,outcomes,omitempty"));

}  // namespace zve
