// The content digest of a package directory and the directory name made
// from it.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace sourcebundle {

// "h1:" and the padded standard base64 of the SHA-256 over one line per
// file below dir (regular files and symbolic links, read through),
// sorted by path: the file's SHA-256 in lowercase hex, two spaces, the path
// relative to dir, a line feed. A path holding a line feed fails with
// "dirhash: filenames with newlines are not supported".
errors::Result<std::string> PackageDigest(const std::string& dir);

// The 43-character directory name of a digest: the bytes after "h1:"
// decoded from padded standard base64 and encoded again in the URL-safe
// alphabet without padding.
errors::Result<std::string> PackageDirName(std::string_view digest);

}  // namespace sourcebundle

namespace sourcebundle {

// The SHA-256 of data as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view data);

}  // namespace sourcebundle
