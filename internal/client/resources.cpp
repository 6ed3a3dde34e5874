/*
 * Implements resourceServices on one shared zve::Client. Workspace reads go through its Workspaces
 * service and state version reads through a request built with zve::op, while listing variables
 * fails at once without any request. Callers get the class through newResourceServices, as it is
 * local to this file.
 */
#include "internal/client/resources.h"

#include "lib/zve/op.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace client {

namespace {

class apiResources : public resourceServices {
 public:
  explicit apiResources(std::shared_ptr<const zve::Client> api) : api_(std::move(api)) {}

  errors::Result<std::shared_ptr<zve::Workspace>> ReadWorkspaceWithCurrentRun(const context::Context& ctx,
                                                                             const std::string& workspaceID) override {
    zve::WorkspaceReadOptions o;
    o.Include = {zve::WSIncludeOpt("current_run")};
    auto ws = api_->Workspaces->ReadByIDWithOptions(ctx, workspaceID, &o);
    // The error is passed on unchanged, and must be handled before the result is dereferenced
    // below.
    if (!ws.ok()) return ws.error();
    return std::make_shared<zve::Workspace>(std::move(*ws));
  }

  errors::Result<variablePage> ListVariables(const context::Context&, const std::string&, int) override {
    return errResourceUnavailable();
  }

  errors::Result<stateVersionRecord> ReadCurrentStateVersion(const context::Context& ctx,
                                                             const std::string& workspaceID) override {
    return zve::op(*api_, ctx, "GET", "workspaces/%s/current-state-version")
        .segment(workspaceID)
        .send<stateVersionRecord>();
  }

 private:
  // Shared ownership keeps the client alive as long as this object.
  std::shared_ptr<const zve::Client> api_;
};

}  // namespace

const errors::Error& errResourceUnavailable() {
  // Built once, on the first call, so the returned reference stays valid afterwards.
  static const errors::Error err = errors::New("the API client has no variables service");
  return err;
}

std::shared_ptr<resourceServices> newResourceServices(std::shared_ptr<const zve::Client> api) {
  return std::make_shared<apiResources>(std::move(api));
}

}  // namespace client
