/*
 * Runs the client's foreign-host code against fake services, covering the PUT of a body to an
 * upload URL and the log reader that polls a log URL, and checks how a directory is packed into an
 * archive. A second fake service stands beside the client's own, so a test can tell where a
 * request went and what it carried. Pauses run on the fixture's clock: a test either lets
 * runAdvancing move it, or waits until the reader is parked and then advances the clock or cancels
 * the context.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/zve/logreader.h"
#include "lib/zve/zve_test_util.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zve::testutil::ClientTest;

class ForeignTest : public ClientTest {
 protected:
  // The base set-up goes first, since client() comes from the base fixture.
  void SetUp() override {
    ClientTest::SetUp();
    auto f = fakezve::Service::Start({.foreign = true});
    ASSERT_TRUE(f.ok());
    foreign = std::move(*f);
    zc = client();
    ASSERT_NE(zc, nullptr);
  }
  std::unique_ptr<fakezve::Service> foreign;
  std::shared_ptr<zve::Client> zc;
};

// The query has to reach the foreign host unchanged while the client's Authorization header stays
// behind. The last check asks the client's own service, which must not have seen the upload.
TEST_F(ForeignTest, ThePutGoesWithoutTheToken) {
  ASSERT_TRUE(zc->doForeignPUTRequest({}, foreign->UploadURL("/upload/abc") + "?sig=secret", std::string("payload")).ok());
  auto puts = foreign->RequestsTo("/upload/abc");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].target, "/upload/abc?sig=secret");
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  EXPECT_EQ(puts[0].Header("Accept"), "application/json, */*");
  EXPECT_EQ(puts[0].Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(puts[0].Header("User-Agent"), "go-zve");
  EXPECT_EQ(puts[0].body, "payload");
  EXPECT_TRUE(svc->RequestsTo("/upload/abc").empty());
}

TEST_F(ForeignTest, ARateLimitedPutSendsTheWholeBodyAgain) {
  // Two scripted refusals followed by an ordinary answer make three PUTs. Each must carry the full
  // payload, so a retry cannot go on from a body the previous attempt has used up.
  foreign->Script("PUT /upload/abc", {fakezve::RateLimited(), fakezve::RateLimited()});
  errors::Error err;
  runAdvancing([&] { err = zc->doForeignPUTRequest({}, foreign->URL() + "/upload/abc", std::string("payload")); },
               20ms);
  EXPECT_TRUE(err.ok()) << err.Text();
  auto puts = foreign->RequestsTo("/upload/abc");
  ASSERT_EQ(puts.size(), 3u);
  for (const auto& p : puts) EXPECT_EQ(p.body, "payload");
}

TEST_F(ForeignTest, FailuresShowTheURLWithoutItsQuery) {
  struct Case {
    std::string url, want;
  };
  // The first URL does not even parse, yet its query still has to be cut from the message. Neither
  // URL leads to a request, as the check after the loop shows.
  const Case cases[] = {
      {"http://[::1/x?sig=secret", "specified URL was not valid: parse \"http://[::1/x\": missing ']' in host"},
      {"file:///etc/passwd", "specified URL was not valid: unsupported protocol scheme \"file\""},
  };
  for (const auto& tc : cases) EXPECT_EQ(zc->doForeignPUTRequest({}, tc.url, std::string("x")).Text(), tc.want);
  EXPECT_TRUE(foreign->Requests().empty());

  // The error is the bare status: the "denied" in the answer's document does not appear in it.
  foreign->Script("PUT /upload/abc", {fakezve::ErrorDocument(403, {"denied"})});
  EXPECT_EQ(zc->doForeignPUTRequest({}, foreign->URL() + "/upload/abc", std::string("x")).Text(),
            "error HTTP response: 403");

  // The address is saved before reset() destroys the service, so the next PUT goes to a host that
  // no longer answers.
  const std::string closed = foreign->URL();
  foreign.reset();
  errors::Error err = zc->doForeignPUTRequest({}, closed + "/upload/abc?sig=secret", std::string("x"));
  ASSERT_FALSE(err.ok());
  // Just the start is compared, because the cause after the colon comes from the failed
  // connection. The next check covers that remainder for the signature.
  EXPECT_THAT(err.Text(), StartsWith("Put \"" + closed + "/upload/abc\": "));
  EXPECT_THAT(err.Text(), Not(HasSubstr("secret")));
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes running at the same time apart; remove_all clears what
    // an earlier run with the same ID may have left.
    root = std::filesystem::path(::testing::TempDir()) / ("pack." + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "src" / "sub");
    write(root / "src" / "main.zvcomponent.vexl", "component {}\n");
    write(root / "src" / "sub" / "mod.zv", "x\n");
    write(root / "file.txt", "plain\n");
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // The temporary stream is closed at the end of the statement, so the file is complete when write
  // returns.
  static void write(const std::filesystem::path& p, const std::string& data) { std::ofstream(p) << data; }
  // The names in a gzip-compressed tar archive.
  std::string listing(const std::string& archive) {
    // The scratch path lies in root and not in src, so nothing left there can turn up in the next
    // archive of src.
    return zve::testutil::tarListing(archive, (root / "out.tar.gz").string());
  }
  std::filesystem::path root;
};

TEST_F(PackTest, PacksADirectoryAndFollowsALinkToIt) {
  std::filesystem::create_directory_symlink(root / "src", root / "link");
  // Both passes expect the same names, relative to the packed directory: no "src/" or "link/" in
  // front, and a trailing slash on the subdirectory.
  for (const char* dir : {"src", "link"}) {
    auto packed = zve::packContents((root / dir).string());
    ASSERT_TRUE(packed.ok()) << packed.error().Text();
    EXPECT_EQ(listing(*packed), "main.zvcomponent.vexl\nsub/\nsub/mod.zv\n") << dir;
  }
}

TEST_F(PackTest, Failures) {
  EXPECT_EQ(zve::packContents((root / "file.txt").string()).error().Text(), "path needs to be an existing directory");
  const std::string missing = (root / "missing").string();
  EXPECT_THAT(zve::packContents(missing).error().Text(),
              StartsWith("failed to find files under the path \"" + missing + "\": "));
}

// ---- the log reader ----

class LogReaderTest : public ForeignTest {
 protected:
  zve::LogReader reader(context::Context ctx = {}) {
    // The old query is there to be replaced: the requests checked below carry just limit and
    // offset.
    auto u = url::Parse(foreign->URL() + "/logs/plan-1?old=query");
    // The callback captures the fixture, so a test can change done and read doneCalls after the
    // reader is built.
    return zve::LogReader(*zc, std::move(ctx), [this]() -> errors::Result<bool> {
      doneCalls++;
      return done;
    }, *u);
  }
  // One Read on a thread of its own, the clock advanced while it waits.
  io::ReadResult read(zve::LogReader& r, std::string& out, size_t len = 64) {
    std::string buf(len, '\0');
    io::ReadResult res;
    runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, 1ms);
    out = buf.substr(0, res.n);
    return res;
  }
  int doneCalls = 0;
  bool done = false;
};

TEST(LogBackoff, Pauses) {
  // The values follow 500 * 4^(n/10), cut to whole milliseconds, where 4 is 2000/500: n = 1 gives
  // 574, n = 5 gives 1000 and n = 10 gives 2000. From there the maximum holds, so n = 11 gives
  // 2000 too.
  const int want[] = {574, 659, 757, 870, 1000, 1148, 1319, 1515, 1741, 2000, 2000};
  for (int i = 0; i < 11; i++) EXPECT_EQ(zve::backoff(500, 2000, i + 1).count(), want[i]) << i + 1;
}

TEST_F(LogReaderTest, MarkersAreStrippedAndTheStreamEndsWhenDone) {
  foreign->AppendLog("/logs/plan-1", "\x02");
  zve::LogReader r = reader();
  std::string buf(16, '\0');
  io::ReadResult res;
  std::thread t([&] { res = r.Read(buf.data(), buf.size()); });
  clock.BlockUntilWaiters(1);  // the start marker alone: no data, a pause
  EXPECT_TRUE(r.startOfText());
  EXPECT_EQ(r.offset(), 1);
  // Appended while the reader is parked, so the data can arrive only with the request after the
  // pause.
  foreign->AppendLog("/logs/plan-1", "hi\x03");
  // This is exactly the first pause, backoff(500, 2000, 1); a shorter step would leave the reader
  // waiting and join() would hang.
  clock.Advance(574ms);
  t.join();
  ASSERT_TRUE(res.err.ok()) << res.err.Text();
  EXPECT_EQ(buf.substr(0, res.n), "hi");
  EXPECT_TRUE(r.endOfText());
  // The offset counts markers although the caller does not get them: 1 for the start, 2 for "hi"
  // and 1 for the end.
  EXPECT_EQ(r.offset(), 4);
  EXPECT_EQ(doneCalls, 0);

  done = true;
  std::string out;
  res = read(r, out);
  EXPECT_EQ(res.err, errors::ErrEOF);
  EXPECT_EQ(res.n, 0u);
  EXPECT_EQ(doneCalls, 1);

  // Two requests belong to the first Read, before and after its pause, and one to the Read that
  // ended the stream. The limit is the size of the caller's buffer, hence 16 and then 64.
  auto reqs = foreign->RequestsTo("/logs/plan-1");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].query, "limit=16&offset=1");
  EXPECT_EQ(reqs[2].query, "limit=64&offset=4");
  for (const auto& q : reqs) EXPECT_FALSE(q.HasHeader("Authorization"));
}

TEST_F(LogReaderTest, WithoutAnEndMarkerDoneIsAskedEveryTenthEmptyRead) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "abcde"
  // consists of them.
  foreign->AppendLog("/logs/plan-1", "\x02" "abcde");
  zve::LogReader r = reader();
  std::string out;
  ASSERT_TRUE(read(r, out).err.ok());
  EXPECT_EQ(out, "abcde");
  EXPECT_EQ(r.offset(), 6);
  foreign->ClearRequests();
  std::vector<int> callsAt;
  // Notes how many requests had been made at each call and says done on the second, which ends the
  // read.
  zve::LogReader counted(*zc, {}, [&]() -> errors::Result<bool> {
    callsAt.push_back(int(foreign->RequestsTo("/logs/plan-1").size()));
    return callsAt.size() == 2;
  }, *url::Parse(foreign->URL() + "/logs/plan-1"));
  ASSERT_TRUE(read(counted, out).err.ok());  // the start marker and the data again, for a new reader
  foreign->ClearRequests();
  EXPECT_EQ(read(counted, out).err, errors::ErrEOF);
  // Asked at the first empty read (0 is a multiple of 10), then at the tenth pause.
  EXPECT_EQ(callsAt, (std::vector<int>{1, 11}));
}

TEST_F(LogReaderTest, WithoutMarkersDoneIsAskedFromTheSecondEmptyRead) {
  foreign->AppendLog("/logs/plan-1", "plain");
  zve::LogReader r = reader();
  std::string out;
  ASSERT_TRUE(read(r, out, 5).err.ok());
  EXPECT_EQ(out, "plain");
  // With done already true, the first time the reader asks is also the last, so doneCalls shows
  // how long it held off asking.
  done = true;
  foreign->ClearRequests();
  EXPECT_EQ(read(r, out).err, errors::ErrEOF);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_EQ(foreign->RequestsTo("/logs/plan-1").size(), 3u);  // the reads of counts 0, 1 and 2
  EXPECT_EQ(foreign->RequestsTo("/logs/plan-1")[0].query, "limit=64&offset=5");
}

TEST_F(LogReaderTest, AnErrorKeepsThePosition) {
  foreign->AppendLog("/logs/plan-1", "\x02" "one");
  // The first answer is scripted as well, so that the 500 falls on the second request.
  foreign->Script("GET /logs/plan-1", {fakezve::Status(200, "\x02" "one"),
                                       fakezve::ErrorDocument(500, {"log store down"})});
  zve::LogReader r = reader();
  std::string out;
  ASSERT_TRUE(read(r, out).err.ok());
  EXPECT_EQ(r.offset(), 4);
  foreign->AppendLog("/logs/plan-1", "two");
  EXPECT_EQ(read(r, out).err.Text(), "log store down");
  EXPECT_EQ(r.offset(), 4);
  // The failed read left the offset at 4, so this one asks from there and "two" is not lost.
  ASSERT_TRUE(read(r, out).err.ok());
  EXPECT_EQ(out, "two");

  // A body cut after two bytes: one read gives those two, at their place.
  foreign->AppendLog("/logs/plan-1", "three");
  foreign->Script("GET /logs/plan-1", {fakezve::CutBody("th", 50)});
  ASSERT_TRUE(read(r, out).err.ok());
  EXPECT_EQ(out, "th");
  // 4 + 3 for "two" + 2 for "th": the offset moves by the bytes received, and the next read picks
  // up at "ree".
  EXPECT_EQ(r.offset(), 9);
  ASSERT_TRUE(read(r, out).err.ok());
  EXPECT_EQ(out, "ree");
}

TEST_F(LogReaderTest, TheContextEndsAPause) {
  foreign->AppendLog("/logs/plan-1", "");  // an empty log: the reader pauses
  auto [ctx, cancel] = context::WithCancel({});
  zve::LogReader r = reader(ctx);
  std::string buf(8, '\0');
  io::ReadResult res;
  std::thread t([&] { res = r.Read(buf.data(), buf.size()); });
  // Cancelling once the reader is parked makes sure that a pause is interrupted. The clock is not
  // advanced here, so time cannot end the wait.
  clock.BlockUntilWaiters(1);
  cancel();
  t.join();
  EXPECT_EQ(res.n, 0u);
  EXPECT_EQ(res.err, context::Canceled);
}

TEST_F(LogReaderTest, OnlyHTTPLogURLs) {
  // The reader is built without complaint and the scheme is reported by Read. The callback's true
  // does not turn that error into an end of stream.
  zve::LogReader r(*zc, {}, [] { return errors::Result<bool>(true); }, *url::Parse("ftp://127.0.0.1/logs"));
  char buf[8];
  EXPECT_EQ(r.Read(buf, sizeof buf).err.Text(), "unsupported protocol scheme \"ftp\"");
}

}  // namespace
