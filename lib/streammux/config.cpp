/*
 * Builds the default session configuration and checks configurations, reporting only the first
 * broken rule.
 */
#include "lib/streammux/config.h"

#include <unistd.h>

#include "lib/streammux/const.h"

namespace streammux {

std::shared_ptr<Config> DefaultConfig() {
  auto c = std::make_shared<Config>();
  // Logger stays null, as VerifyConfig wants exactly one of the two. A caller who sets a Logger on
  // this configuration must clear LogOutput.
  c->LogOutput = std::make_shared<io::FdWriter>(STDERR_FILENO);
  return c;
}

errors::Error VerifyConfig(const Config& config) {
  if (config.AcceptBacklog <= 0) return errors::New("backlog must be positive");
  if (config.KeepAliveInterval <= Duration::zero()) return errors::New("keep-alive interval must be positive");
  if (config.MaxStreamWindowSize < initialStreamWindow)
    return text::Errorf("MaxStreamWindowSize must be larger than %d", initialStreamWindow);
  if (config.Clock == nullptr) return errors::New("a clock must be set");
  if (config.LogOutput && config.Logger) return errors::New("both Logger and LogOutput may not be set, select one");
  if (!config.LogOutput && !config.Logger) return errors::New("one of Logger or LogOutput must be set, select one");
  return nullptr;
}

}  // namespace streammux
