// A component registry for tests, on an HTTPS Server: the discovery
// document of its host names the service "components.v3", whose version
// lists and download answers it serves from what the test published.
//
//   auto reg = httpserver::ComponentRegistry::Start().value();
//   reg->Publish("acme", "net", {"1.0.0", "1.1.0"});
//   reg->Download("acme", "net", "1.1.0", "git::https://example.com/net.git?ref=v1.1.0");
//   // the client under test trusts reg->server().CAFile() and asks for
//   // components of the host reg->Host(), "localhost:PORT"
//   auto asked = reg->server().RequestsTo(reg->VersionsPath("acme", "net"));
//
// Version lists are served as the request's "page[number]" and
// "page[size]" ask (the first page of 10 without them), with the paging
// record of the service in "meta"."pagination". Anything else a test needs
// (failures, redirects, odd bodies) it scripts on server() for the path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "tests/httpserver/httpserver.h"

namespace httpserver {

class ComponentRegistry {
 public:
  // The service's base path.
  static constexpr const char* kBasePath = "/api/registry/components/v3/";

  static errors::Result<std::unique_ptr<ComponentRegistry>> Start();

  // "localhost:PORT": the host components name, and the one its
  // certificate is good for.
  std::string Host() const;
  // "https://localhost:PORT".
  std::string URL() const;
  // The paths of one component's version list and of one version's download.
  static std::string VersionsPath(const std::string& ns, const std::string& name);
  static std::string DownloadPath(const std::string& ns, const std::string& name, const std::string& version);

  // The versions of a component, in the order they are listed.
  void Publish(const std::string& ns, const std::string& name, std::vector<std::string> versions);
  // A download answer of status 204 whose "X-Zorvath-Get" is location.
  void Download(const std::string& ns, const std::string& name, const std::string& version, std::string location);

  Server& server() { return *server_; }

 private:
  ComponentRegistry() = default;
  std::unique_ptr<Server> server_;
};

// One page of a version list as the registry answers it: the versions
// [first, first + size) of all, numbered page of pages.
std::string ComponentVersionsPage(const std::string& ns, const std::string& name,
                                  const std::vector<std::string>& all, int page, int size);

}  // namespace httpserver
