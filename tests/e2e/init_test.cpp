// init end to end: the built plugin under zvhost with the scripted engine
// (which fetches fixture trees by URL) and the HTTPS component registry of
// this test process, which the plugin trusts through SSL_CERT_FILE.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/io.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/httpserver/registry.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

using e2e::testutil::lines;
using e2e::testutil::Ran;

namespace fs = std::filesystem;

class E2EInit : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = httpserver::ComponentRegistry::Start().value();
    // A component host needs a dot; the certificate names the address too.
    host_ = "127.0.0.1:" + std::to_string(reg_->server().Port());
    // The configuration below asks for "~> 1.0", which allows both versions, and the newest one,
    // 1.1.0, is taken. So only that version needs a download address, and the address must match
    // the one in script().
    reg_->Publish("acme", "app", {"1.0.0", "1.1.0"});
    reg_->Download("acme", "app", "1.1.0", "git::https://example.com/app.git?ref=v1.1.0");

    wd_.Write("stack/main.zvdeploy.vexl", "");
    // Covers each way a source can be given here: a provider, a local path, a git address, and a
    // registry component on this process's own server. Only the last one leads to requests that
    // reg_ sees.
    wd_.Write("stack/main.zvcomponent.vexl",
              "required_providers {\n  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n}\n"
              "component \"a\" {\n  source = \"./a\"\n}\n"
              "stack \"net\" {\n  source = \"git::https://example.com/net.git\"\n}\n"
              "component \"app\" {\n  source = \"" + host_ + "/acme/app\"\n  version = \"~> 1.0\"\n}\n");
    // Module a brings in two more: the local b, which is empty and ends the chain, and
    // acme/db/aws, which names no host and is therefore looked up through the engine and not
    // through reg_.
    wd_.Write("stack/a/main.zv",
              "module \"b\" {\n  source = \"../b\"\n}\n"
              "module \"db\" {\n  source = \"acme/db/aws\"\n}\n");
    wd_.Write("stack/b/main.zv", "");
    // The trees lie outside stack, so init finds them only when the engine's answers hand them
    // over.
    wd_.Write("trees/net/main.zvcomponent.vexl", "");
    wd_.Write("trees/app/main.zv", "");
    wd_.Write("trees/db/main.zv", "");
  }

  // The engine's answers for the fixture, in the order init asks.
  void script() {
    // The answers build on each other: with no version asked for, 2.1.0 is picked from the
    // versions, then its address is asked, and that address is the key of the next fetch. Changing
    // a version or a URL means changing the entries that follow from it.
    wd_.Write("s.json", R"([
      {"method": "FetchModulePackage", "trees": {"git::https://example.com/net.git": "trees/net"}},
      {"method": "FetchModulePackage", "trees": {"git::https://example.com/app.git?ref=v1.1.0": "trees/app"}},
      {"method": "ModulePackageVersions", "reply": {"versions": ["1.0.0", "2.1.0"]}},
      {"method": "ModulePackageSourceAddr", "reply": {"url": "git::https://example.com/db.git?ref=v2.1.0"}},
      {"method": "FetchModulePackage", "trees": {"git::https://example.com/db.git?ref=v2.1.0": "trees/db"}},
      {"method": "ProviderPackageVersions", "reply": {"versions": ["1.2.0"]}},
      {"method": "FetchProviderPackage"}
    ])");
  }
  // With a token the plugin first probes the service at the address; the
  // registry's host answers that too.
  Ran init(const std::vector<std::string>& extra, const std::string& address = "", const std::string& token = "t",
           const std::string& dir = "stack") {
    // What stands before "--" is for zvhost. The script and the call log are named relative to the
    // work directory, while -chdir moves only the plugin into dir.
    std::vector<std::string> args = {"-engine-script", "s.json", "-engine-calls", "calls.jsonl",
                                     "-env", "SSL_CERT_FILE=" + reg_->server().CAFile(),
                                     "-md", "zvc-address=" + (address.empty() ? "https://" + host_ : address)};
    // An empty token leaves the entry out altogether instead of sending an empty value.
    if (!token.empty()) args.insert(args.end(), {"-md", "zvc-token=" + token});
    args.insert(args.end(), {"--", "-chdir=" + dir, "-no-color", "init"});
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::testutil::zvhost(args);
  }
  // A failed read gives the error text in angle brackets and never an empty string. So a check
  // that calls.jsonl equals "" also requires that the file exists.
  std::string read(const std::string& rel) {
    auto s = io::ReadFile((wd_.Path() / rel).string());
    return s.ok() ? *s : "<" + s.error().Text() + ">";
  }
  std::vector<std::string> calledMethods() {
    std::vector<std::string> out;
    for (const auto& l : lines(read("calls.jsonl"))) {
      // The search text is 10 characters long, so at + 10 is the start of the value and end is its
      // closing quote. The name is what follows the last slash before that quote:
      // "/some.Service/FetchModulePackage" gives FetchModulePackage. Every logged line must hold
      // such a method path.
      auto at = l.find("\"method\":\"");
      auto end = l.find('"', at + 10);
      out.push_back(l.substr(l.rfind('/', end) + 1, end - l.rfind('/', end) - 1));
    }
    return out;
  }

  testutil::ScopedWorkDir wd_{"zve2einit"};
  // Each test starts a server of its own, so the requests it records come from that test alone.
  std::unique_ptr<httpserver::ComponentRegistry> reg_;
  std::string host_;
};

TEST_F(E2EInit, FetchesEverySourceLocksTheProvidersAndWritesTheLockFile) {
  script();
  Ran r = init({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "Provider \"acme/aws\" is new and will be locked.\n"
            "Downloading \"acme/aws\"@\"1.2.0\"....\n"
            "Success! Configuration has been initialized and more commands can now be executed.\n")
      << r.err;
  // The order follows the configuration: the stack's source, the component's package, then the
  // module lookups that the local component leads to, and the provider last.
  EXPECT_EQ(calledMethods(), (std::vector<std::string>{"FetchModulePackage", "FetchModulePackage",
                                                       "ModulePackageVersions", "ModulePackageSourceAddr",
                                                       "FetchModulePackage", "ProviderPackageVersions",
                                                       "FetchProviderPackage"}));
  // The module named without a host is asked for under the default one. The cache directory is
  // checked only as the start of a value, so the name below modules/ is left open.
  EXPECT_THAT(read("calls.jsonl"), AllOf(HasSubstr(R"("source_addr":"registry.zorvath.io/acme/db/aws","version":"2.1.0")"),
                                         HasSubstr(R"("cache_dir":")" + (wd_.Path() / "stack/.zorvath/modules/").string())));
  std::vector<std::string> paths;
  // The loop also shows that the token goes with discovery as well as with the lookups. The
  // comparison after it is exact, so each address is requested once and no lookup is repeated.
  for (const auto& q : reg_->server().Requests()) {
    if (q.path == "/api/v2/ping") continue;  // the plugin's probe of the service
    paths.push_back(q.path);
    EXPECT_EQ(q.Header("Authorization"), "Bearer t") << q.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/.well-known/zorvath.json",
                                             httpserver::ComponentRegistry::VersionsPath("acme", "app"),
                                             httpserver::ComponentRegistry::DownloadPath("acme", "app", "1.1.0")}));
  EXPECT_TRUE(fs::exists(wd_.Path() / "stack/.zorvath/modules/zorvath-sources.json"));
  EXPECT_TRUE(fs::is_directory(wd_.Path() / "stack/.zorvath/providers"));
  // The configuration says "acme/aws", but the lock file records the full address with the default
  // host and the version picked, not the constraint.
  EXPECT_THAT(read("stack/.zorvath.lock.vexl"),
              AllOf(HasSubstr("provider \"registry.zorvath.io/acme/aws\" {\n  version = \"1.2.0\"\n"),
                    HasSubstr("# This file is maintained automatically")));
}

TEST_F(E2EInit, WithoutSourcesOrProvidersTheBundleIsEmptyAndTheLockFileHoldsItsHead) {
  // Replaces the file from SetUp with one that has a single local source, so neither the engine
  // nor the registry is needed.
  wd_.Write("stack/main.zvcomponent.vexl", "component \"a\" {\n  source = \"./b\"\n}\n");
  // An empty script has no answer to give, so the run can succeed only if init asks the engine
  // nothing.
  wd_.Write("s.json", "[]");
  Ran r = init({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("stack/.zorvath.lock.vexl"),
            "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"
            "# Manual edits may be lost in future updates.\n");
  EXPECT_TRUE(fs::exists(wd_.Path() / "stack/.zorvath/modules/zorvath-sources.json"));
}

// init reads no stack the way validate does: a directory without stack
// files has nothing to fetch or lock, and is prepared as such.
TEST_F(E2EInit, ADirectoryWithoutStackFilesIsPreparedWithNothingInIt) {
  wd_.Write("empty/notes.txt", "not a stack\n");
  wd_.Write("s.json", "[]");
  Ran r = init({}, "", "t", "empty");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Success! Configuration has been initialized and more commands can now be executed.\n") << r.err;
  // The log exists but is empty, so nothing was asked of the engine.
  EXPECT_EQ(read("calls.jsonl"), "");
  EXPECT_EQ(read("empty/.zorvath.lock.vexl"),
            "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"
            "# Manual edits may be lost in future updates.\n");
  EXPECT_TRUE(fs::exists(wd_.Path() / "empty/.zorvath/modules/zorvath-sources.json"));
}

TEST_F(E2EInit, AnUnreadableLockFileStopsAfterTheBundleAndLeavesTheFile) {
  wd_.Write("stack/main.zvcomponent.vexl",
            "required_providers {\n  aws = { source = \"acme/aws\" }\n}\ncomponent \"a\" {\n  source = \"./b\"\n}\n");
  // "one" cannot be read as a version, which makes the lock file invalid although its syntax is
  // sound.
  const std::string locked = "provider \"acme/aws\" {\n  version = \"one\"\n}\n";
  wd_.Write("stack/.zorvath.lock.vexl", locked);
  wd_.Write("s.json", "[]");
  Ran r = init({"-json"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // With -json the error is a message on standard output, and the summary still follows on a
  // failed run.
  EXPECT_THAT(r.out, AllOf(HasSubstr("Invalid locks file"), HasSubstr(R"("type":"initialization_summary")")));
  EXPECT_EQ(read("stack/.zorvath.lock.vexl"), locked);
  // The bundle is finished before the lock file is read, so its manifest exists even though the
  // run fails. The provider lookup would come later, hence the empty call log below.
  EXPECT_TRUE(fs::exists(wd_.Path() / "stack/.zorvath/modules/zorvath-sources.json"));
  EXPECT_EQ(read("calls.jsonl"), "");
}

TEST_F(E2EInit, JSONLinesHaveNoFormatVersion) {
  script();
  Ran r = init({"-json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto out = lines(r.out);
  // ASSERT, because the three elements are indexed below. They match the three lines of the plain
  // output: the lock, the download and the summary.
  ASSERT_EQ(out.size(), 3u) << r.out;
  for (const auto& l : out) EXPECT_THAT(l, Not(HasSubstr("format_version"))) << l;
  EXPECT_THAT(out[0], HasSubstr(R"("type":"provider_lock_event")"));
  EXPECT_THAT(out[1], HasSubstr(R"("type":"provider_fetch_event")"));
  EXPECT_THAT(out[2], HasSubstr(R"("type":"initialization_summary")"));
}

TEST_F(E2EInit, ATransportFailureOfAFetchStopsBeforeTheManifest) {
  // The first failing pass ends the bundle's work: nothing else is asked.
  wd_.Write("s.json", R"([{"method": "FetchModulePackage", "status": {"code": 14, "message": "engine gone"}}])");
  Ran r = init({});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("engine gone"));
  EXPECT_FALSE(fs::exists(wd_.Path() / "stack/.zorvath/modules/zorvath-sources.json"));
  EXPECT_FALSE(fs::exists(wd_.Path() / "stack/.zorvath.lock.vexl"));
  // The fixture needs several more answers, yet only the first call is logged, so a broken
  // connection is not followed by further tries.
  EXPECT_EQ(calledMethods(), (std::vector<std::string>{"FetchModulePackage"}));
}

TEST_F(E2EInit, ABadServiceAddressIsAWarningAndComponentLookupsFail) {
  // Only the stack's git source is scripted. The registry component fails at its lookup, so its
  // package is never fetched from the engine.
  wd_.Write("s.json", R"([
    {"method": "FetchModulePackage", "trees": {"git::https://example.com/net.git": "trees/net"}}
  ])");
  // Without a token the address is not probed first.
  Ran r = init({}, "https://%zz", "");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // "%zz" is no valid percent escape, so the address cannot be parsed. That alone is a warning;
  // the run fails later, when the component from the registry needs the service that was never set
  // up.
  EXPECT_THAT(r.err, AllOf(HasSubstr("Warning: Service Discovery failed"), HasSubstr("Error: parse"),
                           HasSubstr("component registry unavailable: service discovery was not set up")));
  // The registry's server is running, so an empty list shows that init did not fall back to
  // another way of reaching it.
  EXPECT_TRUE(reg_->server().Requests().empty());
  EXPECT_FALSE(fs::exists(wd_.Path() / "stack/.zorvath.lock.vexl"));
}

// A lock file that is no small regular file: its error at once, little
// memory, and the lock file not written.
TEST_F(E2EInit, ALockFileThatIsNoSmallRegularFileIsRefusedAtOnce) {
  wd_.Write("stack/main.zvcomponent.vexl", "component \"a\" {\n  source = \"./b\"\n}\n");
  // All kinds are tried, the directory included: unlike fmt, init has no use for a directory in
  // this place.
  for (const auto& k : e2e::testutil::specialKinds()) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(e2e::testutil::makeSpecial(wd_.Path() / "stack/.zorvath.lock.vexl", k.kind));
    wd_.Write("s.json", "[]");
    Ran r = init({});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Both streams are joined, so the check does not depend on which one carries the message. The
    // sparse file is refused for its size, the rest for their type.
    EXPECT_THAT(r.err + r.out, HasSubstr(k.kind == e2e::testutil::Special::Sparse
                                             ? "The configuration source is 3221225472 bytes long"
                                             : ".zorvath.lock.vexl: not a regular file"));
    EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
    // Shows that a measurement was taken; zero would pass the upper limit without meaning
    // anything.
    EXPECT_GT(r.peakKiB, 0);
    EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
    // The special file stays what it was, and no backup or temporary file appears.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(wd_.Path() / "stack")) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    // ".zorvath" is expected among them because the bundle is written before the lock file is
    // opened.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".zorvath", ".zorvath.lock.vexl", "a", "b", "main.zvcomponent.vexl",
                                               "main.zvdeploy.vexl"}));
    // remove_all and not remove, since one of the kinds is a directory. It clears the path for the
    // next kind.
    fs::remove_all(wd_.Path() / "stack/.zorvath.lock.vexl");
  }
}

}  // namespace
