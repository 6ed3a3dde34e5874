// Parses arbitrary bytes as a JSON configuration file and decodes the
// result every way a reader can: content against a schema with labelled
// blocks (and the blocks' bodies in turn), a partial decoding and the rest,
// plain attributes, every attribute's value with and without a context, its
// variables and static lists and maps, and the navigation path of every
// offset. Nothing may fail, and the parser's promises must hold: a File
// always comes back, every diagnostic is an error with a subject inside the
// source (or just past its end), and the token list covers the source in
// order and ends with exactly one end token. (Diagnostics of templates in
// strings count positions on the decoded text, so theirs are not checked.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/vexl/body.h"
#include "lib/vexl/eval_context.h"
#include "lib/vexl/static_analysis.h"
#include "lib/vexljson/body.h"
#include "lib/vexljson/parse.h"
#include "lib/vexljson/scanner.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void checkTokens(std::string_view src) {
  vexljson::tokens toks = vexljson::scan(src, vexljson::pos{"fuzz.json", {1, 1, 0}});
  if (toks.empty() || toks.back().Type != vexljson::tokenEOF) fail("token list does not end with the end token");
  int64_t last = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    const vexljson::token& t = toks[i];
    if (t.Type == vexljson::tokenEOF && i + 1 != toks.size()) fail("end token before the end of the list");
    const vexl::Range& r = t.Range;
    if (r.Start.Byte < last || r.End.Byte < r.Start.Byte || r.End.Byte > static_cast<int64_t>(src.size())) {
      fail("token range out of order or outside the source");
    }
    if (static_cast<int64_t>(t.Bytes.size()) != r.End.Byte - r.Start.Byte ||
        (!t.Bytes.empty() && t.Bytes.data() != src.data() + r.Start.Byte)) {
      fail("token bytes are not the source bytes of its range");
    }
    last = r.End.Byte;
  }
}

enum class origin { parse, decode, value };

void checkDiagnostics(const vexl::Diagnostics& diags, std::string_view src, origin from) {
  for (const auto& d : diags) {
    if (d->Severity != vexl::DiagError) fail("diagnostic that is no error: " + d->Summary);
    if (d->Summary.empty() || d->Detail.empty()) fail("diagnostic without a summary or detail");
    if (!d->Subject) {
      if (from != origin::value) fail("diagnostic without a subject: " + d->Summary);
      continue;
    }
    if (from != origin::value && (d->Subject->End.Byte > static_cast<int64_t>(src.size()) + 1 || d->Subject->Start.Byte < 0)) {
      fail("subject outside the source: " + d->Summary);
    }
  }
}

const vexl::BodySchema kSchema{
    .Attributes = {{"a", true}, {"b", false}, {"//", false}},
    .Blocks = {{"x", {}}, {"y", {"name"}}, {"z", {"kind", "name"}}},
};

void exercise(const vexl::ExpressionPtr& e, const std::shared_ptr<const vexl::EvalContext>& ctx, std::string_view src,
              int depth) {
  checkDiagnostics(e->Value(nullptr).second, src, origin::value);
  checkDiagnostics(e->Value(ctx).second, src, origin::value);
  e->Variables();
  vexl::ExprList(e);
  vexl::ExprMap(e);
  vexl::AbsTraversalForExpr(e);
  vexl::ExprCall(e);
  if (depth > 0) {
    if (auto list = e->ExprList()) {
      for (const auto& elem : *list) exercise(elem, ctx, src, depth - 1);
    }
  }
}

void decode(const vexl::BodyPtr& body, const std::shared_ptr<const vexl::EvalContext>& ctx, std::string_view src,
            int depth) {
  vexl::ContentResult c = body->Content(kSchema);
  checkDiagnostics(c.Diags, src, origin::decode);
  for (const auto& [name, attr] : c.Content->Attributes) exercise(attr->Expr, ctx, src, 2);
  vexl::PartialContentResult p = body->PartialContent(vexl::BodySchema{.Attributes = {{"b", false}}});
  checkDiagnostics(p.Diags, src, origin::decode);
  checkDiagnostics(p.Remain->Content(kSchema).Diags, src, origin::decode);
  vexl::AttributesResult a = p.Remain->JustAttributes();
  checkDiagnostics(a.Diags, src, origin::decode);
  for (const auto& [name, attr] : a.Attributes) exercise(attr->Expr, ctx, src, 2);
  body->MissingItemRange();
  if (depth > 0) {
    for (const auto& b : c.Content->Blocks) decode(b->Body, ctx, src, depth - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  checkTokens(src);
  vexljson::ParseResult r = vexljson::Parse(src, "fuzz.json");
  if (!r.File || !r.File->Body || !r.File->Nav) fail("no file, body or navigation");
  if (r.File->Bytes != src) fail("file bytes differ from the source");
  checkDiagnostics(r.Diags, src, origin::parse);

  auto ctx = std::make_shared<vexl::EvalContext>();
  ctx->Variables.emplace();
  decode(r.File->Body, ctx, src, 3);

  const auto* nav = dynamic_cast<const vexl::ContextStringer*>(r.File->Nav.get());
  if (nav == nullptr) fail("navigation without context strings");
  for (int64_t off = 0; off <= static_cast<int64_t>(size); off += 1 + static_cast<int64_t>(size / 64)) {
    nav->ContextString(off);
  }
  vexljson::dumpTree(*dynamic_cast<const vexljson::body&>(*r.File->Body).val());
  return 0;
}
