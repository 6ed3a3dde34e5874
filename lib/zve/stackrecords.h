// The records of the stack services: stacks, their configurations and
// summaries, ingress attributes, diagnostics, and what happens after a
// configuration was accepted (deployments, groups, runs, steps, states).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

// Stack points to StackConfiguration before that struct is defined. A shared_ptr member accepts an
// incomplete type, so a forward declaration is enough.
struct StackConfiguration;
struct StackDeploymentGroup;
struct StackDeploymentRun;
struct StackDeploymentStep;

// The creation and update times of stacks, configurations, groups, runs and
// steps are read as RFC 3339 ("Z" or a numeric offset, which the time
// keeps), so a time sent with an offset reads as sent instead of failing
// the whole record; an unset time stays the zero time.

// ---- stacks ----

struct StackVCSRepo {
  std::string Identifier = {};
  std::string Branch = {};
  std::string GHAInstallationID = {};
  std::string OAuthTokenID = {};
};
JSONAPI_DECLARE(StackVCSRepo);

// Written with plain JSON keys inside the create and update documents.
struct StackVCSRepoOptions {
  std::string Identifier = {};
  std::string Branch = {};
  std::string GHAInstallationID = {};
  std::string OAuthTokenID = {};
};
JSONAPI_DECLARE(StackVCSRepoOptions);

// Resource type "stacks".
struct Stack {
  std::string ID = {};
  std::string Name = {};
  std::string Description = {};
  std::shared_ptr<zve::StackVCSRepo> VCSRepo = {};
  bool SpeculativeEnabled = false;
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  int UpstreamCount = 0;
  int DownstreamCount = 0;
  int InputsCount = 0;
  int OutputsCount = 0;
  std::string CreationSource = {};
  std::string WorkingDirectory = {};
  std::vector<std::string> TriggerPatterns = {};
  // The type is qualified because it shares its name with the member: inside the struct the
  // unqualified name would come to mean the member. The same holds for the other members named
  // after their type.
  std::shared_ptr<zve::Project> Project = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  // Null when the answer has no such relation. When it is set, the attributes may still be unset,
  // since a relation need not carry more than type and ID.
  std::shared_ptr<zve::StackConfiguration> LatestStackConfiguration = {};
};

// Stacks::Create checks Name first and then Project, which must be non-null and have a non-empty
// ID. The optional members keep "not given" apart from a value: an unset SpeculativeEnabled is
// left out of the document, while false is a choice made by the caller.
struct StackCreateOptions {
  // The primary member: its tag supplies the resource type "stacks".
  std::string Type = {};
  std::string Name = {};
  std::optional<bool> Migration = {};
  std::optional<bool> SpeculativeEnabled = {};
  std::optional<std::string> Description = {};
  std::shared_ptr<zve::StackVCSRepoOptions> VCSRepo = {};
  std::shared_ptr<zve::Project> Project = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::optional<std::string> WorkingDirectory = {};
  std::vector<std::string> TriggerPatterns = {};
};
JSONAPI_DECLARE(StackCreateOptions);

// Unset optionals are left out of the document, so a caller sets just those that should change.
// Name is one of them here, unlike in StackCreateOptions.
struct StackUpdateOptions {
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> SpeculativeEnabled = {};
  std::shared_ptr<zve::StackVCSRepoOptions> VCSRepo = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::optional<std::string> WorkingDirectory = {};
  std::vector<std::string> TriggerPatterns = {};
};
JSONAPI_DECLARE(StackUpdateOptions);

// Holds the sort order as text; when it is empty, no sort parameter is sent.
struct StackSortColumn : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(StackSortColumn);

// Empty members add no query parameter, so a default object asks for a list that is neither
// filtered by project or name nor sorted.
struct StackListOptions : zve::ListOptions {
  std::string ProjectID = {};
  StackSortColumn Sort = {};
  std::string SearchByName = {};
};
JSONAPI_DECLARE(StackListOptions);

// Items are shared pointers, so a caller can keep one after the list is gone.
struct StackList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Stack>> Items = {};
};
JSONAPI_DECLARE(StackList);

// ---- configurations ----

// The status text as the service sends it.
struct StackConfigurationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(StackConfigurationStatus);

// Plain JSON keys and no codec annotations: a decoded list has one element
// per component, each with every member unset.
struct StackComponent {
  std::string Name = {};
  std::string Correlator = {};
  bool Expanded = false;
  bool Removed = false;
};
JSONAPI_DECLARE(StackComponent);

// Resource type "ingress-attributes": the VCS details of a configuration.
struct IngressAttributes {
  std::string ID = {};
  std::string Branch = {};
  std::string CloneURL = {};
  std::string CommitMessage = {};
  std::string CommitSHA = {};
  std::string CommitURL = {};
  std::string CompareURL = {};
  std::string Identifier = {};
  bool IsPullRequest = false;
  bool OnDefaultBranch = false;
  int PullRequestNumber = 0;
  std::string PullRequestURL = {};
  std::string PullRequestTitle = {};
  std::string PullRequestBody = {};
  std::string Tag = {};
  std::string SenderUsername = {};
  std::string SenderAvatarURL = {};
  std::string SenderHTMLURL = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(IngressAttributes);

// Resource type "stack-configurations".
struct StackConfiguration {
  std::string ID = {};
  // AwaitCompleted and AwaitStatus poll this value and compare its text with the statuses they
  // wait for, among them "failed".
  StackConfigurationStatus Status = {};
  int SequenceNumber = 0;
  std::vector<StackComponent> Components = {};
  std::string PreparingEventStreamURL = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  bool Speculative = false;
  std::shared_ptr<zve::Stack> Stack = {};
  std::shared_ptr<zve::IngressAttributes> IngressAttributes = {};
};
JSONAPI_DECLARE(StackConfiguration);

// Declared to the codec here and not beside the struct, so that StackConfiguration, which Stack
// points to, is already complete and declared.
JSONAPI_DECLARE(Stack);

struct StackConfigurationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<StackConfiguration>> Items = {};
};
JSONAPI_DECLARE(StackConfigurationList);

struct StackConfigurationListOptions : zve::ListOptions {
};
JSONAPI_DECLARE(StackConfigurationListOptions);

// Passed to CreateAndUpload, where null means a default object: both members unset and both keys
// left out.
struct CreateStackConfigurationOptions {
  std::vector<std::string> SelectedDeployments = {};
  std::optional<bool> SpeculativeEnabled = {};
};
JSONAPI_DECLARE(CreateStackConfigurationOptions);

// Plain JSON: {"data":{"source-upload-url": text or null}}.
struct UploadURLData {
  // Null until the service has an upload URL. pollForUploadURL asks again while this is unset and
  // returns the first value it gets.
  std::optional<std::string> SourceUploadURL = {};
};
JSONAPI_DECLARE(UploadURLData);
struct UploadURLResponse {
  UploadURLData Data = {};
};
JSONAPI_DECLARE(UploadURLResponse);

// One result of a wait for a configuration's status.
struct WaitForStatusResult {
  std::string ID = {};
  // Set on results that report a status; left empty on those that carry an Error.
  std::string Status = {};
  // Counts the reads so far, starting at 1, so a status first seen on the third read gives 3 even
  // if the second read brought no change. Results that carry an Error leave it 0.
  int ReadAttempts = 0;
  errors::Error Error = {};
  // True when polling ended by itself, on a wanted status or a failed read. False on an
  // intermediate status and also when the context ended the wait, so false does not promise
  // another result.
  bool Quit = false;
};

// Resource type "stack-configuration-summaries".
struct StackConfigurationSummary {
  std::string ID = {};
  // Plain text here, while StackConfiguration wraps its status in StackConfigurationStatus, whose
  // text is reached with String().
  std::string Status = {};
  int SequenceNumber = 0;
};
JSONAPI_DECLARE(StackConfigurationSummary);

struct StackConfigurationSummaryList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<StackConfigurationSummary>> Items = {};
};
JSONAPI_DECLARE(StackConfigurationSummaryList);

struct StackConfigurationSummaryListOptions : zve::ListOptions {
};
JSONAPI_DECLARE(StackConfigurationSummaryListOptions);

// ---- deployments ----

struct DeploymentGroupStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(DeploymentGroupStatus);
// Groups, runs and steps each have a status type of their own, although all three add nothing to
// Text but a name.
struct DeploymentRunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(DeploymentRunStatus);
struct DeploymentStepStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(DeploymentStepStatus);

// Resource type "stack-deployment-groups".
struct StackDeploymentGroup {
  std::string ID = {};
  std::string Name = {};
  DeploymentGroupStatus Status = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::StackConfiguration> StackConfiguration = {};
};
JSONAPI_DECLARE(StackDeploymentGroup);

// Resource type "stack-deployment-runs".
struct StackDeploymentRun {
  std::string ID = {};
  DeploymentRunStatus Status = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  // Following this pointer and then the group's StackConfiguration leads from a run to its
  // configuration; either can be null on the way.
  std::shared_ptr<zve::StackDeploymentGroup> StackDeploymentGroup = {};
};
JSONAPI_DECLARE(StackDeploymentRun);

// Resource type "stack-deployment-steps".
struct StackDeploymentStep {
  std::string ID = {};
  DeploymentStepStatus Status = {};
  std::string OperationType = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  jsonapi::Links Links = {};
  std::shared_ptr<zve::StackDeploymentRun> StackDeploymentRun = {};
};
JSONAPI_DECLARE(StackDeploymentStep);

// ---- diagnostics ----

struct DiagnosticPos {
  // These default to 0, so an absent position cannot be told from one sent as 0.
  int Line = 0;
  int Column = 0;
  int Byte = 0;
};
JSONAPI_DECLARE(DiagnosticPos);

// Start and End are held by value and so exist even when the answer had none. Whether there is a
// range at all is shown by the pointer in StackDiagnosticSummary.
struct DiagnosticRange {
  std::string Filename = {};
  std::string Source = {};
  DiagnosticPos Start = {};
  DiagnosticPos End = {};
};
JSONAPI_DECLARE(DiagnosticRange);

struct DiagnosticSnippet {
  std::string Code = {};
  std::vector<std::string> Values = {};
  // Optional, to keep a missing context apart from an empty one.
  std::optional<std::string> Context = {};
  int StartLine = 0;
  int HighlightEndOffset = 0;
  int HighlightStartOffset = 0;
};
JSONAPI_DECLARE(DiagnosticSnippet);

// One entry of StackDiagnostic::Diags. Range and Snippet are pointers that start out null, so test
// them before reading through them.
struct StackDiagnosticSummary {
  std::string Severity = {};
  std::string Summary = {};
  std::string Detail = {};
  std::shared_ptr<DiagnosticRange> Range = {};
  std::string Origin = {};
  std::shared_ptr<DiagnosticSnippet> Snippet = {};
};
JSONAPI_DECLARE(StackDiagnosticSummary);

// Resource type "stack-diagnostics".
struct StackDiagnostic {
  std::string ID = {};
  std::string Severity = {};
  std::string Summary = {};
  std::string Detail = {};
  std::vector<StackDiagnosticSummary> Diags = {};
  bool Acknowledged = false;
  // Both times are optionals here, while the stack, configuration and deployment records show an
  // unset time as the zero time.
  std::optional<moment::Time> AcknowledgedAt = {};
  std::optional<moment::Time> CreatedAt = {};
  std::shared_ptr<zve::StackDeploymentStep> StackDeploymentStep = {};
  std::shared_ptr<zve::StackConfiguration> StackConfiguration = {};
  std::shared_ptr<zve::User> AcknowledgedBy = {};
};
JSONAPI_DECLARE(StackDiagnostic);

// No paging record.
struct StackDiagnosticsList {
  std::vector<std::shared_ptr<StackDiagnostic>> Items = {};
};
JSONAPI_DECLARE(StackDiagnosticsList);

}  // namespace zve
