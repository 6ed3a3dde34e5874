/*
 * Runs the variable set operations of a client against a fake service and checks both directions
 * of the traffic. One test compares the request of each operation with an expected method, path
 * and body; the next gives bad arguments and expects an error text with nothing sent. The other
 * two feed answers back, a full set document and then error answers, and look at what the caller
 * receives. The tables are run by helpers of the fixture, so a new case is usually one more row.
 */
#include <gmock/gmock.h>

#include "lib/zve/run.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/stackrecords.h"
#include "lib/zve/variable_set.h"

namespace {

using zve::testutil::keep;
using zve::testutil::withID;
using VariableSetsTest = zve::testutil::SecretServiceTest;

// The codec's list document of these records, which the relation
// operations send as their body.
template <class T>
std::string listDocument(const std::vector<std::shared_ptr<T>>& list) {
  // Expected bodies come from the codec itself, so the rows that use them show that an operation
  // sends the list unaltered, not that the encoding is right. The check at the end of the first
  // test covers the order of the records.
  io::Buffer out;
  auto err = jsonapi::MarshalPayloadWithoutIncluded(out, &list);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failure the text written so far is still returned.
  EXPECT_TRUE(err.ok()) << err.Text();
  return out.str();
}

// Answers the rows whose call decodes a set. Those rows look only at the error, so the content
// matters only in that it must decode.
const fakezve::Reply setDoc = fakezve::Document(fakezve::Resource("varsets", "varset-1", {{"name", "shared"}}));

// A row holds a label, the call, the method, the path with its query, then the body and the reply
// where they matter. Paths are written without the "/api/v2/" prefix that the answer keys further
// down carry.
TEST_F(VariableSetsTest, EveryOperationSendsItsRequest) {
  zve::VariableSets& sets = *zc->VariableSets;
  // Two records, so that a change of order would show in the body.
  const std::vector<std::shared_ptr<zve::Workspace>> workspaces = {withID<zve::Workspace>("ws-1"),
                                                                    withID<zve::Workspace>("ws-2")};
  const std::vector<std::shared_ptr<zve::Project>> projects = {withID<zve::Project>("prj-1")};
  const std::vector<std::shared_ptr<zve::Stack>> stacks = {withID<zve::Stack>("st-1"), withID<zve::Stack>("st-2")};
  const std::string workspacesBody = listDocument(workspaces);
  const std::string projectsBody = listDocument(projects);
  const std::string stacksBody = listDocument(stacks);
  // Description and Global are set to empty and false on purpose: both must appear in the body,
  // since only absent attributes are left out.
  zve::VariableSetCreateOptions inProject{.Name = "shared", .Description = "", .Global = false, .Priority = true};
  inProject.Parent = std::make_shared<zve::Parent>();
  inProject.Parent->Project = withID<zve::Project>("prj-1");
  zve::VariableSetCreateOptions inOrganization{.Name = "shared", .Global = true};
  inOrganization.Parent = std::make_shared<zve::Parent>();
  // An organization is identified by its Name, so the expected parent has "id":"org" although no
  // ID is set here.
  inOrganization.Parent->Organization = std::make_shared<zve::Organization>(zve::Organization{.Name = "org"});
  // Differs from inOrganization only in having no Parent, so the missing "relationships" in its
  // expected body is due to that alone.
  const zve::VariableSetCreateOptions unparented{.Name = "shared", .Global = true};
  // The first braces fill the ListOptions base, then come Include and Query. The zero paging
  // fields write no keys, while the empty Include still does: include=&q=x.
  const zve::VariableSetListOptions search{{}, "", "x"};
  // The reverse case: the empty Query writes no "q", and the brackets of the paging keys are
  // escaped, as in page%5Bnumber%5D=2.
  const zve::VariableSetListOptions paged{{.PageNumber = 2, .PageSize = 20}, "workspaces", ""};
  const zve::VariableSetReadOptions twoIncludes{{"workspaces", "stacks"}};
  // Nothing is set, so only the resource type is left in the body.
  const zve::VariableSetUpdateOptions noChange;
  // The optional holds an empty vector, which is sent as "data":[]. A default-constructed options
  // object holds no vector at all and is refused, as the next test shows.
  const zve::VariableSetUpdateStacksOptions noStacks{.Stacks = std::vector<std::shared_ptr<zve::Stack>>{}};
  const zve::VariableSetUpdateWorkspacesOptions oneWorkspace{
      .Workspaces = std::vector<std::shared_ptr<zve::Workspace>>{withID<zve::Workspace>("ws-1")}};
  // The calls capture the locals above by reference, and those that return a Result are reduced to
  // their error so that all rows have one type. Some IDs are chosen for their characters: the "?"
  // in "varset?1" would start a query if it were not escaped to %3F, and ".." would step up a path
  // level if it were not sent as %2E%2E. The empty and dotted set IDs appear only with
  // UpdateWorkspaces, because operations that check the set ID refuse them.
  RunRows({
      {"ApplyToProjects", [&] { return sets.ApplyToProjects({}, "varset-1", {projects}); }, "POST",
       "varsets/varset-1/relationships/projects", projectsBody},
      {"ApplyToStacks", [&] { return sets.ApplyToStacks({}, "varset-1", {stacks}); }, "POST",
       "varsets/varset-1/relationships/stacks", stacksBody},
      {"ApplyToWorkspaces: both records in order", [&] { return sets.ApplyToWorkspaces({}, "varset-1", {workspaces}); },
       "POST", "varsets/varset-1/relationships/workspaces", workspacesBody},
      {"ApplyToWorkspaces with an empty list", [&] { return sets.ApplyToWorkspaces({}, "varset-1", {}); }, "POST",
       "varsets/varset-1/relationships/workspaces", R"({"data":[]})"},
      {"Create without options: no body", [&] { return sets.Create({}, "org", nullptr).error(); }, "POST",
       "organizations/org/varsets", "", setDoc},
      {"Create in a project", [&] { return sets.Create({}, "org", &inProject).error(); }, "POST",
       "organizations/org/varsets",
       R"({"data":{"type":"varsets","attributes":{"name":"shared","description":"","global":false,"priority":true},)"
       R"("relationships":{"parent":{"data":{"type":"projects","id":"prj-1"}}}}})",
       setDoc},
      {"Create in the organization", [&] { return sets.Create({}, "org", &inOrganization).error(); }, "POST",
       "organizations/org/varsets",
       R"({"data":{"type":"varsets","attributes":{"name":"shared","global":true},)"
       R"("relationships":{"parent":{"data":{"type":"organizations","id":"org"}}}}})",
       setDoc},
      {"Create without a parent writes none", [&] { return sets.Create({}, "org", &unparented).error(); }, "POST",
       "organizations/org/varsets", R"({"data":{"type":"varsets","attributes":{"name":"shared","global":true}}})",
       setDoc},
      {"Delete", [&] { return sets.Delete({}, "varset?1"); }, "DELETE", "varsets/varset%3F1"},
      {"List without options: no query", [&] { return sets.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/varsets", "", fakezve::ListDocument({}, {})},
      {"List with a search: the empty include too", [&] { return sets.List({}, "org", &search).error(); }, "GET",
       "organizations/org/varsets?include=&q=x", "", fakezve::ListDocument({}, {})},
      {"ListForProject", [&] { return sets.ListForProject({}, "prj-1", &paged).error(); }, "GET",
       "projects/prj-1/varsets?include=workspaces&page%5Bnumber%5D=2&page%5Bsize%5D=20", "",
       fakezve::ListDocument({}, {})},
      {"ListForWorkspace", [&] { return sets.ListForWorkspace({}, "ws-1", nullptr).error(); }, "GET",
       "workspaces/ws-1/varsets", "", fakezve::ListDocument({}, {})},
      {"Read with two includes", [&] { return sets.Read({}, "varset-1", &twoIncludes).error(); }, "GET",
       "varsets/varset-1?include=workspaces%2Cstacks", "", setDoc},
      {"Read without options", [&] { return sets.Read({}, "varset-1", nullptr).error(); }, "GET", "varsets/varset-1",
       "", setDoc},
      {"RemoveFromProjects", [&] { return sets.RemoveFromProjects({}, "varset-1", {projects}); }, "DELETE",
       "varsets/varset-1/relationships/projects", projectsBody},
      {"RemoveFromStacks: a DELETE with its body", [&] { return sets.RemoveFromStacks({}, "varset-1", {stacks}); },
       "DELETE", "varsets/varset-1/relationships/stacks", stacksBody},
      {"RemoveFromWorkspaces", [&] { return sets.RemoveFromWorkspaces({}, "varset-1", {workspaces}); }, "DELETE",
       "varsets/varset-1/relationships/workspaces", workspacesBody},
      {"Update with nothing set", [&] { return sets.Update({}, "varset-1", &noChange).error(); }, "PATCH",
       "varsets/varset-1", R"({"data":{"type":"varsets"}})", setDoc},
      {"Update without options", [&] { return sets.Update({}, "varset-1", nullptr).error(); }, "PATCH",
       "varsets/varset-1", "", setDoc},
      {"UpdateStacks with an empty list", [&] { return sets.UpdateStacks({}, "varset-1", &noStacks).error(); },
       "PATCH", "varsets/varset-1?include=stacks",
       R"({"data":{"type":"varsets","attributes":{"global":false},"relationships":{"stacks":{"data":[]}}}})", setDoc},
      {"UpdateWorkspaces", [&] { return sets.UpdateWorkspaces({}, "varset-1", &oneWorkspace).error(); }, "PATCH",
       "varsets/varset-1?include=workspaces",
       R"({"data":{"type":"varsets","attributes":{"global":false},"relationships":{"workspaces":{"data":[)"
       R"({"type":"workspaces","id":"ws-1"}]}}}})",
       setDoc},
      {"UpdateWorkspaces does not check the set ID", [&] { return sets.UpdateWorkspaces({}, "", &oneWorkspace).error(); },
       "PATCH", "varsets/?include=workspaces",
       R"({"data":{"type":"varsets","attributes":{"global":false},"relationships":{"workspaces":{"data":[)"
       R"({"type":"workspaces","id":"ws-1"}]}}}})",
       setDoc},
      {"UpdateWorkspaces keeps a dotted set ID in its place",
       [&] { return sets.UpdateWorkspaces({}, "..", &oneWorkspace).error(); }, "PATCH",
       "varsets/%2E%2E?include=workspaces",
       R"({"data":{"type":"varsets","attributes":{"global":false},"relationships":{"workspaces":{"data":[)"
       R"({"type":"workspaces","id":"ws-1"}]}}}})",
       setDoc},
  });
  // The two lists went as the codec writes them: both records, in order.
  EXPECT_THAT(workspacesBody, ::testing::ContainsRegex("\"id\":\"ws-1\".*\"id\":\"ws-2\""));
}

// Several rows carry two faults at once; the expected text then shows which check comes first.
TEST_F(VariableSetsTest, ChecksRunInOrderAndSendNothing) {
  zve::VariableSets& sets = *zc->VariableSets;
  const std::string badID = "invalid variable set ID";
  // A valid entry, placed before a bad one in two rows so that the check has to go past the first
  // entry to find the fault.
  const auto ws = withID<zve::Workspace>("ws-1");
  // Lacks both Name and Global. With organization "a/b" it shows that the organization is checked
  // first, and with "org" that the name comes before the flag.
  const zve::VariableSetCreateOptions none;
  // This one and the next have a single fault each, so each error is seen on its own. An empty
  // Name counts as missing even though it is present.
  const zve::VariableSetCreateOptions noGlobal{.Name = "shared"};
  const zve::VariableSetCreateOptions emptyName{.Name = "", .Global = true};
  // Default options: their list is absent, not empty, which is the case that must be refused.
  const zve::VariableSetUpdateWorkspacesOptions noWorkspaces;
  const zve::VariableSetUpdateStacksOptions noStacks;
  // In {{nullptr}} the outer braces are the options and the inner ones a list with one null entry.
  // The bad IDs vary between empty, a space, a slash and "..", and for list entries each gives the
  // same "is required" text as a null entry. The null options of the lists, Read and Update do not
  // spare the ID from its check. The two replacing updates have no row for a bad set ID, since
  // they do not check it.
  RunRefusals({
      {"ApplyToWorkspaces: the set ID first", [&] { return sets.ApplyToWorkspaces({}, "a b", {{nullptr}}); }, badID},
      {"ApplyToWorkspaces with an entry without an ID",
       [&] { return sets.ApplyToWorkspaces({}, "varset-1", {{ws, withID<zve::Workspace>("")}}); },
       "workspace ID is required"},
      {"ApplyToWorkspaces with an absent entry", [&] { return sets.ApplyToWorkspaces({}, "varset-1", {{ws, nullptr}}); },
       "workspace ID is required"},
      {"RemoveFromWorkspaces with a bad ID",
       [&] { return sets.RemoveFromWorkspaces({}, "varset-1", {{withID<zve::Workspace>("a/b"), ws}}); },
       "workspace ID is required"},
      {"ApplyToProjects", [&] { return sets.ApplyToProjects({}, "varset-1", {{nullptr}}); }, "project ID is required"},
      {"RemoveFromProjects", [&] { return sets.RemoveFromProjects({}, "varset-1", {{withID<zve::Project>(" ")}}); },
       "project ID is required"},
      {"ApplyToStacks", [&] { return sets.ApplyToStacks({}, "varset-1", {{withID<zve::Stack>("")}}); },
       "stack ID is required"},
      {"RemoveFromStacks", [&] { return sets.RemoveFromStacks({}, "varset-1", {{nullptr}}); },
       "stack ID is required"},
      {"RemoveFromStacks: the set ID first", [&] { return sets.RemoveFromStacks({}, "", {}); }, badID},
      {"Create: the organization first", [&] { return sets.Create({}, "a/b", &none).error(); },
       "invalid value for organization"},
      {"Create without a name or a global flag: the name", [&] { return sets.Create({}, "org", &none).error(); },
       "name is required"},
      {"Create with an empty name", [&] { return sets.Create({}, "org", &emptyName).error(); }, "name is required"},
      {"Create without a global flag", [&] { return sets.Create({}, "org", &noGlobal).error(); },
       "global flag is required"},
      {"Delete", [&] { return sets.Delete({}, ".."); }, badID},
      {"List", [&] { return sets.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"ListForProject", [&] { return sets.ListForProject({}, "a b", nullptr).error(); },
       "invalid value for project ID"},
      {"ListForWorkspace", [&] { return sets.ListForWorkspace({}, "a/b", nullptr).error(); },
       "invalid value for workspace ID"},
      {"Read", [&] { return sets.Read({}, "", nullptr).error(); }, badID},
      {"Update", [&] { return sets.Update({}, "a b", nullptr).error(); }, badID},
      {"UpdateWorkspaces without options", [&] { return sets.UpdateWorkspaces({}, "varset-1", nullptr).error(); },
       "no workspaces list provided"},
      {"UpdateWorkspaces without a list", [&] { return sets.UpdateWorkspaces({}, "varset-1", &noWorkspaces).error(); },
       "no workspaces list provided"},
      {"UpdateStacks without options", [&] { return sets.UpdateStacks({}, "varset-1", nullptr).error(); },
       "no stacks list provided"},
      {"UpdateStacks without a list", [&] { return sets.UpdateStacks({}, "varset-1", &noStacks).error(); },
       "no stacks list provided"},
  });
}

TEST_F(VariableSetsTest, ASetAnswerNamesItsParentAndItsRelations) {
  // Global and Priority get opposite values, so that mixing up the two would fail the test.
  json::Value set = fakezve::Resource("varsets", "varset-1",
                                      {{"name", "shared"}, {"description", "d"}, {"global", false}, {"priority", true}});
  set = fakezve::Relate(set, "organization", fakezve::Ref("organizations", "org"));
  // A relation to many is an array of references, while the organization above is a single one.
  set = fakezve::Relate(set, "workspaces",
                        json::Value(json::Value::Array{fakezve::Ref("workspaces", "ws-1"),
                                                       fakezve::Ref("workspaces", "ws-2")}));
  set = fakezve::Relate(set, "stacks", json::Value(json::Value::Array{fakezve::Ref("stacks", "st-1")}));
  // The reference carries only type and ID; the variable's attributes come from the included
  // resource in the answer below.
  set = fakezve::Relate(set, "vars", json::Value(json::Value::Array{fakezve::Ref("vars", "var-1")}));
  struct Case {
    std::string what;
    json::Value parent;
    std::string organization;  // the parent's, empty: none
    std::string project;
  };
  // The third kind matches no field of Parent. The expected result is a Parent that exists with
  // both fields null, not a failed read.
  const std::vector<Case> cases = {
      {"an organization parent", fakezve::Ref("organizations", "org"), "org", ""},
      {"a project parent", fakezve::Ref("projects", "prj-1"), "", "prj-1"},
      {"a parent of another kind", fakezve::Ref("teams", "team-1"), "", ""},
  };
  for (const Case& c : cases) {
    // The parent is added to the value being sent and not stored back in set, so each round starts
    // from the same relations. The included "var-1" has the type and ID of the reference, which is
    // how the two are joined.
    answer("GET /api/v2/varsets/varset-1",
           fakezve::Document(fakezve::Relate(set, "parent", c.parent),
                             {fakezve::Resource("vars", "var-1", {{"key", "region"}, {"category", "env"}})}));
    auto got = zc->VariableSets->Read({}, "varset-1", nullptr);
    // Fatal, because the lines below dereference the result. The label is added to each message
    // since the loop runs the same checks for every case.
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().Text();
    EXPECT_EQ(got->Name, "shared") << c.what;
    EXPECT_EQ(got->Description, "d") << c.what;
    EXPECT_FALSE(got->Global) << c.what;
    EXPECT_TRUE(got->Priority) << c.what;
    ASSERT_NE(got->Organization, nullptr) << c.what;
    // No organization resource is included, so this name can only come from the ID in the
    // reference.
    EXPECT_EQ(got->Organization->Name, "org") << c.what;
    // Must hold for the "teams" parent too, and guards the two lines below.
    ASSERT_NE(got->Parent, nullptr) << c.what;
    // A null pointer is turned into an empty string, the value by which the cases say "none".
    // Checking both fields in each case also shows that the other one was not filled.
    EXPECT_EQ(got->Parent->Organization ? got->Parent->Organization->Name : "", c.organization) << c.what;
    EXPECT_EQ(got->Parent->Project ? got->Parent->Project->ID : "", c.project) << c.what;
    // The size is asserted before indexing, and the second entry is the one read, which also
    // checks the order.
    ASSERT_EQ(got->Workspaces.size(), 2u) << c.what;
    EXPECT_EQ(got->Workspaces[1]->ID, "ws-2") << c.what;
    ASSERT_EQ(got->Stacks.size(), 1u) << c.what;
    EXPECT_EQ(got->Stacks[0]->ID, "st-1") << c.what;
    ASSERT_EQ(got->Variables.size(), 1u) << c.what;
    // "region" is not in the reference, so this shows that the included resource was merged into
    // the set's variable.
    EXPECT_EQ(got->Variables[0]->Key, "region") << c.what;
    EXPECT_EQ(got->Variables[0]->Category, zve::CategoryEnv) << c.what;
    // The answer has no "projects" relation, which must give an empty list and not an error.
    EXPECT_TRUE(got->Projects.empty()) << c.what;
  }
}

// Covers the two shapes of return value: Read gives a Result that would hold a document,
// ApplyToWorkspaces a bare error.
TEST_F(VariableSetsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // A valid entry, so that the call passes its own checks and reaches the service, where the error
  // is to come from.
  const auto ws = withID<zve::Workspace>("ws-1");
  RunErrorAnswers({
      {"Read", [&] { return zc->VariableSets->Read({}, "varset-1", nullptr).error(); },
       "GET /api/v2/varsets/varset-1"},
      {"ApplyToWorkspaces", [&] { return zc->VariableSets->ApplyToWorkspaces({}, "varset-1", {{ws}}); },
       "POST /api/v2/varsets/varset-1/relationships/workspaces", false},
  });
}

}  // namespace
