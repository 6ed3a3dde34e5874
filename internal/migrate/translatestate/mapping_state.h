// The resource instances of a workspace state file, with their module paths
// and instance keys, read in one streaming pass.
//
// Only resources[].module, mode, type, name and instances[].index_key are
// kept; everything else (attributes above all, which make up most of a
// state of many megabytes) is checked as JSON and dropped on the way.
//
// Example:
//   auto [instances, diags] = decodeStateResourceInstances(path, bytes);
//   if (diags.HasErrors()) return diags;
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "platform/dynval/value.h"

namespace translatestate {

struct stateResourceInstance {
  // The workspace address, as module.network.module.subnets["a"].aws_subnet.this[0].
  std::string SourceAddress;
  std::vector<std::string> ModuleNames;     // network, subnets
  std::vector<std::string> RawModuleSteps;  // module.network, module.subnets["a"]
  std::string ResourceKey;                  // type.name or data.type.name
  std::string InstanceSuffix;               // [0], ["a"] or empty
};

// One decoded "index_key" value; objects and arrays as their compact text.
struct stateIndexKey {
  enum Kind { Absent, Null, Bool, Integer, Unsigned, Float, String, Object, Array };
  Kind kind = Absent;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double floating = 0;
  std::string text{};  // String: the text; Float: the number as written; Object, Array: compact JSON
};

// Every instance that decoded without error, sorted by SourceAddress in
// byte order, and every problem met in file order.
std::pair<std::vector<stateResourceInstance>, diagnostics::Diagnostics> decodeStateResourceInstances(
    const std::string& path, std::string_view bytes);

// ---- pieces of the above, used by the tests ----

std::pair<std::string, diagnostics::Diagnostics> stateResourceKey(const std::string& mode, const std::string& type,
                                                                   const std::string& name);
struct stateModuleAddress {
  std::vector<std::string> ModuleNames;
  std::vector<std::string> RawSteps;
  diagnostics::Diagnostics Diags;
};
stateModuleAddress parseStateModuleAddress(const std::string& address);
std::pair<std::string, diagnostics::Diagnostics> traversalIndexSuffix(const dynval::Value& key);
std::pair<std::string, diagnostics::Diagnostics> stateInstanceSuffix(const stateIndexKey& key);
// The text in NFC as a quoted string literal of the configuration language.
std::string vexlQuotedString(std::string_view text);
// The name of a decoded JSON kind, as messages show it.
std::string_view stateIndexKeyKindName(stateIndexKey::Kind kind);

}  // namespace translatestate
