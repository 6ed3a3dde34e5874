// Helpers of the parser tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "platform/text/format.h"

namespace vexlsyntax::testutil {

inline std::string rng(const std::optional<vexl::Range>& r) {
  if (!r) return "-";
  return text::Sprintf("%d,%d-%d,%d", r->Start.Line, r->Start.Column, r->End.Line, r->End.Column);
}

inline std::string rng(const vexl::Range& r) { return rng(std::optional<vexl::Range>(r)); }
inline std::string rng(const srcRange& r) { return rng(r.range()); }

// "Summary@subject" for each diagnostic, joined by "; ", with the context
// after a "/" when there is one.
inline std::string diagString(const vexl::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) {
    if (!out.empty()) out += "; ";
    out += d->Summary + "@" + rng(d->Subject);
    if (d->Context) out += "/" + rng(d->Context);
  }
  return out;
}

struct ParsedConfig {
  std::shared_ptr<vexl::File> File;
  const Body* Root;
  vexl::Diagnostics Diags;
};

inline ParsedConfig parseConfig(const std::string& src) {
  auto res = ParseConfig(src, "t.vexl", vexl::Pos{1, 1, 0});
  const Body* root = dynamic_cast<const Body*>(res.File->Body.get());
  return ParsedConfig{res.File, root, res.Diags};
}

inline ParseExpressionResult parseExpr(const std::string& src) {
  return ParseExpression(src, "t.vexl", vexl::Pos{1, 1, 0});
}

inline ParseExpressionResult parseTmpl(const std::string& src) {
  return ParseTemplate(src, "t.vexl", vexl::Pos{1, 1, 0});
}

// A row of a table of parses: the source, the ExprString of the result and
// the diagString of the diagnostics.
struct ExprCase {
  const char* src;
  const char* tree;
  const char* diags;
};

inline void expectParse(const ExprCase& c, const ParseExpressionResult& res) {
  ASSERT_NE(res.Expr, nullptr);
  EXPECT_EQ(ExprString(*res.Expr), c.tree) << c.src;
  EXPECT_EQ(diagString(res.Diags), c.diags) << c.src;
}

}  // namespace vexlsyntax::testutil
