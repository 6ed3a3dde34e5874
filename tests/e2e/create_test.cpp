// create end to end: the built plugin, started by zvhost, creates stacks
// in the fake hosted service and writes the starter configuration with the
// version of a stand-in host executable; what each stream shows, the
// requests the service saw, the files written and the exit code.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/providers/lockfile.h"
#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/bundle.h"
#include "lib/sourcebundle/manifest.h"
#include "platform/json/json.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/fakezve/create_stack.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/workdir.h"
#include "zorvath/configs/configs.h"
#include "zorvath/configs/parser.h"

namespace {

namespace fs = std::filesystem;
using e2e::testutil::lines;
using e2e::testutil::Ran;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The seven files of the template, in the order they are written, with the
// directory among them.
const std::vector<std::string> kTree = {".zorvath-version",
                                        ".zorvath.lock.vexl",
                                        "README.md",
                                        "components.zvcomponent.vexl",
                                        "deployments.zvdeploy.vexl",
                                        "example",
                                        "example/README.md",
                                        "example/main.zv"};

// The tests look for this as a substring of standard error, so the sentence that follows it in the
// diagnostic is checked on its own.
const char kInvalidName[] = "Invalid stack name for `-with-template`";

// Each test gets a new working directory and a new fake service that knows one project, prj-1
// named p in organization o. A test runs the real command through create or createWith, then
// compares the streams and exit code in Ran, the service's request log, and the files below wd_.
// The log keeps growing over several runs in one test until ClearRequests is called, so counts are
// taken either after a clear or as a sum.
class E2ECreate : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use svc_
    // without a null check.
    auto svc = fakezve::Service::Start({.token = "t"});
    ASSERT_TRUE(svc.ok()) << svc.error().Text();
    svc_ = std::move(*svc);
    svc_->AddResource("organizations/o/projects", fakezve::ProjectResource("prj-1", "p", "o"));
    // The id st-new is fixed here because the expected output lines and the stack_id of the JSON
    // events name it. A test that scripts this same route gets its scripted failure instead of
    // this answer.
    svc_->Handle("POST /api/v2/stacks", [](const fakezve::Request& r) { return fakezve::CreatedStack(r, "st-new"); });
  }

  // zvhost with the service's address, the token t and the stand-in host
  // executable as metadata, then `-- -no-color GLOBALS create ARGS`.
  Ran createWith(const std::vector<std::string>& globals, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, bool token = true) {
    // The order matters: what stands before `--` is for zvhost, what follows is the plugin's
    // command line, where the global flags come ahead of the word create and the command's own
    // flags after it.
    std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
    if (e2e::testutil::muxOn()) argv.push_back("-mux");
    // The braces make an initializer_list of strings that lives as long as the loop, so the
    // reference stays valid although the strings are built on the spot.
    for (const std::string& md : {"zvc-address=" + svc_->URL(),
                                  "zorvath-binary-path=" + e2e::testutil::buildDir() + "/tests/fakezorvath/fakezorvath"})
      argv.insert(argv.end(), {"-md", md});
    // Without the token the pair is left out altogether instead of being sent empty, and the
    // variables below are emptied, so a developer's own environment does not supply one.
    if (token) argv.insert(argv.end(), {"-md", "zvc-token=t"});
    argv.insert(argv.end(), {"--", "-no-color"});
    argv.insert(argv.end(), globals.begin(), globals.end());
    argv.push_back("create");
    argv.insert(argv.end(), args.begin(), args.end());
    // The emptied ZVE_ variables shield the run from the caller's shell. The last entry sets what
    // the host executable prints when asked for its version, which is where the 1.11.0 expected in
    // .zorvath-version comes from. The test's own entries are appended after these defaults.
    std::vector<std::string> all = {"ZVE_ADDRESS=", "ZVE_TOKEN=", "ZVE_HOSTNAME=",
                                    "FAKEZORVATH_STDOUT={\"zorvath_version\":\"1.11.0\"}"};
    all.insert(all.end(), env.begin(), env.end());
    return e2e::testutil::run(argv, e2e::testutil::withEnv(all));
  }
  // The names go in as global flags, ahead of the word create, and match the project that SetUp
  // registers. Tests with other names call createWith themselves.
  Ran create(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return createWith({"-organization-name=o", "-project-name=p", "-stack-name=s"}, args, env);
  }

  // Selected by path, so the lookup of the project and the start-up ping are not among them. Tests
  // assert the size before they index the result.
  std::vector<fakezve::Request> posts() const { return svc_->RequestsTo("/api/v2/stacks"); }
  // Every request but the start-up probe.
  size_t requestsBeyondProbe() const {
    // A run that is refused early still pings the service once, so a plain count of the log would
    // not be zero.
    size_t n = 0;
    for (const auto& r : svc_->Requests())
      if (r.path != "/api/v2/ping") n++;
    return n;
  }

  // A file that is missing or cannot be opened gives an empty string, not a failure. Comparing
  // with expected text therefore also proves that the file exists, while comparing with "" would
  // not.
  std::string read(const std::string& rel) const {
    std::ifstream in(wd_.Path() / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The paths below dir, in the order of a sorted walk.
  std::vector<std::string> tree(const std::string& dir) const {
    // Directories are listed as well as files, which is why kTree holds "example". The iterator's
    // order is unspecified, hence the sort; by byte value it puts names with a leading dot first,
    // then capitals, then small letters. A missing dir makes the iterator throw.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(wd_.Path() / dir))
      out.push_back(e.path().lexically_relative(wd_.Path() / dir).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  unsigned mode(const std::string& rel) const {
    // lstat describes a link itself and not its target. The mask drops the file type and keeps the
    // permission bits, so a plain file gives 0666 and not 0100666.
    struct stat st {};
    EXPECT_EQ(::lstat((wd_.Path() / rel).c_str(), &st), 0) << rel;
    return st.st_mode & 07777;
  }

  // Declared before svc_, so it is created first and destroyed last. Tests also use bare relative
  // paths such as "s" and "bundle", which relies on the process standing in this directory.
  testutil::ScopedWorkDir wd_{"zve2ecreate"};
  std::unique_ptr<fakezve::Service> svc_;
};

// The "type" of each JSON line.
std::vector<std::string> types(const std::string& out) {
  // A line that does not parse fails the test and is skipped; one that parses but has no string
  // under "type" adds "?", so the later entries keep their positions in an ElementsAre comparison.
  std::vector<std::string> t;
  for (const auto& l : lines(out)) {
    auto v = json::Parse(l);
    EXPECT_TRUE(v.ok()) << l;
    if (!v.ok()) continue;
    const json::Value* type = v->find("type");
    t.push_back(type != nullptr && type->is_string() ? type->as_string() : "?");
  }
  return t;
}

// Counts from zero. A missing or malformed line records a failure and gives a default value, which
// stringAt turns into "<absent>", so the caller goes on to its other checks without indexing past
// the end.
json::Value line(const std::string& out, size_t i) {
  auto all = lines(out);
  EXPECT_LT(i, all.size()) << out;
  if (i >= all.size()) return json::Value();
  auto v = json::Parse(all[i]);
  EXPECT_TRUE(v.ok()) << all[i];
  return v.ok() ? *v : json::Value();
}

// Used as the message of a failed expectation, so the diagnostics themselves show in the test log.
std::string texts(const diagnostics::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += d->Summary() + ": " + d->Detail() + "\n";
  return out;
}

// The marker covers a missing key, a value that is not a string and a v that is not an object. It
// keeps an absent field apart from one sent as an empty string.
std::string stringAt(const json::Value& v, const char* key) {
  const json::Value* f = v.is_object() ? v.find(key) : nullptr;
  return f != nullptr && f->is_string() ? f->as_string() : "<absent>";
}

TEST_F(E2ECreate, WithoutNamesTheThreeDiagnosticsComeAndNothingIsAsked) {
  Ran r = createWith({}, {});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The offsets are kept because the order of the diagnostics is checked too. The npos checks come
  // first: npos is the largest size_t, so a missing text could otherwise satisfy a less-than
  // comparison.
  const size_t org = r.err.find("Missing required flag `-organization-name`");
  const size_t prj = r.err.find("Missing required flag `-project-name`");
  const size_t stk = r.err.find("Missing required flag `-stack-name`");
  ASSERT_NE(org, std::string::npos) << r.err;
  ASSERT_NE(prj, std::string::npos) << r.err;
  ASSERT_NE(stk, std::string::npos) << r.err;
  EXPECT_LT(org, prj);
  EXPECT_LT(prj, stk);
  EXPECT_THAT(r.err, HasSubstr("Alternatively, set the ENV VAR 'ZV_STACKS_STACK_NAME'."));
  EXPECT_THAT(r.err, testing::EndsWith("failed to create stack\n"));
  EXPECT_EQ(requestsBeyondProbe(), 0u);
  EXPECT_EQ(svc_->RequestsTo("/api/v2/ping").size(), 1u);

  // With -json the diagnostics move to standard output, one object a line, and the closing error
  // becomes an object on standard error. The log is not cleared, so the last count covers both
  // runs.
  r = createWith({}, {"-json"});
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(lines(r.out).size(), 3u) << r.out;
  const char* summaries[] = {"Missing required flag `-organization-name`", "Missing required flag `-project-name`",
                             "Missing required flag `-stack-name`"};
  for (size_t i = 0; i < 3; i++) {
    json::Value l = line(r.out, i);
    EXPECT_EQ(stringAt(l, "@level"), "error");
    const json::Value* d = l.find("diagnostic");
    // Fatal, because the pointer is dereferenced on the next line.
    ASSERT_NE(d, nullptr) << lines(r.out)[i];
    EXPECT_EQ(stringAt(*d, "summary"), summaries[i]);
  }
  EXPECT_EQ(r.err, "{\"error\": \"failed to create stack\"}\n");
  EXPECT_EQ(requestsBeyondProbe(), 0u);
}

TEST_F(E2ECreate, ACreatedStackIsShownWithItsWorkingDirectoryWhenOneIsSent) {
  Ran r = create({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Creating stack...\nStack: Created stack 's' (st-new)\n");
  EXPECT_EQ(r.err, "");
  // The size is asserted before posts()[0] is read. posts() returns a new vector on each call, so
  // nothing here keeps a reference into one.
  ASSERT_EQ(posts().size(), 1u);
  auto body = json::Parse(posts()[0].body);
  ASSERT_TRUE(body.ok()) << posts()[0].body;
  const json::Value& data = *body->find("data");
  EXPECT_EQ(stringAt(*data.find("attributes"), "name"), "s");
  // The key has to be absent, not merely empty, when no working directory was given.
  EXPECT_EQ(data.find("attributes")->find("working-directory"), nullptr) << posts()[0].body;
  EXPECT_EQ(stringAt(*data.find("relationships")->find("project")->find("data"), "id"), "prj-1");
  // The project was looked up by its name.
  auto projects = svc_->RequestsTo("/api/v2/organizations/o/projects");
  ASSERT_EQ(projects.size(), 1u);
  // The brackets of filter[names] travel percent-encoded: %5B is the opening one and %5D the
  // closing one.
  EXPECT_THAT(projects[0].query, HasSubstr("filter%5Bnames%5D=p"));

  // Without the clear, posts() would hold two requests and posts()[0] would be the one of the
  // first run.
  svc_->ClearRequests();
  r = create({"-working-directory=infra"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Creating stack...\nStack: Created stack 's' (st-new)\nStack: Working directory set to 'infra'\n");
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_THAT(posts()[0].body, HasSubstr("\"working-directory\":\"infra\""));

  // An empty one is not sent.
  svc_->ClearRequests();
  r = create({"-working-directory="});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_THAT(posts()[0].body, Not(HasSubstr("working-directory")));

  // This run and the next are judged by their events alone, so the log is not cleared between
  // them.
  r = create({"-json", "-working-directory=infra"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(types(r.out), ElementsAre("create_in_progress", "create_success"));
  json::Value success = line(r.out, 1);
  EXPECT_EQ(stringAt(success, "stack_id"), "st-new");
  EXPECT_EQ(stringAt(success, "stack_name"), "s");
  EXPECT_EQ(stringAt(success, "working_directory"), "infra");
  EXPECT_EQ(stringAt(success, "format_version"), "1.0");
  EXPECT_EQ(r.err, "");

  r = create({"-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The event leaves the key out when there is no directory, and stringAt would return "" if it
  // were sent empty.
  EXPECT_EQ(stringAt(line(r.out, 1), "working_directory"), "<absent>");
}

TEST_F(E2ECreate, ServiceFailuresEndTheCommandWithTheClientsText) {
  struct Case {
    const char* name;
    // Called before each run, so the text run and the JSON run both meet the scripted reply. A
    // case that fails without a script has an empty function here.
    std::function<void()> arrange;
    std::vector<std::string> globals;
    bool token;
    std::string want;  // the client's text
  };
  const std::vector<std::string> names = {"-organization-name=o", "-project-name=p", "-stack-name=s"};
  const std::vector<Case> cases = {
      {"project not found", [] {}, {"-organization-name=o", "-project-name=nope", "-stack-name=s"}, true,
       "project 'nope' not found in organization 'o'"},
      {"no token", [] {}, names, false,
       "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run `zorvath "
       "login`"},
      {"401", [this] { svc_->Script("POST /api/v2/stacks", {fakezve::ErrorDocument(401, {"unauthorized"})}); },
       names, true, "unauthorized"},
      {"422", [this] {
         svc_->Script("POST /api/v2/stacks", {fakezve::ErrorDocument(422, {"Name has already been taken"})});
       },
       names, true, "Name has already been taken"},
  };
  // Each case runs twice, as text and with -json, and the same client text is expected in both:
  // after "Error: " on standard error, or under "@error" in the last event on standard output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool json : {false, true}) {
      // The clear comes after the script is set and affects the log alone; the scripted 401 and
      // 422 still reach the command.
      c.arrange();
      svc_->ClearRequests();
      // The template is requested so that the check for a missing directory "s" means something:
      // without the flag nothing would be written anyway.
      std::vector<std::string> args = {"-with-template"};
      if (json) args.push_back("-json");
      Ran r = createWith(c.globals, args, {}, c.token);
      EXPECT_EQ(r.status, 1) << r.err;
      if (json) {
        EXPECT_THAT(types(r.out), ElementsAre("create_in_progress", "create_failure"));
        json::Value failure = line(r.out, 1);
        EXPECT_EQ(stringAt(failure, "@level"), "error");
        EXPECT_EQ(stringAt(failure, "@error"), c.want);
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.out, "Creating stack...\nStack: Failed creating stack 's'\n\n");
        EXPECT_EQ(r.err, "Error: " + c.want + "\n");
      }
      // Nothing was written.
      EXPECT_FALSE(fs::exists(wd_.Path() / "s"));
      // The whole log is checked here, ping included: a run without a token does not contact the
      // service at all.
      if (!c.token) {
        EXPECT_TRUE(svc_->Requests().empty());
      }
    }
  }
}

TEST_F(E2ECreate, TheTemplateIsWrittenWithTheHostsVersion) {
  // With a mask of 0 the modes the plugin asks for reach the disk unchanged; under the common 022
  // the 0777 and 0666 below would read 0755 and 0644. The child processes inherit the mask, and it
  // is put back right after the run.
  const mode_t old = ::umask(0);
  Ran r = create({"-with-template"});
  ::umask(old);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Creating stack...\n"
            "Stack: Created stack 's' (st-new)\n"
            "Creating example stacks configuration...\n"
            "Stack: Created example stack configuration for 's'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree("s"), kTree);
  EXPECT_EQ(mode("s"), 0777u);
  EXPECT_EQ(mode("s/example"), 0777u);
  // The directory is skipped because its mode was checked just above.
  for (const auto& f : kTree) {
    if (f == "example") continue;
    EXPECT_EQ(mode("s/" + f), 0666u) << f;
  }
  EXPECT_EQ(read("s/.zorvath-version"), "1.11.0\n");

  // The lock file reads back without a problem and is what a save of it
  // writes.
  configs::Files files;
  auto loaded = providers::LoadLockFile("s", ".zorvath.lock.vexl", files);
  EXPECT_TRUE(loaded.Diags.empty()) << texts(loaded.Diags);
  ASSERT_NE(loaded.Locks, nullptr);
  EXPECT_EQ(loaded.Locks->size(), 1u);
  // The bytes generated from the parsed locks have to equal the file, so a later save does not
  // change it.
  EXPECT_EQ(loaded.Locks->Bytes(), read("s/.zorvath.lock.vexl"));

  // The stack and deployment files read as a stack.
  wd_.Write(fs::path("bundle") / sourcebundle::kManifestFilename, R"({"zorvath_source_bundle": 1})");
  // The parser is built over an opened bundle, so the test supplies one that holds a manifest and
  // nothing else. The stack itself is read from dir through the source "./".
  auto bundle = sourcebundle::OpenDir("bundle");
  ASSERT_TRUE(bundle.ok()) << bundle.error().Text();
  const std::string dir = (wd_.Path() / "s").string();
  configs::Parser parser(*bundle, std::make_shared<configs::Files>(*bundle), dir, dir);
  auto stack = parser.ParseStack(*sourceaddrs::ParseFinalSource("./"));
  EXPECT_FALSE(stack.Diags.HasErrors()) << texts(stack.Diags);

  // And they are in the canonical layout.
  std::vector<std::string> fmt = {e2e::testutil::zvhostBin()};
  if (e2e::testutil::muxOn()) fmt.push_back("-mux");
  fmt.insert(fmt.end(), {"--", "-no-color", "fmt", "-check", "s"});
  Ran f = e2e::testutil::run(fmt, e2e::testutil::withEnv({}));
  EXPECT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(f.out, "");
}

TEST_F(E2ECreate, JSONEventsComeInTheirOrderAndANestedNameMakesDirectories) {
  // The slash in a/b makes two directory levels on disk, while the event reports the stack's name
  // unchanged.
  Ran r = createWith({"-organization-name=o", "-project-name=p", "-stack-name=a/b"}, {"-json", "-with-template"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(types(r.out), ElementsAre("create_in_progress", "create_success",
                                        "create_example_stacks_configuration_in_progress",
                                        "create_example_stacks_configuration_success"));
  EXPECT_EQ(stringAt(line(r.out, 1), "stack_name"), "a/b");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree("a/b"), kTree);
  // Listed from "a", the directory "b" comes first, then the template's entries below it. The
  // prefix is the same for each of them, so kTree's order still holds.
  std::vector<std::string> underA = {"b"};
  for (const auto& f : kTree) underA.push_back("b/" + f);
  EXPECT_EQ(tree("a"), underA);
}

TEST_F(E2ECreate, AnExistingDirectoryKeepsItsOtherFiles) {
  wd_.Write("s/README.md", "my own notes\n");
  wd_.Write("s/main.zvcomponent.vexl", "# mine\n");
  wd_.Write("s/example/extra.zv", "# mine too\n");
  wd_.Write("outside.txt", "untouched\n");
  // The link sits at a name the template writes and points to a file outside "s". Writing through
  // it would change outside.txt, which is compared at the end.
  fs::create_symlink(wd_.Path() / "outside.txt", wd_.Path() / "s/deployments.zvdeploy.vexl");
  Ran r = create({"-with-template"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(read("s/README.md"), HasSubstr("# Zorvath Stacks Template"));
  EXPECT_EQ(read("s/main.zvcomponent.vexl"), "# mine\n");
  EXPECT_EQ(read("s/example/extra.zv"), "# mine too\n");
  // A link at a template's name is replaced, not written through.
  EXPECT_FALSE(fs::is_symlink(wd_.Path() / "s/deployments.zvdeploy.vexl"));
  EXPECT_THAT(read("s/deployments.zvdeploy.vexl"), HasSubstr("deployment \"single\""));
  EXPECT_EQ(read("outside.txt"), "untouched\n");
  // The template's 8 entries plus main.zvcomponent.vexl and example/extra.zv make 10. README.md
  // and deployments.zvdeploy.vexl were there before as well, but they are template names and are
  // counted once.
  EXPECT_EQ(tree("s").size(), kTree.size() + 2);
}

TEST_F(E2ECreate, AFailedProbeLeavesTheStackCreated) {
  for (bool json : {false, true}) {
    svc_->ClearRequests();
    std::vector<std::string> args = {"-with-template"};
    if (json) args.push_back("-json");
    // The host executable ends with code 3, so its version cannot be read. By then the stack
    // exists in the service, as the single POST shows.
    Ran r = create(args, {"FAKEZORVATH_EXIT=3"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(posts().size(), 1u);
    if (json) {
      EXPECT_THAT(types(r.out), ElementsAre("create_in_progress", "create_success",
                                            "create_example_stacks_configuration_in_progress"));
    } else {
      EXPECT_EQ(r.out,
                "Creating stack...\nStack: Created stack 's' (st-new)\nCreating example stacks configuration...\n");
    }
    // The error comes as plain text in both modes, and with -json no failure event follows the
    // in-progress one. The missing directory "s" shows that the version is needed before anything
    // is written.
    EXPECT_THAT(r.err, testing::StartsWith("failed to get zorvath version: "));
    EXPECT_FALSE(fs::exists(wd_.Path() / "s"));
  }
}

TEST_F(E2ECreate, AFileInTheWayEndsTheWriting) {
  wd_.Write("s", "a file, not a directory\n");
  Ran r = create({"-with-template"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "Creating stack...\n"
            "Stack: Created stack 's' (st-new)\n"
            "Creating example stacks configuration...\n"
            "Stack: Failed creating example stack configuration for 's'\n\n"
            "Stack: However, the stack 's' was still created successfully.\n\n");
  // The first file of the template already fails, since "s" cannot serve as a directory. The file
  // in the way keeps its content, which also lets the JSON run below meet the same obstacle.
  EXPECT_EQ(r.err, "Error: failed to create output file s/.zorvath-version: open s: not a directory\n");
  EXPECT_EQ(read("s"), "a file, not a directory\n");

  r = create({"-with-template", "-json"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(types(r.out), ElementsAre("create_in_progress", "create_success",
                                        "create_example_stacks_configuration_in_progress",
                                        "create_example_stacks_configuration_failure"));
  json::Value failure = line(r.out, 3);
  EXPECT_EQ(stringAt(failure, "@level"), "error");
  EXPECT_EQ(stringAt(failure, "@error"), "failed to create output file s/.zorvath-version: open s: not a directory");
  EXPECT_EQ(r.err, "");
}

// A write cut short by the file-size limit ends the writing there; the
// files before it stay and the one cut leaves nothing behind. The limit and
// the ignored SIGXFSZ are inherited by zvhost and the plugin.
TEST_F(E2ECreate, ACutWriteKeepsTheFilesBeforeIt) {
  // The old limit and handler are kept so that the test process gets them back; they apply to the
  // whole process and would otherwise affect later tests.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that the
  // plugin can report as "file too large".
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit is lowered. The hard limit keeps its value, so an unprivileged process may
  // raise the soft one again afterwards.
  rlimit small{1024, old.rlim_max};  // below README.md's size
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Limit and handler are restored directly after the run, before any expectation.
  Ran r = create({"-with-template"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Stack: Failed creating example stack configuration for 's'\n\n"));
  EXPECT_THAT(r.err, testing::StartsWith("Error: failed to create output file s/README.md: write "));
  EXPECT_THAT(r.err, HasSubstr("file too large"));
  // README.md is the third entry of the template. The two before it are whole, the cut one has
  // been removed, and "example" was not reached.
  EXPECT_EQ(tree("s"), (std::vector<std::string>{".zorvath-version", ".zorvath.lock.vexl"}));
  EXPECT_EQ(read("s/.zorvath-version"), "1.11.0\n");
}

TEST_F(E2ECreate, NamesThatLeaveTheWorkingDirectoryAreRefusedBeforeAnyRequest) {
  // The names that stay inside once resolved are refused too: "a/../b" would be "b", and ".", "./"
  // and "a/.." would be the working directory itself.
  for (const char* name : {".", "./", "../zv-create-escape", "a/../b", "/tmp/zv-create-x", "a/.."}) {
    SCOPED_TRACE(name);
    svc_->ClearRequests();
    Ran r = createWith({"-organization-name=o", "-project-name=p", std::string("-stack-name=") + name},
                       {"-with-template"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(kInvalidName));
    EXPECT_THAT(r.err, HasSubstr("it must be a relative path that stays inside the working directory."));
    EXPECT_THAT(r.err, testing::EndsWith("failed to create stack\n"));
    EXPECT_EQ(requestsBeyondProbe(), 0u);
  }
  // The places where two of the names would have led: the absolute path, and a sibling of the
  // working directory. Both must still be missing.
  EXPECT_FALSE(fs::exists("/tmp/zv-create-x"));
  EXPECT_FALSE(fs::exists(wd_.Path().parent_path() / "zv-create-escape"));
  // Without the template such a name is only a name.
  Ran r = createWith({"-organization-name=o", "-project-name=p", "-stack-name=../x"}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  // The loop cleared the log before its last run, and that run sent nothing beyond the ping, so
  // the one POST belongs to this run.
  EXPECT_EQ(posts().size(), 1u);
}

}  // namespace
