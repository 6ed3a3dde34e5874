#include "lib/zve/gha_installation.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadInstallationID = errors::New("invalid value for GitHub App installation ID");

class gHAInstallations : public zve::GHAInstallations {
 public:
  explicit gHAInstallations(const Client& c) : client(c) {}

  errors::Result<GHAInstallationList> List(const context::Context& ctx,
                                           const GHAInstallationListOptions* options) override {
    return op(client, ctx, "GET", "github-app/installations").options(options).send<GHAInstallationList>();
  }
  errors::Result<GHAInstallation> Read(const context::Context& ctx, const std::string& installationID) override {
    return op(client, ctx, "GET", "github-app/installation/%s")
        .id(installationID, kBadInstallationID)
        .send<GHAInstallation>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::GHAInstallations> newGHAInstallations(const Client& c) {
  return std::make_unique<gHAInstallations>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(GHAInstallation, "zve.GHAInstallation",
    JSONAPI_FIELD(ID, .jsonapi = "primary,github-app-installations"),
    JSONAPI_FIELD(IconURL, .jsonapi = "attr,icon-url"),
    JSONAPI_FIELD(InstallationID, .jsonapi = "attr,installation-id"),
    JSONAPI_FIELD(InstallationType, .jsonapi = "attr,installation-type"),
    JSONAPI_FIELD(InstallationURL, .jsonapi = "attr,installation-url"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

JSONAPI_RECORD_OUT_OF_LINE(GHAInstallationList, "zve.GHAInstallationList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(GHAInstallationListOptions, "zve.GHAInstallationListOptions", JSONAPI_BASE(ListOptions));

}  // namespace zve
