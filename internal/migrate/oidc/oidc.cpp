/*
 * Reads environment variable names made of ZVC_, an optional DEFAULT_, a family token, a field and
 * an optional tag, and turns them into configurations. parseKey picks a row of the family table
 * and has parseDirectField or matchField split the rest into field and tag. Detect works in two
 * passes: the first collects the recognised variables in maps, the second judges the finished
 * entries, so a default may come before or after the configuration it applies to. An unrecognised
 * name is passed over without an error.
 */
#include "internal/migrate/oidc/oidc.h"
#include "platform/strings/strings.h"

#include <algorithm>
#include <map>

namespace oidc {

namespace {

const std::vector<familySpec>& familyTable() {
  // Sorted once, stably, by token length, longest first: a longer token wins
  // over a shorter one that is its prefix ("OMBREL_BACKED_AWS" before "OMBREL").
  static const std::vector<familySpec> table = [] {
    std::vector<familySpec> t = {
        {"aws", "AWS", false, "PROVIDER_AUTH", true, {"ROLE_ARN"}, {}},
        {"azure", "AZURE", false, "PROVIDER_AUTH", true, {"CLIENT_ID"}, {}},
        {"gcp",
         "GCP",
         false,
         "PROVIDER_AUTH",
         true,
         {"SERVICE_ACCOUNT_EMAIL"},
         {"PRINCIPAL_TYPE", "WORKLOAD_PROVIDER_NAME", "PROJECT_NUMBER", "WORKLOAD_POOL_ID", "WORKLOAD_PROVIDER_ID"}},
        {"qcp", "QCP", false, "PROVIDER_AUTH", true, {"PROVIDER_RESOURCE_NAME"}, {}},
        {"kubernetes", "KUBERNETES", false, "PROVIDER_AUTH", true, {}, {}},
        {"tencentcloud", "TENCENTCLOUD", false, "PROVIDER_AUTH", true, {"ROLE_ARN"}, {}},
        {"ombrel", "OMBREL", true, "PROVIDER_AUTH", false, {}, {}},
        {"ombrel_backed_aws", "OMBREL_BACKED_AWS", true, "AUTH", false, {}, {}},
        {"ombrel_backed_azure", "OMBREL_BACKED_AZURE", true, "AUTH", false, {}, {}},
        {"ombrel_backed_gcp", "OMBREL_BACKED_GCP", true, "AUTH", false, {}, {}},
        {"qom_backed_aws", "QOM_BACKED_AWS", true, "AUTH", false, {}, {}},
        {"qom_backed_gcp", "QOM_BACKED_GCP", true, "AUTH", false, {}, {}},
    };
    std::stable_sort(t.begin(), t.end(),
                     [](const familySpec& a, const familySpec& b) { return a.token.size() > b.token.size(); });
    return t;
  }();
  return table;
}

constexpr std::string_view kAudienceField = "WORKLOAD_IDENTITY_AUDIENCE";

struct configKey {
  Family family;
  std::string tag;
  // Orders by family, then tag, which gives Detect's lists their order straight from map
  // iteration. An empty tag sorts first, so untagged aws comes before aws with the tag prod.
  friend auto operator<=>(const configKey& a, const configKey& b) {
    if (auto c = a.family.compare(b.family); c != 0) return c <=> 0;
    return a.tag.compare(b.tag) <=> 0;
  }
};

struct configAcc {
  std::vector<EnvVar> enable;
  std::optional<std::string> audience;
  bool hasPlan = false;
  bool hasApply = false;
  std::string planKey;

  // The variable that shows a separate plan or apply identity, if any.
  std::optional<std::string> phaseProblem() const {
    if (hasPlan || hasApply) return planKey;
    return std::nullopt;
  }
};

struct brokeredAcc {
  std::vector<EnvVar> enable;
  std::string envKey;
};

struct phaseFlags {
  bool plan = false;
  bool apply = false;
  std::string key;

  void set(std::string_view phase, const std::string& name) {
    if (phase == "plan") plan = true;
    if (phase == "apply") apply = true;
    // The first name stays, so among defaults the input order decides between plan and apply,
    // unlike configAcc, where plan wins.
    if (key.empty()) key = name;
  }
};

}  // namespace

std::string Family::Label() const {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"aws", "AWS"},
      {"azure", "Azure"},
      {"gcp", "GCP"},
      {"qcp", "QCP"},
      {"kubernetes", "Kubernetes"},
      {"tencentcloud", "Tencent Cloud"},
      {"ombrel", "Ombrel"},
      {"ombrel_backed_aws", "Ombrel-backed AWS"},
      {"ombrel_backed_azure", "Ombrel-backed Azure"},
      {"ombrel_backed_gcp", "Ombrel-backed GCP"},
      {"qom_backed_aws", "QCP Ombrel Secrets-backed AWS"},
      {"qom_backed_gcp", "QCP Ombrel Secrets-backed GCP"},
  };
  auto it = labels.find(static_cast<const std::string&>(*this));
  return it == labels.end() ? std::string(*this) : it->second;
}

std::optional<std::pair<std::string, std::string>> matchField(std::string_view text,
                                                              const std::vector<std::string>& candidates) {
  std::vector<std::string> sorted = candidates;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& c : sorted) {
    if (text == c) return std::pair{c, std::string()};
    // ROLE_ARN_prod passes with ROLE_ARN, 8 characters long, since index 8 is an underscore, and
    // leaves the tag prod. The size test comes first to keep that index in range.
    if (text.size() > c.size() && text.starts_with(c) && text[c.size()] == '_') {
      std::string_view tag = text.substr(c.size() + 1);
      if (!tag.empty() && tag != "TYPE") return std::pair{c, std::string(tag)};
    }
  }
  return std::nullopt;
}

// Tries the phase prefixes, the enable field, the audience and the remaining fields in that order;
// the first that fits decides.
std::optional<parsedKey> parseDirectField(const familySpec& row, std::string_view rest) {
  parsedKey k{.family = row.family};
  for (auto [prefix, phase] : {std::pair{"RUN_", "run"}, {"PLAN_", "plan"}, {"APPLY_", "apply"}}) {
    if (!rest.starts_with(prefix)) continue;
    // Once a phase prefix is seen nothing else is tried: PLAN_REGION for AWS is unrecognised,
    // because REGION is not among its phase fields.
    auto m = matchField(rest.substr(std::string_view(prefix).size()), row.phaseFields);
    if (!m) return std::nullopt;
    k.field = m->first;
    k.tag = m->second;
    k.phase = phase;
    return k;
  }
  if (auto m = matchField(rest, {row.enableField})) {
    k.field = m->first;
    k.tag = m->second;
    k.isEnable = true;
    return k;
  }
  if (row.hasAudience) {
    if (auto m = matchField(rest, {std::string(kAudienceField)})) {
      k.field = m->first;
      k.tag = m->second;
      k.isAudience = true;
      return k;
    }
  }
  if (auto m = matchField(rest, row.otherFields)) {
    k.field = m->first;
    k.tag = m->second;
    return k;
  }
  return std::nullopt;
}

std::optional<parsedKey> parseKey(std::string_view key) {
  if (key.size() < 4 || !key.starts_with("ZVC_")) return std::nullopt;
  std::string_view rest = key.substr(4);
  bool isDefault = false;
  if (rest.size() >= 8 && rest.starts_with("DEFAULT_")) {
    isDefault = true;
    rest.remove_prefix(8);
  }
  for (const auto& row : familyTable()) {
    // The token must end at an underscore, and longer tokens come first. OMBREL_BACKED_AWS_AUTH
    // would otherwise stop at the OMBREL row with the field BACKED_AWS_AUTH and not count as an
    // enable variable.
    if (!(rest.size() > row.token.size() && rest.starts_with(row.token) && rest[row.token.size()] == '_')) continue;
    std::string_view field = rest.substr(row.token.size() + 1);
    // Any field of a brokered family is recognised, even an empty one, so IsManagedKey is true for
    // it; only the enable field sets isEnable, which Detect requires.
    if (row.brokered) {
      parsedKey k{.family = row.family, .brokered = true, .isDefault = isDefault};
      if (auto m = matchField(field, {row.enableField})) {
        k.field = m->first;
        k.tag = m->second;
        k.isEnable = true;
      }
      return k;
    }
    auto k = parseDirectField(row, field);
    if (k) k->isDefault = isDefault;
    return k;
  }
  return std::nullopt;
}

// One enabling variable is enough. A value that cannot be read counts as on, so the configuration
// is reported rather than missed; an empty list, as when only an audience was set, gives false.
bool enabled(const std::vector<EnvVar>& enable) {
  for (const auto& v : enable) {
    if (v.Sensitive || !v.Value) return true;
    auto t = strings::ToLowerASCII(strings::TrimSpace(*v.Value));
    if (t == "1" || t == "true") return true;
  }
  return false;
}

// A hidden value gives nothing, so Detect keeps the audience it already has; an empty text is
// still a value.
std::optional<std::string> valueOf(const EnvVar& v) {
  if (v.Sensitive || !v.Value) return std::nullopt;
  return v.Value;
}

bool IsManagedKey(std::string_view key) { return parseKey(key).has_value(); }

Detection Detect(const std::vector<EnvVar>& vars) {
  std::map<configKey, configAcc> direct;
  std::map<Family, std::string> defaultAudience;
  std::map<Family, phaseFlags> defaultPhases;
  std::map<configKey, brokeredAcc> brokered;

  for (const auto& v : vars) {
    auto k = parseKey(v.Key);
    if (!k) continue;
    if (k->brokered) {
      if (!k->isEnable) continue;
      auto& acc = brokered[configKey{k->family, k->tag}];
      acc.enable.push_back(v);
      if (acc.envKey.empty()) acc.envKey = v.Key;
      continue;
    }
    // Defaults are kept per family and create no configuration, so a default enable variable alone
    // yields nothing.
    if (k->isDefault) {
      if (k->isAudience) {
        if (auto val = valueOf(v)) defaultAudience[k->family] = *val;
      }
      if (k->phase == "plan" || k->phase == "apply") defaultPhases[k->family].set(k->phase, v.Key);
      continue;
    }
    // Creates the entry for whatever field arrives, run fields included; entries without an
    // enabling variable drop out in the second pass.
    auto& acc = direct[configKey{k->family, k->tag}];
    if (k->isEnable) {
      acc.enable.push_back(v);
    } else if (k->isAudience) {
      if (auto val = valueOf(v)) acc.audience = *val;
    } else if (k->phase == "plan") {
      acc.hasPlan = true;
      acc.planKey = v.Key;
    } else if (k->phase == "apply") {
      acc.hasApply = true;
      if (acc.planKey.empty()) acc.planKey = v.Key;
    }
  }

  Detection out;
  for (const auto& [key, acc] : direct) {
    if (!enabled(acc.enable)) continue;
    std::string audience;
    // Set but empty differs from unset: an empty audience of its own wins over the default.
    if (acc.audience) {
      audience = *acc.audience;
    } else if (auto it = defaultAudience.find(key.family); it != defaultAudience.end()) {
      audience = it->second;
    }
    // A configuration with a phase problem is listed here too, so a caller must look at
    // PhaseSpecific before relying on Usable.
    out.Usable.push_back(Provider{key.family, key.tag, audience});
    auto problem = acc.phaseProblem();
    if (!problem) {
      // Default phase variables count against each enabled configuration of the family, tagged or
      // not, but are named only where it has no plan or apply variable of its own.
      if (auto it = defaultPhases.find(key.family); it != defaultPhases.end()) problem = it->second.key;
    }
    if (problem) out.PhaseSpecific.push_back(UnsupportedProvider{key.family, key.tag, *problem});
  }
  for (const auto& [key, acc] : brokered) {
    if (enabled(acc.enable)) out.Brokered.push_back(UnsupportedProvider{key.family, key.tag, acc.envKey});
  }
  return out;
}

}  // namespace oidc
