/*
 * Maps the members of the stack records to their wire names so that the codec can read and write
 * them. Tags under .jsonapi place a member in a resource document as its primary ID, an attribute,
 * a relation or links; .json tags name plain JSON keys and .url tags name query parameters. Each
 * entry pairs with a JSONAPI_DECLARE in the header, so a new member has to be added both to the
 * struct and here. A wire name is a contract with the service and can differ from the member's
 * name.
 */
#include "lib/zve/stackrecords.h"

// The codec's descriptions of this file's records.

namespace zve {

// The form read back from the service, nested in Stack as its vcs-repo attribute. The keys match
// those of StackVCSRepoOptions below, so a renamed key must change in both.
JSONAPI_RECORD_OUT_OF_LINE(StackVCSRepo, "zve.StackVCSRepo", JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"),
    JSONAPI_FIELD(Branch, .jsonapi = "attr,branch,omitempty"),
    JSONAPI_FIELD(GHAInstallationID, .jsonapi = "attr,github-app-installation-id,omitempty"),
    JSONAPI_FIELD(OAuthTokenID, .jsonapi = "attr,oauth-token-id,omitempty"));

// Tagged .json where StackVCSRepo is tagged .jsonapi, because the options are written as a plain
// object inside an attribute. An empty branch, installation ID or token ID is left out, while
// Identifier has no omitempty.
JSONAPI_RECORD_OUT_OF_LINE(StackVCSRepoOptions, "zve.StackVCSRepoOptions", JSONAPI_FIELD(Identifier, .json = "identifier"),
    JSONAPI_FIELD(Branch, .json = "branch,omitempty"),
    JSONAPI_FIELD(GHAInstallationID, .json = "github-app-installation-id,omitempty"),
    JSONAPI_FIELD(OAuthTokenID, .json = "oauth-token-id,omitempty"));

// Name, VCSRepo and TriggerPatterns have no omitempty, so they are not dropped from the document
// when unset, while optional attributes such as Migration are. Project and AgentPool go out as
// relations and not as attributes.
JSONAPI_RECORD_OUT_OF_LINE(StackCreateOptions, "zve.StackCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,stacks"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Migration, .jsonapi = "attr,migration,omitempty"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"), JSONAPI_FIELD(Project, .jsonapi = "relation,project"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
    JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns"));

// Differs from the create record in that Name may be omitted and there is no primary member, so
// neither a type nor an ID comes from these options; the request path selects the stack. VCSRepo
// and TriggerPatterns lack omitempty, so leaving them unset is not the same as leaving Description
// unset.
JSONAPI_RECORD_OUT_OF_LINE(StackUpdateOptions, "zve.StackUpdateOptions", JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
    JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns"));

// A text type has no members to list, so it is registered by its type alone.
JSONAPI_TEXT_OUT_OF_LINE(StackSortColumn);

// JSONAPI_BASE brings in the paging parameters of ListOptions. With ProjectID "prj-1" and Sort
// empty, the query gains filter[project][id]=prj-1 and no sort.
JSONAPI_RECORD_OUT_OF_LINE(StackListOptions, "zve.StackListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(ProjectID, .url = "filter[project][id],omitempty"),
    JSONAPI_FIELD(Sort, .url = "sort,omitempty"), JSONAPI_FIELD(SearchByName, .url = "search[name],omitempty"));

// Pagination and Items carry no tag: they are the frame of the list and not attributes of a
// resource.
JSONAPI_RECORD_OUT_OF_LINE(StackList, "zve.StackList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(StackConfigurationStatus);

// Adding tags here would change what a decoded component holds, since without them the members
// stay unset.
JSONAPI_RECORD_OUT_OF_LINE(StackComponent, "zve.StackComponent", JSONAPI_FIELD(Name), JSONAPI_FIELD(Correlator),
    JSONAPI_FIELD(Expanded), JSONAPI_FIELD(Removed));

// The last entry has no name after links because it takes the resource's links object, which in
// JSON:API sits beside the attributes and not among them.
JSONAPI_RECORD_OUT_OF_LINE(IngressAttributes, "zve.IngressAttributes", JSONAPI_FIELD(ID, .jsonapi = "primary,ingress-attributes"),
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

// Stack and IngressAttributes are relations: a JSON:API document refers to them by type and ID,
// and their attributes are present only when the resource is included in the same answer.
JSONAPI_RECORD_OUT_OF_LINE(StackConfiguration, "zve.StackConfiguration",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-configurations"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(SequenceNumber, .jsonapi = "attr,sequence-number"),
    JSONAPI_FIELD(Components, .jsonapi = "attr,components"),
    JSONAPI_FIELD(PreparingEventStreamURL, .jsonapi = "attr,preparing-event-stream-url"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
    JSONAPI_FIELD(Speculative, .jsonapi = "attr,speculative"), JSONAPI_FIELD(Stack, .jsonapi = "relation,stack"),
    JSONAPI_FIELD(IngressAttributes, .jsonapi = "relation,ingress-attributes"));

// The omitempty on WorkingDirectory and TriggerPatterns matters when a Stack is written, not when
// one is read.
JSONAPI_RECORD_OUT_OF_LINE(Stack, "zve.Stack", JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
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

JSONAPI_RECORD_OUT_OF_LINE(StackConfigurationList, "zve.StackConfigurationList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Paging alone: there are no parameters beyond those of the base.
JSONAPI_RECORD_OUT_OF_LINE(StackConfigurationListOptions, "zve.StackConfigurationListOptions", JSONAPI_BASE(ListOptions));

// The key for SpeculativeEnabled is speculative, as on StackConfiguration, and not
// speculative-enabled as on a stack.
JSONAPI_RECORD_OUT_OF_LINE(CreateStackConfigurationOptions, "zve.CreateStackConfigurationOptions",
    JSONAPI_FIELD(SelectedDeployments, .jsonapi = "attr,selected-deployments,omitempty"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative,omitempty"));

// Plain JSON keys, since the answer with the upload URL is not a resource document;
// pollForUploadURL decodes it with DoJSON.
JSONAPI_RECORD_OUT_OF_LINE(UploadURLData, "zve.UploadURLData", JSONAPI_FIELD(SourceUploadURL, .json = "source-upload-url"));

JSONAPI_RECORD_OUT_OF_LINE(UploadURLResponse, "zve.UploadURLResponse", JSONAPI_FIELD(Data, .json = "data"));

// The primary type differs from that of StackConfiguration, so the two records are not
// interchangeable, although both have an ID, a status and a sequence number.
JSONAPI_RECORD_OUT_OF_LINE(StackConfigurationSummary, "zve.StackConfigurationSummary",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-configuration-summaries"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(SequenceNumber, .jsonapi = "attr,sequence-number"));

JSONAPI_RECORD_OUT_OF_LINE(StackConfigurationSummaryList, "zve.StackConfigurationSummaryList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(StackConfigurationSummaryListOptions, "zve.StackConfigurationSummaryListOptions",
    JSONAPI_BASE(ListOptions));

JSONAPI_TEXT_OUT_OF_LINE(DeploymentGroupStatus);

JSONAPI_TEXT_OUT_OF_LINE(DeploymentRunStatus);

JSONAPI_TEXT_OUT_OF_LINE(DeploymentStepStatus);

// Groups, runs and steps link upward: a step points to its run, a run to its group and a group to
// its configuration. None of the three holds a list of its children.
JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentGroup, "zve.StackDeploymentGroup",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-groups"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
    JSONAPI_FIELD(StackConfiguration, .jsonapi = "relation,stack-configuration"));

JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentRun, "zve.StackDeploymentRun",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-runs"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
    JSONAPI_FIELD(StackDeploymentGroup, .jsonapi = "relation,stack-deployment-group"));

JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentStep, "zve.StackDeploymentStep",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-steps"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(OperationType, .jsonapi = "attr,operation-type"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,rfc3339"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"),
    JSONAPI_FIELD(StackDeploymentRun, .jsonapi = "relation,stack-deployment-run"));

// Positions, ranges and snippets have no primary member: they are values nested in the attributes
// of a diagnostic, with no identity of their own.
JSONAPI_RECORD_OUT_OF_LINE(DiagnosticPos, "zve.DiagnosticPos", JSONAPI_FIELD(Line, .jsonapi = "attr,line"),
    JSONAPI_FIELD(Column, .jsonapi = "attr,column"), JSONAPI_FIELD(Byte, .jsonapi = "attr,byte"));

JSONAPI_RECORD_OUT_OF_LINE(DiagnosticRange, "zve.DiagnosticRange", JSONAPI_FIELD(Filename, .jsonapi = "attr,filename"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"), JSONAPI_FIELD(Start, .jsonapi = "attr,start"),
    JSONAPI_FIELD(End, .jsonapi = "attr,end"));

// start_line and the two highlight offsets are spelled with underscores, unlike the hyphenated
// keys of the other records; with hyphens they would be different keys.
JSONAPI_RECORD_OUT_OF_LINE(DiagnosticSnippet, "zve.DiagnosticSnippet", JSONAPI_FIELD(Code, .jsonapi = "attr,code"),
    JSONAPI_FIELD(Values, .jsonapi = "attr,values"), JSONAPI_FIELD(Context, .jsonapi = "attr,context"),
    JSONAPI_FIELD(StartLine, .jsonapi = "attr,start_line"),
    JSONAPI_FIELD(HighlightEndOffset, .jsonapi = "attr,highlight_end_offset"),
    JSONAPI_FIELD(HighlightStartOffset, .jsonapi = "attr,highlight_start_offset"));

JSONAPI_RECORD_OUT_OF_LINE(StackDiagnosticSummary, "zve.StackDiagnosticSummary", JSONAPI_FIELD(Severity, .jsonapi = "attr,severity"),
    JSONAPI_FIELD(Summary, .jsonapi = "attr,summary"), JSONAPI_FIELD(Detail, .jsonapi = "attr,detail"),
    JSONAPI_FIELD(Range, .jsonapi = "attr,range"), JSONAPI_FIELD(Origin, .jsonapi = "attr,origin"),
    JSONAPI_FIELD(Snippet, .jsonapi = "attr,snippet"));

// Times here use iso8601 where the stack, configuration and deployment records use rfc3339, so a
// time tag cannot be copied blindly between them. Diags is an attribute, so the summaries arrive
// with the diagnostic itself, while the step, configuration and user are relations.
JSONAPI_RECORD_OUT_OF_LINE(StackDiagnostic, "zve.StackDiagnostic", JSONAPI_FIELD(ID, .jsonapi = "primary,stack-diagnostics"),
    JSONAPI_FIELD(Severity, .jsonapi = "attr,severity"), JSONAPI_FIELD(Summary, .jsonapi = "attr,summary"),
    JSONAPI_FIELD(Detail, .jsonapi = "attr,detail"), JSONAPI_FIELD(Diags, .jsonapi = "attr,diags"),
    JSONAPI_FIELD(Acknowledged, .jsonapi = "attr,acknowledged"),
    JSONAPI_FIELD(AcknowledgedAt, .jsonapi = "attr,acknowledged-at,iso8601"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(StackDeploymentStep, .jsonapi = "relation,stack-deployment-step"),
    JSONAPI_FIELD(StackConfiguration, .jsonapi = "relation,stack-configuration"),
    JSONAPI_FIELD(AcknowledgedBy, .jsonapi = "relation,acknowledged-by"));

JSONAPI_RECORD_OUT_OF_LINE(StackDiagnosticsList, "zve.StackDiagnosticsList", JSONAPI_FIELD(Items));

}  // namespace zve
