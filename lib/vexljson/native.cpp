// Expressions are read by the native parser. Until the native syntax
// offers its template and traversal entry points (ParseTemplate and
// ParseTraversalAbs), strings are read here as far as that can be done
// without them: a text without template sequences is its literal self, and
// anything else is reported as not yet supported. Each of the two is
// replaced by a call of the native entry point of the same name once that
// exists.
#include "lib/vexljson/native.h"

#include <memory>

#include "lib/vexlsyntax/expr_traversal.h"
#include "lib/vexlsyntax/parse.h"
#include "platform/dynval/value.h"
#include "platform/unicode/grapheme.h"

namespace vexljson {
namespace {

// The range the text covers from start: a line feed starts a new line,
// every other grapheme cluster takes a column.
vexl::Range textRange(std::string_view src, std::string_view filename, vexl::Pos start) {
  vexl::Pos end = start;
  for (std::string_view c : unicode::GraphemeClusters(src)) {
    end.Byte += static_cast<int64_t>(c.size());
    if (c.back() == '\n') {
      ++end.Line;
      end.Column = 1;
    } else {
      ++end.Column;
    }
  }
  return vexl::Range{std::string(filename), start, end};
}

vexl::Diagnostics unsupported(const char* what, const vexl::Range& subject) {
  vexl::Diagnostics diags;
  diags.Append(vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = "Unsupported expression",
      .Detail = std::string(what) + " in JSON strings are not supported by this version of the parser.",
      .Subject = subject,
  });
  return diags;
}

}  // namespace

nativeExpr parseTemplate(std::string_view src, std::string_view filename, vexl::Pos start) {
  vexl::Range r = textRange(src, filename, start);
  if (src.find("${") != std::string_view::npos || src.find("%{") != std::string_view::npos) {
    return {nullptr, unsupported("Template interpolations and directives", r)};
  }
  return {std::make_shared<vexlsyntax::LiteralValueExpr>(dynval::StringVal(src), r), {}};
}

nativeExpr parseExpression(std::string_view src, std::string_view filename, vexl::Pos start) {
  vexlsyntax::ParseExpressionResult r = vexlsyntax::ParseExpression(src, filename, start);
  return {std::move(r.Expr), std::move(r.Diags)};
}

nativeTraversal parseTraversalAbs(std::string_view src, std::string_view filename, vexl::Pos start) {
  return {{}, unsupported("Variable references", textRange(src, filename, start))};
}

}  // namespace vexljson
