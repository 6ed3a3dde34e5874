// The summary of one module directory of the infrastructure tool: its input
// variables, outputs, version requirements, providers, resources and module
// calls, and the problems met while reading it. Nothing is evaluated beyond
// a few literal arguments.
//
// Example:
//   auto [mod, diags] = zvconfig::LoadModule("modules/network");
//   for (const auto& [key, res] : mod.ManagedResources) { ... }
//   if (diags.HasErrors()) { ... }  // mod is complete even then
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace zvconfig {

// A JSON-like value: what a variable's default holds. Numbers are doubles
// when they come from the current syntax; the version-1 reader also gives
// 64-bit integers.
struct Value {
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value>;
  std::variant<std::monostate, bool, int64_t, double, std::string, List, Map> v;

  bool IsNull() const { return v.index() == 0; }
  friend bool operator==(const Value&, const Value&) = default;
};

// Where something is defined: the file as it was read (directory joined
// with the file name) and the line, from 1; 0 when the line is not known.
struct SourcePos {
  std::string Filename{};
  int64_t Line = 0;
  friend bool operator==(const SourcePos&, const SourcePos&) = default;
};

struct Variable {
  std::string Name{};
  std::string Type{};  // the type constraint as written
  std::string Description{};
  Value Default{};  // null when there is none
  bool Required = false;
  bool Sensitive = false;
  std::string Deprecated{};
  SourcePos Pos{};
};

struct Output {
  std::string Name{};
  std::string Description{};
  bool Sensitive = false;
  std::string Deprecated{};
  SourcePos Pos{};
  std::string Type{};  // never filled by the loaders
};

struct ProviderRef {
  std::string Name{};   // the provider's local name
  std::string Alias{};  // may be empty
  friend bool operator==(const ProviderRef&, const ProviderRef&) = default;
};

struct ProviderRequirement {
  std::string Source{};  // the source address as written
  std::vector<std::string> VersionConstraints{};
  std::vector<ProviderRef> ConfigurationAliases{};
};

struct ProviderConfig {
  std::string Name{};
  std::string Alias{};
};

enum class ResourceMode : int32_t {
  Managed = 'M',
  Data = 'D',
};

struct Resource {
  ResourceMode Mode = ResourceMode::Managed;
  std::string Type{};
  std::string Name{};
  ProviderRef Provider{};  // the provider configuration the resource uses
  SourcePos Pos{};

  // "type.name", or "data.type.name" for a data resource.
  std::string MapKey() const;
};

struct ModuleCall {
  std::string Name{};
  std::string Source{};
  std::string Version{};
  SourcePos Pos{};
};

enum class DiagSeverity : int32_t {
  Error = 'E',
  Warning = 'W',
};

struct Diagnostic {
  DiagSeverity Severity = DiagSeverity::Error;
  std::string Summary{};
  std::string Detail{};
  std::optional<SourcePos> Pos{};
};

class Diagnostics : public std::vector<Diagnostic> {
 public:
  using std::vector<Diagnostic>::vector;
  bool HasErrors() const;
};

struct Module {
  std::string Path{};  // the directory the caller passed
  std::map<std::string, Variable> Variables{};
  std::map<std::string, Output> Outputs{};
  std::vector<std::string> RequiredCore{};  // one per required_version, in reading order
  std::map<std::string, ProviderRequirement> RequiredProviders{};
  std::map<std::string, ProviderConfig> ProviderConfigs{};  // "name" or "name.alias"
  std::map<std::string, Resource> ManagedResources{};       // by MapKey
  std::map<std::string, Resource> DataResources{};          // by MapKey
  std::map<std::string, ModuleCall> ModuleCalls{};
  zvconfig::Diagnostics Diagnostics{};
};

// A module of dir with every map empty.
Module NewModule(std::string dir);

// The provider a resource type belongs to when it names none: the part of
// the type before its first "_", or the whole type.
std::string resourceTypeDefaultProviderName(std::string_view resourceType);

// The diagnostics of the configuration language as module diagnostics:
// severity, summary, detail, and the file and start line of the subject.
Diagnostics diagnosticsVEXL(const vexl::Diagnostics& diags);
// One error diagnostic whose summary is the error's text.
Diagnostics diagnosticsError(const errors::Error& err);
// One error diagnostic from a formatted error text.
template <class... A>
Diagnostics diagnosticsErrorf(std::string_view format, const A&... args);

// The file and start line of a range.
SourcePos sourcePosVEXL(const vexl::Range& r);

// The module as a JSON document (maps as objects in key order; fields that
// are empty or false left out as the record's keys say). For tests and
// reviewers; nothing in the program stores it.
json::Value ToJSON(const Module& m);
// ToJSON indented by two blanks, with a final line feed.
std::string MarshalModule(const Module& m);

}  // namespace zvconfig

#include "platform/text/format.h"

template <class... A>
zvconfig::Diagnostics zvconfig::diagnosticsErrorf(std::string_view format, const A&... args) {
  return diagnosticsError(text::Errorf(format, args...));
}
