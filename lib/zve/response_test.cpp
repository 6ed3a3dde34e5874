/*
 * Tests how answers become errors, how messages are searched and how paging is read. The main test
 * runs a table of status, path and body through checkResponseCode, using answers built over a body
 * that counts its reads. It can therefore check three things: the error's text, whether the shared
 * error value itself came back, and whether the body was left alone.
 */
#include <gmock/gmock.h>

#include "lib/zve/response.h"
#include "platform/http/http.h"

namespace {

// A body that counts its reads, to show which answers are never read.
class countingBody : public http::ReadCloser {
 public:
  explicit countingBody(std::string data) : data_(std::move(data)) {}
  io::ReadResult Read(char* buf, size_t len) override {
    // Counted before anything else, so that even a read that finds nothing but the end shows up.
    reads++;
    size_t n = std::min(len, data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf);
    pos_ += n;
    // The end comes in a read of its own: "abc" read with room for eight gives three bytes without
    // an error, then zero bytes with ErrEOF.
    return {n, n == 0 ? errors::ErrEOF : errors::Error()};
  }
  errors::Error Close() override { return nullptr; }
  int reads = 0;

 private:
  std::string data_;
  // Never passes data_.size(), because Read advances by at most what is left; the subtraction
  // there cannot wrap.
  size_t pos_ = 0;
};

// Keeps the body under its concrete type beside the response, so that a test can still look at
// reads after the call.
struct Answer {
  http::Response resp;
  std::shared_ptr<countingBody> body;
};

// The default path ends in none of the workspace actions that checkResponseCode looks for.
Answer answer(int status, std::string body, std::string path = "/api/v2/stacks/st-1") {
  Answer a;
  a.body = std::make_shared<countingBody>(std::move(body));
  a.resp.StatusCode = status;
  // Status is filled in, so the status texts expected below come from this line and not from the
  // fallback that builds one out of the code.
  a.resp.Status = std::to_string(status) + " " + http::StatusText(status);
  a.resp.Body = a.body;
  auto req = std::make_shared<http::Request>();
  req->URL.Path = std::move(path);
  a.resp.Request = req;
  return a;
}

// inner is pasted in as it is, so several entries have to come with their commas, as in
// "\"first\",\"second\"".
std::string errs(const std::string& inner) { return "{\"errors\":[" + inner + "]}"; }

TEST(CheckResponseCode, EveryRow) {
  // One body for three paths: "actions/lock" ignores it, "actions/unlock" finds "is locked by Run"
  // in it, and the stacks path returns its title and detail as text.
  const std::string locked = errs("{\"title\":\"conflict\",\"detail\":\"Workspace ws-1 is locked by Run run-1\"}");
  struct Case {
    int status;
    std::string path, body;
    std::string want;  // empty: no error
    // Left empty where checkResponseCode makes a new error; where it is set, the result must also
    // equal this shared value.
    errors::Error fixed = {};
  };
  // 399 is the last status that counts as success. The 401 and 404 rows carry a readable title to
  // show that it does not replace the fixed text. The 503 rows go through bodies without a usable
  // message, each of which has to end in the status line, and two lists whose message is kept.
  const Case cases[] = {
      {200, "/x", "ignored", ""},
      {399, "/x", "", ""},
      {400, "/x", errs("{\"title\":\"Invalid include parameter\"}"), "invalid value for \"include\" field",
       zve::ErrInvalidIncludeValue},
      {400, "/x", errs("{\"title\":\"bad\"}"), "bad"},
      {401, "/x", errs("{\"title\":\"whatever\"}"), "unauthorized", zve::ErrUnauthorized},
      {404, "/x", errs("{\"title\":\"whatever\"}"), "resource not found", zve::ErrResourceNotFound},
      {409, "/api/v2/workspaces/ws-1/actions/lock", locked, "workspace already locked", zve::ErrWorkspaceLocked},
      {409, "/api/v2/workspaces/ws-1/actions/unlock", locked, "unable to unlock workspace locked by run",
       zve::ErrWorkspaceLockedByRun},
      {409, "/api/v2/workspaces/ws-1/actions/unlock", errs("{\"title\":\"is locked by Team t\"}"),
       "unable to unlock workspace locked by team", zve::ErrWorkspaceLockedByTeam},
      {409, "/api/v2/workspaces/ws-1/actions/unlock", errs("{\"title\":\"is locked by User u\"}"),
       "unable to unlock workspace locked by user", zve::ErrWorkspaceLockedByUser},
      {409, "/api/v2/workspaces/ws-1/actions/unlock", errs("{\"title\":\"nope\"}"), "workspace already unlocked",
       zve::ErrWorkspaceNotLocked},
      {409, "/api/v2/workspaces/ws-1/actions/force-unlock", "", "workspace already unlocked", zve::ErrWorkspaceNotLocked},
      {409, "/api/v2/workspaces/ws-1/actions/safe-delete", errs("\"it is locked\""),
       "conflict\nWorkspace is currently locked. Workspace must be unlocked before it can be safely deleted",
       zve::ErrWorkspaceLockedCannotDelete},
      {409, "/api/v2/workspaces/ws-1/actions/safe-delete", errs("\"being processed\""),
       "conflict\nLatest workspace state is being processed to discover resources, please try again later",
       zve::ErrWorkspaceStillProcessing},
      {409, "/api/v2/workspaces/ws-1/actions/safe-delete", errs("\"no\""),
       "conflict\nworkspace cannot be safely deleted because it is still managing resources",
       zve::ErrWorkspaceNotSafeToDelete},
      {409, "/api/v2/stacks/st-1", locked, "conflict\n\nWorkspace ws-1 is locked by Run run-1"},
      {422, "/x", errs("{\"title\":\"T1\",\"detail\":\"D1\"},{\"title\":\"T2\"}"), "T1\n\nD1\nT2"},
      {429, "/x", errs("\"first\",\"second\""), "first\nsecond"},
      {503, "/x", "", "503 Service Unavailable"},
      {503, "/x", "<html><body>down</body></html>", "503 Service Unavailable"},
      {503, "/x", "{\"errors\":[]}", "503 Service Unavailable"},
      {503, "/x", "{\"errors\":\"text\"}", "503 Service Unavailable"},
      {503, "/x", "{\"errors\":[null,{\"title\":\"kept\"},null]}", "kept"},
      {503, "/x", "{\"errors\":[null,null]}", "503 Service Unavailable"},
      {503, "/x", "{\"errors\":[\"a\",{\"title\":\"b\"}]}", "503 Service Unavailable"},
      {503, "/x", "{\"errors\":[{\"title\":5}]}", "503 Service Unavailable"},
      // Keys that differ only in letter case are read; the exact one wins.
      {422, "/x", "{\"Errors\":[{\"Title\":\"T\",\"Detail\":\"D\"}]}", "T\n\nD"},
      {422, "/x", "{\"errors\":[{\"TITLE\":\"no\",\"title\":\"T\"}]}", "T"},
      {422, "/x", "{\"ERRORS\":[\"first\"]}", "first"},
      // Bytes after the document make it no document; white space does not.
      {422, "/x", "{\"errors\":[\"first\"]} trailing", "422 Unprocessable Entity"},
      {422, "/x", "{\"errors\":[\"first\"]}{}", "422 Unprocessable Entity"},
      {422, "/x", " {\"errors\":[\"first\"]}\r\n", "first"},
      // Invalid UTF-8 is read as replacement characters; a raw control byte
      // is no JSON at all; an escaped one stays in the message.
      {503, "/x", "{\"errors\":[\"\xff\xfe\"]}", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {500, "/x", "{\"errors\":[\"bell \x07 inside\"]}", "500 Internal Server Error"},
      {500, "/x", "{\"errors\":[\"bell \\u0007 inside\"]}", "bell \x07 inside"},
  };
  for (const auto& tc : cases) {
    Answer a = answer(tc.status, tc.body, tc.path);
    errors::Error err = zve::checkResponseCode(a.resp);
    // A success is compared as an empty text, so the rows for 200 and 399 need no branch of their
    // own.
    EXPECT_EQ(err.Text(), tc.want) << tc.status << " " << tc.path << " " << tc.body;
    // ok() is true for an empty error, so just the rows with a fixed one get here. Equal texts
    // alone would not show that the shared value was returned.
    if (!tc.fixed.ok()) {
      EXPECT_EQ(err, tc.fixed) << "the shared value: " << tc.want;
    }
    // Mirrors the early returns of checkResponseCode and has to change with them. The two suffixes
    // need no status check because the table uses them with 409 alone.
    const bool unread = tc.status < 400 || tc.status == 401 || tc.status == 404 ||
                        tc.path.ends_with("actions/lock") || tc.path.ends_with("actions/force-unlock");
    if (unread) {
      EXPECT_EQ(a.body->reads, 0) << tc.status << " " << tc.path;
    }
  }
}

TEST(ErrorPayload, Contains) {
  EXPECT_FALSE(zve::errorPayloadContains({}, "x"));
  EXPECT_TRUE(zve::errorPayloadContains({"a", "the Run"}, "Run"));
  // The search minds letter case, which the matching of "is locked by Run" depends on.
  EXPECT_FALSE(zve::errorPayloadContains({"the run"}, "Run"));
}

TEST(Pagination, FromTheMetaOfADocument) {
  auto p = zve::parsePagination(
      "{\"meta\":{\"pagination\":{\"current-page\":2,\"prev-page\":1,\"next-page\":null,\"total-count\":30,"
      "\"total-pages\":3}}}");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->CurrentPage, 2);
  EXPECT_EQ(p->PreviousPage, 1);
  // A null "next-page" is accepted and leaves the field at zero.
  EXPECT_EQ(p->NextPage, 0);
  EXPECT_EQ(p->TotalCount, 30);
  EXPECT_EQ(p->TotalPages, 3);
  // A document without "meta" is a success with zeros, whereas a page number of the wrong type,
  // below, is an error.
  auto none = zve::parsePaginationWithoutTotal("{\"data\":[]}");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->CurrentPage, 0);
  EXPECT_FALSE(zve::parsePagination("{\"meta\":{\"pagination\":{\"current-page\":\"x\"}}}").ok());
  EXPECT_FALSE(zve::parsePagination("not json").ok());
}

}  // namespace
