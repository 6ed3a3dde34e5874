// Parses arbitrary bytes as a configuration file, as an expression, as a
// template and as a static traversal. The parse must never fail or stop: it
// returns a complete tree whose nodes and diagnostics all point into the
// input (verifyParse), however bad the input or however deeply it nests,
// and once the results go, every piece of memory of their trees is back in
// the pool (a tree none of whose nodes is held any more is freed).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_check.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "platform/pages/pages.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void parseAll(std::string_view src);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t before = pages::CurrentUsage().PiecesOut;
  parseAll(std::string_view(reinterpret_cast<const char*>(data), size));
  if (pages::CurrentUsage().PiecesOut != before) fail("a tree was kept after its results went");
  return 0;
}

namespace {

void parseAll(std::string_view src) {
  const size_t size = src.size();
  const vexl::Pos start{1, 1, 0};

  auto cfg = vexlsyntax::ParseConfig(src, "fuzz.vexl", start);
  if (!cfg.File || !cfg.File->Body || !cfg.File->Nav) fail("ParseConfig returned an incomplete file");
  if (cfg.File->Bytes != src) fail("ParseConfig changed the source bytes");
  const auto* body = dynamic_cast<const vexlsyntax::Body*>(cfg.File->Body.get());
  if (!body) fail("ParseConfig returned a foreign body");
  std::string broken = vexlsyntax::verifyParse(*body, cfg.Diags, start, size);
  if (!broken.empty()) fail("config: " + broken);
  (void)vexlsyntax::DumpTree(*body);

  auto expr = vexlsyntax::ParseExpression(src, "fuzz.vexl", start);
  if (!expr.Expr) fail("ParseExpression returned no expression");
  broken = vexlsyntax::verifyParse(*expr.Expr, expr.Diags, start, size);
  if (!broken.empty()) fail("expression: " + broken);
  (void)vexlsyntax::ExprString(*expr.Expr);

  auto tmpl = vexlsyntax::ParseTemplate(src, "fuzz.vexl", start);
  if (!tmpl.Expr) fail("ParseTemplate returned no expression");
  broken = vexlsyntax::verifyParse(*tmpl.Expr, tmpl.Diags, start, size);
  if (!broken.empty()) fail("template: " + broken);
  (void)vexlsyntax::DumpTree(*tmpl.Expr);

  auto trav = vexlsyntax::ParseTraversalAbs(src, "fuzz.vexl", start);
  for (const auto& step : trav.Traversal) {
    vexl::Range r = step->SourceRange();
    if (r.Start.Byte < 0 || r.End.Byte > static_cast<int64_t>(size) || r.End.Byte < r.Start.Byte) {
      fail("traversal: step range outside the input");
    }
  }
  if (!trav.Traversal.empty() && !dynamic_cast<const vexl::TraverseRoot*>(trav.Traversal.front().get())) {
    fail("traversal: no root step");
  }
  broken = vexlsyntax::verifyParse(*tmpl.Expr, trav.Diags, start, size);
  if (!broken.empty()) fail("traversal: " + broken);
}

}  // namespace
