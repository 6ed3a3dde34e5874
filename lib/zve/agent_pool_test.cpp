/*
 * Checks the pool service through its public interface: what each operation sends, what it
 * refuses, how an answer is decoded and how an error answer comes back. The tests reach the
 * service through the fixture's zc and hand tables of rows to RunRows, RunRefusals and
 * RunErrorAnswers; a row holds a title, a call reduced to its error, and what is expected. Option
 * objects that the calls capture by reference are declared ahead of the table, so they live until
 * it has run.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent_pool.h"
#include "lib/zve/hyok_configuration.h"
#include "lib/zve/project.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace.h"

namespace {

using zve::testutil::SentRow;
using zve::testutil::withID;
using AgentPoolsTest = zve::testutil::SecretServiceTest;

// Builds the array of bare references, type and ID without attributes, that a to-many relation
// carries. The order of ids is kept, and the checks by index on the decoded lists rely on it.
json::Value refs(const std::string& type, const std::vector<std::string>& ids) {
  json::Value::Array out;
  for (const auto& id : ids) out.push_back(fakezve::Ref(type, id));
  return json::Value(std::move(out));
}

// A small pool answer for rows that are about the request; the decoding of a full pool has its own
// test below.
const fakezve::Reply poolDoc = fakezve::Document(fakezve::Resource("agent-pools", "apool-1", {{"name", "pool"}}));

// A row gives the title, the call, the method, the path with its query, the body and the reply;
// Delete leaves out the last two. The paths go without the /api/v2/ prefix that the routes given
// to answer carry.
TEST_F(AgentPoolsTest, EveryOperationSendsItsRequest) {
  zve::AgentPools& pools = *zc->AgentPools;
  // OrganizationScoped is given as false, not left absent, so the row shows that a false still
  // goes out; the row with only a name covers the absent case.
  zve::AgentPoolCreateOptions create{.Name = "pool", .OrganizationScoped = false};
  create.AllowedWorkspaces = {withID<zve::Workspace>("ws-1")};
  // The expected query has its keys sorted by name and not in the order set here, so
  // allowed_projects comes ahead of allowed_workspaces.
  zve::AgentPoolListOptions byNames;
  byNames.AllowedWorkspacesName = "w";
  byNames.AllowedProjectsName = "p";
  zve::AgentPoolListOptions searched;
  searched.Include = {"workspaces"};
  searched.Query = "x";
  searched.Sort = "name";
  const zve::AgentPoolReadOptions twoIncludes{{"allowed-workspaces", "allowed-projects"}};
  // Assigning an empty list leaves the options equal to untouched ones, so this row expects the
  // same body as the one with nothing set.
  zve::AgentPoolUpdateOptions emptyLists;
  emptyLists.AllowedWorkspaces = {};
  const zve::AgentPoolUpdateOptions renamed{.Name = "pool-2", .OrganizationScoped = true};
  RunRows({
      {"Create", [&] { return pools.Create({}, "org", create).error(); }, "POST", "organizations/org/agent-pools",
       R"({"data":{"type":"agent-pools","attributes":{"name":"pool","organization-scoped":false},)"
       R"("relationships":{"allowed-workspaces":{"data":[{"type":"workspaces","id":"ws-1"}]}}}})",
       poolDoc},
      {"Create with only a name", [&] { return pools.Create({}, "org", {.Name = "pool"}).error(); }, "POST",
       "organizations/org/agent-pools", R"({"data":{"type":"agent-pools","attributes":{"name":"pool"}}})", poolDoc},
      {"Delete", [&] { return pools.Delete({}, "apool-1"); }, "DELETE", "agent-pools/apool-1"},
      {"List without options: no query", [&] { return pools.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/agent-pools", "", fakezve::ListDocument({}, {})},
      {"List by both names", [&] { return pools.List({}, "org", &byNames).error(); }, "GET",
       "organizations/org/agent-pools?filter%5Ballowed_projects%5D%5Bname%5D=p&filter%5Ballowed_workspaces%5D%5Bname%5D=w",
       "", fakezve::ListDocument({}, {})},
      {"List with an include, a query and a sort", [&] { return pools.List({}, "org", &searched).error(); }, "GET",
       "organizations/org/agent-pools?include=workspaces&q=x&sort=name", "", fakezve::ListDocument({}, {})},
      {"Read: no query", [&] { return pools.Read({}, "apool-1").error(); }, "GET", "agent-pools/apool-1", "", poolDoc},
      {"ReadWithOptions with two includes", [&] { return pools.ReadWithOptions({}, "apool-1", &twoIncludes).error(); },
       "GET", "agent-pools/apool-1?include=allowed-workspaces%2Callowed-projects", "", poolDoc},
      {"Update with nothing set", [&] { return pools.Update({}, "apool-1", {}).error(); }, "PATCH",
       "agent-pools/apool-1", R"({"data":{"type":"agent-pools"}})", poolDoc},
      {"Update leaves out an empty list", [&] { return pools.Update({}, "apool-1", emptyLists).error(); }, "PATCH",
       "agent-pools/apool-1", R"({"data":{"type":"agent-pools"}})", poolDoc},
      {"Update with a name and the scope", [&] { return pools.Update({}, "apool-1", renamed).error(); }, "PATCH",
       "agent-pools/apool-1",
       R"({"data":{"type":"agent-pools","attributes":{"name":"pool-2","organization-scoped":true}}})", poolDoc},
  });
}

// The three list updates share one routine: each sends its own list, an
// empty one included, and nothing else.
TEST_F(AgentPoolsTest, EachListUpdateSendsOnlyItsList) {
  zve::AgentPools& pools = *zc->AgentPools;
  // One entry per list update: the relation key it must send and a call that turns IDs into
  // records. The rows are made from these entries, so both list sizes are tried for each.
  struct Update {
    std::string key;
    std::string type;  // of the list's records
    std::function<errors::Error(const std::vector<std::string>&)> call;
  };
  // Two of the three updates take workspaces and share this helper; the projects entry fills its
  // list itself.
  auto workspaces = [](const std::vector<std::string>& ids) {
    std::vector<std::shared_ptr<zve::Workspace>> out;
    for (const auto& id : ids) out.push_back(withID<zve::Workspace>(id));
    return out;
  };
  const std::vector<Update> updates = {
      {"allowed-workspaces", "workspaces",
       [&](const std::vector<std::string>& ids) {
         return pools.UpdateAllowedWorkspaces({}, "apool-1", {.AllowedWorkspaces = workspaces(ids)}).error();
       }},
      {"allowed-projects", "projects",
       [&](const std::vector<std::string>& ids) {
         zve::AgentPoolAllowedProjectsUpdateOptions o;
         for (const auto& id : ids) o.AllowedProjects.push_back(withID<zve::Project>(id));
         return pools.UpdateAllowedProjects({}, "apool-1", o).error();
       }},
      {"excluded-workspaces", "workspaces",
       [&](const std::vector<std::string>& ids) {
         return pools.UpdateExcludedWorkspaces({}, "apool-1", {.ExcludedWorkspaces = workspaces(ids)}).error();
       }},
  };
  std::vector<SentRow> rows;
  for (const Update& u : updates) {
    // The empty list must go out as "data":[] and not be dropped. Three updates with two lists
    // each make six rows.
    for (const std::vector<std::string>& ids : {std::vector<std::string>{}, std::vector<std::string>{"x-1", "x-2"}}) {
      std::string list;
      // Puts a comma before every entry but the first. For the projects update with x-1 and x-2,
      // list ends as {"type":"projects","id":"x-1"},{"type":"projects","id":"x-2"}; with no IDs it
      // stays empty.
      for (const auto& id : ids) list += (list.empty() ? "" : ",") + (R"({"type":")" + u.type + R"(","id":")" + id + "\"}");
      // ids is captured by copy because the row runs after this loop, when the vectors it walks
      // are gone; u can be captured by reference because updates lives until RunRows has returned.
      rows.push_back({u.key + " with " + std::to_string(ids.size()) + " entries", [&u, ids] { return u.call(ids); },
                      "PATCH", "agent-pools/apool-1",
                      R"({"data":{"type":"agent-pools","relationships":{")" + u.key + R"(":{"data":[)" + list + "]}}}}",
                      poolDoc});
    }
  }
  RunRows(rows);
}

TEST_F(AgentPoolsTest, ChecksRunInOrderAndSendNothing) {
  zve::AgentPools& pools = *zc->AgentPools;
  const std::string badID = "invalid value for agent pool ID";
  // Two rows carry two faults at once to pin the order: organization "a b" with no name, and an
  // empty pool ID with the name "a b". In both the identifier's error must win. Across the other
  // rows the identifiers try an empty text, a blank, a slash and two dots.
  RunRefusals({
      {"Create: the organization before the name", [&] { return pools.Create({}, "a b", {}).error(); },
       "invalid value for organization"},
      {"Create without a name", [&] { return pools.Create({}, "org", {}).error(); }, "name is required"},
      {"Create with an empty name", [&] { return pools.Create({}, "org", {.Name = ""}).error(); }, "name is required"},
      {"Create with a blank in the name", [&] { return pools.Create({}, "org", {.Name = "my pool"}).error(); },
       "invalid value for name"},
      {"Delete", [&] { return pools.Delete({}, ""); }, badID},
      {"List", [&] { return pools.List({}, "a/b", nullptr).error(); }, "invalid value for organization"},
      {"Read", [&] { return pools.Read({}, "..").error(); }, badID},
      {"ReadWithOptions", [&] { return pools.ReadWithOptions({}, "a b", nullptr).error(); }, badID},
      {"Update: the pool ID before the name", [&] { return pools.Update({}, "", {.Name = "a b"}).error(); }, badID},
      {"Update with a blank in the name", [&] { return pools.Update({}, "apool-1", {.Name = "a b"}).error(); },
       "invalid value for name"},
      {"UpdateAllowedProjects", [&] { return pools.UpdateAllowedProjects({}, "a/b", {}).error(); }, badID},
      {"UpdateAllowedWorkspaces", [&] { return pools.UpdateAllowedWorkspaces({}, "", {}).error(); }, badID},
      {"UpdateExcludedWorkspaces", [&] { return pools.UpdateExcludedWorkspaces({}, " ", {}).error(); }, badID},
  });
}

TEST_F(AgentPoolsTest, APoolAnswerHoldsItsIncludedWorkspacesAndProjects) {
  json::Value pool = fakezve::Resource(
      "agent-pools", "apool-1",
      {{"name", "pool"}, {"agent-count", 3}, {"organization-scoped", true}, {"created-at", "2024-05-01T10:00:00Z"}});
  pool = fakezve::Relate(pool, "organization", fakezve::Ref("organizations", "acme"));
  pool = fakezve::Relate(pool, "hyok-configurations", refs("hyok-configurations", {"hyokc-1"}));
  pool = fakezve::Relate(pool, "workspaces", refs("workspaces", {"ws-1", "ws-3"}));
  pool = fakezve::Relate(pool, "allowed-workspaces", refs("workspaces", {"ws-1"}));
  pool = fakezve::Relate(pool, "allowed-projects", refs("projects", {"prj-1"}));
  pool = fakezve::Relate(pool, "excluded-workspaces", refs("workspaces", {"ws-3"}));
  // Only ws-1 and prj-1 come with attributes. The other related records are bare references, so
  // the checks below expect no more of them than the identifier.
  answer("GET /api/v2/agent-pools/apool-1",
         fakezve::Document(pool, {fakezve::Resource("workspaces", "ws-1", {{"name", "web"}}),
                                  fakezve::Resource("projects", "prj-1", {{"name", "shop"}})}));
  const zve::AgentPoolReadOptions include{{"allowed-workspaces", "allowed-projects"}};
  auto got = zc->AgentPools->ReadWithOptions({}, "apool-1", &include);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Name, "pool");
  EXPECT_EQ(got->AgentCount, 3);
  EXPECT_TRUE(got->OrganizationScoped);
  EXPECT_EQ(got->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  ASSERT_NE(got->Organization, nullptr);
  // The reference's ID, acme, arrives in Name: that is the member an organization is identified
  // by.
  EXPECT_EQ(got->Organization->Name, "acme");
  ASSERT_EQ(got->HYOKConfigurations.size(), 1u);
  EXPECT_EQ(got->HYOKConfigurations[0]->ID, "hyokc-1");
  ASSERT_EQ(got->Workspaces.size(), 2u);
  // ws-1 stands in two relations but is included once; both lists must get its name.
  EXPECT_EQ(got->Workspaces[0]->Name, "web");
  EXPECT_EQ(got->Workspaces[1]->ID, "ws-3");
  ASSERT_EQ(got->AllowedWorkspaces.size(), 1u);
  EXPECT_EQ(got->AllowedWorkspaces[0]->Name, "web");
  ASSERT_EQ(got->AllowedProjects.size(), 1u);
  EXPECT_EQ(got->AllowedProjects[0]->Name, "shop");
  ASSERT_EQ(got->ExcludedWorkspaces.size(), 1u);
  EXPECT_EQ(got->ExcludedWorkspaces[0]->ID, "ws-3");
}

TEST_F(AgentPoolsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // One call stands for the whole service here, as the methods all get their results through op's
  // send.
  RunErrorAnswers({{"UpdateAllowedWorkspaces",
                    [&] { return zc->AgentPools->UpdateAllowedWorkspaces({}, "apool-1", {}).error(); },
                    "PATCH /api/v2/agent-pools/apool-1"}});
}

}  // namespace
