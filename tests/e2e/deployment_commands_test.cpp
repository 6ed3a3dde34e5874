// The deployment-group and deployment-run commands through the real
// processes: the test host runs the built plugin against a fake of the
// hosted service in this test process. Both streams are compared whole
// (with "@timestamp" values replaced), with the exit code and the fake's
// request log; the watches run in a tmux pane of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <filesystem>

#include "tests/e2e/e2e_test_util.h"
#include "tests/e2e/service_test_util.h"
#include "tests/e2e/tmux_test_util.h"
#include "tests/fakezve/fakezve.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using e2e::testutil::faults;
using e2e::testutil::hostLine;
using e2e::testutil::stamped;

// Method and path in one string serve three uses: as the route for Handle, as the key for Script,
// and as the expected entry in the list that asked() returns.
const char kApproveGroup[] = "POST /api/v2/stack-deployment-groups/sdg-1/approve-all-plans";
const char kRerunGroup[] = "POST /api/v2/stack-deployment-groups/sdg-1/rerun";
const char kApproveRun[] = "POST /api/v2/stack-deployment-runs/sdr-1/approve-all-plans";
const char kCancelRun[] = "POST /api/v2/stack-deployment-runs/sdr-1/cancel";
// These carry no method. RequestsTo takes them as they are, the tables of faults pass them to
// Script, and expected log entries put "GET " in front.
const char kGroupPath[] = "/api/v2/stack-deployment-groups/sdg-1";
const char kRunsPath[] = "/api/v2/stack-deployment-groups/sdg-1/stack-deployment-runs";
const char kRunPath[] = "/api/v2/stack-deployment-runs/sdr-1";
const char kStepsPath[] = "/api/v2/stack-deployment-runs/sdr-1/stack-deployment-steps";
const char kConfigPath[] = "/api/v2/stack-configurations/stc-1";
const char kGroupsPath[] = "/api/v2/stack-configurations/stc-1/stack-deployment-groups";

// The requests that resolve the group "g" of stack "web" by name, in order.
const std::vector<std::string> kResolveGroup = {
    "GET /api/v2/organizations/org/projects?filter%5Bnames%5D=prj&page%5Bnumber%5D=1",
    "GET /api/v2/organizations/org/stacks?filter%5Bproject%5D%5Bid%5D=prj-1&page%5Bnumber%5D=1&search%5Bname%5D=web",
    "GET /api/v2/stacks/st-1",
    "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups/g",
};

// The first diagnostic of a command with neither group flag, and the head
// of the resolver's.
const std::string kUnnamedGroup =
    "\nError: Insufficient arguments to resolve target deployment group\n\n"
    "Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with the args "
    "-organization-name, -project-name, and -stack-name must be provided.\n"
    "\nError: Failed to resolve deployment group\n\n";

// Flag and value are separate arguments. The values match the fake's data: with addNamedGroup they
// lead through the four requests of kResolveGroup to the group sdg-1.
const std::vector<std::string> kNames = {"-organization-name", "org", "-project-name", "prj", "-stack-name", "web"};

// The first list is taken by value and extended, so shared constants such as kNames and
// kResolveGroup stay unchanged. It joins command lines as well as expected request logs.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Adds deployment data to the service fixture: the group sdg-1 is there from the start, while the
// named stack, the runs, the steps and the answers to POSTs are added by the tests that need them.
// A test then runs a command and compares the streams, the exit code and asked(). Unlike the data,
// the request log is reset with ClearRequests between runs.
class E2EDeploymentCommands : public e2e::testutil::ServiceFixture {
 protected:
  void SetUp() override {
    // The base comes first because the next lines use svc, which it provides.
    ServiceFixture::SetUp();
    group = fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1");
    svc->AddResource("stack-configurations/stc-1/stack-deployment-groups", group);
  }

  // The stack "web" of project prj whose latest configuration stc-1 has
  // the group "g".
  void addNamedGroup() {
    // The ids form the chain that resolving by name follows: prj-1 owns st-1, whose latest
    // configuration is stc-1, which holds the group.
    svc->AddResource("organizations/org/stacks",
                     fakezve::StackResource({.id = "st-1", .name = "web", .project = "prj-1", .latestConfiguration = "stc-1"}));
    // The handler captures a copy, so it depends neither on the fixture nor on later changes to
    // the member.
    json::Value g = group;
    svc->Handle("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups/g",
                [g](const fakezve::Request&) { return fakezve::Document(g); });
  }
  // Each action is answered with 204 and no body. Replies set with Script for the same route are
  // used ahead of these, which the fault tests rely on.
  void acceptPosts() {
    for (const char* route : {kApproveGroup, kRerunGroup, kApproveRun, kCancelRun}) {
      svc->Handle(route, [](const fakezve::Request&) { return fakezve::Status(204); });
    }
  }
  // The ids run from sdr-1 to sdr-n, and the runs belong to sdg-1. Their count decides how many
  // pages a list or a watch has.
  void addRuns(int n, const std::string& status = "succeeded") {
    for (int i = 1; i <= n; ++i) {
      svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                       fakezve::DeploymentRunResource("sdr-" + std::to_string(i), status, "sdg-1"));
    }
  }
  // The steps belong to the run sdr-1, which this does not create; a test that reads the run
  // itself has to add it as well.
  void addSteps(int n, const std::string& status = "completed") {
    for (int i = 1; i <= n; ++i) {
      svc->AddResource("stack-deployment-runs/sdr-1/stack-deployment-steps",
                       fakezve::DeploymentStepResource("sds-" + std::to_string(i), status, "plan"));
    }
  }

  // Kept after SetUp so that tests can build scripted replies from the same group the service
  // lists.
  json::Value group;
};

// ---- the actions ----

TEST_F(E2EDeploymentCommands, GroupApproveAllPlansPostsOnceAndSaysSo) {
  acceptPosts();
  auto r = run({"-no-color", "deployment-group", "approve-all-plans", "-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Approving all plans for deployment group...\nDeployment Group: 'sdg-1' approved all plans\n");
  EXPECT_EQ(r.err, "");
  // One entry in the log: given an id, the command posts at once, without reading the group first.
  EXPECT_THAT(asked(), ElementsAre(kApproveGroup));

  svc->ClearRequests();
  r = run({"deployment-group", "approve-all-plans", "-deployment-group-id", "sdg-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // stamped puts T in place of the time, so the whole lines can be compared, key order included.
  // An event precedes the request and another follows it.
  EXPECT_EQ(stamped(r.out),
            "{\"@level\":\"info\",\"@message\":\"Approving all plans for deployment group\",\"@module\":\"zorvath."
            "stacks.ui\",\"@timestamp\":\"T\",\"deployment_group_id\":\"sdg-1\",\"format_version\":\"1.0\",\"type\":"
            "\"deployment_group_approve_all_plans_in_progress\"}\n"
            "{\"@level\":\"info\",\"@message\":\"Approved all plans for deployment group\",\"@module\":\"zorvath."
            "stacks.ui\",\"@timestamp\":\"T\",\"deployment_group_id\":\"sdg-1\",\"format_version\":\"1.0\",\"type\":"
            "\"deployment_group_approve_all_plans_success\"}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(asked(), ElementsAre(kApproveGroup));
}

TEST_F(E2EDeploymentCommands, GroupApproveAllPlansResolvesTheNamesFirst) {
  acceptPosts();
  addNamedGroup();
  auto r = run(with({"-no-color", "deployment-group", "approve-all-plans", "-deployment-group-name", "g"}, kNames));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Deployment Group: 'sdg-1' approved all plans"));
  // Four reads to find the id, then the POST with sdg-1, although the command line held just
  // names.
  EXPECT_EQ(asked(), with(kResolveGroup, {kApproveGroup}));
}

TEST_F(E2EDeploymentCommands, RerunSendsTheNamesAsGivenInTheQuery) {
  acceptPosts();
  auto r = run({"-no-color", "deployment-group", "rerun", "-deployment-group-id", "sdg-1", "-deployment-names",
                "a, b,,c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Rerunning deployment group...\n"
            "Successfully re-ran deployments (a, b,,c) within deployment group: 'sdg-1'\n");
  EXPECT_EQ(r.err, "");
  // The text is sent whole and not split: %2C is a comma and + a space, so "a, b,,c" becomes
  // a%2C+b%2C%2Cc, with the blank and the empty name between the two commas kept.
  EXPECT_THAT(asked(), ElementsAre(std::string(kRerunGroup) + "?deployments=a%2C+b%2C%2Cc"));
  EXPECT_EQ(svc->Requests().back().body, "");
}

TEST_F(E2EDeploymentCommands, RerunWithoutGroupOrNamesGivesThreeErrorsInOrder) {
  acceptPosts();
  addNamedGroup();
  // The organization, project and stack are given, but neither a group nor deployment names. The
  // first problem does not end the checks, so the missing -deployment-names is reported in the
  // same run.
  auto r = run(with({"-no-color", "deployment-group", "rerun"}, kNames));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            kUnnamedGroup +
            "Failed to get deployment group '' in stack 'web': failed to get deployment group: invalid stack "
            "deployment group name: \n"
            "\nError: Missing required flag `-deployment-names`\n\n"
            "Please provide the `-deployment-names` flag with a comma-separated list of deployment names to rerun "
            "within the deployment group.\n"
            "failed to rerun deployment group\n");
  // Reads are allowed, since the resolver may have asked for the stack; what counts is that no
  // action was sent.
  for (const auto& a : asked()) EXPECT_THAT(a, Not(HasSubstr("POST")));
}

TEST_F(E2EDeploymentCommands, RunActionsPostAndCancelNeedsAnId) {
  acceptPosts();
  auto r = run({"-no-color", "deployment-run", "approve-all-plans", "-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Approving all plans for deployment run...\nDeployment Run: 'sdr-1' approved all plans\n");
  r = run({"-no-color", "deployment-run", "cancel", "-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Cancelling deployment run...\nDeployment Run: 'sdr-1' cancelled\n");
  EXPECT_EQ(r.err, "");
  // The log was not cleared between the two runs, so it holds one POST from each, in order.
  EXPECT_THAT(asked(), ElementsAre(kApproveRun, kCancelRun));

  svc->ClearRequests();
  // Cancelling has no form by name: without the id the command ends before it sends a request.
  r = run({"-no-color", "deployment-run", "cancel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\nError: Missing required flag `-deployment-run-id`\n\n"
            "Please provide the `-deployment-run-id` flag with the ID of the deployment run you want to cancel.\n"
            "failed to cancel deployment run\n");
  EXPECT_TRUE(asked().empty());
}

// ---- the lists ----

TEST_F(E2EDeploymentCommands, GroupListOfAFailedConfigurationWhoseSummaryFails) {
  // The status "failed" is what makes the command ask for the diagnostics summary; the test after
  // this one has "completed" and expects no such request.
  svc->AddResource("organizations/org/stack-configurations", fakezve::ConfigurationResource("stc-1", "failed", 4));
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-2", "h", "failed", "stc-1"));
  // Just the summary fails. The command still lists the groups and ends with 0, and the output
  // names the command that shows the diagnostics.
  svc->Script("GET /api/v2/stack-configurations/stc-1/stack-diagnostics", {fakezve::ErrorDocument(500, {"boom"})});
  auto r = run({"-no-color", "deployment-group", "list", "-configuration-id", "stc-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both groups are in the table, but the closing hint names h alone, because g is still
  // deploying. The texts are cut in the middle of table rows merely to keep the source lines
  // short.
  EXPECT_EQ(r.out,
            "Deployment Groups for configuration stc-1:\n"
            "           Name           |            ID            |          Status          |        Created At     "
            "   |\n"
            "            g             |          sdg-1           |        Deploying         |    May 01, 2024 10:00 "
            "   |\n"
            "            h             |          sdg-2           |          Failed          |    May 01, 2024 10:00 "
            "   |\n"
            " \n"
            "\n"
            "Configuration status is Failed and diagnostics could not be fetched.\n"
            "  To view diagnostics, run: zorvath stacks diagnostics -id=stc-1\n"
            "\n"
            "Failed deployment groups detected. Investigate further with:\n"
            "  h (sdg-2): zorvath stacks deployment-run list -deployment-group-id=sdg-2\n");
  EXPECT_EQ(r.err, "");
  // The configuration is read first, then its diagnostics, then the groups. The list for people
  // asks for 20 entries a page.
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kConfigPath, std::string("GET ") + kConfigPath + "/stack-diagnostics",
                                   std::string("GET ") + kGroupsPath + "?page%5Bnumber%5D=1&page%5Bsize%5D=20"));
}

TEST_F(E2EDeploymentCommands, GroupListOfACompletedConfigurationAsksNoSummary) {
  svc->AddResource("organizations/org/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4));
  auto r = run({"-no-color", "deployment-group", "list", "-configuration-id", "stc-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("sdg-1"));
  // Neither the output nor the log may mention diagnostics, so the check covers both the text and
  // the request.
  EXPECT_THAT(r.out, Not(HasSubstr("diagnostics")));
  EXPECT_TRUE(svc->RequestsTo(std::string(kConfigPath) + "/stack-diagnostics").empty());
}

TEST_F(E2EDeploymentCommands, GroupListAsJSONReadsEveryPage) {
  svc->AddResource("organizations/org/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4));
  // Starts at 2 because SetUp has already added sdg-1, which makes 1200 groups in all.
  for (int i = 2; i <= 1200; ++i) {
    svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                     fakezve::DeploymentGroupResource("sdg-" + std::to_string(i), "g" + std::to_string(i), "succeeded",
                                                      "stc-1"));
  }
  auto r = run({"deployment-group", "list", "-configuration-id", "stc-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.ok()) << r.out.substr(0, 200);
  EXPECT_EQ(doc->find("deployment_groups")->array().size(), 1200u);
  EXPECT_EQ(doc->find("configuration_status")->as_string(), "completed");
  std::vector<std::string> want = {std::string("GET ") + kConfigPath};
  // With -json the page size is 100, so 1200 groups take exactly 12 requests. No thirteenth
  // follows the full last page, which the comparison of the whole log proves.
  for (int n = 1; n <= 12; ++n) {
    want.push_back(std::string("GET ") + kGroupsPath + "?page%5Bnumber%5D=" + std::to_string(n) + "&page%5Bsize%5D=100");
  }
  EXPECT_EQ(asked(), want);
}

// The run list reads every page with -json, but not pages without end: it
// stops at the first empty one, or at once when the page names itself next.
TEST_F(E2EDeploymentCommands, RunListAsJSONEndsOnPagesWithoutEnd) {
  addRuns(3);
  // Three runs fit on one page. When the service keeps naming a further page, the second request
  // finds it empty and the reading ends: 2 requests. When page 1 names itself as next, it ends
  // after 1. The results are the same three runs either way.
  for (auto [next, pages] : {std::pair{fakezve::NextPage::endless, 2}, std::pair{fakezve::NextPage::same, 1}}) {
    // Replaces the shape of the round before; the runs added above stay.
    svc->SetListShape("stack-deployment-groups/sdg-1/stack-deployment-runs", {.next = next});
    svc->ClearRequests();
    auto r = run({"deployment-run", "list", "-deployment-group-id", "sdg-1", "-json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto doc = json::Parse(r.out);
    ASSERT_TRUE(doc.ok()) << r.out.substr(0, 200);
    EXPECT_THAT(r.out, HasSubstr("sdr-3"));
    EXPECT_EQ(svc->RequestsTo(kRunsPath).size(), size_t(pages));
  }
}

TEST_F(E2EDeploymentCommands, RunListResolvesTheGroupByNameThenReadsIt) {
  addNamedGroup();
  addRuns(2);
  auto r = run(with({"-no-color", "deployment-run", "list", "-deployment-group-name", "g"}, kNames));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "    Deployment Run ID     |        Created At        |        Updated At        |\n"
            "          sdr-1           |    May 01, 2024 10:00    |    May 01, 2024 10:03    |\n"
            "          sdr-2           |    May 01, 2024 10:00    |    May 01, 2024 10:03    |\n"
            " \n");
  // Resolving by name already ends with a read of the group, and the list then reads it again by
  // its id before it asks for the runs.
  EXPECT_EQ(asked(), with(kResolveGroup, {std::string("GET ") + kGroupPath,
                                          std::string("GET ") + kRunsPath + "?page%5Bnumber%5D=1&page%5Bsize%5D=20"}));

  // The id wins over the names, which are not resolved.
  svc->ClearRequests();
  r = run(with({"-no-color", "deployment-run", "list", "-deployment-group-id", "sdg-1", "-deployment-group-name", "g"},
               kNames));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kGroupPath,
                                   std::string("GET ") + kRunsPath + "?page%5Bnumber%5D=1&page%5Bsize%5D=20"));

  svc->ClearRequests();
  // With no flags at all, both diagnostics of kUnnamedGroup appear, then one line for each missing
  // name and the closing failure line. The checks need no service, so the log stays empty.
  r = run({"-no-color", "deployment-run", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            kUnnamedGroup +
            "Missing flag '-organization-name'. Alternatively, provide the ENV var 'ZV_STACKS_ORGANIZATION_NAME'\n"
            "Missing flag '-project-name'. Alternatively, provide the ENV var 'ZV_STACKS_PROJECT_NAME'\n"
            "Missing flag '-stack-name'. Alternatively, provide the ENV var 'ZV_STACKS_STACK_NAME'\n"
            "Failure! Could not list deployment runs\n");
  EXPECT_TRUE(asked().empty());
}

// ---- the shows ----

TEST_F(E2EDeploymentCommands, GroupShowAsksAHundredRunsAPageInBothViews) {
  addRuns(3);
  auto r = run({"-no-color", "deployment-group", "show", "-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The line under the heading has 46 columns, as wide as the heading: 20 for the first column, 14
  // for the second and 12 for "TIME ELAPSED". The character is U+2500, three bytes in UTF-8, so it
  // is repeated as a string.
  std::string rule;
  for (int i = 0; i < 46; ++i) rule += "\xe2\x94\x80";
  EXPECT_EQ(r.out,
            "Deployment Group: g (ID: sdg-1)\n"
            "Status: - Deploying\n"
            "\n"
            "DEPLOYMENT RUN ID   STATUS        TIME ELAPSED\n" +
                rule +
                "\n"
                "sdr-1               \xe2\x9c\x93 Succeeded   [3m0s]\n"
                "sdr-2               \xe2\x9c\x93 Succeeded   [3m0s]\n"
                "sdr-3               \xe2\x9c\x93 Succeeded   [3m0s]\n");
  // Both views send the same two requests, so the string is shared. Three runs need just the first
  // page.
  const std::string page1 = std::string("GET ") + kRunsPath + "?page%5Bnumber%5D=1&page%5Bsize%5D=100";
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kGroupPath, page1));

  svc->ClearRequests();
  r = run({"deployment-group", "show", "-deployment-group-id", "sdg-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // This is one document and not a stream of events, and the times in it come from the fake's
  // data, so it is compared without stamped.
  EXPECT_EQ(r.out,
            "{\"stack_id\":\"stc-1\",\"deployment_group\":{\"id\":\"sdg-1\",\"name\":\"g\",\"status\":\"deploying\","
            "\"created_at\":\"2024-05-01T10:00:00Z\",\"updated_at\":\"2024-05-01T10:04:00Z\"},\"deployment_runs\":["
            "{\"id\":\"sdr-1\",\"status\":\"succeeded\",\"elapsed\":\"[3m0s]\"},"
            "{\"id\":\"sdr-2\",\"status\":\"succeeded\",\"elapsed\":\"[3m0s]\"},"
            "{\"id\":\"sdr-3\",\"status\":\"succeeded\",\"elapsed\":\"[3m0s]\"}],"
            "\"summary\":{\"total_runs\":3,\"succeeded\":3,\"failed\":0,\"pending\":0},\"format_version\":\"1.0\"}\n");
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kGroupPath, page1));
}

TEST_F(E2EDeploymentCommands, RunShowReadsOneStepPageForPeopleAndFiveAsJSON) {
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "succeeded", "sdg-1"));
  // The requests for steps carry no page size, so the fake's own decides how many come back: 100
  // of the 1200 on each of 12 pages.
  svc->SetListShape("stack-deployment-runs/sdr-1/stack-deployment-steps", {.pageSize = 100});
  addSteps(1200);
  auto r = run({"-no-color", "deployment-run", "show", "-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Deployment Run: sdr-1\n"));
  // The blank after the number matters: "sds-100" alone would also match "sds-1000". The first
  // page ends with step 100, so 101 must be missing.
  EXPECT_THAT(r.out, HasSubstr("sds-100 "));
  EXPECT_THAT(r.out, Not(HasSubstr("sds-101 ")));
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kRunPath, std::string("GET ") + kStepsPath + "?page%5Bnumber%5D=1"));

  svc->ClearRequests();
  r = run({"deployment-run", "show", "-deployment-run-id", "sdr-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.ok()) << r.out.substr(0, 200);
  // The JSON view stops after five pages, so 5 times 100 steps are shown although the service has
  // 1200. The log below confirms that page 6 is not requested.
  EXPECT_EQ(doc->find("deployment_steps")->array().size(), 500u);
  std::vector<std::string> want = {std::string("GET ") + kRunPath};
  for (int n = 1; n <= 5; ++n) want.push_back(std::string("GET ") + kStepsPath + "?page%5Bnumber%5D=" + std::to_string(n));
  EXPECT_EQ(asked(), want);
}

TEST_F(E2EDeploymentCommands, RunShowOfAnUnknownRun) {
  // The same failure takes two forms: with -json an object on standard output and nothing on
  // standard error, otherwise plain text on standard error and nothing on standard output.
  auto r = run({"deployment-run", "show", "-deployment-run-id", "sdr-9", "-json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"error\": \"Failed to fetch deployment run: failed to fetch deployment run: resource not found\"}\n");
  EXPECT_EQ(r.err, "");
  r = run({"-no-color", "deployment-run", "show", "-deployment-run-id", "sdr-9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error showing deployment run: failed to fetch deployment run: resource not found\n");
}

// ---- faults ----

TEST_F(E2EDeploymentCommands, ActionsOnAFaultOfTheService) {
  // The normal answers are needed for the fault that passes: once the scripted 429 replies are
  // used up, the third try gets a 204 from here.
  acceptPosts();
  struct command {
    std::vector<std::string> args;
    // Method and path together. The key for Script is the whole string, while RequestsTo needs the
    // part after the blank.
    std::string route;
    std::string failedLine;  // on standard output, before the empty line
  };
  const std::vector<command> commands = {
      {{"deployment-group", "approve-all-plans", "-deployment-group-id", "sdg-1"}, kApproveGroup,
       "Deployment Group: 'sdg-1' failed to approve all plans"},
      {{"deployment-group", "rerun", "-deployment-group-id", "sdg-1", "-deployment-names", "a,b"}, kRerunGroup,
       "Failed to re-run deployments (a,b) within deployment group: 'sdg-1'"},
      {{"deployment-run", "approve-all-plans", "-deployment-run-id", "sdr-1"}, kApproveRun,
       "Deployment Run: 'sdr-1' failed to approve all plans"},
      {{"deployment-run", "cancel", "-deployment-run-id", "sdr-1"}, kCancelRun,
       "Deployment Run: 'sdr-1' failed to be cancelled"},
  };
  for (const auto& c : commands) {
    // Cuts after the first blank, so "POST /api/v2/..." becomes "/api/v2/...".
    const std::string path = c.route.substr(c.route.find(' ') + 1);
    // The flag asks for the faults as they apply to an action, which must not be repeated after an
    // unclear outcome; the test for lists and shows calls faults() without it.
    for (const auto& f : faults(/*action=*/true)) {
      svc->ClearRequests();
      svc->Script(c.route, f.replies);
      auto r = run(with({"-no-color"}, c.args));
      const std::string what = c.route + " / " + f.name;
      // The one fault that ends well: two refusals and then the answer, 3 requests in all. It is
      // sent again even for an action.
      if (f.name == "429 twice") {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(svc->RequestsTo(path).size(), 3u) << what;
        continue;
      }
      // A dropped connection too: the service may have acted, so the
      // action is not sent again and fails.
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(svc->RequestsTo(path).size(), 1u) << what;
      EXPECT_THAT(r.out, HasSubstr(c.failedLine + "\n\n")) << what;
      // When f.text is empty this proves no more than the prefix; the two branches below make it
      // exact.
      EXPECT_THAT(r.err, HasSubstr("Error: " + f.text)) << what;
      if (!f.text.empty()) {
        EXPECT_EQ(r.err, "Error: " + f.text + "\n") << what;
      } else {
        // A fault without a fixed text is one whose wording is not pinned here, so just the
        // beginning is compared, which names the method and the full URL.
        EXPECT_THAT(r.err, HasSubstr("Error: Post \"" + svc->URL() + path)) << what;
      }
    }
  }
}

// The service's error document as the plugin reads it: keys that differ
// only in letter case count, a body with bytes after its JSON is no
// document (the status text), a null entry is passed over.
TEST_F(E2EDeploymentCommands, ErrorDocumentsAsTheServiceWritesThem) {
  acceptPosts();
  // Pairs of reply body and the text the command shows. Title and detail are joined by an empty
  // line and separate errors by a line break: T1 with D1, then T2 without a detail, gives
  // "T1\n\nD1\nT2".
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {R"({"errors":[{"Title":"T","Detail":"D"}]})", "T\n\nD"},
      {R"({"ERRORS":[{"title":"T1","DETAIL":"D1"},{"TITLE":"T2"}]})", "T1\n\nD1\nT2"},
      {R"({"errors":["first"]} trailing)", "422 Unprocessable Entity"},
      {R"({"errors":[null,{"title":"kept"}]})", "kept"},
  };
  for (const auto& [body, text] : bodies) {
    svc->ClearRequests();
    // The status is 422 for each body, so the differences in the text come from the body alone;
    // the third falls back to the status text because of the bytes after its JSON.
    svc->Script(kCancelRun, {fakezve::Status(422, body)});
    auto r = run({"-no-color", "deployment-run", "cancel", "-deployment-run-id", "sdr-1"});
    EXPECT_EQ(r.status, 1) << body;
    EXPECT_EQ(r.out, "Cancelling deployment run...\nDeployment Run: 'sdr-1' failed to be cancelled\n\n") << body;
    EXPECT_EQ(r.err, "Error: " + text + "\n") << body;
    // Refused once and not tried again.
    EXPECT_EQ(svc->RequestsTo("/api/v2/stack-deployment-runs/sdr-1/cancel").size(), 1u) << body;
  }
}

// Unlike the other lists, the group list's failure line is on standard
// output.
const char kGroupListFailure[] = "Failure! Could not list deployment groups\n";

TEST_F(E2EDeploymentCommands, ListsAndShowsOnAFaultOfTheService) {
  // Everything the commands read exists, so a command fails because of the one path that is
  // scripted and not because of missing data.
  svc->AddResource("organizations/org/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4));
  addRuns(2);
  addSteps(2);
  struct command {
    std::vector<std::string> args;
    // The request that gets the fault. It is also the key for Script, here without a method.
    std::string path;
    // An entry that appears when the command gets through to the end, looked for once the repeated
    // 429 has passed.
    std::string okOut;
    std::string failedErr;  // on standard error, before the service error's text
    std::string failedOut = "";  // all of standard output
  };
  // A command is listed once for each of its requests, so a fault is met at the first as well as
  // the second: showing a group, for instance, can fail on the group or on its runs, with the same
  // heading either way.
  const std::vector<command> commands = {
      {{"deployment-group", "list", "-configuration-id", "stc-1"}, kConfigPath, "sdg-1",
       "\nError: Failed to get stack configuration\n\nError: ", kGroupListFailure},
      {{"deployment-group", "list", "-configuration-id", "stc-1"}, kGroupsPath, "sdg-1",
       "\nError: Failed to list deployment groups\n\nError: ", kGroupListFailure},
      {{"deployment-group", "show", "-deployment-group-id", "sdg-1"}, kGroupPath, "sdr-2",
       "\nError: Failed to show deployment group\n\nError: "},
      {{"deployment-group", "show", "-deployment-group-id", "sdg-1"}, kRunsPath, "sdr-2",
       "\nError: Failed to show deployment group\n\nError: "},
      {{"deployment-run", "list", "-deployment-group-id", "sdg-1"}, kGroupPath, "sdr-2",
       "\nError: Failed to get deployment group\n\nError: "},
      {{"deployment-run", "list", "-deployment-group-id", "sdg-1"}, kRunsPath, "sdr-2",
       "\nError: Failed to list deployment runs\n\nError: "},
      {{"deployment-run", "show", "-deployment-run-id", "sdr-1"}, kRunPath, "sds-2",
       "Error showing deployment run: failed to fetch deployment run: "},
      {{"deployment-run", "show", "-deployment-run-id", "sdr-1"}, kStepsPath, "sds-2",
       "Error showing deployment run: failed to fetch deployment steps: "},
  };
  for (const auto& c : commands) {
    for (const auto& f : faults()) {
      svc->ClearRequests();
      svc->Script(c.path, f.replies);
      auto r = run(with({"-no-color"}, c.args));
      const std::string what = c.args[0] + " " + c.args[1] + " " + c.path + " / " + f.name;
      // Reads are repeated after a 429 in the same way as actions: 2 refusals and 1 answer make 3
      // requests.
      if (f.name == "429 twice") {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.okOut)) << what;
        EXPECT_EQ(svc->RequestsTo(c.path).size(), 3u) << what;
        continue;
      }
      EXPECT_EQ(r.status, 1) << what;
      // Standard output is compared whole, so no part of a table may appear ahead of the failure.
      // The group list is the exception that puts its failure line there.
      EXPECT_EQ(r.out, c.failedOut) << what;
      EXPECT_THAT(r.err, HasSubstr(c.failedErr)) << what << ": " << r.err;
      // An empty text marks a fault whose wording is not pinned; the heading above is then the
      // whole check.
      if (!f.text.empty()) {
        EXPECT_THAT(r.err, HasSubstr(f.text)) << what;
      }
    }
  }
}

// ---- the watches ----

// A file name for a pane's standard error, removed with the fixture.
class errFile {
 public:
  // mkstemp replaces the six X in place, so it needs the string's own writable buffer, and creates
  // the file, which reserves the name. The descriptor is closed at once because the pane's shell
  // opens the file by name.
  errFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zverr-XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) ::close(fd);
    path = tmpl;
  }
  ~errFile() { std::remove(path.c_str()); }
  std::string text() const { return e2e::testutil::slurp(path); }
  std::string path;
};

// It has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the test
// itself. Inside a helper it would leave the helper, and the test would go on without tmux.
#define NEED_TMUX() \
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)"

TEST_F(E2EDeploymentCommands, GroupWatchPagesRefetchesAndQuits) {
  NEED_TMUX();
  // Fifteen runs at 10 to a page give two pages, with sdr-11 to sdr-15 on the second.
  addRuns(15, "failed");
  // Each read of the group shows the next status.
  svc->Script(std::string("GET ") + kGroupPath, fakezve::StatusReads(group, {"pending", "deploying", "succeeded"}));
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "-no-color deployment-group watch -deployment-group-id sdg-1")));
  // The footer is awaited before the screen is read, so that the checks below do not see a frame
  // that is half drawn.
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("[Configuration Id: stc-1]"));
  EXPECT_THAT(screen, HasSubstr("Pending"));
  EXPECT_THAT(screen, HasSubstr("sdr-10"));
  EXPECT_THAT(screen, Not(HasSubstr("sdr-11")));
  // Going to another page fetches again and so uses up the next scripted status: page 2 is shown
  // with "deploying", and going back with "<" brings "succeeded". Waiting for a text that only the
  // new frame has keeps the steps from overtaking the program.
  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("sdr-15"));
  screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Deploying"));
  EXPECT_THAT(screen, Not(HasSubstr("sdr-10")));
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("Succeeded"));
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
  const std::string runs = std::string("GET ") + kRunsPath + "?page%5Bnumber%5D=";
  // This local name hides the fixture's group from here on; it is the log entry for reading the
  // group.
  const std::string group = std::string("GET ") + kGroupPath;
  // Three fetches of two requests each, the group and then one page of runs. No timed refresh may
  // fall in between, or the list would be longer.
  EXPECT_THAT(asked(), ElementsAre(group, runs + "1&page%5Bsize%5D=10", group, runs + "2&page%5Bsize%5D=10", group,
                                   runs + "1&page%5Bsize%5D=10"));

  // The same pane is used again, this time without -no-color, to show that Ctrl-C ends the watch
  // with 0, just as q does.
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "deployment-group watch -deployment-group-id sdg-1")));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST_F(E2EDeploymentCommands, GroupWatchEndsWithOneWhenAFetchFails) {
  NEED_TMUX();
  addRuns(15, "deploying");
  // The first read succeeds, so the live view starts; the second, brought on by the key below,
  // fails.
  svc->Script(std::string("GET ") + kGroupPath, {fakezve::Document(group), fakezve::ErrorDocument(500, {"boom"})});
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  errFile err;
  ASSERT_TRUE(pane.startHost(
      hostLine(*svc, "", "-no-color deployment-group watch -deployment-group-id sdg-1", err.path)));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  pane.keys(">");  // the next fetch fails
  ASSERT_TRUE(pane.endedWith("1\n"));
  // The fetch reports the error itself, then the command wraps it once more and puts the service's
  // text on a line of its own. The file keeps both apart from what the pane shows.
  EXPECT_EQ(err.text(),
            "Error fetching deployment group: boom\n"
            "Error watching deployment group: error fetching deployment group watch config:\n boom\n");
}

TEST_F(E2EDeploymentCommands, GroupWatchOfNamesThatDoNotResolveStartsNoLiveView) {
  addNamedGroup();
  // No tmux is needed: the command fails while it resolves the name, before it would take over a
  // screen, so a captured run is enough.
  auto r = run(with({"-no-color", "deployment-group", "watch", "-deployment-group-name", "nope"}, kNames));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\nError: Failed to resolve deployment group\n\n"
            "Failed to get deployment group 'nope' in stack 'web': failed to get deployment group: resource not found\n"
            "Error watching deployment group: Failure! Could not watch deployment group\n");
  // The lookup of the group is the last request, so no runs were asked for after it failed.
  EXPECT_EQ(asked().back(), "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups/nope");
}

TEST_F(E2EDeploymentCommands, RunWatchReadsThreeThingsPerFetchAndPages) {
  NEED_TMUX();
  // The run names sdg-1 as its group, and that is how the watch knows which group to read.
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  addSteps(25, "running");
  // The steps' statuses change between the fetches.
  std::vector<json::Value> page2 = {fakezve::DeploymentStepResource("sds-21", "running", "plan")};
  svc->Script(std::string("GET ") + kStepsPath,
              {fakezve::ListDocument({fakezve::DeploymentStepResource("sds-1", "queued", "plan")},
                                     {.current = 1, .pages = 2, .total = 21}),
               fakezve::ListDocument(page2, {.current = 2, .pages = 2, .total = 21}),
               fakezve::ListDocument({fakezve::DeploymentStepResource("sds-1", "completed", "plan")},
                                     {.current = 1, .pages = 2, .total = 21})});
  // The three scripted replies are used in order, one for each fetch: "queued" on page 1, step 21
  // on page 2, then page 1 again with "completed". The 25 steps added above are not what the
  // screen shows here.
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "-no-color deployment-run watch -deployment-run-id sdr-1")));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  EXPECT_THAT(pane.screen(), HasSubstr("Queued"));
  // "sds-21" is on the second page alone and "Completed" in the last reply alone, so each wait
  // proves that a new fetch was drawn.
  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("sds-21"));
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("Completed"));
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
  // These locals hide the fixture's run and group. They are the log entries of one fetch: the run,
  // its group, then a page of steps.
  const std::string run = std::string("GET ") + kRunPath, group = std::string("GET ") + kGroupPath,
                    steps = std::string("GET ") + kStepsPath + "?page%5Bnumber%5D=";
  // Nine requests for three fetches. The steps are asked for without a page size, unlike the runs
  // in the group's watch.
  EXPECT_THAT(asked(), ElementsAre(run, group, steps + "1", run, group, steps + "2", run, group, steps + "1"));
}

TEST_F(E2EDeploymentCommands, ARunWatchIntoAPipePrintsItsFrameOnceAndEndsWithZero) {
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  addSteps(25, "running");
  // run captures the output, so it is no terminal, and the watch ends by itself without a key.
  auto r = run({"-no-color", "deployment-run", "watch", "-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Deployment Run: 'sdr-1'"));
  // With 25 steps and 20 to a page, the frame ends at step 20. The quotes belong to the text
  // looked for and keep the match to the whole id.
  EXPECT_THAT(r.out, HasSubstr("'sds-20'"));
  EXPECT_THAT(r.out, Not(HasSubstr("'sds-21'")));
  // This is the sequence that switches a terminal to its alternate screen; it would be noise in a
  // pipe.
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b[?1049h")));  // no live screen
  EXPECT_EQ(r.err, "");
  const std::string steps = std::string("GET ") + kStepsPath + "?page%5Bnumber%5D=1";
  EXPECT_THAT(asked(), ElementsAre(std::string("GET ") + kRunPath, std::string("GET ") + kGroupPath, steps));
}

TEST_F(E2EDeploymentCommands, RunWatchWhoseGroupCannotBeReadWritesItTwiceAndEndsWithOne) {
  NEED_TMUX();
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  addSteps(2, "running");
  // The group is the second of the three reads, so the run has been read already and the steps
  // have not.
  svc->Script(std::string("GET ") + kGroupPath, {fakezve::ErrorDocument(500, {"boom"})});
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  errFile err;
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "-no-color deployment-run watch -deployment-run-id sdr-1", err.path)));
  ASSERT_TRUE(pane.endedWith("1\n"));
  // Once through the standard-stream service (one write), once on the
  // call's error stream; the two travel apart, so the first may land
  // anywhere in the second.
  const std::string text = err.text();
  // The line that may turn up anywhere. It has the same text as the first of callLines, so the
  // position of one copy cannot tell which of the two it is.
  const std::string processLine = "Error fetching deployment group: boom\n";
  const std::string callLines =
      "Error fetching deployment group: boom\n"
      "Error watching deployment run: error fetching deployment run watch config:\n boom\n";
  bool found = false;
  // Takes out one occurrence at a time and compares the rest with callLines. If the file holds the
  // line twice and then the closing two lines, removing the first copy leaves callLines and the
  // search ends. Moving on by a single byte finds each further occurrence, and npos ends the loop
  // with found still false.
  for (size_t at = text.find(processLine); at != std::string::npos && !found; at = text.find(processLine, at + 1)) {
    found = text.substr(0, at) + text.substr(at + processLine.size()) == callLines;
  }
  EXPECT_TRUE(found) << text;
  // The failed read of the group ends the fetch, so the steps are not requested.
  EXPECT_TRUE(svc->RequestsTo(kStepsPath).empty());
}

TEST_F(E2EDeploymentCommands, RunWatchWithoutAnIdAsksNothing) {
  // The missing flag is found before a screen or a request is needed, which is why this works
  // without tmux.
  auto r = run({"-no-color", "deployment-run", "watch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\nError: Missing required flag `-deployment-run-id`\n\n"
            "Please provide the `-deployment-run-id` flag with the ID of the deployment run you want to watch.\n");
  EXPECT_TRUE(asked().empty());
}

TEST_F(E2EDeploymentCommands, WatchesOnAFaultOfTheService) {
  NEED_TMUX();
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  addSteps(2, "running");
  struct command {
    // The command line is one string here, because hostLine builds a line for the pane's shell,
    // while run takes a list. fetchLine starts the error text and watchLine introduces the second
    // report.
    std::string args, path, fetchLine, watchLine;
  };
  // Each watch fails at different reads. The group read of the run watch is not in the table: its
  // error is written twice, so it does not fit the check that follows and has a test above.
  const std::vector<command> commands = {
      {"deployment-group watch -deployment-group-id sdg-1", kGroupPath, "Error fetching deployment group: ",
       "Error watching deployment group: error fetching deployment group watch config:\n "},
      {"deployment-group watch -deployment-group-id sdg-1", kRunsPath, "Error fetching deployment runs: ",
       "Error watching deployment group: error fetching deployment group watch config:\n "},
      {"deployment-run watch -deployment-run-id sdr-1", kRunPath, "Error fetching deployment run: ",
       "Error watching deployment run: error fetching deployment run watch config:\n "},
      {"deployment-run watch -deployment-run-id sdr-1", kStepsPath, "Error fetching deployment steps: ",
       "Error watching deployment run: error fetching deployment run watch config:\n "},
  };
  // One pane serves all combinations, so each command has to be finished, with awaitDone, before
  // the next startHost.
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  for (const auto& c : commands) {
    for (const auto& f : faults()) {
      const std::string what = c.args + " " + c.path + " / " + f.name;
      svc->ClearRequests();
      svc->Script(c.path, f.replies);
      // Made anew for each run, so the file holds the errors of this run alone.
      errFile err;
      ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "-no-color " + c.args, err.path))) << what;
      // Here the watch starts in spite of the two refusals and is ended with q. The error file
      // must stay empty: the repeats are not reported.
      if (f.name == "429 twice") {
        ASSERT_TRUE(pane.awaitOutput("Press q to quit")) << what;
        pane.keys("q");
        ASSERT_TRUE(pane.awaitDone()) << what;
        EXPECT_EQ(pane.file("exit"), "0\n") << what;
        EXPECT_EQ(err.text(), "") << what;
        EXPECT_EQ(svc->RequestsTo(c.path).size(), 3u) << what;
        continue;
      }
      ASSERT_TRUE(pane.awaitDone()) << what;
      EXPECT_EQ(pane.file("exit"), "1\n") << what;
      EXPECT_EQ(pane.file("after"), pane.file("before")) << what;
      // rfind with position 0 can match at the beginning and nowhere else, so this is a test for a
      // prefix.
      EXPECT_EQ(err.text().rfind(c.fetchLine + f.text, 0), 0u) << what << ": " << err.text();
      // The same service text has to appear twice, first after the fetch line and then in the
      // command's own closing report.
      EXPECT_THAT(err.text(), HasSubstr(c.watchLine + f.text)) << what;
    }
  }
}

TEST_F(E2EDeploymentCommands, ACancelledWatchEndsBeforeItsFirstRefresh) {
  NEED_TMUX();
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  addSteps(2, "running");
  struct command {
    std::string args;
    // A group's watch reads the group and its runs, a run's watch reads the run, its group and the
    // steps.
    size_t reads;  // the requests of one fetch
  };
  const std::vector<command> commands = {
      {"deployment-group watch -deployment-group-id sdg-1", 2},
      {"deployment-run watch -deployment-run-id sdr-1", 3},
  };
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  for (const auto& c : commands) {
    svc->ClearRequests();
    // The second argument goes to the host, not to the command: it cancels the call after one
    // second, and no key is sent to the pane.
    ASSERT_TRUE(pane.startHost(hostLine(*svc, "-cancel-after 1s", c.args))) << c.args;
    ASSERT_TRUE(pane.awaitDone()) << c.args;
    EXPECT_EQ(pane.file("after"), pane.file("before")) << c.args;
    // The probe and one fetch: the call ended with the cancel, before the
    // refresh 3 s after the start.
    EXPECT_EQ(pings(), 1u) << c.args;
    // A refresh would add another full set and double the number, so an exact match shows that the
    // watch stopped after its first fetch.
    EXPECT_EQ(asked().size(), c.reads) << c.args;
  }
}

}  // namespace
