/*
 * Turns provider source strings such as "acme/widget" into Provider addresses, and addresses back
 * into text. ParseProviderSource splits the string at its slashes, passes type and namespace
 * through ParseProviderPart, fills in the default host when none is given, and then checks the
 * rules that span several parts. String, ForDisplay and LegacyString write an address out and
 * abort on the zero Provider, so that case must be ruled out before they are called. MarshalText
 * and UnmarshalText cover both directions and report errors instead of aborting.
 */
#include "lib/zvaddr/provider.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/idna/idna.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace zvaddr {

namespace {

// Ends the process when a caller breaks a precondition. Unlike assert, it also acts in builds with
// NDEBUG.
[[noreturn]] void fatal(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

errors::Error parserError(std::string summary, std::string detail) {
  return errors::Error(std::make_shared<ParserError>(std::move(summary), std::move(detail)));
}

// The rules a part must keep, checked on the text as given and again on its
// normalised form (mapping can turn other characters into "." or "-").
errors::Error checkPartShape(std::string_view part) {
  if (part.find('.') != std::string_view::npos) return errors::New("dots are not allowed");
  if (part.find("--") != std::string_view::npos) return errors::New("cannot use multiple consecutive dashes");
  return nullptr;
}

constexpr std::string_view kPrefix = "zorvath-";
constexpr std::string_view kProviderPrefix = "zorvath-provider-";

}  // namespace

const svchost::Hostname& DefaultProviderRegistryHost() {
  // Built on the first call, so code that runs during static initialisation can use it too.
  static const svchost::Hostname h = svchost::Hostname::Constant("registry.zorvath.io");
  return h;
}

const svchost::Hostname& BuiltInProviderHost() {
  static const svchost::Hostname h = svchost::Hostname::Constant("builtin.zorvath.io");
  return h;
}

// Errors here are plain messages; ParseProviderSource wraps them in a ParserError that quotes the
// whole source. "AbC" comes back as "abc".
errors::Result<std::string> ParseProviderPart(std::string_view given) {
  if (given.empty()) return errors::New("must have at least one character");
  // Runs before the IDNA step so that a dot or a double dash is named as such, whatever ToUnicode
  // would make of it.
  if (auto err = checkPartShape(given); !err.ok()) return err;
  auto uni = idna::ToUnicode(given);
  if (!uni.ok())
    return errors::New("must contain only letters, digits, and dashes, and may not use leading or trailing dashes");
  if (uni->empty()) return errors::New("must have at least one character");  // only ignored characters
  if (auto err = checkPartShape(*uni); !err.ok()) return err;
  return std::move(*uni);
}

errors::Result<Provider> ParseProviderSource(std::string_view source) {
  const auto parts = slashpath::SplitAll(source);
  bool empty_part = false;
  for (auto p : parts) empty_part = empty_part || p.empty();
  // An empty string, a leading or trailing slash and a double slash each show up as an empty part.
  // Past this test there are one to three non-empty parts, which back() and the indexing below
  // depend on.
  if (parts.size() > 3 || empty_part)
    return parserError("Invalid provider source string",
                       "The \"source\" attribute must be in the format \"[hostname/][namespace/]name\"");

  Provider ret;
  // Parts are parsed in the order type, namespace, host, so with several bad parts the type's
  // error is the one reported. Messages quote the part as typed, not its normalised form.
  const std::string_view given_type = parts.back();
  auto type = ParseProviderPart(given_type);
  if (!type.ok())
    return parserError("Invalid provider type",
                       text::Sprintf("Invalid provider type %q in source %q: %s\"", given_type, source, type.error()));
  ret.Type = *type;
  ret.Hostname = DefaultProviderRegistryHost();

  // A lone type returns before the prefix rule, so "zorvath-widget" is accepted here while
  // "acme/zorvath-widget" is refused below.
  if (parts.size() == 1) {
    ret.Namespace = std::string(UnknownProviderNamespace);
    return ret;
  }

  // Second from the end: index 0 of two parts, index 1 of three.
  const std::string_view given_ns = parts[parts.size() - 2];
  // "-" has to bypass ParseProviderPart, which would refuse it for its leading dash.
  if (given_ns == LegacyProviderNamespace) {
    ret.Namespace = std::string(LegacyProviderNamespace);
  } else {
    auto ns = ParseProviderPart(given_ns);
    if (!ns.ok())
      return parserError("Invalid provider namespace", text::Sprintf("Invalid provider namespace %q in source %q: %s\"",
                                                                     given_ns, source, ns.error()));
    ret.Namespace = *ns;
  }

  if (parts.size() == 3) {
    auto host = svchost::ForComparison(parts[0]);
    if (!host.ok())
      return parserError("Invalid provider source hostname",
                         text::Sprintf("Invalid provider source hostname namespace %q in source %q: %s\"", parts[0],
                                       source, host.error()));
    ret.Hostname = *host;
  }

  // Needs the final host, so it follows the host parsing: "host.example/-/widget" fails, while the
  // default host written out in full passes.
  if (ret.Namespace == LegacyProviderNamespace && ret.Hostname != DefaultProviderRegistryHost())
    return parserError("Invalid provider namespace",
                       "The legacy provider namespace \"-\" can be used only with hostname " +
                           DefaultProviderRegistryHost().ForDisplay() + ".");

  // Type is already normalised, so "Zorvath-Widget" is caught as well.
  if (ret.Type.starts_with(kPrefix)) {
    if (ret.Type.starts_with(kProviderPrefix)) {
      // Drops the 17 bytes of "zorvath-provider-", which leaves "widget" of
      // "zorvath-provider-widget". A suggestion is made only when the rest is a valid part by
      // itself; otherwise the general message below applies.
      auto rest = ParseProviderPart(std::string_view(ret.Type).substr(kProviderPrefix.size()));
      if (rest.ok()) {
        Provider suggestion = ret;
        suggestion.Type = *rest;
        return parserError(
            "Invalid provider type",
            text::Sprintf("Provider source %q has a type with the prefix %q, which isn't valid. Although that prefix "
                          "is often used in the names of version control repositories for Zorvath providers, provider "
                          "source strings should not include it.\n\nDid you mean %q?",
                          ret.ForDisplay(), kProviderPrefix, suggestion.ForDisplay()));
      }
    }
    return parserError("Invalid provider type",
                       text::Sprintf("Provider source %q has a type with the prefix %q, which isn't allowed because it "
                                     "would be redundant to name a Zorvath provider with that prefix. If you are the "
                                     "author of this provider, rename it to not include the prefix.",
                                     ret.String(), kPrefix));
  }
  return ret;
}

std::string Provider::String() const {
  if (IsZero()) fatal("called String on zero-value addrs.Provider");
  return Hostname.ForDisplay() + "/" + Namespace + "/" + Type;
}

std::string Provider::ForDisplay() const {
  if (IsZero()) fatal("called ForDisplay on zero-value addrs.Provider");
  // The host can be left out because ParseProviderSource puts the same one back.
  if (Hostname == DefaultProviderRegistryHost()) return Namespace + "/" + Type;
  return String();
}

std::string Provider::LegacyString() const {
  if (IsZero()) fatal("called LegacyString on zero-value addrs.Provider");
  // Only the namespace counts here, not the host, so this accepts addresses for which IsLegacy and
  // IsBuiltIn are both false.
  if (Namespace != LegacyProviderNamespace && Namespace != BuiltInProviderNamespace)
    fatal(String() + " cannot be represented as a legacy string");
  return Type;
}

errors::Error Provider::Validate() const {
  // Has to come first, since IsLegacy below aborts on the zero Provider.
  if (IsZero())
    return parserError("Empty provider address", "Expected address composed of hostname, provider namespace and name");
  if (Hostname.empty()) return parserError("Unknown hostname", "Expected hostname in the provider address to be set");
  if (Namespace.empty()) return parserError("Unknown provider namespace", "Expected provider namespace to be set");
  if (Type.empty()) return parserError("Unknown provider type", "Expected provider type to be set");
  if (Namespace == UnknownProviderNamespace)
    return parserError("Unknown provider namespace", "Expected FQN in the format \"hostname/namespace/name\"");
  if (IsLegacy())
    return parserError("Invalid legacy provider namespace", "Expected FQN in the format \"hostname/namespace/name\"");
  return nullptr;
}

// Needs no zero check: an empty namespace simply compares unequal.
bool Provider::IsBuiltIn() const { return Hostname == BuiltInProviderHost() && Namespace == BuiltInProviderNamespace; }

bool Provider::IsLegacy() const {
  if (IsZero()) fatal("called IsLegacy() on zero-value addrs.Provider");
  return Hostname == DefaultProviderRegistryHost() && Namespace == LegacyProviderNamespace;
}

bool Provider::LessThan(const Provider& other) const { return (*this <=> other) < 0; }

std::strong_ordering operator<=>(const Provider& a, const Provider& b) {
  if (auto c = a.Hostname.String() <=> b.Hostname.String(); c != 0) return c;
  if (auto c = a.Namespace <=> b.Namespace; c != 0) return c;
  return a.Type <=> b.Type;
}

errors::Result<std::string> Provider::MarshalText() const {
  // Keeps String() from aborting. It also refuses "?" and legacy addresses, so some addresses that
  // ParseProviderSource accepts have no marshalled form.
  if (auto err = Validate(); !err.ok()) return err;
  return String();
}

errors::Error Provider::UnmarshalText(std::string_view text) {
  auto p = ParseProviderSource(text);
  if (!p.ok()) {
    *this = Provider();
    return p.error();
  }
  *this = std::move(*p);
  return nullptr;
}

}  // namespace zvaddr
