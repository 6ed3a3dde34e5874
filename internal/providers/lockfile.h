// The dependency lock file ".zorvath.lock.vexl": for every provider the
// stack needs, the version chosen and the checksums of its packages.
//
// Example:
//   auto [locks, diags] = providers::LoadLockFile(".", ".zorvath.lock.vexl", *files);
//   if (diags.HasErrors()) return report(diags);  // locks is null then
//   (*locks)[addr]->AddHash({"h1:...", "zh:..."});
//   diags = diags.Append(locks->Save(".", ".zorvath.lock.vexl"));
//
// The file is written in one canonical layout: two comment lines, then one
// block per provider in address order,
//
//   provider "registry.zorvath.io/acme/aws" {
//     version = "5.1.0"
//     hashes = [
//       "h1:...",
//     ]
//   }
//
// with no "hashes" argument for an entry without checksums. Everything a
// read or a write meets is a diagnostic. A LockFile and its entries belong
// to the task of one command call.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "lib/vexlwrite/tokens.h"
#include "lib/zvaddr/provider.h"
#include "platform/errors/errors.h"
#include "platform/osfs/osfs.h"
#include "platform/semver/semver.h"
#include "zorvath/configs/configs.h"

namespace providers {

// One lock entry.
struct ProviderHashes {
  // The zero version (0.0.0) means "unspecified".
  semver::Version Version;
  // Checksums such as "h1:..." or "zh:...", opaque, in ascending byte
  // order. AddHash keeps them free of duplicates; a read keeps the ones
  // the file has.
  std::vector<std::string> Hashes;

  // Inserts each checksum that is missing at its sorted place.
  void AddHash(const std::vector<std::string>& hashes);
};

using ProviderHashesPtr = std::shared_ptr<ProviderHashes>;

// Provider address -> entry, in the order the file is written (host as
// stored, namespace, type, byte by byte). Entries are shared with the cache
// builder and the views, which see the same objects.
class LockFile : public std::map<zvaddr::Provider, ProviderHashesPtr> {
 public:
  // Writes the whole map to dir joined with file. No diagnostics on
  // success. Failures, as errors "Failed to write locks":
  //   "The status of the existing lock file could not be retrieved: %s"
  //   "Failed to create backup of existing lock file: %s"
  //   "Failed to write new lock file: %s", followed by
  //     "\n\nThe previous lock file has been preserved at %s.backup." when
  //     the old file did not survive the failed write;
  // and the warning "Failed to remove previous locks" / "Failed to remove
  // %s.backup after the new lock file was created: %s".
  //
  // The old file's bytes are first kept as "<path>.backup"; the new bytes
  // then replace the file through osfs::Replace (a new file is made with
  // mode 0777 before the file-creation mask; an existing one keeps its
  // mode, owner, group and links), which leaves the old file whole when it
  // fails, and the backup is removed.
  diagnostics::Diagnostics Save(const std::string& dir, const std::string& file) const;

  // The file's bytes as Save writes them.
  std::string Bytes() const;
};

struct LoadResult {
  std::shared_ptr<LockFile> Locks;  // null when Diags hold an error
  diagnostics::Diagnostics Diags;
};

// Reads dir joined with file through files (so diagnostics can quote it).
// A missing file is an empty map. Blocks other than "provider", arguments
// at the top and nested blocks are language errors; faulty provider blocks
// are left out with the errors "Invalid locks file":
//   "The current lock file is invalid; provider %q has an invalid address: %s"
//   "The current lock file is invalid; provider %q is missing a version attribute."
//   "The current lock file is invalid; provider %q has an invalid version %q: %s"
// each on the block's header. A later block for the same address replaces
// the earlier one; arguments other than "version" and "hashes" are ignored.
LoadResult LoadLockFile(const std::string& dir, const std::string& file, configs::Files& files);

// ---- used by Save and by the tests; not for other callers ----

// "[", a line end, each checksum as a string with "," and a line end, "]".
vexlwrite::Tokens encodeHashSetTokens(const std::vector<std::string>& hashes);

// The file operations of a replacement, so tests can make one fail.
struct replaceOps {
  std::function<errors::Result<osfs::FileInfo>(const std::string& path)> status;
  // osfs::Replace outside tests.
  std::function<errors::Error(const std::string& path, std::string_view data, const osfs::WriteOptions& opts)> write;
  std::function<errors::Error(const std::string& path)> remove;
};
replaceOps systemReplaceOps();

// The replacement step of Save: path gets bytes.
diagnostics::Diagnostics replaceLockFile(const std::string& path, std::string_view bytes, const replaceOps& ops);

}  // namespace providers
