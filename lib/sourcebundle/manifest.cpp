/*
 * Turns a bundleContent into manifest JSON, and manifest JSON back into manifestRoot records.
 * Writing runs from manifestDocument, which builds and sorts the value tree, through
 * encodeManifest to writeManifest, which puts the bytes in place of the file. Reading parses the
 * bytes and passes objects to members with a callback that picks out the known keys; nested
 * objects and lists go through the read functions, which fill records passed by reference. The
 * first error ends the decoding and is returned instead of the records. The two directions use
 * separate types, so a key added to one must be added to the other by hand.
 */
#include "lib/sourcebundle/manifest.h"

#include <algorithm>

#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace sourcebundle {

namespace {

// No deprecation becomes an explicit JSON null, so the "deprecation" key is present for every
// version written.
json::Value deprecationValue(const std::optional<RegistryVersionDeprecation>& d) {
  if (!d) return json::Value();
  return json::Value(json::Value::Object{
      {"Version", d->Version},
      {"Reason", d->Reason},
      {"Link", d->Link},
  });
}

// Adds one version of one registry package to the list being built.
void addVersion(std::vector<std::pair<std::string, json::Value::Object>>& metas, const std::string& pkg,
                const sourceaddrs::Version& version, json::Value entry) {
  auto it = std::find_if(metas.begin(), metas.end(), [&](const auto& m) { return m.first == pkg; });
  if (it == metas.end()) {
    metas.emplace_back(pkg, json::Value::Object{});
    // emplace_back may have moved the vector's storage and made the old iterator invalid, so it is
    // taken again from the new end.
    it = metas.end() - 1;
  }
  it->second.emplace_back(version.String(), std::move(entry));
}

// Sorts by package text, since the maps this is built from are ordered by their key types and not
// by that text. addVersion keeps one element per package text, so there are no ties. Versions are
// sorted as strings: "1.10.0" comes before "1.9.0".
json::Value registryList(std::vector<std::pair<std::string, json::Value::Object>> metas) {
  std::sort(metas.begin(), metas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json::Value::Array out;
  for (auto& [pkg, versions] : metas) {
    out.push_back(json::Value(json::Value::Object{
        {"source", pkg},
        {"versions", json::SortedObject(std::move(versions))},
    }));
  }
  return json::Value(std::move(out));
}

}  // namespace

json::Value manifestDocument(const bundleContent& c) {
  json::Value::Object root{{"zorvath_source_bundle", json::Value(1u)}};

  std::vector<std::pair<std::string, json::Value>> packages;
  for (const auto& [pkg, dir] : c.remotePackageDirs) {
    json::Value::Object meta;
    // Metadata is optional. A package without it still gets a "meta" object, just an empty one,
    // and an empty commit id or message is left out of it.
    auto m = c.remotePackageMeta.find(pkg);
    if (m != c.remotePackageMeta.end()) {
      if (!m->second.GitCommitID().empty()) meta.emplace_back("git_commit_id", m->second.GitCommitID());
      if (!m->second.GitCommitMessage().empty()) meta.emplace_back("git_commit_message", m->second.GitCommitMessage());
    }
    std::string source = pkg.String();
    packages.emplace_back(source, json::Value(json::Value::Object{
                                      {"source", source},
                                      {"local", dir},
                                      {"meta", json::Value(std::move(meta))},
                                  }));
  }
  // Should two packages have the same text, the stable sort keeps them in map order, so equal
  // content still gives equal bytes.
  std::stable_sort(packages.begin(), packages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A section with nothing in it is left out rather than written as an empty list; the same holds
  // for "registry" and "components" below.
  if (!packages.empty()) {
    json::Value::Array list;
    for (auto& p : packages) list.push_back(std::move(p.second));
    root.emplace_back("packages", json::Value(std::move(list)));
  }

  std::vector<std::pair<std::string, json::Value::Object>> registry;
  for (const auto& [key, source] : c.resolvedRegistry) {
    std::optional<RegistryVersionDeprecation> dep;
    auto d = c.packageVersionDeprecations.find(key);
    // A version with no entry in the map and one whose entry is nullopt both end up as a null
    // deprecation.
    if (d != c.packageVersionDeprecations.end()) dep = d->second;
    addVersion(registry, key.pkg.String(), key.version,
               json::Value(json::Value::Object{{"source", source.String()}, {"deprecation", deprecationValue(dep)}}));
  }
  if (!registry.empty()) root.emplace_back("registry", registryList(std::move(registry)));

  std::vector<std::pair<std::string, json::Value::Object>> components;
  for (const auto& [key, source] : c.resolvedComponent) {
    addVersion(components, key.pkg.String(), key.version,
               json::Value(json::Value::Object{{"source", source.String()}, {"deprecation", json::Value()}}));
  }
  if (!components.empty()) root.emplace_back("components", registryList(std::move(components)));
  return json::Value(std::move(root));
}

errors::Result<std::string> encodeManifest(const bundleContent& content) {
  auto bytes = json::MarshalIndent(manifestDocument(content), "", "  ", json::MarshalOptions{true});
  if (!bytes.ok()) return text::Errorf("failed to serialize to JSON: %#w", bytes.error());
  return bytes;
}

errors::Error writeManifest(const std::string& path, const bundleContent& content) {
  // Replace takes a name inside the opened root, so the path is split at its last slash:
  // "/a/m.json" gives "/a" and "m.json", "/m.json" gives "/" and "m.json", and a bare "m.json"
  // gives "." and itself.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  auto root = osfs::Root::Open(dir);
  if (!root.ok()) return text::Errorf("cannot open target directory %q: %w", dir, root.error());
  // The whole document is encoded before Replace is called, so an encoding failure leaves an
  // existing manifest untouched. Its error already carries its own context and is returned as it
  // is.
  auto bytes = encodeManifest(content);
  if (!bytes.ok()) return bytes.error();
  if (auto err = root->Replace(base, *bytes, {.NewMode = 0664}); !err.ok()) return text::Errorf("failed to write file: %#w", err);
  return nullptr;
}

// ---- reading ----

namespace {

// Folds only the ASCII letters A to Z; other bytes must match exactly. The length check comes
// first because the loop indexes b by the length of a.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

errors::Error mismatch(const json::Value& v, std::string_view field, std::string_view want) {
  return text::Errorf("cannot decode %s into %s of type %s", json::KindName(v), field, want);
}

// Calls fn for each member of an object whose key matches one of the
// record's keys; later members override earlier ones.
template <class Fn>
errors::Error members(const json::Value& obj, std::string_view field, Fn&& fn) {
  // A null object counts as one without members, so a null list element becomes an empty record
  // and a null document an empty manifest.
  if (obj.is_null()) return nullptr;
  if (!obj.is_object()) return mismatch(obj, field, "object");
  for (const auto& [k, v] : obj.object()) {
    // A null member never reaches fn, so it does not reset a field: "local": "x" followed by
    // "local": null keeps "x".
    if (v.is_null()) continue;
    if (auto err = fn(k, v); !err.ok()) return err;
  }
  return nullptr;
}

errors::Error readString(const json::Value& v, std::string_view field, std::string& out) {
  if (!v.is_string()) return mismatch(v, field, "string");
  out = v.as_string();
  return nullptr;
}

template <class T, class Fn>
errors::Error readList(const json::Value& v, std::string_view field, std::vector<T>& out, Fn&& each) {
  if (!v.is_array()) return mismatch(v, field, "list");
  // Drops what an earlier occurrence of the same key stored, so a repeated list replaces the first
  // one instead of extending it.
  out.clear();
  for (const auto& e : v.array()) {
    T item;
    if (auto err = each(e, item); !err.ok()) return err;
    out.push_back(std::move(item));
  }
  return nullptr;
}

// Reads into a fresh record and assigns it only once every member was read, so a repeated
// "deprecation" replaces the earlier one whole. An empty object still sets out, to a record of
// three empty strings.
errors::Error readDeprecation(const json::Value& v, std::optional<RegistryVersionDeprecation>& out) {
  if (v.is_null()) return nullptr;
  RegistryVersionDeprecation d;
  auto err = members(v, "deprecation", [&](const std::string& k, const json::Value& m) -> errors::Error {
    if (sameKey(k, "Version")) return readString(m, "deprecation.Version", d.Version);
    if (sameKey(k, "Reason")) return readString(m, "deprecation.Reason", d.Reason);
    if (sameKey(k, "Link")) return readString(m, "deprecation.Link", d.Link);
    return nullptr;
  });
  if (!err.ok()) return err;
  out = d;
  return nullptr;
}

// Serves both "registry" and "components", whose entries have the same shape.
errors::Error readRegistryMeta(const json::Value& v, manifestRegistryMeta& out) {
  return members(v, "registry entry", [&](const std::string& k, const json::Value& m) -> errors::Error {
    if (sameKey(k, "source")) return readString(m, "source", out.SourceAddr);
    if (!sameKey(k, "versions")) return nullptr;
    out.Versions.clear();
    // Here the keys are data: version texts are kept exactly as written and not matched through
    // sameKey. A version whose value is null is skipped and gets no entry.
    return members(m, "versions", [&](const std::string& version, const json::Value& rv) -> errors::Error {
      manifestRegistryVersion entry;
      auto err = members(rv, "version", [&](const std::string& vk, const json::Value& vv) -> errors::Error {
        if (sameKey(vk, "source")) return readString(vv, "versions.source", entry.SourceAddr);
        if (sameKey(vk, "deprecation")) return readDeprecation(vv, entry.Deprecation);
        return nullptr;
      });
      if (!err.ok()) return err;
      // A version text that occurs twice keeps the position of the first and takes the value of
      // the last.
      auto same = std::find_if(out.Versions.begin(), out.Versions.end(),
                               [&](const auto& p) { return p.first == version; });
      if (same != out.Versions.end()) {
        same->second = std::move(entry);
      } else {
        out.Versions.emplace_back(version, std::move(entry));
      }
      return nullptr;
    });
  });
}

errors::Error readPackage(const json::Value& v, manifestRemotePackage& out) {
  return members(v, "packages entry", [&](const std::string& k, const json::Value& m) -> errors::Error {
    if (sameKey(k, "source")) return readString(m, "source", out.SourceAddr);
    if (sameKey(k, "local")) return readString(m, "local", out.LocalDir);
    if (!sameKey(k, "meta")) return nullptr;
    // Meta is not cleared first, so two "meta" objects are merged field by field, unlike repeated
    // lists.
    return members(m, "meta", [&](const std::string& mk, const json::Value& mv) -> errors::Error {
      if (sameKey(mk, "git_commit_id")) return readString(mv, "git_commit_id", out.Meta.GitCommitID);
      if (sameKey(mk, "git_commit_message")) return readString(mv, "git_commit_message", out.Meta.GitCommitMessage);
      return nullptr;
    });
  });
}

}  // namespace

errors::Result<manifestRoot> decodeManifest(std::string_view data) {
  auto doc = json::Parse(data);
  if (!doc.ok()) return doc.error();
  manifestRoot root;
  auto err = members(*doc, "the manifest", [&](const std::string& k, const json::Value& v) -> errors::Error {
    if (sameKey(k, "zorvath_source_bundle")) {
      auto n = v.as_uint64();
      // n is dereferenced only after both tests pass, so "1", -1 and 1.5 all end as a mismatch.
      if (!v.is_number() || !n.ok()) return mismatch(v, "zorvath_source_bundle", "uint64");
      // Any uint64 is accepted here. A document without the key leaves 0, which a caller cannot
      // tell from a written 0.
      root.FormatVersion = *n;
      return nullptr;
    }
    if (sameKey(k, "packages")) return readList(v, "packages", root.Packages, readPackage);
    if (sameKey(k, "registry")) return readList(v, "registry", root.RegistryMeta, readRegistryMeta);
    if (sameKey(k, "components")) return readList(v, "components", root.ComponentMeta, readRegistryMeta);
    return nullptr;
  });
  if (!err.ok()) return err;
  return root;
}

}  // namespace sourcebundle
