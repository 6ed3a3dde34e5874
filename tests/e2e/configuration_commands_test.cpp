// The configuration commands through the real processes: the test host
// runs the built plugin against a fake of the hosted service in this test
// process (and, for upload, the scripted engine for the local validation
// and a second fake as the foreign host of the upload URL). Both streams
// are compared whole, with "@timestamp" values replaced; the fakes'
// request logs tell what the plugin asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/zve/zve_test_util.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/e2e/service_test_util.h"
#include "tests/e2e/tmux_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/workdir.h"
#include "platform/url/url.h"

namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

using e2e::testutil::faults;
using e2e::testutil::hostLine;
using e2e::testutil::Ran;
using e2e::testutil::stamped;

// The host name the plugin is told to show. Run URLs carry it, while the requests themselves go to
// the address of the fake.
const char kDisplay[] = "zv.example";
// The brackets of page[number] and page[size] are percent-encoded, as the plugin sends them. Plain
// output reads pages of 20; the JSON tests below expect pages of 100.
const char kListPage1[] = "GET /api/v2/stacks/st-1/stack-configurations?page%5Bnumber%5D=1&page%5Bsize%5D=20";
// Both columns are 26 characters wide with the text centred, and an odd space goes to the right:
// "1" has 12 spaces before it and 13 after. The output closes with a line of one space.
const char kConfigurationTable[] =
    "     Sequence Number      |     Configuration ID     |\n"
    "            1             |          stc-1           |\n"
    "            2             |          stc-2           |\n"
    "            3             |          stc-3           |\n"
    " \n";
const char kRunURL1[] = "https://zv.example/app/org/projects/prj-1/stacks/st-1/configurations/stc-1";

// Stack st-1 of project prj-1, with this working directory in its
// repository ("" for none).
json::Value stackResource(const std::string& workingDirectory, bool vcs = false, const std::string& latest = "") {
  json::Value s = fakezve::StackResource(
      {.id = "st-1", .name = "web", .project = "prj-1", .vcs = vcs, .latestConfiguration = latest});
  // The attributes are copied out, extended and set back as a whole. An empty working directory
  // leaves them just as the fake built them.
  json::Value attrs = *s.find("attributes");
  if (!workingDirectory.empty()) attrs.set("working-directory", workingDirectory);
  s.set("attributes", std::move(attrs));
  return s;
}

// The engine answers every stage; validate gives diagnostics (protobuf
// JSON, "" for none).
std::string engineScript(const std::string& diagnostics = "") {
  // The closing calls mirror the opening ones in reverse order. The diagnostics are spliced in as
  // raw text, so the argument has to be a complete JSON array; with none given, the validation
  // reply is an empty object.
  return R"([
    {"method": "OpenSourceBundle", "reply": {"sourceBundleHandle": "1"}},
    {"method": "OpenStackConfiguration", "reply": {"stackConfigHandle": "2"}},
    {"method": "OpenDependencyLockFile", "reply": {"dependencyLocksHandle": "3"}},
    {"method": "OpenProviderPluginCache", "reply": {"providerCacheHandle": "4"}},
    {"method": "ValidateStackConfiguration", "reply": {)" +
         (diagnostics.empty() ? std::string() : "\"diagnostics\": " + diagnostics) + R"(}},
    {"method": "CloseProviderPluginCache"},
    {"method": "CloseDependencyLocks"},
    {"method": "CloseStackConfiguration"},
    {"method": "CloseSourceBundle"}
  ])";
}

// Tests reach the plugin in two ways: through the inherited run() when the service alone is
// enough, and through call() when the command also needs the engine script and a particular
// directory. The inherited svc plays the service and foreign the separate host that receives the
// upload, so the requests to each are recorded apart.
class E2EConfiguration : public e2e::testutil::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    auto f = fakezve::Service::Start({.foreign = true});
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its foreign host.
    ASSERT_TRUE(f.ok()) << f.error().Text();
    foreign = std::move(*f);
    // A repository whose stack lives in stacks/prod; the ignore file of the
    // repository's root keeps the logs out of the upload.
    wd.Write("repo/.zorvathignore", "*.log\n");
    // Lies outside the stack's working directory. Its presence in an upload shows that the whole
    // repository was packed and not just stacks/prod.
    wd.Write("repo/README.md", "the repository\n");
    wd.Write("repo/stacks/prod/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
    wd.Write("repo/stacks/prod/main.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n");
    wd.Write("repo/stacks/prod/main.zvdeploy.vexl", "");
    wd.Write("repo/stacks/prod/db/main.zv", "");
    // Pins the same version that call() hands to the fake executable through FAKEZORVATH_STDOUT;
    // change the two together.
    wd.Write("repo/stacks/prod/.zorvath-version", "1.9.0\n");
    // Left out when the repository is packed, because the ignore file sits at its root. It is
    // packed when the stack's directory is uploaded by itself, which one test below relies on.
    wd.Write("repo/stacks/prod/debug.log", "noise\n");
    wd.Write("s.json", engineScript());
    prod = wd.Path() / "repo/stacks/prod";
  }
  // The current directory belongs to the whole process, so it is moved out of the stack's
  // directory even when a test stops early.
  void TearDown() override { fs::current_path(wd.Path()); }

  // zvhost with the engine script s.json and the fakes, in dir: the
  // metadata names the service, its token, the display host and the host
  // executable the version pin is checked against.
  Ran call(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& hostOptions = {}) {
    // The host is started from this process and works in its current directory, so the directory
    // is set before the start and put back before returning.
    fs::current_path(dir);
    // The order matters: options for the host come first, then "--", then the plugin's own
    // arguments. An option such as -cancel-after therefore goes in hostOptions and not in args.
    std::vector<std::string> a = hostOptions;
    for (const std::string& s : std::vector<std::string>{"-engine-script", (wd.Path() / "s.json").string(),
                                                         "-engine-calls", (wd.Path() / "calls.jsonl").string()}) {
      a.push_back(s);
    }
    for (const std::string& m : std::vector<std::string>{
             "zvc-address=" + svc->URL(), "zvc-token=t", std::string("zvc-display-hostname=") + kDisplay,
             "zorvath-binary-path=" + e2e::testutil::buildDir() + "/tests/fakezorvath/fakezorvath"}) {
      // Each metadata entry takes its own option, for instance "-md" followed by "zvc-token=t".
      a.insert(a.end(), {"-md", m});
    }
    a.push_back("--");
    a.insert(a.end(), args.begin(), args.end());
    // The ZVE_ variables are passed explicitly, so values set in the shell that runs the tests do
    // not reach the plugin in their place.
    Ran r = e2e::testutil::zvhost(a, {"ZVE_ADDRESS=", "ZVE_TOKEN=", "ZVE_HOSTNAME=",
                                      "FAKEZORVATH_STDOUT={\"zorvath_version\":\"1.9.0\"}"});
    fs::current_path(wd.Path());
    return r;
  }

  // The service side of an upload: stack st-1 with this working directory,
  // the new configuration stc-1 (sequence 4), and its upload URL on the
  // foreign host once nulls polls were answered without one.
  void serveUpload(const std::string& workingDirectory, int nulls = 0, bool vcs = false) {
    svc->AddResource("organizations/org/stacks", stackResource(workingDirectory, vcs));
    serveNewConfiguration(nulls);
  }
  // Kept apart from serveUpload so that a test can add a stack of its own making and still have
  // the creation and the upload URL served.
  void serveNewConfiguration(int nulls = 0) {
    svc->Handle("POST /api/v2/stacks/st-1/stack-configurations", [](const fakezve::Request&) {
      return fakezve::Document(fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1"), 201);
    });
    const std::string url = foreign->UploadURL("/upload/stc-1");
    // The handler outlives this function, so it holds the counter through a shared pointer. The
    // counter is atomic because requests are answered while the test's own thread is busy
    // elsewhere.
    auto polls = std::make_shared<std::atomic<int>>(0);
    svc->Handle("GET /api/v2/stack-configurations/stc-1/upload-url", [url, polls, nulls](const fakezve::Request&) {
      // With nulls at 2, polls 1 and 2 are answered with a null URL and poll 3 with the real one;
      // with 0 the first poll already gets it.
      if (++*polls <= nulls) return httpserver::JSON(R"({"data":{"source-upload-url":null}})");
      return httpserver::JSON(R"({"data":{"source-upload-url":")" + url + R"("}})");
    });
  }

  std::vector<fakezve::Request> puts() const { return foreign->RequestsTo("/upload/stc-1"); }

  // The names the PUT body holds, one a line.
  std::string uploaded() {
    auto p = puts();
    // A wrong number of uploads comes back as text such as "<0 PUTs>", so the caller's comparison
    // fails with a readable reason and p[0] is not read from an empty vector.
    if (p.size() != 1) return "<" + std::to_string(p.size()) + " PUTs>";
    // The archive is written beside the repository, not inside it, so a later upload in the same
    // test does not pack it.
    return zve::testutil::tarListing(p[0].body, (wd.Path() / "body.tgz").string());
  }

  // The body of the configuration's POST.
  std::string posted() const {
    auto reqs = svc->RequestsTo("/api/v2/stacks/st-1/stack-configurations");
    // As in uploaded(), a count other than one is returned as text, which then fails the caller's
    // search of the body.
    return reqs.size() == 1 ? reqs[0].body : "<" + std::to_string(reqs.size()) + " POSTs>";
  }

  testutil::ScopedWorkDir wd{"zve2econfig"};
  fs::path prod;
  std::unique_ptr<fakezve::Service> foreign;
};

// The archive's names are relative to the repository's root, with a trailing slash on directories.
// debug.log is missing because of the "*.log" rule in the ignore file.
const char kRepoListing[] =
    ".zorvathignore\n"
    "README.md\n"
    "stacks/\n"
    "stacks/prod/\n"
    // The packer keeps the local source bundle without entries of its own
    // for the directories above it.
    "stacks/prod/.zorvath/modules/zorvath-sources.json\n"
    "stacks/prod/.zorvath-version\n"
    "stacks/prod/db/\n"
    "stacks/prod/db/main.zv\n"
    "stacks/prod/main.zvcomponent.vexl\n"
    "stacks/prod/main.zvdeploy.vexl\n";

// The working directory is fixed in the text, trailing slash included, so this fits tests that
// serve the stack with exactly "stacks/prod/".
std::string uploadNotice(const fs::path& repo) {
  return "Note: The remote stack expects configuration at \"stacks/prod/\" relative to the target repository. "
         "Zorvath uploaded \"" +
         repo.string() + "\" and honored \"" + repo.string() + "/.zorvathignore\" for excludes.\n";
}

// The requests of one upload in order: the stack twice, its project, the creation, and a single
// poll, as the URL is ready at once. The ping is counted by pings() instead, and the PUT goes to
// the other fake.
const std::vector<std::string> kUploadAsked = {
    "GET /api/v2/stacks/st-1",
    "GET /api/v2/stacks/st-1",
    "GET /api/v2/projects/prj-1",
    "POST /api/v2/stacks/st-1/stack-configurations",
    "GET /api/v2/stack-configurations/stc-1/upload-url",
};

// ---- upload ----

TEST_F(E2EConfiguration, UploadPacksTheRepositoryAboveTheStacksWorkingDirectory) {
  serveUpload("stacks/prod/");
  const fs::path repo = wd.Path() / "repo";
  const std::string want = "Uploading stack configuration...\n" + uploadNotice(repo) +
                           "\nConfiguration for Stack (id: 'st-1') was uploaded\n"
                           "Configuration ID: stc-1\n"
                           "Sequence Number: 4\n"
                           "\nSee run at: " +
                           kRunURL1 + "\n";
  // From the stack's directory, and with -chdir from elsewhere.
  for (bool chdir : {false, true}) {
    // Both fakes live as long as the test, so their logs are emptied for each round; otherwise the
    // second round would count two pings and two PUTs.
    svc->ClearRequests();
    foreign->ClearRequests();
    wd.Write("s.json", engineScript());
    // Both rounds are held to the same output and archive, because the repository is found from
    // the stack's directory, whether that is the current one or the one named by -chdir.
    Ran r = chdir ? call(wd.Path(), {"-no-color", "-chdir=" + prod.string(), "configuration", "upload", "-stack-id",
                                     "st-1"})
                  : call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(asked(), kUploadAsked);
    EXPECT_EQ(uploaded(), kRepoListing);
    EXPECT_THAT(posted(), HasSubstr(R"("speculative":false)"));
  }
}

TEST_F(E2EConfiguration, UploadSpeculativelyAndAsJSON) {
  serveUpload("stacks/prod/");
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1", "-speculative"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A speculative upload prints no sequence number, although the service's answer carries 4 here
  // as well.
  EXPECT_EQ(r.out, "Uploading stack configuration...\n" + uploadNotice(wd.Path() / "repo") +
                       "\nSpeculative Configuration for Stack (id: 'st-1') was uploaded\n"
                       "Configuration ID: stc-1\n"
                       "\nSee run at: " +
                       kRunURL1 + "\n");
  EXPECT_THAT(posted(), HasSubstr(R"("speculative":true)"));

  svc->ClearRequests();
  foreign->ClearRequests();
  wd.Write("s.json", engineScript());
  r = call(prod, {"configuration", "upload", "-stack-id", "st-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string repo = (wd.Path() / "repo").string();
  // Under -json each step is an event on a line of its own: progress, the adjusted directory, then
  // success. This run lacks -speculative, so the last event says false and does carry the sequence
  // number.
  EXPECT_EQ(stamped(r.out),
            "{\"@level\":\"info\",\"@message\":\"Stack configuration upload in progress\",\"@module\":\"zorvath.stacks."
            "ui\",\"@timestamp\":\"T\",\"format_version\":\"1.0\",\"stack_id\":\"st-1\",\"type\":\"stack_configuration_"
            "upload_in_progress\"}\n"
            "{\"@level\":\"info\",\"@message\":\"Stack configuration upload directory adjusted for stack working "
            "directory\",\"@module\":\"zorvath.stacks.ui\",\"@timestamp\":\"T\",\"format_version\":\"1.0\",\"stack_"
            "id\":\"st-1\",\"type\":\"stack_configuration_upload_notice\",\"upload_directory\":\"" +
                repo + "\",\"working_directory\":\"stacks/prod/\",\"zorvathignore\":\"" + repo +
                "/.zorvathignore\"}\n"
                "{\"@level\":\"info\",\"@message\":\"Stack configuration uploaded successfully\",\"@module\":"
                "\"zorvath.stacks.ui\",\"@timestamp\":\"T\",\"data\":{\"configuration_id\":\"stc-1\",\"sequence_"
                "number\":4,\"speculative\":false},\"format_version\":\"1.0\",\"run_url\":\"" +
                kRunURL1 + "\",\"stack_id\":\"st-1\",\"type\":\"stack_configuration_upload_success\"}\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(E2EConfiguration, UploadWaitsForTheURLAndSendsNoTokenToTheForeignHost) {
  serveUpload("", /*nulls=*/2);
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // No working directory: the stack's own directory is packed, no notice.
  EXPECT_THAT(r.out, Not(HasSubstr("Note:")));
  // Two null answers and then the URL make three polls.
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-configurations/stc-1/upload-url").size(), 3u);
  auto p = puts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].method, "PUT");
  // The request goes to a host other than the service, so the service's token must not travel with
  // it.
  EXPECT_FALSE(p[0].HasHeader("Authorization"));
  // Names are now relative to stacks/prod. debug.log is included, since the ignore file two levels
  // up is not part of the packed directory.
  EXPECT_EQ(uploaded(),
            ".zorvath/modules/zorvath-sources.json\n.zorvath-version\ndb/\ndb/main.zv\ndebug.log\n"
            "main.zvcomponent.vexl\nmain.zvdeploy.vexl\n");
}

TEST_F(E2EConfiguration, AValidationErrorStopsTheUploadAndWarningsDoNot) {
  serveUpload("stacks/prod/");
  wd.Write("s.json", engineScript(R"([{"severity": "ERROR", "summary": "Bad component", "detail": "No source."}])"));
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 1);
  // Validation comes before the upload is announced, so not even the "Uploading" line is printed.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\nError: Bad component\n\nNo source.\nfailed to upload stack configuration\n");
  EXPECT_EQ(pings(), 1u);
  // The ping is the one request that went out; the stack was not read and no configuration
  // created.
  EXPECT_TRUE(asked().empty());

  // The logs need no clearing before this second run, because the first one stopped before it
  // created or uploaded anything. uploaded() therefore still finds exactly one PUT.
  wd.Write("s.json", engineScript(R"([{"severity": "WARNING", "summary": "Deprecated argument", "detail": "Use the other one."}])"));
  r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Warnings go to standard error even though the command succeeds, which keeps standard output to
  // the upload's own report.
  EXPECT_EQ(r.err, "\nWarning: Deprecated argument\n\nUse the other one.\n");
  EXPECT_THAT(r.out, HasSubstr("was uploaded"));
  EXPECT_EQ(uploaded(), kRepoListing);
}

TEST_F(E2EConfiguration, AStackFedFromItsRepositoryTakesOnlySpeculativeUploads) {
  serveUpload("stacks/prod/", 0, /*vcs=*/true);
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 1);
  // The refusal comes after the directory was worked out, so the notice is already printed. The
  // failure line goes to standard output and the reason to standard error.
  EXPECT_EQ(r.out, "Uploading stack configuration...\n" + uploadNotice(wd.Path() / "repo") +
                       "Configuration for Stack (id: 'st-1') failed to be uploaded\n\n");
  EXPECT_EQ(r.err,
            "Error: cannot manually upload non-speculative configuration to stack `st-1` with VCS repository "
            "configured\n");
  // The refusal is decided from the stack alone: the project is not read and nothing is created.
  EXPECT_EQ(asked(), (std::vector<std::string>{"GET /api/v2/stacks/st-1", "GET /api/v2/stacks/st-1"}));
}

TEST_F(E2EConfiguration, TheForeignPUTsFailureIsTheUploads) {
  struct row {
    std::string name;
    fakezve::Reply reply;
    std::string err;
  };
  // Built inside the test because the second row needs the address of the running foreign host.
  // The first row's body, "no", does not appear in the expected error, which names the status
  // alone.
  const std::vector<row> rows = {
      {"500", fakezve::Status(500, "no"), "Error: error HTTP response: 500\n"},
      {"cut short", fakezve::Reset(),
       "Error: Put \"" + foreign->URL() + "/upload/stc-1\": Empty reply from server\n"},
  };
  serveUpload("stacks/prod/");
  for (const auto& r : rows) {
    wd.Write("s.json", engineScript());
    foreign->ClearRequests();
    // The scripted reply stands in for the foreign host's normal answer to the PUT, so everything
    // before it runs as in a successful upload.
    foreign->Script("PUT /upload/stc-1", {r.reply});
    Ran got = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
    EXPECT_EQ(got.status, 1) << r.name;
    EXPECT_THAT(got.out, HasSubstr("Configuration for Stack (id: 'st-1') failed to be uploaded\n\n")) << r.name;
    EXPECT_EQ(got.err, r.err) << r.name;
    // One PUT in either case: a failed upload is not tried again.
    EXPECT_EQ(puts().size(), 1u) << r.name;
  }
}

TEST_F(E2EConfiguration, AnUploadURLOfAnotherSchemeIsRefused) {
  svc->AddResource("organizations/org/stacks", stackResource(""));
  svc->Handle("POST /api/v2/stacks/st-1/stack-configurations", [](const fakezve::Request&) {
    return fakezve::Document(fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1"), 201);
  });
  svc->Handle("GET /api/v2/stack-configurations/stc-1/upload-url", [](const fakezve::Request&) {
    // The scheme can be judged only here, after the configuration has been created, because the
    // URL arrives with the poll.
    return httpserver::JSON(R"({"data":{"source-upload-url":"file:///etc/passwd"}})");
  });
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("failed to be uploaded"));
  EXPECT_EQ(r.err, "Error: specified URL was not valid: unsupported protocol scheme \"file\"\n");
  // The URL is refused before any connection is made for it, so the foreign host sees nothing.
  EXPECT_TRUE(foreign->Requests().empty());
}

TEST_F(E2EConfiguration, ACancelWhileTheURLIsPolledEndsTheUploadAtOnce) {
  // With 1000 null answers ahead of it the URL stays out of reach, so the upload cannot finish
  // before the cancellation.
  serveUpload("stacks/prod/", /*nulls=*/1000);
  Ran r = call(prod, {"-no-color", "configuration", "upload", "-stack-id", "st-1"}, {"-cancel-after", "1s"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "Uploading stack configuration...\n" + uploadNotice(wd.Path() / "repo"));
  // This line is the host's report of how the call ended. The plugin adds no error text of its own
  // when it is cancelled.
  EXPECT_EQ(r.err, "zvhost: Execute failed: CANCELLED\n");
  // Cancelled in the wait before the first poll.
  EXPECT_TRUE(svc->RequestsTo("/api/v2/stack-configurations/stc-1/upload-url").empty());
  EXPECT_TRUE(puts().empty());
}

// ---- fetch ----

// Stack st-1 fed from its repository, whose latest configuration is stc-9.
void serveFetch(fakezve::Service& svc, bool vcs = true) {
  // The stack names stc-9 as its latest configuration from the start, so the fake changes nothing
  // on a fetch; the tests check which requests are made and how the answer is shown. The handler
  // keeps its own copy of the stack, as it outlives this function.
  json::Value st = fakezve::StackResource(
      {.id = "st-1", .name = "web", .project = "prj-1", .vcs = vcs, .latestConfiguration = "stc-9"});
  svc.AddResource("organizations/org/stacks", st);
  svc.AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-9", "pending", 9, "st-1"));
  svc.Handle("POST /api/v2/stacks/st-1/fetch-latest-from-vcs",
             [st](const fakezve::Request&) { return fakezve::Document(st); });
}

TEST_F(E2EConfiguration, FetchAsksTheServiceAndNamesTheNewConfiguration) {
  serveFetch(*svc);
  Ran r = run({"-no-color", "configuration", "fetch", "-stack-id", "st-1"}, {"zvc-display-hostname=zv.example"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Fetching stack configuration...\n"
            "\nConfiguration for Stack (id: 'st-1') was fetched\n"
            "Configuration ID: stc-9\n"
            "Sequence Number: 9\n"
            "\nSee run at: https://zv.example/app/org/projects/prj-1/stacks/st-1/configurations/stc-9\n");
  EXPECT_EQ(r.err, "");
  // The stack is read before the fetch and again after it to learn the id of the latest
  // configuration, which is then read for its sequence number. The project read falls before the
  // POST.
  EXPECT_EQ(asked(), (std::vector<std::string>{"GET /api/v2/stacks/st-1", "GET /api/v2/projects/prj-1",
                                               "POST /api/v2/stacks/st-1/fetch-latest-from-vcs",
                                               "GET /api/v2/stacks/st-1", "GET /api/v2/stack-configurations/stc-9"}));

  // The log is not cleared for this second run because just its output is checked.
  r = run({"configuration", "fetch", "-stack-id", "st-1", "-json"}, {"zvc-display-hostname=zv.example"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stamped(r.out),
            "{\"@level\":\"info\",\"@message\":\"Stack configuration fetch in progress\",\"@module\":\"zorvath.stacks."
            "ui\",\"@timestamp\":\"T\",\"format_version\":\"1.0\",\"stack_id\":\"st-1\",\"type\":\"stack_configuration_"
            "fetch_in_progress\"}\n"
            "{\"@level\":\"info\",\"@message\":\"Stack configuration fetched successfully\",\"@module\":\"zorvath."
            "stacks.ui\",\"@timestamp\":\"T\",\"data\":{\"configuration_id\":\"stc-9\",\"sequence_number\":9},"
            "\"format_version\":\"1.0\",\"run_url\":\"https://zv.example/app/org/projects/prj-1/stacks/st-1/"
            "configurations/stc-9\",\"stack_id\":\"st-1\",\"type\":\"stack_configuration_fetch_success\"}\n");
}

TEST_F(E2EConfiguration, FetchNeedsARepositoryAndATarget) {
  serveFetch(*svc, /*vcs=*/false);
  Ran r = run({"-no-color", "configuration", "fetch", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Fetching stack configuration...\n"
            "Configuration for Stack (id: 'st-1') failed to be fetched\n\n");
  EXPECT_EQ(r.err, "Error: VCS connection is required to fetch stack configuration for stack 'st-1'\n");
  // The stack has to be read to learn that it has no repository, but the fetch itself is not
  // requested.
  EXPECT_TRUE(svc->RequestsTo("/api/v2/stacks/st-1/fetch-latest-from-vcs").empty());

  svc->ClearRequests();
  // Neither an id nor the three names are given. That is settled from the arguments alone, so the
  // service gets no request for a stack and no progress line is printed.
  r = run({"-no-color", "configuration", "fetch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\nError: Insufficient arguments to resolve target stack\n\n"
            "Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be "
            "provided.\nfailed to fetch stack configuration\n");
  EXPECT_TRUE(asked().empty());
}

// ---- list ----

void addConfigurations(fakezve::Service& svc, int n) {
  // The sequence number follows the id, so stc-7 has number 7 and a test can tell from an id which
  // page it belongs to.
  for (int i = 1; i <= n; ++i) {
    svc.AddResource("stacks/st-1/stack-configurations",
                    fakezve::ConfigurationResource("stc-" + std::to_string(i), "completed", i, "st-1"));
  }
}

TEST_F(E2EConfiguration, ListPrintsATableAndTheStackCanBeNamed) {
  svc->AddResource("organizations/org/stacks", stackResource(""));
  addConfigurations(*svc, 3);
  Ran r = run({"-no-color", "configuration", "list", "-stack-id", "st-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kConfigurationTable);
  // An id given with -stack-id is used directly, without reading the stack first, and three
  // configurations fit on one page.
  EXPECT_EQ(asked(), std::vector<std::string>{kListPage1});

  svc->ClearRequests();
  r = run({"-no-color", "-organization-name", "org", "-project-name", "prj", "-stack-name", "web", "configuration",
           "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kConfigurationTable);
  ASSERT_FALSE(asked().empty());
  // Finding the stack by its names takes requests of its own. They are not compared here; what
  // counts is that the last request is the same list page as with the id.
  EXPECT_EQ(asked().back(), kListPage1);
}

TEST_F(E2EConfiguration, ListAsJSONReadsPagesOfAHundredUpTo500) {
  // More than the limit of 500, so the cut shows: five pages of 100 are read, and stc-501 to
  // stc-650 are left out although the service has them.
  addConfigurations(*svc, 650);
  Ran r = run({"configuration", "list", "-stack-id", "st-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole output must parse as one document, unlike the event lines that upload and fetch
  // print under -json.
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.ok()) << r.out.substr(0, 300);
  EXPECT_EQ(doc->find("stack_id")->as_string(), "st-1");
  std::vector<std::string> want;
  for (int n = 1; n <= 5; ++n) {
    want.push_back("GET /api/v2/stacks/st-1/stack-configurations?page%5Bnumber%5D=" + std::to_string(n) +
                   "&page%5Bsize%5D=100");
  }
  EXPECT_EQ(asked(), want);
  EXPECT_THAT(r.out, HasSubstr("\"stc-500\""));
  EXPECT_THAT(r.out, Not(HasSubstr("\"stc-501\"")));
}

// ---- show ----

// The rule under the table's header.
std::string rule() {
  std::string r;
  // 72 is the width of the header: columns of 24, 22 and 14 characters and the 12 of "TIME
  // ELAPSED". Each round adds one character that takes three bytes in UTF-8, so the string is 217
  // bytes long with its line break.
  for (int i = 0; i < 72; ++i) r += "\xe2\x94\x80";
  return r + "\n";
}

// The status column is padded by characters and not by bytes: the mark, a space, "Succeeded" and
// three spaces make 14, as do the mark, a space, "Failed" and six spaces. The footer lists the
// failed group and not the one that succeeded.
const std::string kShowPage =
    "Configuration ID: stc-1\n"
    "Sequence Number: 4\n"
    "Status: \xe2\x9c\x93 Completed\n"
    "\n"
    "DEPLOYMENT GROUP NAME   DEPLOYMENT GROUP ID   STATUS        TIME ELAPSED\n" +
    rule() +
    "prod                    sdg-1                 \xe2\x9c\x93 Succeeded   [4m0s]\n"
    "dev                     sdg-2                 \xe2\x9c\x97 Failed      [4m0s]\n"
    "\n"
    "Failed deployment groups detected. Investigate further with:\n"
    "  dev (sdg-2): zorvath stacks deployment-run list -deployment-group-id=sdg-2\n";
// The statuses keep their lower-case form here, without the marks and capitals of the page above,
// and the footer's advice is absent.
const char kShowJSON[] =
    "{\"stack_id\":\"stc-1\",\"configuration\":{\"configuration_diagnostics_count\":0,\"created_at\":\"2024-05-01T10:"
    "00:00Z\",\"sequence_number\":4,\"speculative\":false,\"status\":\"completed\",\"updated_at\":\"2024-05-01T10:05:"
    "00Z\"},\"deployment_groups\":[{\"name\":\"prod\",\"id\":\"sdg-1\",\"status\":\"succeeded\",\"elapsed\":\"[4m0s]"
    "\"},{\"name\":\"dev\",\"id\":\"sdg-2\",\"status\":\"failed\",\"elapsed\":\"[4m0s]\"}],\"format_version\":\"1.0\"}\n";
// Expected when the configuration failed and its diagnostics cannot be read either: the footer
// then gives the command to run in place of a summary.
const std::string kFailedShowPage =
    "Configuration ID: stc-1\n"
    "Sequence Number: 4\n"
    "Status: \xe2\x9c\x97 Failed\n"
    "\n"
    "DEPLOYMENT GROUP NAME   DEPLOYMENT GROUP ID   STATUS        TIME ELAPSED\n" +
    rule() +
    "prod                    sdg-1                 \xe2\x9c\x93 Succeeded   [4m0s]\n"
    "\n"
    "Configuration status is Failed and diagnostics could not be fetched.\n"
    "  To view diagnostics, run: zorvath stacks diagnostics -id=stc-1\n";

// An empty list of deployment groups for stc-1.
void noGroups(fakezve::Service& svc) {
  // Answers with a well-formed first and last page that holds no items, so a command sees "no
  // groups" and not a failed request.
  svc.Handle("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups",
             [](const fakezve::Request&) { return fakezve::ListDocument({}, {.current = 1, .pages = 1, .total = 0}); });
}

TEST_F(E2EConfiguration, ShowPrintsTheConfigurationWithItsGroupsAndFooters) {
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4, "st-1"));
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "prod", "succeeded", "stc-1"));
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-2", "dev", "failed", "stc-1"));
  Ran r = run({"-no-color", "configuration", "show", "-configuration-id", "stc-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kShowPage);
  // With a configuration id no stack has to be resolved, so one read of the configuration and one
  // page of groups are enough.
  EXPECT_EQ(asked(), (std::vector<std::string>{
                         "GET /api/v2/stack-configurations/stc-1?include=ingress_attributes",
                         "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups?page%5Bnumber%5D=1&page%5Bsize%5D=20"}));

  svc->ClearRequests();
  r = run({"configuration", "show", "-configuration-id", "stc-1", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kShowJSON);
  // The JSON form asks for the groups 100 at a time where the page form asks for 20.
  EXPECT_EQ(asked().back(),
            "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups?page%5Bnumber%5D=1&page%5Bsize%5D=100");
}

TEST_F(E2EConfiguration, ShowOfTheLatestConfigurationByName) {
  // With no configuration id given, the one shown comes from the named stack's
  // latestConfiguration, so this field has to match the resource added below.
  svc->AddResource("organizations/org/stacks", fakezve::StackResource({.id = "st-1", .name = "web", .project = "prj-1",
                                                                       .latestConfiguration = "stc-1"}));
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4, "st-1"));
  noGroups(*svc);
  Ran r = run({"-no-color", "-organization-name", "org", "-project-name", "prj", "-stack-name", "web", "configuration",
               "show"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Configuration ID: stc-1"));
  EXPECT_THAT(r.out, HasSubstr("No deployment groups were generated for this configuration."));
}

TEST_F(E2EConfiguration, AFailedConfigurationWhoseSummaryCannotBeReadIsStillShown) {
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "failed", 4, "st-1"));
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "prod", "succeeded", "stc-1"));
  // Just the diagnostics read fails. They are an extra to the page, so the command still ends with
  // 0, keeps standard error empty and shows the group table.
  svc->Script("GET /api/v2/stack-configurations/stc-1/stack-diagnostics", {fakezve::ErrorDocument(500, {"boom"})});
  Ran r = run({"-no-color", "configuration", "show", "-configuration-id", "stc-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kFailedShowPage);
}

TEST_F(E2EConfiguration, AFailedGroupPageFailsTheShow) {
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4, "st-1"));
  svc->Script("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups", {fakezve::ErrorDocument(500, {"boom"})});
  Ran r = run({"-no-color", "configuration", "show", "-configuration-id", "stc-1"});
  EXPECT_EQ(r.status, 1);
  // The groups are a required part of the page, unlike the diagnostics in the test before. Nothing
  // is printed when they fail, not even the configuration's own lines.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error fetching deployment groups: boom\nError showing configuration: boom\n");
}

// ---- watch ----

TEST_F(E2EConfiguration, WatchOfAnIdThatDoesNotResolveShowsNoLiveView) {
  Ran r = run({"-no-color", "-organization-name", "org", "-project-name", "prj", "-stack-name", "nope",
               "configuration", "watch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Failure! Could not watch configuration\n");
  EXPECT_EQ(r.err,
            "\nError: Failed to resolve latest stack configuration\n\n"
            "Failed to get stack 'nope' in project 'prj': failed to get stack: resource not found\n"
            "failed to watch configuration\n");
  // The escape sequence switches a terminal to its alternate screen, so its absence shows that the
  // error came before a live view was opened.
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b[?1049h")));
}

// ---- faults ----

TEST_F(E2EConfiguration, EveryCommandEndsWithOneOnAFaultOfTheService) {
  // One stack for all: fed from its repository (so uploads are
  // speculative), with its latest configuration stc-9.
  svc->AddResource("organizations/org/stacks", stackResource("stacks/prod/", /*vcs=*/true, "stc-9"));
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-9", "pending", 9, "st-1"));
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "completed", 4, "st-1"));
  svc->Handle("POST /api/v2/stacks/st-1/fetch-latest-from-vcs", [](const fakezve::Request&) {
    return fakezve::Document(stackResource("stacks/prod/", true, "stc-9"));
  });
  // The stack is already in place with its repository and latest configuration, so serveUpload,
  // which adds a plain one, is not used.
  serveNewConfiguration();
  noGroups(*svc);
  // One row per command. route is the request that gets the fault, and it is the first one the
  // command makes for its data, so a failure there leaves nothing half done.
  struct command {
    std::string name;
    std::vector<std::string> args;
    std::string route;
    std::string okOut;  // a part of the normal output
    // What a failure writes: a part of standard output ("" for nothing at
    // all), and standard error before the service error's text.
    std::string failedOut = "", failedErr = "";
    bool upload = false;  // with the engine, in the stack's directory
    size_t reads = 1;     // requests of the route when all goes well
  };
  // Rows that leave out the last two fields get a command run without the engine and one read of
  // the route. failedErr is followed by the fault's own text in the expected standard error.
  const std::vector<command> commands = {
      // The stack is read again after the fetch, and again by the upload.
      {"fetch", {"configuration", "fetch", "-stack-id", "st-1"}, "/api/v2/stacks/st-1", "was fetched",
       "failed to be fetched", "Error: failed to get stack: ", false, 2},
      {"upload", {"configuration", "upload", "-stack-id", "st-1", "-speculative"}, "/api/v2/stacks/st-1",
       "was uploaded", "failed to be uploaded", "Error: failed to get stack: ", true, 2},
      {"list", {"configuration", "list", "-stack-id", "st-1"}, "/api/v2/stacks/st-1/stack-configurations", "stc-9",
       "", "\nError: Failed to list stack configurations\n\nError: "},
      {"show", {"configuration", "show", "-configuration-id", "stc-1"}, "/api/v2/stack-configurations/stc-1",
       "Configuration ID: stc-1", "", "\nError: Failed to get stack configuration\n\nError: "},
  };
  for (const auto& c : commands) {
    for (const auto& f : faults()) {
      svc->ClearRequests();
      // The faulty replies are used up first and the route then answers normally, which is what
      // lets the "429 twice" case succeed.
      svc->Script(c.route, f.replies);
      std::vector<std::string> args = {"-no-color"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      wd.Write("s.json", engineScript());
      Ran r = c.upload ? call(prod, args) : run(args, {"zvc-display-hostname=zv.example"});
      const std::string what = c.name + " / " + f.name;
      if (f.name == "429 twice") {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.okOut)) << what;
        // The two refused requests come on top of the usual ones: 1 + 2 = 3 for list and show, 2 +
        // 2 = 4 for fetch and upload, which read the stack twice.
        EXPECT_EQ(svc->RequestsTo(c.route).size(), c.reads + 2) << what;
        continue;
      }
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(svc->RequestsTo(c.route).size(), 1u) << what;  // no retry
      if (c.failedOut.empty()) {
        EXPECT_EQ(r.out, "") << what;
      } else {
        EXPECT_THAT(r.out, HasSubstr(c.failedOut)) << what;
      }
      EXPECT_THAT(r.err, HasSubstr(c.failedErr + f.text)) << what;
      // The fault hits a read that precedes any change, so neither a fetch nor a new configuration
      // may have been requested.
      for (const auto& req : svc->Requests()) EXPECT_NE(req.method, "POST") << what << ": " << req.path;
    }
  }
}

// ---- the live views ----

TEST_F(E2EConfiguration, AListOfMoreThanOnePageIsLive) {
  // A live view needs a terminal, which tmux supplies. Without tmux the test counts as skipped and
  // not as failed.
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  // One more than a page of 20 holds, so stc-21 stands alone on the second page and shows which
  // page is on the screen.
  addConfigurations(*svc, 21);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "configuration list -stack-id st-1")));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  EXPECT_THAT(pane.screen(), HasSubstr("stc-20"));
  EXPECT_THAT(pane.screen(), Not(HasSubstr("stc-21")));
  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("stc-21"));
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
}

// Twelve deployment groups of stc-1, deploying on the first page read and
// succeeded on every later one.
void serveChangingGroups(fakezve::Service& svc) {
  auto reads = std::make_shared<std::atomic<int>>(0);
  svc.Handle("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups", [reads](const fakezve::Request& r) {
    // The count runs over all requests whatever page they ask for, so the groups change once,
    // after the very first read. A test that starts a second watch sees them as succeeded from the
    // beginning.
    const std::string status = ++*reads == 1 ? "deploying" : "succeeded";
    auto q = url::ParseQuery(r.query);
    // A request without a page number, or with a query that does not parse, gets page 1.
    const int page = q.ok() && !q->Get("page[number]").empty() ? std::stoi(q->Get("page[number]")) : 1;
    std::vector<json::Value> items;
    // The fake cuts pages of ten whatever size is asked for: page 1 holds groups 1 to 10, and page
    // 2 holds 11 and 12, since min(12, 20) is 12.
    for (int i = (page - 1) * 10 + 1; i <= std::min(12, page * 10); ++i) {
      items.push_back(fakezve::DeploymentGroupResource("sdg-" + std::to_string(i), "group-" + std::to_string(i),
                                                       status, "stc-1"));
    }
    return fakezve::ListDocument(items, {.current = page, .pages = 2, .total = 12});
  });
}

TEST_F(E2EConfiguration, WatchFollowsTheConfigurationAndPagesItsGroups) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  const json::Value configuration = fakezve::ConfigurationResource("stc-1", "completed", 4, "st-1");
  svc->AddResource("stacks/st-1/stack-configurations", configuration);
  // The first read reports pending and later ones the stored, completed configuration, so the
  // watch has a change to show at its first refresh.
  svc->Script("GET /api/v2/stack-configurations/stc-1", fakezve::StatusReads(configuration, {"pending"}));
  serveChangingGroups(*svc);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "configuration watch -configuration-id stc-1")));
  ASSERT_TRUE(pane.awaitOutput("[Configuration Sequence Number: 4]"));
  ASSERT_TRUE(pane.awaitOutput("Pending"));
  // The refresh three seconds on.
  ASSERT_TRUE(pane.awaitOutput("Completed"));
  EXPECT_THAT(pane.screen(), HasSubstr("group-10"));
  EXPECT_THAT(pane.screen(), Not(HasSubstr("group-11")));
  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("group-12"));
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));

  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "configuration watch -configuration-id stc-1")));
  ASSERT_TRUE(pane.awaitOutput("[Configuration Sequence Number: 4]"));
  // Ctrl-C ends a watch as quietly as q does: the exit code is 0 in both cases.
  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST_F(E2EConfiguration, AWatchWhoseRefreshFailsEndsWithTheFetchError) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  const json::Value configuration = fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1");
  svc->AddResource("stacks/st-1/stack-configurations", configuration);
  // The first read succeeds, so the live view opens; the error is met by the refresh. A failure of
  // the very first read is covered by the fault test below.
  svc->Script("GET /api/v2/stack-configurations/stc-1",
              {fakezve::Document(configuration), fakezve::ErrorDocument(500, {"boom"})});
  serveChangingGroups(*svc);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "configuration watch -configuration-id stc-1")));
  ASSERT_TRUE(pane.awaitOutput("[Configuration Sequence Number: 4]"));
  ASSERT_TRUE(pane.awaitOutput("Error fetching configuration: boom"));
  ASSERT_TRUE(pane.awaitOutput("Error watching configuration: error fetching configuration watch config:"));
  ASSERT_TRUE(pane.endedWith("1\n"));
}

TEST_F(E2EConfiguration, ACancelledWatchEndsAtOnceWithTheTerminalRestored) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1"));
  serveChangingGroups(*svc);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  // One second is long enough for the first page to appear and shorter than the three seconds to
  // the refresh, so the cancellation falls while the watch is waiting.
  ASSERT_TRUE(pane.startHost(hostLine(*svc, "-cancel-after 1s", "configuration watch -configuration-id stc-1")));
  ASSERT_TRUE(pane.awaitOutput("[Configuration Sequence Number: 4]"));
  ASSERT_TRUE(pane.awaitDone());
  // The terminal's state as recorded before the run and after it must match, or the user's shell
  // would be left with the live view's settings.
  EXPECT_EQ(pane.file("after"), pane.file("before"));
  // Ended before its first refresh, three seconds on: one read of each.
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-configurations/stc-1").size(), 1u);
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-configurations/stc-1/stack-deployment-groups").size(), 1u);
}

TEST_F(E2EConfiguration, AWatchEndsWithOneOnAFaultOfTheService) {
  if (!e2e::testutil::haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1"));
  serveChangingGroups(*svc);
  e2e::testutil::TmuxPane pane;
  ASSERT_TRUE(pane.ok());
  const std::string route = "/api/v2/stack-configurations/stc-1";
  for (const auto& f : faults()) {
    svc->ClearRequests();
    // The fault meets the watch's first read of the configuration, so the failing cases end
    // without any key being pressed.
    svc->Script(route, f.replies);
    ASSERT_TRUE(pane.startHost(hostLine(*svc, "", "-no-color configuration watch -configuration-id stc-1"))) << f.name;
    if (f.name == "429 twice") {
      ASSERT_TRUE(pane.awaitOutput("[Configuration Sequence Number: 4]"));
      pane.keys("q");
      ASSERT_TRUE(pane.awaitDone());
      EXPECT_EQ(pane.file("exit"), "0\n");
      // Two refused reads and one that succeeds. The q above has to arrive before the refresh
      // three seconds on, which would be a fourth.
      EXPECT_EQ(svc->RequestsTo(route).size(), 3u);
      continue;
    }
    ASSERT_TRUE(pane.awaitOutput("Error fetching configuration: " + f.text)) << f.name;
    ASSERT_TRUE(pane.awaitOutput("Error watching configuration: error fetching configuration watch config:")) << f.name;
    ASSERT_TRUE(pane.awaitDone());
    EXPECT_EQ(pane.file("exit"), "1\n") << f.name;
    // A watch that ends with an error must leave the terminal as it found it too.
    EXPECT_EQ(pane.file("after"), pane.file("before")) << f.name;
    EXPECT_EQ(svc->RequestsTo(route).size(), 1u) << f.name;  // no retry
  }
}

}  // namespace
