/*
 * Runs the verify, assemble and write steps against a mocked client and a real temporary
 * directory, so that file contents, modes and leftovers are judged on disk. The verification cases
 * feed the mock workspaces built from a small spec, while the assembly cases fill a VerifyResult
 * by hand and set variables and state bodies per workspace id as mock defaults. The write cases
 * build a manifest in memory and compare the file with its marshalled form. Outcomes are read from
 * the ordered diagnostic summaries, from the calls an observer recorded and from directory
 * listings.
 */
#include "internal/migrate/preparemanifest/preparemanifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/client/client_mock_test_util.h"
#include "lib/zve/run.h"
#include "platform/io/io.h"
#include "platform/text/format.h"

namespace preparemanifest {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::HasSubstr;
using ::testing::Invoke;
using ::testing::Return;

using WorkspaceResult = errors::Result<std::shared_ptr<zve::Workspace>>;
using VariablesResult = errors::Result<std::vector<std::shared_ptr<zve::Variable>>>;

// The defaults describe a workspace that passes every check, so a case names just the fields it
// spoils: {.run = "planned"} is still locked and readable.
struct wsSpec {
  std::string id = "ws-1";
  std::string name = "prod";
  bool locked = true;
  std::string run = "applied";  // empty: no current run
  bool permissions = true;
  // This flag and the next count only while permissions is true, because the block that carries
  // them is not made otherwise.
  bool readState = true;
  bool readVars = true;
};

std::shared_ptr<zve::Workspace> workspace(const wsSpec& s) {
  auto ws = std::make_shared<zve::Workspace>();
  ws->ID = s.id;
  ws->Name = s.name;
  ws->Locked = s.locked;
  // An empty run leaves CurrentRun null, which verification has to report as "no current run" and
  // not as a status.
  if (!s.run.empty()) {
    ws->CurrentRun = std::make_shared<zve::Run>();
    ws->CurrentRun->Status = zve::RunStatus(s.run);
  }
  // Without the block Permissions stays null, and verification then gives one "Cannot read
  // workspace permissions" in place of the two separate permission errors.
  if (s.permissions) {
    ws->Permissions = std::make_shared<zve::WorkspacePermissions>();
    ws->Permissions->CanReadStateVersions = s.readState;
    ws->Permissions->CanReadVariable = s.readVars;
  }
  return ws;
}

// The category decides how assembly treats the key: the same name can be a credential setting
// under "env" and a plain input under "zorvath".
std::shared_ptr<zve::Variable> var(std::string key, std::string value, const char* category, bool sensitive = false) {
  auto v = std::make_shared<zve::Variable>();
  v->Key = std::move(key);
  v->Value = std::move(value);
  v->Category = zve::CategoryType(category);
  v->Sensitive = sensitive;
  return v;
}

// The order of the diagnostics is kept, so comparing the result also checks the order in which
// problems were reported.
std::vector<std::string> summaries(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary());
  return out;
}

// Both kinds of notification go into one list as plain text, so one comparison covers their
// arguments, number and order.
struct recorder : Observer {
  void StateDownloaded(std::string_view name, std::string_view id, std::string_view path) override {
    // The views are copied into the entry, so the record does not depend on how long the caller's
    // text lives.
    calls.push_back("state " + std::string(name) + " " + std::string(id) + " " + std::string(path));
  }
  void WorkspaceVerified(std::string_view name, std::string_view id) override {
    calls.push_back("verified " + std::string(name) + " " + std::string(id));
  }
  std::vector<std::string> calls;
};

// Each test gets its own directory and its own mock. The mock is a NiceMock because most behaviour
// is set as defaults, and calls without an expectation should not print warnings.
class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string;
    // afterwards it holds the directory's real name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "preparemanifest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // Symbolic links in the temporary path are resolved once here, so paths built from root have
    // one spelling in file checks and in expected messages.
    root = std::filesystem::canonical(tmpl).string();
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  static unsigned mode(const std::string& path) {
    struct stat st{};
    // The mask drops the file type bits and keeps the permission bits. A path that cannot be
    // examined gives 0, which matches none of the modes expected here.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // mode as the file-creation mask leaves it.
  static unsigned masked(unsigned mode) {
    // The creation mask can be read only by setting it, so it is set to 0 and put back at once. It
    // belongs to the whole process, so no file may be created in between. With a mask of 027, 0755
    // becomes 0750 and 0644 becomes 0640.
    mode_t u = ::umask(0);
    ::umask(u);
    return mode & ~unsigned(u);
  }
  // A file that cannot be read gives a marker text, so a comparison fails with a readable message
  // and does not stop the test.
  static std::string read(const std::string& path) { return io::ReadFile(path).value_or("<missing>"); }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // Files left in dir, by name.
  static std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    // Hidden entries are listed too, which is how a forgotten temporary file would show.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The download writes body; with fail, an error after it.
  void downloads(const std::string& id, std::string body, std::string fail = "") {
    // This is a default for one id, not an expectation: a later call for the same id replaces it.
    // The lambda owns copies of both strings because it runs long after this helper has returned.
    ON_CALL(c, DownloadCurrentWorkspaceState(_, id, _))
        .WillByDefault(Invoke([body, fail](const context::Context&, const std::string&, io::Writer& w) {
          (void)w.Write(body);  // a failing disk shows in the close
          // The error comes after the body was handed over, as when a transfer breaks off partway.
          return fail.empty() ? errors::Error() : errors::New(fail);
        }));
  }
  void variables(const std::string& id, std::vector<std::shared_ptr<zve::Variable>> vars) {
    // The list is stored in the action, so repeated calls for this id give the same variables.
    ON_CALL(c, ListWorkspaceVariables(_, id)).WillByDefault(Return(VariablesResult(std::move(vars))));
  }

  std::string root;
  ::testing::NiceMock<client::testutil::MockClient> c;
};

// ---- Verify ----

TEST_F(PrepareTest, VerificationReportsEveryCheckInStepOrder) {
  struct row {
    std::string name;
    wsSpec ws;
    std::vector<std::string> want;
    std::string detail;  // in one of the details
  };
  // The wanted summaries stand in the order lock, run, state permission, variable permission. The
  // row with everything wrong yields all four, which shows that a failed check does not stop the
  // ones after it.
  const std::vector<row> rows = {
      {"ready", {}, {}, ""},
      {"planned and finished", {.run = "planned_and_finished"}, {}, ""},
      {"nothing right",
       {.locked = false, .run = "planned", .readState = false, .readVars = false},
       {"Workspace is not locked", "Workspace does not have a successful current run",
        "Missing permission to read workspace state", "Missing permission to read workspace variables"},
       "(currentRunStatus=planned)"},
      {"no current run", {.run = ""}, {"Workspace does not have a successful current run"},
       "(currentRunStatus=no current run)"},
      {"no permissions block",
       {.locked = false, .run = "errored", .permissions = false},
       {"Workspace is not locked", "Workspace does not have a successful current run",
        "Cannot read workspace permissions"},
       "QCP Zorvath returned no permissions block for workspace \"prod\" (ws-1)."},
      {"variables unreadable", {.readVars = false}, {"Missing permission to read workspace variables"},
       "variables for workspace \"prod\" (ws-1)"},
  };
  // A new mock per row keeps one row's answer from reaching the next.
  for (const auto& r : rows) {
    ::testing::NiceMock<client::testutil::MockClient> m;
    ON_CALL(m, GetWorkspaceWithCurrentRun(_, "ws-1")).WillByDefault(Return(WorkspaceResult(workspace(r.ws))));
    recorder seen;
    auto [result, diags] = Verify({}, m, {"ws-1"}, &seen);
    EXPECT_EQ(summaries(diags), r.want) << r.name;
    // One diagnostic is enough to keep the workspace out of the result and the observer silent;
    // there is no partial pass.
    EXPECT_EQ(result.Workspaces.count("ws-1"), r.want.empty() ? 1u : 0u) << r.name;
    EXPECT_EQ(seen.calls.size(), r.want.empty() ? 1u : 0u) << r.name;
    // The details are joined because the row's text may belong to any of its diagnostics.
    std::string details;
    for (const auto& d : diags) details += d->Detail() + "\n";
    EXPECT_THAT(details, HasSubstr(r.detail)) << r.name;
  }
}

TEST_F(PrepareTest, EveryWorkspaceIsVerifiedAfterOneFails) {
  // WillOnce also demands exactly one call, so a failed read must not be tried again.
  EXPECT_CALL(c, GetWorkspaceWithCurrentRun(_, "ws-a"))
      .WillOnce(Return(WorkspaceResult(errors::New("failed to read workspace 'ws-a': resource not found"))));
  // The id is given twice below and has to be fetched twice: repeated ids are not merged before
  // the reads.
  EXPECT_CALL(c, GetWorkspaceWithCurrentRun(_, "ws-b"))
      .Times(2)
      .WillRepeatedly(Return(WorkspaceResult(workspace({.id = "ws-b", .name = "b"}))));
  recorder seen;
  auto [result, diags] = Verify({}, c, {"ws-a", "ws-b", "ws-b"}, &seen);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary(), "Cannot read workspace");
  EXPECT_EQ(diags[0]->Detail(),
            "Reading workspace \"ws-a\" from QCP Zorvath failed: failed to read workspace 'ws-a': resource not found. "
            "Verify the workspace ID is correct and that the configured credentials can access it.");
  EXPECT_THAT(seen.calls, ElementsAre("verified b ws-b", "verified b ws-b"));
  // Both passes of ws-b fall on one map key, so two notifications leave one entry, and the failed
  // ws-a has none.
  EXPECT_EQ(result.Workspaces.size(), 1u);
  // No observer: nothing to tell.
  EXPECT_CALL(c, GetWorkspaceWithCurrentRun(_, "ws-c")).WillOnce(Return(WorkspaceResult(workspace({}))));
  // The mock answers with a workspace whose own ID is the default "ws-1", not the requested
  // "ws-c"; that difference gives no diagnostic.
  EXPECT_TRUE(Verify({}, c, {"ws-c"}, nullptr).second.empty());
}

// ---- Assemble ----

TEST_F(PrepareTest, AssemblyWritesStatesAndTurnsVariablesIntoInputs) {
  // Assembly trusts this map for names and ids, so it can be filled directly without running the
  // checks.
  VerifyResult verified;
  verified.Workspaces["ws-1"] = workspace({});
  verified.Workspaces["ws-2"] = workspace({.id = "ws-2", .name = "dev"});
  // Six variables become four inputs. The two "env" credential variables are dropped and form the
  // aws provider, "ZV_VAR_region" loses its prefix and becomes the input "region", and the
  // sensitive variable keeps its key but not its value.
  variables("ws-1", {var("zone", "a", "zorvath"), var("ZV_VAR_region", "eu", "env"),
                     var("ZVC_AWS_PROVIDER_AUTH", "true", "env"), var("ZVC_AWS_RUN_ROLE_ARN", "arn", "env"),
                     var("ZVC_AWS_PROVIDER_AUTH", "x", "zorvath"),  // an input variable of that name stays
                     var("secret", "s", "zorvath", true)});
  variables("ws-2", {});
  downloads("ws-1", "{\"version\":4}");
  downloads("ws-2", "{\"version\":4,\"serial\":2}");
  recorder seen;
  // "ws-9" is not in the verified map, so it is passed over without a diagnostic. The deployments
  // follow the order of this list.
  auto [m, diags] = Assemble({}, c, {"ws-1", "ws-9", "ws-2"}, "./src", "./stack", verified, root, &seen);
  ASSERT_TRUE(diags.empty()) << summaries(diags)[0];
  EXPECT_THAT(seen.calls,
              ElementsAre("state prod ws-1 ./zvstates/prod.zvstate", "state dev ws-2 ./zvstates/dev.zvstate"));
  EXPECT_EQ(read(root + "/zvstates/prod.zvstate"), "{\"version\":4}");
  // The state file's mode is compared exactly, unlike its directory's, which is 0755 less the
  // creation mask.
  EXPECT_EQ(mode(root + "/zvstates/prod.zvstate"), 0600u);
  EXPECT_EQ(mode(root + "/zvstates"), masked(0755));
  EXPECT_THAT(names(root + "/zvstates"), ElementsAre("dev.zvstate", "prod.zvstate"));  // no temporary files

  ASSERT_EQ(m->Deployments.size(), 2u);
  const auto& prod = *m->Deployments[0];
  EXPECT_EQ(prod.Name, "prod");
  EXPECT_EQ(prod.State->ZVStackState, "./zvstackstates/prod.zvstackstate");
  // An absent value is spelled "null", which keeps it apart from an empty one.
  std::vector<std::string> keys;
  for (const auto& in : *prod.Inputs) keys.push_back(in->Key + "/" + in->Category + "/" + in->Value.value_or("null"));
  // The inputs come out ordered by key, not as listed. Comparison is by byte, so the capital Z of
  // "ZVC_AWS_PROVIDER_AUTH" precedes "region", and "zone", listed first, ends up last.
  EXPECT_THAT(keys, ElementsAre("ZVC_AWS_PROVIDER_AUTH/zorvath/x", "region/zorvath/eu", "secret/zorvath/null",
                                "zone/zorvath/a"));
  ASSERT_NE(prod.OIDC, nullptr);
  ASSERT_EQ(prod.OIDC->Providers.size(), 1u);
  EXPECT_EQ(prod.OIDC->Providers[0]->Family, "aws");
  // A workspace without variables has a null OIDC, but its Inputs are present and empty, so
  // readers must tell the two forms of "nothing" apart.
  EXPECT_EQ(m->Deployments[1]->OIDC, nullptr);
  EXPECT_TRUE(m->Deployments[1]->Inputs->empty());
  EXPECT_EQ(m->SourceConfiguration, "./src");
  EXPECT_EQ(m->StacksConfiguration, "./stack");
}

TEST_F(PrepareTest, CredentialVariablesAreDroppedEvenWhenNothingUsableIsFound) {
  VerifyResult verified;
  verified.Workspaces["ws-1"] = workspace({});
  // A role without the matching "ZVC_AWS_PROVIDER_AUTH" gives no provider, yet its variable is
  // still removed. Dropping goes by name and does not depend on what detection found.
  variables("ws-1", {var("ZVC_AWS_RUN_ROLE_ARN", "arn", "env"), var("ZVC_AWS_REGION", "eu", "env")});
  downloads("ws-1", "{}");
  auto [m, diags] = Assemble({}, c, {"ws-1"}, "s", "t", verified, root, nullptr);
  ASSERT_TRUE(diags.empty());
  EXPECT_EQ(m->Deployments[0]->OIDC, nullptr);
  std::vector<std::string> keys;
  for (const auto& in : *m->Deployments[0]->Inputs) keys.push_back(in->Key);
  EXPECT_THAT(keys, ElementsAre("ZVC_AWS_REGION"));  // not a credential variable name
}

TEST_F(PrepareTest, AFailedWorkspaceIsLeftOutAndTheOthersGoOn) {
  VerifyResult verified;
  // Each id stands for one outcome, and only "ws-6" succeeds. The name holding a NUL needs its
  // length of 3 spelled out, since a plain literal would end at "a".
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"ws-1", "vars-fail"}, {"ws-2", "brokered"}, {"ws-3", "phase"}, {"ws-4", "../up"}, {"ws-5", "cut"},
           {"ws-6", "ok"}, {"ws-7", ""}, {"ws-8", ".."}, {"ws-9", std::string("a\0b", 3)}, {"ws-10", "a\\b"}}) {
    // Every workspace starts out able to succeed; the lines after the loop then replace single
    // answers, because the newest matching default wins.
    verified.Workspaces[id] = workspace({.id = id, .name = name});
    variables(id, {});
    downloads(id, "{}");
  }
  ON_CALL(c, ListWorkspaceVariables(_, "ws-1"))
      .WillByDefault(Return(VariablesResult(errors::New("failed to list variables for workspace 'ws-1': boom"))));
  // This switch alone is enough for the workspace to be refused.
  variables("ws-2", {var("ZVC_OMBREL_BACKED_AWS_AUTH", "true", "env")});
  // The provider is enabled, but its role applies to the plan phase alone, which a stack cannot
  // take over.
  variables("ws-3", {var("ZVC_AWS_PROVIDER_AUTH", "true", "env"), var("ZVC_AWS_PLAN_ROLE_ARN", "p", "env")});
  // An earlier run's state of "cut" survives the failed download.
  std::filesystem::create_directories(root + "/zvstates");
  write(root + "/zvstates/cut.zvstate", "earlier");
  // Half a document arrives before the error, so writing straight into the final file would have
  // destroyed the earlier state.
  downloads("ws-5", "{\"vers", "failed to write state for workspace 'ws-5': cut");
  // Once a method has any expectation, calls that match none of them fail. This one lets the other
  // ids through to their defaults; the next one is newer, is tried first and forbids "ws-4".
  EXPECT_CALL(c, DownloadCurrentWorkspaceState(_, _, _)).Times(::testing::AnyNumber());
  EXPECT_CALL(c, DownloadCurrentWorkspaceState(_, "ws-4", _)).Times(0);

  recorder seen;
  const std::vector<std::string> ids = {"ws-1", "ws-2", "ws-3", "ws-4", "ws-5", "ws-6", "ws-7", "ws-8", "ws-9", "ws-10"};
  auto [m, diags] = Assemble({}, c, ids, "s", "t", verified, root, &seen);
  // Nine failures are reported in the order of the ids. The bad name of "ws-4" comes before the
  // failed download of "ws-5", so names are judged workspace by workspace and not in a pass of
  // their own.
  EXPECT_THAT(summaries(diags),
              ElementsAre("Failed to list workspace variables", "Unsupported brokered dynamic provider credentials",
                          "Unsupported plan or apply specific identity", "Invalid workspace name",
                          "Failed to download workspace state", "Invalid workspace name", "Invalid workspace name",
                          "Invalid workspace name", "Invalid workspace name"));
  EXPECT_EQ(diags[0]->Detail(),
            "Listing variables for workspace \"vars-fail\" (ws-1) failed: failed to list variables for workspace "
            "'ws-1': boom.");
  EXPECT_THAT(diags[1]->Detail(),
              HasSubstr("configures Ombrel-backed AWS dynamic provider credentials (detected from the "
                        "\"ZVC_OMBREL_BACKED_AWS_AUTH\" environment variable)"));
  EXPECT_THAT(diags[2]->Detail(),
              HasSubstr("apply-specific AWS identity (detected from the \"ZVC_AWS_PLAN_ROLE_ARN\" environment"));
  EXPECT_EQ(diags[3]->Detail(),
            "Workspace \"../up\" (ws-4) has a name that cannot be used as a state file name. Rename the workspace, "
            "or migrate it manually.");
  EXPECT_EQ(diags[4]->Detail(),
            "Downloading state for workspace \"cut\" (ws-5) failed: failed to write state for workspace 'ws-5': cut.");
  // Index 7 is "ws-9", because "ws-6" succeeded and has no diagnostic. The NUL appears escaped, so
  // the message stays printable.
  EXPECT_THAT(diags[7]->Detail(), HasSubstr("\"a\\x00b\" (ws-9)"));
  EXPECT_THAT(seen.calls, ElementsAre("state ok ws-6 ./zvstates/ok.zvstate"));
  // The failures do not cost the caller the manifest: it is returned with the one good deployment.
  ASSERT_EQ(m->Deployments.size(), 1u);
  EXPECT_EQ(read(root + "/zvstates/cut.zvstate"), "earlier");
  // The broken download must leave no temporary file beside the two states.
  EXPECT_THAT(names(root + "/zvstates"), ElementsAre("cut.zvstate", "ok.zvstate"));
  // "zvstates/../up.zvstate" would land here, one level above the state directory, if the name
  // were used unchecked.
  EXPECT_FALSE(std::filesystem::exists(root + "/up.zvstate"));
}

TEST_F(PrepareTest, NamesThatLeadToOneStateFileAreRefusedBeforeAnyDownload) {
  // Equal as a file system that ignores case and normalisation sees them.
  struct Case {
    std::vector<std::pair<std::string, std::string>> ws;
    // Both are positions in ws, in the order the message names them.
    size_t first, second;  // the pair named
  };
  // The first case puts another workspace between the two, so comparing neighbours would not be
  // enough. The last needs both steps: case folding turns "CAFE" to "cafe", and composing joins
  // the e with the accent that follows it.
  const std::vector<Case> cases = {
      {{{"ws-1", "prod"}, {"ws-2", "ok"}, {"ws-3", "prod"}}, 0, 2},
      {{{"ws-1", "ok"}, {"ws-2", "Prod"}, {"ws-3", "pROD"}}, 1, 2},
      {{{"ws-1", "caf\xC3\xA9"}, {"ws-2", "CAFE\xCC\x81"}}, 0, 1},  // precomposed and decomposed
  };
  for (const auto& [ws, first, second] : cases) {
    VerifyResult verified;
    std::vector<std::string> ids;
    for (const auto& [id, name] : ws) {
      verified.Workspaces[id] = workspace({.id = id, .name = name});
      variables(id, {});
      downloads(id, "{}");
      ids.push_back(id);
    }
    // The clash must be found before even the variables are listed. These expectations are cleared
    // at the end of each pass, so the next pass starts anew.
    EXPECT_CALL(c, ListWorkspaceVariables(_, _)).Times(0);
    EXPECT_CALL(c, DownloadCurrentWorkspaceState(_, _, _)).Times(0);
    recorder seen;
    auto [m, diags] = Assemble({}, c, ids, "s", "t", verified, root, &seen);
    // A clash gives no manifest at all, unlike a single failing workspace, which is merely left
    // out.
    EXPECT_EQ(m, nullptr);
    ASSERT_THAT(summaries(diags), ElementsAre("Workspaces share a state file"));
    const auto& [firstID, firstName] = ws[first];
    const auto& [secondID, secondName] = ws[second];
    // The path in the message is spelled with the second workspace's name, so the case "Prod" and
    // "pROD" names "./zvstates/pROD.zvstate".
    EXPECT_EQ(diags[0]->Detail(),
              text::Sprintf("Workspaces %q (%s) and %q (%s) would both be downloaded to the state file %q. Rename "
                            "one of the workspaces, or prepare them in separate manifests.",
                            firstName, firstID, secondName, secondID, "./zvstates/" + secondName + ".zvstate"));
    EXPECT_THAT(seen.calls, IsEmpty());
    // Not even the state directory may have been made.
    EXPECT_THAT(names(root), IsEmpty());
    ::testing::Mock::VerifyAndClearExpectations(&c);
  }
  // Names the file-name check refuses are its own to report.
  VerifyResult verified;
  // The two names are equal, yet each gets its own name error and no clash is reported, since
  // neither could lead to a state file.
  verified.Workspaces["ws-1"] = workspace({.id = "ws-1", .name = ".."});
  verified.Workspaces["ws-2"] = workspace({.id = "ws-2", .name = ".."});
  auto [m, diags] = Assemble({}, c, {"ws-1", "ws-2"}, "s", "t", verified, root, nullptr);
  EXPECT_THAT(summaries(diags), ElementsAre("Invalid workspace name", "Invalid workspace name"));
}

TEST_F(PrepareTest, AStateFileThatCannotBeMadeIsReported) {
  // The state directory's place is taken by a file.
  write(root + "/zvstates", "");
  auto ws = workspace({});
  downloads("ws-1", "{}");
  // The step is called directly, so the one diagnostic can come from nothing else in assembly.
  auto diags = streamStateToDisk({}, c, *ws, root, "./zvstates/prod.zvstate");
  EXPECT_THAT(summaries(diags), ElementsAre("Failed to create state directory"));
  // The message gives the joined path, with the "./" of the relative path removed.
  EXPECT_THAT(diags[0]->Detail(),
              HasSubstr("Could not create directory for state file \"" + root + "/zvstates/prod.zvstate\": mkdir "));
}

// ---- Write ----

std::shared_ptr<client::MigrateManifest> manifestOf(std::string source, std::string stack,
                                                    std::optional<std::string> value) {
  // With a value the manifest counts as one that holds values in clear; with nullopt just the
  // valueless "token" input remains, and it does not count. The mode tests turn on this
  // difference.
  auto d = std::make_shared<client::MigrateManifestDeployment>();
  d->Name = "prod";
  d->WorkspaceID = "ws-1";
  d->State = std::make_shared<client::MigrateManifestState>(
      client::MigrateManifestState{"./zvstates/prod.zvstate", "./zvstackstates/prod.zvstackstate"});
  std::vector<std::shared_ptr<client::MigrateManifestInput>> inputs;
  if (value) inputs.push_back(std::make_shared<client::MigrateManifestInput>(
                 client::MigrateManifestInput{"region", *value, false, false, "zorvath"}));
  inputs.push_back(std::make_shared<client::MigrateManifestInput>(
      client::MigrateManifestInput{"token", std::nullopt, false, true, "zorvath"}));
  d->Inputs = inputs;
  auto again = std::make_shared<client::MigrateManifestDeployment>(*d);  // same artifact directory
  return client::NewMigrateManifest(std::move(source), std::move(stack), {d, again});
}

TEST_F(PrepareTest, WriteMakesTheLayoutAndTheManifest) {
  // An absolute configuration path is used as it stands, while a relative one is taken from the
  // manifest's directory, here root + "/m".
  const std::string abs = root + "/elsewhere/src";
  auto m = manifestOf(abs, "./stack-config", "eu");
  const std::string path = root + "/m/migrate-manifest.json";
  auto diags = Write(*m, path);
  ASSERT_TRUE(diags.empty()) << summaries(diags)[0];
  EXPECT_TRUE(std::filesystem::is_directory(abs));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/m/stack-config"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/m/zvstackstates"));
  EXPECT_FALSE(std::filesystem::exists(root + "/m/elsewhere"));
  EXPECT_EQ(read(path), client::MarshalMigrateManifest(*m));
  EXPECT_EQ(mode(path), 0600u);  // it holds a variable's value

  // Without values: the usual mode, and an existing manifest keeps its own.
  // With values a rewritten manifest becomes 0600 too: its secrets are never
  // left readable by others.
  const std::string plain = root + "/plain.json";
  const auto noValues = manifestOf("s", "t", std::nullopt);
  ASSERT_TRUE(Write(*noValues, plain).empty());
  EXPECT_EQ(mode(plain), masked(0644));
  // 0640 is neither the mode of a new manifest nor that of one with values, so finding it again
  // proves that it was kept.
  ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
  ASSERT_TRUE(Write(*noValues, plain).empty());
  EXPECT_EQ(mode(plain), 0640u);
  // The file is opened up to others first, so that the change to 0600 can be seen.
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  ASSERT_TRUE(Write(*m, plain).empty());
  EXPECT_EQ(mode(plain), 0600u);
  EXPECT_EQ(read(plain), client::MarshalMigrateManifest(*m));
}

TEST_F(PrepareTest, AFailedWriteLeavesTheEarlierManifest) {
  auto m = manifestOf("s", "t", "eu");
  const std::string path = root + "/migrate-manifest.json";
  write(path, "earlier");
  osfs::WriteOptions full;
  // The hook is asked at named steps of the write; an empty error lets the step go on. Here only
  // "write" fails, as on a full disk.
  full.Fault = [](std::string_view step) {
    return step == "write" ? errors::New("no space left on device") : errors::Error();
  };
  auto diags = writeManifest(*m, path, full);
  ASSERT_THAT(summaries(diags), ElementsAre("Failed to write manifest"));
  EXPECT_EQ(diags[0]->Detail(),
            "Could not write the migrate manifest to \"" + path + "\": write " + path + ": no space left on device.");
  EXPECT_EQ(read(path), "earlier");

  // A directory in the manifest's place: the real replacement fails too.
  const std::string dir = root + "/taken";
  // The inner directory shows afterwards that the one in the way was neither emptied nor replaced.
  std::filesystem::create_directories(dir + "/inside");
  EXPECT_THAT(summaries(Write(*m, dir)), ElementsAre("Failed to write manifest"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/inside"));

  // A directory that cannot be made is reported, and nothing is written.
  write(root + "/blocked", "");
  // "blocked" is a plain file, so no directory can be made beneath it. Both configuration paths
  // fail and both are reported: the first failure does not hide the second.
  auto blocked = Write(*manifestOf("blocked/src", "blocked/stack", "eu"), root + "/m.json");
  EXPECT_THAT(summaries(blocked), ElementsAre("Failed to create directory", "Failed to create directory"));
  EXPECT_FALSE(std::filesystem::exists(root + "/m.json"));
}

TEST(PrepareNames, OnlyPlainNamesBecomeFiles) {
  // The length of 2 keeps the trailing NUL in the last name; without it the string would be the
  // valid name "a".
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "/", "a\\b", std::string("a\0", 2)}) {
    EXPECT_FALSE(usableFileName(bad)) << bad;
  }
  // Only the exact names "." and ".." are special: three dots, a leading dot, spaces and letters
  // beyond ASCII are all accepted.
  for (const std::string good : {"prod", "...", ".hidden", "a b", "ünï"}) EXPECT_TRUE(usableFileName(good)) << good;
}

}  // namespace
}  // namespace preparemanifest
