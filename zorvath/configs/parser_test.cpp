/*
 * Runs the reader over small configuration trees written into a scratch directory and checks the
 * calls returned and the diagnostics in their exact order. The walk tests share a fixture that
 * lays down a source bundle; a test then writes its own stack and module files and calls read(),
 * which opens the bundle and parses from the working directory. The tables for call arguments and
 * provider requirements need no directory and parse their text in memory. Diagnostics are mostly
 * compared as joined text, so a missing, extra or reordered one fails the test.
 */
#include "zorvath/configs/parser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/sourcebundle/manifest.h"
#include "lib/vexlsyntax/parse.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;

// The bundle of the walk tests: one module registry package at two
// versions and one component package, each in a remote package.
constexpr const char* kManifest = R"({
  "zorvath_source_bundle": 1,
  "packages": [
    {"source": "git::https://example.com/mods.git", "local": "mods", "meta": {}},
    {"source": "git::https://example.com/comp.git", "local": "comp", "meta": {}}
  ],
  "registry": [
    {"source": "example.com/acme/net/aws", "versions": {
      "1.0.0": {"source": "git::https://example.com/mods.git//net1", "deprecation": null},
      "1.2.0": {"source": "git::https://example.com/mods.git//net2", "deprecation": null}
    }}
  ],
  "components": [
    {"source": "example.com/acme/app", "versions": {
      "0.1.0": {"source": "git::https://example.com/comp.git", "deprecation": null}
    }}
  ]
})";

// A fresh working directory with the bundle at .zorvath/modules.
class ReaderTest : public ::testing::Test {
 protected:
  // The module block in comp/main.zv names the registry package without a version, so following
  // the "app" component also resolves a registry source from inside the bundle: 1.2.0 is the
  // newest version and leads to net2. The empty main.zv files are there so that both version
  // directories exist and can be read.
  void SetUp() override {
    write(fs::path(".zorvath/modules") / sourcebundle::kManifestFilename, kManifest);
    write(".zorvath/modules/mods/net1/main.zv", "");
    write(".zorvath/modules/mods/net2/main.zv", "");
    write(".zorvath/modules/comp/main.zv", "module \"net\" {\n  source = \"example.com/acme/net/aws\"\n}\n");
  }
  void write(const fs::path& rel, const std::string& content) { wd_.Write(rel, content); }

  // Reads the working directory as the pipeline does.
  configs::Parsed<configs::Stack> read() {
    // The bundle is opened by a relative path, so the process has to stand in the fixture's
    // directory, while the parser gets that same directory in absolute form.
    auto bundle = sourcebundle::OpenDir(".zorvath/modules");
    EXPECT_TRUE(bundle.ok()) << bundle.error().Text();
    // A new Files for each read: the table cases write different text under the same names, such
    // as a.zvcomponent.vexl, and a shared one could answer with the file of an earlier case.
    files_ = std::make_shared<configs::Files>(*bundle);
    configs::Parser parser(*bundle, files_, dir_.string(), dir_.string());
    return parser.ParseStack(*sourceaddrs::ParseFinalSource("./"));
  }

  // wd_ has to be declared before dir_, which is a reference obtained from it; members are
  // initialised in the order of their declaration.
  testutil::ScopedWorkDir wd_{"zvreader"};
  const fs::path& dir_ = wd_.Path();
  std::shared_ptr<configs::Files> files_;
};

// Each summary is followed by a semicolon, so no diagnostics give the empty string and two give
// "A;B;". Severity and position are not part of the text; where() covers the position.
std::string summaries(const diagnostics::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += d->Summary() + ";";
  return out;
}

// "file:line" of a diagnostic's subject, the file relative to dir.
std::string where(const diagnostics::DiagnosticPtr& d, const fs::path& dir) {
  auto s = d->Subject();
  if (!s) return "<none>";
  std::string file = s->Filename.str();
  // Only absolute paths below dir lose their front part. A file read through the bundle has a path
  // relative to the working directory and is shown unchanged.
  std::string prefix = dir.string() + "/";
  if (file.starts_with(prefix)) file = file.substr(prefix.size());
  return file + ":" + std::to_string(s->Start.Line);
}

// The cases run one after another in a single working directory, so each has to clean up what it
// wrote. Two of them mark the limits of the cycle check: a module in ./db with the source "./"
// leads back to a directory still being read and is an error, while two components that both name
// ./db are fine, because the first visit has ended when the second starts.
TEST_F(ReaderTest, WalkCases) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::string summaries;
    std::string components;  // names of the components returned
    std::string firstWhere = "";  // where the first diagnostic points, when given
  } cases[] = {
      {"only deployment files", {{"a.zvdeploy.vexl", ""}}, "Missing .zvcomponent.vexl or .zvcomponent.json files;", ""},
      {"no deployment file keeps the calls",
       {{"a.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n"}, {"db/x.txt", ""}},
       "Missing .zvdeploy.vexl or .zvdeploy.json files;", "db"},
      {"the first file in name order wins",
       {{"a.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n"},
        {"b.zvcomponent.vexl", "component \"db\" {\n  source = \"./nowhere\"\n}\n"},
        {"d.zvdeploy.vexl", ""}, {"db/x.txt", ""}},
       // the later file's block is still read, so its directory is reported
       "Failed to open configuration directory;", "db", "b.zvcomponent.vexl:2"},
      {"a source that is not a literal string",
       {{"a.zvcomponent.vexl", "component \"db\" {\n  source = var.where\n}\n"}, {"d.zvdeploy.vexl", ""}}, "", ""},
      {"a component registry source without version",
       {{"a.zvcomponent.vexl", "component \"app\" {\n  source = \"example.com/acme/app\"\n}\n"},
        {"d.zvdeploy.vexl", ""}},
       "", ""},
      {"a component registry source at a version the bundle lacks",
       {{"a.zvcomponent.vexl", "component \"app\" {\n  source = \"example.com/acme/app\"\n  version = \">= 1.0\"\n}\n"},
        {"d.zvdeploy.vexl", ""}},
       "Incomplete source bundle;", "", "a.zvcomponent.vexl:2"},
      {"a component registry source in the bundle, its module calls followed",
       {{"a.zvcomponent.vexl", "component \"app\" {\n  source = \"example.com/acme/app\"\n  version = \"0.1.0\"\n}\n"},
        {"d.zvdeploy.vexl", ""}},
       "", "app"},
      {"a local source naming no directory",
       {{"a.zvcomponent.vexl", "\n\ncomponent \"db\" {\n  source = \"./db\"\n}\n"}, {"d.zvdeploy.vexl", ""}},
       "Failed to open configuration directory;", "", "a.zvcomponent.vexl:4"},
      {"a nested stack without deployment files",
       {{"a.zvcomponent.vexl", "stack \"net\" {\n  source = \"./net\"\n}\n"}, {"d.zvdeploy.vexl", ""},
        {"net/n.zvcomponent.vexl", ""}},
       "Missing .zvdeploy.vexl or .zvdeploy.json files;", "", "<none>"},
      {"a stack leading back to its own directory",
       {{"a.zvcomponent.vexl", "stack \"self\" {\n  source = \"./\"\n}\n"}, {"d.zvdeploy.vexl", ""}},
       "Cyclic configuration reference;", "", "a.zvcomponent.vexl:2"},
      {"a module leading back to its own directory",
       {{"a.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n"}, {"d.zvdeploy.vexl", ""},
        {"db/main.zv", "module \"again\" {\n  source = \"./\"\n}\n"}},
       "Cyclic configuration reference;", "db", "db/main.zv:2"},
      {"one directory reached twice is read twice",
       {{"a.zvcomponent.vexl",
         "component \"one\" {\n  source = \"./db\"\n}\ncomponent \"two\" {\n  source = \"./db\"\n}\n"},
        {"d.zvdeploy.vexl", ""}, {"db/main.zv", ""}},
       "", "one,two"},
      {"a syntax error does not stop the other files",
       {{"a.zvcomponent.vexl", "component \"db\" {\n"}, {"b.zvcomponent.vexl", "component \"x\" {\n  source = \"./x\"\n}\n"},
        {"d.zvdeploy.json", "{}"}, {"x/m.zv.json", "{}"}},
       "Unclosed configuration block;", "x"},
      {"unknown blocks and arguments are ignored",
       {{"a.zvcomponent.vexl", "variable \"v\" {}\ncomponent \"c\" {\n  source = \"./c\"\n  inputs = {}\n}\n"},
        {"d.zvdeploy.vexl", "deployment \"x\" {}\n"}, {"c/main.tf", "garbage {"}},
       "", "c"},
      {"a missing source argument",
       {{"a.zvcomponent.vexl", "component \"c\" {\n}\n"}, {"d.zvdeploy.vexl", ""}},
       "Missing required argument;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, content] : c.files) write(name, content);
    auto [stack, diags] = read();
    // An empty expectation demands silence. The source `var.where` is such a case: its component
    // is dropped, and no diagnostic says so.
    EXPECT_EQ(summaries(diags), c.summaries);
    // The comparison above does not end the test when it fails, so the list can be empty here even
    // though a position was expected.
    if (!c.firstWhere.empty() && !diags.empty()) {
      EXPECT_EQ(where(diags[0], dir_), c.firstWhere);
    }
    // The stack has to be there even when errors were found. This check ends the whole test rather
    // than one case, because the next lines read through the pointer.
    ASSERT_NE(stack, nullptr);
    std::string names;
    // Components is a map, so the names come sorted whatever their order in the files, and
    // "one,two" is the only spelling that can match.
    for (const auto& [name, call] : stack->Components) names += (names.empty() ? "" : ",") + name;
    EXPECT_EQ(names, c.components);
    for (const auto& [name, content] : c.files) fs::remove(dir_ / name);
    // The list has to name every directory that a case creates. One left behind would change later
    // cases: "a local source naming no directory" expects ./db to be absent, although earlier
    // cases create it. Names that do not exist are no error for remove_all.
    for (const char* d : {"db", "net", "x", "c"}) fs::remove_all(dir_ / d);
  }
}

// Two files in db both define "net", and only the one in a.zv may be kept. That block has no
// version, so every version is allowed and the newest, 1.2.0, is taken.
TEST_F(ReaderTest, FollowsRegistryModulesToTheNewestVersionAndKeepsTheFirstFileOfAModuleDirectory) {
  write("a.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n");
  write("d.zvdeploy.vexl", "");
  write("db/a.zv", "module \"net\" {\n  source = \"example.com/acme/net/aws\"\n}\n");
  // The constraint "~> 1.0.0" allows 1.0.x but nothing from 1.1 on, so "pinned" gets 1.0.0
  // although the bundle also has 1.2.0.
  write("db/b.zv", "module \"net\" {\n  source = \"./nowhere\"\n}\nmodule \"pinned\" {\n  source = \"example.com/acme/net/aws\"\n  version = \"~> 1.0.0\"\n}\n");
  // Only net2 gets a module call of its own, so finding "deep" below proves that 1.2.0 was chosen.
  // Its source climbs from net2 to net1 within the same package.
  write(".zorvath/modules/mods/net2/inner.zv", "module \"deep\" {\n  source = \"../net1\"\n}\n");
  auto [stack, diags] = read();
  // The one error comes from the second "net" in b.zv: its source is followed although the name is
  // already taken, and ./nowhere does not exist.
  EXPECT_EQ(summaries(diags), "Failed to open configuration directory;");
  ASSERT_NE(stack, nullptr);
  const auto& db = stack->Components.at("db");
  ASSERT_EQ(db.Module->Modules.size(), 2u);
  // The first file's "net" wins; it is 1.2.0, whose directory calls ../net1.
  const auto& net = db.Module->Modules.at("net");
  EXPECT_EQ(net.Range.Filename.str(), (dir_ / "db/a.zv").string());
  EXPECT_EQ(net.Module->Modules.count("deep"), 1u);
  EXPECT_EQ(db.Module->Modules.at("pinned").Module->Modules.size(), 0u);  // 1.0.0: net1 is empty
}

// The error arises below two call blocks, component "c" and, around it, stack "inner". The inner
// one sets the range, and the outer one must leave it alone.
TEST_F(ReaderTest, ARangeComesFromTheFirstCallBlockOnTheWayUp) {
  write("a.zvcomponent.vexl", "stack \"inner\" {\n  source = \"./inner\"\n}\n");
  write("d.zvdeploy.vexl", "");
  write("inner/n.zvcomponent.vexl", "\ncomponent \"c\" {\n  source = \"./missing\"\n}\n");
  write("inner/n.zvdeploy.vexl", "");
  auto [stack, diags] = read();
  ASSERT_EQ(summaries(diags), "Failed to open configuration directory;");
  // The nested stack file's block, not the outer one. Inside the root the
  // directories stay absolute.
  EXPECT_EQ(where(diags[0], dir_), "inner/n.zvcomponent.vexl:3");
}

// The link has the name of a stack file but leads to a directory. Exactly one error is expected:
// the link counts as a stack file, so none is reported missing, and it is not skipped as a
// directory, so opening it fails.
TEST_F(ReaderTest, ALinkToADirectoryIsReadAsAFile) {
  write("real/x", "");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link.zvcomponent.vexl");
  write("d.zvdeploy.vexl", "");
  auto [stack, diags] = read();
  EXPECT_EQ(summaries(diags), "Failed to open configuration file;");
}

// Expects files in name order and, within a file, the blocks x and y as written. The missing
// deployment file is reported after the problems of all the stack files, although it concerns the
// directory as a whole.
TEST_F(ReaderTest, DiagnosticsComeInTheOrderOfTheWalk) {
  write("a.zvcomponent.vexl", "component \"x\" {\n  source = \"./x\"\n}\ncomponent \"y\" {\n  source = \"./y\"\n}\n");
  write("b.zvcomponent.vexl", "component \"z\" {\n  source = \"./z\"\n}\n");
  auto [stack, diags] = read();
  ASSERT_EQ(diags.size(), 4u);
  EXPECT_EQ(where(diags[0], dir_), "a.zvcomponent.vexl:2");
  EXPECT_EQ(where(diags[1], dir_), "a.zvcomponent.vexl:5");
  EXPECT_EQ(where(diags[2], dir_), "b.zvcomponent.vexl:2");
  EXPECT_EQ(diags[3]->Summary(), "Missing .zvdeploy.vexl or .zvdeploy.json files");
}

TEST_F(ReaderTest, ChangeDirectoryIntoTheBundleIsRelativeToTheWorkingDirectory) {
  auto bundle = sourcebundle::OpenDir(".zorvath/modules");
  ASSERT_TRUE(bundle.ok());
  configs::Parser root(*bundle, std::make_shared<configs::Files>(*bundle), dir_.string(), dir_.string());
  auto [inBundle, d1] = root.ChangeDirectory(*sourceaddrs::ParseFinalSource("git::https://example.com/mods.git//net1"));
  ASSERT_TRUE(inBundle.has_value());
  EXPECT_EQ(inBundle->currentDirectory(), ".zorvath/modules/mods/net1");
  // The step up is joined to the relative bundle path: .zorvath/modules/mods/net1 with ../net2
  // gives .zorvath/modules/mods/net2. The result stays relative, unlike the local step from the
  // root below.
  auto [up, d2] = inBundle->ChangeDirectory(*sourceaddrs::ParseFinalSource("../net2"));
  EXPECT_EQ(up->currentDirectory(), ".zorvath/modules/mods/net2");
  auto [local, d3] = root.ChangeDirectory(*sourceaddrs::ParseFinalSource("./a/b"));
  EXPECT_EQ(local->currentDirectory(), (dir_ / "a/b").string());
  // The manifest has no package for this address, so there is no directory to change to and no
  // parser comes back. The error has no subject because no call block has passed it on.
  auto [missing, d4] = root.ChangeDirectory(*sourceaddrs::ParseFinalSource("git::https://example.com/gone.git"));
  EXPECT_FALSE(missing.has_value());
  ASSERT_EQ(d4.size(), 1u);
  EXPECT_EQ(d4[0]->Summary(), "Incomplete source bundle");
  EXPECT_FALSE(d4[0]->Subject().has_value());
}

// The two registry cases without a version differ in the flag: the component source fails because
// a version is required, and the module source passes because it is not.
TEST(ParseSourceAndVersion, Cases) {
  struct Case {
    std::string body;
    bool requireVersion;
    bool ok;
    std::string source = "";
  } cases[] = {
      {"source = \"./a\"", true, true, "./a"},
      {"source = \"example.com/acme/app\"\nversion = \"1.0.0\"", true, true, "example.com/acme/app"},
      {"source = \"example.com/acme/app\"", true, false},
      {"source = \"example.com/acme/net/aws\"", false, true, "example.com/acme/net/aws"},
      {"source = \"./a\"\nversion = \"not a version\"", true, false},
      {"source = \"./a\"\nversion = var.v", true, false},
      {"source = \"a b c\"", true, false},
      {"version = \"1.0.0\"", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto parsed = vexlsyntax::ParseConfig(c.body + "\n", "t.vexl", vexl::Pos{1, 1, 0});
    // The attributes go in without a check against CallSchema, so the body that has only a version
    // reaches the function itself and shows that it copes with a missing source.
    auto attrs = parsed.File->Body->JustAttributes();
    auto sv = configs::ParseSourceAndVersion(attrs.Attributes, c.requireVersion);
    EXPECT_EQ(sv.ok, c.ok);
    // The other fields are looked at only when the result is ok; for a failed case the table makes
    // no promise about them.
    if (c.ok) {
      EXPECT_EQ(sourceaddrs::String(sv.Source), c.source);
      EXPECT_EQ(sv.SourceRange.Start.Column, 1);  // the whole argument, name included
    }
  }
}

// Takes the inside of a `required_providers` block, without the block around it. The text has to
// parse without errors, so that the diagnostics returned come from reading the requirements alone.
std::pair<configs::RequiredProviders, vexl::Diagnostics> providers(const std::string& body) {
  auto parsed = vexlsyntax::ParseConfig(body, "p.vexl", vexl::Pos{1, 1, 0});
  EXPECT_FALSE(parsed.Diags.HasErrors()) << parsed.Diags.Error();
  return configs::parseRequiredProviders(*parsed.File->Body);
}

// Several cases expect two errors from one mistake. With the version "nope", the bad value is
// reported first; since it leaves no version recorded, the requirement then also counts as lacking
// one and is not stored. A built-in provider is stored without a version, and a repeated source is
// reported while the requirement is still kept.
TEST(RequiredProviders, Cases) {
  struct Case {
    std::string body;
    std::string stored;  // the local names stored
    std::vector<std::string> errors;  // "summary@line"
  } cases[] = {
      {"aws = { source = \"hashi/aws\", version = \">= 1.0\" }\n", "aws", {}},
      {"aws = { source = \"hashi/aws\" }\n", "", {"Missing required attribute@1"}},
      {"tf = { source = \"builtin.zorvath.io/builtin/zorvath\" }\n", "tf", {}},
      {"aws = { source = \"hashi/aws\", version = \"nope\" }\n", "",
       {"Invalid version attribute@1", "Missing required attribute@1"}},
      {"aws = {\n  source = \"hashi/aws\"\n  source = \"other/aws\"\n  version = \"1.0\"\n}\n", "aws",
       {"Duplicate attribute@3"}},
      {"aws = {\n  version = \"1.0\"\n  version = \"2.0\"\n  source = \"hashi/aws\"\n}\n", "aws",
       {"Duplicate attribute@3"}},
      {"aws = { version = \"1.0\" }\n", "", {"Missing required attribute@1"}},
      {"aws = { source = \"a/b/c/d\", version = \"1.0\" }\n", "", {"Invalid source attribute@1", "Missing required attribute@1"}},
      {"b = { source = \"x/b\", version = \"1\", other = 1 }\na = { source = \"x/a\", version = \"1\" }\n", "a,b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto [reqs, diags] = providers(c.body);
    std::string names;
    for (const auto& [name, req] : reqs) names += (names.empty() ? "" : ",") + name;
    EXPECT_EQ(names, c.stored);
    std::vector<std::string> got;
    for (const auto& d : diags) got.push_back(d->Summary + "@" + std::to_string(d->Subject->Start.Line));
    EXPECT_EQ(got, c.errors);
  }
}

TEST(RequiredProviders, RecordsRangesAndKeepsTheFirstSource) {
  auto [reqs, diags] = providers("aws = {\n  source = \"hashi/aws\"\n  version = \"~> 1.2\"\n  source = \"x/aws\"\n}\n");
  ASSERT_EQ(reqs.count("aws"), 1u);
  const auto& r = reqs.at("aws");
  EXPECT_EQ(r.Source.ForDisplay(), "hashi/aws");
  EXPECT_EQ(r.SourceRange.Start.Line, 2);
  EXPECT_EQ(r.ConstraintsRange.Start.Line, 3);
  EXPECT_EQ(semver::String(r.Constraints), "~> 1.2");
  EXPECT_EQ(r.Range.Start.Line, 1);
  ASSERT_EQ(diags.size(), 1u);
  // The range in the text is that of the first `source` key: it starts in column 3, and its six
  // letters end before column 9.
  EXPECT_EQ(diags[0]->Detail, "The attribute \"aws\" was already defined at p.vexl:2,3-9.");
}

TEST_F(ReaderTest, BuildRequiredProvidersMergesTheStackFilesOfADirectory) {
  write("a.zvcomponent.vexl", "required_providers {\n  aws = { source = \"hashi/aws\", version = \"1.0\" }\n}\n");
  write("b.zvcomponent.json", R"({"required_providers": {"aws": {"source": "x/aws", "version": "2.0"}, "gcp": {"source": "x/gcp", "version": "1.0"}}})");
  // This file lacks the ending of a stack file, so it must not be opened. If it were read, the
  // empty requirement would add an error about a missing source.
  write("c.zv", "required_providers {\n  ignored = {}\n}\n");
  configs::Files files;
  auto [reqs, diags] = configs::BuildRequiredProviders(".", files);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs.at("aws").Source.ForDisplay(), "hashi/aws");  // the first stays
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary(), "Duplicate provider definitions");
  // The path has no leading "./" because joining "." with the file name cleans it away. Columns
  // 3-6 cover the local name `aws`, with the end column exclusive.
  EXPECT_EQ(diags[0]->Detail(), "The provider \"aws\" has alrady been defined at a.zvcomponent.vexl:2,3-6");
  EXPECT_EQ(diags[0]->Subject()->Filename.str(), "b.zvcomponent.json");

  configs::Files more;
  auto missing = configs::BuildRequiredProviders("nowhere", more);
  ASSERT_EQ(missing.second.size(), 1u);
  EXPECT_EQ(missing.second[0]->Summary(), "Failed to open configuration directory");
}

}  // namespace
