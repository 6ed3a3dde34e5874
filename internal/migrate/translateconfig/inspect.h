// What the translation of a workspace's root module into a stack knows of
// the module: its input variables, provider requirements, provider
// configurations (with the source text of their bodies), outputs, and
// whether it declares a backend or a cloud block. InspectRootModule reads
// the module once; every later step of the translation reads the result.
//
// Example:
//   auto [insp, diags] = translateconfig::InspectRootModule(sourceDir);
//   if (diags.HasErrors()) return report(diags);  // insp may still be there
//   for (const auto& v : insp->Variables) if (v.IsRequired()) ...
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/pos.h"
#include "platform/dynval/value.h"

namespace translateconfig {

// One `variable` block.
struct Variable {
  std::string Name{};
  std::string Type{};     // the `type` argument's text; empty when absent
  std::string Default{};  // the `default` argument's text; empty when absent
  bool HasDefault = false;  // a `default` argument is there, whatever it holds (null too)
  // The default's value, evaluated without context; none when there is no
  // default or it is not a wholly known constant.
  std::optional<dynval::Value> DefaultValue{};
  std::string Description{};  // empty unless a static string
  bool Sensitive = false;     // `sensitive` is the boolean true
  vexl::Range DeclRange{};

  bool IsRequired() const { return !HasDefault; }
};

// One entry of a `required_providers` block.
struct RequiredProvider {
  std::string Name{};                // the provider's local name
  std::string Source{};              // empty unless a static string
  std::string VersionConstraints{};  // empty unless a static string
  std::vector<std::string> ConfigurationAliases{};  // "name.alias", in element order
  vexl::Range DeclRange{};                          // the whole entry
};

// One `provider` block.
struct ProviderConfig {
  std::string Name{};
  std::string Alias{};  // empty unless a static string
  vexl::Range DeclRange{};
  // The source text between the braces, trimmed; empty for a block of a
  // JSON-syntax file and for an empty body.
  std::string BodySrc{};
  // The block is written in the JSON syntax: its settings are not copied.
  bool JSON = false;
  // The names of the input variables its settings refer to (var.<name>),
  // sorted, each once; the top-level `alias` argument is not looked at.
  std::vector<std::string> VariableRefs{};
};

// One `output` block.
struct Output {
  std::string Name{};
  std::string Description{};  // empty unless a static string
  bool HasDescription = false;
  bool Sensitive = false;
  bool Ephemeral = false;
  vexl::Range DeclRange{};
};

using AliasMap = std::map<std::string, std::vector<std::string>>;

// Built once by InspectRootModule and only read afterwards. Every list is
// in the order of the module's files (by name) and of the blocks in each;
// the entries of one `required_providers` block are sorted by name.
struct Inspection {
  std::vector<Variable> Variables{};
  std::vector<RequiredProvider> RequiredProviders{};
  std::vector<ProviderConfig> ProviderConfigs{};
  std::vector<Output> Outputs{};
  bool HasBackend = false;     // a `backend` block inside a `zorvath` block
  bool HasCloudBlock = false;  // a `cloud` block inside a `zorvath` block

  // Per provider name, the sorted aliases of its aliased configurations;
  // none when no configuration has an alias.
  std::optional<AliasMap> AliasesByProvider() const;
};

// The same for a caller that may hold no inspection: none gives none.
std::optional<AliasMap> AliasesByProvider(const Inspection* insp);

// Reads the ".zv" and ".zv.json" files of dir (override files are skipped
// with a warning each). Directory problems and files that do not parse
// give errors and no inspection, all broken files reported; problems inside
// a block leave that block out and come back as errors beside the
// inspection.
std::pair<std::shared_ptr<const Inspection>, diagnostics::Diagnostics> InspectRootModule(const std::string& dir);

// ---- used by InspectRootModule and by its tests; not for other callers ----

// Every parsed file's name (its full path) and source bytes.
using sourceFiles = std::map<std::string, std::shared_ptr<const std::string>>;

// Adds what the file declares to insp; a file whose top level does not
// decode adds nothing.
vexl::Diagnostics inspectFile(Inspection& insp, const vexl::File& file, const sourceFiles& sources);

// A static string's value (escapes resolved, no quotes); else the
// expression's source text; else empty.
std::string exprSourceText(const vexl::Expression& expr, const sourceFiles& sources);
// The value of a known, non-null string; empty for anything else.
std::string staticStringValue(const vexl::Expression& expr);
// Whether the expression is the boolean true (the string "true" is not).
bool isTrueLiteral(const vexl::Expression& expr);
// The trimmed text between a native body's braces; empty for a JSON body.
std::string providerBodySrc(const vexl::Body& body, const sourceFiles& sources);

}  // namespace translateconfig
