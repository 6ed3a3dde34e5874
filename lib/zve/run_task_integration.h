// The other side of a run task: the document with which a run task's
// outside service reports its result to the callback URL it was given,
// and the RunTasksIntegration service, which sends it.
//
// Example:
//   zve::TaskResultCallbackRequestOptions o{.Status = zve::TaskResultStatus("passed"), .Message = "no findings"};
//   if (auto err = client->RunTasksIntegration->Callback(ctx, callbackURL, accessToken, o); !err.ok()) return err;
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/task_result.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// A plain JSON object: "label", and "level" left out when empty.
struct TaskResultTag {
  std::string Label = {};
  std::string Level = {};
};
JSONAPI_DECLARE(TaskResultTag);

// Resource type "task-result-outcomes"; each attribute left out when empty.
struct TaskResultOutcome {
  std::string Type = {};
  std::string OutcomeID = {};
  std::string Description = {};
  std::string Body = {};
  std::string URL = {};
  std::map<std::string, std::vector<TaskResultTag>> Tags = {};
};
JSONAPI_DECLARE(TaskResultOutcome);

// Resource type "task-results": Status is always sent, the others are
// left out when empty.
struct TaskResultCallbackRequestOptions {
  std::string Type = {};
  TaskResultStatus Status = {};
  std::string Message = {};
  std::string URL = {};
  std::vector<std::shared_ptr<TaskResultOutcome>> Outcomes = {};
};
JSONAPI_DECLARE(TaskResultCallbackRequestOptions);

class RunTasksIntegration {
 public:
  virtual ~RunTasksIntegration() = default;
  // PATCHes the document to callbackURL as given, through the request core
  // (its headers, retries and limiter), with "Authorization: Bearer "
  // followed by accessToken in place of the client's token; the answer's
  // body is not read. Failures before sending, in order: "invalid value
  // for callback URL" (empty); "invalid value for access token" (empty);
  // "invalid value for task result status. Must be either `failed`,
  // `passed`, or `running`"; the URL's own error; "unsupported protocol
  // scheme %q" (neither http nor https); "invalid address: plain http is
  // only allowed to a loopback host". A redirect to another host drops the
  // token.
  virtual errors::Error Callback(const context::Context& ctx, const std::string& callbackURL,
                                 const std::string& accessToken, TaskResultCallbackRequestOptions options) = 0;
};

std::unique_ptr<zve::RunTasksIntegration> newRunTasksIntegration(const Client& c);

}  // namespace zve
