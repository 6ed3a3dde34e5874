// The views of the create command: the stages of creating a stack in the
// hosted service and of writing the starter configuration, each with an
// "in progress", a "success" and a "failure" operation, and the
// diagnostics found before the service is called. Coloured status lines,
// or one JSON event line per operation.
//
// A view never ends the command: an operation that fails returns its
// error, which nobody here writes; the command decides.
#pragma once

#include <string>
#include <string_view>

#include "internal/client/records.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/event.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace format {

class CreateView {
 public:
  virtual ~CreateView() = default;
  virtual errors::Error CreateExampleStacksConfigurationFailure(std::string_view message) = 0;
  virtual errors::Error CreateExampleStacksConfigurationInProgress() = 0;
  virtual errors::Error CreateExampleStacksConfigurationSuccess() = 0;
  virtual errors::Error CreateFailure(std::string_view message) = 0;
  virtual errors::Error CreateInProgress() = 0;
  // Reads the stack's Id, Name and WorkingDirectory.
  virtual errors::Error CreateSuccess(const client::Stack& stack) = 0;
  // Renders diags (possibly none); the error says that one of them is an
  // error, so the stack is not to be created.
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

// Human: status lines on standard output, the "Error: " line of a failure
// on standard error. Only Diags returns an error ("failed to create
// stack"). The stack's texts and the failure messages come from outside
// and are shown through VisibleText.
class humanCreateView : public CreateView {
 public:
  humanCreateView(humanView view, context::Context ctx, std::string stackName, bool writeTemplate)
      : view(std::move(view)), ctx(std::move(ctx)), stackName(std::move(stackName)), writeTemplate(writeTemplate) {}

  errors::Error CreateExampleStacksConfigurationFailure(std::string_view message) override;
  errors::Error CreateExampleStacksConfigurationInProgress() override;
  errors::Error CreateExampleStacksConfigurationSuccess() override;
  errors::Error CreateFailure(std::string_view message) override;
  errors::Error CreateInProgress() override;
  errors::Error CreateSuccess(const client::Stack& stack) override;
  errors::Error Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;   // not read by the operations
  std::string stackName;  // the stack being created, named in the messages
  bool writeTemplate;     // -with-template; not read by the operations
};

// JSON: one event line per operation ("format_version" "1.0", "@level"
// "info", or "error" on the failures with the message under "@error").
// An event that cannot be encoded is not written; the operation returns
// {"error": "failed to marshal ... message: <cause>"}. Diags returns
// {"error": "failed to create stack"} when one diagnostic is an error.
class jsonCreateView : public CreateView {
 public:
  jsonCreateView(jsonView view, context::Context ctx, std::string stackId, bool writeTemplate)
      : view(std::move(view)), ctx(std::move(ctx)), stackId(std::move(stackId)), writeTemplate(writeTemplate) {}

  errors::Error CreateExampleStacksConfigurationFailure(std::string_view message) override;
  errors::Error CreateExampleStacksConfigurationInProgress() override;
  errors::Error CreateExampleStacksConfigurationSuccess() override;
  errors::Error CreateFailure(std::string_view message) override;
  errors::Error CreateInProgress() override;
  errors::Error CreateSuccess(const client::Stack& stack) override;
  errors::Error Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;         // without context entries; its clock stamps the events
  context::Context ctx;  // not read by the operations
  std::string stackId;   // the command stores the stack's name here; not read
  bool writeTemplate;    // not read

  // The encoder of the events; tests make it fail.
  using Marshaler = errors::Result<std::string> (*)(const EventLine&);
  Marshaler marshal = [](const EventLine& e) { return e.Marshal(); };

 private:
  // Writes the event, or returns failureFormat with the encoder's error.
  errors::Error emit(const EventLine& event, std::string_view failureFormat);
};

}  // namespace format
