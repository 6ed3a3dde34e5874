// The progress of preparing a migrate manifest, as the preparation steps
// report it. The prepare-manifest views implement it; an absent observer
// is allowed and told nothing.
#pragma once

#include <string_view>

namespace preparemanifest {

class Observer {
 public:
  virtual ~Observer() = default;
  // The workspace's current state was written to statePath.
  virtual void StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                               std::string_view statePath) = 0;
  // The workspace may be migrated now.
  virtual void WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) = 0;
};

}  // namespace preparemanifest
