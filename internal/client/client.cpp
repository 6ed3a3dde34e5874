/*
 * Carries out stack, deployment, project and workspace operations by calling a remote service
 * through api_, and hands back either this namespace's own types or the service's records.
 * NewZVEClient builds the client, and an empty token gives one with a null api_, which RequireAPI
 * turns into the missing-token error. List calls return the one page asked for, while the name
 * searches and the variable list walk the pages themselves until lastPage stops them. Fetching and
 * uploading a configuration chain several calls, each needing the one before, and end with a link
 * from runURL. The state download goes through a separate HTTP client with the kept token.
 */
#include "internal/client/client.h"

#include "lib/zve/op.h"
#include "lib/zve/state_version.h"
#include "lib/zve/zve.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace client {

namespace {

// The service's list record of stack diagnostics with its paging record,
// which the API client's own diagnostics list does not keep.
struct stackDiagnosticsList {
  // Null unless decoding fills it, so its reader passes the pointer on without looking into it.
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<zve::StackDiagnostic>> Items = {};
};
// Names the members one by one, so a member added to the struct has to be added here too.
JSONAPI_RECORD(stackDiagnosticsList, "client.stackDiagnosticsList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The last page was read: no paging record, no pages, or n is the last.
// A service that announces pages without end ends the search too: at a
// page without items, or one that names a next page not after itself.
bool lastPage(const std::shared_ptr<zve::Pagination>& p, int n, size_t items) {
  // The null test must come before the reads through p. A NextPage of 0 counts as not given, not
  // as a page behind n: on page 2 of 5, NextPage 0 lets the walk go on, while NextPage 2 ends it
  // because it does not lead forward.
  if (items == 0 || !p || (p->NextPage != 0 && p->NextPage <= n)) return true;
  // Uses >= rather than == so that a list that shrinks during the walk still ends it: with n = 3,
  // a TotalPages of 3 stops, and so does one that has dropped to 2.
  return p->TotalPages == 0 || n >= p->TotalPages;
}

// Adds one entry to sum. The total rises whatever the severity, so it can exceed errors plus
// warnings: "Error", "warn" and "info" give a total of 3 with 1 error and 1 warning.
void count(DiagnosticsSummary& sum, const std::string& severity) {
  sum.TotalCount++;
  // Comparing in lower case lets "ERROR" and "Error" land in the same count.
  const std::string s = strings::ToLowerASCII(severity);
  if (s == "error") {
    sum.ErrorCount++;
  } else if (s == "warning" || s == "warn") {
    sum.WarningCount++;
  }
}

// A project without its organization relation gives an empty name instead of a null dereference,
// so a configuration already fetched or uploaded is still returned, with an empty segment in its
// link.
std::string organizationOf(const zve::Project& p) { return p.Organization ? p.Organization->Name : ""; }

}  // namespace

// The error is built on the first call and the same object is returned from then on. A
// function-local static is initialized once even with several threads, and does not depend on the
// order in which other files' globals are set up.
const errors::Error& ErrTokenNotSet() {
  static const errors::Error err = errors::New(
      "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run `zorvath "
      "login`");
  return err;
}

std::string runURL(const std::string& displayHostname, const std::string& organization, const std::string& projectID,
                   const std::string& stackID, const std::string& configurationID) {
  return text::Sprintf("https://%s/app/%s/projects/%s/stacks/%s/configurations/%s", displayHostname, organization,
                       projectID, stackID, configurationID);
}

// A null api is allowed and marks the client without a token. The token is kept here besides being
// in the API client's settings because the state download sends its request outside api_.
ZVEClient::ZVEClient(std::shared_ptr<zve::Client> api, std::string displayHostname, std::string token)
    : api_(std::move(api)), displayHostname_(std::move(displayHostname)), token_(std::move(token)) {}

// A default-constructed Error is the ok value, which is what the check at the start of each
// operation tests for.
errors::Error ZVEClient::RequireAPI() const { return api_ ? errors::Error() : ErrTokenNotSet(); }

// Every operation begins with this: without an API client, the missing-token
// error and nothing sent.
#define REQUIRE_API()                                           \
  do {                                                          \
    if (auto err = RequireAPI(); !err.ok()) return err;         \
  } while (0)

// ---- plain service calls ----

errors::Error ZVEClient::ApproveAllPlansForDeploymentGroup(const context::Context& ctx, const std::string& groupID) {
  REQUIRE_API();
  return api_->StackDeploymentGroups->ApproveAllPlans(ctx, groupID);
}

errors::Error ZVEClient::ApproveAllPlansForDeploymentRun(const context::Context& ctx, const std::string& runID) {
  REQUIRE_API();
  return api_->StackDeploymentRuns->ApproveAllPlans(ctx, runID);
}

errors::Error ZVEClient::CancelDeploymentRun(const context::Context& ctx, const std::string& runID) {
  REQUIRE_API();
  return api_->StackDeploymentRuns->Cancel(ctx, runID);
}

errors::Result<std::shared_ptr<zve::Stack>> ZVEClient::CreateStack(const context::Context& ctx,
                                                                  const zve::StackCreateOptions& options) {
  REQUIRE_API();
  auto s = api_->Stacks->Create(ctx, options);
  if (!s.ok()) return s.error();
  // Moves the record out of the local result, which is not used afterwards, instead of copying it.
  return std::make_shared<zve::Stack>(std::move(*s));
}

errors::Result<std::shared_ptr<const DeploymentRun>> ZVEClient::GetDeploymentRun(const context::Context& ctx,
                                                                                const std::string& runID) {
  REQUIRE_API();
  auto r = api_->StackDeploymentRuns->Read(ctx, runID);
  if (!r.ok()) return r.error();
  // The pointer to const gives callers a read-only run, built by NewDeploymentRun from the
  // service's record.
  return std::shared_ptr<const DeploymentRun>(NewDeploymentRun(*r));
}

errors::Result<std::shared_ptr<const DeploymentStep>> ZVEClient::GetDeploymentStep(const context::Context& ctx,
                                                                                  const std::string& stepID) {
  REQUIRE_API();
  auto s = api_->StackDeploymentSteps->Read(ctx, stepID);
  if (!s.ok()) return s.error();
  return std::shared_ptr<const DeploymentStep>(NewDeploymentStep(*s));
}

errors::Result<std::string> ZVEClient::GetDeploymentStepArtifacts(const context::Context& ctx,
                                                                  const std::string& stepID,
                                                                  const std::string& artifactName) {
  REQUIRE_API();
  // The result has three cases that must be told apart in this order: an error, a success with a
  // null body, and a success with a body to read. Dereferencing before the first two tests would
  // fail.
  auto body = api_->StackDeploymentSteps->Artifacts(ctx, stepID, artifactName);
  if (!body.ok()) return body.error();
  if (!*body) return std::string();  // a 304 has no body
  // The outcome is held in a variable instead of being returned at once, so that Close also runs
  // after a failed read. It then carries either the whole content, held in memory, or the read
  // error to the caller.
  auto text = io::ReadAll(**body);
  (void)(*body)->Close();  // read or not, the body goes; its close has nothing to add
  return text;
}

errors::Result<std::shared_ptr<const Stack>> ZVEClient::GetStackById(const context::Context& ctx,
                                                                    const std::string& stackID) {
  REQUIRE_API();
  auto s = api_->Stacks->Read(ctx, stackID);
  if (!s.ok()) return text::Errorf("failed to get stack: %w", s.error());
  return std::shared_ptr<const Stack>(NewStack(*s));
}

errors::Result<std::shared_ptr<const Configuration>> ZVEClient::GetStackConfiguration(const context::Context& ctx,
                                                                                     const std::string& id) {
  REQUIRE_API();
  auto c = api_->StackConfigurations->Read(ctx, id);
  if (!c.ok()) return c.error();
  return std::shared_ptr<const Configuration>(NewConfiguration(*c));
}

// Counts severities at the innermost level. A diagnostic marked "error" with nested entries
// "error" and "warning" adds 2 to the total, 1 error and 1 warning; its own severity is not
// counted on top. The same diagnostic without nested entries adds 1 error.
errors::Result<DiagnosticsSummary> ZVEClient::GetStackConfigurationDiagnosticsSummary(const context::Context& ctx,
                                                                                     const std::string& id) {
  REQUIRE_API();
  auto list = api_->StackConfigurations->Diagnostics(ctx, id);
  if (!list.ok()) return list.error();
  DiagnosticsSummary sum;
  for (const auto& d : list->Items) {
    // List items are pointers and may be null; such an item adds nothing, not even to the total.
    if (!d) continue;
    if (d->Diags.empty()) {
      count(sum, d->Severity);  // a diagnostic without nested entries counts itself
      continue;
    }
    for (const auto& entry : d->Diags) count(sum, entry.Severity);
  }
  return sum;
}

errors::Result<std::shared_ptr<const Configuration>> ZVEClient::GetStackConfigurationWithIngress(
    const context::Context& ctx, const std::string& id) {
  REQUIRE_API();
  // The request is built by hand to add the include value, since the Read call used by
  // GetStackConfiguration is given only an ID. The reply is the same record type, so
  // NewConfiguration converts it in the same way.
  url::Values include;
  include.Set("include", "ingress_attributes");
  auto c = zve::op(*api_, ctx, "GET", "stack-configurations/%s")
               .segment(id)
               .extra(std::move(include))
               .send<zve::StackConfiguration>();
  if (!c.ok()) return c.error();
  return std::shared_ptr<const Configuration>(NewConfiguration(*c));
}

errors::Result<std::shared_ptr<const DeploymentGroup>> ZVEClient::GetStackDeploymentGroup(const context::Context& ctx,
                                                                                         const std::string& id) {
  REQUIRE_API();
  auto g = api_->StackDeploymentGroups->Read(ctx, id);
  if (!g.ok()) return g.error();
  return std::shared_ptr<const DeploymentGroup>(NewDeploymentGroup(*g));
}

errors::Result<std::shared_ptr<const DeploymentGroup>> ZVEClient::GetStackDeploymentGroupByName(
    const context::Context& ctx, const std::string& configurationID, const std::string& name) {
  REQUIRE_API();
  auto g = api_->StackDeploymentGroups->ReadByName(ctx, configurationID, name);
  if (!g.ok()) return text::Errorf("failed to get deployment group: %w", g.error());
  return std::shared_ptr<const DeploymentGroup>(NewDeploymentGroup(*g));
}

errors::Result<std::shared_ptr<zve::Workspace>> ZVEClient::GetWorkspaceWithCurrentRun(
    const context::Context& ctx, const std::string& workspaceID) {
  REQUIRE_API();
  zve::WorkspaceReadOptions o;
  // Asks for the current run along with the workspace, so that one request brings both.
  o.Include = {zve::WSIncludeOpt("current_run")};
  auto w = api_->Workspaces->ReadByIDWithOptions(ctx, workspaceID, &o);
  if (!w.ok()) return text::Errorf("failed to read workspace '%s': %w", workspaceID, w.error());
  return std::make_shared<zve::Workspace>(std::move(*w));
}

// ---- pages ----

errors::Result<std::shared_ptr<const DeploymentGroupCollection>> ZVEClient::ListDeploymentGroups(
    const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) {
  REQUIRE_API();
  zve::StackDeploymentGroupListOptions o;
  // The page number and size go to the service as the caller gave them; no default or bound is
  // applied here.
  o.PageNumber = pageNumber;
  o.PageSize = pageSize;
  auto l = api_->StackDeploymentGroups->List(ctx, configurationID, &o);
  if (!l.ok()) return l.error();
  // The paging record is lent as a raw pointer that l keeps alive, so it is only to be relied on
  // during this call.
  return std::shared_ptr<const DeploymentGroupCollection>(NewDeploymentGroupCollection(l->Pagination.get(), l->Items));
}

errors::Result<std::shared_ptr<const DeploymentRunCollection>> ZVEClient::ListDeploymentRuns(
    const context::Context& ctx, const std::string& groupID, int pageNumber, int pageSize) {
  REQUIRE_API();
  zve::StackDeploymentRunListOptions o;
  o.PageNumber = pageNumber;
  o.PageSize = pageSize;
  auto l = api_->StackDeploymentRuns->List(ctx, groupID, &o);
  if (!l.ok()) return l.error();
  return std::shared_ptr<const DeploymentRunCollection>(NewDeploymentRunCollection(l->Pagination.get(), l->Items));
}

errors::Result<std::shared_ptr<const DeploymentStepCollection>> ZVEClient::ListDeploymentSteps(
    const context::Context& ctx, const std::string& runID, int pageNumber) {
  REQUIRE_API();
  zve::StackDeploymentStepsListOptions o;
  // Only the page number is set; the page size stays at the option's default because callers have
  // no parameter for it.
  o.PageNumber = pageNumber;
  auto l = api_->StackDeploymentSteps->List(ctx, runID, &o);
  if (!l.ok()) return l.error();
  return std::shared_ptr<const DeploymentStepCollection>(NewDeploymentStepCollection(l->Pagination.get(), l->Items));
}

errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ZVEClient::ListStackConfigurationDiagnostics(
    const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) {
  REQUIRE_API();
  zve::ListOptions o;
  o.PageNumber = pageNumber;
  o.PageSize = pageSize;
  // Sent as its own operation so that the reply is decoded into stackDiagnosticsList and its
  // paging record reaches the collection below.
  auto l = zve::op(*api_, ctx, "GET", "stack-configurations/%s/stack-diagnostics")
               .segment(configurationID)
               .options(&o)
               .send<stackDiagnosticsList>();
  if (!l.ok()) return l.error();
  // The items come first and the paging record second here, the reverse of the group, run, step
  // and stack collections.
  return NewConfigurationDiagnosticsCollection(l->Items, l->Pagination.get());
}

errors::Result<std::shared_ptr<const ConfigurationCollection>> ZVEClient::ListStackConfigurations(
    const context::Context& ctx, const std::string& stackID, int pageNumber, int pageSize) {
  REQUIRE_API();
  zve::StackConfigurationListOptions o;
  o.PageNumber = pageNumber;
  o.PageSize = pageSize;
  auto l = api_->StackConfigurations->List(ctx, stackID, &o);
  if (!l.ok()) return l.error();
  return std::shared_ptr<const ConfigurationCollection>(NewConfigurationCollection(*l));
}

errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ZVEClient::ListStackDeploymentStepDiagnostics(
    const context::Context& ctx, const std::string& stepID) {
  REQUIRE_API();
  auto l = api_->StackDeploymentSteps->Diagnostics(ctx, stepID);
  if (!l.ok()) return l.error();
  // No page is asked for in this call, so the collection is built with a null paging record.
  return NewConfigurationDiagnosticsCollection(l->Items, nullptr);
}

errors::Result<std::shared_ptr<const StackCollection>> ZVEClient::ListStacks(const context::Context& ctx,
                                                                            const std::string& organization,
                                                                            const std::string& projectID,
                                                                            int pageNumber, int pageSize) {
  REQUIRE_API();
  zve::StackListOptions o;
  o.PageNumber = pageNumber;
  o.PageSize = pageSize;
  o.ProjectID = projectID;
  auto l = api_->Stacks->List(ctx, organization, &o);
  if (!l.ok()) return text::Errorf("failed to list stacks: %w", l.error());
  return std::shared_ptr<const StackCollection>(NewStackCollection(l->Pagination.get(), l->Items));
}

errors::Error ZVEClient::RerunDeploymentGroup(const context::Context& ctx, const std::string& groupID,
                                              const std::vector<std::string>& deployments) {
  REQUIRE_API();
  zve::StackDeploymentGroupRerunOptions o;
  // The names are passed on unchecked, and an empty list goes through as an empty list.
  o.Deployments = deployments;
  return api_->StackDeploymentGroups->Rerun(ctx, groupID, &o);
}

// ---- searches over every page ----

errors::Result<std::shared_ptr<const Stack>> ZVEClient::GetStackByName(const context::Context& ctx,
                                                                      const std::string& organization,
                                                                      const std::string& projectID,
                                                                      const std::string& stackName) {
  REQUIRE_API();
  // Pages are numbered from 1. The loop has no bound of its own: it ends by a match, a failed
  // request or lastPage. With 3 pages and no match, it requests 1, 2 and 3 and then breaks.
  for (int n = 1;; n++) {
    zve::StackListOptions o;
    o.PageNumber = n;
    o.ProjectID = projectID;
    // Lets the service narrow the list; the comparison below still decides what counts as a match.
    o.SearchByName = stackName;
    auto page = api_->Stacks->List(ctx, organization, &o);
    if (!page.ok()) return text::Errorf("failed to get stack: %w", page.error());
    for (const auto& s : page->Items) {
      // Only an exact, case-sensitive match is taken, since a search may return similar names too:
      // looking for "net" passes over "network". The first match ends the walk without reading
      // further pages.
      if (s && s->Name == stackName) return std::shared_ptr<const Stack>(NewStack(*s));
    }
    // Tested after the items, so that the last page is searched before the loop ends.
    if (lastPage(page->Pagination, n, page->Items.size())) break;
  }
  // Reached only when every page read came back without error and held no match, so callers get an
  // error here, not a null stack.
  return text::Errorf("stack '%s' not found in organization '%s' and project '%s'", stackName, organization,
                      projectID);
}

// Walks the pages as GetStackByName does, with the service's filter first and an exact comparison
// after it. The project name comes before the organization here, while GetStackByName takes the
// organization first; both are strings, so the compiler does not catch a swap.
errors::Result<std::shared_ptr<const Project>> ZVEClient::GetProjectByName(const context::Context& ctx,
                                                                          const std::string& projectName,
                                                                          const std::string& organization) {
  REQUIRE_API();
  for (int n = 1;; n++) {
    zve::ProjectListOptions o;
    o.PageNumber = n;
    o.Name = projectName;
    auto page = api_->Projects->List(ctx, organization, &o);
    if (!page.ok()) return text::Errorf("failed to read project '%s': %w", projectName, page.error());
    for (const auto& p : page->Items) {
      // The braces fill Project by position, ID first and then name; both come from the list
      // entry, so no further read is needed.
      if (p && p->Name == projectName) return std::make_shared<const Project>(Project{p->ID, p->Name});
    }
    if (lastPage(page->Pagination, n, page->Items.size())) break;
  }
  return text::Errorf("project '%s' not found in organization '%s'", projectName, organization);
}

// Returns the variables of all pages in the order the service lists them. It is all or nothing:
// when page 3 fails, the items of pages 1 and 2 are dropped and only the error is returned.
errors::Result<std::vector<std::shared_ptr<zve::Variable>>> ZVEClient::ListWorkspaceVariables(
    const context::Context& ctx, const std::string& workspaceID) {
  REQUIRE_API();
  std::vector<std::shared_ptr<zve::Variable>> all;
  for (int n = 1;; n++) {
    // The service's own page size.
    zve::VariableListOptions o;
    o.PageNumber = n;
    auto page = api_->Variables->List(ctx, workspaceID, &o);
    if (!page.ok()) return text::Errorf("failed to list variables for workspace '%s': %w", workspaceID, page.error());
    // Appended before the lastPage test, or the final page's variables would be lost. A workspace
    // without variables gives an empty vector, not an error.
    all.insert(all.end(), page->Items.begin(), page->Items.end());
    if (lastPage(page->Pagination, n, page->Items.size())) break;
  }
  return all;
}

// ---- configurations from version control or a directory ----

errors::Result<zve::Project> ZVEClient::readProject(const context::Context& ctx, const zve::Stack& stack) {
  // A stack without a project relation: nothing to ask for.
  if (!stack.Project) return text::Errorf("stack '%s' has no project", stack.ID);
  // The relation on the stack is used only for its ID; the full record read here is where
  // organizationOf looks for the organization.
  return api_->Projects->Read(ctx, stack.Project->ID);
}

// Has the service fetch the stack's configuration from its repository, then returns the latest
// configuration with its link. The stack is read twice because the fetch can change which
// configuration is the latest; the first read serves the checks, the second the result.
errors::Result<ConfigurationRun> ZVEClient::FetchStackConfiguration(const context::Context& ctx,
                                                                    const std::string& stackID) {
  REQUIRE_API();
  // 1-2. The stack and its project.
  auto stack = api_->Stacks->Read(ctx, stackID);
  if (!stack.ok()) return text::Errorf("failed to get stack: %w", stack.error());
  // Done before the fetch, so a stack whose project is missing or unreadable ends the call before
  // anything is changed at the service.
  auto project = readProject(ctx, *stack);
  if (!project.ok()) return text::Errorf("failed to get project: %w", project.error());
  // 3. Only a stack with a repository can fetch.
  if (!stack->VCSRepo) {
    return text::Errorf("VCS connection is required to fetch stack configuration for stack '%s'", stackID);
  }
  // 4-5. The fetch, then the stack as it is after it.
  if (auto fetched = api_->Stacks->FetchLatestFromVcs(ctx, stackID); !fetched.ok()) {
    // The fetch's result is looked at only for its error; the new state comes from the second
    // read.
    return text::Errorf("failed to update stack configuration: %w", fetched.error());
  }
  auto reread = api_->Stacks->Read(ctx, stackID);
  if (!reread.ok()) return text::Errorf("failed to get stack: %w", reread.error());
  // 6. Its latest configuration; the service may not have made one yet.
  if (!reread->LatestStackConfiguration) {
    // The inner error takes the place of a failed read, so both cases share a prefix: "failed to
    // get stack configuration: stack 's1' has no latest configuration".
    return text::Errorf("failed to get stack configuration: %w",
                        text::Errorf("stack '%s' has no latest configuration", stackID));
  }
  // The relation supplies just the ID, and the record to convert is read in full.
  auto config = api_->StackConfigurations->Read(ctx, reread->LatestStackConfiguration->ID);
  if (!config.ok()) return text::Errorf("failed to get stack configuration: %w", config.error());
  // 7.
  const std::string rereadProject = reread->Project ? reread->Project->ID : "";
  // The stack's and project's IDs come from the second read, while the organization comes from the
  // project record read before the fetch.
  return ConfigurationRun{NewConfiguration(*config),
                          runURL(displayHostname_, organizationOf(*project), rereadProject, reread->ID, config->ID)};
}

// Creates a configuration from a local directory and returns it with its link. One read of the
// stack is enough here, because the upload itself returns the new configuration.
errors::Result<ConfigurationRun> ZVEClient::UploadStackConfiguration(const context::Context& ctx,
                                                                     const std::string& stackID, bool speculative,
                                                                     const std::string& directory) {
  REQUIRE_API();
  // 1.
  auto stack = api_->Stacks->Read(ctx, stackID);
  if (!stack.ok()) return stack.error();
  // 2. A stack fed from version control takes only speculative uploads.
  if (stack->VCSRepo && !speculative) {
    // Refused before the project is read or anything is uploaded. With a repository, speculative =
    // true passes and false ends here; without one, both pass.
    return text::Errorf(
        "cannot manually upload non-speculative configuration to stack `%s` with VCS repository configured", stackID);
  }
  // 3.
  auto project = readProject(ctx, *stack);
  // Also comes before the upload, so a project that cannot be read leaves no configuration behind
  // without a link to return.
  if (!project.ok()) return text::Errorf("failed to get project: %w", project.error());
  // 4. The speculative setting is always sent, true or false.
  zve::CreateStackConfigurationOptions o;
  o.SpeculativeEnabled = speculative;
  auto config = api_->StackConfigurations->CreateAndUpload(ctx, stackID, directory, &o);
  if (!config.ok()) return config.error();
  // 5.
  return ConfigurationRun{NewConfiguration(*config),
                          runURL(displayHostname_, organizationOf(*project), project->ID, stack->ID, config->ID)};
}

// ---- the state file ----

errors::Error ZVEClient::DownloadCurrentWorkspaceState(const context::Context& ctx, const std::string& workspaceID,
                                                       io::Writer& out) {
  // Each failure up to the download itself returns before out is handed on, so the caller's writer
  // is untouched in those cases.
  REQUIRE_API();
  // 1-2. The current state version and its download address.
  auto version = api_->StateVersions->ReadCurrent(ctx, workspaceID);
  if (!version.ok()) {
    return text::Errorf("failed to read current state version for workspace '%s': %w", workspaceID, version.error());
  }
  // A state version can exist without a download address, so this gets its own message, apart from
  // a failed read.
  if (version->DownloadURL.empty()) {
    return text::Errorf("workspace '%s' does not have a downloadable current state version", workspaceID);
  }
  // 3-7.
  http::Client hc = download_;
  // hc is a copy of the member, so the setting holds for this download and download_ stays as it
  // was.
  hc.CredentialsToSameOriginOnly = true;
  // This request does not go through api_, so the base address and the token are passed along
  // explicitly.
  return downloadState(ctx, hc, api_->BaseURL(), token_, workspaceID, version->DownloadURL, out);
}

#undef REQUIRE_API

// An empty token is not a failure here: the caller gets a working object whose operations each
// return ErrTokenNotSet, so the error appears on first use. The address and display host name are
// dropped in that case.
errors::Result<std::shared_ptr<Client>> NewZVEClient(const context::Context& ctx, std::string_view address,
                                                     std::string_view displayHostname, std::string_view token) {
  // 1. Without a token: no API client, nothing contacted.
  if (token.empty()) return std::shared_ptr<Client>(std::make_shared<ZVEClient>(nullptr, "", ""));
  // 2. The API client, which probes the service.
  zve::Config cfg;
  // The parameters are views, so the settings take their own copies and do not depend on the
  // caller's buffers.
  cfg.Address = std::string(address);
  cfg.Token = std::string(token);
  cfg.RetryServerErrors = false;
  auto api = zve::NewClient(ctx, &cfg);
  // A service that cannot be reached or refuses the client shows up here, before any operation is
  // tried.
  if (!api.ok()) return api.error();
  return std::shared_ptr<Client>(
      std::make_shared<ZVEClient>(*api, std::string(displayHostname), std::string(token)));
}

}  // namespace client
