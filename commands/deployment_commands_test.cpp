// The deployment-group and deployment-run commands in process, with the
// real service client against the fake service: what each refresh of a
// live view reads, in which order and with which page size, and what a
// failure in the middle of a watch writes. The live program is the
// stand-in of the view tests, which refreshes on "tick" without waiting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/deployment_group.h"
#include "commands/deployment_run.h"
#include "commands/harness_test_util.h"
#include "commands/table.h"
#include "internal/client/client.h"
#include "internal/format/live_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Pieces are compared exactly, so trimming or dropping empty parts would show here: "a, b,,c" has
// three commas and gives four names, one with a leading space and one empty.
TEST(SplitDeploymentNames, EveryCommaSplitsAndNothingIsTrimmed) {
  struct row {
    std::string in;
    std::vector<std::string> out;
  };
  const std::vector<row> rows = {
      {"a", {"a"}},
      {"a, b,,c", {"a", " b", "", "c"}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
      {" a ", {" a "}},
  };
  // The input is streamed into the message because a failed EXPECT does not stop the loop, and the
  // text tells which row broke.
  for (const auto& r : rows) EXPECT_EQ(commands::splitDeploymentNames(r.in), r.out) << r.in;
}

// What one command left behind. The Meta's error stream and the process's own stderr are kept
// apart because the run watch writes to both.
struct deploymentRan {
  // No test here expects -1, so a code that was never filled in cannot pass for a result.
  int code = -1;
  std::string out, err, processErr;
};

// Each test gets a service, client and program of its own, as gtest builds a new fixture for every
// test. Within one test they are shared by all calls of run, so scripts and frames carry over from
// one command to the next.
class DeploymentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fakezve::Service::Start({.token = "t"});
    ASSERT_TRUE(s.ok()) << s.error().Text();
    svc = std::move(*s);
    auto c = client::NewZVEClient({}, svc->URL(), "", "t");
    ASSERT_TRUE(c.ok()) << c.error().Text();
    api = *c;
    // Creating the client already sends a request. Without this, that request would stand at the
    // front of asked() and break the exact sequences below.
    svc->ClearRequests();  // the probe
  }

  // key ("deployment-run watch") with args on a Meta of its own, its live
  // program the stand-in.
  deploymentRan run(const std::string& key, std::vector<std::string> args) {
    auto out = std::make_shared<commands::testutil::Messages>();
    auto err = std::make_shared<commands::testutil::Messages>();
    auto processErr = std::make_shared<commands::testutil::Messages>();
    // Colour is off so that the frames and errors can be compared as plain text.
    auto parsed = commands::InitFlags({"-no-color"});
    auto meta = commands::NewMeta(context::Context::Background(), {}, out, err, std::move(parsed.Flags));
    meta->ZVEClient = api;
    meta->CommandContext = commands::NewExecutionContext(context::Context::Background(), api, "", "", "");
    // The commands pass Meta's live settings to their view inside Run, so both replacements must
    // be in place before the command runs.
    meta->Live.runProgram = program.func();
    meta->Live.liveTerminal = [](const format::View&) { return true; };  // a terminal at both ends
    auto table = commands::initCommands(meta);
    auto cmd = table.at(key)();
    EXPECT_TRUE(cmd.ok());
    // For any other command the cast gives null, and processErr stays empty. The stream has to be
    // swapped before Run, or the text would go to the stderr of the test itself.
    if (auto* watch = dynamic_cast<commands::DeploymentRunWatch*>(cmd->get())) watch->ProcessStderr = processErr;
    deploymentRan r;
    r.code = (*cmd)->Run(std::move(args));
    r.out = out->joined();
    r.err = err->joined();
    r.processErr = processErr->joined();
    return r;
  }

  // "METHOD path?query" of every request.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    // The query stays percent-encoded, so page[size] reads page%5Bsize%5D. The question mark is
    // added only when there is a query, which lets a plain read match a constant such as kGroup as
    // it is.
    for (const auto& r : svc->Requests()) out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return out;
  }

  // Keeps a ZVE_ADDRESS from the developer's shell out of the tests. As the first member it is set
  // before SetUp runs and restored after the other members are gone.
  testutil::ScopedEnv noAddress{"ZVE_ADDRESS", std::nullopt};
  std::unique_ptr<fakezve::Service> svc;
  std::shared_ptr<client::Client> api;
  format::testutil::fakeProgram program;
};

// These strings serve both as keys for Script and as expected entries of asked(), so they must
// keep the "METHOD path" form without a query.
const char kGroup[] = "GET /api/v2/stack-deployment-groups/sdg-1";
const char kGroupRuns[] = "GET /api/v2/stack-deployment-groups/sdg-1/stack-deployment-runs";
const char kRun[] = "GET /api/v2/stack-deployment-runs/sdr-1";
const char kRunSteps[] = "GET /api/v2/stack-deployment-runs/sdr-1/stack-deployment-steps";

TEST_F(DeploymentCommands, TheGroupWatchReadsTheGroupAndTenRunsOnEachRefresh) {
  json::Value group = fakezve::DeploymentGroupResource("sdg-1", "g", "pending", "stc-1");
  std::vector<json::Value> runs = {fakezve::DeploymentRunResource("sdr-1", "pending", "sdg-1"),
                                   fakezve::DeploymentRunResource("sdr-2", "pending", "sdg-1")};
  svc->Script(kGroup, fakezve::StatusReads(group, {"pending", "deploying", "succeeded"}));
  svc->Script(kGroupRuns, fakezve::StatusListReads(runs, {"pending", "deploying", "succeeded"}));
  // The first frame comes from the start and one more from each tick, so two ticks give three
  // frames and use up the three scripted statuses.
  program.script = {"tick", "tick"};
  deploymentRan r = run("deployment-group watch", {"-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(program.interval, std::chrono::seconds(3));
  ASSERT_EQ(program.frames.size(), 3u);
  const std::vector<std::string> statuses = {"Pending", "Deploying", "Succeeded"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_THAT(program.frames[i], HasSubstr("[Configuration Id: stc-1]")) << i;
    EXPECT_THAT(program.frames[i], HasSubstr("sdr-2")) << i;
    EXPECT_THAT(program.frames[i], HasSubstr(statuses[i])) << i;
    // The two other statuses must be missing as well. A frame that mixed a group now "Deploying"
    // with runs still "Pending" from the refresh before would fail here.
    for (size_t j = 0; j < 3; ++j) {
      if (j != i) {
        EXPECT_THAT(program.frames[i], Not(HasSubstr(statuses[j]))) << i;
      }
    }
  }
  const std::string runsPage = std::string(kGroupRuns) + "?page%5Bnumber%5D=1&page%5Bsize%5D=10";
  EXPECT_THAT(asked(), ElementsAre(kGroup, runsPage, kGroup, runsPage, kGroup, runsPage));
}

TEST_F(DeploymentCommands, AFailedRefreshEndsTheGroupWatchWithOne) {
  json::Value group = fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1");
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups", group);
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  // The start reads the good document and the first tick gets the 500. The second tick is there to
  // show that nothing more is drawn after the failure.
  svc->Script(kGroup, {fakezve::Document(group), fakezve::ErrorDocument(500, {"boom"})});
  program.script = {"tick", "tick"};
  deploymentRan r = run("deployment-group watch", {"-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(program.frames.size(), 1u);
  // The same cause appears twice: the page function writes the first line when the read fails, and
  // the second is written once the view has ended with that error.
  EXPECT_EQ(r.err,
            "Error fetching deployment group: boom\n"
            "Error watching deployment group: error fetching deployment group watch config:\n boom\n");

  // A failed read of the runs: its line ends with an empty one.
  svc->Script(kGroupRuns,
              {fakezve::StatusListReads({fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1")}, {"deploying"})
                   .front(),
               fakezve::ErrorDocument(404, {"gone"})});
  // The whole program is replaced, so that the frame kept from the first watch cannot count in the
  // size check below.
  program = {};
  program.script = {"tick"};
  r = run("deployment-group watch", {"-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(program.frames.size(), 1u);
  // The 404 is reported as "resource not found" and its own text "gone" does not appear. The blank
  // line comes from the newline that ends the format for failed run reads.
  EXPECT_EQ(r.err,
            "Error fetching deployment runs: resource not found\n\n"
            "Error watching deployment group: error fetching deployment group watch config:\n resource not found\n");
}

TEST_F(DeploymentCommands, TheRunWatchReadsTheRunItsGroupAndTheStepsOnEachRefresh) {
  json::Value runRes = fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1");
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1"));
  // Replies pair up with the refreshes one by one: the second frame joins a run still deploying
  // with steps already running. The group has no script and keeps one status throughout.
  svc->Script(kRun, fakezve::StatusReads(runRes, {"deploying", "deploying", "succeeded"}));
  std::vector<json::Value> steps = {fakezve::DeploymentStepResource("sds-1", "queued", "plan"),
                                    fakezve::DeploymentStepResource("sds-2", "queued", "apply")};
  svc->Script(kRunSteps, fakezve::StatusListReads(steps, {"queued", "running", "completed"}));
  program.script = {"tick", "tick"};
  deploymentRan r = run("deployment-run watch", {"-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(program.interval, std::chrono::seconds(3));
  ASSERT_EQ(program.frames.size(), 3u);
  const std::vector<std::string> statuses = {"Queued", "Running", "Completed"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_THAT(program.frames[i], HasSubstr("sds-2")) << i;
    EXPECT_THAT(program.frames[i], HasSubstr(statuses[i])) << i;
  }
  // Steps are asked by page number only.
  const std::string stepsPage = std::string(kRunSteps) + "?page%5Bnumber%5D=1";
  // The group can only be asked after the run, whose reply names it, so the order within each
  // refresh is part of what is checked.
  EXPECT_THAT(asked(), ElementsAre(kRun, kGroup, stepsPage, kRun, kGroup, stepsPage, kRun, kGroup, stepsPage));
}

TEST_F(DeploymentCommands, AFailedGroupReadInTheRunWatchIsWrittenTwiceAndEndsWithOne) {
  svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                   fakezve::DeploymentRunResource("sdr-1", "deploying", "sdg-1"));
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1"));
  svc->AddResource("stack-deployment-runs/sdr-1/stack-deployment-steps",
                   fakezve::DeploymentStepResource("sds-1", "running", "plan"));
  svc->Script(kGroup, {fakezve::Document(fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1")),
                       fakezve::ErrorDocument(500, {"boom"})});
  program.script = {"tick", "tick"};
  deploymentRan r = run("deployment-run watch", {"-deployment-run-id", "sdr-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(program.frames.size(), 1u);
  // The process's stderr gets the line about the failed read alone, while the closing line about
  // the watch goes only to the view's error stream.
  EXPECT_EQ(r.processErr, "Error fetching deployment group: boom\n");
  EXPECT_EQ(r.err,
            "Error fetching deployment group: boom\n"
            "Error watching deployment run: error fetching deployment run watch config:\n boom\n");
  // The steps of the failed refresh are not asked.
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-deployment-runs/sdr-1/stack-deployment-steps").size(), 1u);
}

TEST_F(DeploymentCommands, TheRunWatchWithoutAnIdStartsNothing) {
  deploymentRan r = run("deployment-run watch", {});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(program.started);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\nError: Missing required flag `-deployment-run-id`\n\n"
            "Please provide the `-deployment-run-id` flag with the ID of the deployment run you want to watch.\n");
  // The missing flag is found before anything is read, so the service sees no request at all.
  EXPECT_TRUE(svc->Requests().empty());
}

TEST_F(DeploymentCommands, TheGroupListReadsTheConfigurationAndItsSummaryOnce) {
  svc->AddResource("organizations/org/stack-configurations", fakezve::ConfigurationResource("stc-1", "failed", 3));
  // The summary read fails, yet the command still has to end with 0 and show a notice in place of
  // the summary.
  svc->Script("GET /api/v2/stack-configurations/stc-1/stack-diagnostics", {fakezve::ErrorDocument(500, {"boom"})});
  // With 20 groups a page, 21 leave exactly group-21 for page 2, which proves that the third frame
  // is the next page.
  for (int i = 1; i <= 21; ++i) {
    svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                     fakezve::DeploymentGroupResource("sdg-" + std::to_string(i), "group-" + std::to_string(i),
                                                      "succeeded", "stc-1"));
  }
  // The tick reads page 1 again and ">" moves to page 2, so the frames are start, refresh and next
  // page.
  program.script = {"tick", ">"};
  deploymentRan r = run("deployment-group list", {"-configuration-id", "stc-1"});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(program.frames.size(), 3u);
  EXPECT_THAT(program.frames[2], HasSubstr("group-21"));
  // The notice must survive both the refresh and the page change, although the summary was asked
  // for only once.
  for (const auto& f : program.frames) {
    EXPECT_THAT(f, HasSubstr("Configuration status is Failed and diagnostics could not be fetched."));
  }
  const std::string groups = "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups?page%5Bnumber%5D=";
  // Page 1 once to choose the live list, then its start, the refresh and
  // the next page.
  EXPECT_THAT(asked(), ElementsAre("GET /api/v2/stack-configurations/stc-1",
                                   "GET /api/v2/stack-configurations/stc-1/stack-diagnostics",
                                   groups + "1&page%5Bsize%5D=20", groups + "1&page%5Bsize%5D=20",
                                   groups + "1&page%5Bsize%5D=20", groups + "2&page%5Bsize%5D=20"));
}

TEST_F(DeploymentCommands, TheRunListReadsTheGroupOnceAndItsRunsOnEachRefresh) {
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1"));
  // 25 runs do not fit a page of 20, so the list has a second page.
  for (int i = 1; i <= 25; ++i) {
    svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                     fakezve::DeploymentRunResource("sdr-" + std::to_string(i), "succeeded", "sdg-1"));
  }
  program.script = {"tick"};
  deploymentRan r = run("deployment-run list", {"-deployment-group-id", "sdg-1"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The lists refresh every ten seconds, the watches every three.
  EXPECT_EQ(program.interval, std::chrono::seconds(10));
  const std::string runs = std::string(kGroupRuns) + "?page%5Bnumber%5D=1&page%5Bsize%5D=20";
  // The runs are read three times: once to choose the live list, once at its start and once for
  // the tick.
  EXPECT_THAT(asked(), ElementsAre(kGroup, runs, runs, runs));
}

}  // namespace
