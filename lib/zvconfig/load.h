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
#include "lib/vexl1/vexl/ast/ast.h"
#include "lib/vexl1/vexl/token/token.h"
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
// read: loadModuleLegacyVEXL's module and diagnostics when it read the
// directory without an error, none otherwise.
std::optional<std::pair<Module, Diagnostics>> loadModuleVersion1(const FS& fs, const std::string& dir);

// Reads dir in the version-1 syntax (native or JSON form, by each file's
// first character), stopping at the first problem with one error
// diagnostic. A directory that cannot be listed, a file that cannot be read
// or parsed give the module read so far; any other problem (a
// required_providers block, a repeated variable, output or resource, a
// block without its labels or with a body that does not decode) gives no
// module.
std::pair<std::optional<Module>, Diagnostics> loadModuleLegacyVEXL(const FS& fs, const std::string& dir);

// A version-1 position in a file: its own file name, else path; its line
// (0 in the JSON form, whose keys have no position).
SourcePos sourcePosLegacyVEXL(const vexl1::token::Pos& pos, const std::string& path);

// Undoes the JSON form's flattening of nested objects into keys: while an
// item of the JSON form has more than keys keys, its last key becomes an
// object holding the value. Native items are left alone.
void unwrapLegacyVEXLObjectKeysFromJSON(vexl1::ast::ObjectItem& item, size_t keys);

std::pair<std::map<std::string, ProviderRequirement>, vexl::Diagnostics> decodeRequiredProvidersBlock(
    const vexl::Block& block);
std::pair<std::vector<ProviderRef>, vexl::Diagnostics> decodeConfigurationAliases(const std::string& localName,
                                                                                   const vexl::ExpressionPtr& expr);
std::pair<ProviderRef, vexl::Diagnostics> parseProviderRef(const vexl::Traversal& traversal);

}  // namespace zvconfig
