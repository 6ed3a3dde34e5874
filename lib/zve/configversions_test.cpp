/*
 * Tests the configuration version service against fake servers, comparing the requests it sends
 * byte for byte and checking what it decodes. One table drives the API operations, and further
 * tests cover refused identifiers, error answers and uploads. Uploads involve two servers: svc
 * plays the API and foreign plays the separate host behind an upload URL, so a test can tell which
 * of them was contacted.
 */
#include <gmock/gmock.h>

#include "lib/zve/configversions.h"
#include "lib/zve/upload_test_util.h"
#include "lib/zve/zve_test_util.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::doc;
using zve::testutil::keep;
using zve::testutil::ServiceTest;


// The two timestamps use different offsets on purpose, so a decoder that ignored the offset would
// fail. Provisional and archived-at are left out to show the defaults, and the branch can be found
// only by following the relation into "included".
const std::string versionDoc =
    R"({"data":{"type":"configuration-versions","id":"cv-1","attributes":{"status":"uploaded",)"
    R"("source":"zvctl","speculative":true,"auto-queue-runs":true,"upload-url":"https://up.invalid/x",)"
    R"("status-timestamps":{"queued-at":"2024-05-01T10:00:00Z","finished-at":"2024-05-01T10:02:30+02:00"}},)"
    R"("relationships":{"ingress-attributes":{"data":{"type":"ingress-attributes","id":"ia-1"}}}},)"
    R"("included":[{"type":"ingress-attributes","id":"ia-1","attributes":{"branch":"main","commit-sha":"abc"}}]})";
const std::string versionList =
    R"({"data":[{"type":"configuration-versions","id":"cv-1"},{"type":"configuration-versions","id":"cv-2"}],)"
    R"("meta":{"pagination":{"current-page":2,"total-count":12}}})";
// Bytes no codec would leave alone: a gzip header, a zero byte, a bare
// carriage return and no final line feed.
const std::string archiveBytes = std::string("\x1f\x8b\x08\x00\x00\r\xff", 7) + "tail";

// Runs the operations that go through the API in sequence, one table row per call. The decoded
// results land in locals captured by reference, and their contents are checked after the loop.
TEST_F(ServiceTest, ConfigurationVersionOperationsSendTheirRequests) {
  auto cvs = zc->ConfigurationVersions.get();
  // The route tells the fake server which request to answer and has no query; target is what must
  // really arrive, query included, without the "/api/v2/" prefix. An omitted body means that the
  // request must have an empty one.
  struct Row {
    std::string what, route, reply;
    std::function<errors::Error()> call;
    std::string method, target;
    std::string body = "";  // byte for byte
  };
  zve::ConfigurationVersion created, read, module;
  zve::ConfigurationVersionList list;
  std::string downloaded;
  // The first inner braces initialise the ListOptions base and the second the Include list.
  const zve::ConfigurationVersionListOptions listOpts{{.PageNumber = 2}, {"ingress_attributes"}};
  const zve::ConfigurationVersionReadOptions readOpts{.Include = {"ingress_attributes", "run"}};
  // The question mark in the namespace must arrive as %3F; unescaped, it would end the path and
  // start a query.
  const zve::RegistryModuleID moduleID{
      .Organization = "my-org", .Name = "vpc", .Provider = "aws", .Namespace = "n?s", .RegistryName = "public"};
  const std::vector<Row> rows = {
      {"list", "GET /api/v2/workspaces/a%3Fb%3Bc/configuration-versions", versionList,
       [&] { return keep(&list)(cvs->List({}, "a?b;c", &listOpts)); }, "GET",
       "workspaces/a%3Fb%3Bc/configuration-versions?include=ingress_attributes&page%5Bnumber%5D=2"},
      {"list without options", "GET /api/v2/workspaces/ws-1/configuration-versions", versionList,
       [&] { return keep(&list)(cvs->List({}, "ws-1", nullptr)); }, "GET", "workspaces/ws-1/configuration-versions"},
      {"create", "POST /api/v2/workspaces/ws-1/configuration-versions", versionDoc,
       [&] {
         // An explicit false must be sent, while Provisional, left unset, must be missing from the
         // expected body. This guards the difference between false and not given.
         return keep(&created)(cvs->Create({}, "ws-1", {.AutoQueueRuns = false, .Speculative = true}));
       },
       "POST", "workspaces/ws-1/configuration-versions",
       R"({"data":{"type":"configuration-versions","attributes":{"auto-queue-runs":false,"speculative":true}}})"
       "\n"},
      {"create for a registry module",
       "POST /api/v2/organizations/my-org/tests/registry-modules/public/n%3Fs/vpc/aws/test-runs/configuration-versions",
       versionDoc, [&] { return keep(&module)(cvs->CreateForRegistryModule({}, moduleID)); }, "POST",
       "organizations/my-org/tests/registry-modules/public/n%3Fs/vpc/aws/test-runs/configuration-versions"},
      {"read", "GET /api/v2/configuration-versions/cv-1", versionDoc, [&] { return keep(&read)(cvs->Read({}, "cv-1")); },
       "GET", "configuration-versions/cv-1"},
      {"read with options", "GET /api/v2/configuration-versions/cv-1", versionDoc,
       [&] { return keep(&read)(cvs->ReadWithOptions({}, "cv-1", &readOpts)); }, "GET",
       "configuration-versions/cv-1?include=ingress_attributes%2Crun"},
      {"archive", "POST /api/v2/configuration-versions/a%3Fb/actions/archive", "",
       [&] { return cvs->Archive({}, "a?b"); }, "POST", "configuration-versions/a%3Fb/actions/archive",
       "{\"data\":{\"type\":\"\"}}\n"},
      {"download", "GET /api/v2/configuration-versions/cv-1/download", archiveBytes,
       [&] { return keep(&downloaded)(cvs->Download({}, "cv-1")); }, "GET", "configuration-versions/cv-1/download"},
      {"soft delete", "POST /api/v2/configuration-versions/cv-1/actions/soft_delete_backing_data", "",
       [&] { return cvs->SoftDeleteBackingData({}, "cv-1"); }, "POST",
       "configuration-versions/cv-1/actions/soft_delete_backing_data"},
      {"restore", "POST /api/v2/configuration-versions/cv-1/actions/restore_backing_data", "",
       [&] { return cvs->RestoreBackingData({}, "cv-1"); }, "POST",
       "configuration-versions/cv-1/actions/restore_backing_data"},
      {"permanently delete", "POST /api/v2/configuration-versions/cv-1/actions/permanently_delete_backing_data", "",
       [&] { return cvs->PermanentlyDeleteBackingData({}, "cv-1"); }, "POST",
       "configuration-versions/cv-1/actions/permanently_delete_backing_data"},
  };
  for (const Row& row : rows) {
    // An empty reply is served as 204 No Content, which suits the rows whose call returns only an
    // error.
    answer(row.route, doc(row.reply, row.reply.empty() ? 204 : 200));
    errors::Error err = row.call();
    EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
    auto reqs = svc->Requests();
    // The log is emptied after being copied, so the count of one below concerns this row alone.
    svc->ClearRequests();
    // An assertion that stops the test, because the next lines index reqs[0].
    ASSERT_EQ(reqs.size(), 1u) << row.what;
    EXPECT_EQ(reqs[0].method, row.method) << row.what;
    EXPECT_EQ(reqs[0].target, "/api/v2/" + row.target) << row.what;
    EXPECT_EQ(reqs[0].body, row.body) << row.what;
  }

  // Both list rows write to the same variable, so these checks see the result of the later one,
  // the call without options. The same holds for read, last written by ReadWithOptions.
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[1]->ID, "cv-2");
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->CurrentPage, 2);
  EXPECT_EQ(list.Pagination->TotalCount, 12);
  // Three different requests were answered with the same document, so they must decode alike.
  for (const auto* cv : {&created, &read, &module}) {
    EXPECT_EQ(cv->ID, "cv-1");
    EXPECT_EQ(cv->Status.String(), "uploaded");
  }
  EXPECT_EQ(read.Source.String(), "zvctl");
  EXPECT_TRUE(read.Speculative);
  EXPECT_TRUE(read.AutoQueueRuns);
  EXPECT_FALSE(read.Provisional);
  EXPECT_EQ(read.UploadURL, "https://up.invalid/x");
  ASSERT_NE(read.StatusTimestamps, nullptr);
  // 1714557600 is 2024-05-01T10:00:00Z in Unix seconds.
  EXPECT_EQ(read.StatusTimestamps->QueuedAt.UnixSeconds(), 1714557600);
  // The text 10:02:30+02:00 is 08:02:30 in UTC: two hours (7200 s) before the queued time, plus 2
  // min 30 s (150 s), which gives 1714550550.
  EXPECT_EQ(read.StatusTimestamps->FinishedAt.UnixSeconds(), 1714557600 - 7200 + 150);
  EXPECT_TRUE(read.StatusTimestamps->ArchivedAt.IsZero());
  ASSERT_NE(read.IngressAttributes, nullptr);
  EXPECT_EQ(read.IngressAttributes->Branch, "main");
  // The size is part of the comparison, so a download cut at the zero byte would fail here.
  EXPECT_EQ(downloaded, archiveBytes);
}

// Covers identifiers that must be turned down with a fixed message. No answers are registered with
// the fake server, as no request is expected.
TEST_F(ServiceTest, ConfigurationVersionChecksRefuseBeforeSending) {
  auto cvs = zc->ConfigurationVersions.get();
  // Empty, slash, space and line feed are refused. A question mark or semicolon is not: the table
  // in the previous test sends "a?b;c" in escaped form.
  for (std::string id : {"", "a/b", "a b", "a\n"}) {
    expectRefused("list " + id, cvs->List({}, id, nullptr).error(), "invalid value for workspace ID");
    expectRefused("create " + id, cvs->Create({}, id, {}).error(), "invalid value for workspace ID");
    const std::string bad = "invalid value for configuration version ID";
    expectRefused("read " + id, cvs->Read({}, id).error(), bad);
    expectRefused("read with options " + id, cvs->ReadWithOptions({}, id, nullptr).error(), bad);
    expectRefused("archive " + id, cvs->Archive({}, id), bad);
    expectRefused("download " + id, cvs->Download({}, id).error(), bad);
    expectRefused("soft delete " + id, cvs->SoftDeleteBackingData({}, id), bad);
    expectRefused("restore " + id, cvs->RestoreBackingData({}, id), bad);
    expectRefused("permanently delete " + id, cvs->PermanentlyDeleteBackingData({}, id), bad);
  }

  struct Case {
    zve::RegistryModuleID id;
    std::string message;
  };
  // The rows show the order of the checks: most mend the fault of the row before, so that the next
  // check is reached. Organization comes first, then name, then provider; the registry name and
  // its namespace rule are reached once those three are good. In the first row ID is malformed
  // too, yet the organization is what gets reported.
  const Case cases[] = {
      {{.ID = "a/b", .Organization = "o/x"}, "invalid value for organization"},
      {{.Organization = "o"}, "name is required"},
      {{.Organization = "o", .Name = "a b"}, "invalid value for name"},
      {{.Organization = "o", .Name = "vpc"}, "provider is required"},
      {{.Organization = "o", .Name = "vpc", .Provider = "a/b"}, "invalid value for provider"},
      {{.Organization = "o", .Name = "vpc", .Provider = "aws", .RegistryName = "public"},
       "namespace is required for public registry"},
      {{.Organization = "o", .Name = "vpc", .Provider = "aws", .RegistryName = "shared"},
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
  };
  for (const Case& c : cases) {
    expectRefused("module: " + c.message, cvs->CreateForRegistryModule({}, c.id).error(), c.message);
  }
}

// Checks that server errors keep their meaning through each way of finishing a request: sendBytes
// for Download, a decoding send for Read and a plain send for Archive.
TEST_F(ServiceTest, ConfigurationVersionErrorAnswersComeBackWhole) {
  auto cvs = zc->ConfigurationVersions.get();
  // Download returns raw bytes on success, but an error document must still become an error and
  // not be handed back as the archive.
  answer("GET /api/v2/configuration-versions/cv-404/download", fakezve::ErrorDocument(404, {"not found"}));
  answer("GET /api/v2/configuration-versions/cv-500/download", fakezve::ErrorDocument(500, {"boom"}));
  // A successful answer with the wrong resource type must fail, and the message must name the type
  // that came, not yield a half-filled version.
  answer("GET /api/v2/configuration-versions/cv-ws", doc(R"({"data":{"type":"workspaces","id":"ws-1"}})"));
  answer("POST /api/v2/configuration-versions/cv-401/actions/archive", fakezve::ErrorDocument(401, {"no"}));
  EXPECT_TRUE(errors::Is(cvs->Download({}, "cv-404").error(), zve::ErrResourceNotFound));
  EXPECT_EQ(cvs->Download({}, "cv-500").error().Text(), "boom");
  auto other = cvs->Read({}, "cv-ws");
  ASSERT_FALSE(other.ok());
  EXPECT_THAT(other.error().Text(), HasSubstr("workspaces"));
  EXPECT_TRUE(errors::Is(cvs->Archive({}, "cv-401"), zve::ErrUnauthorized));
}

// Adds a small directory tree to the upload fixture. The nested file makes sure that packing
// descends into subdirectories and keeps their relative paths.
class VersionUploadTest : public zve::testutil::UploadServiceTest {
 protected:
  void SetUp() override {
    UploadServiceTest::SetUp();
    wd.Write("main.zv", "resource {}\n");
    wd.Write("mods/net/net.zv", "x\n");
  }
};

// The upload goes to another host, so the API token must not travel with it. The signature in the
// query shows that a URL with parameters is usable, while the lookup below goes by path alone.
TEST_F(VersionUploadTest, UploadPutsThePackedDirectoryWithoutTheToken) {
  const std::string url = foreign->UploadURL("/up/cv-1") + "?sig=s";
  errors::Error err = zc->ConfigurationVersions->Upload({}, url, wd.Path().string());
  ASSERT_TRUE(err.ok()) << err.Text();
  auto puts = foreign->RequestsTo("/up/cv-1");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  // The out.tar.gz path lies inside the packed directory, but it is first used after the upload,
  // so it cannot affect the archive under test.
  const std::string names = zve::testutil::tarListing(puts[0].body, (wd.Path() / "out.tar.gz").string());
  EXPECT_THAT(names, HasSubstr("main.zv"));
  EXPECT_THAT(names, HasSubstr("mods/net/net.zv"));
  // The API server must see nothing: the upload is a single PUT to the other host.
  EXPECT_TRUE(svc->Requests().empty());
}

// The checks live in a shared helper, which supplies the URL and archive and calls back into the
// method under test.
TEST_F(VersionUploadTest, UploadTarGzipSendsTheArchiveAsItIs) {
  zve::testutil::ExpectArchiveSentAsIs(*svc, *foreign, [&](const std::string& url, const std::string& archive) {
    return zc->ConfigurationVersions->UploadTarGzip({}, url, archive);
  });
}

// Two paths that cannot be packed: a regular file, with its exact message, and a missing path,
// where only part of the text is fixed. The final check covers both calls, since packing has to
// succeed before the PUT starts.
TEST_F(VersionUploadTest, APackingFailureSendsNothing) {
  const std::string url = foreign->UploadURL("/up/cv-1");
  EXPECT_EQ(zc->ConfigurationVersions->Upload({}, url, (wd.Path() / "main.zv").string()).Text(),
            "path needs to be an existing directory");
  EXPECT_THAT(zc->ConfigurationVersions->Upload({}, url, (wd.Path() / "missing").string()).Text(),
              HasSubstr("failed to find files under the path"));
  EXPECT_TRUE(foreign->Requests().empty());
}

}  // namespace
