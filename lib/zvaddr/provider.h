// Provider addresses: [hostname/][namespace/]type.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "lib/svchost/hostname.h"
#include "platform/errors/errors.h"

namespace zvaddr {

// The public provider registry: the host of every source string that names
// no host.
const svchost::Hostname& DefaultProviderRegistryHost();
// The host that built-in providers live under.
const svchost::Hostname& BuiltInProviderHost();

// The namespace of a source string that gives only a type.
inline constexpr std::string_view UnknownProviderNamespace = "?";
// The legacy namespace, allowed only on the default registry host.
inline constexpr std::string_view LegacyProviderNamespace = "-";
// The namespace of built-in providers.
inline constexpr std::string_view BuiltInProviderNamespace = "builtin";

// The error of every provider parse and validation failure: a short title
// and a full sentence, for callers that turn them into diagnostics.
class ParserError : public errors::ErrorImpl {
 public:
  ParserError(std::string summary, std::string detail) : Summary(std::move(summary)), Detail(std::move(detail)) {}
  std::string Text() const override { return Summary + ": " + Detail; }
  std::string TypeName() const override { return "*zvaddr.ParserError"; }

  std::string Summary;
  std::string Detail;
};

struct Provider {
  std::string Type;       // normalised: lower-case Unicode
  std::string Namespace;  // normalised, or one of the special namespaces
  svchost::Hostname Hostname;

  // Host (display form), namespace and type joined by "/". Must not be
  // called on the zero Provider.
  std::string String() const;
  // Namespace "/" type on the default registry host, else String().
  std::string ForDisplay() const;
  // The bare type; only for the legacy and the built-in namespaces.
  std::string LegacyString() const;
  bool IsZero() const { return Type.empty() && Namespace.empty() && Hostname.empty(); }
  // Fails unless the address is complete and fully qualified.
  errors::Error Validate() const;
  bool HasKnownNamespace() const { return Namespace != UnknownProviderNamespace; }
  bool IsBuiltIn() const;
  bool IsLegacy() const;
  // Orders by host, then namespace, then type, byte by byte.
  bool LessThan(const Provider& other) const;
  bool Equals(const Provider& other) const { return *this == other; }
  // The String() form of a valid address.
  errors::Result<std::string> MarshalText() const;
  // Parses text into this address; on failure this becomes the zero Provider.
  errors::Error UnmarshalText(std::string_view text);

  friend bool operator==(const Provider&, const Provider&) = default;
  // The order of LessThan.
  friend std::strong_ordering operator<=>(const Provider& a, const Provider& b);
};

// Parses a provider source string; failures are ParserError values.
errors::Result<Provider> ParseProviderSource(std::string_view source);

// Validates and normalises one namespace or type part.
errors::Result<std::string> ParseProviderPart(std::string_view given);

}  // namespace zvaddr
