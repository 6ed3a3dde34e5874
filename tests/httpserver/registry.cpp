/*
 * Answers as a component registry by putting routes on an HTTPS Server. Start serves the discovery
 * document, which points clients at kBasePath; Publish then adds version lists under that path and
 * Download adds download answers, independently of each other. Publish works out the page at
 * request time through ComponentVersionsPage, while discovery and downloads are fixed scripts.
 */
#include "tests/httpserver/registry.h"

#include <algorithm>

#include "platform/json/json.h"
#include "platform/url/url.h"

namespace httpserver {

namespace {

// Pages count from 1, so 0 stands for "no such page" and is written as JSON null.
std::string number(int n) { return n > 0 ? std::to_string(n) : "null"; }

int queryInt(const url::Values& q, const std::string& key, int fallback) {
  const std::string v = q.Get(key);
  if (v.empty()) return fallback;
  try {
    // stoi throws on text that is no number or is out of range, and the fallback then applies.
    return std::stoi(v);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

std::string ComponentVersionsPage(const std::string& ns, const std::string& name,
                                  const std::vector<std::string>& all, int page, int size) {
  const int total = int(all.size());
  // size must be above 0. 25 versions at size 10 give (25 + 9) / 10 = 3 pages, and page 3 covers
  // indexes 20 to 24. An empty list still has one page, and a page past the end has no data.
  const int pages = std::max(1, (total + size - 1) / size);
  std::string data;
  for (int i = (page - 1) * size; i >= 0 && i < std::min(total, page * size); ++i) {
    if (!data.empty()) data += ",";
    data += R"({"type":"component-versions","id":")" + std::to_string(100 + i) + R"(","attributes":{"namespace":)" +
            json::Quote(ns) + R"(,"name":)" + json::Quote(name) + R"(,"version":)" + json::Quote(all[size_t(i)]) +
            "}}";
  }
  return R"({"data":[)" + data + R"(],"meta":{"pagination":{"current-page":)" + std::to_string(page) +
         R"(,"prev-page":)" + number(page - 1) + R"(,"next-page":)" + number(page < pages ? page + 1 : 0) +
         R"(,"total-count":)" + std::to_string(total) + R"(,"total-pages":)" + std::to_string(pages) + "}}}";
}

errors::Result<std::unique_ptr<ComponentRegistry>> ComponentRegistry::Start() {
  auto server = Server::Start({.tls = true});
  if (!server.ok()) return server.error();
  std::unique_ptr<ComponentRegistry> reg(new ComponentRegistry());
  reg->server_ = std::move(*server);
  reg->server_->Script("/.well-known/zorvath.json",
                       {JSON(std::string(R"({"components.v3":")") + kBasePath + "\"}")});
  return reg;
}

std::string ComponentRegistry::Host() const { return "localhost:" + std::to_string(server_->Port()); }

std::string ComponentRegistry::URL() const { return "https://" + Host(); }

std::string ComponentRegistry::VersionsPath(const std::string& ns, const std::string& name) {
  return std::string(kBasePath) + ns + "/" + name + "/versions";
}

std::string ComponentRegistry::DownloadPath(const std::string& ns, const std::string& name,
                                            const std::string& version) {
  return std::string(kBasePath) + ns + "/" + name + "/" + version + "/download";
}

void ComponentRegistry::Publish(const std::string& ns, const std::string& name, std::vector<std::string> versions) {
  server_->Handle(VersionsPath(ns, name), [ns, name, versions = std::move(versions)](const Request& r) {
    auto q = url::ParseQuery(r.query);
    url::Values values = q.ok() ? *q : url::Values();
    // Both values are raised to at least 1, which keeps ComponentVersionsPage from dividing by
    // zero. A query that does not parse gives page 1 with size 10.
    const int page = std::max(1, queryInt(values, "page[number]", 1));
    const int size = std::max(1, queryInt(values, "page[size]", 10));
    return JSON(ComponentVersionsPage(ns, name, versions, page, size));
  });
}

void ComponentRegistry::Download(const std::string& ns, const std::string& name, const std::string& version,
                                 std::string location) {
  Reply r;
  r.status = 204;
  r.headers = {{"X-Zorvath-Get", std::move(location)}};
  server_->Script(DownloadPath(ns, name, version), {r});
}

}  // namespace httpserver
