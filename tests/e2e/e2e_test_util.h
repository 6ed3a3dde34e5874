// Where the end-to-end tests find the built programs, and how they are run.
#pragma once

#include <cstdlib>
#include <string>

namespace e2e::testutil {

inline std::string buildDir() {
  const char* b = std::getenv("ZV_BUILD_DIR");
  return b != nullptr ? b : "";
}
inline std::string zvstacks() { return buildDir() + "/zvstacks"; }
inline std::string zvhostBin() { return buildDir() + "/tools/zvhost/zvhost"; }
inline std::string testPlugin() { return buildDir() + "/tests/e2e/zvtestplugin"; }

// With ZV_E2E_MUX=1 every test runs with gRPC multiplexing on.
inline bool muxOn() {
  const char* m = std::getenv("ZV_E2E_MUX");
  return m != nullptr && std::string(m) == "1";
}
inline std::string muxEnv() { return muxOn() ? "PLUGIN_MULTIPLEX_GRPC=true" : "PLUGIN_MULTIPLEX_GRPC="; }

}  // namespace e2e::testutil
