/*
 * Writes small module directories to disk, loads them and checks the resulting trees, signatures,
 * index lookups and diagnostics. Most cases compare complete texts or address lists, so a change
 * in the signature format, the sort order or a message shows up here. Pairs of almost equal
 * directories isolate one rule at a time, such as a differing call mode or one remote call fewer.
 * The raw step parser and the conversion of diagnostics are tested without files.
 */
#include "internal/migrate/translatestate/mapping_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"

namespace translatestate {
namespace {

using testutil::AllSourceless;
using testutil::Summaries;
using testutil::Texts;
using Strings = std::vector<std::string>;

// Gives the suite its name; googletest builds a new fixture object for each test.
class Identity : public testutil::TreeTest {};

// Pins the whole signature of a module with each kind of content. The managed resource comes
// before the data resource because aws sorts ahead of data, the version follows the at sign, and
// the count of db shows only as [count], without its value 2.
TEST_F(Identity, SignatureOfTheDocumentedExampleIsExact) {
  file("src/main.zv", R"(
resource "aws_instance" "web" {}
data "aws_ami" "base" {}
module "vpc" {
  source  = "acme/vpc/aws"
  version = "2"
}
module "db" {
  source = "./db"
  count  = 2
}
)");
  file("src/db/main.zv", "resource \"aws_db_instance\" \"main\" {}\n");
  auto [tree, diags] = loadModuleIdentityTree(path("src"));
  ASSERT_NE(tree, nullptr) << testing::PrintToString(Texts(diags));
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(tree->identitySignature(),
            "resources:aws_instance.web,data.aws_ami.base|remote:vpc=acme/vpc/aws@2;|children:db[count]{resources:"
            "aws_db_instance.main|remote:|children:}");
  // Directory is checked apart from the signature because the signature does not contain it.
  EXPECT_EQ(tree->Directory, path("src"));
  EXPECT_EQ(tree->LocalChildren.at("db")->Directory, path("src/db"));
}

// Each case fixes one detail of the format, from the bare separators of an empty module to the
// order of two children. The case with both count and for_each shows that for_each wins, and the
// single call shows that it leaves no mark after the name.
TEST_F(Identity, SignaturesOfSmallShapes) {
  struct Case {
    const char* name;
    const char* main;
    const char* want;
  };
  const Case cases[] = {
      {"empty module", "", "resources:|remote:|children:"},
      {"remote call without version", "module \"x\" {\n source = \"acme/x/aws\"\n}\n",
       "resources:|remote:x=acme/x/aws;|children:"},
      {"count and for_each is for_each", "module \"c\" {\n source = \"./child\"\n count = 1\n for_each = {}\n}\n",
       "resources:|remote:|children:c[for_each]{resources:|remote:|children:}"},
      {"single call", "module \"c\" {\n source = \"./child\"\n}\n",
       "resources:|remote:|children:c{resources:|remote:|children:}"},
      {"local call names sorted", "module \"b\" {\n source = \"./child\"\n}\nmodule \"a\" {\n source = \"./child\"\n}\n",
       "resources:|remote:|children:a{resources:|remote:|children:}b{resources:|remote:|children:}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The position in the array gives each case a directory of its own, m-0, m-1 and so on, so no
    // case sees the files of another.
    std::string d = std::string("m-") + std::to_string(&c - cases);
    file(d + "/main.zv", c.main);
    // Created for every case, also for those that do not call it. With no files in it, it loads as
    // an empty module, which is why the nested text has nothing after its labels.
    dir(d + "/child");
    auto [tree, diags] = loadModuleIdentityTree(path(d));
    ASSERT_NE(tree, nullptr) << testing::PrintToString(Texts(diags));
    EXPECT_EQ(tree->identitySignature(), c.want);
  }
}

// Covers both stages of the lookup: app and db call the same directory and are found by signature,
// while net is found by structure from a smaller copy.
TEST_F(Identity, IndexFindsModulesBySignatureAndByStructure) {
  file("src/main.zv", R"(
resource "null_resource" "root" {}
module "app" {
  source = "./shared"
}
module "db" {
  source = "./shared"
}
module "net" {
  source = "./net"
}
)");
  file("src/shared/main.zv", "resource \"aws_instance\" \"x\" {}\n");
  file("src/net/main.zv", R"(
resource "aws_vpc" "main" {}
module "dns" {
  source = "acme/dns/aws"
  version = "1.0.0"
}
module "logs" {
  source = "acme/logs/aws"
}
)");
  auto [source, diags] = loadModuleIdentityTree(path("src"));
  ASSERT_NE(source, nullptr) << testing::PrintToString(Texts(diags));
  sourceModuleIndex index = newSourceModuleIndex(source);
  EXPECT_EQ(index.RootDirectory, path("src"));
  // The root and its three local calls make four entries; the remote calls dns and logs get none.
  // The order is the root first, then the calls by name, so net is at index 3.
  ASSERT_EQ(index.localTrees.size(), 4u);
  EXPECT_EQ(index.localTrees[0].Address, "");
  EXPECT_EQ(index.localTrees[1].Address, "module.app");
  EXPECT_EQ(index.localTrees[3].Address, "module.net");

  // Two sibling calls of one directory: both addresses.
  file("copy/main.zv", "resource \"aws_instance\" \"x\" {}\n");
  auto copy = loadModuleIdentityTree(path("copy"));
  ASSERT_NE(copy.Tree, nullptr);
  // The copy lies in another directory and still matches, because paths play no part in the
  // signature.
  EXPECT_EQ(index.ModulePathsForIdentity(copy.Tree.get()), (Strings{"module.app", "module.db"}));

  // One remote call fewer: another signature, found structurally.
  file("net/main.zv", R"(
resource "aws_vpc" "main" {}
module "dns" {
  source = "acme/dns/aws"
  version = "1.0.0"
}
)");
  auto net = loadModuleIdentityTree(path("net"));
  ASSERT_NE(net.Tree, nullptr);
  // Makes sure that the next lookup cannot succeed through the signature. net here lacks the call
  // logs, so only the structural comparison can find module.net.
  EXPECT_NE(net.Tree->identitySignature(), index.localTrees[3].Tree->identitySignature());
  EXPECT_EQ(index.ModulePathsForIdentity(net.Tree.get()), (Strings{"module.net"}));

  // One resource more matches nothing.
  file("more/main.zv", "resource \"aws_vpc\" \"main\" {}\nresource \"aws_vpc\" \"extra\" {}\n");
  auto more = loadModuleIdentityTree(path("more"));
  ASSERT_NE(more.Tree, nullptr);
  EXPECT_TRUE(index.ModulePathsForIdentity(more.Tree.get()).empty());
  EXPECT_TRUE(index.ModulePathsForIdentity(nullptr).empty());

  // Remote calls by exact text.
  EXPECT_EQ(index.ModulePathsForRemoteSource("acme/dns/aws", "1.0.0"), (Strings{"module.net.module.dns"}));
  // The text ~> 1.0 is compared as it stands and not read as a version range. The empty version is
  // no wildcard either: it misses dns, which has a version, and finds logs, which has none.
  EXPECT_TRUE(index.ModulePathsForRemoteSource("acme/dns/aws", "~> 1.0").empty());
  EXPECT_TRUE(index.ModulePathsForRemoteSource("acme/dns/aws", "").empty());
  EXPECT_EQ(index.ModulePathsForRemoteSource("acme/logs/aws", ""), (Strings{"module.net.module.logs"}));
}

// The two modules differ only in the count on call c; resources and the empty child are the same.
// That difference alone must refuse the match, while a tree still matches itself.
TEST_F(Identity, MatchingRequiresEqualModesOfLocalChildren) {
  file("a/main.zv", "module \"c\" {\n source = \"./c\"\n count = 2\n}\n");
  file("a/c/main.zv", "");
  file("b/main.zv", "module \"c\" {\n source = \"./c\"\n}\n");
  file("b/c/main.zv", "");
  auto a = loadModuleIdentityTree(path("a"));
  auto b = loadModuleIdentityTree(path("b"));
  ASSERT_NE(a.Tree, nullptr);
  ASSERT_NE(b.Tree, nullptr);
  EXPECT_FALSE(a.Tree->matchesTarget(b.Tree.get()));
  EXPECT_TRUE(a.Tree->matchesTarget(a.Tree.get()));
  EXPECT_FALSE(a.Tree->matchesTarget(nullptr));
}

TEST_F(Identity, LoadFailuresGiveNoTreeAndSourcelessDiagnostics) {
  // The block is left unclosed, so the directory can be listed but its file cannot be parsed.
  file("bad/main.zv", "resource \"a\" {\n");
  auto bad = loadModuleIdentityTree(path("bad"));
  EXPECT_EQ(bad.Tree, nullptr);
  EXPECT_TRUE(bad.Diags.HasErrors());
  EXPECT_TRUE(AllSourceless(bad.Diags)) << testing::PrintToString(Texts(bad.Diags));

  // A broken child: the other calls are still loaded, the whole load fails.
  file("parent/main.zv",
       "module \"a\" {\n source = \"./missing\"\n}\nmodule \"b\" {\n source = \"./also-missing\"\n}\n");
  auto parent = loadModuleIdentityTree(path("parent"));
  EXPECT_EQ(parent.Tree, nullptr);
  // Two entries show that b was still tried after a had failed. Both come from the first reading
  // of the directory; had the call modes been read as well, Failed to open module directory would
  // stand beside them.
  EXPECT_EQ(Summaries(parent.Diags), (Strings{"Failed to read directory", "Failed to read directory"}));
  EXPECT_TRUE(AllSourceless(parent.Diags));
}

// Works on the modes alone, so the called directory ./x need not exist. A count of 1 is still
// count, because the value is not looked at, and the .txt file must not bring in a call three.
TEST_F(Identity, CallModesOfModuleBlocks) {
  file("m/a.zv", "module \"one\" {\n source = \"./x\"\n count = 1\n}\nmodule \"two\" {\n source = \"./x\"\n}\n");
  file("m/b.zv.json", R"({"module": {"two": {"source": "./x", "for_each": {}}}})");
  file("m/ignored.txt", "module \"three\" {}\n");
  auto [modes, diags] = loadModuleCallModes(path("m"));
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  // The later file replaces the earlier mode.
  EXPECT_EQ(modes, (std::map<std::string, childModuleCallMode>{{"one", "count"}, {"two", "for_each"}}));

  auto missing = loadModuleCallModes(path("none"));
  // A directory that cannot be listed gives an error and an empty map. Here the function is called
  // directly, so its own message appears.
  EXPECT_EQ(Summaries(missing.second), (Strings{"Failed to open module directory"}));
  EXPECT_TRUE(missing.first.empty());
}

// The inner module calls ../, which is the directory that started the load. The load must end with
// one error and no tree instead of recursing without end.
TEST_F(Identity, ModuleCallCycleEndsTheLoad) {
  file("loop/main.zv", "module \"again\" {\n source = \"./inner\"\n}\n");
  file("loop/inner/main.zv", "module \"back\" {\n source = \"../\"\n}\n");
  auto [tree, diags] = loadModuleIdentityTree(path("loop"));
  EXPECT_EQ(tree, nullptr);
  ASSERT_EQ(Summaries(diags), (Strings{"Module call cycle"}));
  // Searches for the chain only, so the words around it may change. The chain names the starting
  // directory twice, at its beginning and at its end.
  EXPECT_NE(diags[0]->Detail().find(path("loop") + " -> " + path("loop/inner") + " -> " + path("loop")),
            std::string::npos)
      << diags[0]->Detail();

  // The shortest cycle: ./ resolves to the calling directory itself, which is already open when
  // the call is followed.
  file("self/main.zv", "module \"me\" {\n source = \"./\"\n}\n");
  EXPECT_EQ(Summaries(loadModuleIdentityTree(path("self")).Diags), (Strings{"Module call cycle"}));
}

// Guards the difference between a directory that is still open and one that is finished. left
// loads shared and closes it, so the calls from right find the finished tree and raise no cycle
// error.
TEST_F(Identity, ADirectoryCalledAgainIsSharedNotACycle) {
  // A diamond: top calls left and right, both call one shared module.
  file("d/main.zv", "module \"left\" {\n source = \"./left\"\n}\nmodule \"right\" {\n source = \"./right\"\n count = 2\n}\n");
  file("d/left/main.zv", "module \"s\" {\n source = \"../shared\"\n}\n");
  file("d/right/main.zv", "module \"s\" {\n source = \"../shared\"\n}\nmodule \"t\" {\n source = \"../shared\"\n}\n");
  file("d/shared/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  auto [tree, diags] = loadModuleIdentityTree(path("d"));
  ASSERT_NE(tree, nullptr) << testing::PrintToString(Texts(diags));
  EXPECT_TRUE(diags.empty());
  const auto& left = tree->LocalChildren.at("left");
  const auto& right = tree->LocalChildren.at("right");
  // Comparing shared pointers compares addresses, so equal contents in two separate nodes would
  // fail here.
  EXPECT_EQ(left->LocalChildren.at("s"), right->LocalChildren.at("s"));  // one node
  EXPECT_EQ(right->LocalChildren.at("s"), right->LocalChildren.at("t"));
  EXPECT_EQ(tree->identitySignature(),
            "resources:|remote:|children:left{resources:|remote:|children:s{resources:aws_vpc.main|remote:|children:}}"
            "right[count]{resources:|remote:|children:s{resources:aws_vpc.main|remote:|children:}t{resources:"
            "aws_vpc.main|remote:|children:}}");
  // The index still holds every address of the shared module.
  sourceModuleIndex index = newSourceModuleIndex(tree);
  std::vector<std::string> addresses;
  for (const auto& m : index.localTrees) addresses.push_back(m.Address);
  // Four directories give six addresses, since the shared module is entered once for each of its
  // three call paths. Sharing a node must not shorten this list.
  EXPECT_EQ(addresses, (Strings{"", "module.left", "module.left.module.s", "module.right", "module.right.module.s",
                                "module.right.module.t"}));
  EXPECT_EQ(index.ModulePathsForIdentity(left->LocalChildren.at("s").get()),
            (Strings{"module.left.module.s", "module.right.module.s", "module.right.module.t"}));

  // Loads that share their summaries read a directory once between them.
  moduleSummaries summaries;
  // This load fills summaries, and the file is changed right after it. The second load uses the
  // same map and must still see one resource; the third has no map to share and sees both.
  ASSERT_NE(loadModuleIdentityTree(path("d"), &summaries).Tree, nullptr);
  file("d/shared/main.zv", "resource \"aws_vpc\" \"main\" {}\nresource \"aws_vpc\" \"later\" {}\n");
  auto shared = loadModuleIdentityTree(path("d/right"), &summaries);
  ASSERT_NE(shared.Tree, nullptr);
  EXPECT_EQ(shared.Tree->LocalChildren.at("s")->Resources, (std::set<std::string>{"aws_vpc.main"}));
  auto fresh = loadModuleIdentityTree(path("d/right"));
  ASSERT_NE(fresh.Tree, nullptr);
  EXPECT_EQ(fresh.Tree->LocalChildren.at("s")->Resources, (std::set<std::string>{"aws_vpc.later", "aws_vpc.main"}));
}

// In the case with an escaped quote, the backslash and quote are skipped together and the key runs
// on to the last quote. Empty brackets, a negative number, a missing closing bracket and text
// after the key all fall back to single.
TEST(RawSteps, CallModeOfARawStep) {
  struct Case {
    const char* step;
    const char* want;
  };
  const Case cases[] = {
      {"module.net", "single"},        {"module.net[0]", "count"},         {"module.net[12]", "count"},
      {"module.net[\"a\"]", "for_each"}, {"module.net[\"a\\\"]\"]", "for_each"}, {"module.net[\"\"]", "for_each"},
      {"module.net[]", "single"},      {"module.net[-1]", "single"},       {"module.net[\"a\"", "single"},
      {"module.net[\"a\"]x", "single"},
  };
  for (const auto& c : cases) EXPECT_EQ(childModuleCallModeForRawStep(c.step), c.want) << c.step;
}

// The cases for net hold the name fixed and vary the raw step: only a numeric key fits a call with
// count, and a missing step is refused as well. The case for ext gives true for an invented key,
// since what lies below a remote call is not known.
TEST_F(Identity, HasResourceFollowsModesAndRemoteCalls) {
  file("c/main.zv", R"(
resource "aws_instance" "top" {}
module "net" {
  source = "./net"
  count  = 2
}
module "ext" {
  source = "acme/ext/aws"
}
)");
  file("c/net/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  auto [tree, diags] = loadModuleIdentityTree(path("c"));
  ASSERT_NE(tree, nullptr) << testing::PrintToString(Texts(diags));
  struct Case {
    Strings names, steps;
    const char* key;
    bool want;
  };
  const Case cases[] = {
      {{}, {}, "aws_instance.top", true},
      {{}, {}, "aws_vpc.main", false},
      {{"net"}, {"module.net[0]"}, "aws_vpc.main", true},
      {{"net"}, {"module.net[\"a\"]"}, "aws_vpc.main", false},
      {{"net"}, {"module.net"}, "aws_vpc.main", false},
      {{"net"}, {}, "aws_vpc.main", false},
      {{"net"}, {"module.net[0]"}, "aws_vpc.other", false},
      {{"ext", "deep"}, {"module.ext", "module.deep[\"k\"]"}, "anything.at_all", true},
      {{"nope"}, {"module.nope"}, "aws_vpc.main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tree->hasResource(c.names, c.steps, c.key), c.want) << testing::PrintToString(c.steps) << " " << c.key;
  }
  auto opaque = opaqueComponentTree();
  EXPECT_TRUE(opaque->hasResource({"x"}, {"module.x[3]"}, "a.b"));
  // The placeholder has the same text as an empty module, because Opaque is not part of the
  // signature.
  EXPECT_EQ(opaque->identitySignature(), "resources:|remote:|children:");

  // Completes the modes: a call with for_each accepts a quoted key and refuses a number, and a
  // plain call accepts only a step without a key.
  file("f/main.zv", "module \"net\" {\n source = \"./net\"\n for_each = {}\n}\n");
  file("f/net/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  file("s/main.zv", "module \"net\" {\n source = \"./net\"\n}\n");
  file("s/net/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  auto f = loadModuleIdentityTree(path("f"));
  auto s = loadModuleIdentityTree(path("s"));
  ASSERT_NE(f.Tree, nullptr);
  ASSERT_NE(s.Tree, nullptr);
  EXPECT_TRUE(f.Tree->hasResource({"net"}, {"module.net[\"a\"]"}, "aws_vpc.main"));
  EXPECT_FALSE(f.Tree->hasResource({"net"}, {"module.net[0]"}, "aws_vpc.main"));
  EXPECT_TRUE(s.Tree->hasResource({"net"}, {"module.net"}, "aws_vpc.main"));
  EXPECT_FALSE(s.Tree->hasResource({"net"}, {"module.net[0]"}, "aws_vpc.main"));
}

// The links decide by their targets: stack/out lies under stack by name but leads outside, while
// stack/in leads to a directory within it. stack-other would pass a plain prefix comparison, and
// stack/missing cannot be resolved, so both are false.
TEST_F(Identity, PathWithinRoot) {
  dir("stack/sub");
  dir("stack-other");
  dir("outside");
  link("stack/out", path("outside"));
  link("stack/in", path("stack/sub"));
  struct Case {
    std::string path;
    bool want;
  };
  const Case cases[] = {
      {path("stack"), true},        {path("stack/sub"), true},  {path("stack/in"), true},
      {path(""), false},            {path("stack-other"), false}, {path("stack/missing"), false},
      {path("stack/out"), false},   {path("stack/sub/.."), true},
  };
  for (const auto& c : cases) EXPECT_EQ(pathWithinRoot(c.path, path("stack")), c.want) << c.path;
  EXPECT_FALSE(pathWithinRoot(path("stack"), path("missing-root")));
}

// The same refusal is reached in two ways, each with its own message. direct starts inside the
// source configuration and has no call to name; nested starts outside and gets there through the
// call inner, so its message gives the address and the source text.
TEST_F(Identity, ComponentsInsideTheSourceConfigurationAreRefused) {
  file("src/main.zv", "");
  file("src/shared/main.zv", "");
  file("stack/net/main.zv", "module \"inner\" {\n source = \"../../src/shared\"\n}\n");

  auto direct = loadModuleIdentityTreeWithIsolation(path("src/shared"), "", "net", path("src"), "");
  EXPECT_EQ(direct.Tree, nullptr);
  EXPECT_EQ(Texts(direct.Diags),
            (Strings{"E: Component source overlaps source configuration: Component \"net\" resolves to \"" +
                     path("src/shared") + "\", which is inside the original Zorvath config directory \"" +
                     path("src") +
                     "\". Translate-state requires target stack component sources to be isolated copies rather than "
                     "direct references into the source configuration."}));

  auto nested = loadModuleIdentityTreeWithIsolation(path("stack/net"), "", "net", path("src"), "");
  EXPECT_EQ(nested.Tree, nullptr);
  EXPECT_EQ(Texts(nested.Diags),
            (Strings{"E: Component source overlaps source configuration: Component \"net\" includes local module "
                     "\"module.inner\" with source \"../../src/shared\", which resolves to \"" +
                     path("src/shared") + "\" inside the original Zorvath config directory \"" + path("src") +
                     "\". Translate-state requires target stack component sources to be isolated copies rather than "
                     "direct references into the source configuration."}));

  // Without a component name nothing is isolated.
  EXPECT_NE(loadModuleIdentityTreeWithIsolation(path("src/shared"), "", "", path("src"), "").Tree, nullptr);
}

// One input has a position and the other has none, and both must come out sourceless. The order
// and the two severities are kept.
TEST(Diagnostics, InspectorDiagnosticsBecomeSourceless) {
  zvconfig::Diagnostics in;
  in.push_back({zvconfig::DiagSeverity::Error, "Bad", "Very bad.", zvconfig::SourcePos{"main.zv", 3}});
  in.push_back({zvconfig::DiagSeverity::Warning, "Odd", "A bit odd.", std::nullopt});
  auto out = zvconfigDiagnosticsToDiagnostics(in);
  EXPECT_EQ(Texts(out), (Strings{"E: Bad: Very bad.", "W: Odd: A bit odd."}));
  EXPECT_TRUE(AllSourceless(out));
}

}  // namespace
}  // namespace translatestate
