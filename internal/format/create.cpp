/*
 * Turns the stages of creating a stack into output, once as coloured status lines and once as JSON
 * event lines. The human methods format a marked-up line and hand it to Output, with the message
 * of a failure going to Error. The JSON methods build an event stamped by the view's clock and
 * pass it to emit, the one place where an event is encoded and written. Reporting a failed stage
 * still returns nullptr; errors come back from Diags when a diagnostic is an error, and from emit
 * when encoding fails.
 */
#include "internal/format/create.h"

#include "internal/format/json_error.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

// ---- human ----

errors::Error humanCreateView::CreateExampleStacksConfigurationFailure(std::string_view message) {
  // Converted before it joins the markup: Output expands the bracketed codes of the format, while
  // control bytes in the name must reach the terminal as visible text, so that a carriage return
  // shows as \x0d.
  const std::string name = LiteralLine(stackName);
  // The newline in the text comes on top of the line end Output writes, which leaves an empty line
  // after the status.
  view.View->Output(
      text::Sprintf("[red]Stack: [bold]Failed creating example stack configuration for '%s'[reset]\n", name));
  view.View->Output(
      text::Sprintf("[bold]Stack: However, the stack '%s' was still created successfully.[reset]\n", name));
  view.View->Error("Error: " + Literal(message));
  return nullptr;
}

errors::Error humanCreateView::CreateExampleStacksConfigurationInProgress() {
  view.View->Output("Creating example stacks configuration...");
  return nullptr;
}

errors::Error humanCreateView::CreateExampleStacksConfigurationSuccess() {
  view.View->Output(text::Sprintf("[bold]Stack: [bold]Created example stack configuration for '%s'[reset]",
                                  LiteralLine(stackName)));
  return nullptr;
}

errors::Error humanCreateView::CreateFailure(std::string_view message) {
  view.View->Output(text::Sprintf("[red]Stack: [bold]Failed creating stack '%s'[reset]\n", LiteralLine(stackName)));
  view.View->Error("Error: " + Literal(message));
  return nullptr;
}

errors::Error humanCreateView::CreateInProgress() {
  view.View->Output("Creating stack...");
  return nullptr;
}

errors::Error humanCreateView::CreateSuccess(const client::Stack& stack) {
  view.View->Output(text::Sprintf("[bold]Stack: [bold]Created stack '%s' (%s)[reset]", LiteralLine(stack.Name),
                                  LiteralLine(stack.Id)));
  // A stack without a working directory gets no second line, rather than one with empty quotes.
  if (!stack.WorkingDirectory.empty()) {
    view.View->Output(text::Sprintf("[bold]Stack: [bold]Working directory set to '%s'[reset]",
                                    LiteralLine(stack.WorkingDirectory)));
  }
  return nullptr;
}

errors::Error humanCreateView::Diags(const diagnostics::Diagnostics& diags) {
  // Rendered before the check, so warnings appear even when nothing stops the creation.
  view.Diagnostics(diags);
  if (diags.HasErrors()) return errors::New("failed to create stack");
  return nullptr;
}

// ---- JSON ----

errors::Error jsonCreateView::emit(const EventLine& event, std::string_view failureFormat) {
  // failureFormat needs exactly one %s, filled with the encoder's text. That text is escaped first
  // because the returned error is itself a JSON object, which a raw quote in it would break.
  auto line = marshal(event);
  if (!line.ok()) return errors::New(text::Sprintf(failureFormat, JSONEscaped(line.error().Text())));
  view.View->OutputJSON(*line);
  return nullptr;
}

errors::Error jsonCreateView::CreateExampleStacksConfigurationFailure(std::string_view message) {
  auto event = EventLine(*view.clock, "error", "Failed to create example stack configuration",
                         "create_example_stacks_configuration_failure")
                   .FormatVersion()
                   .Error(std::string(message));
  // "configuraiton" is how this text has always read.
  return emit(event,
              "{\"error\": \"failed to marshal create example stacks configuraiton failure message: %s\"}");
}

errors::Error jsonCreateView::CreateExampleStacksConfigurationInProgress() {
  auto event = EventLine(*view.clock, "info", "Creating example stack configuration",
                         "create_example_stacks_configuration_in_progress")
                   .FormatVersion();
  return emit(event,
              "{\"error\": \"failed to marshal create example stacks configuration in progress message: %s\"}");
}

errors::Error jsonCreateView::CreateExampleStacksConfigurationSuccess() {
  auto event = EventLine(*view.clock, "info", "Created example stack configuration",
                         "create_example_stacks_configuration_success")
                   .FormatVersion();
  return emit(event, "{\"error\": \"failed to marshal create example stacks configuration success message: %s\"}");
}

errors::Error jsonCreateView::CreateFailure(std::string_view message) {
  auto event = EventLine(*view.clock, "error", "Failed to create stack", "create_failure")
                   .FormatVersion()
                   .Error(std::string(message));
  return emit(event, "{\"error\": \"failed to marshal create failure message: %s\"}");
}

errors::Error jsonCreateView::CreateInProgress() {
  auto event = EventLine(*view.clock, "info", "Creating stack", "create_in_progress").FormatVersion();
  return emit(event, "{\"error\": \"failed to marshal create in progress message: %s\"}");
}

errors::Error jsonCreateView::CreateSuccess(const client::Stack& stack) {
  auto event = EventLine(*view.clock, "info", "Created stack", "create_success")
                   .FormatVersion()
                   .Set("stack_id", json::Value(stack.Id))
                   .Set("stack_name", json::Value(stack.Name));
  // Set changes event in place, so its result can be dropped here. An empty directory leaves the
  // key out of the line altogether.
  if (!stack.WorkingDirectory.empty()) event.Set("working_directory", json::Value(stack.WorkingDirectory));
  return emit(event, "{\"error\": \"failed to marshal create success message: %s\"}");
}

errors::Error jsonCreateView::Diags(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  if (diags.HasErrors()) return errors::New("{\"error\": \"failed to create stack\"}");
  return nullptr;
}

}  // namespace format
