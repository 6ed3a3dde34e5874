// Which files of a workspace's root module stay behind when the module is
// copied into a stack configuration: version-control and tool working
// directories, state files and variable files (which may hold secrets).
#pragma once

#include <string_view>

namespace files {

// True for a file or directory named exactly ".zorvath" or ".git", and for
// any name that contains ".zvstate" or ".zvvars". A directory that is
// ignored is skipped with everything below it.
bool IsIgnored(std::string_view name);

}  // namespace files
