// Reading a module directory into a Module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/traversal.h"
#include "lib/zvconfig/fs.h"
#include "lib/zvconfig/module.h"

namespace zvconfig {

// LoadModuleFromFilesystem over the operating system's file system.
std::pair<Module, Diagnostics> LoadModule(const std::string& dir);

// Reads the configuration files of dir (not its sub-directories) in the
// current syntax; when that gives an error, the version-1 reader is tried
// and its result taken when it has none. The module is always complete;
// its Diagnostics hold the same list that is returned.
std::pair<Module, Diagnostics> LoadModuleFromFilesystem(const FS& fs, const std::string& dir);

// Adds what one parsed file declares to mod; returns the problems met.
vexl::Diagnostics LoadModuleFromFile(const vexl::File& file, Module& mod);

// ---- used by the loaders and by their tests; not for other callers ----

// The current-syntax reading of one directory.
std::pair<Module, vexl::Diagnostics> loadModule(const FS& fs, const std::string& dir);

// The configuration files of dir in reading order: primary files in listing
// order, then override files in listing order.
std::pair<std::vector<std::string>, vexl::Diagnostics> dirFiles(const FS& fs, const std::string& dir);

// The recognised configuration suffix of path, or "".
std::string_view fileExt(std::string_view path);

// Editor and hidden files: a leading ".", a trailing "~", or "#...#".
bool isIgnoredFile(std::string_view name);

// The version-1 reading of a directory that the current syntax could not
// read: a module and its diagnostics when it read the directory without an
// error, none otherwise.
std::optional<std::pair<Module, Diagnostics>> loadModuleVersion1(const FS& fs, const std::string& dir);

std::pair<std::map<std::string, ProviderRequirement>, vexl::Diagnostics> decodeRequiredProvidersBlock(
    const vexl::Block& block);
std::pair<std::vector<ProviderRef>, vexl::Diagnostics> decodeConfigurationAliases(const std::string& localName,
                                                                                   const vexl::ExpressionPtr& expr);
std::pair<ProviderRef, vexl::Diagnostics> parseProviderRef(const vexl::Traversal& traversal);

}  // namespace zvconfig
