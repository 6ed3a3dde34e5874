// The views of `configuration fetch` and `configuration upload`: the
// diagnostics gathered before the work, "in progress", the new
// configuration or the failure, and for upload the note about a stack that
// lives in a subdirectory of its repository.
//
// The command's order: Diags (its error printed with View::Error ends the
// command with 1), the in-progress call, for upload the notice when the
// stack has a working directory and the upload directory is not the current
// one, then the success or the failure. The JSON lines carry "stack_id";
// their encoding failures come back as errors for the command to print.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/format/action.h"

namespace format {

class ConfigurationFetchView {
 public:
  virtual ~ConfigurationFetchView() = default;
  virtual errors::Error FetchInProgress() = 0;
  virtual errors::Error FetchSuccess(std::string_view configurationID, int64_t sequenceNumber,
                                     std::string_view runURL) = 0;
  virtual errors::Error FetchFailure(std::string_view message) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

class ConfigurationUploadView {
 public:
  virtual ~ConfigurationUploadView() = default;
  // workingDirectory: the stack's, inside its repository; uploadDirectory:
  // the directory uploaded, whose .zorvathignore was honoured.
  virtual void UploadUsingWorkingDirectoryNotice(std::string_view workingDirectory,
                                                 std::string_view uploadDirectory) = 0;
  virtual errors::Error UploadInProgress() = 0;
  virtual errors::Error UploadSuccess(std::string_view configurationID, int64_t sequenceNumber, bool speculative,
                                      std::string_view runURL) = 0;
  virtual errors::Error UploadFailure(std::string_view message) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

// id is the stack id (empty when resolving the stack failed).
struct humanConfigurationFetchView final : ConfigurationFetchView, humanAction {
  humanConfigurationFetchView(humanView view, context::Context ctx, std::string stackId)
      : humanAction{std::move(view), std::move(ctx), std::move(stackId), &kConfigurationFetch} {}
  errors::Error FetchInProgress() override { return InProgress(); }
  // "Configuration for Stack (id: '...') was fetched" after an empty line,
  // the id, the sequence number, and the run's address after an empty line.
  errors::Error FetchSuccess(std::string_view configurationID, int64_t sequenceNumber,
                             std::string_view runURL) override;
  errors::Error FetchFailure(std::string_view message) override { return Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return humanAction::Diags(diags); }
};

struct jsonConfigurationFetchView final : ConfigurationFetchView, jsonAction {
  jsonConfigurationFetchView(jsonView view, context::Context ctx, std::string stackId)
      : jsonAction{std::move(view), std::move(ctx), std::move(stackId), &kConfigurationFetch} {}
  errors::Error FetchInProgress() override { return InProgress(); }
  // "data" {"configuration_id", "sequence_number"} and "run_url".
  errors::Error FetchSuccess(std::string_view configurationID, int64_t sequenceNumber,
                             std::string_view runURL) override;
  errors::Error FetchFailure(std::string_view message) override { return Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return jsonAction::Diags(diags); }
};

struct humanConfigurationUploadView final : ConfigurationUploadView, humanAction {
  humanConfigurationUploadView(humanView view, context::Context ctx, std::string stackId)
      : humanAction{std::move(view), std::move(ctx), std::move(stackId), &kConfigurationUpload} {}
  // The yellow note quoting both directories and the ignore file.
  void UploadUsingWorkingDirectoryNotice(std::string_view workingDirectory, std::string_view uploadDirectory) override;
  errors::Error UploadInProgress() override { return InProgress(); }
  // As FetchSuccess; a speculative upload says "Speculative " first and has
  // no sequence number line.
  errors::Error UploadSuccess(std::string_view configurationID, int64_t sequenceNumber, bool speculative,
                              std::string_view runURL) override;
  errors::Error UploadFailure(std::string_view message) override { return Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return humanAction::Diags(diags); }
};

struct jsonConfigurationUploadView final : ConfigurationUploadView, jsonAction {
  jsonConfigurationUploadView(jsonView view, context::Context ctx, std::string stackId)
      : jsonAction{std::move(view), std::move(ctx), std::move(stackId), &kConfigurationUpload} {}
  // "working_directory", "upload_directory" and "zorvathignore"; an
  // encoding failure is written with View::Error, as there is no result.
  void UploadUsingWorkingDirectoryNotice(std::string_view workingDirectory, std::string_view uploadDirectory) override;
  errors::Error UploadInProgress() override { return InProgress(); }
  // "data" {"configuration_id", "sequence_number", "speculative"} and
  // "run_url"; the sequence number is there for speculative uploads too.
  errors::Error UploadSuccess(std::string_view configurationID, int64_t sequenceNumber, bool speculative,
                              std::string_view runURL) override;
  errors::Error UploadFailure(std::string_view message) override { return Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return jsonAction::Diags(diags); }
};

// The JSON view when json is set, else the human one; both over view and
// files, for the stack stackId.
std::unique_ptr<ConfigurationFetchView> NewConfigurationFetchView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json,
                                                                  std::string stackId);
std::unique_ptr<ConfigurationUploadView> NewConfigurationUploadView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json,
                                                                    std::string stackId);

}  // namespace format
