// The per-call cache of parsed configuration files.
//
// Every reader of configuration files in a command gets its files through
// one Files, and the diagnostic views use the same Files afterwards to quote
// the source lines of any diagnostic, engine diagnostics included, whose
// file names may be source addresses of packages in the local bundle.
//
// Example:
//   configs::Files files(bundle);  // bundle may be null
//   auto [file, diags] = files.Get("main.zvcomponent.vexl");
//   // file is null for a missing or unreadable file; diags hold the read
//   // error or, on the first Get of a key only, the parser's diagnostics.
//   if (file) {
//     auto [code, startByte] = file->CodeString(*diag->Subject());
//   }
//
// A Files belongs to the task of its command call; nothing here locks. A
// File never changes once made, so handing it out is safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "lib/sourcebundle/bundle.h"
#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"

namespace configs {

// The source lines a range touches, and the byte offset in the file at
// which the first of them starts.
struct CodeLines {
  std::string Code;
  int64_t StartByte = 0;
};

// One configuration file as read and parsed.
class File {
 public:
  // raw is the file's bytes, config the file parsed from them (never null).
  File(std::string filepath, std::string raw, std::shared_ptr<const vexl::File> config);

  // The cache key the file was read under; every range of Config names it.
  const std::string& filepath() const { return filepath_; }
  // The file's bytes as read.
  const std::string& raw() const { return raw_; }

  // The non-blank lines of the file that overlap rng (a line that rng only
  // touches at its first byte counts), each without its line end, joined by
  // "\n", and the start byte of the first. A range of another file name, an
  // empty range, or one that touches no line give "" and 0. A range whose
  // start lies after its end selects the lines holding either end. Costs
  // the lines returned plus a binary search: the line starts are indexed
  // once, when the file is made.
  CodeLines CodeString(const vexl::Range& rng) const;

  std::shared_ptr<const vexl::File> Config;

 private:
  // The byte after the line's last byte, without "\n" and one "\r" before it.
  size_t lineEnd(size_t line) const;

  std::string filepath_;
  std::string raw_;
  std::vector<size_t> lineStarts_;  // the start byte of every line, ascending
};

using FilePtr = std::shared_ptr<const File>;

struct GetResult {
  FilePtr File;  // null when there is none
  diagnostics::Diagnostics Diags;
};

struct AddResult {
  FilePtr File;  // null when the parser gave no file
  vexl::Diagnostics Diags;
};

class Files {
 public:
  // bundle may be null: keys are then read as paths only.
  explicit Files(std::shared_ptr<const sourcebundle::Bundle> bundle = nullptr) : bundle_(std::move(bundle)) {}

  // The file under key, reading and parsing it on the first call. With a
  // bundle, a key that is a final source address is read from its place in
  // the bundle (a remote source the bundle lacks, from its sub-path);
  // anything else is a path, relative ones from the working directory. The
  // syntax is JSON when the key's extension after its last "/" is exactly
  // ".json", else the native one; either way ranges name the key.
  //
  // A missing file gives no file and nothing else; any other read failure
  // gives no file and one "Failed to open configuration file" error that
  // AttachSource can give a range, and is tried again by the next call. A
  // parsed file is cached even when its diagnostics hold errors, which only
  // the first call returns.
  GetResult Get(const std::string& key);

  // Parses src as a native-syntax file and caches it under key. key must
  // not be cached yet: that stops the program with
  // "filepath <key> already exists".
  AddResult AddVexlFile(const std::string& key, std::string_view src);

 private:
  std::string pathFor(const std::string& key) const;

  std::map<std::string, FilePtr, std::less<>> cache_;
  std::shared_ptr<const sourcebundle::Bundle> bundle_;
};

// ---- used by the tests and the fuzz target; not for other callers ----

// CodeString by the plain walk it is defined by: every line scanned with
// its range, the overlapping ones kept. Linear in the file.
CodeLines codeStringByScan(const File& file, const vexl::Range& rng);

}  // namespace configs
