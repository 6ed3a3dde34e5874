// The migrate group, migrate prepare-manifest and migrate validate-manifest
// end to end: the built plugin, run by the test host in a fresh working
// directory, reads workspaces, variables and states from the fake hosted
// service (a second instance plays a foreign download host) and writes the
// manifest and state files.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/fakezve/workspaces.h"
#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"
#include "tools/zvhost/host.h"

namespace {

namespace fs = std::filesystem;
using e2e::testutil::lines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The states of a and b differ in serial and lineage, so a test that compares whole files notices
// when one workspace's state lands in the other's file. The final newline is part of the
// comparison too: the download has to keep the bytes as served.
const char kStateA[] = "{\"version\":4,\"zorvath_version\":\"1.9.0\",\"serial\":3,\"lineage\":\"a\"}\n";
const char kStateB[] = "{\"version\":4,\"zorvath_version\":\"1.9.0\",\"serial\":9,\"lineage\":\"b\"}\n";

// What one plugin call produced: out and err are its output responses joined in order of arrival.
// An exit of -1 fits neither the tests that expect 0 nor those that expect 1, so a plugin that did
// not start fails both.
struct PrepareOutcome {
  std::string out, err;
  int exit = -1;  // the call's exit code; -1 without one
};

// mode as the file-creation mask, which the plugin inherits, leaves it.
unsigned masked(unsigned mode) {
  // The mask can only be read by setting it, so it is set to 0 and put back at once; a file
  // created by another thread between the two calls would get no mask. With a mask of 022, 0755
  // stays 0755; with 077 it becomes 0700.
  mode_t u = ::umask(0);
  ::umask(u);
  return mode & ~unsigned(u);
}

// The mask 07777 drops the file type from st_mode and keeps the permission, set-id and sticky
// bits. A path that cannot be read gives 0, which matches none of the modes expected here, so a
// missing file fails the comparison.
unsigned modeOf(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each of want in text, one after the other.
void expectInOrder(const std::string& text, const std::vector<std::string>& want, const std::string& name) {
  // The next search starts at the last hit itself, not behind it, so two wanted texts may overlap
  // or share a start. A text that is not found leaves the position alone, and the later ones are
  // still looked for and reported in the same run.
  size_t at = 0;
  for (const auto& w : want) {
    size_t found = text.find(w, at);
    EXPECT_NE(found, std::string::npos) << name << ": " << w << " in\n" << text;
    if (found != std::string::npos) at = found;
  }
}

// Both services and the working directory belong to one test and start anew for the next. A test
// that needs a clean service within its own loop replaces svc; run() takes the address from svc at
// each call, so the plugin then talks to the new one.
class E2EMigratePrepare : public ::testing::Test {
 protected:
  // A fatal failure in here makes the test framework skip the test body, so the tests use svc and
  // foreign without checking them.
  void SetUp() override {
    auto s = fakezve::Service::Start({.token = "T"});
    ASSERT_TRUE(s.ok());
    svc = std::move(*s);
    auto f = fakezve::Service::Start({.foreign = true});
    ASSERT_TRUE(f.ok());
    foreign = std::move(*f);
  }

  // Workspace a (variables of every kind, state on the service's own host)
  // and b (no variables, state on the foreign host).
  void twoWorkspaces() {
    // The golden manifest is compared byte for byte with what these variables give, so a change to
    // a name, value or flag here may need the same change in the golden file. ZV_VAR_ with nothing
    // behind the prefix is the edge case among the environment variables.
    fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "a"},
                          {fakezve::VariableResource("var-1", "zone", "z1", "zorvath"),
                           fakezve::VariableResource("var-2", "ZV_VAR_region", "eu", "env"),
                           fakezve::VariableResource("var-3", "ZV_VAR_", "bare", "env"),
                           fakezve::VariableResource("var-4", "password", "hidden", "zorvath", true),
                           fakezve::VariableResource("var-5", "tags", "{team = \"x\"}", "zorvath", false, true),
                           fakezve::VariableResource("var-6", "ZVC_AWS_PROVIDER_AUTH", "true", "env"),
                           fakezve::VariableResource("var-7", "ZVC_AWS_RUN_ROLE_ARN", "arn:aws:iam::1:role/r", "env"),
                           fakezve::VariableResource("var-8", "AWS_REGION", "eu-west-1", "env")},
                          *svc, kStateA);
    // With b's state on the other host, one prepare run shows both sides of the token rule: a's
    // download carries it and b's does not.
    fakezve::AddWorkspace(*svc, {.id = "ws-b", .name = "b"}, {}, *foreign, kStateB);
  }

  // One call of args (global options included) with the service's address
  // and token, the plugin started with env (after the gate's "true").
  PrepareOutcome run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
              const std::function<void(zvhost::Host&)>& during = nullptr, bool gate = true,
              const std::function<void(zvhost::Host&)>& after = nullptr) {
    // Starts a plugin process for this one call, connects, announces an engine under new ids and
    // executes args under the same ids. A host that cannot start is reported and the outcome
    // returned as it is, with exit -1, since nothing after that point could work without it.
    PrepareOutcome o;
    zvhost::Options opts;
    opts.plugin = e2e::testutil::zvstacks();
    opts.mux = e2e::testutil::muxOn();
    // Emptied so that settings in the shell that runs the tests do not reach the plugin, which
    // inherits its environment. The address and token it is to use travel with the call instead.
    opts.env = {{"ZVE_ADDRESS", ""}, {"ZVE_TOKEN", ""}, {"ZVE_HOSTNAME", ""}};
    if (gate) opts.env.emplace_back("ZV_STACKS_MIGRATE_EXPERIMENTAL", "true");
    // Must stay behind the gate's entry: a test that passes ZV_STACKS_MIGRATE_EXPERIMENTAL as
    // "TRUE" gets "true" first and "TRUE" after it, and the plugin sees "TRUE".
    opts.env.insert(opts.env.end(), env.begin(), env.end());  // later entries win
    auto host = zvhost::Host::Start(opts);
    EXPECT_TRUE(host.ok()) << host.error().Text();
    if (!host.ok()) return o;
    EXPECT_TRUE((*host)->Connect().ok());
    auto ids = (*host)->NextIds();
    EXPECT_TRUE((*host)->AnnounceEngine(ids).ok());
    std::thread side;
    // Execute blocks until the call ends, so whatever has to happen in the middle of it needs a
    // thread of its own. The thread uses locals of this method by reference and is joined before
    // they go away.
    if (during) side = std::thread([&] { during(**host); });
    auto call = (*host)->Execute(args, {{"zvc-address", svc->URL()}, {"zvc-token", "T"}}, ids);
    if (side.joinable()) side.join();
    // Output comes as a series of responses, so a line may be spread over several; they are joined
    // before anything is compared.
    for (const auto& r : call.responses) {
      if (r.has_stdout()) o.out += r.stdout();
      if (r.has_stderr()) o.err += r.stderr();
    }
    if (call.exit_code.has_value()) o.exit = *call.exit_code;
    // Runs before the shutdown because it may send further calls to the same plugin process, as
    // the cancellation test does.
    if (after) after(**host);
    (*host)->Shutdown();
    (void)(*host)->WaitExit(std::chrono::seconds(30));
    return o;
  }
  // The fixed words go in front of args, which keeps flags ahead of the workspace ids. Colour is
  // off because the tests compare plain text, some of it exactly.
  PrepareOutcome prepare(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), {"-no-color", "migrate", "prepare-manifest"});
    return run(args, std::move(env));
  }
  PrepareOutcome validate(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), {"-no-color", "migrate", "validate-manifest"});
    return run(args, std::move(env));
  }

  // The state of in decides, not that of ss: inserting an empty file's buffer sets the fail bit on
  // ss, while in fails only if the file could not be opened. An empty file therefore reads as ""
  // and an absent one as "<missing>".
  std::string read(const std::string& rel) const {
    std::ifstream in(wd.Path() / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return in ? ss.str() : "<missing>";
  }
  // Requests to the workspace reads, of any workspace.
  size_t workspaceReads() const {
    // The prefix also covers what lies below a workspace, such as /api/v2/workspaces/ws-a/vars and
    // its current-state-version. State downloads under /state/ are not counted.
    size_t n = 0;
    for (const auto& r : svc->Requests()) n += r.path.starts_with("/api/v2/workspaces/") ? 1 : 0;
    return n;
  }

  // Before the working directory changes: the golden files' directory.
  const fs::path testdata = fs::current_path() / "testdata" / "prepare-manifest";
  // Members are initialised in the order of their declaration, so this has to stay below testdata,
  // which needs the directory the test program was started in. Destruction runs the other way: the
  // services stop before the working directory object goes.
  testutil::ScopedWorkDir wd{"migrate-prepare"};
  std::unique_ptr<fakezve::Service> svc, foreign;
};

// ---- the gate and the group ----

TEST_F(E2EMigratePrepare, OnlyExactlyTrueOpensTheGroup) {
  // Values close to "true" that must not pass: empty, another letter case, another usual spelling
  // of yes, and a leading blank, which shows that the value is not trimmed before it is compared.
  for (const char* value : {"", "TRUE", "1", " true"}) {
    PrepareOutcome o = run({"-no-color", "migrate"}, {{"ZV_STACKS_MIGRATE_EXPERIMENTAL", value}});
    EXPECT_EQ(o.exit, 1) << value;
    EXPECT_THAT(o.out, Not(HasSubstr("Subcommands:\n  prepare-manifest"))) << value;
    EXPECT_THAT(o.err, Not(HasSubstr("Experimental migrate commands enabled"))) << value;
  }
  {
    // Leaving the entry out of the host's options is not enough, since the plugin would inherit
    // the variable from this process; it is removed here for the length of the block.
    testutil::ScopedEnv unset("ZV_STACKS_MIGRATE_EXPERIMENTAL", std::nullopt);
    PrepareOutcome o = run({"-no-color", "migrate", "prepare-manifest", "ws-a"}, {}, nullptr, false);
    EXPECT_EQ(o.exit, 1);
    EXPECT_THAT(o.err, Not(HasSubstr("Experimental migrate commands enabled")));
    EXPECT_EQ(workspaceReads(), 0u);
  }
  // No subcommand and an unknown one end alike: the notice that the group is enabled on standard
  // error, the help on standard output and exit code 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-no-color", "migrate"}, std::vector<std::string>{"-no-color", "migrate", "x", "y"}}) {
    PrepareOutcome o = run(args);
    EXPECT_EQ(o.exit, 1);
    EXPECT_THAT(o.err, HasSubstr("Experimental migrate commands enabled"));
    EXPECT_THAT(o.out, HasSubstr("Usage: zorvath stacks [global options] migrate <subcommand>\n\nSubcommands:\n"
                                 "  prepare-manifest   Prepare a migrate manifest from QCP Zorvath workspaces.\n"));
    EXPECT_THAT(o.out, HasSubstr("  ZV_STACKS_MIGRATE_EXPERIMENTAL=true  Enable the migrate command group.\n"));
  }
}

// ---- prepare-manifest ----

TEST_F(E2EMigratePrepare, TwoWorkspacesBecomeAManifestWithTheirStates) {
  twoWorkspaces();
  // The manifest's directory m is the base for the default directories and the states, which is
  // why the paths below start with m/. In the output both workspaces are verified before the first
  // download starts.
  PrepareOutcome o = prepare({"-migrate-manifest", "m/migrate-manifest.json", "ws-a", "ws-b"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out,
            "Workspace \"a\" (ws-a) verified\n"
            "Workspace \"b\" (ws-b) verified\n"
            "State downloaded for workspace \"a\" (ws-a)\n"
            "State downloaded for workspace \"b\" (ws-b)\n"
            "✓ Manifest written to m/migrate-manifest.json\n");
  EXPECT_EQ(o.err, "");

  EXPECT_EQ(read("m/zvstates/a.zvstate"), kStateA);
  EXPECT_EQ(read("m/zvstates/b.zvstate"), kStateB);
  // Compared with 0600 outright and not through masked(): a usual mask such as 022 would leave a
  // 0644 file readable by others. The directories below do follow the mask.
  EXPECT_EQ(modeOf(wd.Path() / "m/zvstates/a.zvstate"), 0600u);
  for (const char* dir : {"m/source-config", "m/stack-config", "m/zvstackstates", "m/zvstates"}) {
    EXPECT_TRUE(fs::is_directory(wd.Path() / dir)) << dir;
    EXPECT_EQ(modeOf(wd.Path() / dir), masked(0755)) << dir;
  }
  // It holds variable values in clear: for its owner only.
  EXPECT_EQ(modeOf(wd.Path() / "m/migrate-manifest.json"), 0600u);
  // testdata is an absolute path taken before the directory change, so it still leads to the
  // golden file. If that cannot be opened, want stays empty and the comparison fails.
  std::ifstream golden(testdata / "migrate-manifest.json", std::ios::binary);
  std::stringstream want;
  want << golden.rdbuf();
  EXPECT_EQ(read("m/migrate-manifest.json"), want.str());

  // The token went to the service's own host only.
  auto own = svc->RequestsTo("/state/ws-a");
  // One request exactly, which also rules out a second download of the same state. The check is
  // fatal because the next line indexes the list.
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].Header("Authorization"), "Bearer T");
  auto other = foreign->RequestsTo("/state/ws-b");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0].HasHeader("Authorization"));

}

// One workspace passes through the three stages in order, verified, downloaded, manifest written,
// and each gives one line. The arrays keys and types are matched to the lines by position.
TEST_F(E2EMigratePrepare, JSONEventsOneALineWithSortedKeys) {
  twoWorkspaces();
  const std::string abs = (wd.Path() / "elsewhere/src").string();
  PrepareOutcome o = prepare({"-json", "-source-config", abs, "-migrate-manifest", "m/migrate-manifest.json", "ws-b"});
  ASSERT_EQ(o.exit, 0) << o.err;
  auto got = lines(o.out);
  // Fatal, since i below also indexes keys and types, which have three entries each.
  ASSERT_EQ(got.size(), 3u) << o.out;
  const std::vector<std::vector<std::string>> keys = {
      {"@level", "@message", "@module", "@timestamp", "type", "workspace_id", "workspace_name"},
      {"@level", "@message", "@module", "@timestamp", "state_path", "type", "workspace_id", "workspace_name"},
      {"@level", "@message", "@module", "@timestamp", "manifest_path", "type"},
  };
  const std::vector<std::string> types = {"prepare_manifest_workspace_verified", "prepare_manifest_state_downloaded",
                                          "prepare_manifest_success"};
  for (size_t i = 0; i < got.size(); i++) {
    auto v = json::Parse(got[i]);
    ASSERT_TRUE(v.ok()) << got[i];
    std::vector<std::string> names;
    for (const auto& [k, _] : v->object()) names.push_back(k);
    EXPECT_EQ(names, keys[i]) << got[i];  // in byte order, no "format_version"
    EXPECT_EQ(v->find("type")->as_string(), types[i]);
  }
  // The path is relative to the manifest's directory, not to the working directory: with the
  // manifest in m, this names m/zvstates/b.zvstate.
  EXPECT_EQ(json::Parse(got[1])->find("state_path")->as_string(), "./zvstates/b.zvstate");
  // An absolute source configuration is made where it is named.
  EXPECT_TRUE(fs::is_directory(abs));
  // A relative path would be made below the manifest's directory m; an absolute one must not be
  // joined to it.
  EXPECT_FALSE(fs::exists(wd.Path() / "m/elsewhere"));
  // Without input values the manifest has the usual mode.
  EXPECT_EQ(modeOf(wd.Path() / "m/migrate-manifest.json"), masked(0644));
  // b has no variables, so the list is there but empty. This is also what allows the usual mode
  // just checked, where the manifest with values had 0600.
  EXPECT_THAT(read("m/migrate-manifest.json"), HasSubstr("\"inputs\": []"));
}

TEST_F(E2EMigratePrepare, VerificationReportsEachWorkspacesProblems) {
  struct row {
    std::string name;
    fakezve::WorkspaceSpec ws;
    // All problems of a workspace are expected from one run, in this order, so that a user can
    // mend them together and not one run at a time.
    std::vector<std::string> want;  // in order, on standard error
  };
  // A field a row does not name keeps WorkspaceSpec's default, and the defaults pass verification,
  // as ws-good shows, which sets nothing but id and name. Each row thus fails for the fields it
  // names.
  const std::vector<row> rows = {
      {"unlocked, planned, no permissions",
       {.locked = false, .runStatus = "planned", .readState = false, .readVariables = false},
       {"Workspace is not locked", "currentRunStatus=planned", "Missing permission to read workspace state",
        "Missing permission to read workspace variables"}},
      {"no current run", {.runStatus = ""}, {"currentRunStatus=no current run"}},
      {"no permissions block",
       {.locked = false, .permissions = false},
       {"Workspace is not locked", "Cannot read workspace permissions"}},
  };
  for (const auto& r : rows) {
    // The rows add the same two ids with other settings, so each starts with a service that knows
    // no workspaces and has an empty request list.
    auto s = fakezve::Service::Start({.token = "T"});
    ASSERT_TRUE(s.ok());
    svc = std::move(*s);
    fakezve::WorkspaceSpec bad = r.ws;
    bad.id = "ws-bad";
    bad.name = "bad";
    fakezve::AddWorkspace(*svc, bad, {}, *svc, kStateA);
    fakezve::AddWorkspace(*svc, {.id = "ws-good", .name = "good"}, {}, *svc, kStateA);
    // The failing workspace comes first; in the other order the good one's line would not prove
    // that verification goes on after a failure.
    PrepareOutcome o = prepare({"ws-bad", "ws-good"});
    EXPECT_EQ(o.exit, 1) << r.name;
    // The workspace after the failed one is still verified.
    EXPECT_EQ(o.out, "Workspace \"good\" (ws-good) verified\n") << r.name;
    expectInOrder(o.err, r.want, r.name);
    EXPECT_FALSE(fs::exists(wd.Path() / "migrate-manifest.json")) << r.name;
    EXPECT_TRUE(svc->RequestsTo("/state/ws-good").empty()) << r.name;  // no assembly after a failed verification
  }
}

TEST_F(E2EMigratePrepare, UnsupportedCredentialsAreErrorsNamingTheVariable) {
  fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "a"},
                        {fakezve::VariableResource("v1", "ZVC_OMBREL_BACKED_AWS_AUTH", "true", "env")}, *svc, kStateA);
  fakezve::AddWorkspace(*svc, {.id = "ws-b", .name = "b"},
                        {fakezve::VariableResource("v2", "ZVC_AWS_PROVIDER_AUTH", "true", "env"),
                         fakezve::VariableResource("v3", "ZVC_AWS_APPLY_ROLE_ARN", "arn", "env", true)},
                        *svc, kStateB);
  // Both workspaces are refused in one run for different reasons: a for brokered credentials, b
  // for a role of its own for apply. The first refusal does not keep the second from being
  // reported.
  PrepareOutcome o = prepare({"ws-a", "ws-b"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_THAT(o.err, HasSubstr("Unsupported brokered dynamic provider credentials"));
  EXPECT_THAT(o.err, HasSubstr("Ombrel-backed AWS dynamic provider credentials (detected from the "
                               "\"ZVC_OMBREL_BACKED_AWS_AUTH\" environment variable)"));
  EXPECT_THAT(o.err, HasSubstr("Unsupported plan or apply specific identity"));
  EXPECT_THAT(o.err, HasSubstr("\"ZVC_AWS_APPLY_ROLE_ARN\""));
  EXPECT_FALSE(fs::exists(wd.Path() / "migrate-manifest.json"));
  EXPECT_FALSE(fs::exists(wd.Path() / "zvstates/a.zvstate"));  // refused before its download
}

TEST_F(E2EMigratePrepare, FlagProblemsComeBeforeAnyRequest) {
  struct row {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> want;  // in order
  };
  // Two things to note in the rows. A flag behind the first id is taken as an id, so flags must
  // precede the ids. The last row has two faults, a bad id and a path that needs the home
  // directory, and both are reported in one run, the id first. An empty HOME counts as none. In
  // the second row the opening quote in Got "abc" keeps " ws-abc " from matching.
  const std::vector<row> rows = {
      {"no ids", {}, {}, {"Missing workspace IDs"}},
      {"a bad id among good ones", {" ws-abc ", "abc"}, {}, {"Invalid workspace ID", "Got \"abc\"."}},
      {"-json after the ids is one", {"ws-1", "-json"}, {}, {"Invalid workspace ID", "Got \"-json\"."}},
      {"blank id", {"  "}, {}, {"Empty workspace ID"}},
      {"empty -source-config", {"-source-config", "", "ws-1"}, {}, {"Invalid value for `-source-config`"}},
      {"blank -stack-config", {"-stack-config", " ", "ws-1"}, {}, {"Invalid value for `-stack-config`"}},
      {"home unset",
       {"-source-config", "~/src", "x"},
       {{"HOME", ""}},
       {"Invalid workspace ID", "Failed to expand path for `-source-config`",
        "Could not resolve \"~/src\" against the current user's home directory"}},
  };
  for (const auto& r : rows) {
    // The service is shared by the rows, so the list is emptied for the count below to belong to
    // this row's run.
    svc->ClearRequests();
    PrepareOutcome o = prepare(r.args, r.env);
    EXPECT_EQ(o.exit, 1) << r.name;
    EXPECT_EQ(o.out, "") << r.name;
    expectInOrder(o.err, r.want, r.name);
    EXPECT_EQ(workspaceReads(), 0u) << r.name;
  }
}

TEST_F(E2EMigratePrepare, IdsAreTrimmedAndBlanksKept) {
  fakezve::AddWorkspace(*svc, {.id = "ws-abc", .name = "abc"}, {}, *svc, kStateA);
  // The same blanks are treated in two ways: an id loses them before it is used in a request,
  // while a path keeps them, since a directory may really be called " x ". A path of blanks alone
  // is an error, as the flag test shows.
  PrepareOutcome o = prepare({"-source-config", " x ", " ws-abc "});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(svc->RequestsTo("/api/v2/workspaces/ws-abc").size(), 1u);
  EXPECT_TRUE(fs::is_directory(wd.Path() / " x "));
  auto m = json::Parse(read("migrate-manifest.json"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->find("source_configuration")->as_string(), " x ");
  // Fatal because the next line reads the first entry. One id must give one deployment.
  ASSERT_EQ(m->find("deployments")->array().size(), 1u);
  EXPECT_EQ(m->find("deployments")->array()[0].find("workspace_id")->as_string(), "ws-abc");
}

// State files are named after workspaces, so two workspaces with one file name would overwrite
// each other's state. Names that differ just in letter case count as the same, since some file
// systems do not tell prod.zvstate from Prod.zvstate; naming one workspace twice is the same
// clash.
TEST_F(E2EMigratePrepare, TwoWorkspacesOfOneStateFileAreRefusedBeforeAnyDownload) {
  fakezve::AddWorkspace(*svc, {.id = "ws-prod", .name = "prod"}, {}, *svc, kStateA);
  fakezve::AddWorkspace(*svc, {.id = "ws-dup", .name = "Prod"}, {}, *svc, kStateB);
  for (std::vector<std::string> ids : {std::vector<std::string>{"ws-prod", "ws-dup"}, {"ws-prod", "ws-prod"}}) {
    PrepareOutcome o = prepare(ids);
    EXPECT_EQ(o.exit, 1) << o.out << o.err;
    EXPECT_THAT(o.err, HasSubstr("Error: Workspaces share a state file"));
    // The expected second name follows the second id: for ws-dup it is "Prod" (ws-dup), for the
    // repeated id it is "prod" (ws-prod), the same workspace on both sides of the sentence.
    EXPECT_THAT(o.err, HasSubstr("Workspaces \"prod\" (ws-prod) and \"" + std::string(ids[1] == "ws-dup" ? "Prod" : "prod") +
                                 "\" (" + ids[1] + ") would both be downloaded to the state file"));
    EXPECT_TRUE(svc->RequestsTo("/state/ws-prod").empty());
    EXPECT_TRUE(svc->RequestsTo("/state/ws-dup").empty());
    EXPECT_TRUE(svc->RequestsTo("/api/v2/workspaces/ws-prod/current-state-version").empty());
    std::vector<std::string> left;
    // The listing must be empty, so the refusal comes before even the output directories are made.
    // It also lets the second round start from the same empty directory.
    for (const auto& e : fs::directory_iterator(wd.Path())) left.push_back(e.path().filename());
    EXPECT_THAT(left, IsEmpty());
  }
}

TEST_F(E2EMigratePrepare, AServiceFailureLeavesThatWorkspaceOutAndWritesNoManifest) {
  struct row {
    std::string name;
    std::string route;
    httpserver::Reply reply;
    std::string want;
    // Reading a workspace belongs to verification, and a failure there stops the run before
    // anything is downloaded. Variables and states are read in the assembly that follows, where
    // a's failure leaves b to be processed. The flag chooses between these two expectations below.
    bool inVerify = false;  // then nothing is assembled, b neither
  };
  // The rows follow the order in which the plugin asks: workspace, variables, state version,
  // state. The cut body fails while the state is being written, after the download has begun, so
  // it is the row in which a partly written file could be left behind.
  const std::vector<row> rows = {
      {"workspace 404", "GET /api/v2/workspaces/ws-a", fakezve::ErrorDocument(404, {"nope"}),
       "Reading workspace \"ws-a\" from QCP Zorvath failed: failed to read workspace 'ws-a': resource not found.", true},
      {"workspace 500", "GET /api/v2/workspaces/ws-a", fakezve::ErrorDocument(500, {"broken"}),
       "Reading workspace \"ws-a\" from QCP Zorvath failed: failed to read workspace 'ws-a': broken.", true},
      {"variables 404", "GET /api/v2/workspaces/ws-a/vars", fakezve::ErrorDocument(404, {"nope"}),
       "Listing variables for workspace \"a\" (ws-a) failed: failed to list variables for workspace 'ws-a': resource "
       "not found."},
      {"variables 500", "GET /api/v2/workspaces/ws-a/vars", fakezve::ErrorDocument(500, {"broken"}),
       "Failed to list workspace variables"},
      {"state version 404", "GET /api/v2/workspaces/ws-a/current-state-version",
       fakezve::ErrorDocument(404, {"nope"}),
       "Downloading state for workspace \"a\" (ws-a) failed: failed to read current state version for workspace "
       "'ws-a': resource not found."},
      {"state version 500", "GET /api/v2/workspaces/ws-a/current-state-version",
       fakezve::ErrorDocument(500, {"broken"}), "Failed to download workspace state"},
      {"state cut", "GET /state/ws-a", fakezve::CutBody("{\"version\":4,", 1000),
       "Downloading state for workspace \"a\" (ws-a) failed: failed to write state for workspace 'ws-a': "},
      {"state 404", "GET /state/ws-a", fakezve::ErrorDocument(404, {"gone"}),
       "failed to download current state for workspace 'ws-a': unexpected status 404 Not Found"},
      {"state reset", "GET /state/ws-a", fakezve::Reset(), "Failed to download workspace state"},
  };
  for (const auto& r : rows) {
    // A new service per row, so that the reply scripted for one row does not carry over to the
    // next. The foreign host is kept and is given b's state again.
    auto s = fakezve::Service::Start({.token = "T"});
    ASSERT_TRUE(s.ok());
    svc = std::move(*s);
    twoWorkspaces();
    svc->Script(r.route, {r.reply});
    // An earlier run's state of a survives the failed one.
    fs::remove_all(wd.Path() / "zvstates");
    // Text that is no state at all, so any write to the file shows. The directory was cleared
    // first because a b.zvstate from the row before would pass for one downloaded in this run.
    wd.Write("zvstates/a.zvstate", "earlier");
    PrepareOutcome o = prepare({"ws-a", "ws-b"});
    EXPECT_EQ(o.exit, 1) << r.name;
    EXPECT_THAT(o.err, HasSubstr(r.want)) << r.name;
    EXPECT_FALSE(fs::exists(wd.Path() / "migrate-manifest.json")) << r.name;
    EXPECT_EQ(read("zvstates/a.zvstate"), "earlier") << r.name;
    // b is still processed when a's failure comes in assembly.
    EXPECT_EQ(read("zvstates/b.zvstate"), r.inVerify ? "<missing>" : kStateB) << r.name;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(wd.Path() / "zvstates")) names.push_back(e.path().filename());
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison with a fixed list.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> left =
        r.inVerify ? std::vector<std::string>{"a.zvstate"} : std::vector<std::string>{"a.zvstate", "b.zvstate"};
    EXPECT_EQ(names, left) << r.name;  // no temporary file left
  }
}

TEST_F(E2EMigratePrepare, AnUnusableWorkspaceNameIsRefusedBeforeItsDownload) {
  // Used as a file name, this would lead out of the state directory:
  // zvstates/../../outside.zvstate lies one level above the working directory.
  fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "../../outside"}, {}, *svc, kStateA);
  fakezve::AddWorkspace(*svc, {.id = "ws-b", .name = "b"}, {}, *svc, kStateB);
  PrepareOutcome o = prepare({"ws-a", "ws-b"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_THAT(o.err, HasSubstr("Invalid workspace name"));
  EXPECT_THAT(o.err, HasSubstr("Workspace \"../../outside\" (ws-a) has a name that cannot be used as a state file "
                               "name. Rename the workspace, or migrate it manually."));
  EXPECT_TRUE(svc->RequestsTo("/state/ws-a").empty());
  EXPECT_TRUE(svc->RequestsTo("/api/v2/workspaces/ws-a/current-state-version").empty());
  // Unlike two workspaces that share a state file, which stop the run before any download, an
  // unusable name leaves out its own workspace and b's state is still fetched. The manifest is
  // withheld in both cases.
  EXPECT_EQ(read("zvstates/b.zvstate"), kStateB);
  EXPECT_FALSE(fs::exists(wd.Path() / "migrate-manifest.json"));
}

TEST_F(E2EMigratePrepare, AManifestThatCannotBeWrittenIsReported) {
  fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "a"}, {}, *svc, kStateA);
  // A directory that is not empty can be neither opened for writing as a file nor replaced by a
  // rename, so the manifest has no way to be written at this path.
  fs::create_directories(wd.Path() / "taken/inside");
  PrepareOutcome o = prepare({"-migrate-manifest", "taken", "ws-a"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_THAT(o.err, HasSubstr("Failed to write manifest"));
  EXPECT_THAT(o.err, HasSubstr("Could not write the migrate manifest to \"taken\": "));
  EXPECT_THAT(o.out, Not(HasSubstr("Manifest written")));
  EXPECT_TRUE(fs::is_directory(wd.Path() / "taken/inside"));
  // Checked before the first write: no state was downloaded for it.
  EXPECT_FALSE(fs::exists(wd.Path() / "zvstates"));
}

TEST_F(E2EMigratePrepare, TheHostEndingTheCallStopsTheDownload) {
  fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "a"}, {}, *foreign, kStateA);
  // Set before the plugin starts, so the download cannot finish before the host cancels it.
  foreign->Hold("GET /state/ws-a");
  PrepareOutcome o = run(
      {"-no-color", "migrate", "prepare-manifest", "ws-a"}, {},
      [this](zvhost::Host& h) {
        // Waits until the request has reached the foreign host. A cancel sent earlier could end
        // the call before the download began, and the test would not show what it is for.
        foreign->AwaitHeld("GET /state/ws-a", 1);
        h.CancelCalls();
      },
      true,
      [this](zvhost::Host& h) {
        // Bodies run one at a time: this one's ends only after the
        // cancelled one has.
        auto ids = h.NextIds();
        // The second call gets ids and an engine announcement of its own. Once it has returned,
        // the cancelled call can no longer write, so the file checks below see the final state.
        EXPECT_TRUE(h.AnnounceEngine(ids).ok());
        auto next = h.Execute({"version"}, {{"zvc-address", svc->URL()}, {"zvc-token", "T"}}, ids);
        EXPECT_EQ(next.exit_code, 0);
      });
  EXPECT_NE(o.exit, 0);
  // Let go only after the plugin has been shut down, so the absence of the state file is due to
  // the cancel and not to a download that was still under way.
  foreign->Release("GET /state/ws-a");
  EXPECT_FALSE(fs::exists(wd.Path() / "migrate-manifest.json"));
  EXPECT_FALSE(fs::exists(wd.Path() / "zvstates/a.zvstate"));
  // Whether the directory exists depends on how far the run came, and either is accepted; what
  // counts is that it holds nothing, not even a temporary file.
  if (fs::exists(wd.Path() / "zvstates")) {
    for (const auto& e : fs::directory_iterator(wd.Path() / "zvstates")) ADD_FAILURE() << "left: " << e.path();
  }
}

// ---- validate-manifest ----

const char kValid[] = R"({"version": 1, "source_configuration": "./src", "stacks_configuration": "./stack",
 "deployments": [{"name": "a", "workspace_id": "ws-a", "inputs": [],
  "state": {"zvstate": "./zvstates/a.zvstate", "zvstackstate": "./zvstackstates/a.zvstackstate"}}]})";

TEST_F(E2EMigratePrepare, ValidateManifestGivesItsVerdict) {
  // Besides the manifest, the paths it names are set up: the source and stack directories, the
  // state of a and the directory for its stack state. The .zvstackstate file itself does not exist
  // yet, and the manifest is valid without it.
  wd.Write("migrate-manifest.json", kValid);
  wd.Write("zvstates/a.zvstate", "{\"version\":4,\"zorvath_version\":\"1.13.2\",\"serial\":1,\"lineage\":\"l\","
                                 "\"outputs\":{},\"resources\":[]}");
  wd.Write("src/main.zv", "");
  fs::create_directories(wd.Path() / "stack");
  fs::create_directories(wd.Path() / "zvstackstates");
  PrepareOutcome o = validate({});
  ASSERT_EQ(o.exit, 0) << o.err << o.out;
  EXPECT_EQ(o.out, "Migrate manifest is valid.\n");

  // A blank manifest path falls back to the default, as input_path in the event shows. This
  // differs from the blank directory flags of prepare-manifest, which are errors.
  PrepareOutcome j = validate({"-json", "-migrate-manifest", "  "});
  ASSERT_EQ(j.exit, 0) << j.err;
  auto got = lines(j.out);
  ASSERT_EQ(got.size(), 1u);
  // The timestamp changes with each run, so the line is checked up to its opening quote here and
  // from its closing quote on in the next check.
  EXPECT_THAT(got[0], ::testing::StartsWith("{\"@level\":\"info\",\"@message\":\"Validate-manifest succeeded\","
                                            "\"@module\":\"zorvath.stacks.ui\",\"@timestamp\":\""));
  EXPECT_THAT(got[0], ::testing::EndsWith("\",\"format_version\":\"1.0\",\"input_path\":\"migrate-manifest.json\","
                                          "\"type\":\"validate_manifest_success\"}"));

  // Invalid: the diagnostics and the verdict; with -json only the diagnostics.
  wd.Write("migrate-manifest.json", R"({"version": 2, "deployments": []})");
  PrepareOutcome bad = validate({});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_THAT(bad.out, HasSubstr("Migrate manifest is invalid. Fix the errors above and run validate-manifest again.\n"));
  EXPECT_THAT(bad.err, HasSubstr("Error: "));
  PrepareOutcome badJSON = validate({"-json"});
  EXPECT_EQ(badJSON.exit, 1);
  // Without this, an empty output would pass, since the loop below would have nothing to check.
  ASSERT_THAT(lines(badJSON.out), Not(IsEmpty()));
  for (const auto& l : lines(badJSON.out)) {
    auto v = json::Parse(l);
    ASSERT_TRUE(v.ok()) << l;
    EXPECT_NE(v->find("diagnostic"), nullptr) << l;
  }
  EXPECT_THAT(badJSON.out, Not(HasSubstr("Migrate manifest is")));

  // An unexpandable path is read as it stands.
  PrepareOutcome home = validate({"-migrate-manifest", "~/m.json"}, {{"HOME", ""}});
  EXPECT_EQ(home.exit, 1);
  // With HOME empty "~" cannot be resolved, so a file literally called ~/m.json is looked for and
  // not found. prepare-manifest reports the failed expansion of its paths instead.
  EXPECT_THAT(home.err, HasSubstr("Failed to read migrate manifest"));
}

// The manifest or a state file it names that is no small regular file: its
// error at once, the plugin's memory small (the largest resident set of the
// children this test process waited for), nothing written.
TEST_F(E2EMigratePrepare, ValidateManifestRefusesWhatIsNoSmallRegularFileAtOnce) {
  wd.Write("migrate-manifest.json", kValid);
  const std::string state = "{\"version\":4,\"zorvath_version\":\"1.13.2\",\"serial\":1,\"lineage\":\"l\","
                            "\"outputs\":{},\"resources\":[]}";
  wd.Write("src/main.zv", "");
  fs::create_directories(wd.Path() / "stack");
  fs::create_directories(wd.Path() / "zvstackstates");
  // The two texts expected for a path: tooLarge for the sparse file, which is regular but 3 GiB
  // long (3 x 1073741824 = 3221225472 bytes), and notRegular for the other kinds. A sparse file
  // has that length without taking the disk space.
  struct Target {
    const char* rel;
    std::string notRegular, tooLarge;
  } targets[] = {
      {"migrate-manifest.json", "migrate-manifest.json: not a regular file",
       "migrate-manifest.json: the file is 3221225472 bytes long"},
      {"zvstates/a.zvstate", "a.zvstate", "a.zvstate: the file is 3221225472 bytes long"},
  };
  for (const auto& t : targets) {
    for (const auto& k : e2e::testutil::specialKinds()) {
      SCOPED_TRACE(std::string(t.rel) + " as " + k.name);
      // Taken before makeSpecial replaces the file, to be put back at the end of the round. The
      // state file is not written above, so its first round finds "<missing>" and uses the valid
      // state; later rounds read back what the round before restored.
      const std::string original = read(t.rel) == "<missing>" ? state : read(t.rel);
      ASSERT_TRUE(e2e::testutil::makeSpecial(wd.Path() / t.rel, k.kind));
      // Taken once the special file is in place, so a difference afterwards comes from the plugin
      // alone.
      auto before = e2e::testutil::treeSnapshot(wd.Path());
      PrepareOutcome o = validate({});
      EXPECT_EQ(o.exit, 1) << o.err;
      EXPECT_THAT(o.err, HasSubstr(k.kind == e2e::testutil::Special::Sparse ? t.tooLarge : t.notRegular));
      struct rusage usage {};
      // This peak covers the children waited for so far and does not fall again, so one large
      // child earlier in the process would fail every later round too. The check for more than 0
      // makes sure a finished child was counted at all.
      ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
      EXPECT_GT(usage.ru_maxrss, 0);
      EXPECT_LT(usage.ru_maxrss, e2e::testutil::kPeakLimitKiB);
      EXPECT_EQ(e2e::testutil::treeSnapshot(wd.Path()), before);
      // Removes a directory as well as a file, so the path is free for the original text whatever
      // kind stood there.
      fs::remove_all(wd.Path() / t.rel);
      wd.Write(t.rel, original);
    }
  }
}

}  // namespace

namespace {

// ---- from the service to a stack that validates and a translated state ----

const char kProviderVarsModule[] = R"(zorvath {
  required_providers {
    aws = { source = "acme/aws", version = "~> 5.0" }
  }
}

provider "aws" {
  region   = var.region
  role_arn = var.role_arn
  default_tags {
    tags = var.tags
  }
}

variable "region" {
  type = string
}

variable "role_arn" {
  type        = string
  default     = null
  description = "The role to assume."
}

variable "tags" {
  type    = map(string)
  default = { team = "platform" }
}

variable "api_token" {
  type      = string
  default   = "none"
  sensitive = true
}

resource "aws_s3_bucket" "logs" {
  tags = var.tags
}
)";

// The one resource, aws_s3_bucket.logs, is the one kProviderVarsModule declares, so that state and
// source configuration belong together; a rename in one needs the same rename in the other.
const char kProdState[] =
    R"({"version": 4, "zorvath_version": "1.13.2", "serial": 1, "lineage": "l", "outputs": {}, "resources": [)"
    R"({"mode": "managed", "type": "aws_s3_bucket", "name": "logs", "instances": [{"attributes": {"id": "b-1"}}]}]})";

// The built plugin under the zvhost program, in the working directory.
e2e::testutil::Ran stacksCommand(const fs::path& dir, std::vector<std::string> hostArgs,
                                 std::vector<std::string> args) {
  // Unlike run(), this goes through the host program and not the Host class, since validate and
  // translate-state need its scripted or modelled engine. The "--" parts the two sets of options:
  // hostArgs must stand before it, the plugin's global options and args behind it.
  std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
  if (e2e::testutil::muxOn()) argv.push_back("-mux");
  argv.insert(argv.end(), hostArgs.begin(), hostArgs.end());
  for (std::string a : {std::string("-env"), std::string("ZV_STACKS_MIGRATE_EXPERIMENTAL=true"), std::string("--"),
                        std::string("-no-color"), "-chdir=" + dir.string()})
    argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::testutil::run(argv, e2e::testutil::withEnv({"FAKEZORVATH_STDOUT={\"zorvath_version\":\"1.13.2\"}"}));
}

TEST_F(E2EMigratePrepare, AWorkspaceBecomesAStackThatValidatesAndItsStateTranslates) {
  // Of the module's four variables, region and api_token have a value in the workspace; role_arn
  // and tags are left to their defaults. The counts and names expected further down come from this
  // split.
  fakezve::AddWorkspace(*svc, {.id = "ws-prod", .name = "prod"},
                        {fakezve::VariableResource("var-1", "region", "eu-west-1", "zorvath"),
                         fakezve::VariableResource("var-2", "api_token", "s3cret", "zorvath", true)},
                        *svc, kProdState);
  wd.Write("src/main.zv", kProviderVarsModule);
  // The manifest goes to its default place in the working directory, where the two translate
  // commands below, started with -chdir on that directory, find it without a flag.
  PrepareOutcome o = prepare({"-source-config", "src", "-stack-config", "stack", "ws-prod"});
  ASSERT_EQ(o.exit, 0) << o.err;

  // The stack: the provider settings' variables declared with their
  // defaults, named in the guidance, nothing sensitive written.
  auto config = stacksCommand(wd.Path(), {}, {"migrate", "translate-config"});
  ASSERT_EQ(config.status, 0) << config.out << config.err;
  // The 2 are role_arn and tags, which the provider block uses and the workspace does not set; the
  // 1 in the next check is api_token.
  EXPECT_THAT(config.out, HasSubstr("Provider configuration variables keep their defaults (2)"));
  EXPECT_THAT(config.out, HasSubstr("Sensitive inputs need a variable set (1)"));
  std::string comp = read("stack/components.zvcomponent.vexl");
  // The exact spacing matters. In role_arn the equals signs line up with the longest name,
  // description; in tags the default spans several lines, so type is not padded to match it.
  for (const char* want : {"variable \"role_arn\" {\n  type        = string\n  default     = null\n"
                           "  description = \"The role to assume.\"\n}\n",
                           "variable \"tags\" {\n  type = map(string)\n  default = {\n    team = \"platform\"\n  }\n}\n",
                           "variable \"api_token\" {\n  type      = string\n  default   = \"none\"\n  sensitive = true\n}\n",
                           "    role_arn = var.role_arn\n", "      tags = var.tags\n"}) {
    EXPECT_THAT(comp, HasSubstr(want));
  }
  std::string depl = read("stack/deployments.zvdeploy.vexl");
  EXPECT_THAT(depl, HasSubstr("default unless a deployment's inputs set them:\n# - role_arn\n# - tags\n"));
  EXPECT_THAT(depl, HasSubstr("region = \"eu-west-1\""));
  EXPECT_THAT(depl, HasSubstr("# api_token = \"<sensitive value>\""));
  // Both files are searched together, as the secret must not turn up in either. The placeholder
  // checked above stands in a comment, so the deployment does not set api_token to that text.
  EXPECT_THAT(depl + comp, Not(HasSubstr("s3cret")));

  // The generated files must already be in the form fmt would give them, or -check would end with
  // another status.
  auto fmt = stacksCommand(wd.Path() / "stack", {}, {"fmt", "-check"});
  EXPECT_EQ(fmt.status, 0) << fmt.out << fmt.err;

  wd.Write("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
  // The engine's calls in the order validate makes them. The four handles are closed in reverse
  // order of opening, 4 to 1, since the later ones were opened on top of the earlier. The empty
  // reply to ValidateStackConfiguration carries no diagnostics, which is what leads to "Success!".
  wd.Write("script.json", R"([
      {"method": "OpenSourceBundle", "reply": {"sourceBundleHandle": "1"}},
      {"method": "OpenStackConfiguration", "reply": {"stackConfigHandle": "2"}},
      {"method": "OpenDependencyLockFile", "reply": {"dependencyLocksHandle": "3"}},
      {"method": "OpenProviderPluginCache", "reply": {"providerCacheHandle": "4"}},
      {"method": "ValidateStackConfiguration", "reply": {}},
      {"method": "CloseProviderPluginCache"},
      {"method": "CloseDependencyLocks"},
      {"method": "CloseStackConfiguration"},
      {"method": "CloseSourceBundle"}
    ])");
  // From here to the end of the test this name hides the fixture's validate(), which runs
  // validate-manifest and not the stack's own validate.
  auto validate = stacksCommand(
      wd.Path() / "stack",
      {"-engine-script", (wd.Path() / "script.json").string(), "-md",
       "zorvath-binary-path=" + e2e::testutil::buildDir() + "/tests/fakezorvath/fakezorvath"},
      {"validate"});
  EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
  EXPECT_THAT(validate.out, HasSubstr("Success!"));

  // The state, through the engine model: every handle closed, no bundle left.
  wd.Write("src/.zorvath.lock.vexl", "# locks\n");
  // Together with the lock file written just above, this gives the source directory what an
  // initialised configuration has, before its state is translated.
  fs::create_directories(wd.Path() / "src/.zorvath/providers");
  fs::create_directories(wd.Path() / "tmp");
  // TMPDIR is pointed at an empty directory of the test's own, so a temporary bundle left by the
  // plugin shows up in the last check. The engine model answers the calls here, where validate had
  // a fixed script.
  auto state = stacksCommand(wd.Path(), {"-engine-model", "-env", "TMPDIR=" + (wd.Path() / "tmp").string()},
                             {"migrate", "translate-state"});
  EXPECT_EQ(state.status, 0) << state.out << state.err;
  EXPECT_THAT(state.out, HasSubstr("All 1 deployment(s) translated successfully."));
  EXPECT_TRUE(fs::exists(wd.Path() / "zvstackstates/prod.zvstackstate"));
  EXPECT_TRUE(fs::is_empty(wd.Path() / "tmp"));
}

}  // namespace
