/*
 * Serves a JSON API over a local HTTP server from tables that tests fill while it runs. The free
 * functions build replies and documents; the Service methods store resources, handlers, scripts
 * and logs under their path and register that path with the server. Every registered path leads to
 * dispatch, which picks the answer by a fixed order of precedence. The tables are guarded by mu_,
 * which is released before a path is registered and before a test's own handler runs.
 */
#include "tests/fakezve/fakezve.h"

#include <algorithm>

#include "platform/text/format.h"
#include "platform/url/url.h"

namespace fakezve {

namespace {

const char kAPIBase[] = "/api/v2/";

Reply jsonAPI(std::string body, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/vnd.api+json"}};
  r.body = std::move(body);
  return r;
}

std::string marshal(const json::Value& v) {
  auto s = json::Marshal(v);
  return s.ok() ? *s : "null";
}

// An absent or unreadable parameter, or one too large for an int, gives the fallback, so a bad
// query never fails the request.
int intParam(const url::Values& q, const std::string& key, int fallback) {
  const std::string v = q.Get(key);
  if (v.empty()) return fallback;
  try {
    return std::stoi(v);
  } catch (...) {
    return fallback;
  }
}

// The empty text of an absent parameter makes stoll throw, so absent, malformed and out of range
// values all become 0.
int64_t int64Param(const url::Values& q, const std::string& key) {
  try {
    return std::stoll(q.Get(key));
  } catch (...) {
    return 0;
  }
}

}  // namespace

json::Value Resource(std::string type, std::string id, json::Value::Object attributes) {
  json::Value r = json::Value::MakeObject();
  r.set("type", std::move(type));
  r.set("id", std::move(id));
  r.set("attributes", json::Value(std::move(attributes)));
  return r;
}

json::Value Ref(std::string type, std::string id) {
  json::Value r = json::Value::MakeObject();
  r.set("type", std::move(type));
  r.set("id", std::move(id));
  return r;
}

json::Value Relate(json::Value resource, const std::string& key, json::Value data) {
  json::Value rel = json::Value::MakeObject();
  rel.set("data", std::move(data));
  json::Value rels = json::Value::MakeObject();
  // Starts from the relations already present, so calls can be chained; relating the same key
  // again replaces the earlier value.
  if (const json::Value* old = resource.find("relationships"); old != nullptr && old->is_object()) rels = *old;
  rels.set(key, std::move(rel));
  resource.set("relationships", std::move(rels));
  return resource;
}

Reply Document(const json::Value& data, int status) { return Document(data, {}, status); }

Reply Document(const json::Value& data, const std::vector<json::Value>& included, int status) {
  json::Value doc = json::Value::MakeObject();
  doc.set("data", data);
  if (!included.empty()) {
    json::Value list = json::Value::MakeArray();
    for (const auto& i : included) list.push_back(i);
    doc.set("included", std::move(list));
  }
  return jsonAPI(marshal(doc), status);
}

Reply ListDocument(const std::vector<json::Value>& items, Page page) {
  json::Value data = json::Value::MakeArray();
  for (const auto& i : items) data.push_back(i);
  json::Value pagination = json::Value::MakeObject();
  pagination.set("current-page", page.current);
  // A null, not a missing key, marks the absence of a previous or next page.
  pagination.set("prev-page", page.current > 1 ? json::Value(page.current - 1) : json::Value());
  // A nonzero next is sent as given, even if it contradicts the page counts; 0 means it is worked
  // out from current and pages.
  if (page.next != 0) {
    pagination.set("next-page", page.next);
  } else {
    pagination.set("next-page", page.current < page.pages ? json::Value(page.current + 1) : json::Value());
  }
  pagination.set("total-count", page.total);
  pagination.set("total-pages", page.pages);
  json::Value meta = json::Value::MakeObject();
  meta.set("pagination", std::move(pagination));
  json::Value doc = json::Value::MakeObject();
  doc.set("data", std::move(data));
  doc.set("meta", std::move(meta));
  return jsonAPI(marshal(doc), 200);
}

Reply ErrorDocument(int status, const std::vector<std::string>& messages) {
  json::Value list = json::Value::MakeArray();
  for (const auto& m : messages) {
    json::Value e = json::Value::MakeObject();
    e.set("status", std::to_string(status));
    // The first blank line splits a message: "invalid attribute", a blank line and "the body is
    // not a stack document" become title and detail. Without one the whole message is the title
    // and detail is left out.
    auto blank = m.find("\n\n");
    e.set("title", m.substr(0, blank));
    if (blank != std::string::npos) e.set("detail", m.substr(blank + 2));
    list.push_back(std::move(e));
  }
  json::Value doc = json::Value::MakeObject();
  doc.set("errors", std::move(list));
  return jsonAPI(marshal(doc), status);
}

Reply RateLimited(std::string reset) {
  Reply r = ErrorDocument(429, {"Too many requests"});
  if (!reset.empty()) r.headers.emplace_back("X-RateLimit-Reset", std::move(reset));
  return r;
}

Reply CutBody(std::string partial, int64_t declared) {
  Reply r = jsonAPI(std::move(partial), 200);
  // With a declared length above the size of partial, the connection closes before the promised
  // bytes have arrived, and the client sees a truncated body.
  r.content_length = declared;
  r.close = true;
  return r;
}

Reply NoAnswer() {
  Reply r;
  r.delay = std::chrono::hours(24);  // the server's stop ends the wait
  return r;
}

Reply Reset() {
  Reply r;
  r.reset = true;
  return r;
}

Reply Status(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

errors::Result<std::unique_ptr<Service>> Service::Start(Options opts) {
  std::unique_ptr<Service> s(new Service(std::move(opts)));
  // The service is created first because the handlers capture its address; it lives on the heap,
  // so that address holds when the pointer is returned.
  auto server = httpserver::Server::Start({.tls = s->opts_.tls});
  if (!server.ok()) return server.error();
  s->server_ = std::move(*server);
  // A foreign service plays a host without this API, so it gets no ping route, and dispatch asks
  // it for no token.
  if (!s->opts_.foreign) s->route(std::string(kAPIBase) + "ping");
  return s;
}

Service::~Service() {
  releaseHolds();  // a held answer would keep the server from stopping
  if (server_) server_->Stop();
}

std::string Service::URL() const { return server_->URL(); }
std::string Service::APIURL(std::string_view path) const { return URL() + kAPIBase + std::string(path); }
std::string Service::CAFile() const { return server_->CAFile(); }

void Service::SetPing(Ping ping) {
  std::lock_guard lk(mu_);
  ping_ = std::move(ping);
}

void Service::route(const std::string& path) {
  server_->Handle(path, [this](const Request& r) { return dispatch(r); });
}

void Service::AddResource(const std::string& collection, json::Value resource) {
  const std::string listPath = kAPIBase + collection;
  // The item's path comes from its own type and id, not from the collection: a resource of type
  // stacks with id st-1 added to a nested collection is still found at /api/v2/stacks/st-1.
  // Without a string type and id it appears in the list only.
  std::string itemPath;
  if (const json::Value* t = resource.find("type"); t != nullptr && t->is_string()) {
    if (const json::Value* id = resource.find("id"); id != nullptr && id->is_string()) {
      itemPath = kAPIBase + t->as_string() + "/" + url::PathEscape(id->as_string());
    }
  }
  {
    std::lock_guard lk(mu_);
    // The item takes a copy before the list takes the original by move, so these two lines can't
    // be swapped. Adding the same id again replaces the item but adds a second list entry.
    if (!itemPath.empty()) items_[itemPath] = resource;
    lists_[listPath].push_back(std::move(resource));
  }
  route(listPath);
  if (!itemPath.empty()) route(itemPath);
}

void Service::SetListShape(const std::string& collection, ListShape shape) {
  std::lock_guard lk(mu_);
  shapes_[kAPIBase + collection] = shape;
}

void Service::Handle(const std::string& route, httpserver::Handler h) {
  {
    std::lock_guard lk(mu_);
    handlers_[route] = std::move(h);
  }
  // The table keeps the route as written, with or without a method, while the server is given only
  // the path after the space. dispatch tries both forms.
  auto sp = route.find(' ');
  this->route(sp == std::string::npos ? route : route.substr(sp + 1));
}

void Service::Script(const std::string& route, std::vector<Reply> replies) {
  {
    std::lock_guard lk(mu_);
    auto& q = scripts_[route];
    // Replies are added behind those still waiting, so several calls build one queue.
    for (auto& r : replies) q.push_back(std::move(r));
  }
  auto sp = route.find(' ');
  this->route(sp == std::string::npos ? route : route.substr(sp + 1));
}

std::string Service::UploadURL(const std::string& path) {
  route(path);
  return URL() + path;
}

void Service::AppendLog(const std::string& path, std::string_view bytes) {
  {
    std::lock_guard lk(mu_);
    logs_[path].append(bytes);
  }
  route(path);
}

std::vector<Request> Service::Requests() const { return server_->Requests(); }
std::vector<Request> Service::RequestsTo(std::string_view path) const { return server_->RequestsTo(path); }
void Service::ClearRequests() { server_->ClearRequests(); }

Reply Service::dispatch(const Request& r) {
  std::unique_lock lk(mu_);
  // Scripts come before everything, the token check included, so a scripted reply is also given to
  // an unauthorized request. The key with a method is tried before the bare path, and an emptied
  // queue falls through to the normal answer.
  for (const std::string& key : {r.method + " " + r.path, r.path}) {
    auto s = scripts_.find(key);
    if (s != scripts_.end() && !s->second.empty()) {
      Reply reply = std::move(s->second.front());
      s->second.pop_front();
      return reply;
    }
  }
  // Logs are served ahead of the token check, so they can be read without an Authorization header.
  if (auto l = logs_.find(r.path); l != logs_.end() && r.method == "GET") return log(r, l->second);

  if (!opts_.foreign && r.Header("Authorization") != "Bearer " + opts_.token) {
    return ErrorDocument(401, {"unauthorized"});
  }
  if (r.path == std::string(kAPIBase) + "ping") {
    Reply reply = jsonAPI("", ping_.status);
    reply.headers.insert(reply.headers.end(), ping_.headers.begin(), ping_.headers.end());
    return reply;
  }
  for (const std::string& key : {r.method + " " + r.path, r.path}) {
    if (auto h = handlers_.find(key); h != handlers_.end()) {
      // The handler is copied and the lock released before it runs: it may call back into the
      // service, and its table entry may be replaced meanwhile.
      httpserver::Handler handler = h->second;
      lk.unlock();
      return handler(r);
    }
  }
  // Uploads to a foreign host succeed with a default reply when no script or handler took them;
  // their content can be read back through Requests.
  if ((r.method == "PUT" || r.method == "PATCH") && opts_.foreign) return Reply();
  if (r.method == "GET") {
    if (auto l = lists_.find(r.path); l != lists_.end()) return list(r, l->second, shapes_[r.path]);
    if (auto i = items_.find(r.path); i != items_.end()) return Document(i->second);
  }
  return ErrorDocument(404, {"not found"});
}

Reply Service::list(const Request& r, const std::vector<json::Value>& all, ListShape shape) const {
  auto q = url::ParseQuery(r.query);
  url::Values query = q.ok() ? *q : url::Values();
  // Totals and pages are counted on the search result, not on the whole collection.
  const std::vector<json::Value> items = searched(query, all);
  // A size of at least 1 keeps the division below from dividing by zero.
  const int size = std::max(1, intParam(query, "page[size]", shape.pageSize));
  const int total = int(items.size());
  // Rounds up: 5 items at size 2 give (5 + 2 - 1) / 2 = 3 pages. An empty list still has one page.
  const int pages = std::max(1, (total + size - 1) / size);
  const int page = std::max(1, intParam(query, "page[number]", 1));
  std::vector<json::Value> onPage;
  // With 5 items at size 2, page 3 runs from index 4 up to min(5, 6) and holds one item; a page
  // past the end is empty. The products are 64-bit because a large page number from the query
  // would overflow an int.
  for (int64_t i = int64_t(page - 1) * size; i < std::min<int64_t>(total, int64_t(page) * size); i++) {
    onPage.push_back(items[size_t(i)]);
  }
  // The items are still cut to the page, but the client gets no numbers to find the rest.
  if (!shape.pagination) {
    json::Value data = json::Value::MakeArray();
    for (auto& i : onPage) data.push_back(std::move(i));
    return Document(data);
  }
  // These shapes test clients that follow next-page blindly: endless always names a further page,
  // up to the largest int, and the other names the current page again.
  if (shape.next != NextPage::counted) {
    constexpr int kWithoutEnd = 2147483647;
    return ListDocument(onPage, {.current = page,
                                 .pages = kWithoutEnd,
                                 .total = total,
                                 .next = shape.next == NextPage::endless && page < kWithoutEnd ? page + 1 : page});
  }
  return ListDocument(onPage, {.current = page, .pages = shape.zeroPages ? 0 : pages, .total = total});
}

Reply Service::log(const Request& r, const std::string& buffer) const {
  auto q = url::ParseQuery(r.query);
  url::Values query = q.ok() ? *q : url::Values();
  // substr throws for a start beyond the end, so the offset is held within the buffer; reading at
  // or past the end gives an empty body.
  const int64_t offset = std::clamp<int64_t>(int64Param(query, "offset"), 0, int64_t(buffer.size()));
  const int64_t limit = std::max<int64_t>(0, int64Param(query, "limit"));
  Reply reply;
  reply.headers = {{"Content-Type", "text/plain"}};
  // With 10 bytes stored, offset 8 and limit 5, the length is min(5, 2) = 2. A missing limit
  // counts as 0 and returns nothing.
  reply.body = buffer.substr(size_t(offset), size_t(std::min<int64_t>(limit, int64_t(buffer.size()) - offset)));
  return reply;
}

}  // namespace fakezve
