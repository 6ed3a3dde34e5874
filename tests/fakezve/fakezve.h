// A fake of the hosted service's JSON:API for tests, on tests/httpserver.
//
// It keeps resources in memory and serves them as JSON:API documents (lists
// paged by page[number] and page[size] with meta.pagination), answers the
// probe "/api/v2/ping" with a scripted status and headers, checks the bearer
// token (401 otherwise), serves growing logs by limit and offset, and
// records every request. Per-route scripts put faults in front of the
// normal answers: error statuses, 429 storms, slow or missing answers, a
// connection closed mid-body or dropped once a request has arrived
// (Reset). Hold keeps the answers of a route back until the test releases
// them, on either instance; a list shape can announce pages without end.
//
// A second instance (Options::foreign) plays the host of upload, download,
// log and callback URLs: no token check, PUT and PATCH bodies and headers
// kept in its records (so a test sees whether "Authorization" arrived and
// what it held), and PUTs that can be held back (Hold) as long as a test
// wants, without real time passing.
//
// Example:
//   auto svc = fakezve::Service::Start({.token = "T"});
//   (*svc)->AddResource("organizations/o/stacks", fakezve::Resource("stacks", "st-1", {{"name", "a"}}));
//   (*svc)->Script("GET /api/v2/stacks/st-1", {fakezve::RateLimited(), fakezve::RateLimited()});
//   zve::Config cfg{.Address = (*svc)->URL(), .Token = "T"};
//
// Later families add their routes with Handle; a handler sees the request
// after the token check.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/json/json.h"
#include "tests/fakezve/stacks.h"
#include "tests/httpserver/httpserver.h"

namespace fakezve {

using httpserver::Reply;
using httpserver::Request;

struct Options {
  std::string token = "test-token";
  bool tls = false;
  // The host of upload and log URLs: no token check.
  bool foreign = false;
};

// The probe's answer; the five headers the client reads are set by default.
struct Ping {
  int status = 200;
  httpserver::Headers headers = {{"ZVP-API-Version", "2.6"},
                                 {"X-RateLimit-Limit", "30"},
                                 {"X-ZVE-Version", "v202412-1"},
                                 {"X-ZVE-Current-Version", "812"},
                                 {"ZVP-AppName", "QCP Zorvath"}};
};

// A JSON:API resource object.
json::Value Resource(std::string type, std::string id, json::Value::Object attributes = {});
// A relationship's target: {"type": type, "id": id}.
json::Value Ref(std::string type, std::string id);
// resource with the relationship key holding data (a Ref, a list of them
// or null) added.
json::Value Relate(json::Value resource, const std::string& key, json::Value data);
// A JSON:API document of one resource or a list of them.
Reply Document(const json::Value& data, int status = 200);
// The same with these resources in "included".
Reply Document(const json::Value& data, const std::vector<json::Value>& included, int status = 200);

// Where a list page stands among all pages.
struct Page {
  int current = 1;
  int pages = 1;
  int total = 0;
  int next = 0;  // the "next-page" to name; 0: the one after current, null on the last
};
// A list document of items with the paging metadata of page: previous and
// next page null at the ends.
Reply ListDocument(const std::vector<json::Value>& items, Page page);
// An error answer whose body is a JSON:API error document: one object per
// title ("title" or "title\n\ndetail" split at the first blank line).
Reply ErrorDocument(int status, const std::vector<std::string>& messages);
// A 429 answer, with "X-RateLimit-Reset" when reset is not empty.
Reply RateLimited(std::string reset = "");
// An answer that declares more body than it sends and closes the connection.
Reply CutBody(std::string partial, int64_t declared);
// An answer that never comes (until the service stops).
Reply NoAnswer();
// No answer at all: the connection is closed once the request has arrived.
Reply Reset();
// A plain answer with this status and body.
Reply Status(int status, std::string body = "");

class Service {
 public:
  static errors::Result<std::unique_ptr<Service>> Start(Options opts = {});
  ~Service();

  // "http://127.0.0.1:PORT" (https with TLS).
  std::string URL() const;
  // The URL of a path under the API base: URL() + "/api/v2/" + path.
  std::string APIURL(std::string_view path) const;
  // The certificate to trust with TLS.
  std::string CAFile() const;
  const std::string& Token() const { return opts_.token; }

  void SetPing(Ping ping);

  // Adds a resource to the list at collection (a path under "/api/v2/") and
  // makes it readable at "/api/v2/<type>/<id>".
  void AddResource(const std::string& collection, json::Value resource);

  // How the list at collection (a path under "/api/v2/") pages.
  void SetListShape(const std::string& collection, ListShape shape);

  // Answers route ("METHOD /path" or "/path", the path in full) with h after
  // the token check.
  void Handle(const std::string& route, httpserver::Handler h);
  // Answers the next requests of route with these replies, in order, before
  // (and without) the normal answer or the token check.
  void Script(const std::string& route, std::vector<Reply> replies);

  // The URL of path on this instance, which then takes PUTs there (for a
  // foreign instance: the upload URL the service hands out; PATCHes too:
  // a run task's callback URL).
  std::string UploadURL(const std::string& path);

  // Appends bytes to the log at path ("/logs/plan-1"), served by limit and
  // offset; the caller writes the 0x02 and 0x03 markers where it wants them.
  void AppendLog(const std::string& path, std::string_view bytes);

  // Holds every request to route ("METHOD /path" or "/path"), once it has
  // arrived, until Release(route) or until the service stops; then answers
  // it with reply. Scripts still come first.
  void Hold(const std::string& route, Reply reply = Reply());
  // Lets the held requests of route, and every later one, through.
  void Release(const std::string& route);
  // Blocks until n requests of route are being held (or have been).
  void AwaitHeld(const std::string& route, size_t n);

  // Every request so far, in order.
  std::vector<Request> Requests() const;
  std::vector<Request> RequestsTo(std::string_view path) const;
  void ClearRequests();

  httpserver::Server& server() { return *server_; }

 private:
  explicit Service(Options opts) : opts_(std::move(opts)) {}
  void route(const std::string& path);
  Reply dispatch(const Request& r);
  Reply list(const Request& r, const std::vector<json::Value>& items, ListShape shape) const;
  Reply log(const Request& r, const std::string& buffer) const;
  void releaseHolds();  // every hold, for good: the service stops

  struct holds;  // foreign.cpp
  std::shared_ptr<holds> holdState();

  Options opts_;
  std::unique_ptr<httpserver::Server> server_;
  mutable std::mutex mu_;
  Ping ping_;
  std::map<std::string, std::vector<json::Value>> lists_;  // by full path
  std::map<std::string, ListShape> shapes_;                // by full path
  std::map<std::string, json::Value> items_;               // by full path
  std::map<std::string, httpserver::Handler> handlers_;    // by route
  std::map<std::string, std::deque<Reply>> scripts_;       // by route
  std::map<std::string, std::string> logs_;                // by path
  std::shared_ptr<holds> holds_;                           // made by the first Hold
};

}  // namespace fakezve
