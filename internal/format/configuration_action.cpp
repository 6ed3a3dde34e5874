/*
 * Reports the results of the configuration fetch and upload commands, either as styled text or as
 * JSON. The two factories at the end choose the form, and each pair of views then takes the same
 * arguments and differs only in how it writes them. The human views write line by line to the View
 * they hold and return nullptr, while the JSON views gather their values into one set of keys and
 * return whatever error Success gives. Small helpers shared by fetch and upload keep the wording
 * and the key layout the same for both.
 */
#include "internal/format/configuration_action.h"

#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

namespace {

// The join is purely textual: "repo" gives "repo/.zorvathignore". The disk is not consulted, so
// the result does not show that the file exists.
std::string ignoreFile(std::string_view uploadDirectory) { return std::string(uploadDirectory) + "/.zorvathignore"; }

// The lines of a new configuration: the configuration id, the sequence
// number unless the upload was speculative, and the run's address.
void configurationLines(View& view, std::string_view configurationID, const int64_t* sequenceNumber,
                        std::string_view runURL) {
  view.Output(text::Sprintf("[bold]Configuration ID:[reset] %s", LiteralLine(configurationID)));
  // The pointer itself is the switch, not the number behind it: null leaves the line out, while a
  // pointer to 0 still prints "0".
  if (sequenceNumber) view.Output(text::Sprintf("[bold]Sequence Number:[reset] %d", *sequenceNumber));
  view.Output(text::Sprintf("\n[bold]See run at:[reset] %s", LiteralLine(runURL)));
}

// Nests the command's own values under "data" and puts "run_url" beside them, so the address is
// not found inside "data".
JSONContext successKeys(JSONContext data, std::string_view runURL) {
  return JSONContext{{"data", ObjectOf(data)}, {"run_url", json::Value(runURL)}};
}

}  // namespace

errors::Error humanConfigurationFetchView::FetchSuccess(std::string_view configurationID, int64_t sequenceNumber,
                                                        std::string_view runURL) {
  view.View->Output(text::Sprintf("\n[green]Configuration for Stack (id: '%s') was fetched[reset]", LiteralLine(id)));
  // The address of the parameter is enough here, because configurationLines reads the number
  // before it returns.
  configurationLines(*view.View, configurationID, &sequenceNumber, runURL);
  return nullptr;
}

errors::Error jsonConfigurationFetchView::FetchSuccess(std::string_view configurationID, int64_t sequenceNumber,
                                                       std::string_view runURL) {
  // int64_t is long on some platforms and long long on others; the cast gives json::Value the same
  // argument type on all of them.
  return Success(nullptr, successKeys({{"configuration_id", json::Value(configurationID)},
                                       {"sequence_number", json::Value(static_cast<long long>(sequenceNumber))}},
                                      runURL));
}

void humanConfigurationUploadView::UploadUsingWorkingDirectoryNotice(std::string_view workingDirectory,
                                                                     std::string_view uploadDirectory) {
  // Only the prefix with the style tags stays outside Literal. The sentence is formatted first and
  // wrapped whole, so the paths inside it are covered too.
  view.View->Output("[yellow][bold]Note:[reset] " +
                    Literal(text::Sprintf("The remote stack expects configuration at %q relative to the target "
                                          "repository. Zorvath uploaded %q and honored %q for excludes.",
                                          workingDirectory, uploadDirectory, ignoreFile(uploadDirectory))));
}

errors::Error humanConfigurationUploadView::UploadSuccess(std::string_view configurationID, int64_t sequenceNumber,
                                                          bool speculative, std::string_view runURL) {
  view.View->Output(text::Sprintf("\n[green]%sConfiguration for Stack (id: '%s') was uploaded[reset]",
                                  speculative ? "Speculative " : "", LiteralLine(id)));
  // With sequence number 7, a normal upload prints "Sequence Number: 7"; a speculative one passes
  // null and the 7 is dropped.
  configurationLines(*view.View, configurationID, speculative ? nullptr : &sequenceNumber, runURL);
  return nullptr;
}

void jsonConfigurationUploadView::UploadUsingWorkingDirectoryNotice(std::string_view workingDirectory,
                                                                    std::string_view uploadDirectory) {
  static constexpr actionStep notice{"", "Stack configuration upload directory adjusted for stack working directory",
                                     "stack_configuration_upload_notice",
                                     "Error: failed to marshal stack configuration upload notice message: %s"};
  // The ignore path comes from the same helper as in the human notice, so both forms name the same
  // file.
  auto err = emit(notice, "info",
                  {{"working_directory", json::Value(workingDirectory)},
                   {"upload_directory", json::Value(uploadDirectory)},
                   {"zorvathignore", json::Value(ignoreFile(uploadDirectory))}},
                  false);
  if (!err.ok()) view.View->Error(err);
}

errors::Error jsonConfigurationUploadView::UploadSuccess(std::string_view configurationID, int64_t sequenceNumber,
                                                         bool speculative, std::string_view runURL) {
  // A speculative upload with number 7 yields both "sequence_number": 7 and "speculative": true,
  // so a reader tells the two kinds apart by the flag, not by a missing number.
  return Success(nullptr, successKeys({{"configuration_id", json::Value(configurationID)},
                                       {"sequence_number", json::Value(static_cast<long long>(sequenceNumber))},
                                       {"speculative", json::Value(speculative)}},
                                      runURL));
}

std::unique_ptr<ConfigurationFetchView> NewConfigurationFetchView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json,
                                                                  std::string stackId) {
  // The template arguments are the interface, the human view and the JSON view, in that order.
  return newActionView<ConfigurationFetchView, humanConfigurationFetchView, jsonConfigurationFetchView>(
      std::move(ctx), std::move(view), std::move(files), json, std::move(stackId));
}

std::unique_ptr<ConfigurationUploadView> NewConfigurationUploadView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json,
                                                                    std::string stackId) {
  return newActionView<ConfigurationUploadView, humanConfigurationUploadView, jsonConfigurationUploadView>(
      std::move(ctx), std::move(view), std::move(files), json, std::move(stackId));
}

}  // namespace format
