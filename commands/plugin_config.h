// The plugin configuration the host sends with each call as request
// metadata.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace commands {

// gRPC request metadata: lower-case key -> values.
using Metadata = std::map<std::string, std::vector<std::string>>;

struct ZorvathPluginConfig {
  std::string Address;            // "zvc-address"
  std::string BasePath;           // "zvc-base-path"
  std::string DisplayHostname;    // "zvc-display-hostname"
  std::string Token;              // "zvc-token"
  std::string ZorvathBinaryPath;  // "zorvath-binary-path"
  int64_t TerminalWidth = 80;     // "terminal-width"; 80 when absent or not a decimal integer
  // "terminal-output": whether the host's standard output is a terminal
  // ("true" or "false"); unknown when absent or anything else. The live
  // views run only on a terminal.
  std::optional<bool> TerminalOutput;
  std::string OrganizationName;   // "zvc-organization"
  std::string ProjectName;        // "zvc-project"
  std::string StackName;          // "zvc-stack"
};

// Each field takes the first value of its key; a missing key (or one
// without values) gives "".
ZorvathPluginConfig NewZorvathPluginConfig(const Metadata& md);

// The first value of key, or "".
std::string firstVal(const Metadata& md, const std::string& key);

}  // namespace commands
