// migrate translate-state end to end: the built plugin, started by zvhost
// with the engine model on its broker, translates workspace states of a
// small source configuration into artifacts of its translated stack.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/fakeengine/model.h"
#include "tests/testutil/workdir.h"
#include "zorvath/rpcapi/zorvath1/stacks/snapshot.h"

namespace {

namespace fs = std::filesystem;
using e2e::testutil::lines;
using e2e::testutil::Ran;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the migrate translate-state command in a child process and checks what it leaves behind:
// exit status, both output streams, the artifact and the engine calls the host recorded. The
// fixture fills a new working directory for each test with two source and stack pairs, one at its
// root for single mode and one below m/ for manifest mode. A test calls translate, then looks up
// the recorded calls by method name. Expected counts and addresses follow from the constants
// below, so a change to one of them alters the expected text of several tests.
const char kStateMain[] = R"(resource "aws_instance" "web" {}
module "net" {
  source = "./net"
}
)";
const char kNet[] = "resource \"aws_vpc\" \"main\" {}\n";

// A version-4 state of the given resources.
std::string state(const std::string& resources) {
  // The resources go between the brackets as they are, so the caller passes JSON objects separated
  // by commas; an empty string gives an empty list.
  return R"({"version": 4, "zorvath_version": "1.13.2", "serial": 1, "lineage": "l", "outputs": {}, "resources": [)" +
         resources + "]}";
}
// One instance in the root module and one in module.net: this is where the 2 resources in the
// expected summaries come from. An instance without attributes counts like any other.
const std::string kGood = state(
    R"({"mode": "managed", "type": "aws_instance", "name": "web", "instances": [{"attributes": {"id": "i-1"}}]},
       {"module": "module.net", "mode": "managed", "type": "aws_vpc", "name": "main", "instances": [{}]})");
// kStateMain declares no aws_s3_bucket.gone, so this resource has no address to go to in the stack
// and its translation fails.
const std::string kUnmappable =
    state(R"({"mode": "managed", "type": "aws_s3_bucket", "name": "gone", "instances": [{}]})");

// The relative paths start from the manifest's own directory: read from m/,
// ./zvstackstates/a.zvstackstate ends up as m/zvstackstates/a.zvstackstate. Deployment b gets the
// unmappable state and stands between two good ones, so a stop at the first failure would show as
// a missing c.
const char kStateManifest[] = R"({"version": 1, "source_configuration": "./src", "stacks_configuration": "./stack",
 "deployments": [
  {"name": "a", "inputs": [], "state": {"zvstate": "./zvstates/a.zvstate", "zvstackstate": "./zvstackstates/a.zvstackstate"}},
  {"name": "b", "inputs": [], "state": {"zvstate": "./zvstates/b.zvstate", "zvstackstate": "./zvstackstates/b.zvstackstate"}},
  {"name": "c", "inputs": [], "state": {"zvstate": "./zvstates/c.zvstate", "zvstackstate": "./zvstackstates/c.zvstackstate"}}
 ]})";

class E2ETranslateState : public ::testing::Test {
 protected:
  // The tmp directory has to exist before a run, because TMPDIR points to it and fs::is_empty
  // throws for a path that is not there. No out directory is made here: single mode has to create
  // the parent of its output itself.
  void SetUp() override {
    layout("");
    wd_.Write("m/migrate-manifest.json", kStateManifest);
    layout("m/");
    wd_.Write("m/zvstates/a.zvstate", kGood);
    wd_.Write("m/zvstates/b.zvstate", kUnmappable);
    wd_.Write("m/zvstates/c.zvstate", kGood);
    fs::create_directories(path("m/zvstackstates"));
    fs::create_directories(path("tmp"));
  }
  // A source configuration and its translated stack below prefix.
  void layout(const std::string& prefix) {
    // Parent directories are left to Write; just the directories that receive no file are created
    // by hand.
    wd_.Write(prefix + "src/main.zv", kStateMain);
    wd_.Write(prefix + "src/net/main.zv", kNet);
    wd_.Write(prefix + "src/.zorvath.lock.vexl", "# locks\n");
    fs::create_directories(path(prefix + "src/.zorvath/providers"));
    wd_.Write(prefix + "stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
    // The component's name becomes the first part of each translated address, as in
    // component.app.aws_instance.web.
    wd_.Write(prefix + "stack/main.zvcomponent.vexl", "component \"app\" {\n  source = \"./app\"\n}\n");
    wd_.Write(prefix + "stack/main.zvdeploy.vexl", "deployment \"default\" {}\n");
    // The component holds the same configuration as src, so an address keeps its form behind the
    // prefix: module.net.aws_vpc.main turns into component.app.module.net.aws_vpc.main.
    wd_.Write(prefix + "stack/app/main.zv", kStateMain);
    wd_.Write(prefix + "stack/app/net/main.zv", kNet);
    wd_.Write(prefix + "prod.zvstate", kGood);
  }

  // zvhost with the engine model (the engine's calls recorded in
  // calls.jsonl), the plugin's temporary files in tmp.
  Ran translate(std::vector<std::string> args, std::vector<std::string> host = {}) {
    // The order of the arguments matters: options for the host, among them the extra ones in host,
    // have to stand before the "--", and what follows it is the plugin's command line. A flag such
    // as -chdir=work therefore belongs in args, while -engine-model-cancel-on belongs in host.
    std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
    if (e2e::testutil::muxOn()) argv.push_back("-mux");
    for (const std::string& a :
         {std::string("-engine-model"), std::string("-engine-calls"), path("calls.jsonl").string(),
          std::string("-env"), "TMPDIR=" + path("tmp").string(), std::string("-env"),
          std::string("ZV_STACKS_MIGRATE_EXPERIMENTAL=true")})
      argv.push_back(a);
    argv.insert(argv.end(), host.begin(), host.end());
    for (const char* a : {"--", "-no-color", "migrate", "translate-state"}) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::testutil::run(argv, e2e::testutil::withEnv({}));
  }
  // A complete set of single-mode flags, relative to the root layout. Two runs with the same
  // output path in one test meet the refusal to overwrite, unless the first wrote nothing.
  std::vector<std::string> single(const std::string& output = "out/prod.zvstackstate") const {
    return {"-zvstate", "prod.zvstate", "-source-config", "src", "-stack-config", "stack", "-output", output};
  }
  fs::path path(const std::string& rel) const { return wd_.Path() / rel; }
  // A file that cannot be opened reads as an empty string, so a run that recorded no calls needs
  // no special case in the callers. Tests that depend on a file being there check that separately.
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The engine calls' method names, and their requests as JSON.
  std::vector<std::string> calledMethods() const {
    std::vector<std::string> out;
    for (const auto& l : lines(read("calls.jsonl"))) {
      auto v = json::Parse(l).value();
      std::string m = v.find("method")->as_string();
      // Keeps what follows the last slash: /a.B/OpenSourceBundle gives OpenSourceBundle. Without a
      // slash, rfind returns npos, npos + 1 wraps to 0 and the whole name is kept.
      out.push_back(m.substr(m.rfind('/') + 1));
    }
    return out;
  }
  // Returns a copy of the request of the first recorded call of method, or a default value when
  // there was none. The slash in the comparison makes the whole last part of the name match, not
  // just its ending.
  json::Value request(const std::string& method) const {
    for (const auto& l : lines(read("calls.jsonl"))) {
      auto v = json::Parse(l).value();
      if (v.find("method")->as_string().ends_with("/" + method)) return *v.find("request");
    }
    return {};
  }
  // Holds after a run if the plugin removed the temporary files it made, since TMPDIR sends them
  // to this otherwise unused directory.
  bool tmpEmpty() const { return fs::is_empty(path("tmp")); }

  // Relative arguments such as src and m/migrate-manifest.json are resolved against this
  // directory. GoogleTest builds a new fixture object for each test, so no files carry over from
  // one test to the next.
  testutil::ScopedWorkDir wd_{"zve2etranslatestate"};
};

TEST_F(E2ETranslateState, SingleMode) {
  Ran r = translate(single());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The output is given as a relative path, but the command reports it in absolute form.
  const std::string out = path("out/prod.zvstackstate").string();
  EXPECT_EQ(r.out, "✓ State translated successfully\n\n  Output:     " + out +
                       "\n  Components: 1\n  Resources:  2\n  Outputs:    0\n");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The artifact holds what the engine sent back for the mapping.
  auto snapshot = zorvath1::stacks::UnmarshalStateSnapshot(read("out/prod.zvstackstate")).value();
  EXPECT_EQ(snapshot.format_version(), 1);
  // One raw entry for each resource instance. The component appears among the descriptions below
  // but has no raw entry, so it does not add to the 2.
  ASSERT_EQ(snapshot.raw_size(), 2);
  const auto& raw = snapshot.raw().at("RSRCcomponent.app.module.net.aws_vpc.main");
  EXPECT_EQ(raw.type_url(), fakeengine::kModelRawTypeURL);
  EXPECT_EQ(raw.value(), "module.net.aws_vpc.main");
  EXPECT_EQ(snapshot.raw().at("RSRCcomponent.app.aws_instance.web").value(), "aws_instance.web");
  EXPECT_EQ(snapshot.descriptions().at("RSRCcomponent.app.aws_instance.web").resource_instance().resource_type(),
            "aws_instance");
  EXPECT_EQ(snapshot.descriptions().at("CMPTcomponent.app").component_instance().component_instance_addr(),
            "component.app");
  EXPECT_TRUE(tmpEmpty());

  // The call's requests carried the raw state and the mapping.
  json::Value opened = request("OpenZorvathState");
  EXPECT_FALSE(opened.find("raw")->as_string().empty());
  json::Value migrate = request("MigrateZorvathState");
  const json::Value* map = migrate.find("simple")->find("resource_address_map");
  EXPECT_EQ(map->find("aws_instance.web")->as_string(), "component.app.aws_instance.web");

  // A second run refuses to replace the artifact.
  std::string before = read("out/prod.zvstackstate");
  Ran again = translate(single());
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("refusing to overwrite existing file " + out));
  EXPECT_EQ(read("out/prod.zvstackstate"), before);
}

TEST_F(E2ETranslateState, SingleModeJSON) {
  Ran r = translate({"-zvstate", "prod.zvstate", "-source-config", "src", "-stack-config", "stack", "-output", "o",
                     "-json"},
                    {"-engine-model-warn", "MigrateZorvathState=Careful now"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Collects one entry per output line, with "diagnostic" standing in for a line without a type,
  // so that the order of events can be checked after the loop.
  std::vector<std::string> types;
  for (const auto& l : lines(r.out)) {
    auto v = json::Parse(l);
    ASSERT_TRUE(v.ok()) << l;
    const json::Value* type = v->find("type");
    types.push_back(type != nullptr ? type->as_string() : "diagnostic");
    if (type != nullptr && type->as_string().starts_with("translate_state_")) {
      EXPECT_EQ(v->find("format_version"), nullptr) << l;
      EXPECT_EQ(v->find("@module")->as_string(), "zorvath.stacks.ui");
    }
    if (type != nullptr && type->as_string() == "translate_state_deployment_completed") {
      EXPECT_EQ(v->find("summary")->find("resource_instance_count")->number_text(), "2");
    }
  }
  // The job's warning comes before its completion, with its name.
  ASSERT_EQ(types.size(), 5u) << r.out;
  EXPECT_EQ(types[0], "translate_state_started");
  EXPECT_EQ(types[1], "translate_state_deployment_started");
  EXPECT_THAT(lines(r.out)[2], HasSubstr("Careful now"));
  EXPECT_THAT(lines(r.out)[2], HasSubstr(R"("deployment":"default")"));
  EXPECT_EQ(types[3], "translate_state_deployment_completed");
  EXPECT_EQ(types[4], "translate_state_summary");
}

TEST_F(E2ETranslateState, ManifestModeGoesOnAfterAFailedDeployment) {
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  // One failed deployment makes the whole run exit with 1, although the other two artifacts are
  // written and kept.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::string dir = path("m/zvstackstates").string();
  EXPECT_THAT(lines(r.out),
              ElementsAre("", "Translating state for 3 deployment(s)...", "", "  ⟶ a",
                          "  ✓ a — 1 components, 2 resources, 0 outputs → " + dir + "/a.zvstackstate", "  ⟶ b",
                          "  ✗ b", "  ⟶ c", "  ✓ c — 1 components, 2 resources, 0 outputs → " + dir + "/c.zvstackstate",
                          "", "Translated 2 of 3 deployment(s). 1 failed."));
  EXPECT_TRUE(fs::exists(path("m/zvstackstates/a.zvstackstate")));
  EXPECT_FALSE(fs::exists(path("m/zvstackstates/b.zvstackstate")));
  EXPECT_TRUE(fs::exists(path("m/zvstackstates/c.zvstackstate")));
  EXPECT_THAT(r.err, HasSubstr("aws_s3_bucket.gone"));
  EXPECT_TRUE(tmpEmpty());

  // One translator for all three: four opens, then per deployment its own
  // state handle, four closes at the end.
  auto methods = calledMethods();
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "OpenSourceBundle"), 1);
  // Two and not three: a and c each need a state handle to succeed, while b fails over its mapping
  // before it opens one.
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "OpenZorvathState"), 2);
  EXPECT_EQ(methods.back(), "CloseSourceBundle");

  // The artifacts of a and c have to go before the second run. The command refuses to overwrite
  // existing files, and the resulting diagnostics would carry other names than the b expected of
  // each diagnostic below.
  fs::remove_all(path("m/zvstackstates"));
  fs::create_directories(path("m/zvstackstates"));
  Ran j = translate({"-migrate-manifest", "m/migrate-manifest.json", "-json"});
  EXPECT_EQ(j.status, 1);
  int diagnosticsOfB = 0;
  for (const auto& l : lines(j.out)) {
    auto v = json::Parse(l).value();
    if (v.find("diagnostic") != nullptr) {
      EXPECT_EQ(v.find("deployment")->as_string(), "b") << l;
      ++diagnosticsOfB;
    }
  }
  EXPECT_GE(diagnosticsOfB, 1);
  // With -json the diagnostics are part of standard output, so standard error stays empty even
  // though the run fails.
  EXPECT_EQ(j.err, "");
}

TEST_F(E2ETranslateState, ACallTheHostCancelsStillClosesEveryHandle) {
  // The engine never answers the stage; the host gives the call up when it
  // arrives. The command ends with the call, its closes still reach the
  // engine for every handle opened before (zvhost fails a run whose
  // handles stay open), and the temporary bundle is gone.
  struct Stage {
    std::string method;
    std::vector<std::string> closes;  // after the stage, in order
  };
  // The closes run in the reverse order of the opens, and the hung call itself adds none because
  // it never returned a handle. With OpenDependencyLockFile hung, two handles are open, so the
  // configuration closes first and then the bundle. ValidateStackConfiguration and
  // OpenZorvathState share one list, as neither leaves a further handle behind.
  const std::vector<Stage> stages = {
      {"OpenSourceBundle", {}},
      {"OpenStackConfiguration", {"CloseSourceBundle"}},
      {"OpenDependencyLockFile", {"CloseStackConfiguration", "CloseSourceBundle"}},
      {"OpenProviderPluginCache", {"CloseDependencyLocks", "CloseStackConfiguration", "CloseSourceBundle"}},
      {"ValidateStackConfiguration",
       {"CloseProviderPluginCache", "CloseDependencyLocks", "CloseStackConfiguration", "CloseSourceBundle"}},
      {"OpenZorvathState",
       {"CloseProviderPluginCache", "CloseDependencyLocks", "CloseStackConfiguration", "CloseSourceBundle"}},
      {"MigrateZorvathState",
       {"CloseZorvathState", "CloseProviderPluginCache", "CloseDependencyLocks", "CloseStackConfiguration",
        "CloseSourceBundle"}},
  };
  for (const auto& stage : stages) {
    // The comparison below covers each call recorded after the hung one, so the record must hold
    // the calls of this stage alone.
    fs::remove(path("calls.jsonl"));
    Ran r = translate(single(), {"-engine-model-cancel-on", stage.method});
    EXPECT_EQ(r.status, 125) << stage.method << r.out << r.err;  // no exit code: the call was cancelled
    EXPECT_THAT(r.err, HasSubstr("zvhost: Execute failed: CANCELLED")) << stage.method;
    EXPECT_THAT(r.err, Not(HasSubstr("were not closed once each"))) << stage.method;
    auto methods = calledMethods();
    auto hung = std::find(methods.begin(), methods.end(), stage.method);
    ASSERT_NE(hung, methods.end()) << stage.method;
    // Compares the whole rest of the record, so an additional call after the cancellation fails
    // the test just as a missing or misplaced close does.
    EXPECT_EQ(std::vector<std::string>(hung + 1, methods.end()), stage.closes) << stage.method;
    EXPECT_FALSE(fs::exists(path("out/prod.zvstackstate"))) << stage.method;
    EXPECT_TRUE(tmpEmpty()) << stage.method;  // no zvstacks-migrate-source-bundle-* left
  }
}

TEST_F(E2ETranslateState, FlagRules) {
  // No flags at all: the manifest in the working directory.
  wd_.Write("migrate-manifest.json",
            R"({"version": 1, "source_configuration": "./src", "stacks_configuration": "./stack",
 "deployments": [{"name": "only", "inputs": [], "state": {"zvstate": "./prod.zvstate", "zvstackstate": "./only.zvstackstate"}}]})");
  // The manifest's ./src and ./stack are the root layout from SetUp, which is why this run can
  // succeed without further files.
  Ran none = translate({});
  EXPECT_EQ(none.status, 0) << none.out << none.err;
  EXPECT_THAT(none.out, HasSubstr("All 1 deployment(s) translated successfully."));
  EXPECT_TRUE(fs::exists(path("only.zvstackstate")));

  // An explicit flag alone: single mode, every other one missing, nothing
  // asked of the engine.
  Ran alone = translate({"-output", "x"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  for (const char* flag : {"zvstate", "source-config", "stack-config"})
    EXPECT_THAT(alone.err, HasSubstr(std::string("Missing required flag `-") + flag + "`"));
  EXPECT_THAT(alone.err, Not(HasSubstr("`-output`")));
  // The run before this one did reach the engine, so the check relies on calls.jsonl holding the
  // calls of the latest run alone.
  EXPECT_TRUE(calledMethods().empty());

  Ran both = translate({"-migrate-manifest", "m", "-zvstate", "a", "-output", "b"});
  EXPECT_EQ(both.status, 1);
  // One error for the conflict, not one per flag.
  size_t conflicts = 0;
  // Each search starts one character after the previous hit, so the loop counts all occurrences
  // and ends at npos.
  for (size_t at = both.err.find("Conflicting flags"); at != std::string::npos;
       at = both.err.find("Conflicting flags", at + 1))
    ++conflicts;
  EXPECT_EQ(conflicts, 1u) << both.err;
  EXPECT_THAT(both.err, HasSubstr("The -migrate-manifest flag cannot be used with -zvstate, -output. Use"));
  EXPECT_EQ(both.out, "");
}

TEST_F(E2ETranslateState, InputChecks) {
  fs::create_directories(path("empty"));
  fs::create_directories(path("statedir"));
  wd_.Write("zero.zvstate", R"({"version": 0})");
  // Three things are wrong at once: the state path is a directory, and the stack directory has
  // neither component nor deployment files. All three messages must come from this one run.
  Ran r = translate({"-zvstate", "statedir", "-source-config", "src", "-stack-config", "empty", "-output", "o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("to contain at least one .zvcomponent.vexl or .zvcomponent.json file."));
  EXPECT_THAT(r.err, HasSubstr("to contain at least one .zvdeploy.vexl or .zvdeploy.json file."));
  EXPECT_THAT(r.err, HasSubstr("to be a file."));
  Ran zero = translate({"-zvstate", "zero.zvstate", "-source-config", "src", "-stack-config", "stack", "-output", "o"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_THAT(zero.err, HasSubstr("to include a valid top-level version field."));
  // Both runs were turned down by checks on the input, before a first call to the engine.
  EXPECT_TRUE(calledMethods().empty());
}

TEST_F(E2ETranslateState, PathsForTheEngineStartFromTheHostsDirectory) {
  // SetUp has already put the same tree at the root, so a path wrongly written as ./src would
  // still name an existing file. The recorded requests are what tells the two apart.
  layout("work/");
  Ran r = translate({"-chdir=work", "-zvstate", "prod.zvstate", "-source-config", "src", "-stack-config", "stack",
                     "-output", "out.zvstackstate"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(path("work/out.zvstackstate")));
  // The host runs in the test's directory, not in work.
  json::Value locks = request("OpenDependencyLockFile"), cache = request("OpenProviderPluginCache");
  // The two requests differ in form: the lock file goes out relative to the host's directory, the
  // provider cache as an absolute path.
  EXPECT_EQ(locks.find("source_address")->find("source")->as_string(), "./work/src/.zorvath.lock.vexl");
  EXPECT_EQ(cache.find("cache_dir")->as_string(), path("work/src/.zorvath/providers").string());
}

// The state file, a file of the stack or of the source module that is no
// small regular file: its error at once, little memory, nothing written.
TEST_F(E2ETranslateState, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  struct Target {
    const char* rel;
    std::string notRegular, tooLarge;
    bool dirIsFile;  // a directory there is met as the file (else skipped as a directory)
  } targets[] = {
      {"prod.zvstate", "prod.zvstate\": not a regular file",
       "prod.zvstate: the file is 3221225472 bytes long; at most 2147483647 bytes can be read", true},
      {"stack/zz.zvcomponent.vexl", "zz.zvcomponent.vexl: not a regular file",
       "The configuration source is 3221225472 bytes long", false},
      {"src/zz.zv", "zz.zv", "The configuration source is 3221225472 bytes long", false},
  };
  for (const auto& t : targets) {
    for (const auto& k : e2e::testutil::specialKinds()) {
      const bool dir = k.kind == e2e::testutil::Special::Directory;
      if (dir && !t.dirIsFile) continue;
      SCOPED_TRACE(std::string(t.rel) + " as " + k.name);
      const bool had = fs::exists(path(t.rel));
      // Two of the three targets do not exist beforehand. An existing file is remembered, since
      // the special file takes its place and the next round needs the good one back.
      const std::string original = had ? read(t.rel) : "";
      ASSERT_TRUE(e2e::testutil::makeSpecial(path(t.rel), k.kind));
      Ran r = translate(single());
      EXPECT_EQ(r.status, 1) << r.err;
      // A directory is checked first because it has its own message; of the other kinds, the
      // sparse file fails on its length and the rest on not being regular.
      EXPECT_THAT(r.err, HasSubstr(dir ? std::string("to be a file.")
                                       : k.kind == e2e::testutil::Special::Sparse ? t.tooLarge : t.notRegular));
      EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
      // Without this check, a peak of 0 from a failed measurement would pass the upper limit
      // below.
      EXPECT_GT(r.peakKiB, 0);
      EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
      // A successful run would have created out, so its absence shows that the refusal came before
      // the output directory was made.
      EXPECT_FALSE(fs::exists(path("out")));
      EXPECT_TRUE(tmpEmpty());
      fs::remove_all(path(t.rel));
      if (had) wd_.Write(t.rel, original);
    }
  }
}

}  // namespace
