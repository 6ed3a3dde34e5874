/*
 * Drives the policy set version service against fake HTTP servers and checks the requests it
 * sends, the answers it decodes and the errors it returns. Create and Read go to svc, which plays
 * the API. Upload takes its target from the version's own "upload" link, so it goes to foreign, a
 * second fake, and svc has to stay untouched. The upload tests share a small policy directory, wd,
 * and a signed link, url, both prepared before each test. They cover an upload in the order it
 * proceeds: the link, then the directory, then the packing and at last the PUT.
 */
#include "lib/zve/policy_set_version.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/zve/secret_test_util.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json::Value;
using PolicySetVersionsTest = zve::testutil::SecretServiceTest;

// The status is the single attribute here, so the same reply also serves as a version that has no
// commit, links or timestamps.
const fakezve::Reply policySetVersionDoc =
    fakezve::Document(fakezve::Resource("policy-set-versions", "psv-1", {{"status", "pending"}}));

// In the escaping row the "?" of "psv?1" must become %3F. Sent raw, it would end the path and turn
// the "1" into a query string.
TEST_F(PolicySetVersionsTest, CreateAndReadSendTheirRequests) {
  zve::PolicySetVersions& versions = *zc->PolicySetVersions;
  RunRows({
      {"Create without a body", [&] { return versions.Create({}, "ps-1").error(); }, "POST",
       "policy-sets/ps-1/versions", "", policySetVersionDoc},
      {"Read", [&] { return versions.Read({}, "psv-1").error(); }, "GET", "policy-set-versions/psv-1", "",
       policySetVersionDoc},
      {"Read escapes the ID", [&] { return versions.Read({}, "psv?1").error(); }, "GET",
       "policy-set-versions/psv%3F1", "", policySetVersionDoc},
  });
  // The version's own ID is refused with the set's message.
  RunRefusals({
      {"Create", [&] { return versions.Create({}, "a/b").error(); }, "invalid value for policy set ID"},
      {"Read with white space", [&] { return versions.Read({}, "psv 1").error(); }, "invalid value for policy set ID"},
      {"Read with an empty ID", [&] { return versions.Read({}, "").error(); }, "invalid value for policy set ID"},
  });
  // These rows name the path with its /api/v2 prefix, while the RunRows table above gives it
  // relative to that prefix.
  RunErrorAnswers({
      {"Create", [&] { return versions.Create({}, "ps-1").error(); }, "POST /api/v2/policy-sets/ps-1/versions"},
      {"Read", [&] { return versions.Read({}, "psv-1").error(); }, "GET /api/v2/policy-set-versions/psv-1"},
  });
}

// Read is answered with a fully filled version and Create with a bare one, so both present and
// absent parts are decoded.
TEST_F(PolicySetVersionsTest, AVersionDecodesWithItsLinkCommitAndTimestamps) {
  // The pending time is written with a +02:00 offset on purpose: 20:00 there is the same instant
  // as 18:00Z, five seconds before ingressing-at.
  Value version = fakezve::Resource(
      "policy-set-versions", "psv-1",
      {{"source", "github"},
       {"status", "ready"},
       {"status-timestamps", Value::Object{{"pending-at", "2026-12-17T20:00:00+02:00"},
                                           {"ingressing-at", "2026-12-17T18:00:05Z"},
                                           {"ready-at", "2026-12-17T18:00:09.5Z"}}},
       {"error", ""},
       {"error-message", ""},
       {"created-at", "2026-12-17T18:00:00Z"},
       {"updated-at", "2026-12-17T18:00:09Z"},
       {"ingress-attributes", Value::Object{{"commit-sha", "abc123"},
                                            {"commit-url", "https://vcs.zorvath.invalid/acme/policies/abc123"},
                                            {"identifier", "acme/policies"}}}});
  // The relation carries just a type and an ID. The set's name comes from the included resource
  // passed to Document below, which the decoder has to match by that type and ID.
  version = fakezve::Relate(version, "policy-set", fakezve::Ref("policy-sets", "ps-1"));
  // Links sit on the resource object itself, beside its attributes, so they are appended after
  // Resource has built it.
  version.object().emplace_back("links", Value::Object{{"upload", "https://uploads.zorvath.invalid/psv-1?sig=s"}});
  answer("GET /api/v2/policy-set-versions/psv-1",
         fakezve::Document(version, {fakezve::Resource("policy-sets", "ps-1", {{"name", "baseline"}})}));
  auto got = zc->PolicySetVersions->Read({}, "psv-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->ID, "psv-1");
  EXPECT_EQ(got->Source, zve::PolicySetVersionSource("github"));
  EXPECT_EQ(got->Status, zve::PolicySetVersionStatus("ready"));
  // The last argument is the zone offset in seconds: +02:00 is 2 * 3600 = 7200.
  EXPECT_EQ(got->StatusTimestamps.PendingAt, moment::Time::Date(2026, 12, 17, 20, 0, 0, 0, 7200));
  EXPECT_EQ(got->StatusTimestamps.IngressingAt, moment::Time::Date(2026, 12, 17, 18, 0, 5, 0, 0));
  // Half a second is 500000000 nanoseconds; the fraction in "09.5Z" must not be dropped.
  EXPECT_EQ(got->StatusTimestamps.ReadyAt, moment::Time::Date(2026, 12, 17, 18, 0, 9, 500000000, 0));
  // The answer has no errored-at key, and a missing timestamp decodes to the zero time rather than
  // to an error.
  EXPECT_EQ(got->StatusTimestamps.ErroredAt, moment::Time{});
  EXPECT_EQ(got->CreatedAt, moment::Time::Date(2026, 12, 17, 18, 0, 0, 0, 0));
  EXPECT_EQ(got->UpdatedAt, moment::Time::Date(2026, 12, 17, 18, 0, 9, 0, 0));
  ASSERT_NE(got->IngressAttributes, nullptr);
  EXPECT_EQ(got->IngressAttributes->CommitSHA, "abc123");
  EXPECT_EQ(got->IngressAttributes->CommitURL, "https://vcs.zorvath.invalid/acme/policies/abc123");
  EXPECT_EQ(got->IngressAttributes->Identifier, "acme/policies");
  ASSERT_NE(got->PolicySet, nullptr);
  EXPECT_EQ(got->PolicySet->ID, "ps-1");
  EXPECT_EQ(got->PolicySet->Name, "baseline");
  // Checked with ASSERT because at() below throws when the key is missing. A link given as plain
  // text is held as a json Value, hence the std::get.
  ASSERT_EQ(got->Links.count("upload"), 1u);
  EXPECT_EQ(std::get<Value>(got->Links.at("upload")).as_string(), "https://uploads.zorvath.invalid/psv-1?sig=s");

  // A version made for an upload: no commit, no timestamps yet.
  answer("POST /api/v2/policy-sets/ps-1/versions", policySetVersionDoc);
  auto made = zc->PolicySetVersions->Create({}, "ps-1");
  ASSERT_TRUE(made.ok()) << made.error().Text();
  // Missing ingress-attributes give a null pointer, not an empty object, so callers must test the
  // pointer before using it.
  EXPECT_EQ(made->IngressAttributes, nullptr);
  EXPECT_EQ(made->StatusTimestamps.PendingAt, moment::Time{});
  EXPECT_TRUE(made->Links.empty());
}

// Uploads against a second fake that plays the host of the upload link.
class PolicySetVersionUploadTest : public zve::testutil::UploadServiceTest {
 protected:
  // The base class is set up first because this body already writes into wd and asks foreign for a
  // URL. The ignore file names logs/, so run.log must not appear in an upload. The signature in
  // the query lets tests check that it reaches the host and stays out of error texts.
  void SetUp() override {
    UploadServiceTest::SetUp();
    wd.Write("main.zvpolicy", "main = rule { true }\n");
    wd.Write("lib/helpers.zvpolicy", "helper = rule { true }\n");
    wd.Write("logs/run.log", "noise\n");
    wd.Write(".zorvathignore", "logs/\n");
    url = foreign->UploadURL("/up/psv-1") + "?sig=secret-signature";
  }
  // A version whose "upload" link holds value.
  static zve::PolicySetVersion policySetVersionWith(jsonapi::LinkValue value) {
    // Only the ID and the one link are set, which is what the upload tests work with. Passing a
    // jsonapi::LinkValue lets a test store a text, a number, null or a link object under the same
    // key.
    zve::PolicySetVersion v;
    v.ID = "psv-1";
    v.Links["upload"] = std::move(value);
    return v;
  }
  // Nothing reached either fake.
  void expectNothingSent(const std::string& what) {
    // Both fakes are checked, since a stray request could go to the link's host or to the API.
    // Calls recorded earlier in a test have to be cleared from a fake first.
    EXPECT_TRUE(foreign->Requests().empty()) << what;
    EXPECT_TRUE(svc->Requests().empty()) << what;
  }
  std::string url;
};

// Each bad link is paired with a directory that does not exist. Getting the link's message rather
// than one about the directory proves that the link is checked first.
TEST_F(PolicySetVersionUploadTest, TheLinkIsReadOnlyAsATextBeforeTheDirectoryIsLookedAt) {
  const std::string missing = (wd.Path() / "missing").string();
  const std::string noLink = "the Policy Set Version does not contain an upload link";
  zve::PolicySetVersion selfOnly;
  // Makes the link map non-empty, so the lookup has to go by the key "upload" and not by whether
  // there are links at all.
  selfOnly.Links["self"] = Value("/api/v2/policy-set-versions/psv-1");
  struct Case {
    std::string what;
    zve::PolicySetVersion version;
    std::string message;
  };
  // An empty text has its own message, while values that are no text count as having no upload
  // link. That includes a link object, even though its href holds a usable URL.
  const std::vector<Case> cases = {
      {"no links", zve::PolicySetVersion{}, noLink},
      {"another link only", selfOnly, noLink},
      {"an empty text", policySetVersionWith(Value("")), "the Policy Set Version upload URL is empty"},
      {"a link object with an href", policySetVersionWith(jsonapi::Link{.Href = url, .Meta = {}}), noLink},
      {"a number", policySetVersionWith(Value(7)), noLink},
      {"null", policySetVersionWith(Value()), noLink},
  };
  for (const Case& c : cases) {
    // Upload has to pass on the very error uploadURL gives, so both are held against the same
    // message.
    EXPECT_EQ(zc->PolicySetVersions->Upload({}, c.version, missing).Text(), c.message) << c.what;
    EXPECT_EQ(c.version.uploadURL().error().Text(), c.message) << c.what;
  }
  expectNothingSent("bad links");
  // The counterpart to the refusals: a non-empty text comes back unchanged, query included.
  EXPECT_EQ(*policySetVersionWith(Value(url)).uploadURL(), url);
}

// Two different failures: a path that does not exist, and one that exists but is a regular file.
TEST_F(PolicySetVersionUploadTest, ADirectoryThatIsNoneFailsBeforeAnythingIsSent) {
  const zve::PolicySetVersion version = policySetVersionWith(Value(url));
  const std::string missing = (wd.Path() / "missing").string();
  // Only the start is compared, because the system's reason follows the colon.
  EXPECT_THAT(zc->PolicySetVersions->Upload({}, version, missing).Text(),
              ::testing::StartsWith("failed to find files under the path \"" + missing + "\": "));
  EXPECT_EQ(zc->PolicySetVersions->Upload({}, version, (wd.Path() / "main.zvpolicy").string()).Text(),
            "path needs to be an existing directory");
  expectNothingSent("no directory");
}

// The link points to a host other than the API, so the API token must not travel with the request.
// The signature in the query is sent along unchanged.
TEST_F(PolicySetVersionUploadTest, UploadPutsThePackedDirectoryToTheLinkWithoutTheToken) {
  const zve::PolicySetVersion version = policySetVersionWith(Value(url));
  // A copy to compare with afterwards: an upload must leave the caller's version as it was.
  const zve::PolicySetVersion before = version;
  errors::Error err = zc->PolicySetVersions->Upload({}, version, wd.Path().string());
  ASSERT_TRUE(err.ok()) << err.Text();
  auto puts = foreign->Requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].path, "/up/psv-1");
  EXPECT_EQ(puts[0].query, "sig=secret-signature");
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  EXPECT_EQ(puts[0].Header("Accept"), "application/json, */*");
  EXPECT_EQ(puts[0].Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(puts[0].Header("User-Agent"), "go-zve");
  EXPECT_TRUE(svc->Requests().empty());
  // The out.tar.gz path lies in the uploaded directory but is used only after the upload has
  // ended, so it cannot show up in the listing.
  const std::string names = zve::testutil::tarListing(puts[0].body, (wd.Path() / "out.tar.gz").string());
  // Entries come in path order, directories with a trailing slash. The ignore file itself is
  // packed, while logs/ and its content are left out.
  EXPECT_EQ(names, ".zorvathignore\nlib/\nlib/helpers.zvpolicy\nmain.zvpolicy\n");
  EXPECT_EQ(version.ID, before.ID);
  EXPECT_EQ(version.Links, before.Links);
}

// First an upload that succeeds with a link and a pipe in the directory, then one that must fail
// after a link cycle is added.
TEST_F(PolicySetVersionUploadTest, LinksAreFollowedCyclesEndTheUploadAndPipesAreSkipped) {
  // A link to a file outside the directory uploads that file's content.
  const std::filesystem::path outside = wd.Path().parent_path() / ("psv-outside-" + wd.Path().filename().string());
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "shared.zvpolicy") << "shared = rule { true }\n";
  std::filesystem::create_symlink(outside / "shared.zvpolicy", wd.Path() / "shared.zvpolicy");
  // A pipe nobody writes to: opening it would block the upload for good.
  ASSERT_EQ(::mkfifo((wd.Path() / "pipe").c_str(), 0644), 0);
  const zve::PolicySetVersion version = policySetVersionWith(Value(url));
  errors::Error err = zc->PolicySetVersions->Upload({}, version, wd.Path().string());
  ASSERT_TRUE(err.ok()) << err.Text();
  auto puts = foreign->RequestsTo("/up/psv-1");
  ASSERT_EQ(puts.size(), 1u);
  // The archive path is in outside this time, because wd is uploaded again below and must not gain
  // a file.
  const std::string names = zve::testutil::tarListing(puts[0].body, (outside / "out.tar.gz").string());
  EXPECT_EQ(names, ".zorvathignore\nlib/\nlib/helpers.zvpolicy\nmain.zvpolicy\nshared.zvpolicy\n");
  // Drops the first upload's PUT, so that expectNothingSent at the end judges the second upload
  // alone.
  foreign->ClearRequests();

  // Two links that point to each other: the packer's error, nothing sent.
  std::filesystem::create_symlink(outside / "b", outside / "a");
  // The first link may dangle until this one exists, since creating a symbolic link does not
  // resolve its target. Now a leads to b and b back to a, and "loop" brings the cycle into wd.
  std::filesystem::create_symlink(outside / "a", outside / "b");
  std::filesystem::create_symlink(outside / "a", wd.Path() / "loop");
  err = zc->PolicySetVersions->Upload({}, version, wd.Path().string());
  EXPECT_THAT(err.Text(), HasSubstr("too many levels of symbolic links"));
  expectNothingSent("a link cycle");
  // The directory is not below wd, so the test removes it itself.
  std::filesystem::remove_all(outside);
}

// Three failures in turn: an HTTP error status, a connection that breaks off, and a link whose
// scheme is not supported.
TEST_F(PolicySetVersionUploadTest, AFailedPutGivesItsErrorAndLeavesTheVersion) {
  const zve::PolicySetVersion version = policySetVersionWith(Value(url));
  foreign->Script("PUT /up/psv-1", {fakezve::Status(500)});
  EXPECT_EQ(zc->PolicySetVersions->Upload({}, version, wd.Path().string()).Text(), "error HTTP response: 500");
  EXPECT_EQ(foreign->RequestsTo("/up/psv-1").size(), 1u) << "no retry of a 500 by default";
  foreign->ClearRequests();

  // A reset leaves no status to report, so the error must be of another kind than the 500's. It
  // must also not quote the link's signature, which would let anyone reading a log use the link.
  foreign->Script("PUT /up/psv-1", {fakezve::Reset()});
  errors::Error err = zc->PolicySetVersions->Upload({}, version, wd.Path().string());
  ASSERT_FALSE(err.ok());
  EXPECT_THAT(err.Text(), Not(HasSubstr("error HTTP response")));
  EXPECT_THAT(err.Text(), Not(HasSubstr("secret-signature")));
  foreign->ClearRequests();

  // A link of another scheme is refused before anything is sent.
  err = zc->PolicySetVersions->Upload({}, policySetVersionWith(Value("file:///etc/passwd")), wd.Path().string());
  EXPECT_THAT(err.Text(), HasSubstr("unsupported protocol scheme"));
  // Nothing went to the API: the version is neither re-read nor deleted.
  expectNothingSent("after the failed uploads");
}

// Hold keeps the PUT unanswered, so the upload is certain to be waiting when the context is
// cancelled.
TEST_F(PolicySetVersionUploadTest, CancellingDuringThePutReturnsTheContextsError) {
  const zve::PolicySetVersion version = policySetVersionWith(Value(url));
  foreign->Hold("PUT /up/psv-1");
  auto [ctx, cancel] = context::WithCancel({});
  errors::Error err;
  // The thread gets its own copy of ctx, while err is shared by reference and may be read here
  // only after the join.
  std::thread uploading([&, ctx = ctx] { err = zc->PolicySetVersions->Upload(ctx, version, wd.Path().string()); });
  // Without this wait the cancel could come before the PUT was sent, and the test would cover a
  // different path.
  foreign->AwaitHeld("PUT /up/psv-1", 1);
  cancel();
  uploading.join();
  EXPECT_EQ(err.Text(), "context canceled");
  // Callers can recognise the cancellation by the error's identity, not just by its text.
  EXPECT_TRUE(errors::Is(err, context::Canceled));
  foreign->Release("PUT /up/psv-1");
  EXPECT_TRUE(svc->Requests().empty());
}

}  // namespace
