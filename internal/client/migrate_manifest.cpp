/*
 * Builds migration manifests from workspaces and their variables, and converts them to and from
 * JSON. Reading parses the text first, then walks it through one table of fields per record,
 * nested records going through their own decoders; the first error ends the read. Writing builds
 * the JSON tree by hand, so a field added to a record needs an entry both in its table and in the
 * encoder. Null list entries survive a read and a write, while the constructors drop them.
 */
#include "internal/client/migrate_manifest.h"

#include <algorithm>
#include <functional>

#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "platform/json/json.h"
#include "platform/text/format.h"
#include "platform/unicode/fold.h"

namespace client {

// The manifest shares the caller's deployment records instead of copying them, so later changes to
// a record show in both. Null deployments are skipped.
std::shared_ptr<MigrateManifest> NewMigrateManifest(
    std::string sourceConfiguration, std::string stacksConfiguration,
    const std::vector<std::shared_ptr<MigrateManifestDeployment>>& deployments) {
  auto m = std::make_shared<MigrateManifest>();
  m->Version = 1;
  m->SourceConfiguration = std::move(sourceConfiguration);
  m->StacksConfiguration = std::move(stacksConfiguration);
  for (const auto& d : deployments) {
    if (!d) continue;
    // An empty ID counts as no ID, so the JSON gets null and not "". The reset acts on the shared
    // record, so the caller sees it too.
    if (d->WorkspaceID && d->WorkspaceID->empty()) d->WorkspaceID.reset();
    m->Deployments.push_back(d);
  }
  return m;
}

// Turns one workspace into a deployment. Inputs is set even when there are no variables, so it is
// written as an empty array and not as null; OIDC is left unset.
std::shared_ptr<MigrateManifestDeployment> NewMigrateManifestDeploymentFromWorkspace(
    const zve::Workspace& workspace, const std::vector<std::shared_ptr<zve::Variable>>& variables,
    std::string statePath, std::string stackStatePath) {
  auto d = std::make_shared<MigrateManifestDeployment>();
  d->Name = workspace.Name;
  d->WorkspaceID = workspace.ID;
  d->State = std::make_shared<MigrateManifestState>(MigrateManifestState{std::move(statePath), std::move(stackStatePath)});
  std::vector<std::shared_ptr<MigrateManifestInput>> inputs;
  for (const auto& v : variables) {
    // Dropping null variables here is what lets the sort below dereference its elements unchecked.
    if (v) inputs.push_back(std::make_shared<MigrateManifestInput>(NewMigrateManifestInputFromWorkspaceVariable(*v)));
  }
  // Sorting by key makes the order independent of how the variables were listed. Keys can
  // coincide, as when the environment variable "ZV_VAR_region" and another variable "region" both
  // give "region"; both are kept, and std::sort promises no order between them.
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a->Key < b->Key; });
  d->Inputs = std::move(inputs);
  return d;
}

MigrateManifestInput NewMigrateManifestInputFromWorkspaceVariable(const zve::Variable& variable) {
  constexpr std::string_view kEnvInputPrefix = "ZV_VAR_";
  MigrateManifestInput in;
  // Both conditions matter: an environment variable "ZV_VAR_region" becomes the input "region" in
  // the zve::CategoryZorvath category, while one named "PATH", or a prefixed key in another
  // category, keeps its key and category.
  if (variable.Category == zve::CategoryEnv && variable.Key.starts_with(kEnvInputPrefix)) {
    in.Key = variable.Key.substr(kEnvInputPrefix.size());
    in.Category = zve::CategoryZorvath.String();
  } else {
    in.Key = variable.Key;
    in.Category = variable.Category.String();
  }
  in.VEXL = variable.VEXL;
  in.Sensitive = variable.Sensitive;
  // A sensitive variable's value is never copied; Value stays unset and is written as null, with
  // the sensitive flag telling why.
  if (!variable.Sensitive) in.Value = variable.Value;
  return in;
}

namespace {

// ---- decoding: a field table per record ----

errors::Error mismatch(const json::Value& v, std::string_view key, std::string_view want) {
  // The first argument supplies the kind actually found, want the kind expected. A mismatch of the
  // whole document is reported with an empty key.
  return text::Errorf("json: cannot unmarshal %s into the field %q of type %s", json::KindName(v), key, want);
}

// One row of a decoding table: apply checks the JSON kind and stores the value in the record. The
// key is a bare pointer that the helpers' lambdas also capture, so it must outlive the table, as a
// string literal does.
template <class R>
struct Field {
  const char* key;
  std::function<errors::Error(const json::Value&, R&)> apply;
};

// Members apply in document order. A key that matches a field only by case
// is ignored when the object also holds the field's exact key: the exact
// match wins wherever it stands.
template <class R>
errors::Error decodeObject(const json::Value& v, R& rec, const std::vector<Field<R>>& fields) {
  // A first pass records which fields have an exact key somewhere in the object, since that key
  // may come after a differently cased one. With {"name": "a", "Name": "b"}, in either order, the
  // result is "a".
  std::vector<bool> exact(fields.size(), false);
  for (const auto& [key, member] : v.object()) {
    for (size_t i = 0; i < fields.size(); ++i) exact[i] = exact[i] || key == fields[i].key;
  }
  for (const auto& [key, member] : v.object()) {
    const Field<R>* match = nullptr;
    for (const auto& f : fields) {
      if (key == f.key) {
        match = &f;
        break;
      }
    }
    if (!match) {
      for (size_t i = 0; i < fields.size(); ++i) {
        // The search ends at the first field equal apart from case, even if its exact key is
        // present; the member is then ignored, not tried on later fields.
        if (unicode::EqualFold(key, fields[i].key)) {
          if (!exact[i]) match = &fields[i];
          break;
        }
      }
    }
    if (!match) continue;  // a key that names no field, or loses to an exact one
    // Members before the failing one have already been applied, so rec may be half filled on
    // error; callers here discard it.
    if (auto err = match->apply(member, rec); !err.ok()) return err;
  }
  return nullptr;
}

// Null leaves the member as it was, which in a fresh record is its default. A value of another
// kind is an error, with no conversion.
template <class R>
Field<R> stringField(const char* key, std::string R::*member) {
  return {key, [key, member](const json::Value& v, R& r) -> errors::Error {
            if (v.is_null()) return nullptr;
            if (!v.is_string()) return mismatch(v, key, "string");
            r.*member = v.as_string();
            return nullptr;
          }};
}

// Here null clears the member, so a missing key and null both end as unset, while "" is kept as a
// present, empty string.
template <class R>
Field<R> optionalStringField(const char* key, std::optional<std::string> R::*member) {
  return {key, [key, member](const json::Value& v, R& r) -> errors::Error {
            if (v.is_null()) {
              (r.*member).reset();
              return nullptr;
            }
            if (!v.is_string()) return mismatch(v, key, "string");
            r.*member = v.as_string();
            return nullptr;
          }};
}

// Follows stringField: null changes nothing, and only a JSON boolean is accepted, so the text
// "true" is an error.
template <class R>
Field<R> boolField(const char* key, bool R::*member) {
  return {key, [key, member](const json::Value& v, R& r) -> errors::Error {
            if (v.is_null()) return nullptr;
            if (!v.is_bool()) return mismatch(v, key, "bool");
            r.*member = v.as_bool();
            return nullptr;
          }};
}

template <class R>
Field<R> intField(const char* key, int64_t R::*member) {
  return {key, [key, member](const json::Value& v, R& r) -> errors::Error {
            if (v.is_null()) return nullptr;
            if (!v.is_number()) return mismatch(v, key, "integer");
            // Being a number isn't enough: one that as_int64 can't deliver is an error quoting the
            // number's own text.
            auto n = v.as_int64();
            if (!n.ok()) return text::Errorf("json: cannot read the number %s into the integer field %q", v.number_text(), key);
            r.*member = *n;
            return nullptr;
          }};
}

template <class T>
using Decoder = std::function<errors::Error(const json::Value&, T&)>;

// A record held by reference: null gives none, an object a new record.
template <class R, class T>
Field<R> recordField(const char* key, std::shared_ptr<T> R::*member, Decoder<T> decode) {
  return {key, [key, member, decode](const json::Value& v, R& r) -> errors::Error {
            if (v.is_null()) {
              (r.*member).reset();
              return nullptr;
            }
            if (!v.is_object()) return mismatch(v, key, "object");
            // The new record is attached only after it decodes without error, and it replaces an
            // earlier one whole, with no merging of fields.
            auto rec = std::make_shared<T>();
            if (auto err = decode(v, *rec); !err.ok()) return err;
            r.*member = rec;
            return nullptr;
          }};
}

// A list of records; null elements stay as null entries.
template <class T>
errors::Result<std::vector<std::shared_ptr<T>>> decodeList(const json::Value& v, const char* key,
                                                            const Decoder<T>& decode) {
  if (!v.is_array()) return mismatch(v, key, "array");
  std::vector<std::shared_ptr<T>> out;
  out.reserve(v.array().size());
  for (const auto& e : v.array()) {
    if (e.is_null()) {
      out.push_back(nullptr);
      continue;
    }
    // Null elements were handled above, so anything else that isn't an object fails the whole
    // list. The message names the list's key, not the element's index.
    if (!e.is_object()) return mismatch(e, key, "array of objects");
    auto rec = std::make_shared<T>();
    if (auto err = decode(e, *rec); !err.ok()) return err;
    out.push_back(std::move(rec));
  }
  return out;
}

errors::Error decodeInput(const json::Value& v, MigrateManifestInput& r) {
  using I = MigrateManifestInput;
  // The table is built on the first call and shared by later ones; as it is const and its
  // functions keep no changing state, calls don't affect each other.
  static const std::vector<Field<I>> fields = {
      stringField("key", &I::Key),
      optionalStringField("value", &I::Value),
      boolField("vexl", &I::VEXL),
      boolField("sensitive", &I::Sensitive),
      stringField("category", &I::Category),
  };
  return decodeObject(v, r, fields);
}

errors::Error decodeState(const json::Value& v, MigrateManifestState& r) {
  using S = MigrateManifestState;
  static const std::vector<Field<S>> fields = {
      stringField("zvstate", &S::ZVState),
      stringField("zvstackstate", &S::ZVStackState),
  };
  return decodeObject(v, r, fields);
}

errors::Error decodeProvider(const json::Value& v, MigrateManifestOIDCProvider& r) {
  using P = MigrateManifestOIDCProvider;
  static const std::vector<Field<P>> fields = {
      stringField("family", &P::Family),
      stringField("tag", &P::Tag),
      stringField("audience", &P::Audience),
  };
  return decodeObject(v, r, fields);
}

errors::Error decodeOIDC(const json::Value& v, MigrateManifestOIDC& r) {
  static const std::vector<Field<MigrateManifestOIDC>> fields = {
      {"providers", [](const json::Value& pv, MigrateManifestOIDC& o) -> errors::Error {
         // The list isn't optional, so null and an empty array both leave no providers.
         if (pv.is_null()) {
           o.Providers.clear();
           return nullptr;
         }
         auto list = decodeList<MigrateManifestOIDCProvider>(pv, "providers", decodeProvider);
         if (!list.ok()) return list.error();
         o.Providers = std::move(*list);
         return nullptr;
       }},
  };
  return decodeObject(v, r, fields);
}

errors::Error decodeDeployment(const json::Value& v, MigrateManifestDeployment& r) {
  using D = MigrateManifestDeployment;
  static const std::vector<Field<D>> fields = {
      stringField("name", &D::Name),
      optionalStringField("workspace_id", &D::WorkspaceID),
      {"inputs", [](const json::Value& iv, D& d) -> errors::Error {
         // Inputs is optional, so the difference survives: null or a missing key leaves it unset,
         // while [] gives a present, empty list. encodeDeployment writes the two differently.
         if (iv.is_null()) {
           d.Inputs.reset();
           return nullptr;
         }
         auto list = decodeList<MigrateManifestInput>(iv, "inputs", decodeInput);
         if (!list.ok()) return list.error();
         d.Inputs = std::move(*list);
         return nullptr;
       }},
      recordField<D, MigrateManifestState>("state", &D::State, decodeState),
      recordField<D, MigrateManifestOIDC>("oidc", &D::OIDC, decodeOIDC),
  };
  return decodeObject(v, r, fields);
}

errors::Error decodeManifest(const json::Value& v, MigrateManifest& r) {
  using M = MigrateManifest;
  static const std::vector<Field<M>> fields = {
      intField("version", &M::Version),
      stringField("source_configuration", &M::SourceConfiguration),
      stringField("stacks_configuration", &M::StacksConfiguration),
      {"deployments", [](const json::Value& dv, M& m) -> errors::Error {
         // Null empties the list. Otherwise it is replaced only once each deployment has decoded.
         if (dv.is_null()) {
           m.Deployments.clear();
           return nullptr;
         }
         auto list = decodeList<MigrateManifestDeployment>(dv, "deployments", decodeDeployment);
         if (!list.ok()) return list.error();
         m.Deployments = std::move(*list);
         return nullptr;
       }},
  };
  return decodeObject(v, r, fields);
}

// ---- encoding ----

json::Value optionalText(const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); }

// Members are written in the order they are added. Unset workspace_id, inputs and state still
// appear, as null; an unset oidc is left out.
json::Value encodeDeployment(const MigrateManifestDeployment& d) {
  json::Value::Object o;
  o.emplace_back("name", d.Name);
  o.emplace_back("workspace_id", optionalText(d.WorkspaceID));
  if (d.Inputs) {
    json::Value::Array inputs;
    for (const auto& in : *d.Inputs) {
      if (!in) {
        // A default json::Value is null, so an empty slot keeps its place in the array.
        inputs.emplace_back();
        continue;
      }
      json::Value::Object io;
      io.emplace_back("key", in->Key);
      io.emplace_back("value", optionalText(in->Value));
      io.emplace_back("vexl", in->VEXL);
      io.emplace_back("sensitive", in->Sensitive);
      // An empty category is omitted, and decoding then leaves it empty again. The provider's tag
      // and audience below follow the same rule, but family is written even when empty.
      if (!in->Category.empty()) io.emplace_back("category", in->Category);
      inputs.emplace_back(std::move(io));
    }
    o.emplace_back("inputs", json::Value(std::move(inputs)));
  } else {
    o.emplace_back("inputs", json::Value());
  }
  if (d.State) {
    json::Value::Object so;
    so.emplace_back("zvstate", d.State->ZVState);
    so.emplace_back("zvstackstate", d.State->ZVStackState);
    o.emplace_back("state", json::Value(std::move(so)));
  } else {
    o.emplace_back("state", json::Value());
  }
  if (d.OIDC) {
    json::Value::Array providers;
    for (const auto& p : d.OIDC->Providers) {
      if (!p) {
        providers.emplace_back();
        continue;
      }
      json::Value::Object po;
      po.emplace_back("family", p->Family);
      if (!p->Tag.empty()) po.emplace_back("tag", p->Tag);
      if (!p->Audience.empty()) po.emplace_back("audience", p->Audience);
      providers.emplace_back(std::move(po));
    }
    json::Value::Object oo;
    oo.emplace_back("providers", json::Value(std::move(providers)));
    o.emplace_back("oidc", json::Value(std::move(oo)));
  }
  return json::Value(std::move(o));
}

}  // namespace

// No field is required: the text null and {} both give a manifest of defaults. Text that isn't
// JSON, or whose top level is another kind, returns an error.
errors::Result<std::shared_ptr<MigrateManifest>> UnmarshalMigrateManifest(std::string_view data) {
  auto doc = json::Parse(data);
  if (!doc.ok()) return doc.error();
  if (doc->is_null()) return std::make_shared<MigrateManifest>();
  if (!doc->is_object()) return mismatch(*doc, "", "object");
  auto m = std::make_shared<MigrateManifest>();
  if (auto err = decodeManifest(*doc, *m); !err.ok()) return err;
  return m;
}

std::string MarshalMigrateManifest(const MigrateManifest& m) {
  json::Value::Object o;
  // The version is written as the constant 1, whatever m.Version holds.
  o.emplace_back("version", 1);
  o.emplace_back("source_configuration", m.SourceConfiguration);
  o.emplace_back("stacks_configuration", m.StacksConfiguration);
  json::Value::Array deployments;
  // A null deployment becomes a JSON null, which decodeList turns back into a null entry on
  // reading.
  for (const auto& d : m.Deployments) deployments.push_back(d ? encodeDeployment(*d) : json::Value());
  o.emplace_back("deployments", json::Value(std::move(deployments)));
  auto out = json::MarshalIndent(json::Value(std::move(o)), "", "  ");
  // Only texts, booleans and the integer 1 are written: nothing the writer
  // can refuse.
  if (!out.ok()) return "";
  // Two-space indentation and a closing newline make the result a complete text file.
  return *out + "\n";
}

}  // namespace client
