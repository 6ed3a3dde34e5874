/*
 * Turns diagnostic severities into text, numbers and vexl severities, and source ranges into vexl
 * ranges or a short printable start position. FormatValue and the abort path of ToVEXL both go
 * through String, so a code outside the enum reads the same in both.
 */
#include "internal/diagnostics/zvdiags/zvdiags.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace zvdiags {

std::string String(Severity s) {
  switch (s) {
    case Error: return "Error";
    case Warning: return "Warning";
  }
  // The enum's fixed underlying type lets a cast put any int32_t here; 65 gives "Severity(65)".
  return "Severity(" + std::to_string(static_cast<int32_t>(s)) + ")";
}

std::string FormatValue(Severity s, const text::Spec& spec) {
  if (spec.verb == 'd') return std::to_string(static_cast<int32_t>(s));
  return String(s);
}

vexl::DiagnosticSeverity ToVEXL(Severity s) {
  switch (s) {
    case Error: return vexl::DiagError;
    case Warning: return vexl::DiagWarning;
  }
  std::fprintf(stderr, "unknown diagnostic severity %s\n", String(s).c_str());
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

vexl::Range SourceRange::ToVEXL() const {
  return vexl::Range{Filename, vexl::PosFrom(Start.Line, Start.Column, Start.Byte),
                     vexl::PosFrom(End.Line, End.Column, End.Byte)};
}

namespace {

// name relative to the working directory; name itself when either cannot
// be determined (a relative name has no relation to an absolute directory).
std::string RelativeToWorkingDir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p(name);
  if (!p.is_absolute()) return name;
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return name;
  // Works on the text of the paths alone, without resolving symbolic links: in /w,
  // "/w/sub/../b.vexl" normalizes to "/w/b.vexl" and gives "b.vexl".
  fs::path rel = p.lexically_normal().lexically_relative(fs::path(buf).lexically_normal());
  if (rel.empty()) return name;
  return rel.string();
}

}  // namespace

std::string SourceRange::StartString() const {
  return text::Sprintf("%s:%d,%d", RelativeToWorkingDir(Filename), Start.Line, Start.Column);
}

}  // namespace zvdiags
