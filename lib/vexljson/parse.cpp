#include "lib/vexljson/parse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/vexljson/body.h"
#include "lib/vexljson/parser.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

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
  file->Bytes = std::string(src);
  rootResult r = parseRoot(file->Bytes, filename, start);
  file->Body = std::make_shared<body>(r.Root);
  file->Nav = std::make_shared<navigation>(r.Root);
  return {std::move(file), std::move(r.Diags)};
}

ParseResult ParseFile(const std::string& filename) {
  ParseResult out;
  int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.Diags.Append(
        fileProblem(vexl::DiagError, "Failed to open file", "The file %q could not be opened.", filename));
    return out;
  }
  std::string src;
  char buf[64 * 1024];
  bool readFailed = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      src.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      readFailed = true;
      break;
    }
  }
  if (readFailed) {
    out.Diags.Append(fileProblem(vexl::DiagError, "Failed to read file",
                                 "The file %q was opened, but an error occured while reading it.", filename));
  } else {
    out = Parse(src, filename);
  }
  if (::close(fd) != 0) {
    out.Diags.Append(fileProblem(vexl::DiagWarning, "Failed to close file",
                                 "The file %q was opened, but an error occured while closing it.", filename));
  }
  return out;
}

}  // namespace vexljson
