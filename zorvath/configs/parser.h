// The program's own reader of a stack configuration.
//
// Starting from the stack directory, the reader reads every stack file
// (".zvcomponent.vexl", ".zvcomponent.json"), follows each `stack` and
// `component` block to the directory its source names, and there follows
// the `module` blocks of the module files (".zv", ".zv.json"), resolving
// every source that is not local through the local source bundle. It checks
// structure only: nothing is evaluated beyond the literal `source` and
// `version` strings, and blocks and arguments it does not name are ignored.
// Its main product is the diagnostics list; every file goes through the
// call's Files, which keeps it for the snippets of later diagnostics.
//
// Example:
//   configs::Parser parser(bundle, files, wd, wd);  // wd absolute
//   auto [stack, diags] = parser.ParseStack(*sourceaddrs::ParseFinalSource("./"));
//   // diags hold every problem found; the walk went on past each of them.
//
// The reader's own directory and file errors ("Failed to open configuration
// directory", "Incomplete source bundle", "Cyclic configuration reference"
// and the cache's "Failed to open configuration file") have no range when
// made; the first call block they travel up through gives them the range of
// its `source` argument. A Parser and what it reads belong to the task of
// its command call.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "internal/diagnostics/diagnostics.h"
#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/bundle.h"
#include "lib/vexl/body.h"
#include "lib/vexl/pos.h"
#include "lib/zvaddr/provider.h"
#include "platform/semver/semver.h"
#include "zorvath/configs/configs.h"

namespace configs {

// One provider requirement of a `required_providers` block.
struct RequiredProvider {
  vexl::Range Range;  // the local name
  zvaddr::Provider Source;
  vexl::Range SourceRange;  // the word `source`
  semver::Constraints Constraints;
  vexl::Range ConstraintsRange;  // the word `version`; empty without one
};

// Local provider name -> requirement.
using RequiredProviders = std::map<std::string, RequiredProvider>;

struct Module;
struct Stack;

struct ModuleCall {
  std::string Name;
  vexl::Range Range;  // the block's definition range
  std::shared_ptr<const configs::Module> Module;
};

// The module calls found in one module directory.
struct Module {
  std::map<std::string, ModuleCall> Modules;
};

struct StackCall {
  std::string Name;
  vexl::Range Range;
  std::shared_ptr<const configs::Stack> Stack;
};

struct ComponentCall {
  std::string Name;
  vexl::Range Range;
  std::shared_ptr<const configs::Module> Module;
};

// A stack file's or a stack directory's calls. The result for one file
// holds that file's last `required_providers` block; the result for a
// directory holds none (BuildRequiredProviders collects them).
struct Stack {
  configs::RequiredProviders RequiredProviders;
  std::map<std::string, StackCall> Stacks;
  std::map<std::string, ComponentCall> Components;
};

template <class T>
struct Parsed {
  std::shared_ptr<const T> Value;  // null when there is none
  diagnostics::Diagnostics Diags;
};

// What ParseSourceAndVersion read from a call block.
struct SourceAndVersion {
  sourceaddrs::Source Source;
  vexl::Range SourceRange;  // the whole `source` argument
  semver::Set Versions;
  bool ok = false;
};

// The arguments of a call block (a module or component call): `source`,
// required, and `version`; ParseSourceAndVersion reads what they decode to.
const vexl::BodySchema& CallSchema();

// The source and version of a call block's decoded arguments. Not ok, with
// no diagnostic of its own, when `source` is missing, is not a literal
// string or does not parse, when `version` is not a literal string or not a
// constraint list, or when a registry or component source has no `version`
// and requireVersion is set. Without `version` the set is All.
SourceAndVersion ParseSourceAndVersion(const vexl::Attributes& args, bool requireVersion);

class Parser {
 public:
  // bundle and files are never null. workingDirectory is the absolute
  // directory of the command; currentDirectory the directory being read.
  Parser(std::shared_ptr<const sourcebundle::Bundle> bundle, std::shared_ptr<Files> files,
         std::string workingDirectory, std::string currentDirectory);

  // Reads the directory of src as a stack. Each directory read must have a
  // stack file and a deployment file; a missing one is a sourceless error,
  // and the stack is still returned.
  Parsed<Stack> ParseStack(const sourceaddrs::FinalSource& src) const;

  // A parser for the directory of src: a bundle path made relative to the
  // working directory, any other path joined to this parser's directory.
  std::pair<std::optional<Parser>, diagnostics::Diagnostics> ChangeDirectory(
      const sourceaddrs::FinalSource& src) const;

  const std::string& currentDirectory() const { return currentDirectory_; }

  // ---- the steps of the walk, used by ParseStack and the tests ----
  Parsed<Stack> parseStackFile(const std::string& name) const;
  Parsed<StackCall> parseStackCall(const vexl::Block& block) const;
  Parsed<ComponentCall> parseComponentCall(const vexl::Block& block) const;
  Parsed<Module> parseModule(const sourceaddrs::FinalSource& src) const;
  Parsed<Module> parseModuleFile(const std::string& name) const;
  Parsed<ModuleCall> parseModuleCall(const vexl::Block& block) const;

 private:
  // The directories being read on the way down, one set per kind of walk.
  struct walk {
    std::set<std::string> stacks;
    std::set<std::string> modules;
  };

  // Reads a call block down to its final source and the diagnostics of
  // following it with follow (ParseStack or parseModule).
  template <class T>
  Parsed<T> parseCall(const vexl::Block& block, bool requireVersion,
                      const std::function<Parsed<T>(const sourceaddrs::FinalSource&)>& follow) const;

  std::shared_ptr<const sourcebundle::Bundle> bundle_;
  std::shared_ptr<Files> files_;
  std::string workingDirectory_;
  std::string currentDirectory_;
  std::shared_ptr<walk> walk_;
};

// The final source of src: a registry or component source gets the newest
// version of its package in the bundle that versions allows (the zero
// version and the error "Incomplete source bundle" when none does); local
// and remote sources are returned as they are.
std::pair<sourceaddrs::FinalSource, diagnostics::Diagnostics> getFinalSourceAddress(
    const sourceaddrs::Source& src, const semver::Set& versions, const sourcebundle::Bundle& bundle);

// The requirements of one `required_providers` body. Every diagnostic is a
// configuration-language error; a requirement with an error is not stored.
std::pair<RequiredProviders, vexl::Diagnostics> parseRequiredProviders(const vexl::Body& body);

// Called once per requirement, in byte order of the local name per block.
using ProviderCallback = std::function<void(const std::string& name, const RequiredProvider& req)>;

// Every requirement of every stack file of dir, files in name order.
diagnostics::Diagnostics FindProviders(const std::string& dir, Files& files, const ProviderCallback& fn);
// Every requirement of one parsed file.
diagnostics::Diagnostics FindProvidersInFile(const File& file, const ProviderCallback& fn);
// The requirements of all stack files of dir, merged: a local name defined
// twice is the error "Duplicate provider definitions" at the later one, and
// the earlier one stays.
std::pair<RequiredProviders, diagnostics::Diagnostics> BuildRequiredProviders(const std::string& dir, Files& files);

}  // namespace configs
