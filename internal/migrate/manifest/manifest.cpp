/*
 * Loads a migrate manifest and checks it in stages, gathering problems as diagnostics.
 * LoadAndValidate drives the flow: Load reads, decodes and checks the version, ValidateSchema
 * checks required fields and compares deployments with each other, and ValidateFilesystem inspects
 * directories and state files. An error in one stage keeps the next from running, because later
 * stages rely on what earlier ones established. The consistency checks reduce deployments to maps
 * of usage ids and count how many deployments hold each id. Null deployments and list entries are
 * skipped throughout.
 */
#include "internal/migrate/manifest/manifest.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal/migrate/migrate.h"
#include "internal/migrate/oidc/oidc.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace manifest {

namespace {

using diagnostics::Diagnostics;

template <class... A>
diagnostics::DiagnosticPtr problem(std::string summary, std::string_view format, const A&... args) {
  return diagnostics::Sourcelessf(diagnostics::Error, std::move(summary), format, args...);
}

// ---- schema checks ----

Diagnostics validateShape(const client::MigrateManifest& m) {
  Diagnostics diags;
  if (m.SourceConfiguration.empty()) {
    diags = diags.Append(problem("Missing source configuration", "The migrate manifest must set `source_configuration`."));
  }
  if (m.StacksConfiguration.empty()) {
    diags = diags.Append(problem("Missing stacks configuration", "The migrate manifest must set `stacks_configuration`."));
  }
  // A deployment gets one diagnostic for each missing part. An empty inputs list passes; only an
  // absent one is reported, so a deployment without inputs has to say so.
  for (const auto& d : m.Deployments) {
    if (!d) continue;
    if (d->Name.empty()) {
      diags = diags.Append(problem("Missing deployment name", "Each deployment in the migrate manifest must set `name`."));
    }
    if (!d->Inputs) {
      diags = diags.Append(problem("Missing deployment inputs", "Deployment %q must set `inputs`.", d->Name));
    }
    if (!d->State || d->State->ZVState.empty() || d->State->ZVStackState.empty()) {
      diags = diags.Append(problem("Missing deployment state paths",
                                   "Deployment %q must set both `state.zvstate` and `state.zvstackstate`.", d->Name));
    }
  }
  return diags;
}

// Returns at the first duplicate, unlike the input key and provider checks, which collect them.
// Empty names are passed over, since validateShape reports them, and a deployment without a
// workspace ID takes no part in the second test.
Diagnostics validateDeploymentIdentityUniqueness(const client::MigrateManifest& m) {
  std::set<std::string> names, workspaces;
  for (const auto& d : m.Deployments) {
    if (!d) continue;
    if (!d->Name.empty() && !names.insert(d->Name).second) {
      return Diagnostics().Append(problem("Duplicate deployment name",
                                          "Migrate manifest deployment %q was declared more than once.", d->Name));
    }
    if (d->WorkspaceID && !workspaces.insert(*d->WorkspaceID).second) {
      return Diagnostics().Append(
          problem("Duplicate workspace ID",
                  "Workspace ID %q was assigned to more than one deployment in the migrate manifest.", *d->WorkspaceID));
    }
  }
  return {};
}

// The set is made anew for each deployment, so a key may recur across deployments;
// validateInputConsistency even requires it. A key listed three times in one deployment is
// reported twice.
Diagnostics validateInputKeyUniqueness(const client::MigrateManifest& m) {
  Diagnostics diags;
  for (const auto& d : m.Deployments) {
    if (!d || !d->Inputs) continue;
    std::set<std::string> seen;
    for (const auto& in : *d->Inputs) {
      if (!in) continue;
      if (!seen.insert(in->Key).second) {
        diags = diags.Append(problem("Duplicate deployment input key",
                                     "Deployment %q declares the input key %q more than once.", d->Name, in->Key));
      }
    }
  }
  return diags;
}

// One thing a deployment uses: id is what deployments are compared by and what orders the report,
// label is what the user reads.
struct inputUsage {
  std::string id;
  std::string label;
};
using usageMap = std::map<std::string, inputUsage>;

// The sensitivity is part of the id, so a key that is sensitive in one deployment and not in
// another counts as two usages: "token|true" and "token|false" each reach 1 of 2, and both are
// reported. Keying the map by input key keeps a repeated key from being counted twice for one
// deployment; the last entry wins.
usageMap deploymentInputSensitivity(const client::MigrateManifestDeployment& d) {
  usageMap out;
  if (!d.Inputs) return out;
  for (const auto& in : *d.Inputs) {
    if (!in) continue;
    const char* s = in->Sensitive ? "true" : "false";
    out[in->Key] = inputUsage{in->Key + "|" + s, text::Sprintf("%q (sensitive=%s)", in->Key, s)};
  }
  return out;
}

std::string oidcProviderID(const client::MigrateManifestOIDCProvider& p) {
  return p.Family + "|" + p.Tag + "|" + p.Audience;
}

std::string oidcProviderLabel(const client::MigrateManifestOIDCProvider& p) {
  std::string label = oidc::Family(p.Family).Label();
  if (!p.Tag.empty()) label += text::Sprintf(" (tag %q)", p.Tag);
  if (!p.Audience.empty()) label += text::Sprintf(" (audience %q)", p.Audience);
  return label;
}

// Gives nullopt when the deployment has no OIDC block and an empty map when the block has no
// providers. Either way the deployment adds nothing to the counts, so ids used elsewhere fall
// short.
std::optional<usageMap> deploymentOIDCUsage(const client::MigrateManifestDeployment& d) {
  if (!d.OIDC) return std::nullopt;
  usageMap out;
  for (const auto& p : d.OIDC->Providers) {
    if (!p) continue;
    auto id = oidcProviderID(*p);
    out[id] = inputUsage{id, oidcProviderLabel(*p)};
  }
  return out;
}

// The ids (in byte order) that not every deployment uses, with a label each.
std::vector<std::string> inconsistentUsages(const std::vector<usageMap>& maps, size_t deployments) {
  // A usage map holds an id at most once, so each count is the number of deployments using it.
  // With three deployments, an id found in two has count 2, which differs from 3, and its label is
  // returned. The deployments argument must be the full non-null count even when maps is shorter.
  std::map<std::string, std::pair<size_t, std::string>> counts;  // sorted: the byte order of the ids
  for (const auto& m : maps) {
    for (const auto& [_, u] : m) {
      auto& c = counts[u.id];
      ++c.first;
      c.second = u.label;
    }
  }
  std::vector<std::string> labels;
  for (const auto& [_, c] : counts) {
    if (c.first != deployments) labels.push_back(c.second);
  }
  return labels;
}

// Must skip the same null entries as the loops that fill the maps; counting one would make every
// usage look inconsistent.
size_t deploymentCount(const client::MigrateManifest& m) {
  return static_cast<size_t>(std::count_if(m.Deployments.begin(), m.Deployments.end(), [](const auto& d) { return d != nullptr; }));
}

Diagnostics validateInputConsistency(const client::MigrateManifest& m) {
  Diagnostics diags;
  size_t n = deploymentCount(m);
  if (n < 2) return diags;
  std::vector<usageMap> maps;
  for (const auto& d : m.Deployments) {
    if (d) maps.push_back(deploymentInputSensitivity(*d));
  }
  for (const auto& label : inconsistentUsages(maps, n)) {
    diags = diags.Append(problem("Mismatched deployment input schema",
                                 "The input key %s does not appear to be used in all deployments. Please ensure that "
                                 "all deployments have a consistent set of inputs.",
                                 label));
  }
  return diags;
}

Diagnostics validateOIDCProviderUniqueness(const client::MigrateManifest& m) {
  Diagnostics diags;
  for (const auto& d : m.Deployments) {
    if (!d || !d->OIDC) continue;
    std::set<std::string> seen;
    for (const auto& p : d->OIDC->Providers) {
      if (!p) continue;
      if (!seen.insert(oidcProviderID(*p)).second) {
        diags = diags.Append(problem(
            "Duplicate deployment OIDC provider",
            "Deployment %q declares the dynamic provider credential configuration %s more than once.", d->Name,
            oidcProviderLabel(*p)));
      }
    }
  }
  return diags;
}

Diagnostics validateOIDCConsistency(const client::MigrateManifest& m) {
  Diagnostics diags;
  size_t n = deploymentCount(m);
  if (n < 2) return diags;
  std::vector<usageMap> maps;
  for (const auto& d : m.Deployments) {
    if (!d) continue;
    // A deployment without OIDC adds no map but is still in n: with A using a provider and B
    // having no block, the count is 1 against 2 and A's provider is reported.
    if (auto u = deploymentOIDCUsage(*d)) maps.push_back(std::move(*u));
  }
  for (const auto& label : inconsistentUsages(maps, n)) {
    diags = diags.Append(problem(
        "Mismatched deployment OIDC configuration",
        "The dynamic provider credential configuration %s is not used by all deployments. Zorvath Stacks declares "
        "identity tokens once for the whole stack, so every deployment must use the same set of dynamic provider "
        "credentials.",
        label));
  }
  return diags;
}

// ---- file-system checks ----

std::vector<std::string> requiredManifestDirectories(const client::MigrateManifest& m) {
  std::vector<std::string> dirs;
  // Entries are compared as written, before they are resolved, and kept in first-seen order, so
  // state files sharing a directory lead to a single check.
  auto add = [&](std::string d) {
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(std::move(d));
  };
  add(m.SourceConfiguration);
  add(m.StacksConfiguration);
  for (const auto& d : m.Deployments) {
    if (!d || !d->State) continue;
    add(migrate::DirOf(d->State->ZVState));
    add(migrate::DirOf(d->State->ZVStackState));
  }
  return dirs;
}

Diagnostics checkDirectory(const client::MigrateManifest& m, const std::string& entry, const std::string& baseDir) {
  std::string resolved = migrate::ResolvePath(baseDir, entry);
  Diagnostics diags;
  auto info = osfs::Stat(resolved);
  if (!info.ok()) {
    return diags.Append(problem("Unreadable expected directory", "Expected directory %q could not be inspected: %s",
                                resolved, info.error().Text()));
  }
  if (!info->IsDir()) return diags.Append(problem("Invalid expected directory", "Expected %q to be a directory.", resolved));
  // The source configuration must have at least one entry and is not tested for writing; other
  // directories must be writable. A listing that fails gets the same diagnostic as an empty one.
  if (entry == m.SourceConfiguration) {
    auto names = osfs::ReadDirNames(resolved);
    if (!names.ok() || names->empty()) {
      return diags.Append(
          problem("Empty source configuration", "Expected source configuration directory %q to be non-empty.", resolved));
    }
    return diags;
  }
  if (auto err = migrate::ValidateWritableDirectory(resolved); !err.ok()) {
    return diags.Append(diagnostics::Sourceless(diagnostics::Error, "Unwritable directory", err.Text()));
  }
  return diags;
}

// The state file's bytes, or the diagnostic that stops its deployment.
errors::Result<std::string> readStateFile(const client::MigrateManifestDeployment& d, const std::string& path,
                                          Diagnostics& diags) {
  // Each failure adds its own diagnostic to diags before an error is returned, so the caller only
  // has to skip the deployment.
  auto info = osfs::Stat(path);
  if (!info.ok()) {
    diags = diags.Append(problem("Unreadable zvstate file", "Deployment %q could not access zvstate file %q: %s", d.Name,
                                 path, info.error().Text()));
    return info.error();
  }
  if (!info->IsRegular()) {
    // A directory, and also a FIFO, socket or device: reading those could
    // hang or never end, so they are refused unopened.
    diags = diags.Append(problem("Invalid zvstate path", "Deployment %q expected zvstate path %q to be a file.", d.Name, path));
    return errors::New("not a file");
  }
  auto data = osfs::ReadUserFile(path);
  if (!data.ok()) {
    diags = diags.Append(problem("Unreadable zvstate file", "Deployment %q could not read zvstate file %q: %s", d.Name,
                                 path, data.error().Text()));
  }
  return data;
}

Diagnostics validateZorvathVersionConsistency(const std::map<std::string, std::vector<std::string>>& versions) {
  if (versions.size() < 2) return {};
  std::string lines;
  // Byte order is not version order: 1.10.0 comes before 1.9.0. Two deployments on 1.9.0 give "  -
  // Version 1.9.0: dev, prod", with the names in manifest order.
  for (const auto& [v, names] : versions) {  // byte order of the versions
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    lines += (lines.empty() ? "" : "\n") + text::Sprintf("  - Version %s: %s", v, joined);
  }
  return Diagnostics().Append(
      problem("Inconsistent Zorvath versions across deployments",
              "All state files must use the same zorvath_version for migration to stacks. Found multiple "
              "versions:\n%s\n\nPlease ensure all workspaces use the same Zorvath version before migrating.",
              lines));
}

}  // namespace

// Gives a null manifest whenever it adds a diagnostic, so a non-null result has been read,
// decoded, found to be version 1 and to have a non-empty deployment list. Each step needs the one
// before, so the first failure returns.
std::pair<std::shared_ptr<client::MigrateManifest>, Diagnostics> Load(const std::string& path) {
  Diagnostics diags;
  auto data = osfs::ReadUserFile(path);
  if (!data.ok()) {
    return {nullptr, diags.Append(problem("Failed to read migrate manifest", "Failed to read migrate manifest %q: %s",
                                          path, data.error().Text()))};
  }
  auto decoded = client::UnmarshalMigrateManifest(*data);
  if (!decoded.ok()) {
    return {nullptr, diags.Append(problem("Failed to parse migrate manifest", "Failed to parse migrate manifest %q: %s",
                                          path, decoded.error().Text()))};
  }
  const auto& raw = **decoded;
  if (raw.Version != 1) {
    return {nullptr, diags.Append(problem("Unsupported migrate manifest version",
                                          "Migrate manifest %q has version %d, but only version %d is supported.", path,
                                          raw.Version, 1))};
  }
  auto m = client::NewMigrateManifest(raw.SourceConfiguration, raw.StacksConfiguration, raw.Deployments);
  if (m->Deployments.empty()) {
    return {nullptr, diags.Append(problem("Empty migrate manifest", "Migrate manifest %q did not contain any deployments.", path))};
  }
  return {m, diags};
}

// A null manifest gives no diagnostics. Otherwise all six checks run whatever the others find, and
// shape problems are listed first.
Diagnostics ValidateSchema(const client::MigrateManifest* m) {
  if (!m) return {};
  return Diagnostics().Append(validateShape(*m), validateDeploymentIdentityUniqueness(*m), validateInputKeyUniqueness(*m),
                              validateInputConsistency(*m), validateOIDCProviderUniqueness(*m),
                              validateOIDCConsistency(*m));
}

// Directory problems do not stop the state file checks, so a missing state directory can yield one
// diagnostic for itself and another for each state file in it.
std::pair<Diagnostics, std::string> ValidateFilesystem(const client::MigrateManifest& m, const std::string& baseDir) {
  Diagnostics diags;
  for (const auto& entry : requiredManifestDirectories(m)) diags = diags.Append(checkDirectory(m, entry, baseDir));

  std::map<std::string, std::vector<std::string>> versions;
  for (const auto& d : m.Deployments) {
    if (!d || !d->State) continue;
    std::string path = migrate::ResolvePath(baseDir, d->State->ZVState);
    auto data = readStateFile(*d, path, diags);
    if (!data.ok()) continue;
    auto doc = json::ParseShallow(*data);  // once, for both checks
    if (auto problems = migrate::validateStateDocument(*data, doc); !problems.empty()) {
      diags = diags.Append(problem("Invalid zvstate file format",
                                   "Deployment %q zvstate file %q does not resemble a Zorvath v4 state file: %s.", d->Name,
                                   path, problems));
      continue;
    }
    auto v = migrate::extractVersionFromDocument(*data, doc);
    // A state whose version is empty or cannot be extracted is left out without a diagnostic; it
    // neither causes a mismatch nor keeps the others from giving a version.
    if (v.ok() && !v->empty()) versions[*v].push_back(d->Name);
  }
  diags = diags.Append(validateZorvathVersionConsistency(versions));
  std::string version;
  // The version is given only when the states agree and nothing here failed: 1.9.0 twice gives
  // "1.9.0", while 1.9.0 with 1.10.0, or an unreadable file, gives an empty string.
  if (versions.size() == 1 && !diags.HasErrors()) version = versions.begin()->first;
  return {diags, version};
}

LoadAndValidateResult LoadAndValidate(const std::string& path) {
  LoadAndValidateResult res;
  auto [m, diags] = Load(path);
  res.Diags = diags;
  if (diags.HasErrors()) return res;
  res.Diags = res.Diags.Append(ValidateSchema(m.get()));
  // ValidateFilesystem takes the manifest's paths as they are, so missing ones have to be caught
  // before it runs.
  if (res.Diags.HasErrors()) return res;
  // Set before the file-system checks, so Manifest and BaseDir are present even when those fail;
  // callers have to look at Diags, not at Manifest, to know the result.
  res.Manifest = m;
  res.BaseDir = migrate::DirOf(path);
  auto [fsDiags, version] = ValidateFilesystem(*m, res.BaseDir);
  res.Diags = res.Diags.Append(fsDiags);
  res.StateVersion = version;
  return res;
}

}  // namespace manifest
