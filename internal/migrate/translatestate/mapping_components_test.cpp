/*
 * Checks, against real files under path(), how stack components are matched to source modules and
 * how sources that leave the stack directory are refused. The fixture writes a source
 * configuration and a stack, loads the source tree once and indexes it. Most tests then add
 * component files and go through load(), while a few call the inner steps or build targets by
 * hand. Many expectations compare whole diagnostic texts as a list, so a change in wording, number
 * or order of the errors fails them.
 */
#include "internal/migrate/translatestate/mapping_components.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"

namespace translatestate {
namespace {

using testutil::AllSourceless;
using testutil::Summaries;
using testutil::Texts;
using Strings = std::vector<std::string>;

// A source configuration in src and an initialised stack in stack.
class Components : public testutil::TreeTest {
 protected:
  // The module calls are chosen to give one case each. network has a structure of its own, while
  // app and db share one directory and so look alike. pinned and loose have the same source and
  // differ only in version, and x and y agree in both source and version.
  void SetUp() override {
    TreeTest::SetUp();
    file("src/main.zv", R"(
resource "aws_instance" "web" {}
module "network" {
  source = "./modules/network"
}
module "app" {
  source = "./modules/shared"
}
module "db" {
  source = "./modules/shared"
}
module "pinned" {
  source  = "acme/net/aws"
  version = "~> 1.0"
}
module "loose" {
  source = "acme/net/aws"
}
module "x" {
  source  = "acme/dup/aws"
  version = "2.0.0"
}
module "y" {
  source  = "acme/dup/aws"
  version = "2.0.0"
}
)");
    file("src/modules/network/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
    file("src/modules/shared/main.zv", "resource \"aws_s3_bucket\" \"b\" {}\n");
    // This manifest is what makes the stack count as initialised. Without the .zorvath directory,
    // loading stops at the bundle error.
    file("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
    // The stack copies declare the same resource addresses as the source modules, because local
    // components are matched by structure and not by directory name.
    file("stack/network/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
    file("stack/shared/main.zv", "resource \"aws_s3_bucket\" \"b\" {}\n");
    // No source module declares an aws_sqs_queue, so a component that points here can match
    // nothing.
    file("stack/nothing/main.zv", "resource \"aws_sqs_queue\" \"q\" {}\n");
    // The tree is read from disk here, so each source file has to be written before this line.
    // Files added under src by a test are not in the index.
    auto [tree, diags] = loadModuleIdentityTree(path("src"));
    // A fatal failure in SetUp keeps the test body from running, so no test works with an index
    // made from a null tree.
    ASSERT_NE(tree, nullptr) << testing::PrintToString(Texts(diags));
    source_ = tree;
    index_ = newSourceModuleIndex(tree);
  }

  // Reads the stack directory again on every call, so a test can rewrite its component files
  // between two calls and compare the results.
  std::pair<std::vector<stackComponentTarget>, diagnostics::Diagnostics> load() {
    return loadStackComponentTargets(path("stack"), index_);
  }

  moduleIdentityTreePtr source_;
  sourceModuleIndex index_;
};

// The blocks are written as net, edge, other and the targets come back as edge, net, other, in
// byte order of the names. The deployment block yields neither a target nor a diagnostic.
TEST_F(Components, LocalAndRemoteComponentsAreMatched) {
  file("stack/main.zvcomponent.vexl", R"(
component "net" {
  source = "./network"
}
component "edge" {
  source = "acme/net/aws"
}
component "other" {
  source = "acme/net/aws"
  version = "~> 1.0"
}
deployment "ignored" {}
)");
  auto [targets, diags] = load();
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].Name, "edge");
  // edge gives no version and so goes to module.loose, which has none either. other repeats the
  // text "~> 1.0" and goes to module.pinned.
  EXPECT_EQ(targets[0].SourceModulePath, "module.loose");
  // A remote component has no directory in the stack to compare, so it carries an opaque tree.
  EXPECT_TRUE(targets[0].ComponentTree->Opaque);
  EXPECT_EQ(targets[1].Name, "net");
  EXPECT_EQ(targets[1].SourceModulePath, "module.network");
  // The source is kept as it was written, while the tree holds the resolved directory.
  EXPECT_EQ(targets[1].ComponentSource, "./network");
  EXPECT_EQ(targets[1].ComponentTree->Directory, path("stack/network"));
  EXPECT_EQ(targets[2].SourceModulePath, "module.pinned");
  // The remote targets have nothing local to check, and ./network lies below the root, so no error
  // is expected.
  EXPECT_TRUE(validateComponentTargetsWithinStackRoot(path("stack"), targets).empty());
}

// The component block is left unclosed on purpose. Parsing it would add a syntax error, so a
// single diagnostic proves that the bundle is checked before any component file is read.
TEST_F(Components, AnUninitialisedStackGivesOnlyTheBundleError) {
  std::filesystem::remove_all(path("stack/.zorvath"));
  file("stack/main.zvcomponent.vexl", "component \"x\" {\n");
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  ASSERT_EQ(Summaries(diags), (Strings{"Failed to open stack source bundle"}));
  // Only the two ends of the detail are compared. The cause between them is left open.
  EXPECT_TRUE(diags[0]->Detail().starts_with("Failed to open stack source bundle in \"" + path("stack") + "\": "));
  EXPECT_TRUE(diags[0]->Detail().ends_with(". Run `zorvath stacks init` before translating state."));
}

// The first load finds no component file at all, the second finds one that declares only a
// deployment. Both count as having no components.
TEST_F(Components, NoComponentBlocks) {
  EXPECT_EQ(Texts(load().second), (Strings{"E: Missing stack components: Translate-state could not find any "
                                           "components declared in the target stack configuration."}));
  file("stack/main.zvcomponent.vexl", "deployment \"d\" {}\n");
  EXPECT_EQ(Summaries(load().second), (Strings{"Missing stack components"}));
}

// Tries the same clash within one file and then across two files of different syntax. Both must
// give the same single error.
TEST_F(Components, DuplicateLabelsKeepTheEarlierBlock) {
  const std::string duplicate =
      "E: Duplicate component label: Translate-state found more than one root component block named \"net\" in the "
      "target stack configuration. Each root component must have a unique label so translate-state can map it back "
      "to exactly one source module.";
  file("stack/a.zvcomponent.vexl", "component \"net\" {\n source = \"./network\"\n}\n"
                                   "component \"net\" {\n source = \"./shared\"\n}\n");
  // This step returns the sources it collected even when it reports errors, which lets the test
  // see which block was kept.
  auto [refs, diags] = loadStackComponentSources(path("stack"));
  EXPECT_EQ(Texts(diags), (Strings{duplicate}));
  EXPECT_EQ(refs.at("net").Source, "./network");

  std::filesystem::remove(path("stack/a.zvcomponent.vexl"));
  // b is written before a, yet the source from a is kept, so the order in which the files were
  // created does not decide.
  file("stack/b.zvcomponent.json", R"({"component": {"net": {"source": "./shared"}}})");
  file("stack/a.zvcomponent.vexl", "component \"net\" {\n source = \"./network\"\n}\n");
  auto twoFiles = loadStackComponentSources(path("stack"));
  EXPECT_EQ(Texts(twoFiles.second), (Strings{duplicate}));
  EXPECT_EQ(twoFiles.first.at("net").Source, "./network");
  // The full load gives no targets once there is an error, although the step above still returned
  // a usable entry for net.
  EXPECT_TRUE(load().first.empty());
}

// Five faulty blocks give six diagnostics, since the component without any source is reported
// twice: once for the missing argument and once for the invalid source. One bad block does not
// stop the blocks after it from being read.
TEST_F(Components, BlockProblemsInTheOrderMet) {
  file("stack/a.zvcomponent.vexl", R"(
component {
  source = "./network"
}
stack "inner" {}
component "v" {
  source = var.x
}
component "n" {}
)");
  // The duplicate sits in the second file, so its error is expected last, after all those of
  // a.zvcomponent.vexl.
  file("stack/b.zvcomponent.vexl",
       "component \"n2\" {\n source = \"./network\"\n}\ncomponent \"n2\" {\n source = \"./shared\"\n}\n");
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  auto summaries = Summaries(diags);
  // Fatal, because the indexes up to 5 below would run past the end of a shorter list.
  ASSERT_EQ(summaries.size(), 6u) << testing::PrintToString(Texts(diags));
  // The label error comes from the decoder and has a source; ours have none.
  EXPECT_EQ(summaries[1], "Unsupported embedded stack structure");
  EXPECT_EQ(summaries[2], "Invalid component source");
  EXPECT_EQ(diags[2]->Detail(), "Component \"v\" has a source expression that translate-state could not evaluate.");
  EXPECT_EQ(summaries[3], "Missing required argument");
  EXPECT_EQ(summaries[4], "Invalid component source");
  EXPECT_EQ(summaries[5], "Duplicate component label");
  EXPECT_TRUE(diags[1]->Subject() == std::nullopt && diags[5]->Subject() == std::nullopt);
}

// Versions are compared as text, not as constraints. "1.0.0" would satisfy the "~> 1.0" of
// module.pinned but is a different string, so it is not found. A missing version is shown as an
// empty string, and a pair that two calls share is ambiguous, with both module paths listed.
TEST_F(Components, RemoteSourcesMatchByExactText) {
  struct Case {
    const char* block;
    std::string error;
  };
  const Case cases[] = {
      {"source = \"acme/net/aws\"\n version = \"1.0.0\"",
       "E: Remote component source not found in Zorvath config: Component \"c\" uses remote source \"acme/net/aws\" "
       "(version \"1.0.0\"), but no module call with that source and version was found in the original Zorvath "
       "config tree."},
      {"source = \"acme/other/aws\"",
       "E: Remote component source not found in Zorvath config: Component \"c\" uses remote source "
       "\"acme/other/aws\" (version \"\"), but no module call with that source and version was found in the "
       "original Zorvath config tree."},
      {"source = \"acme/dup/aws\"\n version = \"2.0.0\"",
       "E: Ambiguous remote component source: Component \"c\" uses remote source \"acme/dup/aws\" (version "
       "\"2.0.0\"), which matches multiple module calls in the original Zorvath config tree (module.x, module.y). "
       "Each promoted remote module must have a unique source address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    // Each round writes the same file again, so only one component exists at a time and its error
    // stands alone.
    file("stack/main.zvcomponent.vexl", std::string("component \"c\" {\n ") + c.block + "\n}\n");
    auto [targets, diags] = load();
    EXPECT_TRUE(targets.empty());
    EXPECT_EQ(Texts(diags), (Strings{c.error}));
  }
}

// app is written first but Net is reported first, because an upper-case N sorts before a
// lower-case a in byte order. ./shared matches both module.app and module.db, and ./nothing
// matches neither these nor any other module.
TEST_F(Components, LocalSourcesAmbiguousOrNotFoundInNameOrder) {
  file("stack/main.zvcomponent.vexl",
       "component \"app\" {\n source = \"./shared\"\n}\ncomponent \"Net\" {\n source = \"./nothing\"\n}\n");
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  EXPECT_EQ(Texts(diags),
            (Strings{"E: Component source not found in Zorvath config: Component \"Net\" points at \"" +
                         path("stack/nothing") +
                         "\", but translate-state could not prove that the target directory matches the structure "
                         "of any module in the original Zorvath config tree rooted at \"" +
                         path("src") + "\".",
                     "E: Ambiguous component source identity: Component \"app\" points at \"" + path("stack/shared") +
                         "\", and its target module structure matches multiple source modules in the original "
                         "Zorvath config tree (module.app, module.db). Translate-state cannot safely infer which one "
                         "it represents."}));
  EXPECT_TRUE(AllSourceless(diags));
}

// One component names a missing directory, one a plain file and one a directory of the source
// configuration itself. The last can be read, but is refused for the overlap. All three are
// reported in name order in one run.
TEST_F(Components, BadComponentDirectories) {
  file("stack/afile", "not a directory\n");
  file("stack/main.zvcomponent.vexl",
       "component \"gone\" {\n source = \"./missing\"\n}\ncomponent \"plain\" {\n source = \"./afile\"\n}\n"
       "component \"src\" {\n source = \"../src/modules/network\"\n}\n");
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  EXPECT_EQ(Summaries(diags), (Strings{"Failed to read directory", "Failed to read directory",
                                       "Component source overlaps source configuration"}))
      << testing::PrintToString(Texts(diags));
  EXPECT_TRUE(AllSourceless(diags));
}

TEST_F(Components, AnUnreadableComponentDirectory) {
  // Permission bits do not hold back root, so the failure could not be provoked.
  if (testutil::runningAsRoot()) GTEST_SKIP() << "root reads every directory";
  file("stack/main.zvcomponent.vexl", "component \"net\" {\n source = \"./network\"\n}\n");
  ASSERT_EQ(::chmod(path("stack/network").c_str(), 0), 0);
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  // Only the presence of an error without a source position is required here, not its text.
  EXPECT_TRUE(diags.HasErrors());
  EXPECT_TRUE(AllSourceless(diags)) << testing::PrintToString(Texts(diags));
}

TEST_F(Components, AnUnreadableStackDirectory) {
  if (testutil::runningAsRoot()) GTEST_SKIP() << "root reads every directory";
  file("stack/main.zvcomponent.vexl", "component \"net\" {\n source = \"./network\"\n}\n");
  // The manifest can still be opened by its known path, so the bundle check passes and the error
  // comes from listing the component files.
  ASSERT_EQ(::chmod(path("stack").c_str(), 0300), 0);  // searchable, not listable
  auto [targets, diags] = load();
  EXPECT_TRUE(targets.empty());
  EXPECT_EQ(Summaries(diags), (Strings{"Failed to read stack configuration directory"}));
}

// The targets are built by hand, so the containment check is tested apart from the matching.
TEST_F(Components, EscapingSourcesAreRefused) {
  file("outside/net/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  // The link lies inside the stack by its path but leads outside it, so the check has to follow
  // links and cannot compare path texts alone.
  link("stack/linked", path("outside/net"));
  file("shared/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  // climb itself is inside the stack. From stack/climb, ../../shared leads to the shared directory
  // beside the stack, so the error must name that nested directory and not the component's own
  // source.
  file("stack/climb/main.zv", "module \"inner\" {\n source = \"../../shared\"\n}\n");
  file("stack/climb/ok/main.zv", "");

  stackComponentTarget linked{"linked", "module.network", "./linked",
                              loadModuleIdentityTree(path("stack/linked")).Tree};
  // Loading the tree accepts the escaping call. Refusing it is left to the containment check.
  auto climbTree = loadModuleIdentityTree(path("stack/climb")).Tree;
  ASSERT_NE(linked.ComponentTree, nullptr);
  ASSERT_NE(climbTree, nullptr);
  stackComponentTarget climb{"climb", "", "./climb", climbTree};
  stackComponentTarget remote{"remote", "module.loose", "acme/net/aws", opaqueComponentTree()};
  // The errors follow the order of the targets given here, and the opaque remote target adds none.
  auto diags = validateComponentTargetsWithinStackRoot(path("stack"), {climb, linked, remote});
  EXPECT_EQ(Texts(diags),
            (Strings{"E: Unsupported escaping local module source: Component \"climb\" uses nested local module "
                     "directory \"" + path("shared") + "\", which resolves outside the stack config root \"" +
                         path("stack") +
                         "\". Translate-state requires self-contained local module sources because it snapshots the "
                         "stack config root into a synthetic source-bundle package for Zorvath RPC loading.",
                     "E: Unsupported escaping component source: Component \"linked\" uses source \"./linked\", which "
                     "resolves outside the stack config root \"" + path("stack") +
                         "\". Translate-state requires self-contained local component sources because it snapshots "
                         "the stack config root into a synthetic source-bundle package for Zorvath RPC loading."}));
  // A root spelled with a ".." step brings no error of its own when the only target is remote.
  EXPECT_TRUE(validateComponentTargetsWithinStackRoot(path("stack/../stack"), {remote}).empty());
}

}  // namespace
}  // namespace translatestate
