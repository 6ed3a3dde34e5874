/*
 * Checks which sources a scan of configuration directories finds and which problems it reports.
 * Each test writes files into a temporary working directory, runs FindDependencies over it through
 * a dirFS or a rootFS, and lets a recorder turn each callback into one line of text. Those lines
 * and the flattened diagnostics are then compared with the expected ones, mostly in order. Paths
 * are relative to the working directory, so the ScopedWorkDir has to be created before anything is
 * written or scanned.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/sourcebundle/sourcebundle.h"
#include "tests/testutil/workdir.h"

namespace stackbundle {
namespace {

// What a scan found, one line per source: its kind, its text and, for
// versioned kinds, whether 1.0.0 and 2.0.0 are allowed.
struct recorder {
  std::vector<std::string> found;

  // "~> 1.0" gives "1-", an exact "2.0.0" gives "-2", and a call without a version gives "12".
  static std::string allows(const semver::Set& set) {
    return std::string(set.Has(semver::Parse("1.0.0").value()) ? "1" : "-") +
           (set.Has(semver::Parse("2.0.0").value()) ? "2" : "-");
  }
  // The callbacks hold this recorder's address, so it has to stay in place until the scan is over.
  // Repeated scans with one recorder add to the same list.
  FoundCallbacks callbacks() {
    return FoundCallbacks{
        .Remote = [this](const sourceaddrs::RemoteSource& s) { found.push_back("remote " + s.String()); },
        .Registry =
            [this](const sourceaddrs::RegistrySource& s, const semver::Set& v) {
              found.push_back("registry " + s.String() + " " + allows(v));
            },
        .Component =
            [this](const sourceaddrs::ComponentSource& s, const semver::Set& v) {
              found.push_back("component " + s.String() + " " + allows(v));
            },
        .Local = [this](const sourceaddrs::LocalSource& s) { found.push_back("local " + s.RelativePath()); },
    };
  }
};

// Gives "severity|summary|detail" for each diagnostic; the severity's value is itself a character,
// so an error starts with "E".
std::vector<std::string> finderTexts(const ::sourcebundle::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    auto desc = d->Description();
    out.push_back(std::string(1, char(d->Severity())) + "|" + desc.Summary + "|" + desc.Detail);
  }
  return out;
}

// Several entries are there to be left out: the computed source, the component without a version,
// blocks in the wrong kind of file, the .zvdeploy.vexl file, the upper-case suffix and the file in
// a subdirectory.
TEST(FindDependencies, EachFileKindForItsOwnBlocks) {
  testutil::ScopedWorkDir wd("zvfinder");
  wd.Write("main.zv",
           "module \"local\" {\n  source = \"./modules/x\"\n}\n"
           "module \"remote\" {\n  source = \"git::https://example.com/net.git\"\n}\n"
           "module \"pinned\" {\n  source = \"acme/net/aws\"\n  version = \"~> 1.0\"\n}\n"
           "module \"any\" {\n  source = \"acme/db/aws\"\n}\n"
           "module \"computed\" {\n  source = var.where\n}\n"
           "component \"ignored\" {\n  source = \"./not-in-a-module-file\"\n}\n");
  wd.Write("more.zv.json", R"({"module": {"j": {"source": "./from-json"}}})");
  wd.Write("stack.zvcomponent.vexl",
           "component \"app\" {\n  source = \"example.com/acme/app\"\n  version = \"2.0.0\"\n}\n"
           "component \"unversioned\" {\n  source = \"example.com/acme/other\"\n}\n"
           "component \"here\" {\n  source = \"./a\"\n}\n"
           "stack \"net\" {\n  source = \"https://example.com/net.tar.gz\"\n}\n"
           "module \"ignored\" {\n  source = \"./not-in-a-module-file\"\n}\n");
  wd.Write("s.zvcomponent.json", R"({"stack": {"s": {"source": "./from-stack-json"}}})");
  wd.Write("d.zvdeploy.vexl", "component \"no\" {\n  source = \"./deploy\"\n}\n");
  wd.Write("UPPER.ZV", "module \"no\" {\n  source = \"./upper\"\n}\n");
  wd.Write("sub/inner.zv", "module \"no\" {\n  source = \"./inner\"\n}\n");

  recorder r;
  auto diags = FindDependencies(dirFS("."), "./", r.callbacks());
  EXPECT_TRUE(diags.empty());
  // Files come in name order, so s.zvcomponent.json precedes stack.zvcomponent.vexl, and within a
  // file the blocks keep their order. "./a" is reported without a version because a local source
  // needs none.
  EXPECT_EQ(r.found, (std::vector<std::string>{
                         "local ./modules/x",
                         "remote git::https://example.com/net.git",
                         "registry registry.zorvath.io/acme/net/aws 1-",
                         "registry registry.zorvath.io/acme/db/aws 12",
                         "local ./from-json",
                         "local ./from-stack-json",
                         "component example.com/acme/app -2",
                         "local ./a",
                         "remote https://example.com/net.tar.gz",
                     }));
}

// The broken file sorts before b.zv, so finding "./ok" shows that the scan went on to the next
// file. Only the first and last entries are checked, which leaves open what the parser recovers
// after the error.
TEST(FindDependencies, ASyntaxErrorEndsTheScanOfItsFileSilently) {
  testutil::ScopedWorkDir wd("zvfinder");
  wd.Write("a.zvcomponent.vexl",
           "component \"first\" {\n  source = \"./first\"\n}\n"
           "component \"broken\" {\n  source = \n"
           "component \"later\" {\n  source = \"./later\"\n}\n");
  wd.Write("b.zv", "module \"ok\" {\n  source = \"./ok\"\n}\n");
  recorder r;
  auto diags = FindDependencies(dirFS("."), ".", r.callbacks());
  // The message is evaluated only when the check fails, and the list then has a first element.
  EXPECT_TRUE(diags.empty()) << finderTexts(diags)[0];
  ASSERT_FALSE(r.found.empty());
  EXPECT_EQ(r.found.front(), "local ./first");
  EXPECT_EQ(r.found.back(), "local ./ok");
}

TEST(FindDependencies, UnreadableDirectoriesAndFilesAreErrors) {
  testutil::ScopedWorkDir wd("zvfinder");
  wd.Write("x.txt", "");
  // A link to nowhere lists as a file but cannot be read (as root, a mode
  // would not stop the read).
  std::filesystem::create_symlink("nowhere.zv", wd.Path() / "dangling.zv");
  wd.Write("good.zv", "module \"ok\" {\n  source = \"./ok\"\n}\n");
  recorder r;
  // The missing directory produces one error and no callbacks, so the recorder is still empty for
  // the next scan.
  EXPECT_EQ(finderTexts(FindDependencies(dirFS("."), "missing", r.callbacks())),
            (std::vector<std::string>{"E|Failed to read configuration directory|Could not open configuration directory "
                                      "missing: open missing: no such file or directory."}));
  // The dangling link sorts before good.zv, yet "./ok" is still found: a failed read costs only
  // its own file.
  auto diags = finderTexts(FindDependencies(dirFS("."), ".", r.callbacks()));
  EXPECT_EQ(diags, (std::vector<std::string>{"E|Failed to read configuration file|Could not open an VEXL file, "
                                             "dangling.zv, for parsing: open dangling.zv: no such file or directory"}));
  EXPECT_EQ(r.found, (std::vector<std::string>{"local ./ok"}));
}

// The link's target exists and is readable, so the error can come only from the root refusing a
// path that leads out of pkg. The package's own file is still scanned.
TEST(FindDependencies, PackageFilesStayInsideThePackage) {
  testutil::ScopedWorkDir wd("zvfinder");
  wd.Write("secret.zv", "module \"s\" {\n  source = \"./secret\"\n}\n");
  wd.Write("pkg/own.zv", "module \"o\" {\n  source = \"./own\"\n}\n");
  std::filesystem::create_symlink("../secret.zv", wd.Path() / "pkg" / "link.zv");
  auto root = osfs::Root::Open((wd.Path() / "pkg").string());
  ASSERT_TRUE(root.ok()) << root.error().Text();
  recorder r;
  auto diags = finderTexts(FindDependencies(rootFS(*root), ".", r.callbacks()));
  ASSERT_EQ(diags.size(), 1u);
  // The 67 characters end two letters into "link.zv", enough to show which file failed; the reason
  // is searched for separately.
  EXPECT_EQ(diags[0].substr(0, 67), "E|Failed to read configuration file|Could not open an VEXL file, li");
  EXPECT_NE(diags[0].find("path escapes from parent"), std::string::npos) << diags[0];
  EXPECT_EQ(r.found, (std::vector<std::string>{"local ./own"}));
}

}  // namespace
}  // namespace stackbundle
