/*
 * Turns source text, or a file's contents, into a File with its diagnostics. ParseFile reads and
 * passes the text to Parse, which fixes the start position for ParseWithStartPos; there one parsed
 * root is shared by the body and the navigation. Read failures end in ParseFile with a diagnostic.
 */
#include "lib/vexljson/parse.h"

#include "lib/vexljson/body.h"
#include "lib/vexljson/parser.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

// detail is a format string whose one verb takes filename.
vexl::Diagnostic fileProblem(vexl::DiagnosticSeverity severity, std::string summary, const char* detail,
                             const std::string& filename) {
  return vexl::Diagnostic{
      .Severity = severity, .Summary = std::move(summary), .Detail = text::Sprintf(detail, filename)};
}

}  // namespace

ParseResult Parse(std::string_view src, const vexl::SourceName& filename) {
  return ParseWithStartPos(src, filename, vexl::Pos{1, 1, 0});
}

ParseResult ParseWithStartPos(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  auto file = std::make_shared<vexl::File>();
  // Filled before parsing, since parseRoot reads this copy and not src.
  file->Bytes = std::string(src);
  rootResult r = parseRoot(file->Bytes, filename, start);
  file->Body = std::make_shared<body>(r.Root);
  file->Nav = std::make_shared<navigation>(r.Root);
  return {std::move(file), std::move(r.Diags)};
}

ParseResult ParseFile(const std::string& filename) {
  ParseResult out;
  auto src = osfs::ReadUserFile(filename, vexl::MaxSourceBytes);
  if (src.ok()) return Parse(*src, filename);
  // The more specific errors come first; what is neither too large nor a failed read is reported
  // as a failed open.
  if (auto big = errors::As<osfs::TooLargeError>(src.error())) {
    out.Diags.Append(vexl::SourceTooLarge(big->Size, filename));
  } else if (auto path = errors::As<errors::PathError>(src.error()); path != nullptr && path->op == "read") {
    // Also what is no regular file: a directory opens, but does not read.
    out.Diags.Append(fileProblem(vexl::DiagError, "Failed to read file",
                                 "The file %q was opened, but an error occured while reading it.", filename));
  } else {
    out.Diags.Append(
        fileProblem(vexl::DiagError, "Failed to open file", "The file %q could not be opened.", filename));
  }
  return out;
}

}  // namespace vexljson
