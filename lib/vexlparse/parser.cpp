/*
 * Puts one cache, keyed by file name, in front of the native and the JSON parser. Each parse call
 * asks the cache first and on a hit returns without touching source or disk; otherwise it parses,
 * stores the File and returns it with the diagnostics, which are not stored.
 */
#include "lib/vexlparse/parser.h"

#include <utility>

#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/parse.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace vexlparse {

std::shared_ptr<const vexl::File> Parser::cached(const std::string& filename) const {
  auto it = files_.find(filename);
  // An entry holding null looks the same as no entry, so such a name is parsed again.
  return it == files_.end() ? nullptr : it->second;
}

ParseResult Parser::ParseVEXL(std::string_view src, const std::string& filename) {
  if (auto f = cached(filename)) return {std::move(f), {}};
  vexlsyntax::ParseConfigResult r = vexlsyntax::ParseConfig(src, filename, vexl::Pos{1, 1, 0});
  // Copied into the cache before the next line moves r.File away.
  files_[filename] = r.File;
  return {std::move(r.File), std::move(r.Diags)};
}

ParseResult Parser::ParseVEXLFile(const std::string& filename) {
  if (auto f = cached(filename)) return {std::move(f), {}};
  auto src = osfs::ReadUserFile(filename, vexl::MaxSourceBytes);
  // Tested ahead of the general failure below, which would otherwise report an oversized file as
  // unreadable.
  if (auto big = errors::As<osfs::TooLargeError>(src.error())) {
    ParseResult out;
    out.Diags.Append(vexl::SourceTooLarge(big->Size, filename));
    return out;
  }
  if (!src.ok()) {
    ParseResult out;
    out.Diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Failed to read file",
        .Detail = text::Sprintf("The configuration file %q could not be read.", filename),
    });
    return out;
  }
  return ParseVEXL(src.value(), filename);
}

ParseResult Parser::ParseJSON(std::string_view src, const std::string& filename) {
  if (auto f = cached(filename)) return {std::move(f), {}};
  vexljson::ParseResult r = vexljson::Parse(src, filename);
  files_[filename] = r.File;
  return {std::move(r.File), std::move(r.Diags)};
}

ParseResult Parser::ParseJSONFile(const std::string& filename) {
  if (auto f = cached(filename)) return {std::move(f), {}};
  vexljson::ParseResult r = vexljson::ParseFile(filename);
  // A null File is not stored, so a later call tries the disk again.
  if (r.File) files_[filename] = r.File;
  return {std::move(r.File), std::move(r.Diags)};
}

void Parser::AddFile(const std::string& filename, std::shared_ptr<const vexl::File> file) {
  files_[filename] = std::move(file);
}

std::map<std::string, std::shared_ptr<const std::string>> Parser::Sources() const {
  std::map<std::string, std::shared_ptr<const std::string>> out;
  for (const auto& [name, file] : files_) {
    // The aliasing constructor points at Bytes but shares ownership of the whole File, so nothing
    // is copied and the bytes outlive the Parser. A null entry has no Bytes to point at and gives
    // a null pointer.
    out.emplace(name, file ? std::shared_ptr<const std::string>(file, &file->Bytes) : nullptr);
  }
  return out;
}

}  // namespace vexlparse
