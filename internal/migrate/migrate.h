// Pieces every migrate command shares: the manifest's default name and
// path rules, the writability probe, the checks of a workspace state file,
// and the component files of a stack configuration directory.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace migrate {

// Whether the migrate commands exist: ZV_STACKS_MIGRATE_EXPERIMENTAL is
// exactly "true" (case-sensitive, not trimmed).
bool Enabled();
// Enabled for the variable's value (null when it is unset).
bool enabledBy(const char* value);

// "migrate-manifest.json" for an empty or all-blank path, else the path as
// given.
std::string DefaultManifestFile(std::string_view path);

// Expands a leading "~" or "~/" (or "~\") into $HOME. Other paths, "~user"
// among them, come back unchanged; with HOME unset or empty, a path that
// needs it fails.
errors::Result<std::string> ExpandUserPath(std::string_view path);
// ExpandUserPath with the home directory given (null when HOME is unset).
errors::Result<std::string> expandUserPath(std::string_view path, const char* home);

// A manifest path against the manifest's directory: a path beginning with
// "/" unchanged (not cleaned), anything else joined and cleaned lexically.
std::string ResolvePath(std::string_view baseDir, std::string_view path);

// The directory part of a path: everything before its last "/", cleaned;
// "." without a "/", "/" for a name at the root.
std::string DirOf(std::string_view path);

// Creates and removes a probe file in dir; fails with "expected directory
// %q to be writable: %w" when it cannot be created.
errors::Error ValidateWritableDirectory(const std::string& dir);

// The problems that keep the bytes from resembling a version-4 state file,
// joined with "; "; empty when there are none.
std::string ValidateZorvathStateBytes(std::string_view data);

// The state file's "zorvath_version", exactly as written.
errors::Result<std::string> ExtractZorvathVersion(std::string_view data);

// The state checks on a file already parsed (doc is json::ParseShallow of
// its bytes: only the top-level members matter, and states can be hundreds
// of megabytes), so a large file is parsed once for both.
std::string validateStateDocument(std::string_view data, const errors::Result<json::Value>& doc);
errors::Result<std::string> extractVersionFromDocument(std::string_view data, const errors::Result<json::Value>& doc);

// The names of the component files (".zvcomponent.vexl", ".zvcomponent.json")
// of dir, in byte order; symbolic links count as files.
std::pair<std::vector<std::string>, diagnostics::Diagnostics> ComponentFiles(const std::string& dir);

}  // namespace migrate
