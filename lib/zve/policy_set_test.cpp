/*
 * Drives the policy set client against a fake service and checks both directions: the method,
 * target and JSON body a call sends, and the record or error it gives back. Most tests are tables
 * whose rows wrap a call in a lambda and state what must come of it; the fixture's runners work
 * through them. The relation operations and the full decoding are spelled out by hand, using the
 * fixture's client zc, its request log svc and answer(), which must be told the reply before the
 * call is made. Options are local objects captured by reference, so they have to outlive the run
 * of their table.
 */
#include "lib/zve/policy_set.h"

#include <gmock/gmock.h>

#include "lib/zve/policy_set_version.h"
#include "lib/zve/secret_test_util.h"

namespace {

using json::Value;
using zve::testutil::keep;
using zve::testutil::withID;
using PolicySetsTest = zve::testutil::SecretServiceTest;

// The reply for the rows whose operation decodes a policy set. The first test compares its created
// set with this ID and name, so they have to change together.
const fakezve::Reply policySetDoc = fakezve::Document(fakezve::Resource("policy-sets", "ps-1", {{"name", "ps"}}));

// Covers the requests outside the relation operations. It also pins the difference between a field
// left out and one given as empty or false, since an update that mixed them up would overwrite
// settings the caller did not mention.
TEST_F(PolicySetsTest, EveryOperationSendsItsRequest) {
  zve::PolicySets& sets = *zc->PolicySets;
  // The leading {} is the paging part left at its defaults. The expected target has no page
  // parameters, so unset paging must add nothing to the query.
  const zve::PolicySetListOptions filtered{
      {}, "s", zve::PolicyKind("opa"), {zve::PolicySetIncludeOpt("policies"), zve::PolicySetIncludeOpt("workspaces")}};
  // Number 2 and size 5 must come out as page%5Bnumber%5D=2&page%5Bsize%5D=5, with the brackets
  // percent-encoded.
  const zve::PolicySetListOptions paged{{.PageNumber = 2, .PageSize = 5}};
  // The order is deliberately checkable: newest_version comes before current_version, which is not
  // alphabetical, and the target must keep it as newest_version%2Ccurrent_version.
  const zve::PolicySetReadOptions included{
      {zve::PolicySetIncludeOpt("newest_version"), zve::PolicySetIncludeOpt("current_version")}};
  // Sets two kinds of empty list side by side. The patterns must reach the body as
  // "policy-update-patterns":[], while the empty Workspaces must leave no "workspaces"
  // relationship at all.
  const zve::PolicySetCreateOptions minimal{.Name = "ps",
                                            .PolicyUpdatePatterns = std::vector<std::string>{},
                                            .Policies = {withID<zve::Policy>("pol-1")},
                                            .Workspaces = {}};
  // Description "" and Global false must still appear in the body, so the encoder cannot decide by
  // whether a value is empty or false. The repository leaves IngressSubmodules unset, and the
  // expected vcs-repo accordingly has no such key. An exclusion list is written under its own
  // relationship name but with the plain record type: ws-2 goes under "workspace-exclusions" as
  // type "workspaces".
  const zve::PolicySetCreateOptions full{
      .Name = "ps",
      .Description = "",
      .Global = false,
      .Kind = zve::PolicyKind("opa"),
      .Overridable = true,
      .AgentEnabled = true,
      .PolicyToolVersion = "0.61.0",
      .PolicyUpdatePatterns = std::vector<std::string>{"policies/**"},
      .PoliciesPath = "policies",
      .Policies = {withID<zve::Policy>("pol-1"), withID<zve::Policy>("pol-2")},
      .VCSRepo = std::make_shared<zve::VCSRepoOptions>(
          zve::VCSRepoOptions{.Branch = "main", .Identifier = "acme/policies", .OAuthTokenID = "ot-1"}),
      .Workspaces = {withID<zve::Workspace>("ws-1")},
      .WorkspaceExclusions = {withID<zve::Workspace>("ws-2")},
      .Projects = {withID<zve::Project>("prj-1")},
      .ProjectExclusions = {withID<zve::Project>("prj-2")}};
  // The counterpart of the repository above: here IngressSubmodules is given as false and nothing
  // else is, so the expected object is exactly {"ingress-submodules":false}. Together the two rows
  // show that unset and false are sent differently.
  const zve::PolicySetUpdateOptions changed{.Name = "ps2",
                                            .Description = "",
                                            .Global = false,
                                            .PolicyUpdatePatterns = std::vector<std::string>{},
                                            .VCSRepo = std::make_shared<zve::VCSRepoOptions>(
                                                zve::VCSRepoOptions{.IngressSubmodules = false})};
  // Filled through keep by the minimal Create row, whose lambda holds this address. It is
  // meaningful after RunRows has returned, which is why the checks on it follow the table.
  zve::PolicySet created;
  // A row holds its name, the call, the method, the target below /api/v2/, the body and the reply.
  // Query parameters are expected in key order whatever the order of the option fields: filter,
  // include, search for the first row, though the search comes first in its options. The last row
  // passes "ps?1" because a raw question mark would cut the path and start a query; as %3F it
  // stays part of the ID.
  RunRows({
      {"List with a search, a kind and two includes", [&] { return sets.List({}, "org", &filtered).error(); }, "GET",
       "organizations/org/policy-sets?filter%5Bkind%5D=opa&include=policies%2Cworkspaces&search%5Bname%5D=s", "",
       fakezve::ListDocument({}, {})},
      {"List with paging only", [&] { return sets.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/policy-sets?page%5Bnumber%5D=2&page%5Bsize%5D=5", "", fakezve::ListDocument({}, {})},
      {"List without options", [&] { return sets.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/policy-sets", "", fakezve::ListDocument({}, {})},
      {"Read sends no query", [&] { return sets.Read({}, "ps-1").error(); }, "GET", "policy-sets/ps-1", "",
       policySetDoc},
      {"ReadWithOptions joins the includes", [&] { return sets.ReadWithOptions({}, "ps-1", &included).error(); },
       "GET", "policy-sets/ps-1?include=newest_version%2Ccurrent_version", "", policySetDoc},
      {"ReadWithOptions without options", [&] { return sets.ReadWithOptions({}, "ps-1", nullptr).error(); }, "GET",
       "policy-sets/ps-1", "", policySetDoc},
      {"Create: patterns given empty are sent, empty relations are not",
       [&] { return keep(&created)(sets.Create({}, "org", minimal)); }, "POST", "organizations/org/policy-sets",
       R"({"data":{"type":"policy-sets","attributes":{"name":"ps","policy-update-patterns":[]},)"
       R"("relationships":{"policies":{"data":[{"type":"policies","id":"pol-1"}]}}}})",
       policySetDoc},
      {"Create with every field", [&] { return sets.Create({}, "org", full).error(); }, "POST",
       "organizations/org/policy-sets",
       R"({"data":{"type":"policy-sets","attributes":{"name":"ps","description":"","global":false,"kind":"opa",)"
       R"("overridable":true,"agent-enabled":true,"policy-tool-version":"0.61.0",)"
       R"("policy-update-patterns":["policies/**"],"policies-path":"policies",)"
       R"("vcs-repo":{"branch":"main","identifier":"acme/policies","oauth-token-id":"ot-1"}},)"
       R"("relationships":{"policies":{"data":[{"type":"policies","id":"pol-1"},{"type":"policies","id":"pol-2"}]},)"
       R"("workspaces":{"data":[{"type":"workspaces","id":"ws-1"}]},)"
       R"("workspace-exclusions":{"data":[{"type":"workspaces","id":"ws-2"}]},)"
       R"("projects":{"data":[{"type":"projects","id":"prj-1"}]},)"
       R"("project-exclusions":{"data":[{"type":"projects","id":"prj-2"}]}}}})",
       policySetDoc},
      {"Update with nothing set: no attributes", [&] { return sets.Update({}, "ps-1", {}).error(); }, "PATCH",
       "policy-sets/ps-1", R"({"data":{"type":"policy-sets"}})", policySetDoc},
      {"Update with given empty and false values", [&] { return sets.Update({}, "ps-1", changed).error(); }, "PATCH",
       "policy-sets/ps-1",
       R"({"data":{"type":"policy-sets","attributes":{"name":"ps2","description":"","global":false,)"
       R"("policy-update-patterns":[],"vcs-repo":{"ingress-submodules":false}}}})",
       policySetDoc},
      {"Delete escapes the ID", [&] { return sets.Delete({}, "ps?1"); }, "DELETE", "policy-sets/ps%3F1"},
  });
  // The ID is the telling check: "ps-1" occurs in the reply and not in the options, so it can have
  // come from decoding alone.
  EXPECT_EQ(created.ID, "ps-1");
  // This name equals the one that was sent, so it supports the ID check and would prove little
  // without it.
  EXPECT_EQ(created.Name, "ps");
  // The documents were copied: the caller's are as they were.
  ASSERT_EQ(minimal.Policies.size(), 1u);
  // The body carried "type":"policy-sets" for this record, yet the caller's Type is still unset:
  // the encoder supplies the type itself and does not expect the caller to fill it in.
  EXPECT_EQ(minimal.Type, "");
}

// What one relation operation is called with.
enum class PolicySetListGiven { absent, empty, one };
using PolicySetRelationCall = std::function<errors::Error(const std::string& setID, PolicySetListGiven given)>;

// A call of fn whose options hold field absent, empty or with one record
// of this ID.
template <class O, class E>
PolicySetRelationCall policySetRelationCall(
    zve::PolicySets& sets,
    errors::Error (zve::PolicySets::*fn)(const context::Context&, const std::string&, const O&),
    std::optional<std::vector<std::shared_ptr<E>>> O::*field, std::string id) {
  // The pointers to member and the ID are copied because the parameters are gone once this
  // function returns. The service is held by reference, so it must live as long as the returned
  // call.
  return [&sets, fn, field, id](const std::string& setID, PolicySetListGiven given) {
    O options;
    // Absent leaves the optional without a value; both other cases put an empty vector into it
    // first. The operations answer these two states with different messages.
    if (given != PolicySetListGiven::absent) options.*field = std::vector<std::shared_ptr<E>>{};
    // Relies on the line above having given the optional a value, as dereferencing an empty one is
    // undefined. With id "pol-1" the options then hold one Policy of that ID.
    if (given == PolicySetListGiven::one) (options.*field)->push_back(withID<E>(id));
    return (sets.*fn)(context::Context{}, setID, options);
  };
}

// Runs each relation operation five times: once with a valid list, then with no list, an empty
// list, a malformed set ID and an empty set ID. The operations differ in options type and member,
// so policySetRelationCall reduces them to one signature that a single loop can handle.
TEST_F(PolicySetsTest, RelationOperationsSendTheListAndReadNoAnswer) {
  using S = zve::PolicySets;
  S& sets = *zc->PolicySets;
  struct Row {
    std::string what;
    PolicySetRelationCall call;
    std::string method;
    // The last part of the path. It equals type for plain relations and differs for exclusions,
    // where segment "workspace-exclusions" goes with type "workspaces".
    std::string segment;
    std::string type;  // of the listed record
    std::string id;
    std::string absent;  // the message for a list never given
    std::string empty;   // and for one given empty
  };
  // These texts are compared with what the operations report. The exclusion operations share the
  // messages of the plain ones, so a refused AddWorkspaceExclusions also says "workspaces is
  // required".
  const std::string policies = "policies is required", onePolicy = "must provide at least one policy";
  const std::string workspaces = "workspaces is required", oneWorkspace = "must provide at least one workspace";
  // Singular in both messages, unlike the policies and workspaces texts; making it plural for
  // consistency would fail the project rows.
  const std::string project = "project is required", oneProject = "must provide at least one project";
  // Adding and removing go to the same path and differ by POST and DELETE, so the method column is
  // what catches an operation wired to its opposite.
  const std::vector<Row> rows = {
      {"AddPolicies",
       policySetRelationCall(sets, &S::AddPolicies, &zve::PolicySetAddPoliciesOptions::Policies, "pol-1"), "POST",
       "policies", "policies", "pol-1", policies, onePolicy},
      {"RemovePolicies",
       policySetRelationCall(sets, &S::RemovePolicies, &zve::PolicySetRemovePoliciesOptions::Policies, "pol-1"),
       "DELETE", "policies", "policies", "pol-1", policies, onePolicy},
      {"AddWorkspaces",
       policySetRelationCall(sets, &S::AddWorkspaces, &zve::PolicySetAddWorkspacesOptions::Workspaces, "ws-1"),
       "POST", "workspaces", "workspaces", "ws-1", workspaces, oneWorkspace},
      {"RemoveWorkspaces",
       policySetRelationCall(sets, &S::RemoveWorkspaces, &zve::PolicySetRemoveWorkspacesOptions::Workspaces, "ws-1"),
       "DELETE", "workspaces", "workspaces", "ws-1", workspaces, oneWorkspace},
      {"AddWorkspaceExclusions",
       policySetRelationCall(sets, &S::AddWorkspaceExclusions,
                             &zve::PolicySetAddWorkspaceExclusionsOptions::WorkspaceExclusions, "ws-2"),
       "POST", "workspace-exclusions", "workspaces", "ws-2", workspaces, oneWorkspace},
      {"RemoveWorkspaceExclusions",
       policySetRelationCall(sets, &S::RemoveWorkspaceExclusions,
                             &zve::PolicySetRemoveWorkspaceExclusionsOptions::WorkspaceExclusions, "ws-2"),
       "DELETE", "workspace-exclusions", "workspaces", "ws-2", workspaces, oneWorkspace},
      {"AddProjects",
       policySetRelationCall(sets, &S::AddProjects, &zve::PolicySetAddProjectsOptions::Projects, "prj-1"), "POST",
       "projects", "projects", "prj-1", project, oneProject},
      {"RemoveProjects",
       policySetRelationCall(sets, &S::RemoveProjects, &zve::PolicySetRemoveProjectsOptions::Projects, "prj-1"),
       "DELETE", "projects", "projects", "prj-1", project, oneProject},
      {"AddProjectExclusions",
       policySetRelationCall(sets, &S::AddProjectExclusions,
                             &zve::PolicySetAddProjectExclusionsOptions::ProjectExclusions, "prj-2"),
       "POST", "project-exclusions", "projects", "prj-2", project, oneProject},
      {"RemoveProjectExclusions",
       policySetRelationCall(sets, &S::RemoveProjectExclusions,
                             &zve::PolicySetRemoveProjectExclusionsOptions::ProjectExclusions, "prj-1"),
       "DELETE", "project-exclusions", "projects", "prj-1", project, oneProject},
  };
  // The row's name is attached to the checks because they share the same source lines. An ASSERT
  // that fails leaves the whole test function, so the rows after it are not run.
  for (const Row& row : rows) {
    // Serves both as the key of the scripted answer and as the expected target. For segment
    // "projects" it is /api/v2/policy-sets/ps-1/relationships/projects.
    const std::string path = "/api/v2/policy-sets/ps-1/relationships/" + row.segment;
    // An answer no decoder would take: it is not read.
    answer(row.method + " " + path, fakezve::Status(200, "{not json"));
    errors::Error err = row.call("ps-1", PolicySetListGiven::one);
    EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
    // Held as a copy, so clearing the service's log on the next line does not take these requests
    // away.
    auto reqs = svc->Requests();
    // Without this the log would still hold this request when the next row runs, and its count of
    // one would fail.
    svc->ClearRequests();
    // Must be fatal, since reqs[0] is read right after it.
    ASSERT_EQ(reqs.size(), 1u) << row.what;
    EXPECT_EQ(reqs[0].method, row.method) << row.what;
    EXPECT_EQ(reqs[0].target, path) << row.what;
    auto body = json::Parse(reqs[0].body);
    ASSERT_TRUE(body.ok()) << row.what << ": " << reqs[0].body;
    const Value* data = body->find("data");
    // The list is sent as an array even for a single record:
    // {"data":[{"type":"policies","id":"pol-1"}]}. The pointer is tested before it is used because
    // find gives null for a missing key.
    ASSERT_TRUE(data != nullptr && data->is_array()) << row.what << ": " << reqs[0].body;
    ASSERT_EQ(data->array().size(), 1u) << row.what;
    const Value& entry = data->array()[0];
    // Both members are looked up before the comparisons dereference them, so a missing one ends in
    // a message naming the row instead of a crash.
    ASSERT_TRUE(entry.find("type") != nullptr && entry.find("id") != nullptr) << row.what;
    EXPECT_EQ(entry.find("type")->as_string(), row.type) << row.what;
    EXPECT_EQ(entry.find("id")->as_string(), row.id) << row.what;

    // A list that was not given and one given empty are told apart, so the two calls expect
    // different messages.
    expectRefused(row.what + " with no list", row.call("ps-1", PolicySetListGiven::absent), row.absent);
    expectRefused(row.what + " with an empty list", row.call("ps-1", PolicySetListGiven::empty), row.empty);
    // This call has two faults, a space in the set ID and no list. Expecting the ID's message pins
    // down that the ID is checked first.
    expectRefused(row.what + " with a bad set ID before the list", row.call("ps 1", PolicySetListGiven::absent),
                  "invalid value for policy set ID");
    // Here the list is valid, which leaves the empty ID as the sole reason for refusal.
    expectRefused(row.what + " with an empty set ID", row.call("", PolicySetListGiven::one),
                  "invalid value for policy set ID");
  }
}

// Covers the argument checks of the operations outside the relation lists. Order shows in rows
// with two faults: organization "a/b" with no name must report the organization, and an empty set
// ID with name "a/b" must report the ID.
TEST_F(PolicySetsTest, ChecksRunInOrderAndSendNothing) {
  zve::PolicySets& sets = *zc->PolicySets;
  using C = zve::PolicySetCreateOptions;
  using U = zve::PolicySetUpdateOptions;
  // Create and Update treat names differently. Create calls an unset or empty name "name is
  // required", whereas Update accepts an unset one, as the request test shows, and calls a given
  // empty name invalid. Slash, space and tab are refused in these arguments, while the question
  // mark in the Delete request above is let through and escaped.
  RunRefusals({
      {"Create: the organization before the name", [&] { return sets.Create({}, "a/b", C{}).error(); },
       "invalid value for organization"},
      {"Create without a name", [&] { return sets.Create({}, "org", C{}).error(); }, "name is required"},
      {"Create with an empty name", [&] { return sets.Create({}, "org", C{.Name = ""}).error(); },
       "name is required"},
      {"Create with a name holding a slash", [&] { return sets.Create({}, "org", C{.Name = "a/b"}).error(); },
       "invalid value for name"},
      {"Create with a name holding a space", [&] { return sets.Create({}, "org", C{.Name = "a b"}).error(); },
       "invalid value for name"},
      {"Update: the ID before the name", [&] { return sets.Update({}, "", U{.Name = "a/b"}).error(); },
       "invalid value for policy set ID"},
      {"Update with a given empty name", [&] { return sets.Update({}, "ps-1", U{.Name = ""}).error(); },
       "invalid value for name"},
      {"Update with a name holding a slash", [&] { return sets.Update({}, "ps-1", U{.Name = "a/b"}).error(); },
       "invalid value for name"},
      {"Delete", [&] { return sets.Delete({}, "a/b"); }, "invalid value for policy set ID"},
      {"List", [&] { return sets.List({}, "a b", nullptr).error(); }, "invalid value for organization"},
      {"Read", [&] { return sets.Read({}, "").error(); }, "invalid value for policy set ID"},
      {"ReadWithOptions", [&] { return sets.ReadWithOptions({}, "a\tb", nullptr).error(); },
       "invalid value for policy set ID"},
  });
}

// Decodes one set with its attributes, relations and included records, then a bare one, so that
// both the filled and the missing state of the optional parts are covered.
TEST_F(PolicySetsTest, APolicySetDecodesWithItsRepositoryVersionsAndExclusions) {
  // Overridable is false on purpose: the field is optional, and false must be distinguishable from
  // the missing value of the bare set further down.
  Value set = fakezve::Resource("policy-sets", "ps-1",
                                {{"name", "baseline"},
                                 {"description", "every workspace"},
                                 {"kind", "opa"},
                                 {"overridable", false},
                                 {"global", true},
                                 {"policies-path", "policies"},
                                 {"policy-count", 2},
                                 {"vcs-repo", Value::Object{{"branch", "main"},
                                                            {"identifier", "acme/policies"},
                                                            {"display-identifier", "acme/policies"},
                                                            {"ingress-submodules", true},
                                                            {"oauth-token-id", "ot-1"}}},
                                 {"workspace-count", 3},
                                 {"project-count", 1},
                                 {"created-at", "2026-12-01T10:00:00Z"},
                                 {"updated-at", "2026-12-02T11:30:00Z"},
                                 {"agent-enabled", true},
                                 {"policy-tool-version", "0.61.0"},
                                 {"policy-update-patterns", Value::Array{"policies/**", "lib/*"}}});
  // An organization is identified by its name, so this reference's ID "acme" is expected in
  // Organization->Name.
  set = fakezve::Relate(set, "organization", fakezve::Ref("organizations", "acme"));
  set = fakezve::Relate(set, "policies", Value::Array{fakezve::Ref("policies", "pol-1")});
  set = fakezve::Relate(set, "workspaces", Value::Array{fakezve::Ref("workspaces", "ws-1")});
  // Two references, of which just ws-2 has an included record below. ws-3 shows that a reference
  // without one still yields an entry with its ID.
  set = fakezve::Relate(set, "workspace-exclusions",
                        Value::Array{fakezve::Ref("workspaces", "ws-2"), fakezve::Ref("workspaces", "ws-3")});
  set = fakezve::Relate(set, "projects", Value::Array{fakezve::Ref("projects", "prj-1")});
  set = fakezve::Relate(set, "project-exclusions", Value::Array{fakezve::Ref("projects", "prj-2")});
  // The newest and the current version get different IDs and statuses, so swapping the two
  // relations in the decoder would be noticed.
  set = fakezve::Relate(set, "newest-version", fakezve::Ref("policy-set-versions", "psv-2"));
  set = fakezve::Relate(set, "current-version", fakezve::Ref("policy-set-versions", "psv-1"));
  // The key has no query although the call below sends an include parameter. The extra resources
  // are the document's included records; they supply the names and statuses that the bare
  // references lack.
  answer("GET /api/v2/policy-sets/ps-1",
         fakezve::Document(set, {fakezve::Resource("policy-set-versions", "psv-2", {{"status", "pending"}}),
                                 fakezve::Resource("policy-set-versions", "psv-1", {{"status", "ready"}}),
                                 fakezve::Resource("workspaces", "ws-2", {{"name", "legacy"}}),
                                 fakezve::Resource("projects", "prj-2", {{"name", "sandbox"}})}));
  const zve::PolicySetReadOptions withVersions{
      {zve::PolicySetIncludeOpt("newest_version"), zve::PolicySetIncludeOpt("current_version")}};
  // Result is tested with a fatal check before the arrow operator is used, as there is no policy
  // set behind it after an error.
  auto got = zc->PolicySets->ReadWithOptions({}, "ps-1", &withVersions);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->ID, "ps-1");
  EXPECT_EQ(got->Name, "baseline");
  EXPECT_EQ(got->Description, "every workspace");
  EXPECT_EQ(got->Kind, zve::PolicyKind("opa"));
  // Compared with an optional holding false, because a plain falsity check could not tell false
  // from not sent.
  EXPECT_EQ(got->Overridable, std::optional<bool>(false));
  EXPECT_TRUE(got->Global);
  EXPECT_EQ(got->PoliciesPath, "policies");
  EXPECT_EQ(got->PolicyCount, 2);
  // A null repository has to stop the test here, since the following lines read through the
  // pointer.
  ASSERT_NE(got->VCSRepo, nullptr);
  EXPECT_EQ(got->VCSRepo->Branch, "main");
  EXPECT_EQ(got->VCSRepo->Identifier, "acme/policies");
  EXPECT_TRUE(got->VCSRepo->IngressSubmodules);
  EXPECT_EQ(got->VCSRepo->OAuthTokenID, "ot-1");
  EXPECT_EQ(got->WorkspaceCount, 3);
  EXPECT_EQ(got->ProjectCount, 1);
  // Months count from 1, so "2026-12-01T10:00:00Z" corresponds to 2026, 12, 1, 10.
  EXPECT_EQ(got->CreatedAt, moment::Time::Date(2026, 12, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(got->UpdatedAt, moment::Time::Date(2026, 12, 2, 11, 30, 0, 0, 0));
  EXPECT_TRUE(got->AgentEnabled);
  EXPECT_EQ(got->PolicyToolVersion, "0.61.0");
  EXPECT_EQ(got->PolicyUpdatePatterns, (std::vector<std::string>{"policies/**", "lib/*"}));
  ASSERT_NE(got->Organization, nullptr);
  EXPECT_EQ(got->Organization->Name, "acme");
  ASSERT_EQ(got->Policies.size(), 1u);
  EXPECT_EQ(got->Policies[0]->ID, "pol-1");
  ASSERT_EQ(got->Workspaces.size(), 1u);
  EXPECT_EQ(got->Workspaces[0]->ID, "ws-1");
  // Guards the indexing below. The expected entries follow the order of the references, ws-2 and
  // then ws-3.
  ASSERT_EQ(got->WorkspaceExclusions.size(), 2u);
  EXPECT_EQ(got->WorkspaceExclusions[0]->ID, "ws-2");
  // "legacy" appears in the included record alone, so this proves that it was joined to the
  // reference by type and ID.
  EXPECT_EQ(got->WorkspaceExclusions[0]->Name, "legacy");
  EXPECT_EQ(got->WorkspaceExclusions[1]->ID, "ws-3");
  ASSERT_EQ(got->Projects.size(), 1u);
  EXPECT_EQ(got->Projects[0]->ID, "prj-1");
  ASSERT_EQ(got->ProjectExclusions.size(), 1u);
  EXPECT_EQ(got->ProjectExclusions[0]->ID, "prj-2");
  EXPECT_EQ(got->ProjectExclusions[0]->Name, "sandbox");
  ASSERT_NE(got->NewestVersion, nullptr);
  EXPECT_EQ(got->NewestVersion->ID, "psv-2");
  // The status shows that the included version was attached and not merely its reference, and
  // "pending" belongs to psv-2 while "ready" belongs to psv-1.
  EXPECT_EQ(got->NewestVersion->Status, zve::PolicySetVersionStatus("pending"));
  ASSERT_NE(got->CurrentVersion, nullptr);
  EXPECT_EQ(got->CurrentVersion->ID, "psv-1");
  EXPECT_EQ(got->CurrentVersion->Status, zve::PolicySetVersionStatus("ready"));

  // A set held by the service: no repository, no versions.
  answer("GET /api/v2/policy-sets/ps-2", fakezve::Document(fakezve::Resource("policy-sets", "ps-2")));
  // This document has no attributes or relations. Missing data must end as a null pointer, an
  // empty optional or an empty vector, and not as a decoding error.
  auto bare = zc->PolicySets->Read({}, "ps-2");
  ASSERT_TRUE(bare.ok()) << bare.error().Text();
  EXPECT_EQ(bare->VCSRepo, nullptr);
  EXPECT_EQ(bare->Overridable, std::nullopt);
  EXPECT_EQ(bare->NewestVersion, nullptr);
  EXPECT_TRUE(bare->WorkspaceExclusions.empty());
}

TEST_F(PolicySetsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::PolicySets& sets = *zc->PolicySets;
  // Holds one record because an empty list would be refused by the argument check, and the call
  // would not get as far as the service's error answer.
  const zve::PolicySetAddPoliciesOptions one{.Policies = std::vector{withID<zve::Policy>("pol-1")}};
  // The keys are full paths here, including /api/v2. The two rows ending in false are those whose
  // operation returns a plain Error instead of a Result. Update may pass empty options, since an
  // update with nothing set is still sent.
  RunErrorAnswers({
      {"List", [&] { return sets.List({}, "org", nullptr).error(); }, "GET /api/v2/organizations/org/policy-sets"},
      {"Read", [&] { return sets.Read({}, "ps-1").error(); }, "GET /api/v2/policy-sets/ps-1"},
      {"Create", [&] { return sets.Create({}, "org", {.Name = "ps"}).error(); },
       "POST /api/v2/organizations/org/policy-sets"},
      {"Update", [&] { return sets.Update({}, "ps-1", {}).error(); }, "PATCH /api/v2/policy-sets/ps-1"},
      {"Delete", [&] { return sets.Delete({}, "ps-1"); }, "DELETE /api/v2/policy-sets/ps-1", false},
      {"AddPolicies", [&] { return sets.AddPolicies({}, "ps-1", one); },
       "POST /api/v2/policy-sets/ps-1/relationships/policies", false},
  });
}

}  // namespace
