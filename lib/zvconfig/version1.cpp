// The version-1 reading of a module directory: the fallback for a
// directory that the current syntax could not read. It reads fewer facts
// and stops at the first problem; its diagnostics only decide whether its
// module is taken, so their texts never reach a user.
#include <utility>

#include "lib/vexl1/decode.h"
#include "lib/vexl1/parse.h"
#include "lib/zvconfig/load.h"
#include "platform/text/format.h"

namespace zvconfig {

namespace ast = vexl1::ast;

// The records the blocks' bodies decode into.
struct ZorvathBlock {
  std::string RequiredVersion;
  vexl1::Value RequiredProviders;
  std::vector<std::string> Fields;
};
VEXL1_RECORD(ZorvathBlock, VEXL1_FIELD(RequiredVersion, "required_version"),
             VEXL1_FIELD(RequiredProviders, "required_providers"), VEXL1_FIELD(Fields, ",decodedFields"));

struct VariableBlock {
  std::string Type;
  vexl1::Value Default;
  std::string Description;
  std::vector<std::string> Fields;
};
VEXL1_RECORD(VariableBlock, VEXL1_FIELD(Type, "type"), VEXL1_FIELD(Default, ""), VEXL1_FIELD(Description, ""),
             VEXL1_FIELD(Fields, ",decodedFields"));

struct OutputBlock {
  std::string Description;
  bool Sensitive = false;
};
VEXL1_RECORD(OutputBlock, VEXL1_FIELD(Description, ""), VEXL1_FIELD(Sensitive, ""));

struct ProviderBlock {
  std::string Version;
};
VEXL1_RECORD(ProviderBlock, VEXL1_FIELD(Version, ""));

struct ResourceBlock {
  std::string Provider;
};
VEXL1_RECORD(ResourceBlock, VEXL1_FIELD(Provider, ""));

struct ModuleBlock {
  std::string Source;
  std::string Version;
};
VEXL1_RECORD(ModuleBlock, VEXL1_FIELD(Source, ""), VEXL1_FIELD(Version, ""));

namespace {

// The text of a label. Labels are identifiers or strings; a string that
// does not unquote fails here.
errors::Result<std::string> labelText(const ast::ObjectKey& key) {
  auto v = key.Token.Value();
  if (!v.ok()) return v.error();
  if (auto* s = std::get_if<std::string>(&*v)) return std::move(*s);
  return text::Errorf("label %s is not a string", key.Token.Text);
}

// A decoded generic value as the inspector's, integers kept.
Value fromLegacy(const vexl1::Value& v) {
  struct visitor {
    Value operator()(std::monostate) const { return Value{}; }
    Value operator()(int64_t n) const { return Value{n}; }
    Value operator()(double d) const { return Value{d}; }
    Value operator()(bool b) const { return Value{b}; }
    Value operator()(const std::string& s) const { return Value{s}; }
    Value operator()(const vexl1::Value::Map& m) const { return Value{mapOf(m)}; }
    Value operator()(const vexl1::Value::List& l) const {
      Value::List out;
      out.reserve(l.size());
      for (const auto& e : l) out.push_back(fromLegacy(e));
      return Value{std::move(out)};
    }
    Value operator()(const vexl1::Value::MapList& l) const {
      Value::List out;
      out.reserve(l.size());
      for (const auto& m : l) out.push_back(Value{mapOf(m)});
      return Value{std::move(out)};
    }
    static Value::Map mapOf(const vexl1::Value::Map& m) {
      Value::Map out;
      for (const auto& [k, e] : m) out.emplace(k, fromLegacy(e));
      return out;
    }
  };
  return std::visit(visitor{}, v.v);
}

// A variable's default. An object arrives as a list of maps, one per
// item; it becomes one map, a later entry replacing an earlier one.
Value version1Default(const vexl1::Value& v) {
  const auto* maps = std::get_if<vexl1::Value::MapList>(&v.v);
  if (maps == nullptr) return fromLegacy(v);
  Value::Map merged;
  for (const auto& m : *maps) {
    for (const auto& [k, e] : m) merged[k] = fromLegacy(e);
  }
  return Value{std::move(merged)};
}

// A labelled block kind and its failure texts (each with the block's
// position first).
struct blockKind {
  std::string_view keyword;
  size_t labels;
  std::string_view wrongLabels;  // the labels are not exactly `labels`
  std::string_view invalid;      // a label or the body does not decode
};

constexpr blockKind kVariable{"variable", 1, "variable block at %s has no label", "invalid variable block at %s: %s"};
constexpr blockKind kOutput{"output", 1, "output block at %s has no label", "invalid output block at %s: %s"};
constexpr blockKind kResource{"resource", 2, "resource block at %s has wrong label count",
                              "invalid resource block at %s: %s"};
constexpr blockKind kData{"data", 2, "resource block at %s has wrong label count", "invalid resource block at %s: %s"};
constexpr blockKind kModule{"module", 1, "module block at %s has no label", "module block at %s: %s"};
constexpr blockKind kProvider{"provider", 1, "provider block at %s has no label", "invalid provider block at %s: %s"};

// The items of one kind that carry labels, JSON flattening undone down to
// the kind's labels.
std::vector<std::shared_ptr<ast::ObjectItem>> labelled(const ast::ObjectList& root, const blockKind& kind) {
  auto items = root.Filter({kind.keyword})->Children()->Items;
  for (auto& item : items) unwrapLegacyVEXLObjectKeysFromJSON(*item, kind.labels);
  return items;
}

// The labels of one block, with its body decoded into block.
template <class Block>
errors::Result<std::vector<std::string>> readBlock(const ast::ObjectItem& item, const blockKind& kind, Block& block) {
  const std::string at = item.Pos().String();
  if (item.Keys.size() != kind.labels) return text::Errorf(kind.wrongLabels, at);
  std::vector<std::string> labels;
  for (const auto& key : item.Keys) {
    auto label = labelText(*key);
    if (!label.ok()) return text::Errorf(kind.invalid, at, label.error());
    labels.push_back(std::move(*label));
  }
  if (auto err = vexl1::DecodeObject(&block, item.Val); !err.ok()) return text::Errorf(kind.invalid, at, err);
  return labels;
}

// Reads what one file declares into mod; the first problem ends it.
class fileReader {
 public:
  // root and mod must outlive the reader.
  fileReader(const ast::ObjectList& root, std::string path, Module& mod)
      : root_(root), path_(std::move(path)), mod_(mod) {}

  errors::Error read() {
    for (auto step : {&fileReader::zorvath, &fileReader::variables, &fileReader::outputs, &fileReader::managed,
                      &fileReader::data, &fileReader::modules, &fileReader::providers}) {
      if (auto err = (this->*step)(); !err.ok()) return err;
    }
    return nullptr;
  }

 private:
  SourcePos pos(const ast::ObjectItem& item) const { return sourcePosLegacyVEXL(item.Pos(), path_); }

  errors::Error zorvath() {
    auto blocks = root_.Filter({"zorvath"});
    for (auto item : blocks->Items) {
      // A labelled block, or a flattened JSON object: the item itself is
      // the body's only entry.
      if (!item->Keys.empty()) {
        auto wrapped = std::make_shared<ast::ObjectItem>();
        auto obj = std::make_shared<ast::ObjectType>();
        obj->List = std::make_shared<ast::ObjectList>();
        obj->List->Add(std::move(item));
        wrapped->Val = std::move(obj);
        item = std::move(wrapped);
      }
      ZorvathBlock block;
      if (auto err = vexl1::DecodeObject(&block, item->Val); !err.ok()) return text::Errorf("zorvath block: %s", err);
      for (const auto& f : block.Fields) {
        if (f == "RequiredProviders") return errors::New("zorvath.required_providers must not exist");
      }
      if (!block.RequiredVersion.empty()) mod_.RequiredCore.push_back(block.RequiredVersion);
    }
    return nullptr;
  }

  errors::Error variables() {
    for (const auto& item : labelled(root_, kVariable)) {
      VariableBlock block;
      auto labels = readBlock(*item, kVariable, block);
      if (!labels.ok()) return labels.error();
      const std::string& name = labels->front();
      Variable v{.Name = name, .Type = block.Type, .Description = block.Description};
      v.Default = version1Default(block.Default);
      v.Required = v.Default.IsNull();
      v.Pos = pos(*item);
      if (!mod_.Variables.emplace(name, std::move(v)).second) {
        return text::Errorf("duplicate variable block for %q", name);
      }
    }
    return nullptr;
  }

  errors::Error outputs() {
    for (const auto& item : labelled(root_, kOutput)) {
      OutputBlock block;
      auto labels = readBlock(*item, kOutput, block);
      if (!labels.ok()) return labels.error();
      const std::string& name = labels->front();
      Output o{.Name = name, .Description = block.Description, .Sensitive = block.Sensitive, .Pos = pos(*item)};
      if (!mod_.Outputs.emplace(name, std::move(o)).second) return text::Errorf("duplicate output block for %q", name);
    }
    return nullptr;
  }

  errors::Error managed() { return resources(kResource, ResourceMode::Managed, mod_.ManagedResources); }
  errors::Error data() { return resources(kData, ResourceMode::Data, mod_.DataResources); }

  errors::Error resources(const blockKind& kind, ResourceMode mode, std::map<std::string, Resource>& into) {
    for (const auto& item : labelled(root_, kind)) {
      ResourceBlock block;
      auto labels = readBlock(*item, kind, block);
      if (!labels.ok()) return labels.error();
      const std::string& type = (*labels)[0];
      // "name.alias"; a text that begins with the dot keeps the type's
      // default name.
      ProviderRef provider{.Name = block.Provider};
      if (size_t dot = block.Provider.find('.'); dot != std::string::npos) {
        provider = ProviderRef{block.Provider.substr(0, dot), block.Provider.substr(dot + 1)};
      }
      if (provider.Name.empty()) provider.Name = resourceTypeDefaultProviderName(type);
      Resource r{.Mode = mode, .Type = type, .Name = (*labels)[1], .Provider = std::move(provider), .Pos = pos(*item)};
      std::string key = r.MapKey();
      if (!into.emplace(key, std::move(r)).second) return text::Errorf("duplicate resource block for %q", key);
    }
    return nullptr;
  }

  errors::Error modules() {
    for (const auto& item : labelled(root_, kModule)) {
      ModuleBlock block;
      auto labels = readBlock(*item, kModule, block);
      if (!labels.ok()) return labels.error();
      const std::string& name = labels->front();
      ModuleCall call{.Name = name, .Source = block.Source, .Version = block.Version, .Pos = pos(*item)};
      // An override without a source keeps the call's earlier one.
      if (auto prev = mod_.ModuleCalls.find(name); prev != mod_.ModuleCalls.end() && call.Source.empty()) {
        call.Source = prev->second.Source;
      }
      mod_.ModuleCalls[name] = std::move(call);
    }
    return nullptr;
  }

  errors::Error providers() {
    for (const auto& item : labelled(root_, kProvider)) {
      ProviderBlock block;
      auto labels = readBlock(*item, kProvider, block);
      if (!labels.ok()) return labels.error();
      // A requirement only: the version-1 reading records no configuration.
      auto& req = mod_.RequiredProviders[labels->front()];
      if (!block.Version.empty()) req.VersionConstraints.push_back(block.Version);
    }
    return nullptr;
  }

  const ast::ObjectList& root_;
  const std::string path_;
  Module& mod_;
};

}  // namespace

std::pair<std::optional<Module>, Diagnostics> loadModuleLegacyVEXL(const FS& fs, const std::string& dir) {
  Module mod = NewModule(dir);
  auto [paths, listDiags] = dirFiles(fs, dir);
  if (listDiags.HasErrors()) return {std::move(mod), diagnosticsVEXL(listDiags)};
  for (const auto& path : paths) {
    auto src = fs.ReadFile(path);
    if (!src.ok()) return {std::move(mod), diagnosticsErrorf("Error reading %s: %s", path, src.error())};
    auto file = vexl1::Parse(*src);
    if (!file.ok()) return {std::move(mod), diagnosticsErrorf("Error parsing %s: %s", path, file.error())};
    const auto* root = ast::as<ast::ObjectList>((*file)->Node.get());
    if (root == nullptr) return {std::move(mod), diagnosticsErrorf("Error parsing %s: no root object", path)};
    if (auto err = fileReader(*root, path, mod).read(); !err.ok()) return {std::nullopt, diagnosticsError(err)};
  }
  return {std::move(mod), Diagnostics{}};
}

SourcePos sourcePosLegacyVEXL(const vexl1::token::Pos& pos, const std::string& path) {
  return SourcePos{pos.Filename.empty() ? path : pos.Filename, pos.Line};
}

void unwrapLegacyVEXLObjectKeysFromJSON(ast::ObjectItem& item, size_t keys) {
  if (item.Keys.size() <= keys || !item.Keys.front()->Token.JSON) return;
  while (item.Keys.size() > keys) {
    auto inner = std::make_shared<ast::ObjectItem>();
    inner->Keys.push_back(std::move(item.Keys.back()));
    item.Keys.pop_back();
    inner->Val = std::move(item.Val);
    auto obj = std::make_shared<ast::ObjectType>();
    obj->List = std::make_shared<ast::ObjectList>();
    obj->List->Add(std::move(inner));
    item.Val = std::move(obj);
  }
}

std::optional<std::pair<Module, Diagnostics>> loadModuleVersion1(const FS& fs, const std::string& dir) {
  auto [mod, diags] = loadModuleLegacyVEXL(fs, dir);
  if (!mod.has_value() || diags.HasErrors()) return std::nullopt;
  return std::pair{std::move(*mod), std::move(diags)};
}

}  // namespace zvconfig
