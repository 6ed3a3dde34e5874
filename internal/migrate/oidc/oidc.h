// Dynamic provider credentials of workspaces: the "ZVC_" environment
// variables that switch workload identity on for a credential family,
// grouped into configurations, and which of them a stack can take over.
// Nothing here fails or keeps state beyond a read-only family table, so
// every function may run on any number of tasks at once.
//
// Example:
//   auto found = oidc::Detect(vars);
//   for (const auto& p : found.Usable) manifestProviders.push_back({p.Family, p.Tag, p.Audience});
//   for (const auto& u : found.Brokered) report(u.EnvKey);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oidc {

// A credential family as the migrate manifest stores it ("aws", "gcp",
// ...); names outside the built-in table are carried unchanged.
class Family : public std::string {
 public:
  using std::string::string;
  Family(std::string s) : std::string(std::move(s)) {}
  // The family's display label; a family without one shows its own name.
  std::string Label() const;
};

// One workspace environment variable. Value is absent for a sensitive
// variable whose value the service does not reveal.
struct EnvVar {
  std::string Key;
  std::optional<std::string> Value{};
  bool Sensitive = false;
};

// A configuration a stack can use.
struct Provider {
  oidc::Family Family;
  std::string Tag{};       // empty for the untagged configuration
  std::string Audience{};  // empty when none is configured
  friend bool operator==(const Provider&, const Provider&) = default;
};

// A configuration a stack cannot use, and the variable that shows why.
struct UnsupportedProvider {
  oidc::Family Family;
  std::string Tag{};
  std::string EnvKey{};
  friend bool operator==(const UnsupportedProvider&, const UnsupportedProvider&) = default;
};

struct Detection {
  std::vector<Provider> Usable;
  std::vector<UnsupportedProvider> Brokered;       // brokered by the service's agents
  std::vector<UnsupportedProvider> PhaseSpecific;  // a separate plan or apply identity
};

// Groups the recognised variables into configurations. Every list is
// ordered by family, then tag.
Detection Detect(const std::vector<EnvVar>& vars);

// Whether key is a dynamic-credential variable name.
bool IsManagedKey(std::string_view key);

// ---- pieces of Detect, named for its tests ----

struct familySpec {
  oidc::Family family;
  std::string token;
  bool brokered = false;
  std::string enableField;
  bool hasAudience = false;
  std::vector<std::string> phaseFields{};
  std::vector<std::string> otherFields{};
};

struct parsedKey {
  oidc::Family family;
  bool brokered = false;
  bool isDefault = false;
  std::string field{};
  std::string phase{};  // "run", "plan", "apply" or empty
  std::string tag{};
  bool isEnable = false;
  bool isAudience = false;
};

std::optional<parsedKey> parseKey(std::string_view key);
std::optional<parsedKey> parseDirectField(const familySpec& row, std::string_view rest);
// The longest candidate that text is, or starts with followed by "_" and a
// tag (not empty, not "TYPE"): the candidate and the tag.
std::optional<std::pair<std::string, std::string>> matchField(std::string_view text,
                                                              const std::vector<std::string>& candidates);
bool enabled(const std::vector<EnvVar>& enable);
std::optional<std::string> valueOf(const EnvVar& v);

}  // namespace oidc
