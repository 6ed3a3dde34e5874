// The front door for reading configuration files of either syntax: every
// parsed File is remembered under its file name, so that a name is parsed
// only once and the renderer of diagnostics can find each file's source.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"

namespace vexlparse {

struct ParseResult {
  std::shared_ptr<const vexl::File> File;  // null when the file could not be read
  vexl::Diagnostics Diags;
};

using FileMap = std::map<std::string, std::shared_ptr<const vexl::File>>;

// A cache of parsed files by name (the name exactly as given, no path
// cleaning). Entries are only added or replaced. A name found in the cache
// gives its File at once and no diagnostics, whatever syntax or bytes the
// call names, so a caller that needs a parse's diagnostics keeps those of
// the first call. A Parser is used by one task at a time.
class Parser {
 public:
  // Native syntax, from line 1, column 1, byte 0; cached even with errors.
  ParseResult ParseVEXL(std::string_view src, const std::string& filename);
  // Native syntax read from disk; a file that cannot be read gives no File,
  // "Failed to read file" and no entry.
  ParseResult ParseVEXLFile(const std::string& filename);
  // JSON syntax; cached even with errors.
  ParseResult ParseJSON(std::string_view src, const std::string& filename);
  // JSON syntax read from disk; a file that cannot be opened or read gives
  // the JSON reader's diagnostics and no entry.
  ParseResult ParseJSONFile(const std::string& filename);

  // Stores file under filename, replacing an earlier entry.
  void AddFile(const std::string& filename, std::shared_ptr<const vexl::File> file);

  // The source bytes of every cached file by name; each entry shares the
  // File it points into.
  std::map<std::string, std::shared_ptr<const std::string>> Sources() const;

  // The cache itself: changes through it change the cache.
  FileMap& Files() { return files_; }

 private:
  // The cached File of filename, or null.
  std::shared_ptr<const vexl::File> cached(const std::string& filename) const;

  FileMap files_;
};

// A Parser with an empty cache.
inline Parser NewParser() { return Parser(); }

}  // namespace vexlparse
