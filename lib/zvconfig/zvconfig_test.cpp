/*
 * Compares whole modules with stored JSON, then pins down single loading rules and the helpers
 * beneath them. The fixtures are found by relative path, so the tests must run from the directory
 * that holds testdata. Most loading tests build a MemFS of their own; the FIFO test needs a real
 * temporary directory, because it depends on the file's type. The remaining tests call the naming,
 * provider and diagnostic helpers directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <filesystem>

#include "platform/io/io.h"

#include "lib/vexlsyntax/parse.h"
#include "lib/zvconfig/load.h"

namespace zvconfig {
namespace {

// A file that cannot be read becomes empty text, so a missing expectation shows up as a failed
// comparison in ReadsAsExpected.
std::string readAll(const std::string& path) { return io::ReadFile(path).value_or(""); }

// Each fixture directory under testdata is read and compared, byte for
// byte, with the JSON form in testdata/<name>.json. ZV_UPDATE_GOLDEN=1
// rewrites the expectations instead.
class Fixture : public testing::TestWithParam<const char*> {};

TEST_P(Fixture, ReadsAsExpected) {
  std::string dir = std::string("testdata/") + GetParam();
  auto [mod, diags] = LoadModule(dir);
  std::string got = MarshalModule(mod);
  std::string golden = dir + ".json";
  if (const char* u = std::getenv("ZV_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readAll opens it below. Binary mode keeps the bytes as marshalled.
    std::ofstream(golden, std::ios::binary) << got;
  }
  EXPECT_EQ(got, readAll(golden));
  // The diagnostics are handed back twice, as the second result and inside the module, and the two
  // must agree in number.
  EXPECT_EQ(diags.size(), mod.Diagnostics.size());
}

// Each name stands for both a directory and a .json file beside it, so a new fixture needs an
// entry here and an expectation.
INSTANTIATE_TEST_SUITE_P(Dirs, Fixture,
                         testing::Values("empty", "unrecognised", "listing", "variables", "providers", "resources",
                                         "modules", "toplevel", "syntaxerror",
                                         // Only the version-1 syntax reads these: the fallback's module.
                                         "v1_native", "v1_json", "v1_override"));

TEST(LoadModule, FilesOfTheCurrentDirectoryHaveBareNames) {
  MemFS fs;
  fs.AddFile("main.zv", "variable \"x\" {}\n");
  fs.AddFile("sub/other.zv", "variable \"y\" {}\n");
  auto [mod, diags] = LoadModuleFromFilesystem(fs, ".");
  EXPECT_TRUE(diags.empty());
  ASSERT_EQ(mod.Variables.count("x"), 1u);
  // The path is "main.zv" and not "./main.zv": joining with "." must add no prefix, since
  // positions and the stored JSON carry these names.
  EXPECT_EQ(mod.Variables["x"].Pos, (SourcePos{"main.zv", 1}));
  EXPECT_EQ(mod.Variables.count("y"), 0u);  // sub-directories are not read
}

TEST(LoadModule, AnUnreadableDirectoryGivesOneDiagnostic) {
  MemFS fs;
  fs.AddFile("mod/main.zv", "variable \"x\" {}\n");
  fs.FailReadDir("mod");
  // "mod" exists but refuses to be listed, while "missing" was never added; callers get the same
  // diagnostic for both.
  for (const char* dir : {"mod", "missing"}) {
    auto [mod, diags] = LoadModuleFromFilesystem(fs, dir);
    ASSERT_EQ(diags.size(), 1u) << dir;
    EXPECT_EQ(diags[0].Summary, "Failed to read directory");
    EXPECT_EQ(diags[0].Detail, std::string("Directory ") + dir + " does not exist or cannot be read.");
    EXPECT_FALSE(diags[0].Pos.has_value());
    EXPECT_TRUE(mod.Variables.empty());
  }
}

TEST(LoadModule, AnUnreadableFileIsReportedAndTheOthersAreRead) {
  MemFS fs;
  fs.AddFile("mod/a.zv", "variable \"a\" {}\n");
  fs.AddFile("mod/b.zv", "variable \"b\" {}\n");
  fs.AddFile("mod/c.zv", "variable \"c\" {}\n");
  fs.FailReadFile("mod/b.zv");
  auto [mod, diags] = LoadModuleFromFilesystem(fs, "mod");
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].Summary, "Failed to read file");
  EXPECT_EQ(diags[0].Detail, "The configuration file \"mod/b.zv\" could not be read.");
  // Names are unique keys, so each count is 0 or 1 and a sum of 2 means both are there. Reading
  // c.zv shows that the loop goes on after b.zv fails.
  EXPECT_EQ(mod.Variables.count("a") + mod.Variables.count("c"), 2u);
  EXPECT_EQ(mod.Variables.count("b"), 0u);
}

TEST(LoadModule, AFifoIsNeverOpened) {
  // mkdtemp replaces the six X characters in place, so it needs a mutable buffer, and tmpl
  // afterwards holds the real directory name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvconfig-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  std::string dir = tmpl;
  // The .zv suffix matters: without it the FIFO would be passed over by name and the test would
  // prove nothing.
  ASSERT_EQ(::mkfifo((dir + "/pipe.zv").c_str(), 0600), 0);
  std::ofstream(dir + "/main.zv") << "variable \"x\" {}\n";
  auto [mod, diags] = LoadModule(dir);  // would block for ever if the FIFO were opened
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].Summary, "Failed to read file");
  EXPECT_EQ(mod.Variables.count("x"), 1u);
  ::unlink((dir + "/pipe.zv").c_str());
  ::unlink((dir + "/main.zv").c_str());
  ::rmdir(dir.c_str());
}

TEST(DirFiles, SuffixesAndIgnoredNames) {
  // The suffix and the ignored flag are independent answers: ".hidden.zv" has a known suffix and
  // is still ignored, so a caller has to ask both. The longer suffix wins, which makes
  // "main.zv.json" a ".zv.json" file, while plain "a.json" has none.
  struct {
    const char* name;
    const char* ext;
    bool ignored;
  } cases[] = {
      {"main.zv", ".zv", false},
      {"main.zv.json", ".zv.json", false},
      {"a.zvcomponent.vexl", ".zvcomponent.vexl", false},
      {"a.zvstack.vexl", ".zvstack.vexl", false},
      {"a.zvdeploy.vexl", "", false},
      {"a.json", "", false},
      {".hidden.zv", ".zv", true},
      {"backup.zv~", "", true},
      {"#autosave#", "", true},
      {"#", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(isIgnoredFile(c.name), c.ignored) << c.name;
  }
}

TEST(Resource, MapKeysAndDefaultProviders) {
  EXPECT_EQ((Resource{.Mode = ResourceMode::Managed, .Type = "aws_instance", .Name = "web"}).MapKey(),
            "aws_instance.web");
  // The "data." prefix keeps a data resource's key apart from that of a managed resource with the
  // same type and name.
  EXPECT_EQ((Resource{.Mode = ResourceMode::Data, .Type = "aws_ami", .Name = "u"}).MapKey(), "data.aws_ami.u");
  // The name is the text before the first underscore, or the whole type if there is none. A
  // leading underscore therefore gives an empty name.
  EXPECT_EQ(resourceTypeDefaultProviderName("aws_instance_x"), "aws");
  EXPECT_EQ(resourceTypeDefaultProviderName("random"), "random");
  EXPECT_EQ(resourceTypeDefaultProviderName("_odd"), "");
}

TEST(ParseProviderRef, RootAliasAndOtherSteps) {
  auto parse = [](const char* src) {
    auto t = vexlsyntax::ParseTraversalAbs(src, "t", vexl::Pos{1, 1, 0});
    // EXPECT is needed here, because a fatal ASSERT returns void and cannot be used in a lambda
    // that returns a value.
    EXPECT_FALSE(t.Diags.HasErrors()) << src;
    return parseProviderRef(t.Traversal);
  };
  auto [plain, d1] = parse("aws");
  EXPECT_EQ(plain, (ProviderRef{"aws", ""}));
  EXPECT_TRUE(d1.empty());
  // The second step becomes the alias; further steps are dropped without a diagnostic.
  auto [aliased, d2] = parse("aws.east.more");
  EXPECT_EQ(aliased, (ProviderRef{"aws", "east"}));
  EXPECT_TRUE(d2.empty());
  // An index is not a name step, so it gives an error, but the provider name read before it is
  // still returned.
  auto [indexed, d3] = parse("aws[0]");
  EXPECT_EQ(indexed.Name, "aws");
  EXPECT_TRUE(d3.HasErrors());
}

TEST(Diagnostics, ConvertedFromTheLanguage) {
  vexl::Diagnostics in;
  in.Append(vexl::Diagnostic{.Severity = vexl::DiagWarning, .Summary = "w", .Detail = "d"});
  in.Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                             .Summary = "e",
                             .Subject = vexl::Range{"f.zv", vexl::Pos{7, 3, 40}, vexl::Pos{7, 9, 46}}});
  auto out = diagnosticsVEXL(in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Severity, DiagSeverity::Warning);
  EXPECT_FALSE(out[0].Pos.has_value());
  // A warning alone must not count as an error, because HasErrors decides whether a reading is
  // accepted.
  EXPECT_FALSE(Diagnostics{out[0]}.HasErrors());
  EXPECT_EQ(out[1].Severity, DiagSeverity::Error);
  // Only the file and the starting line of the range are kept; columns and byte offsets are
  // dropped.
  EXPECT_EQ(out[1].Pos, (SourcePos{"f.zv", 7}));
  EXPECT_TRUE(out.HasErrors());
  // The formatted text goes into Summary and Detail stays empty, which is why the version-1 tests
  // look for their messages in Summary.
  auto e = diagnosticsErrorf("failed to read %s: %d", "x", 3);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].Summary, "failed to read x: 3");
  EXPECT_TRUE(e[0].Detail.empty());
}

}  // namespace
}  // namespace zvconfig
