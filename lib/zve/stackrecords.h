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
JSONAPI_RECORD(StackVCSRepo, "zve.StackVCSRepo", JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"),
               JSONAPI_FIELD(Branch, .jsonapi = "attr,branch,omitempty"),
               JSONAPI_FIELD(GHAInstallationID, .jsonapi = "attr,github-app-installation-id,omitempty"),
               JSONAPI_FIELD(OAuthTokenID, .jsonapi = "attr,oauth-token-id,omitempty"));

// Written with plain JSON keys inside the create and update documents.
struct StackVCSRepoOptions {
  std::string Identifier = {};
  std::string Branch = {};
  std::string GHAInstallationID = {};
  std::string OAuthTokenID = {};
};
JSONAPI_RECORD(StackVCSRepoOptions, "zve.StackVCSRepoOptions", JSONAPI_FIELD(Identifier, .json = "identifier"),
               JSONAPI_FIELD(Branch, .json = "branch,omitempty"),
               JSONAPI_FIELD(GHAInstallationID, .json = "github-app-installation-id,omitempty"),
               JSONAPI_FIELD(OAuthTokenID, .json = "oauth-token-id,omitempty"));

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
  std::shared_ptr<zve::Project> Project = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::shared_ptr<zve::StackConfiguration> LatestStackConfiguration = {};
};

struct StackCreateOptions {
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
JSONAPI_RECORD(StackCreateOptions, "zve.StackCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Migration, .jsonapi = "attr,migration,omitempty"),
               JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"), JSONAPI_FIELD(Project, .jsonapi = "relation,project"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
               JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
               JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns"));

struct StackUpdateOptions {
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> SpeculativeEnabled = {};
  std::shared_ptr<zve::StackVCSRepoOptions> VCSRepo = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::optional<std::string> WorkingDirectory = {};
  std::vector<std::string> TriggerPatterns = {};
};
JSONAPI_RECORD(StackUpdateOptions, "zve.StackUpdateOptions", JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
               JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
               JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
               JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns"));

struct StackSortColumn : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(StackSortColumn);

struct StackListOptions : zve::ListOptions {
  std::string ProjectID = {};
  StackSortColumn Sort = {};
  std::string SearchByName = {};
};
JSONAPI_RECORD(StackListOptions, "zve.StackListOptions", JSONAPI_BASE(ListOptions),
               JSONAPI_FIELD(ProjectID, .url = "filter[project][id],omitempty"),
               JSONAPI_FIELD(Sort, .url = "sort,omitempty"), JSONAPI_FIELD(SearchByName, .url = "search[name],omitempty"));

struct StackList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Stack>> Items = {};
};
JSONAPI_RECORD(StackList, "zve.StackList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// ---- configurations ----

// The status text as the service sends it.
struct StackConfigurationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(StackConfigurationStatus);

// Plain JSON keys and no codec annotations: a decoded list has one element
// per component, each with every member unset.
struct StackComponent {
  std::string Name = {};
  std::string Correlator = {};
  bool Expanded = false;
  bool Removed = false;
};
JSONAPI_RECORD(StackComponent, "zve.StackComponent", JSONAPI_FIELD(Name), JSONAPI_FIELD(Correlator),
               JSONAPI_FIELD(Expanded), JSONAPI_FIELD(Removed));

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
JSONAPI_RECORD(IngressAttributes, "zve.IngressAttributes", JSONAPI_FIELD(ID, .jsonapi = "primary,ingress-attributes"),
               JSONAPI_FIELD(Branch, .jsonapi = "attr,branch"), JSONAPI_FIELD(CloneURL, .jsonapi = "attr,clone-url"),
               JSONAPI_FIELD(CommitMessage, .jsonapi = "attr,commit-message"),
               JSONAPI_FIELD(CommitSHA, .jsonapi = "attr,commit-sha"),
               JSONAPI_FIELD(CommitURL, .jsonapi = "attr,commit-url"),
               JSONAPI_FIELD(CompareURL, .jsonapi = "attr,compare-url"),
               JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"),
               JSONAPI_FIELD(IsPullRequest, .jsonapi = "attr,is-pull-request"),
               JSONAPI_FIELD(OnDefaultBranch, .jsonapi = "attr,on-default-branch"),
               JSONAPI_FIELD(PullRequestNumber, .jsonapi = "attr,pull-request-number"),
               JSONAPI_FIELD(PullRequestURL, .jsonapi = "attr,pull-request-url"),
               JSONAPI_FIELD(PullRequestTitle, .jsonapi = "attr,pull-request-title"),
               JSONAPI_FIELD(PullRequestBody, .jsonapi = "attr,pull-request-body"),
               JSONAPI_FIELD(Tag, .jsonapi = "attr,tag"),
               JSONAPI_FIELD(SenderUsername, .jsonapi = "attr,sender-username"),
               JSONAPI_FIELD(SenderAvatarURL, .jsonapi = "attr,sender-avatar-url"),
               JSONAPI_FIELD(SenderHTMLURL, .jsonapi = "attr,sender-html-url"),
               JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

// Resource type "stack-configurations".
struct StackConfiguration {
  std::string ID = {};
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
JSONAPI_RECORD(StackConfiguration, "zve.StackConfiguration",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-configurations"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(SequenceNumber, .jsonapi = "attr,sequence-number"),
               JSONAPI_FIELD(Components, .jsonapi = "attr,components"),
               JSONAPI_FIELD(PreparingEventStreamURL, .jsonapi = "attr,preparing-event-stream-url"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(Speculative, .jsonapi = "attr,speculative"), JSONAPI_FIELD(Stack, .jsonapi = "relation,stack"),
               JSONAPI_FIELD(IngressAttributes, .jsonapi = "relation,ingress-attributes"));

JSONAPI_RECORD(Stack, "zve.Stack", JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
               JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
               JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(UpstreamCount, .jsonapi = "attr,upstream-count"),
               JSONAPI_FIELD(DownstreamCount, .jsonapi = "attr,downstream-count"),
               JSONAPI_FIELD(InputsCount, .jsonapi = "attr,inputs-count"),
               JSONAPI_FIELD(OutputsCount, .jsonapi = "attr,outputs-count"),
               JSONAPI_FIELD(CreationSource, .jsonapi = "attr,creation-source"),
               JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
               JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns,omitempty"),
               JSONAPI_FIELD(Project, .jsonapi = "relation,project"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
               JSONAPI_FIELD(LatestStackConfiguration, .jsonapi = "relation,latest-stack-configuration"));

struct StackConfigurationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<StackConfiguration>> Items = {};
};
JSONAPI_RECORD(StackConfigurationList, "zve.StackConfigurationList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

struct StackConfigurationListOptions : zve::ListOptions {
};
JSONAPI_RECORD(StackConfigurationListOptions, "zve.StackConfigurationListOptions", JSONAPI_BASE(ListOptions));

struct CreateStackConfigurationOptions {
  std::vector<std::string> SelectedDeployments = {};
  std::optional<bool> SpeculativeEnabled = {};
};
JSONAPI_RECORD(CreateStackConfigurationOptions, "zve.CreateStackConfigurationOptions",
               JSONAPI_FIELD(SelectedDeployments, .jsonapi = "attr,selected-deployments,omitempty"),
               JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative,omitempty"));

// Plain JSON: {"data":{"source-upload-url": text or null}}.
struct UploadURLData {
  std::optional<std::string> SourceUploadURL = {};
};
JSONAPI_RECORD(UploadURLData, "zve.UploadURLData", JSONAPI_FIELD(SourceUploadURL, .json = "source-upload-url"));
struct UploadURLResponse {
  UploadURLData Data = {};
};
JSONAPI_RECORD(UploadURLResponse, "zve.UploadURLResponse", JSONAPI_FIELD(Data, .json = "data"));

// One result of a wait for a configuration's status.
struct WaitForStatusResult {
  std::string ID = {};
  std::string Status = {};
  int ReadAttempts = 0;
  errors::Error Error = {};
  bool Quit = false;
};

// Resource type "stack-configuration-summaries".
struct StackConfigurationSummary {
  std::string ID = {};
  std::string Status = {};
  int SequenceNumber = 0;
};
JSONAPI_RECORD(StackConfigurationSummary, "zve.StackConfigurationSummary",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-configuration-summaries"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(SequenceNumber, .jsonapi = "attr,sequence-number"));

struct StackConfigurationSummaryList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<StackConfigurationSummary>> Items = {};
};
JSONAPI_RECORD(StackConfigurationSummaryList, "zve.StackConfigurationSummaryList", JSONAPI_FIELD(Pagination),
               JSONAPI_FIELD(Items));

struct StackConfigurationSummaryListOptions : zve::ListOptions {
};
JSONAPI_RECORD(StackConfigurationSummaryListOptions, "zve.StackConfigurationSummaryListOptions",
               JSONAPI_BASE(ListOptions));

// ---- deployments ----

struct DeploymentGroupStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(DeploymentGroupStatus);
struct DeploymentRunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(DeploymentRunStatus);
struct DeploymentStepStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(DeploymentStepStatus);

// Resource type "stack-deployment-groups".
struct StackDeploymentGroup {
  std::string ID = {};
  std::string Name = {};
  DeploymentGroupStatus Status = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::StackConfiguration> StackConfiguration = {};
};
JSONAPI_RECORD(StackDeploymentGroup, "zve.StackDeploymentGroup",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-groups"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(StackConfiguration, .jsonapi = "relation,stack-configuration"));

// Resource type "stack-deployment-runs".
struct StackDeploymentRun {
  std::string ID = {};
  DeploymentRunStatus Status = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::StackDeploymentGroup> StackDeploymentGroup = {};
};
JSONAPI_RECORD(StackDeploymentRun, "zve.StackDeploymentRun",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-runs"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(StackDeploymentGroup, .jsonapi = "relation,stack-deployment-group"));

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
JSONAPI_RECORD(StackDeploymentStep, "zve.StackDeploymentStep",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-steps"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(OperationType, .jsonapi = "attr,operation-type"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"),
               JSONAPI_FIELD(StackDeploymentRun, .jsonapi = "relation,stack-deployment-run"));

// ---- diagnostics ----

struct DiagnosticPos {
  int Line = 0;
  int Column = 0;
  int Byte = 0;
};
JSONAPI_RECORD(DiagnosticPos, "zve.DiagnosticPos", JSONAPI_FIELD(Line, .jsonapi = "attr,line"),
               JSONAPI_FIELD(Column, .jsonapi = "attr,column"), JSONAPI_FIELD(Byte, .jsonapi = "attr,byte"));

struct DiagnosticRange {
  std::string Filename = {};
  std::string Source = {};
  DiagnosticPos Start = {};
  DiagnosticPos End = {};
};
JSONAPI_RECORD(DiagnosticRange, "zve.DiagnosticRange", JSONAPI_FIELD(Filename, .jsonapi = "attr,filename"),
               JSONAPI_FIELD(Source, .jsonapi = "attr,source"), JSONAPI_FIELD(Start, .jsonapi = "attr,start"),
               JSONAPI_FIELD(End, .jsonapi = "attr,end"));

struct DiagnosticSnippet {
  std::string Code = {};
  std::vector<std::string> Values = {};
  std::optional<std::string> Context = {};
  int StartLine = 0;
  int HighlightEndOffset = 0;
  int HighlightStartOffset = 0;
};
JSONAPI_RECORD(DiagnosticSnippet, "zve.DiagnosticSnippet", JSONAPI_FIELD(Code, .jsonapi = "attr,code"),
               JSONAPI_FIELD(Values, .jsonapi = "attr,values"), JSONAPI_FIELD(Context, .jsonapi = "attr,context"),
               JSONAPI_FIELD(StartLine, .jsonapi = "attr,start_line"),
               JSONAPI_FIELD(HighlightEndOffset, .jsonapi = "attr,highlight_end_offset"),
               JSONAPI_FIELD(HighlightStartOffset, .jsonapi = "attr,highlight_start_offset"));

struct StackDiagnosticSummary {
  std::string Severity = {};
  std::string Summary = {};
  std::string Detail = {};
  std::shared_ptr<DiagnosticRange> Range = {};
  std::string Origin = {};
  std::shared_ptr<DiagnosticSnippet> Snippet = {};
};
JSONAPI_RECORD(StackDiagnosticSummary, "zve.StackDiagnosticSummary", JSONAPI_FIELD(Severity, .jsonapi = "attr,severity"),
               JSONAPI_FIELD(Summary, .jsonapi = "attr,summary"), JSONAPI_FIELD(Detail, .jsonapi = "attr,detail"),
               JSONAPI_FIELD(Range, .jsonapi = "attr,range"), JSONAPI_FIELD(Origin, .jsonapi = "attr,origin"),
               JSONAPI_FIELD(Snippet, .jsonapi = "attr,snippet"));

// Resource type "stack-diagnostics".
struct StackDiagnostic {
  std::string ID = {};
  std::string Severity = {};
  std::string Summary = {};
  std::string Detail = {};
  std::vector<StackDiagnosticSummary> Diags = {};
  bool Acknowledged = false;
  std::optional<moment::Time> AcknowledgedAt = {};
  std::optional<moment::Time> CreatedAt = {};
  std::shared_ptr<zve::StackDeploymentStep> StackDeploymentStep = {};
  std::shared_ptr<zve::StackConfiguration> StackConfiguration = {};
  std::shared_ptr<zve::User> AcknowledgedBy = {};
};
JSONAPI_RECORD(StackDiagnostic, "zve.StackDiagnostic", JSONAPI_FIELD(ID, .jsonapi = "primary,stack-diagnostics"),
               JSONAPI_FIELD(Severity, .jsonapi = "attr,severity"), JSONAPI_FIELD(Summary, .jsonapi = "attr,summary"),
               JSONAPI_FIELD(Detail, .jsonapi = "attr,detail"), JSONAPI_FIELD(Diags, .jsonapi = "attr,diags"),
               JSONAPI_FIELD(Acknowledged, .jsonapi = "attr,acknowledged"),
               JSONAPI_FIELD(AcknowledgedAt, .jsonapi = "attr,acknowledged-at,iso8601"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
               JSONAPI_FIELD(StackDeploymentStep, .jsonapi = "relation,stack-deployment-step"),
               JSONAPI_FIELD(StackConfiguration, .jsonapi = "relation,stack-configuration"),
               JSONAPI_FIELD(AcknowledgedBy, .jsonapi = "relation,acknowledged-by"));

// No paging record.
struct StackDiagnosticsList {
  std::vector<std::shared_ptr<StackDiagnostic>> Items = {};
};
JSONAPI_RECORD(StackDiagnosticsList, "zve.StackDiagnosticsList", JSONAPI_FIELD(Items));

}  // namespace zve
