/*
 * Tests the team access service against prepared answers: the request each method sends, the
 * errors it gives before sending, the decoding of a full grant and the passing on of an error
 * answer. Most tests are tables whose rows pair a label and a call with what is expected, run by
 * helpers of the shared fixture. Calls that return a result are reduced to their error, so that
 * all rows have the same shape; only the decoding test looks into the returned record.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/team.h"
#include "lib/zve/team_access.h"
#include "lib/zve/workspace.h"

namespace {

using zve::testutil::withID;
using TeamAccessesTest = zve::testutil::SecretServiceTest;

// The answer for the rows that expect a grant back. It can stay minimal because those rows look at
// the error and not at the record.
const fakezve::Reply teamAccessDoc = fakezve::Document(fakezve::Resource("team-workspaces", "tws-1", {{"access", "read"}}));

// Pins verb, path, query and body for all five methods, with a sparse and a fuller document where
// the body can vary.
TEST_F(TeamAccessesTest, EveryOperationSendsItsRequest) {
  zve::TeamAccesses& accesses = *zc->TeamAccess;
  zve::TeamAccessListOptions byWorkspace;
  byWorkspace.WorkspaceID = "ws-1";
  // WorkspaceLocking is set to false on purpose: the expected body must contain it, while the
  // unset RunTasks and PolicyOverrides must stay out.
  zve::TeamAccessAddOptions add{.Access = zve::AccessType("custom"), .Runs = zve::RunsPermissionType("apply"),
                                .WorkspaceLocking = false};
  // Only the ID is filled in, which is enough: a relation is written as type and ID, here
  // {"type":"teams","id":"team-1"}.
  add.Team = withID<zve::Team>("team-1");
  add.Workspace = withID<zve::Workspace>("ws-1");
  // The smallest document Add accepts: a level and the two relations.
  zve::TeamAccessAddOptions plain{.Access = zve::AccessType("write")};
  plain.Team = withID<zve::Team>("team-1");
  plain.Workspace = withID<zve::Workspace>("ws-1");
  // Leaves Access unset to show that a permission can be updated without sending the level again.
  const zve::TeamAccessUpdateOptions update{.Variables = zve::VariablesPermissionType("read"), .RunTasks = true};
  // A row holds a label, the call, the verb, the path with its query, the expected body and the
  // answer; the Remove row stops after the path. Brackets in the query are percent-encoded. Type
  // is never set in these documents, yet every body carries "team-workspaces", as it comes from
  // the record description. The last row shows that with nothing set the attributes object
  // disappears altogether and isn't sent empty.
  RunRows({
      {"List by workspace", [&] { return accesses.List({}, &byWorkspace).error(); }, "GET",
       "team-workspaces?filter%5Bworkspace%5D%5Bid%5D=ws-1", "", fakezve::ListDocument({}, {})},
      {"Add with custom permissions", [&] { return accesses.Add({}, add).error(); }, "POST", "team-workspaces",
       R"({"data":{"type":"team-workspaces","attributes":{"access":"custom","runs":"apply","workspace-locking":false},)"
       R"("relationships":{"team":{"data":{"type":"teams","id":"team-1"}},)"
       R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       teamAccessDoc},
      {"Add with only a level", [&] { return accesses.Add({}, plain).error(); }, "POST", "team-workspaces",
       R"({"data":{"type":"team-workspaces","attributes":{"access":"write"},)"
       R"("relationships":{"team":{"data":{"type":"teams","id":"team-1"}},)"
       R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       teamAccessDoc},
      {"Read", [&] { return accesses.Read({}, "tws-1").error(); }, "GET", "team-workspaces/tws-1", "", teamAccessDoc},
      {"Remove", [&] { return accesses.Remove({}, "tws-1"); }, "DELETE", "team-workspaces/tws-1"},
      {"Update", [&] { return accesses.Update({}, "tws-1", update).error(); }, "PATCH", "team-workspaces/tws-1",
       R"({"data":{"type":"team-workspaces","attributes":{"variables":"read","run-tasks":true}}})", teamAccessDoc},
      {"Update with nothing set", [&] { return accesses.Update({}, "tws-1", {}).error(); }, "PATCH",
       "team-workspaces/tws-1", R"({"data":{"type":"team-workspaces"}})", teamAccessDoc},
  });
}

// Each row gives a call that must be refused and the exact text of its error.
TEST_F(TeamAccessesTest, ChecksRunInOrderAndSendNothing) {
  zve::TeamAccesses& accesses = *zc->TeamAccess;
  // Lacks the workspace as well as the team, so getting "team is required" proves that the team is
  // tested first.
  zve::TeamAccessAddOptions noTeam{.Access = zve::AccessType("read")};
  zve::TeamAccessAddOptions noWorkspace{.Access = zve::AccessType("read")};
  noWorkspace.Team = withID<zve::Team>("team-1");
  // Complete apart from the level, so the missing Access is the only possible reason for the
  // refusal.
  zve::TeamAccessAddOptions noAccess;
  noAccess.Team = withID<zve::Team>("team-1");
  noAccess.Workspace = withID<zve::Workspace>("ws-1");
  // Left at its default, with an empty WorkspaceID; unlike the null pointer row, it gets past the
  // first test in List.
  zve::TeamAccessListOptions emptyID;
  zve::TeamAccessListOptions slashed;
  slashed.WorkspaceID = "a/b";
  // Read, Remove and Update share this text. Their rows try a different bad ID each: one with a
  // blank, an empty one and "..".
  const std::string badID = "invalid value for team access ID";
  RunRefusals({
      {"Add without a level", [&] { return accesses.Add({}, noAccess).error(); }, "access is required"},
      {"Add without a team, nor a workspace", [&] { return accesses.Add({}, noTeam).error(); }, "team is required"},
      {"Add without a workspace", [&] { return accesses.Add({}, noWorkspace).error(); }, "workspace is required"},
      {"List without options", [&] { return accesses.List({}, nullptr).error(); }, "TeamAccessListOptions is required"},
      {"List with an empty workspace ID", [&] { return accesses.List({}, &emptyID).error(); },
       "workspace ID is required"},
      {"List with a slash in the workspace ID", [&] { return accesses.List({}, &slashed).error(); },
       "invalid value for workspace ID"},
      {"Read", [&] { return accesses.Read({}, "a b").error(); }, badID},
      {"Remove", [&] { return accesses.Remove({}, ""); }, badID},
      {"Update", [&] { return accesses.Update({}, "..", {}).error(); }, badID},
  });
}

// Covers every attribute and both relations of the grant, so a mistyped key in the record
// description shows up here.
TEST_F(TeamAccessesTest, AGrantAnswerHoldsItsPermissionsAndRelations) {
  // The five text values all differ, so two swapped keys among them would fail the test. Of the
  // three flags, run-tasks is the odd one out and would reveal a swap with either of the others.
  json::Value grant = fakezve::Resource("team-workspaces", "tws-1",
                                        {{"access", "custom"},
                                         {"runs", "plan"},
                                         {"variables", "write"},
                                         {"state-versions", "read-outputs"},
                                         {"pellix-mocks", "none"},
                                         {"workspace-locking", true},
                                         {"run-tasks", false},
                                         {"policy-overrides", true}});
  // Relate's result is assigned back, so the second call builds on a grant that already has its
  // team.
  grant = fakezve::Relate(grant, "team", fakezve::Ref("teams", "team-1"));
  grant = fakezve::Relate(grant, "workspace", fakezve::Ref("workspaces", "ws-1"));
  // Must be registered before the Read below asks for it. The path is written with its /api/v2
  // prefix here, which the rows of the first test leave out.
  answer("GET /api/v2/team-workspaces/tws-1", fakezve::Document(grant));
  auto got = zc->TeamAccess->Read({}, "tws-1");
  // ASSERT ends the test on failure, which keeps the lines below from reading a record that isn't
  // there; the error's text is printed.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Access, zve::AccessType("custom"));
  EXPECT_EQ(got->Runs, zve::RunsPermissionType("plan"));
  EXPECT_EQ(got->Variables, zve::VariablesPermissionType("write"));
  EXPECT_EQ(got->StateVersions, zve::StateVersionsPermissionType("read-outputs"));
  EXPECT_EQ(got->PellixMocks, zve::PellixMocksPermissionType("none"));
  EXPECT_TRUE(got->WorkspaceLocking);
  EXPECT_FALSE(got->RunTasks);
  EXPECT_TRUE(got->PolicyOverrides);
  // The same guard for the relation pointers: a missing one stops the test before it is
  // dereferenced.
  ASSERT_NE(got->Team, nullptr);
  EXPECT_EQ(got->Team->ID, "team-1");
  ASSERT_NE(got->Workspace, nullptr);
  EXPECT_EQ(got->Workspace->ID, "ws-1");
}

// One method is enough to try, since all five hand their answer to the same request core.
TEST_F(TeamAccessesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::TeamAccessListOptions o;
  // A valid ID is needed to get past List's own checks; otherwise the call would be refused before
  // any answer could arrive.
  o.WorkspaceID = "ws-1";
  RunErrorAnswers({{"List", [&] { return zc->TeamAccess->List({}, &o).error(); }, "GET /api/v2/team-workspaces"}});
}

}  // namespace
