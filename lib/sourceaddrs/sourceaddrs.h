// Source addresses: where a configuration package comes from.
//
// A Source is any address that may appear in configuration; a FinalSource
// names exactly one version of one package. Both are closed sets of plain
// values, comparable and usable as map keys.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "lib/sourceaddrs/local.h"
#include "lib/sourceaddrs/registry.h"
#include "lib/sourceaddrs/remote.h"
#include "platform/errors/errors.h"

namespace sourceaddrs {

using Source = std::variant<LocalSource, RemoteSource, RegistrySource, ComponentSource>;
using FinalSource = std::variant<LocalSource, RemoteSource, RegistrySourceFinal, ComponentSourceFinal>;

// The canonical text of the address.
std::string String(const Source& s);
std::string String(const FinalSource& s);
// Whether configuration may give a version constraint with the address:
// yes for registry and component sources.
bool SupportsVersionConstraints(const Source& s);

// Parses any address, deciding its kind from the text.
errors::Result<Source> ParseSource(std::string_view text);
// Parses any final address (registry and component forms carry
// "@version").
errors::Result<FinalSource> ParseFinalSource(std::string_view text);

// Turns a local source found inside the package at base into an address of
// its own; any other kind of relative source comes back unchanged.
errors::Result<Source> ResolveRelativeSource(const Source& base, const Source& relative);

}  // namespace sourceaddrs
