// The service commands `list`, `diagnostics` and `deployment-step` through
// the real processes: the test host runs the built plugin, which is pointed
// at a fake of the hosted service in this test process by the request
// metadata "zvc-address" and "zvc-token". Both streams are compared whole,
// with "@timestamp" values replaced, and the fake's request log tells what
// the plugin asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_test_util.h"
#include "tests/e2e/service_test_util.h"
#include "tests/e2e/tmux_test_util.h"
#include "tests/fakezve/fakezve.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using e2e::testutil::hostLine;
using e2e::testutil::stamped;
using E2EServiceCommands = e2e::testutil::ServiceFixture;

// %5B and %5D are "[" and "]", so this asks for page[number]=1 with page[size]=20. The table is
// read in pages of 20, the JSON list further down in pages of 100.
const char kStackListPage1[] = "GET /api/v2/organizations/org/stacks?page%5Bnumber%5D=1&page%5Bsize%5D=20";

// ---- list ----

// The table of `list` over stack-1 … stack-n, with colour or without.
std::string stackTable(int n, bool color) {
  // The spaces around the values are fixed, so a row keeps the header's width of 26 characters per
  // column only while i has one digit: 9 + 7 + 10 for "stack-1". The one caller uses 7 stacks.
  const std::string u = color ? "\x1b[4m" : "", end = color ? "\x1b[0m" : "";
  std::string t = (color ? "\x1b[40m\x1b[1m" + u : "") +
                  "        Stack Name        |         Stack ID         |        Created At        |        Updated At  "
                  "      |" +
                  end + "\n";
  for (int i = 1; i <= n; ++i) {
    t += u + "         stack-" + std::to_string(i) + "          |           st-" + std::to_string(i) +
         "           |    May 01, 2024 10:00    |    May 01, 2024 10:00    |" + end + "\n";
  }
  return t + " \n";
}

const char kListNoOrganization[] =
    "\nError: Missing required flag `-organization-name`\n\n"
    "Please provide the `-organization-name` flag with the name of the target organization.\n"
    "Alternatively, set the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME'.\n"
    "Failure! Could not list stacks\n";
const char kListUnknownProject[] =
    "\nError: Failed to resolve project 'nope': project 'nope' not found in organization 'org'\n\n"
    "Check the `-project-name` value or the ENV VAR 'ZV_STACKS_PROJECT_NAME'.\n"
    "Failure! Could not list stacks\n";
// The same diagnostic as kOneDiagnostic, in its box: the byte triples are the UTF-8 forms of the
// box's top end, side and bottom end. The two bare side lines are what the empty detail leaves.
const char kOneDiagnosticColor[] =
    "\x1b[31m\xe2\x95\xb7\x1b[0m\n"
    "\x1b[31m\xe2\x94\x82\x1b[0m \x1b[31m\x1b[1mError: \x1b[0m\x1b[1msd-1 entry 1\x1b[0m\n"
    "\x1b[31m\xe2\x94\x82\x1b[0m\n"
    "\x1b[31m\xe2\x94\x82\x1b[0m\n"
    "\x1b[31m\xe2\x95\xb5\x1b[0m\n";
const char kOneDiagnostic[] = "\nError: sd-1 entry 1\n\n\n";
// An empty detail is kept as a key with an empty value, and the ID given on the command line is
// repeated under a key of its own.
const char kOneDiagnosticJSON[] =
    "{\"configuration_id\":\"stc-1\",\"diagnostics\":[{\"detail\":\"\",\"severity\":\"error\",\"summary\":\"sd-1 "
    "entry 1\"}],\"format_version\":\"1.0\"}\n";
// Unlike the list texts, these two `-id` refusals end with the diagnostic, and no Failure! line
// follows.
const char kMissingId[] =
    "\nError: Missing required flag `-id`\n\n"
    "Please provide the `-id` flag with either a stack configuration ID (prefix `stc-`) or deployment step ID "
    "(prefix `sds-`).\n";
const char kInvalidId[] =
    "\nError: Invalid value for `-id`\n\n"
    "The `-id` value must start with `stc-` (configuration) or `sds-` (deployment step).\n";
// An artifact line has an empty label, which shows as a bold code followed at once by its reset.
// Without colour nothing but the three leading spaces remains of it.
const char kStepShowColor[] =
    "\x1b[1mDeployment Step:\x1b[0m sds-1\n"
    "\x1b[1mStatus:\x1b[0m \x1b[32m\xe2\x9c\x93\x1b[0m Completed\n"
    "\x1b[1mOperation Type:\x1b[0m plan\n"
    "\x1b[1mArtifacts Available:\x1b[0m \n"
    "\x1b[1m\x1b[0m   - plan-description\n"
    "\x1b[1m\x1b[0m   - plan-debug-log\n";
const char kStepShow[] =
    "Deployment Step: sds-1\n"
    "Status: \xe2\x9c\x93 Completed\n"
    "Operation Type: plan\n"
    "Artifacts Available: \n"
    "   - plan-description\n"
    "   - plan-debug-log\n";
// Compared as text, so the order of the keys counts: here it is not alphabetical, unlike in the
// diagnostics and list documents.
const char kStepShowJSON[] =
    "{\"deployment_step\":{\"id\":\"sds-1\",\"status\":\"completed\",\"operation_type\":\"plan\",\"created_at\":"
    "\"2024-05-01T10:00:00Z\",\"updated_at\":\"2024-05-01T10:02:30Z\"},\"plan_artifacts\":[\"plan-description\","
    "\"plan-debug-log\"],\"format_version\":\"1.0\"}\n";
const char kArtifactsNoFlags[] =
    "\nError: Missing required flag `-deployment-step-id`\n\n"
    "Please provide the `-deployment-step-id` flag with the ID of the deployment step.\n\n"
    "Error: Missing required flag `-artifact-name`\n\n"
    "Please provide the `-artifact-name` flag. Valid values are: plan-description, apply-description, "
    "plan-debug-log, apply-debug-log.\n"
    "Failure! Could not retrieve deployment step artifact\n";

TEST_F(E2EServiceCommands, ListPrintsTheStacksOfTheOrganizationAsATable) {
  // Seven stacks fit on one page of 20, so the table is printed and the command ends. With 21, as
  // in the tests at the end, it turns into a live view.
  addStacks(7);
  for (bool color : {true, false}) {
    // Both runs share one fake, so its log is emptied to let the counts below speak for one run.
    svc->ClearRequests();
    std::vector<std::string> args = {"list", "-organization-name", "org"};
    if (!color) args.insert(args.begin(), "-no-color");
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, stackTable(7, color));
    // The ping is counted apart and is not part of asked(), which is why a single listing request
    // can be the whole of it.
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(asked(), std::vector<std::string>{kStackListPage1});
  }
}

TEST_F(E2EServiceCommands, ListTakesTheOrganizationFromTheMetadataAndTheOptionWins) {
  addStacks(2);
  auto r = run({"list"}, {"zvc-organization=org"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("stack-2"));
  svc->ClearRequests();
  // "other" would show up in the request's path if the metadata won over the option.
  r = run({"list", "-organization-name", "org"}, {"zvc-organization=other"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(asked(), std::vector<std::string>{kStackListPage1});
}

TEST_F(E2EServiceCommands, ListAsJSONStopsAt500StacksWithAnEmptyProject) {
  // 700 stacks would take seven pages of 100. The list stops after the fifth, at 500, and pages 6
  // and 7 are not asked for.
  addStacks(700);
  auto r = run({"list", "-organization-name", "org", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.ok()) << r.out.substr(0, 200);
  EXPECT_EQ(doc->find("stacks")->array().size(), 500u);
  EXPECT_EQ(doc->find("project_id")->as_string(), "");
  EXPECT_EQ(doc->find("organization_name")->as_string(), "org");
  EXPECT_THAT(r.out, HasSubstr("{\"created_at\":\"2024-05-01T10:00:00+02:00\",\"id\":\"st-1\",\"name\":\"stack-1\","));
  std::vector<std::string> want;
  for (int n = 1; n <= 5; ++n) {
    want.push_back("GET /api/v2/organizations/org/stacks?page%5Bnumber%5D=" + std::to_string(n) +
                   "&page%5Bsize%5D=100");
  }
  EXPECT_EQ(asked(), want);
}

TEST_F(E2EServiceCommands, ListNeedsAnOrganizationAndAKnownProject) {
  addStacks(2);
  auto r = run({"-no-color", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kListNoOrganization);
  // The ping comes before the check for an organization, so it is the one request of a run that is
  // refused.
  EXPECT_EQ(pings(), 1u);
  EXPECT_TRUE(asked().empty());

  svc->ClearRequests();
  r = run({"-no-color", "list", "-organization-name", "org", "-project-name", "nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kListUnknownProject);
  // The project name is resolved first, and a failure there ends the command before a stack
  // listing is asked for.
  for (const auto& a : asked()) EXPECT_THAT(a, Not(HasSubstr("/stacks")));

  svc->ClearRequests();
  r = run({"list", "-organization-name", "org", "-project-name", "prj"});
  EXPECT_EQ(r.status, 0) << r.err;
  // back() on an empty vector is undefined, so the test must stop here if nothing was asked.
  ASSERT_FALSE(asked().empty());
  // The name "prj" has become the ID prj-1: the listing is narrowed by filter[project][id], not by
  // name.
  EXPECT_THAT(asked().back(), HasSubstr("filter%5Bproject%5D%5Bid%5D=prj-1"));
}

TEST_F(E2EServiceCommands, ListWithoutATokenAsksNothing) {
  auto r = run({"-no-color", "list", "-organization-name", "org"}, {}, /*token=*/false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Failed to list stacks"));
  EXPECT_THAT(r.err, HasSubstr("Error: error fetching stacks: The QCP Zorvath API token is not set."));
  // Without a token not even the ping goes out. That is why the whole log is checked here and not
  // asked(), which leaves pings out.
  EXPECT_TRUE(svc->Requests().empty());
}

TEST_F(E2EServiceCommands, ListRefusesAnUnknownFlagAndIgnoresWhatFollowsAnArgument) {
  addStacks(2);
  auto r = run({"list", "-x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "invalid arguments: flag provided but not defined: -x\n\n");
  EXPECT_TRUE(asked().empty());

  // "foo" ends the reading of flags, so the -json behind it has no effect and the table is
  // printed.
  r = run({"-no-color", "list", "-organization-name", "org", "foo", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Stack Name"));
}

// ---- diagnostics ----

void addDiagnostics(fakezve::Service& svc, const std::string& owner, int n, const std::string& severity = "error") {
  for (int i = 1; i <= n; ++i) {
    svc.AddResource(owner + "/stack-diagnostics",
                    fakezve::DiagnosticResource("sd-" + std::to_string(i), severity, {severity}));
  }
}

TEST_F(E2EServiceCommands, DiagnosticsReadOnlyTheFirstHundredAndSayWhenThereAreMore) {
  // 150 is past the limit and 100 is exactly on it: a full page that is also the last one must not
  // bring the warning, so its size alone cannot decide.
  addDiagnostics(*svc, "stack-configurations/stc-1", 150);
  addDiagnostics(*svc, "stack-configurations/stc-2", 100);
  auto r = run({"-no-color", "diagnostics", "-id", "stc-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(asked(), std::vector<std::string>{"GET /api/v2/stack-configurations/stc-1/stack-diagnostics?page%5Bnumber%5D=1&page%5Bsize%5D=100"});
  EXPECT_THAT(r.out, HasSubstr("sd-100 entry 1"));
  EXPECT_THAT(r.out, Not(HasSubstr("sd-101 ")));
  size_t warning = r.out.find("Configuration diagnostics may be truncated");
  // npos is the largest size_t, so without this stop a missing warning would pass the comparison
  // after it, which wants the warning below the last entry.
  ASSERT_NE(warning, std::string::npos);
  EXPECT_GT(warning, r.out.find("sd-100 entry 1"));

  r = run({"-no-color", "diagnostics", "-id", "stc-2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("sd-100 entry 1"));
  EXPECT_THAT(r.out, Not(HasSubstr("truncated")));
}

// An empty list of diagnostics at route.
void noDiagnostics(fakezve::Service& svc, const std::string& route) {
  svc.Handle(route, [](const fakezve::Request&) { return fakezve::Document(json::Value::MakeArray()); });
}

TEST_F(E2EServiceCommands, DiagnosticsOfAStepWithoutAny) {
  noDiagnostics(*svc, "GET /api/v2/stack-deployment-steps/sds-1/stack-diagnostics");
  auto r = run({"-no-color", "diagnostics", "-id", "sds-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No diagnostics found.\n");
  EXPECT_EQ(r.err, "");
  // The key tells what kind of ID was given: deployment_step_id for an "sds-" ID, configuration_id
  // for an "stc-" one as in kOneDiagnosticJSON.
  r = run({"diagnostics", "-id", "sds-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"deployment_step_id\":\"sds-1\",\"diagnostics\":[],\"format_version\":\"1.0\"}\n");
}

TEST_F(E2EServiceCommands, DiagnosticsOfErrorSeverityAreContent) {
  addDiagnostics(*svc, "stack-configurations/stc-1", 1);
  for (bool color : {true, false}) {
    std::vector<std::string> args = {"diagnostics", "-id", "stc-1"};
    if (!color) args.insert(args.begin(), "-no-color");
    auto r = run(args);
    // The diagnostics are what was asked for, so they go to standard output and the exit status
    // stays 0 even when their severity is error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, color ? kOneDiagnosticColor : kOneDiagnostic);
    EXPECT_EQ(r.err, "");
  }
  auto r = run({"diagnostics", "-id", "stc-1", "-json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kOneDiagnosticJSON);
}

TEST_F(E2EServiceCommands, DiagnosticsNeedAnIdWithAKnownPrefix) {
  struct row {
    std::vector<std::string> args;
    std::string err;
  };
  // The prefix is compared with its case and its hyphen: "STC-1" and "stc" both fail.
  const std::vector<row> rows = {
      {{}, kMissingId},
      {{"-id", "STC-1"}, kInvalidId},
      {{"-id", "stc"}, kInvalidId},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = {"-no-color", "diagnostics"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    auto got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, r.err);
  }
  EXPECT_TRUE(asked().empty());
  // The prefix alone passes the check. The plugin does not object to the empty rest, and the
  // request goes out with "stc-" as the ID.
  noDiagnostics(*svc, "GET /api/v2/stack-configurations/stc-/stack-diagnostics");
  auto got = run({"diagnostics", "-id", "stc-"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(asked(), std::vector<std::string>{"GET /api/v2/stack-configurations/stc-/stack-diagnostics?page%5Bnumber%5D=1&page%5Bsize%5D=100"});
}

// ---- deployment-step ----

void addPlanStep(fakezve::Service& svc) {
  // The step is added below its run, and the fake also answers for it at
  // /stack-deployment-steps/sds-1, the path that `deployment-step show` uses.
  svc.AddResource("stack-deployment-runs/sdr-1/stack-deployment-steps",
                  fakezve::DeploymentStepResource("sds-1", "completed", "plan",
                                                  {{"plan-description", "/api/v2/x/plan-description"},
                                                   {"plan-debug-log", "/api/v2/x/plan-debug-log"}}));
}

TEST_F(E2EServiceCommands, StepShowInBothForms) {
  addPlanStep(*svc);
  for (bool color : {true, false}) {
    std::vector<std::string> args = {"deployment-step", "show", "-deployment-step-id", "sds-1"};
    if (!color) args.insert(args.begin(), "-no-color");
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, color ? kStepShowColor : kStepShow);
    EXPECT_EQ(r.err, "");
  }
  auto r = run({"deployment-step", "show", "-deployment-step-id", "sds-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStepShowJSON);
  EXPECT_EQ(asked(), (std::vector<std::string>(3, "GET /api/v2/stack-deployment-steps/sds-1")));
}

TEST_F(E2EServiceCommands, StepArtifactsChecksBothFlags) {
  auto r = run({"-no-color", "deployment-step", "artifacts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kArtifactsNoFlags);
  r = run({"-no-color", "deployment-step", "artifacts", "-deployment-step-id", "sds-1", "-artifact-name",
           "Plan-Description"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Invalid `-artifact-name` value"));
  EXPECT_THAT(r.err, HasSubstr("`Plan-Description` is not a valid artifact name. Valid values are: plan-description, "
                               "apply-description, plan-debug-log, apply-debug-log."));
  EXPECT_TRUE(asked().empty());
}

TEST_F(E2EServiceCommands, StepArtifactsWriteTheBodyByteForByte) {
  // Holds what a path meant for text could change: colour tags, a carriage return with and without
  // a line feed, escape sequences, a tab, and no line end at the close.
  const std::string body = "plan: [bold]2 to add[reset]\r\nlone\rreturn \x1b[31mred\x1b]0;title\x07\n\tend";
  svc->Handle("GET /api/v2/stack-deployment-steps/sds-1/artifacts",
              [&](const fakezve::Request&) { return fakezve::Status(200, body); });
  for (bool color : {true, false}) {
    std::vector<std::string> args = {"deployment-step", "artifacts", "-deployment-step-id", "sds-1", "-artifact-name",
                                     "plan-description"};
    if (!color) args.insert(args.begin(), "-no-color");
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, body);  // no markup, no visible controls, no line end added
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(asked(), std::vector<std::string>(
                         2, "GET /api/v2/stack-deployment-steps/sds-1/artifacts?name=plan-description"));
}

// ---- faults ----

using e2e::testutil::faults;

TEST_F(E2EServiceCommands, EveryCommandEndsWithOneOnAFaultOfTheService) {
  // Normal data stands behind the routes, because the "429 twice" fault must end in a normal
  // answer once its scripted replies are used up.
  addStacks(3);
  addPlanStep(*svc);
  addDiagnostics(*svc, "stack-configurations/stc-1", 1);
  svc->Handle("GET /api/v2/stack-deployment-steps/sds-1/artifacts",
              [](const fakezve::Request&) { return fakezve::Status(200, "the plan"); });
  // One row per command form. A failure's text is made of a fixed part, kept here, and the
  // service's own part, which comes from the fault, so the rows need not name the faults.
  struct command {
    std::string name;
    std::vector<std::string> args;
    std::string route;
    std::string okOut;  // a part of the normal output
    // What a failure writes before the service error's text: on standard
    // output ("" for nothing at all) and on standard error.
    std::string failedOut, failedErr;
    bool json;  // standard output holds no document on a failure
    // Set in the last row alone, where the error is worded by the fault's rawText and not by its
    // text.
    bool raw = false;  // the artifact route
  };
  // In the `list -json` row the expected output is JSON inside a JSON string, hence the doubled
  // escapes. The two -json rows differ: `list` writes a diagnostic line and a fixed line on
  // standard error, `show` puts one error object on standard output.
  const std::vector<command> commands = {
      {"list", {"list", "-organization-name", "org"}, "/api/v2/organizations/org/stacks", "stack-3", "",
       "\nError: Failed to list stacks\n\nError: error fetching stacks: failed to list stacks: ", false},
      {"list -json", {"list", "-organization-name", "org", "-json"}, "/api/v2/organizations/org/stacks",
       "\"stack-3\"",
       "\"diagnostic\":{\"detail\":\"Error: {\\\"error\\\": \\\"Failed to fetch stacks: failed to list stacks: ",
       "{\"error\": \"failed to list stacks\"}\n", true},
      {"show", {"deployment-step", "show", "-deployment-step-id", "sds-1"}, "/api/v2/stack-deployment-steps/sds-1",
       "sds-1", "", "Error showing deployment step: failed to fetch deployment step: ", false},
      {"show -json", {"deployment-step", "show", "-deployment-step-id", "sds-1", "-json"},
       "/api/v2/stack-deployment-steps/sds-1", "\"sds-1\"",
       "{\"error\": \"Failed to fetch deployment step: failed to fetch deployment step: ", "", true},
      {"diagnostics", {"diagnostics", "-id", "stc-1"}, "/api/v2/stack-configurations/stc-1/stack-diagnostics",
       "sd-1 entry 1", "", "\nError: Failed to list stack configuration diagnostics\n\nError: ", false},
      {"artifacts",
       {"deployment-step", "artifacts", "-deployment-step-id", "sds-1", "-artifact-name", "plan-description"},
       "/api/v2/stack-deployment-steps/sds-1/artifacts", "the plan", "",
       "Error retrieving deployment step artifact: failed to fetch deployment step artifact: ", false, true},
  };
  for (const auto& c : commands) {
    for (const auto& f : faults()) {
      svc->ClearRequests();
      // The scripted replies are served before the route's normal answer, which takes over when
      // they run out.
      svc->Script(c.route, f.replies);
      std::vector<std::string> args = {"-no-color"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      auto r = run(args);
      std::string what = c.name + " / " + f.name;
      // Two refusals for too many requests are retried, and the third request succeeds, which
      // makes three in the log.
      if (f.name == "429 twice") {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.okOut)) << what;
        EXPECT_EQ(svc->RequestsTo(c.route).size(), 3u) << what;
        continue;
      }
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(svc->RequestsTo(c.route).size(), 1u) << what;  // no retry
      const std::string& text = c.raw ? f.rawText : f.text;
      if (c.failedOut.empty()) {
        EXPECT_EQ(r.out, "") << what;
      } else {
        EXPECT_THAT(r.out, HasSubstr(c.failedOut + text)) << what;
      }
      // A JSON command's standard error holds only its fixed failure line.
      if (!c.failedErr.empty()) {
        EXPECT_THAT(r.err, HasSubstr(c.failedErr + (c.json ? "" : text))) << what;
      }
      if (c.json) {
        // format_version is part of the normal JSON documents, as in kStepShowJSON, so its absence
        // tells that no result was written beside the error.
        EXPECT_THAT(r.out, Not(HasSubstr("format_version"))) << what;
      }
    }
  }
}

TEST_F(E2EServiceCommands, AJSONListFailingOnItsThirdPageWritesNothingToTheOutput) {
  std::vector<json::Value> page;
  for (int i = 1; i <= 100; ++i) {
    page.push_back(fakezve::StackResource({.id = "st-" + std::to_string(i), .name = "stack-" + std::to_string(i)}));
  }
  // Shared between the handler, which the fake keeps, and the test, which reads the final count.
  // Atomic, because requests are served while the test waits in run().
  auto calls = std::make_shared<std::atomic<int>>(0);
  svc->Handle("GET /api/v2/organizations/org/stacks", [page, calls](const fakezve::Request&) {
    // The count doubles as the page number, which holds as long as the pages are asked for in
    // order and once each.
    int n = ++*calls;
    // Two full pages have been read by now. They must not appear in the output, since the JSON
    // document is written whole or not at all.
    if (n == 3) return fakezve::ErrorDocument(500, {"boom"});
    return fakezve::ListDocument(page, {.current = n, .pages = 5, .total = 500});
  });
  auto r = run({"-no-color", "list", "-organization-name", "org", "-json"});
  EXPECT_EQ(r.status, 1);
  // No document, only the diagnostic's JSON line, then the failure line.
  EXPECT_EQ(stamped(r.out),
            "{\"@level\":\"error\",\"@message\":\"Error: Failed to list stacks\",\"@module\":\"zorvath.stacks.ui\","
            "\"@timestamp\":\"T\",\"diagnostic\":{\"detail\":\"Error: {\\\"error\\\": \\\"Failed to fetch stacks: "
            "failed to list stacks: boom\\\"}\",\"severity\":\"error\",\"summary\":\"Failed to list stacks\"}}\n");
  EXPECT_EQ(r.err, "{\"error\": \"failed to list stacks\"}\n");
  // The 500 is not tried again and no fourth page is read.
  EXPECT_EQ(calls->load(), 3);
}

// A service that keeps announcing a next page ends the JSON list and the
// project lookup all the same: at the first empty page, or at once when it
// names the page just read as the next one. The list then holds what the
// pages gave, as after a last page.
TEST_F(E2EServiceCommands, PagesWithoutEndEndTheJSONListAndTheProjectLookup) {
  addStacks(7);
  const std::string stacks = "GET /api/v2/organizations/org/stacks?page%5Bnumber%5D=";
  const std::string projects = "GET /api/v2/organizations/org/projects?filter%5Bnames%5D=pr&page%5Bnumber%5D=";
  // With endless a next page is announced each time, so page 2 is asked for and, being empty, ends
  // the reading. With same, page 1 names itself and one request is enough.
  for (auto [next, pages] : {std::pair{fakezve::NextPage::endless, 2}, std::pair{fakezve::NextPage::same, 1}}) {
    const std::string what = next == fakezve::NextPage::endless ? "endless" : "same";
    svc->SetListShape("organizations/org/stacks", {.next = next});
    svc->SetListShape("organizations/org/projects", {.next = next});
    svc->ClearRequests();
    auto r = run({"list", "-organization-name", "org", "-json"});
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err, "") << what;
    auto doc = json::Parse(r.out);
    ASSERT_TRUE(doc.ok()) << what << ": " << r.out.substr(0, 200);
    // Seven, not fourteen: the page that names itself is not read into the list twice.
    EXPECT_EQ(doc->find("stacks")->array().size(), 7u) << what;
    std::vector<std::string> want;
    for (int n = 1; n <= pages; ++n) want.push_back(stacks + std::to_string(n) + "&page%5Bsize%5D=100");
    EXPECT_EQ(asked(), want) << what;

    // "prj" is a near miss of "pr" on the first page of the search.
    svc->ClearRequests();
    // The near miss is not accepted, so the lookup goes on through the announced pages and only
    // then fails.
    r = run({"-no-color", "list", "-organization-name", "org", "-project-name", "pr"});
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.err,
              "\nError: Failed to resolve project 'pr': project 'pr' not found in organization 'org'\n\n"
              "Check the `-project-name` value or the ENV VAR 'ZV_STACKS_PROJECT_NAME'.\n"
              "Failure! Could not list stacks\n")
        << what;
    want.clear();
    for (int n = 1; n <= pages; ++n) want.push_back(projects + std::to_string(n));
    EXPECT_EQ(asked(), want) << what;
  }
}

// ---- the live list ----

TEST_F(E2EServiceCommands, AListOfMoreThanOnePageIsLive) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  addStacks(21);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());

  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "list -organization-name org")));
  // The screen is read after this text has arrived, or the pane might still show a page that is
  // not fully drawn.
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("stack-20"));
  EXPECT_THAT(screen, Not(HasSubstr("stack-21")));

  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("stack-21"));
  EXPECT_THAT(pane.screen(), HasSubstr("< to go to previous page"));
  // "Q" is not "q": the list is still there for the "<" after it.
  pane.keys("Q");
  // Had "Q" quit the view, this key would reach no list and the page with "stack-20" would not
  // come back.
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("> to go to next page"));
  EXPECT_THAT(pane.screen(), HasSubstr("stack-20"));

  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));

  // The same pane is used for a second start, to show that Ctrl-C ends the view with 0 just as "q"
  // does.
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "list -organization-name org")));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST_F(E2EServiceCommands, ACancelledLiveListEndsAtOnceAndThePluginServesTheNextCall) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  // Again more than one page, since a list that fits on one page ends by itself and leaves nothing
  // to cancel.
  addStacks(21);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  // The first call is cancelled a second after it started; the second one
  // runs on the same plugin until "q".
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "-cancel-after 1s -calls 2", "list -organization-name org")));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  ASSERT_TRUE(pane.awaitOutput("\x1b[?1049h"));  // the second call's live list
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
  // Nothing was asked after the cancel: the first call ended with it, long
  // before its first refresh.
  std::vector<std::string> paths;
  for (const auto& r : svc->Requests()) paths.push_back(r.path);
  // (The view reads page 1 once to see that there is a next page, then
  // the live list starts on it.)
  const std::string list = "/api/v2/organizations/org/stacks";
  // Three requests per call and two calls give six paths. A refresh in either call would add a
  // path and fail the comparison. The outer parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/v2/ping", list, list, "/api/v2/ping", list, list}));
}

}  // namespace
