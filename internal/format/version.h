// The version views: the plugin's release version and the platform it was
// built for.
#pragma once

#include <memory>
#include <string>

#include "internal/format/view.h"

namespace format {

// The release version without surrounding white space ("1.4.0").
std::string PluginVersion();
// The build's operating system and processor architecture, "linux_amd64".
std::string Platform();

class VersionView {
 public:
  virtual ~VersionView() = default;
  virtual void Summary() = 0;
};

// The JSON view when json is set, else the human one.
std::unique_ptr<VersionView> NewVersionView(bool json, std::shared_ptr<View> view);

}  // namespace format
