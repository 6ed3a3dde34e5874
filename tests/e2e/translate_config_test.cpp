// migrate translate-config end to end: the built plugin, started by
// zvhost, translates a temporary workspace module with its manifest and
// state files into a stack configuration.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/parse.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;
using e2e::testutil::Ran;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The test's own directory, read before any test changes directory.
const std::string kTestDir = fs::current_path().string();

// A state with no resources, used for both deployments. Its 1.13.2 is the version the first test
// expects in the generated .zorvath-version, where the source has no pin of its own.
const char kState[] =
    R"({"version": 4, "zorvath_version": "1.13.2", "serial": 1, "lineage": "l", "outputs": {}, "resources": []})";

// The pieces here feed the counts in kSummary: owner is the one variable without a default or a
// manifest input, db_password is sensitive, and the output has no type. Changing one of them means
// changing kSummary and the golden files too.
const char kMain[] = R"(zorvath {
  required_providers {
    aws = { source = "acme/aws", version = "~> 5.0" }
  }
}

variable "region" {
  type = string
}

variable "db_password" {
  type      = string
  sensitive = true
}

variable "owner" {}

provider "aws" {
  region = var.region
}

provider "aws" {
  alias  = "PROD"
  region = var.region
}

module "net" {
  source = "./modules/net"
}

output "vpc_id" {
  value = module.net.id
}
)";

// Tests edit this text by exact substring and fixed length, so spacing matters: when find misses,
// replace throws std::out_of_range. The paths are relative to the manifest's directory, so "./out"
// is m/out. The tag "prod" meets the alias "PROD" of kMain despite its case: the first test
// expects an empty stderr, while the tag "dev" brings a warning.
const char kManifest[] = R"({"version": 1, "source_configuration": "./src", "stacks_configuration": "./out",
 "deployments": [
  {"name": "staging",
   "inputs": [{"key": "region", "value": "eu-west-1", "category": "zorvath"},
              {"key": "db_password", "sensitive": true, "category": "zorvath"}],
   "state": {"zvstate": "./zvstates/staging.zvstate", "zvstackstate": "./zvstackstates/staging.zvstackstate"},
   "oidc": {"providers": [{"family": "aws", "tag": "prod"}]}},
  {"name": "prod",
   "inputs": [{"key": "region", "value": "us-east-1", "category": "zorvath"},
              {"key": "db_password", "sensitive": true, "category": "zorvath"}],
   "state": {"zvstate": "./zvstates/prod.zvstate", "zvstackstate": "./zvstackstates/prod.zvstackstate"},
   "oidc": {"providers": [{"family": "aws", "tag": "prod"}]}}
 ]})";

// Compared with the whole standard output. Paths start with m/ because the plugin runs with -chdir
// at the directory above it. The sensitive input and the OIDC provider occur in both deployments
// but are counted once each.
const char kSummary[] =
    "✓ Configuration translated successfully\n"
    "\n"
    "  Output:      m/out\n"
    "  Component:   m/out/components.zvcomponent.vexl\n"
    "  Deployments: m/out/deployments.zvdeploy.vexl (2 deployment(s))\n"
    "\n"
    "Action required — the generated files include guidance comments:\n"
    "\n"
    "  deployments.zvdeploy.vexl\n"
    "    • Unset required variables (1)\n"
    "    • Sensitive inputs need a variable set (1)\n"
    "    • Dynamic provider credentials (OIDC) (1)\n"
    "\n"
    "  components.zvcomponent.vexl\n"
    "    • Output types default to \"any\" (1)\n";

// Each test gets its own fixture object and so a newly written workspace, which is why tests may
// rewrite the manifest or add module files without undoing it. They change the files, call
// translate, then compare the tree through snapshot or read.
class E2ETranslateConfig : public ::testing::Test {
 protected:
  // The source mixes what must reach the output with what must not. The first test's exact listing
  // has no providers.zv, extra.zv.json, .git, .zorvath, dev.zvvars or gone.
  void SetUp() override {
    wd_.Write("m/src/main.zv", kMain);
    // Holds a provider block and nothing else, so no file is expected for it in the output; its
    // alias survives as aws.x in main.zv's configuration_aliases.
    wd_.Write("m/src/providers.zv", "provider \"aws\" {\n  alias = \"x\"\n}\n");
    wd_.Write("m/src/extra.zv.json", R"({"provider": {"nul": {}}})");
    wd_.Write("m/src/data.zv.json", R"({"locals": {"a": "<b>"}, "provider": {"nul": {"alias": "j"}}})");
    // A nested module loses its provider block as well. The blank line after the block stays, so
    // the expected copy begins with a line break.
    wd_.Write("m/src/modules/net/main.zv", "provider \"aws\" {}\n\noutput \"id\" {\n  value = \"x\"\n}\n");
    wd_.Write("m/src/modules/net/.git/HEAD", "ref\n");
    wd_.Write("m/src/.git/HEAD", "ref\n");
    wd_.Write("m/src/.zorvath/modules/x", "x");
    wd_.Write("m/src/dev.zvvars", "x = 1\n");
    // Made executable by the next call, so that the copy's 0755 shows that modes are carried over;
    // the other copied files are expected as 0644.
    wd_.Write("m/src/script.sh", "#!/bin/sh\n");
    ::chmod(path("m/src/script.sh").c_str(), 0755);
    // A link to a neighbour in the same directory, expected in the output as a link with the same
    // text, not as a second copy of the script.
    fs::create_symlink("script.sh", path("m/src/run"));
    // Points out of the module to a path that does not exist; the run must succeed without it.
    fs::create_symlink("../../outside", path("m/src/gone"));
    wd_.Write("m/zvstates/staging.zvstate", kState);
    wd_.Write("m/zvstates/prod.zvstate", kState);
    // Just the directory: the zvstackstate files that the manifest names are not there before the
    // run.
    fs::create_directories(path("m/zvstackstates"));
    fs::create_directories(path("m/out"));
    wd_.Write("m/migrate-manifest.json", kManifest);
  }

  // Runs zvhost with the plugin's migrate translate-config command and args at the end. What
  // stands before "--" is for zvhost, what follows is for the plugin, so a new option has to go on
  // the right side.
  Ran translate(std::vector<std::string> args) {
    std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
    if (e2e::testutil::muxOn()) argv.push_back("-mux");
    for (const char* a : {"-env", "ZV_STACKS_MIGRATE_EXPERIMENTAL=true", "--", "-no-color", "-chdir"}) argv.push_back(a);
    // The value of the -chdir that ended the loop above; nothing may be pushed between the two.
    argv.push_back(wd_.Path().string());
    argv.push_back("migrate");
    argv.push_back("translate-config");
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::testutil::run(argv, e2e::testutil::withEnv({}));
  }
  // A file that is missing or cannot be opened reads as an empty string, so a comparison with ""
  // does not prove that the file exists.
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path path(const std::string& rel) const { return wd_.Path() / rel; }

  // Every entry below rel with its kind, mode and content or link text.
  std::vector<std::string> snapshot(const std::string& rel) const {
    std::vector<std::string> out;
    // A missing directory gives the same empty list as an empty one, so the IsEmpty checks hold in
    // both cases.
    if (!fs::exists(path(rel))) return out;
    for (auto it = fs::recursive_directory_iterator(path(rel)); it != fs::recursive_directory_iterator(); ++it) {
      std::string name = it->path().lexically_relative(path(rel)).string();
      // Filled by lstat, which looks at a link itself. With stat, run would be reported as the
      // regular file script.sh, and a dangling link would leave st zeroed.
      struct stat st {};
      ::lstat(it->path().c_str(), &st);
      // The mask 07777 leaves at most four octal digits, so the text and its terminator fit.
      char mode[8];
      snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      // Links carry no mode in the list, just their text, as in "run -> script.sh".
      if (S_ISLNK(st.st_mode)) {
        out.push_back(name + " -> " + fs::read_symlink(it->path()).string());
      } else if (S_ISDIR(st.st_mode)) {
        out.push_back(name + "/ " + mode);
      } else {
        // The content is part of the entry, so comparing two snapshots also finds a changed byte,
        // as in "script.sh 0755 #!/bin/sh\n" for the executable file.
        out.push_back(name + " " + mode + " " + read(rel + "/" + name));
      }
    }
    // Directory iteration has no fixed order. Sorted by bytes, "workspace/ 0755" comes before
    // "workspace/data.zv.json ..." because a space sorts before a letter; the ElementsAre lists
    // rely on this.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Compares a generated file with its golden copy. When ZV_UPDATE_GOLDEN is set, even to an empty
  // value, the golden file is first rewritten from the actual output, so the comparison then says
  // nothing about correctness.
  void expectGolden(const std::string& rel, const std::string& golden) const {
    std::string want = kTestDir + "/testdata/translate-config/" + golden;
    // The temporary stream is closed at the end of this statement, so the new content is on disk
    // before the file is opened again below.
    if (std::getenv("ZV_UPDATE_GOLDEN") != nullptr) std::ofstream(want, std::ios::binary) << read(rel);
    std::ifstream in(want, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(read(rel), ss.str()) << rel;
  }

  testutil::ScopedWorkDir wd_{"zve2etranslate"};
};

// The full run on the base workspace: exact output text, an untouched source, the complete list of
// written entries with their modes, and then a repeat that must be refused.
TEST_F(E2ETranslateConfig, WritesTheStackAndLeavesTheSourceAlone) {
  auto before = snapshot("m/src");
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kSummary);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot("m/src"), before);
  // An exact list, so an extra file fails the test as much as a missing one. The files generated
  // at the top are private, 0600, while the copied module keeps ordinary modes.
  EXPECT_THAT(snapshot("m/out"),
              ElementsAre(".zorvath-version 0600 1.13.2\n", StartsWith("components.zvcomponent.vexl 0600 "),
                          StartsWith("deployments.zvdeploy.vexl 0600 "), "workspace/ 0755",
                          "workspace/data.zv.json 0644 {\n  \"locals\": {\n    \"a\": \"\\u003cb\\u003e\"\n  }\n}\n",
                          StartsWith("workspace/main.zv 0644 "), "workspace/modules/ 0755",
                          "workspace/modules/net/ 0755",
                          "workspace/modules/net/main.zv 0644 \noutput \"id\" {\n  value = \"x\"\n}\n",
                          "workspace/run -> script.sh", "workspace/script.sh 0755 #!/bin/sh\n"));
  expectGolden("m/out/components.zvcomponent.vexl", "components.zvcomponent.vexl");
  expectGolden("m/out/deployments.zvdeploy.vexl", "deployments.zvdeploy.vexl");
  // PROD comes from main.zv and x from providers.zv, so aliases are collected across the module's
  // files; the provider without an alias is not listed.
  EXPECT_THAT(read("m/out/workspace/main.zv"), HasSubstr("configuration_aliases = [aws.PROD, aws.x]"));
  for (const char* f : {"m/out/components.zvcomponent.vexl", "m/out/deployments.zvdeploy.vexl",
                        "m/out/workspace/main.zv", "m/out/workspace/modules/net/main.zv"}) {
    auto parsed = vexlsyntax::ParseConfig(read(f), f, vexl::Pos{1, 1, 0});
    EXPECT_TRUE(parsed.Diags.empty()) << f << ": " << parsed.Diags.Error();
  }
  auto parsed = vexljson::Parse(read("m/out/workspace/data.zv.json"), "data.zv.json");
  EXPECT_TRUE(parsed.Diags.empty()) << parsed.Diags.Error();

  // A second run refuses the component directory and changes nothing.
  auto after = snapshot("m/out");
  // The same command again, with the output of the first run still in place.
  Ran again = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("Failed to write translated stack"));
  EXPECT_THAT(again.err, HasSubstr("refusing to overwrite existing directory m/out/workspace"));
  EXPECT_EQ(snapshot("m/out"), after);
}

TEST_F(E2ETranslateConfig, JSONSuccessIsOneLine) {
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json", "-json", "-root-component-name", "app"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = e2e::testutil::lines(r.out);
  // An ASSERT, because lines[0] below must exist.
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_THAT(lines[0], HasSubstr("\"type\":\"translate_config_success\""));
  EXPECT_THAT(lines[0], HasSubstr("\"component_name\":\"app\""));
  EXPECT_THAT(lines[0], HasSubstr("\"key\":\"dynamic_credentials\""));
  EXPECT_THAT(lines[0], Not(HasSubstr("format_version")));
  // The given component name also names the directory of the module copy, which is workspace when
  // the option is left out.
  EXPECT_TRUE(fs::is_directory(path("m/out/app")));
}

TEST_F(E2ETranslateConfig, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The first case names a manifest that does not exist and still expects the error about the
  // name, so the name has to be checked before the manifest is read.
  const Case cases[] = {
      {{"-root-component-name", "", "-migrate-manifest", "missing.json"},
       "Error: Invalid component name\n\ncomponent name must not be empty\n"},
      {{"-root-component-name", "a/b", "-migrate-manifest", "m/migrate-manifest.json"},
       "Error: Invalid component name\n\ncomponent name \"a/b\" must not contain path separators\n"},
      {{"-root-component-name", "..", "-migrate-manifest", "m/migrate-manifest.json"},
       "Error: Invalid component name\n\ncomponent name \"..\" must not be a relative path reference\n"},
  };
  for (const auto& c : cases) {
    Ran r = translate(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.want));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') > 0, true);
    EXPECT_THAT(snapshot("m/out"), ::testing::IsEmpty());
  }
  // An output inside the source.
  std::string m = kManifest;
  // Replaces the 7 characters of "./out" with its quotes. The directory "..x" is an ordinary name
  // inside src that merely begins with two dots; a check that takes a relative path starting with
  // ".." for one outside the source would let it through.
  m.replace(m.find("\"./out\""), 7, "\"./src/..x\"");
  wd_.Write("m/migrate-manifest.json", m);
  fs::create_directories(path("m/src/..x"));
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Invalid path configuration"));
  EXPECT_THAT(r.err, HasSubstr("must not be inside source path"));
  EXPECT_THAT(snapshot("m/src/..x"), ::testing::IsEmpty());
}

TEST_F(E2ETranslateConfig, AnExpressionInputThatDoesNotParse) {
  std::string m = kManifest;
  // The 20 characters are the region input of staging. Its value becomes the text [1, marked as an
  // expression, which is an unclosed list; prod keeps its valid region.
  m.replace(m.find("\"value\": \"eu-west-1\""), 20, "\"value\": \"[1,\", \"vexl\": true");
  wd_.Write("m/migrate-manifest.json", m);
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Unsupported deployment input value"));
  EXPECT_THAT(r.err, HasSubstr("Could not render deployment input \"region\" as VEXL: [1,"));
  // The failure concerns one input of one deployment, yet neither the component file nor the
  // module copy may appear.
  EXPECT_THAT(snapshot("m/out"), ::testing::IsEmpty());
}


TEST_F(E2ETranslateConfig, WarningsComeFirstAndDoNotStopIt) {
  std::string m = kManifest;
  // Changes the tag in both deployments. The trailing space after "dev" keeps the replacement at
  // 13 characters, so the rest of the text does not move, and searching on from at + 1 cannot find
  // the same place again.
  for (size_t at = m.find("\"tag\": \"prod\""); at != std::string::npos; at = m.find("\"tag\": \"prod\"", at + 1)) {
    m.replace(at, 13, "\"tag\": \"dev\" ");
  }
  wd_.Write("m/migrate-manifest.json", m);
  wd_.Write("m/src/.zorvath-version", "1.14.0\n");
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json", "-json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto lines = e2e::testutil::lines(r.out);
  // With -json the warning is a line of its own on standard output, ahead of the success line,
  // unlike the single line of a run without warnings.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_THAT(lines[0], HasSubstr("Tagged dynamic provider credentials need manual mapping"));
  EXPECT_THAT(lines[0], HasSubstr("\"@level\":\"warning\""));
  EXPECT_THAT(lines[1], HasSubstr("\"type\":\"translate_config_success\""));
  // The source's pin wins over the state version.
  EXPECT_EQ(read("m/out/.zorvath-version"), "1.14.0\n");
  // The unmatched tag still yields a provider block, named after family and tag.
  EXPECT_THAT(read("m/out/deployments.zvdeploy.vexl"), HasSubstr("provider \"aws\" \"aws_dev\" {"));
}

// Two independent mistakes: a provider setting that uses a local, which the component side
// refuses, and an input that does not parse, which the deployment side refuses. Both errors must
// show in one run, so the first may not end it.
TEST_F(E2ETranslateConfig, BothGeneratorsReportInOneGo) {
  wd_.Write("m/src/local.zv", "provider \"aws\" {\n  alias  = \"l\"\n  region = local.region\n}\n");
  std::string m = kManifest;
  m.replace(m.find("\"value\": \"eu-west-1\""), 20, "\"value\": \"[1,\", \"vexl\": true");
  wd_.Write("m/migrate-manifest.json", m);
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Provider configuration must use only component variables"));
  EXPECT_THAT(r.err, HasSubstr("Unsupported deployment input value"));
  EXPECT_THAT(snapshot("m/out"), ::testing::IsEmpty());
}

// The manifest, a module file, a state file or the source's version pin
// that is no small regular file: its error at once, little memory, and
// nothing written.
TEST_F(E2ETranslateConfig, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  // One file to replace, with the error text expected when it is no regular file and when it is
  // too large. An empty tooLarge leaves out the large-file case.
  struct Target {
    const char* rel;
    std::string notRegular, tooLarge;
  } targets[] = {
      {"m/migrate-manifest.json", "m/migrate-manifest.json: not a regular file",
       "m/migrate-manifest.json: the file is 3221225472 bytes long"},
      {"m/src/zz.zv", "zz.zv\" could not be read", "The configuration source is 3221225472 bytes long"},
      {"m/zvstates/prod.zvstate", "prod.zvstate", "prod.zvstate: the file is 3221225472 bytes long"},
      {"m/src/.zorvath-version", ".zorvath-version: not a regular file", ""},
  };
  for (const auto& t : targets) {
    for (const auto& k : e2e::testutil::specialKinds()) {
      // The sparse kind is the too-large file: 3221225472 bytes are 3 GiB, 3 * 1024 * 1024 * 1024.
      const bool big = k.kind == e2e::testutil::Special::Sparse;
      // A directory among the module's files is a directory of the module;
      // a large pin is only copied, never read.
      if (k.kind == e2e::testutil::Special::Directory && std::string_view(t.rel) == "m/src/zz.zv") continue;
      if (big && t.tooLarge.empty()) continue;
      SCOPED_TRACE(std::string(t.rel) + " as " + k.name);
      // The manifest and prod.zvstate belong to the workspace and must be put back afterwards;
      // zz.zv and the version pin do not exist beforehand and are just removed.
      const bool had = fs::exists(path(t.rel));
      const std::string original = had ? read(t.rel) : "";
      ASSERT_TRUE(e2e::testutil::makeSpecial(path(t.rel), k.kind));
      // Not the fixture's own snapshot, which reads each regular file whole and would load the 3
      // GiB into the test's memory.
      auto before = e2e::testutil::treeSnapshot(path("m"));
      Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_THAT(r.err, HasSubstr(big ? t.tooLarge : t.notRegular));
      EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
      // A peak of 0 would mean that nothing was measured, and the limit below would then hold
      // without proving anything.
      EXPECT_GT(r.peakKiB, 0);
      EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
      EXPECT_EQ(e2e::testutil::treeSnapshot(path("m")), before);
      // remove_all, because the entry may be a directory. Without this clean-up the next round
      // would fail on the leftover instead of on its own target.
      fs::remove_all(path(t.rel));
      if (had) wd_.Write(t.rel, original);
    }
  }
}

// Every target is checked before the first is written: a dangling link where
// the component file goes refuses the run, and no module copy or version pin
// is left behind to refuse the next one.
TEST_F(E2ETranslateConfig, ADanglingLinkInTheWayWritesNothing) {
  // A check that follows links, as fs::exists does, reports this name as free; the refusal
  // therefore depends on looking at the link itself.
  fs::create_symlink("nowhere", path("m/out/components.zvcomponent.vexl"));
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("refusing to overwrite existing file"));
  // The link is still the sole entry: it was not replaced, and no file called nowhere was created
  // by writing through it.
  EXPECT_THAT(snapshot("m/out"), ::testing::ElementsAre("components.zvcomponent.vexl -> nowhere"));
  fs::remove(path("m/out/components.zvcomponent.vexl"));
  // The same command succeeds once the link is gone, which shows that the refused run left nothing
  // in its way.
  Ran again = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace

namespace {

// A workspace whose provider settings use module variables with defaults
// (one of them null) and a sensitive variable with a default.
const char kProviderVarsMain[] = R"(zorvath {
  required_providers {
    aws = { source = "acme/aws", version = "~> 5.0" }
    google = { source = "acme/google", version = "~> 6.0" }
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
)";

// Gives values for region and api_token but not for role_arn and tags. Those two are the variables
// the output must report as keeping their defaults.
const char kProviderVarsManifest[] = R"({"version": 1, "source_configuration": "./src", "stacks_configuration": "./out",
 "deployments": [
  {"name": "prod",
   "inputs": [{"key": "region", "value": "eu-west-1", "category": "zorvath"},
              {"key": "api_token", "sensitive": true, "category": "zorvath"}],
   "state": {"zvstate": "./zvstates/prod.zvstate", "zvstackstate": "./zvstackstates/prod.zvstackstate"}}
 ]})";

// Reuses translate and the readers of the base fixture on a different module, and adds stacks to
// run further plugin commands on what was generated.
class E2ETranslateConfigValidates : public E2ETranslateConfig {
 protected:
  // Does not call the base SetUp, so the source holds just these two files and none of the base
  // workspace's aliases, links or nested modules.
  void SetUp() override {
    wd_.Write("m/src/main.zv", kProviderVarsMain);
    // Carries a real setting, project. The JSON provider blocks of the base workspace hold at most
    // an alias, and the run there expects no warning; here one is expected.
    wd_.Write("m/src/google.zv.json", R"({"provider": {"google": {"project": "p"}}})");
    wd_.Write("m/zvstates/prod.zvstate", kState);
    fs::create_directories(path("m/zvstackstates"));
    fs::create_directories(path("m/out"));
    wd_.Write("m/migrate-manifest.json", kProviderVarsManifest);
  }
  // The built plugin under zvhost, in the output directory, with the
  // scripted engine for the commands that need one.
  Ran stacks(std::vector<std::string> args, bool engine) {
    std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
    if (e2e::testutil::muxOn()) argv.push_back("-mux");
    if (engine) {
      // These are zvhost options and have to stand before "--". The script is s.json in the
      // working directory, so a test must write it before calling stacks with engine set.
      for (std::string a : {std::string("-engine-script"), path("s.json").string(), std::string("-md"),
                            "zorvath-binary-path=" + e2e::testutil::buildDir() + "/tests/fakezorvath/fakezorvath"})
        argv.push_back(a);
    }
    for (std::string a : {std::string("--"), std::string("-no-color"), "-chdir=" + path("m/out").string()})
      argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    // The version that the fake binary is told to print is the one in kState, and so the one
    // expected in the generated version pin.
    return e2e::testutil::run(argv, e2e::testutil::withEnv({"FAKEZORVATH_STDOUT={\"zorvath_version\":\"1.13.2\"}"}));
  }
};

// Follows one translation through to its use: the warnings, the variables carried into the
// component file, the guidance in the deployment file, and then fmt and validate on the result.
TEST_F(E2ETranslateConfigValidates, ProviderVariablesAreDeclaredAndTheStackValidates) {
  Ran r = translate({"-migrate-manifest", "m/migrate-manifest.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The JSON provider block is named, not dropped silently.
  EXPECT_THAT(r.err, HasSubstr("Warning: Provider configuration not copied"));
  EXPECT_THAT(r.err, HasSubstr("google.zv.json"));
  // The two are role_arn and tags. The null default of role_arn counts as a default, so it is not
  // reported as an unset required variable.
  EXPECT_THAT(r.out, HasSubstr("Provider configuration variables keep their defaults (2)"));

  std::string comp = read("m/out/components.zvcomponent.vexl");
  auto parsed = vexlsyntax::ParseConfig(comp, "components.zvcomponent.vexl", vexl::Pos{1, 1, 0});
  ASSERT_TRUE(parsed.Diags.empty()) << parsed.Diags.Error();
  EXPECT_THAT(comp, HasSubstr("role_arn = var.role_arn"));
  EXPECT_THAT(comp, HasSubstr("variable \"role_arn\" {\n  type        = string\n  default     = null\n"
                              "  description = \"The role to assume.\"\n}\n"));
  // The map default is expected on several lines, although the source has it on one, so the value
  // is written anew and not copied as text.
  EXPECT_THAT(comp, HasSubstr("variable \"tags\" {\n  type = map(string)\n  default = {\n    team = \"platform\"\n  }\n}\n"));
  // Sensitive with a default: still optional.
  EXPECT_THAT(comp, HasSubstr("variable \"api_token\" {\n  type      = string\n  default   = \"none\"\n"
                              "  sensitive = true\n}\n"));
  EXPECT_THAT(comp, HasSubstr("tags      = var.tags"));
  std::string depl = read("m/out/deployments.zvdeploy.vexl");
  EXPECT_THAT(depl, HasSubstr("# The following variables are used by provider configurations and have\n"
                              "# no value in the migration manifest; they keep the source module's\n"
                              "# default unless a deployment's inputs set them:\n# - role_arn\n# - tags\n"));
  auto dparsed = vexlsyntax::ParseConfig(depl, "deployments.zvdeploy.vexl", vexl::Pos{1, 1, 0});
  EXPECT_TRUE(dparsed.Diags.empty()) << dparsed.Diags.Error();

  // With -check an exit code of 0 means that the generated files are already in canonical format.
  // No engine is needed for this.
  Ran f = stacks({"fmt", "-check"}, false);
  EXPECT_EQ(f.status, 0) << f.out << f.err;

  // Stands in for installed sources, so that validate has a source bundle to open in the output
  // directory.
  wd_.Write("m/out/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
  // Each opened handle has its close after the validation, in reverse order of opening: cache,
  // locks, configuration, bundle. The validation reply is empty, thus without diagnostics, and
  // that lets the command print Success.
  wd_.Write("s.json", R"([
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
  Ran v = stacks({"validate"}, true);
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_THAT(v.out, HasSubstr("Success!"));
}

// These names hold no path separator and are no relative path reference, so the checks tested in
// RefusalsWriteNothing would let them pass. They fail as identifiers: a space, a dot, and a digit
// at the start.
TEST_F(E2ETranslateConfig, AComponentNameThatIsNoIdentifierIsRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"my app", "a.b", "1st"}) {
    Ran r = translate({"-root-component-name", name, "-migrate-manifest", "m/migrate-manifest.json"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_THAT(r.err, HasSubstr("Error: Invalid component name"));
    EXPECT_THAT(r.err, HasSubstr("is not a valid identifier: a name begins with a letter or an underscore and holds "
                                 "only letters, digits, underscores and hyphens"));
    // Checked inside the loop, so a name that left files behind is caught before the next one
    // runs.
    EXPECT_THAT(snapshot("m/out"), ::testing::IsEmpty());
  }
}

}  // namespace
