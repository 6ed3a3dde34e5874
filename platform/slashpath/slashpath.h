// Lexical operations on slash-separated paths (addresses, archive members,
// bundle-relative names). Nothing here touches the file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace slashpath {

// The shortest lexically equivalent path: runs of "/" become one, "."
// elements are dropped, each ".." is dropped with the non-".." element
// before it, ".." elements at the start of a rooted path are dropped and a
// trailing "/" is dropped. An empty result is ".".
std::string Clean(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; when every
// element is empty the result is empty.
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(const std::vector<std::string>& elems);

// The text between the slashes, in order, empty ones kept: "a//b/" gives
// "a", "", "b", "" and the empty text gives one empty element. The views
// point into path.
std::vector<std::string_view> SplitAll(std::string_view path);

// Everything before the last "/", cleaned ("." when there is no "/"; "/"
// for a name at the root).
std::string Dir(std::string_view path);

// The last element, trailing slashes removed first ("." for the empty
// path, "/" for a path of slashes only).
std::string Base(std::string_view path);

// Whether the path begins with "/".
bool IsAbs(std::string_view path);

// A relative path that, joined to base, is lexically equal to target.
// Fails when one of the two is rooted and the other not, or when base
// climbs above a point that target cannot reach ("../x" from "a").
errors::Result<std::string> Rel(std::string_view base, std::string_view target);

}  // namespace slashpath
