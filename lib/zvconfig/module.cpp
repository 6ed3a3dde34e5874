/*
 * Holds the helpers of the module summary: keys and default names, conversion of language
 * diagnostics and errors into module diagnostics, and the rendering of a Module as JSON text.
 * MarshalModule calls ToJSON, which builds the document from the small per-type functions above it
 * and hands the tree to the JSON writer. Nothing here changes the module it is given. Keys appear
 * in the order they are appended, so moving a line in these functions changes the output text.
 */
#include "lib/zvconfig/module.h"

#include "platform/text/format.h"

namespace zvconfig {

std::string Resource::MapKey() const {
  // The prefix keeps a data resource apart from a managed one with the same type and name:
  // "data.net_host.a" against "net_host.a".
  if (Mode == ResourceMode::Data) return text::Sprintf("data.%s.%s", Type, Name);
  return text::Sprintf("%s.%s", Type, Name);
}

// False for an empty list and for one that holds only warnings.
bool Diagnostics::HasErrors() const {
  for (const auto& d : *this) {
    if (d.Severity == DiagSeverity::Error) return true;
  }
  return false;
}

Module NewModule(std::string dir) {
  Module m;
  m.Path = std::move(dir);
  return m;
}

std::string resourceTypeDefaultProviderName(std::string_view resourceType) {
  auto under = resourceType.find('_');
  // "net_subnet_group" gives "net", cut at the first underscore, and "net" gives itself. A type
  // that starts with an underscore gives an empty name.
  return std::string(under == std::string_view::npos ? resourceType : resourceType.substr(0, under));
}

// Keeps the start line only; the end of the range is dropped. The file name is copied into a
// string of its own, so the result does not depend on the range.
SourcePos sourcePosVEXL(const vexl::Range& r) { return SourcePos{std::string(r.Filename), r.Start.Line}; }

Diagnostics diagnosticsVEXL(const vexl::Diagnostics& diags) {
  Diagnostics out;
  out.reserve(diags.size());
  for (const auto& d : diags) {
    Diagnostic nd;
    // The language knows errors and warnings; an entry of neither kind
    // counts as an error, so that it is not lost as harmless.
    nd.Severity = d->Severity == vexl::DiagWarning ? DiagSeverity::Warning : DiagSeverity::Error;
    nd.Summary = d->Summary;
    nd.Detail = d->Detail;
    if (d->Subject) nd.Pos = sourcePosVEXL(*d->Subject);
    out.push_back(std::move(nd));
  }
  return out;
}

Diagnostics diagnosticsError(const errors::Error& err) {
  Diagnostics out;
  // An error carries only its text here, so the detail stays empty and there is no position.
  out.push_back(Diagnostic{DiagSeverity::Error, err.Text(), "", std::nullopt});
  return out;
}

namespace {

json::Value posJSON(const SourcePos& p) {
  json::Value::Object o;
  o.emplace_back("filename", p.Filename);
  // int64_t is plain long on some platforms, so the cast settles which integer type reaches the
  // JSON value.
  o.emplace_back("line", static_cast<long long>(p.Line));
  return json::Value(std::move(o));
}

json::Value valueJSON(const Value& v) {
  // One overload for each alternative of the variant; std::visit does not compile if a new
  // alternative is left without a match. Lists and maps call valueJSON again for their elements,
  // so the recursion goes as deep as the value is nested.
  struct Visitor {
    json::Value operator()(std::monostate) const { return json::Value(); }
    json::Value operator()(bool b) const { return json::Value(b); }
    // Integers keep their own overload because a double cannot hold every whole number above 2^53
    // exactly.
    json::Value operator()(int64_t n) const { return json::Value(static_cast<long long>(n)); }
    json::Value operator()(double d) const { return json::Value(d); }
    json::Value operator()(const std::string& s) const { return json::Value(s); }
    json::Value operator()(const Value::List& l) const {
      json::Value::Array a;
      for (const auto& e : l) a.push_back(valueJSON(e));
      return json::Value(std::move(a));
    }
    json::Value operator()(const Value::Map& m) const {
      json::Value::Object o;
      for (const auto& [k, e] : m) o.emplace_back(k, valueJSON(e));
      return json::Value(std::move(o));
    }
  };
  return std::visit(Visitor{}, v.v);
}

void putText(json::Value::Object& o, const char* key, const std::string& s) {
  // An empty text leaves its key out, so a reader of the JSON cannot tell an empty field from one
  // that was never set.
  if (!s.empty()) o.emplace_back(key, s);
}

json::Value refJSON(const ProviderRef& r) {
  json::Value::Object o;
  o.emplace_back("name", r.Name);
  putText(o, "alias", r.Alias);
  return json::Value(std::move(o));
}

json::Value stringsJSON(const std::vector<std::string>& list) {
  json::Value::Array a;
  for (const auto& s : list) a.emplace_back(s);
  return json::Value(std::move(a));
}

// Applies f to each value and keeps the map's keys. std::map iterates in key order, so equal
// modules give the same order whatever order their entries were added in.
template <class T, class F>
json::Value mapJSON(const std::map<std::string, T>& m, F f) {
  json::Value::Object o;
  for (const auto& [k, e] : m) o.emplace_back(k, f(e));
  return json::Value(std::move(o));
}

json::Value resourceJSON(const Resource& r) {
  json::Value::Object o;
  // Any mode other than Data is written as "managed".
  o.emplace_back("mode", r.Mode == ResourceMode::Data ? "data" : "managed");
  o.emplace_back("type", r.Type);
  o.emplace_back("name", r.Name);
  o.emplace_back("provider", refJSON(r.Provider));
  o.emplace_back("pos", posJSON(r.Pos));
  return json::Value(std::move(o));
}

}  // namespace

json::Value ToJSON(const Module& m) {
  json::Value::Object o;
  o.emplace_back("path", m.Path);
  // The maps for variables, outputs, required providers, resources and module calls are written
  // even when empty. Core versions, provider configurations and diagnostics are left out when
  // there are none.
  o.emplace_back("variables", mapJSON(m.Variables, [](const Variable& v) {
                   json::Value::Object vo;
                   vo.emplace_back("name", v.Name);
                   putText(vo, "type", v.Type);
                   putText(vo, "description", v.Description);
                   // Written even when the variable has no default, unlike the optional texts
                   // around it.
                   vo.emplace_back("default", valueJSON(v.Default));
                   // Written whether true or false, while "sensitive" appears only when true.
                   vo.emplace_back("required", v.Required);
                   if (v.Sensitive) vo.emplace_back("sensitive", true);
                   putText(vo, "deprecated", v.Deprecated);
                   vo.emplace_back("pos", posJSON(v.Pos));
                   return json::Value(std::move(vo));
                 }));
  o.emplace_back("outputs", mapJSON(m.Outputs, [](const Output& out) {
                   json::Value::Object oo;
                   oo.emplace_back("name", out.Name);
                   putText(oo, "description", out.Description);
                   if (out.Sensitive) oo.emplace_back("sensitive", true);
                   putText(oo, "deprecated", out.Deprecated);
                   oo.emplace_back("pos", posJSON(out.Pos));
                   putText(oo, "type", out.Type);
                   return json::Value(std::move(oo));
                 }));
  if (!m.RequiredCore.empty()) o.emplace_back("required_core", stringsJSON(m.RequiredCore));
  // A requirement with no source, versions or aliases becomes an empty object under its name. That
  // is how a provider known only from a resource shows up.
  o.emplace_back("required_providers", mapJSON(m.RequiredProviders, [](const ProviderRequirement& r) {
                   json::Value::Object ro;
                   putText(ro, "source", r.Source);
                   if (!r.VersionConstraints.empty()) ro.emplace_back("version_constraints", stringsJSON(r.VersionConstraints));
                   if (!r.ConfigurationAliases.empty()) {
                     json::Value::Array a;
                     for (const auto& ref : r.ConfigurationAliases) a.push_back(refJSON(ref));
                     ro.emplace_back("aliases", json::Value(std::move(a)));
                   }
                   return json::Value(std::move(ro));
                 }));
  if (!m.ProviderConfigs.empty()) {
    // The key tells configurations of one provider apart, as in "net" and "net.west"; the record
    // inside repeats the name and alias separately.
    o.emplace_back("provider_configs", mapJSON(m.ProviderConfigs, [](const ProviderConfig& c) {
                     json::Value::Object co;
                     co.emplace_back("name", c.Name);
                     putText(co, "alias", c.Alias);
                     return json::Value(std::move(co));
                   }));
  }
  o.emplace_back("managed_resources", mapJSON(m.ManagedResources, resourceJSON));
  o.emplace_back("data_resources", mapJSON(m.DataResources, resourceJSON));
  o.emplace_back("module_calls", mapJSON(m.ModuleCalls, [](const ModuleCall& c) {
                   json::Value::Object co;
                   co.emplace_back("name", c.Name);
                   // The source is written even when empty, whereas an empty version is left out.
                   co.emplace_back("source", c.Source);
                   putText(co, "version", c.Version);
                   co.emplace_back("pos", posJSON(c.Pos));
                   return json::Value(std::move(co));
                 }));
  if (!m.Diagnostics.empty()) {
    json::Value::Array a;
    // Diagnostics keep their list order, unlike the maps, which are sorted by key.
    for (const auto& d : m.Diagnostics) {
      json::Value::Object dobj;
      dobj.emplace_back("severity", d.Severity == DiagSeverity::Warning ? "warning" : "error");
      dobj.emplace_back("summary", d.Summary);
      putText(dobj, "detail", d.Detail);
      // Left out when the diagnostic has no position, so a "pos" key means that one was recorded.
      if (d.Pos) dobj.emplace_back("pos", posJSON(*d.Pos));
      a.emplace_back(std::move(dobj));
    }
    o.emplace_back("diagnostics", json::Value(std::move(a)));
  }
  return json::Value(std::move(o));
}

std::string MarshalModule(const Module& m) {
  auto out = json::MarshalIndent(ToJSON(m), "", "  ");
  // Every value in the document is finite and every text valid: the
  // writer cannot refuse it.
  if (!out.ok()) return "";
  // The writer's text gets its final line feed here; the empty string returned on failure has
  // none.
  return *out + "\n";
}

}  // namespace zvconfig
