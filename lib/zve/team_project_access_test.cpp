/*
 * Checks the project grant service against a fake server: the request each operation sends, the
 * calls its checks refuse, the decoding of a full custom grant and the return of an error answer.
 * The tests share a canned answer, a builder for grants and a text fragment with the relations
 * that builder produces, so the last two must name the same IDs. Most tests hand a table of
 * labelled calls to a runner of the fixture; the decoding test sets up its own answer and inspects
 * the record.
 */
#include <gmock/gmock.h>

#include "lib/zve/project.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/team.h"
#include "lib/zve/team_project_access.h"

namespace {

using zve::testutil::withID;
using TeamProjectAccessesTest = zve::testutil::SecretServiceTest;

// Says "read" whatever level was sent. The rows that use it look at the request and the error, not
// at the decoded grant, so the difference does not matter.
const fakezve::Reply teamProjectAccessDoc = fakezve::Document(fakezve::Resource("team-projects", "tprj-1", {{"access", "read"}}));

// Takes any text as the level, valid or not, so that the refusal tests can start from it too.
zve::TeamProjectAccessAddOptions teamProjectGrant(std::string level) {
  zve::TeamProjectAccessAddOptions o{.Access = zve::TeamProjectAccessType(std::move(level))};
  o.Team = withID<zve::Team>("team-1");
  o.Project = withID<zve::Project>("prj-1");
  return o;
}

// Follows the attributes in an expected body, so the text before it must end in a comma. It closes
// the relationships object itself; the "}}" added after it closes data and the document.
const std::string teamProjectRelations = R"("relationships":{"team":{"data":{"type":"teams","id":"team-1"}},)"
                              R"("project":{"data":{"type":"projects","id":"prj-1"}}})";

TEST_F(TeamProjectAccessesTest, EveryOperationSendsItsRequest) {
  zve::TeamProjectAccesses& accesses = *zc->TeamProjectAccess;
  zve::TeamProjectAccessListOptions byProject;
  byProject.ProjectID = "prj-1";
  zve::TeamProjectAccessAddOptions custom = teamProjectGrant("custom");
  custom.WorkspaceAccess = zve::TeamProjectAccessWorkspacePermissionsOptions{.Locking = false};
  // Teams stays unset, so the expected project-access has settings and variable-sets but no teams
  // key.
  custom.ProjectAccess = zve::TeamProjectAccessProjectPermissionsOptions{
      .Settings = zve::ProjectSettingsPermissionType("update"), .VariableSets = zve::ProjectVariableSetsPermissionType("read")};
  // No check ties the permissions to the level: they go out whatever it is.
  zve::TeamProjectAccessAddOptions readWithPermissions = teamProjectGrant("read");
  readWithPermissions.WorkspaceAccess = zve::TeamProjectAccessWorkspacePermissionsOptions{
      .Runs = zve::WorkspaceRunsPermissionType("apply"), .Create = true, .Delete = false};
  // Access stays absent, so the level check is skipped and the expected body has no access key.
  zve::TeamProjectAccessUpdateOptions permissionsOnly;
  permissionsOnly.WorkspaceAccess = zve::TeamProjectAccessWorkspacePermissionsOptions{.Move = true};
  const zve::TeamProjectAccessUpdateOptions levelOnly{.Access = zve::TeamProjectAccessType("admin")};
  // A row gives label, call, method and path, then the expected body and the answer where they are
  // needed; Remove stops after the path. The lambdas refer to the options above, which therefore
  // have to outlive this call.
  RunRows({
      {"List by project", [&] { return accesses.List({}, byProject).error(); }, "GET",
       "team-projects?filter%5Bproject%5D%5Bid%5D=prj-1", "", fakezve::ListDocument({}, {})},
      {"Add with a level only", [&] { return accesses.Add({}, teamProjectGrant("maintain")).error(); }, "POST", "team-projects",
       R"({"data":{"type":"team-projects","attributes":{"access":"maintain"},)" + teamProjectRelations + "}}", teamProjectAccessDoc},
      {"Add a custom grant: only the given keys, a given false kept", [&] { return accesses.Add({}, custom).error(); },
       "POST", "team-projects",
       R"({"data":{"type":"team-projects","attributes":{"access":"custom","workspace-access":{"locking":false},)"
       R"("project-access":{"settings":"update","variable-sets":"read"}},)" +
           teamProjectRelations + "}}",
       teamProjectAccessDoc},
      {"Add permissions with another level", [&] { return accesses.Add({}, readWithPermissions).error(); }, "POST",
       "team-projects",
       R"({"data":{"type":"team-projects","attributes":{"access":"read",)"
       R"("workspace-access":{"runs":"apply","create":true,"delete":false}},)" +
           teamProjectRelations + "}}",
       teamProjectAccessDoc},
      {"Read", [&] { return accesses.Read({}, "tprj-1").error(); }, "GET", "team-projects/tprj-1", "", teamProjectAccessDoc},
      {"Remove", [&] { return accesses.Remove({}, "tprj-1"); }, "DELETE", "team-projects/tprj-1"},
      {"Update without a level: no access key", [&] { return accesses.Update({}, "tprj-1", permissionsOnly).error(); },
       "PATCH", "team-projects/tprj-1",
       R"({"data":{"type":"team-projects","attributes":{"workspace-access":{"move":true}}}})", teamProjectAccessDoc},
      {"Update with a level only", [&] { return accesses.Update({}, "tprj-1", levelOnly).error(); }, "PATCH",
       "team-projects/tprj-1", R"({"data":{"type":"team-projects","attributes":{"access":"admin"}}})", teamProjectAccessDoc},
  });
}

TEST_F(TeamProjectAccessesTest, EveryLevelOfTheFivePassesExactly) {
  std::vector<zve::testutil::SentRow> rows;
  // Repeats the five levels of the service's own check; a level added there is covered only once
  // it is added here as well.
  for (const char* level : {"read", "write", "maintain", "admin", "custom"}) {
    // level is captured by value, because the loop variable is gone by the time RunRows makes the
    // call.
    rows.push_back({level, [this, level] { return zc->TeamProjectAccess->Add({}, teamProjectGrant(level)).error(); }, "POST",
                    "team-projects",
                    R"({"data":{"type":"team-projects","attributes":{"access":")" + std::string(level) + R"("},)" +
                        teamProjectRelations + "}}",
                    teamProjectAccessDoc});
  }
  RunRows(rows);
}

TEST_F(TeamProjectAccessesTest, ChecksRunInOrderAndSendNothing) {
  zve::TeamProjectAccesses& accesses = *zc->TeamProjectAccess;
  const std::string badType = "invalid type for team project access";
  const std::string badID = "invalid value for team project access ID";
  // Starts from a complete grant and takes parts away: true keeps the team or project, false drops
  // it. without("maintain", true, false) thus fails for the project alone.
  auto without = [](std::string level, bool team, bool project) {
    zve::TeamProjectAccessAddOptions o = teamProjectGrant(std::move(level));
    if (!team) o.Team = nullptr;
    if (!project) o.Project = nullptr;
    return o;
  };
  // ProjectID keeps its default, an empty string, which must be refused and not sent as an empty
  // filter.
  zve::TeamProjectAccessListOptions emptyProject;
  zve::TeamProjectAccessListOptions slashed;
  slashed.ProjectID = "a/b";
  // Rows with several faults pin the order: an empty level with neither team nor project reports
  // the level, and an Update with an empty ID and the level "Read" reports the ID. With the ID
  // tprj-1 the same level gives the type error.
  RunRefusals({
      {"Add with a capital letter", [&] { return accesses.Add({}, without("Read", true, true)).error(); }, badType},
      {"Add with an empty level before the team", [&] { return accesses.Add({}, without("", false, false)).error(); },
       badType},
      {"Add with another level", [&] { return accesses.Add({}, without("owner", true, true)).error(); }, badType},
      {"Add without a team", [&] { return accesses.Add({}, without("maintain", false, true)).error(); },
       "team is required"},
      {"Add without a project", [&] { return accesses.Add({}, without("maintain", true, false)).error(); },
       "project is required"},
      {"List with an empty project ID", [&] { return accesses.List({}, emptyProject).error(); },
       "invalid value for project ID"},
      {"List with a slash in the project ID", [&] { return accesses.List({}, slashed).error(); },
       "invalid value for project ID"},
      {"Read", [&] { return accesses.Read({}, "a b").error(); }, badID},
      {"Remove", [&] { return accesses.Remove({}, "a/b"); }, badID},
      {"Update: the ID before the level",
       [&] { return accesses.Update({}, "", {.Access = zve::TeamProjectAccessType("Read")}).error(); }, badID},
      {"Update with a bad level", [&] { return accesses.Update({}, "tprj-1", {.Access = zve::TeamProjectAccessType("Read")}).error(); },
       badType},
      {"Update with an empty level", [&] { return accesses.Update({}, "tprj-1", {.Access = zve::TeamProjectAccessType("")}).error(); },
       badType},
  });
}

TEST_F(TeamProjectAccessesTest, ACustomGrantHoldsBothPermissionRecords) {
  // The three project-access values all differ, so one decoded into the wrong field would show.
  json::Value g = fakezve::Resource(
      "team-projects", "tprj-1",
      {{"access", "custom"},
       {"project-access", json::Value::Object{{"settings", "delete"}, {"teams", "manage"}, {"variable-sets", "write"}}},
       {"workspace-access", json::Value::Object{{"runs", "apply"},
                                                {"pellix-mocks", "read"},
                                                {"state-versions", "write"},
                                                {"variables", "read"},
                                                {"create", true},
                                                {"locking", false},
                                                {"move", true},
                                                {"delete", false},
                                                {"run-tasks", true},
                                                {"policy-overrides", true}}}});
  // Both relations are bare references; the answer includes no team or project resource.
  g = fakezve::Relate(g, "team", fakezve::Ref("teams", "team-1"));
  g = fakezve::Relate(g, "project", fakezve::Ref("projects", "prj-1"));
  // Has to be set up before Read, which is sent at once and needs its answer ready.
  answer("GET /api/v2/team-projects/tprj-1", fakezve::Document(g));
  auto got = zc->TeamProjectAccess->Read({}, "tprj-1");
  // Ends the test on a failed Read, since the lines below reach into the result, and prints the
  // error's text.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Access, zve::TeamProjectAccessType("custom"));
  ASSERT_NE(got->ProjectAccess, nullptr);
  EXPECT_EQ(got->ProjectAccess->ProjectSettingsPermission.String(), "delete");
  EXPECT_EQ(got->ProjectAccess->ProjectTeamsPermission.String(), "manage");
  EXPECT_EQ(got->ProjectAccess->ProjectVariableSetsPermission.String(), "write");
  ASSERT_NE(got->WorkspaceAccess, nullptr);
  const zve::TeamProjectAccessWorkspacePermissions& w = *got->WorkspaceAccess;
  EXPECT_EQ(w.WorkspaceRunsPermission.String(), "apply");
  EXPECT_EQ(w.WorkspacePellixMocksPermission.String(), "read");
  EXPECT_EQ(w.WorkspaceStateVersionsPermission.String(), "write");
  EXPECT_EQ(w.WorkspaceVariablesPermission.String(), "read");
  // The fields start as false, so a true can only come from the answer.
  EXPECT_TRUE(w.WorkspaceCreatePermission);
  EXPECT_FALSE(w.WorkspaceLockingPermission);
  EXPECT_TRUE(w.WorkspaceMovePermission);
  EXPECT_FALSE(w.WorkspaceDeletePermission);
  EXPECT_TRUE(w.WorkspaceRunTasksPermission);
  EXPECT_TRUE(w.WorkspacePolicyOverridesPermission);
  // The reference alone is enough for a Team that holds the ID.
  ASSERT_NE(got->Team, nullptr);
  EXPECT_EQ(got->Team->ID, "team-1");
  ASSERT_NE(got->Project, nullptr);
  EXPECT_EQ(got->Project->ID, "prj-1");
}

TEST_F(TeamProjectAccessesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // The grant is valid, so the call gets past the checks and reaches the server's error answer.
  RunErrorAnswers({{"Add", [&] { return zc->TeamProjectAccess->Add({}, teamProjectGrant("write")).error(); },
                    "POST /api/v2/team-projects"}});
}

}  // namespace
