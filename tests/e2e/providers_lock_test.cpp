// providers-lock end to end: the built plugin under zvhost, with the
// scripted engine (whose downloads write below the host's directory), on
// stack directories made by each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/io.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kHead =
    "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"
    "# Manual edits may be lost in future updates.\n";

using e2e::testutil::lines;
using e2e::testutil::Ran;

// Gives each test a stack directory below a temporary one. The engine script s.json and the call
// log lie beside "stack", not in it, so what a test finds in "stack" was put there by its own
// setup or by the command.
class E2EProvidersLock : public ::testing::Test {
 protected:
  // One provider, wanted at 1.0 or newer, is the starting point. Its line is the second of the
  // component file, which a test below expects a diagnostic to name, so the layout of this text
  // matters.
  void SetUp() override {
    wd_.Write("stack/main.zvdeploy.vexl", "");
    wd_.Write("stack/main.zvcomponent.vexl",
              "required_providers {\n  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n}\n");
  }
  // zvhost -- -chdir=stack -no-color providers-lock <extra>, in the test's
  // directory.
  Ran providersLock(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-engine-script", "s.json", "-engine-calls", "calls.jsonl",
                                     "--",             "-chdir=stack", "-no-color",  "providers-lock"};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::testutil::zvhost(args);
  }
  // A failed read comes back as the error's text in angle brackets, so a missing file does not
  // look like an empty one: comparing with "" also shows that the file exists.
  std::string read(const std::string& rel) {
    auto s = io::ReadFile((wd_.Path() / rel).string());
    return s.ok() ? *s : "<" + s.error().Text() + ">";
  }
  // Takes the checksum from the fake engine's own function, for the full registry address, so the
  // expected lock files follow the fake and hold no copied digests.
  std::string hash(std::string_view prefix, std::string_view platform, std::string_view version = "1.2.0") {
    return fakeengine::ProviderHash(prefix, "registry.zorvath.io/acme/aws", version, platform);
  }

  testutil::ScopedWorkDir wd_{"zve2eplock"};
};

TEST_F(E2EProvidersLock, TwoPlatformsAreRequestedAndNewChecksumsLandOnceInSortedPlace) {
  // The locked 1.2.0 meets ">= 1.0" and is kept. The two old checksums are not among those the
  // engine gives for the platforms asked for below, so finding them afterwards shows that a run
  // adds to the list and does not replace it.
  const std::string locked = std::string(kHead) +
                             "\n"
                             "provider \"registry.zorvath.io/acme/aws\" {\n"
                             "  version = \"1.2.0\"\n"
                             "  hashes = [\n"
                             "    \"h1:0000\",\n"
                             "    \"zz:old-platform\",\n"
                             "  ]\n"
                             "}\n";
  wd_.Write("stack/.zorvath.lock.vexl", locked);
  wd_.Write("s.json", R"([{"method": "FetchProviderPackage"}])");
  std::string want;
  // The second run starts from the lock file the first one wrote. It downloads again and prints
  // the same text, yet the file must come out equal, which would fail if known checksums were
  // appended once more.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first run" : "second run: nothing new");
    // The flag is repeated in both spellings, and the values add up to ["a","b"] in one request.
    Ran r = providersLock({"-platform", "a", "-platform=b"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "Provider \"acme/aws\" already locked at \"1.2.0\".\n"
              "Downloading \"acme/aws\"@\"1.2.0\"....\n"
              "Success! .zorvath.lock.vexl has been created and/or updated.\n");
    std::string calls = read("calls.jsonl");
    EXPECT_THAT(calls,
                AllOf(HasSubstr(R"("platforms":["a","b"])"), HasSubstr(R"("cache_dir":"stack/.zorvath/providers")"),
                      HasSubstr(R"("source_addr":"registry.zorvath.io/acme/aws")")));
    // Two old checksums and, for each of two platforms, an h1 and a zh one: six entries without
    // duplicates, in plain byte order of the strings.
    std::vector<std::string> all = {"h1:0000",       hash("h1", "a"), hash("h1", "b"),
                                    hash("zh", "a"), hash("zh", "b"), "zz:old-platform"};
    std::sort(all.begin(), all.end());
    want = std::string(kHead) + "\n" + "provider \"registry.zorvath.io/acme/aws\" {\n" + "  version = \"1.2.0\"\n" +
           "  hashes = [\n";
    for (const auto& h : all) want += "    \"" + h + "\",\n";
    want += "  ]\n}\n";
    EXPECT_EQ(read("stack/.zorvath.lock.vexl"), want);
  }
  // The engine stored the packages where validate will look for them.
  EXPECT_TRUE(std::filesystem::exists(wd_.Path() / "stack/.zorvath/providers/registry.zorvath.io/acme/aws/1.2.0/b"));
  // The engine works from the host's directory, so a cache path that lost its "stack/" part would
  // leave the packages here.
  EXPECT_FALSE(std::filesystem::exists(wd_.Path() / ".zorvath"));
  EXPECT_FALSE(std::filesystem::exists(wd_.Path() / "stack/.zorvath.lock.vexl.backup"));
}

TEST_F(E2EProvidersLock, NoLockFileAndNoProvidersWriteTheTwoCommentLines) {
  // Replaces the file from SetUp(), which leaves no provider to lock and so no engine reply to
  // script.
  wd_.Write("stack/main.zvcomponent.vexl", "");
  wd_.Write("s.json", "[]");
  Ran r = providersLock({});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Success! .zorvath.lock.vexl has been created and/or updated.\n");
  EXPECT_EQ(read("stack/.zorvath.lock.vexl"), kHead);
}

TEST_F(E2EProvidersLock, ANewProviderIsLockedAtItsNewestAllowedVersionForTheDefaultPlatforms) {
  // The right answer stands neither first nor last in the list: 0.9.0 fails ">= 1.0", and of 1.0.0
  // and 1.2.0 the newer one wins.
  wd_.Write("s.json", R"([
    {"method": "ProviderPackageVersions", "reply": {"versions": ["1.0.0", "1.2.0", "0.9.0"]}},
    {"method": "FetchProviderPackage"}
  ])");
  Ran r = providersLock({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("Provider \"acme/aws\" is new and will be locked.\nDownloading \"acme/aws\"@\"1.2.0\"....\n"));
  // The searched text ends after a comma, so further default platforms follow these two without
  // being pinned here.
  EXPECT_THAT(read("calls.jsonl"), HasSubstr(R"("platforms":["linux_amd64","linux_arm64",")"));
  EXPECT_THAT(read("stack/.zorvath.lock.vexl"),
              AllOf(HasSubstr("  version = \"1.2.0\"\n  hashes = [\n"), HasSubstr(hash("h1", "linux_amd64"))));
}

TEST_F(E2EProvidersLock, AnIncompatibleLockFailsAndLeavesTheFileByteForByte) {
  // 0.5.0 is below the wanted 1.0. The comment at the end could be lost if the file were parsed
  // and written again, so the final comparison tells an untouched file from a rewritten one.
  const std::string locked = std::string(kHead) +
                             "\n"
                             "provider \"registry.zorvath.io/acme/aws\" {\n"
                             "  version = \"0.5.0\"\n"
                             "}\n"
                             "# a comment of the user's\n";
  wd_.Write("stack/.zorvath.lock.vexl", locked);
  wd_.Write("s.json", R"([{"method": "FetchProviderPackage"}])");
  Ran r = providersLock({"-platform", "linux_amd64"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.err, AllOf(HasSubstr("Error: Incompatible version constraint"),
                           HasSubstr("The provider \"acme/aws\" is locked at version \"0.5.0\""),
                           HasSubstr("on main.zvcomponent.vexl line 2")));
  EXPECT_THAT(r.out, HasSubstr("Failure! .zorvath.lock.vexl could not be created and/or updated."));
  EXPECT_EQ(read("stack/.zorvath.lock.vexl"), locked);
}

TEST_F(E2EProvidersLock, AnUnreadableLockFileStopsBeforeTheEngine) {
  const std::string locked = "provider \"acme/aws\" {\n  version = \"one\"\n}\n";
  wd_.Write("stack/.zorvath.lock.vexl", locked);
  wd_.Write("s.json", "[]");
  Ran r = providersLock({});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.err, AllOf(HasSubstr("Error: Invalid locks file"), HasSubstr("1: provider \"acme/aws\" {")));
  EXPECT_THAT(r.out, HasSubstr("Failure!"));
  EXPECT_EQ(read("stack/.zorvath.lock.vexl"), locked);
  // The log exists but is empty, since read() would give bracketed text for a missing file: no
  // call reached the engine.
  EXPECT_EQ(read("calls.jsonl"), "");
}

TEST_F(E2EProvidersLock, JSONLinesDiagnosticsIncludedCarryTheFormatVersion) {
  wd_.Write("s.json", R"([
    {"method": "ProviderPackageVersions", "reply": {"versions": ["1.2.0"],
      "diagnostics": [{"severity": "WARNING", "summary": "Mirror is slow", "detail": "Try later."}]}},
    {"method": "FetchProviderPackage"}
  ])");
  Ran r = providersLock({"-json", "-platform", "linux_amd64"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto out = lines(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  for (const auto& l : out) EXPECT_THAT(l, HasSubstr(R"("format_version":"1.0")")) << l;
  // The quote in front of the searched name matters: this line also holds "format_version", which
  // does not contain "version" with an opening quote. A new provider is announced before its
  // version is named.
  EXPECT_THAT(out[0], AllOf(HasSubstr(R"("type":"provider_lock_event")"), Not(HasSubstr(R"("version")"))));
  EXPECT_THAT(out[1], HasSubstr(R"("provider":"acme/aws","type":"provider_fetch_event","version":"1.2.0"})"));
  EXPECT_THAT(out[2], AllOf(HasSubstr(R"("@level":"warning")"), HasSubstr(R"("summary":"Mirror is slow")")));
  EXPECT_THAT(out[3], HasSubstr(R"("providers_lock":{"has_errors":false,"has_warnings":true,"success":true},)"
                                R"("type":"providers_lock_summary"})"));
}

// A lock file or stack file that is no small regular file: its error at
// once, little memory, and neither the lock file nor anything else written.
TEST_F(E2EProvidersLock, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  for (const char* rel : {"stack/.zorvath.lock.vexl", "stack/zz.zvcomponent.vexl"}) {
    for (const auto& k : e2e::testutil::specialKinds()) {
      const bool lock = std::string_view(rel).ends_with(".lock.vexl");
      if (k.kind == e2e::testutil::Special::Directory && !lock) continue;  // no configuration file, skipped
      SCOPED_TRACE(std::string(rel) + " as " + k.name);
      ASSERT_TRUE(e2e::testutil::makeSpecial(wd_.Path() / rel, k.kind));
      wd_.Write("s.json", "[]");
      auto before = e2e::testutil::treeSnapshot(wd_.Path() / "stack");
      Ran r = providersLock({});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      const std::string name = lock ? ".zorvath.lock.vexl" : "zz.zvcomponent.vexl";
      // A sparse file is refused for its size, 3221225472 bytes or 3 GiB, the other kinds for not
      // being regular files.
      EXPECT_THAT(r.err + r.out, HasSubstr(k.kind == e2e::testutil::Special::Sparse
                                               ? "The configuration source is 3221225472 bytes long"
                                               : name + ": not a regular file"));
      EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
      // A peak of 0 would mean that nothing was measured, and would pass the limit below without
      // proving anything.
      EXPECT_GT(r.peakKiB, 0);
      EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
      EXPECT_EQ(e2e::testutil::treeSnapshot(wd_.Path() / "stack"), before);
      // Clears the path for the next kind, and keeps a refused lock file from failing the stack
      // file's rounds for the wrong reason.
      std::filesystem::remove_all(wd_.Path() / rel);
    }
  }
}

}  // namespace
