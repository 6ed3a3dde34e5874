/*
 * Runs InspectRootModule on small modules written to a scratch directory, and the text helpers on
 * expressions parsed in place. Most module tests are rows of a table: a name, the files to write
 * and a check that receives the inspection, the diagnostics and the module's absolute path.
 * Directory failures and special files need more setup than file contents and have tests of their
 * own. The working directory matters throughout, because the table and the directory tests pass
 * relative paths.
 */
#include "internal/migrate/translateconfig/inspect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "internal/migrate/translateconfig/translateconfig_test_util.h"
#include "lib/vexlsyntax/parse.h"
#include "tests/testutil/workdir.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::Texts;

struct ModuleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  // insp is null when the inspection was refused, so a check has to assert it before using it. dir
  // is the absolute path, as it appears in ranges and messages.
  std::function<void(const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string& dir)> check;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class InspectRootModuleTable : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(InspectRootModuleTable, Inspects) {
  const ModuleCase& c = GetParam();
  ::testutil::ScopedWorkDir wd("zvinspect");
  std::filesystem::create_directory(wd.Path() / "mod");
  for (const auto& [path, content] : c.files) wd.Write(std::filesystem::path("mod") / path, content);
  // A relative directory: it is made absolute against the working directory.
  auto [insp, diags] = InspectRootModule("mod");
  // insp still owns the inspection during the call; the check must not keep the pointer.
  c.check(insp.get(), diags, (wd.Path() / "mod").string());
}

const ModuleCase moduleCases[] = {
    {"OnlyOverrideFilesGiveAnEmptyInspectionAndAWarningEach",
     {{"override.zv", "variable \"a\" {}\n"},
      {"a_override.zv", "variable \"b\" {}\n"},
      {"xoverride.zv.json", "{\"variable\": {\"c\": {}}}"},
      {"notes.txt", "variable {"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string&) {
       // Warnings alone do not withhold the inspection, even when no file is left to read.
       ASSERT_NE(insp, nullptr);
       // notes.txt holds text that would not parse; that no error appears shows it was not read.
       EXPECT_THAT(insp->Variables, IsEmpty());
       EXPECT_THAT(Texts(diags),
                   ElementsAre("W: Override file skipped: File \"a_override.zv\" uses override semantics which are "
                               "not supported by the inspector.",
                               "W: Override file skipped: File \"override.zv\" uses override semantics which are not "
                               "supported by the inspector.",
                               "W: Override file skipped: File \"xoverride.zv.json\" uses override semantics which "
                               "are not supported by the inspector."));
     }},
    {"TwoBrokenFilesGiveTheErrorsOfBothAndNoInspection",
     {{"a.zv", "variable \"a\" {\n"}, {"b.zv.json", "{"}, {"c.zv", "variable \"ok\" {}\n"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string& dir) {
       // c.zv is valid, but the module is refused as a whole as soon as one file does not parse.
       EXPECT_EQ(insp, nullptr);
       ASSERT_TRUE(diags.HasErrors());
       // A set, since a broken file may give more than one error; what counts is that both files
       // are named.
       std::set<std::string> files;
       for (const auto& d : diags) {
         EXPECT_EQ(d->Severity(), diagnostics::Error) << d->Summary();
         if (d->Subject().has_value()) files.insert(d->Subject()->Filename.str());
       }
       EXPECT_THAT(files, ElementsAre(dir + "/a.zv", dir + "/b.zv.json"));
     }},
    {"VariablesKeepTheirDefaultsTypesAndSensitivity",
     {{"b.zv",
       "variable \"region\" {\n  default = \"eu\"\n  type = string\n}\n"
       "variable \"count\" {\n  default = 5\n}\n"
       "variable \"maybe\" {\n  default = null\n}\n"
       "variable \"tags\" {\n  type    = list(string)\n  default = { a = 1 }\n}\n"
       "variable \"quoted\" {\n  sensitive = \"true\"\n}\n"
       "variable \"secret\" {\n  sensitive = true\n  default = var.other\n}\n"},
      {"a.zv", "variable \"first\" {\n  description = \"not read\"\n}\n"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string& dir) {
       ASSERT_NE(insp, nullptr);
       EXPECT_THAT(Texts(diags), IsEmpty());
       // One variable of a.zv and six of b.zv.
       ASSERT_EQ(insp->Variables.size(), 7u);
       const auto& v = insp->Variables;
       // a.zv comes before b.zv.
       EXPECT_EQ(v[0].Name, "first");
       EXPECT_FALSE(v[0].HasDefault);
       EXPECT_TRUE(v[0].IsRequired());
       EXPECT_EQ(v[0].DeclRange.Filename, dir + "/a.zv");
       EXPECT_EQ(v[0].DeclRange.Start.Line, 1);
       // The range covers the block's header only: 8 bytes for the keyword, 1 blank and 7 for the
       // quoted name make 16.
       EXPECT_EQ(v[0].DeclRange.End.Byte, 16);  // variable "first"
       EXPECT_EQ(v[1].Name, "region");
       // A string default loses its quotes, while the number below is taken from the source text.
       EXPECT_EQ(v[1].Default, "eu");
       EXPECT_EQ(v[1].Type, "string");
       EXPECT_EQ(v[2].Default, "5");
       // A null default is still a default, so the variable does not count as required.
       EXPECT_TRUE(v[3].HasDefault);
       EXPECT_FALSE(v[3].IsRequired());
       EXPECT_EQ(v[3].Default, "null");
       EXPECT_EQ(v[4].Type, "list(string)");
       // The map does not fit the declared list type; the inspection records both texts and does
       // not compare them.
       EXPECT_EQ(v[4].Default, "{ a = 1 }");
       // `sensitive = "true"` is a string, not the boolean.
       EXPECT_FALSE(v[5].Sensitive);
       // Read although the default in the same block cannot be evaluated.
       EXPECT_TRUE(v[6].Sensitive);
       // A default that refers to something is kept as written, not an error.
       EXPECT_EQ(v[6].Default, "var.other");
     }},
    {"RequiredProvidersAreStaticMapsOnly",
     {{"main.zv",
       "zorvath {\n"
       "  required_providers {\n"
       "    old = \"~> 1.0\"\n"
       "    aws = {\n"
       "      source                = \"acme/aws\"\n"
       "      version               = \"~> 5.0\"\n"
       "      configuration_aliases = [aws.east, aws, aws.west.x, aws[\"k\"]]\n"
       "    }\n"
       "    gcp = {\n"
       "      source  = local.src\n"
       "      version = 3\n"
       "    }\n"
       "  }\n"
       "}\n"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string&) {
       ASSERT_NE(insp, nullptr);
       EXPECT_THAT(Texts(diags), IsEmpty());
       // Three entries are written, but "old" is a bare version string and is skipped.
       ASSERT_EQ(insp->RequiredProviders.size(), 2u);
       const auto& aws = insp->RequiredProviders[0];
       EXPECT_EQ(aws.Name, "aws");
       EXPECT_EQ(aws.Source, "acme/aws");
       EXPECT_EQ(aws.VersionConstraints, "~> 5.0");
       // Of the four elements aws is too short, aws.west.x too long, and aws["k"] ends in an
       // index.
       EXPECT_THAT(aws.ConfigurationAliases, ElementsAre("aws.east"));
       EXPECT_EQ(aws.DeclRange.Start.Line, 4);
       EXPECT_EQ(aws.DeclRange.End.Line, 8);
       const auto& gcp = insp->RequiredProviders[1];
       EXPECT_EQ(gcp.Name, "gcp");
       // local.src cannot be evaluated without context, and the version 3 below is a number; both
       // leave their field empty, yet the entry is kept.
       EXPECT_EQ(gcp.Source, "");
       EXPECT_EQ(gcp.VersionConstraints, "");
       EXPECT_FALSE(insp->HasBackend);
       EXPECT_FALSE(insp->HasCloudBlock);
     }},
    {"ProvidersOutputsBackendAndCloud",
     {{"a.zv",
       "provider \"aws\" {\n  region = \"eu\" # kept\n\n  alias = \"east\"\n}\n"
       "provider \"aws\" {}\n"
       "provider \"gcp\" {\n  alias = var.name\n  project = \"p\"\n}\n"
       "output \"id\" {\n  value       = 1\n  description = \"The id\"\n  sensitive   = true\n}\n"
       "output \"tok\" {\n  value       = 2\n  description = var.d\n  ephemeral   = true\n}\n"
       "zorvath {\n  backend \"s3\" {}\n}\n"},
      {"b.zv.json",
       "{\"provider\": {\"aws\": {\"alias\": \"west\", \"region\": \"us\"}}, "
       "\"zorvath\": {\"cloud\": {}}}"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string&) {
       ASSERT_NE(insp, nullptr);
       EXPECT_THAT(Texts(diags), IsEmpty());
       // Three blocks of a.zv, then the one of b.zv.json.
       ASSERT_EQ(insp->ProviderConfigs.size(), 4u);
       const auto& p = insp->ProviderConfigs;
       EXPECT_EQ(p[0].Alias, "east");
       // The text is copied as written: the comment, the blank line and the alias stay, and only
       // the outer whitespace is trimmed.
       EXPECT_EQ(p[0].BodySrc, "region = \"eu\" # kept\n\n  alias = \"east\"");
       EXPECT_EQ(p[1].BodySrc, "");
       EXPECT_EQ(p[2].Alias, "");  // not static: not an error either
       EXPECT_EQ(p[3].Name, "aws");
       EXPECT_EQ(p[3].Alias, "west");
       EXPECT_EQ(p[3].BodySrc, "");  // JSON syntax
       ASSERT_EQ(insp->Outputs.size(), 2u);
       EXPECT_EQ(insp->Outputs[0].Description, "The id");
       EXPECT_TRUE(insp->Outputs[0].HasDescription);
       EXPECT_TRUE(insp->Outputs[0].Sensitive);
       EXPECT_FALSE(insp->Outputs[0].Ephemeral);
       EXPECT_EQ(insp->Outputs[1].Description, "");
       // The description is var.d: its text is unknown, but that there is one is recorded.
       EXPECT_TRUE(insp->Outputs[1].HasDescription);
       EXPECT_TRUE(insp->Outputs[1].Ephemeral);
       // The backend stands in a.zv and the cloud block in b.zv.json, so the marks are gathered
       // across files and syntaxes.
       EXPECT_TRUE(insp->HasBackend);
       EXPECT_TRUE(insp->HasCloudBlock);
       auto aliases = insp->AliasesByProvider();
       ASSERT_TRUE(aliases.has_value());
       // Native and JSON aliases of aws are merged. gcp has no key, because its alias is not a
       // static string.
       EXPECT_EQ(*aliases, (AliasMap{{"aws", {"east", "west"}}}));
     }},
    {"JSONSyntaxFilesReadLikeNativeOnes",
     {{"main.zv.json",
       "{\"zorvath\": {\"required_providers\": {\"aws\": {\"source\": \"acme/aws\", "
       "\"configuration_aliases\": [\"aws.east\"]}, \"old\": \"1.0\"}},\n"
       " \"variable\": {\"region\": {\"default\": \"eu\", \"type\": \"string\"}, \"n\": {\"default\": 5}}}"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string&) {
       ASSERT_NE(insp, nullptr);
       EXPECT_THAT(Texts(diags), IsEmpty());
       // As in native syntax, the entry "old" with a bare version is left out.
       ASSERT_EQ(insp->RequiredProviders.size(), 1u);
       EXPECT_EQ(insp->RequiredProviders[0].Source, "acme/aws");
       // In JSON the alias is a string, and it is read as the same reference as a native aws.east.
       EXPECT_THAT(insp->RequiredProviders[0].ConfigurationAliases, ElementsAre("aws.east"));
       ASSERT_EQ(insp->Variables.size(), 2u);
       // In the order they are written, as native blocks are.
       EXPECT_EQ(insp->Variables[0].Name, "region");
       EXPECT_EQ(insp->Variables[0].Default, "eu");
       EXPECT_EQ(insp->Variables[0].Type, "string");
       EXPECT_EQ(insp->Variables[1].Name, "n");
       EXPECT_EQ(insp->Variables[1].Default, "5");
     }},
    {"NoAliasesGiveNoAliasMap",
     {{"a.zv", "provider \"aws\" {}\nprovider \"gcp\" {\n  alias = \"\"\n}\n"}},
     [](const Inspection* insp, const diagnostics::Diagnostics&, const std::string&) {
       ASSERT_NE(insp, nullptr);
       // An empty alias counts as none, and with no alias left the result is no map rather than an
       // empty one.
       EXPECT_EQ(insp->AliasesByProvider(), std::nullopt);
       EXPECT_EQ(AliasesByProvider(nullptr), std::nullopt);
     }},
    {"ADecodingErrorDropsOnlyItsBlock",
     {{"a.zv",
       "variable \"a\" {\n  default = 1\n}\n"
       "zorvath {\n  backend {}\n}\n"
       "zorvath {\n  required_providers {\n    aws = {}\n    nested {}\n  }\n}\n"
       "output \"o\" {}\n"},
      {"b.zv", "variable {}\n"},
      {"c.zv", "variable \"c\" {}\n"}},
     [](const Inspection* insp, const diagnostics::Diagnostics& diags, const std::string&) {
       ASSERT_NE(insp, nullptr);  // returned with the errors; the caller checks
       // One error for each broken part: the backend without a type, the block inside
       // required_providers, and the variable without a name. They come in file and block order.
       ASSERT_EQ(diags.size(), 3u);
       EXPECT_EQ(diags[0]->Summary(), "Missing type for backend");
       EXPECT_EQ(diags[1]->Summary(), "Unexpected \"nested\" block");
       EXPECT_EQ(diags[2]->Summary(), "Missing name for variable");
       std::vector<std::string> names;
       for (const auto& v : insp->Variables) names.push_back(v.Name);
       // "a" stands before the broken blocks of its file and "c" in a file after the broken one;
       // both survive.
       EXPECT_THAT(names, ElementsAre("a", "c"));  // nothing of b.zv
       // `aws = {}` is a valid entry but is lost with its block, which the nested block makes
       // invalid.
       EXPECT_THAT(insp->RequiredProviders, IsEmpty());
       // The output follows two broken blocks of the same file and is still read.
       EXPECT_EQ(insp->Outputs.size(), 1u);
       // The backend is written, but its `zorvath` block did not decode, so the mark is not set.
       EXPECT_FALSE(insp->HasBackend);
     }},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modules, InspectRootModuleTable, ::testing::ValuesIn(moduleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InspectRootModule, DirectoryProblemsGiveOneErrorAndNoInspection) {
  ::testutil::ScopedWorkDir wd("zvinspect");
  {
    auto [insp, diags] = InspectRootModule("missing");
    EXPECT_EQ(insp, nullptr);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Summary(), "Failed to read module directory");
    // Only the start is compared, since the rest is the system's own error text. The path in it is
    // absolute although a relative one was passed.
    EXPECT_THAT(diags[0]->Detail(), ::testing::StartsWith("Could not read directory \"" + wd.Path().string() +
                                                          "/missing\": "));
  }
  {
    // A working directory that is gone: nothing relative can be resolved.
    std::filesystem::create_directory(wd.Path() / "gone");
    std::filesystem::current_path(wd.Path() / "gone");
    // Linux lets a process remove its own working directory; asking for its path fails afterwards,
    // which is the failure wanted here.
    std::filesystem::remove(wd.Path() / "gone");
    auto [insp, diags] = InspectRootModule("mod");
    // Goes back before the first assertion, so that a failing one does not leave the process in a
    // directory that no longer exists.
    std::filesystem::current_path(wd.Path());
    EXPECT_EQ(insp, nullptr);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Summary(), "Failed to resolve module directory");
    EXPECT_THAT(diags[0]->Detail(), ::testing::StartsWith("Could not resolve \"mod\" to an absolute path: "));
  }
}

TEST(InspectRootModule, SpecialFilesAreNotReadAndDirectoriesAreSkipped) {
  ::testutil::ScopedWorkDir wd("zvinspect");
  // A directory with a module file's ending: it must be neither read as a file nor entered, so
  // "inner" must not turn up.
  wd.Write("mod/dir.zv/main.zv", "variable \"inner\" {}\n");
  wd.Write("mod/main.zv", "variable \"a\" {}\n");
  // Reading a FIFO would block the command until someone writes to it.
  ASSERT_EQ(::mkfifo((wd.Path() / "mod/pipe.zv").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (wd.Path() / "mod/sock.zv.json").string();
  // Strictly smaller, so that a zero byte of the cleared addr remains behind the copied path as
  // its end.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  sockPath.copy(addr.sun_path, sockPath.size());
  // Binding is what creates the socket's entry in the module directory.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  auto [insp, diags] = InspectRootModule(wd.Path().string() + "/mod");
  ::close(sock);
  // main.zv is fine, but two files that could not be read are errors and withhold the inspection.
  EXPECT_EQ(insp, nullptr);
  std::string dir = wd.Path().string() + "/mod";
  // Exactly these two, in name order: dir.zv is passed over without a diagnostic.
  EXPECT_THAT(Texts(diags),
              ElementsAre("E: Failed to read file: The configuration file \"" + dir + "/pipe.zv\" could not be read.",
                          "E: Failed to read file: The configuration file \"" + dir +
                              "/sock.zv.json\" could not be read."));
}

TEST(ExprSourceText, StaticStringsElseTheSourceTextElseNothing) {
  std::string src = "\"a\\tb\" + x";
  auto strExpr = vexlsyntax::ParseExpression("\"a\\tb\"", "f.zv", vexl::Pos{1, 1, 0});
  // Parsed from byte 0, so that the expression's range matches the offsets in src, which serves as
  // the file's content below.
  auto sumExpr = vexlsyntax::ParseExpression(src, "f.zv", vexl::Pos{1, 1, 0});
  sourceFiles sources{{"f.zv", std::make_shared<const std::string>(src)}};
  // Needs no sources: a static string is answered from its value, with \t resolved to a tab.
  EXPECT_EQ(exprSourceText(*strExpr.Expr, {}), "a\tb");
  // The sum refers to x and cannot be evaluated without context, so its source text comes back
  // with the escape as written.
  EXPECT_EQ(exprSourceText(*sumExpr.Expr, sources), src);
  EXPECT_EQ(exprSourceText(*sumExpr.Expr, {}), "");  // its file is unknown
  // A range beyond the file's bytes gives nothing rather than a cut.
  sourceFiles shorter{{"f.zv", std::make_shared<const std::string>("\"a\"")}};
  // The expression spans 10 bytes and this file has 3.
  EXPECT_EQ(exprSourceText(*sumExpr.Expr, shorter), "");
  // The same expression gives text above but no static value: these two helpers do not fall back
  // to the source.
  EXPECT_EQ(staticStringValue(*sumExpr.Expr), "");
  EXPECT_FALSE(isTrueLiteral(*sumExpr.Expr));
}

}  // namespace
}  // namespace translateconfig
