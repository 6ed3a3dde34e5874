#include "lib/vexlsyntax/parse.h"

#include <string>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse_tokens.h"
#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/peeker.h"
#include "lib/vexlsyntax/scanner.h"

namespace vexlsyntax {

namespace {

LexResult lex(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, ScanMode mode) {
  LexResult res;
  if (auto tooLarge = vexl::SourceSizeError(src, filename, start)) {
    res.Toks = scanTokens({}, filename, start, mode);
    res.Diags.Append(std::move(*tooLarge));
    return res;
  }
  res.Toks = scanTokens(src, filename, start, mode);
  res.Diags = checkInvalidTokens(res.Toks);
  return res;
}

// The tokens of a scan in progress, each checked as it is handed out.
class checkedScan final : public tokenSource {
 public:
  // Every token made is also handed to sink, when given.
  checkedScan(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, tokenSink* sink = nullptr)
      : scan_(src, filename, start, scanNormal), sink_(sink) {}

  size_t Next(Token* out, size_t room) override {
    size_t n = scan_.Next(out, room);
    const Token* end = out + n;
    if (sink_ == nullptr) {
      for (const Token* tok = out; tok != end; ++tok) check_.Check(*tok, diags_);
    } else {
      for (const Token* tok = out; tok != end; ++tok) {
        check_.Check(*tok, diags_);
        sink_->Take(*tok);
      }
    }
    return n;
  }
  // Checks the tokens nobody asked for, and gives the diagnostics of all.
  vexl::Diagnostics Finish() {
    Tokens rest(256);
    while (Next(rest.data(), rest.size()) > 0) {
    }
    return std::move(diags_);
  }

 private:
  tokenScanner scan_;
  tokenSink* sink_;
  invalidTokenCheck check_;
  vexl::Diagnostics diags_;
};

}  // namespace

LexResult LexConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  return lex(src, filename, start, scanNormal);
}

LexResult LexExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  return lex(src, filename, start, scanNormal);
}

LexResult LexTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  return lex(src, filename, start, scanTemplate);
}

bool ValidIdentifier(std::string_view text) {
  Tokens toks = scanTokens(text, "", vexl::Pos{0, 0, 0}, scanIdentOnly);
  return toks.size() == 2 && toks[0].Type == TokenIdent && toks[1].Type == TokenEOF;
}

namespace {

// The whole-file parse; with a sink, every token of the scan goes there, the
// scan's diagnostics are copied to tokenDiags and the literals hold stand-ins
// for their values (see parser).
ParseConfigResult parseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start,
                              tokenSink* sink, vexl::Diagnostics* tokenDiags) {
  // The tokens point into the file's own copy of the bytes; the tree copies
  // all it keeps, so nothing refers to src after the call. The parser takes
  // the tokens as the scan makes them and lets go of each top-level item's
  // tokens after it, so they are never all held at once.
  auto file = std::make_shared<vexl::File>();
  file->Bytes = std::string(src);
  std::optional<vexl::Diagnostic> tooLarge = vexl::SourceSizeError(src, filename, start);
  checkedScan scan(tooLarge ? std::string_view() : std::string_view(file->Bytes), filename, start, sink);
  peeker pk(scan);
  parser p(pk, sink == nullptr);
  std::shared_ptr<const Body> body = p.ParseBody(TokenEOF);
  pk.AssertEmptyIncludeNewlinesStack();
  file->Body = body;
  file->Nav = std::make_shared<Navigation>(std::move(body));
  vexl::Diagnostics all = scan.Finish();
  if (tooLarge) all.Append(std::move(*tooLarge));
  if (tokenDiags != nullptr) *tokenDiags = all;
  all.Extend(p.takeDiags());
  return {std::move(file), std::move(all)};
}

}  // namespace

ParseConfigResult ParseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  return parseConfig(src, filename, start, nullptr, nullptr);
}

parseConfigTokensResult parseConfigTokens(std::string_view src, const vexl::SourceName& filename, vexl::Pos start,
                                          tokenSink& sink) {
  parseConfigTokensResult res;
  res.Parsed = parseConfig(src, filename, start, &sink, &res.TokenDiags);
  return res;
}

ParseExpressionResult ParseExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  LexResult lexed = LexExpression(src, filename, start);
  peeker pk(lexed.Toks);
  parser p(pk);
  pk.PushIncludeNewlines(false);
  ExprPtr expr = p.ParseExpression();
  const Token& next = pk.Peek();
  if (next.Type != TokenEOF && !p.recovery()) {
    p.report(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Extra characters after expression",
        .Detail = "An expression was successfully parsed, but extra characters were found after it.",
        .Subject = next.Range,
    });
  }
  pk.PopIncludeNewlines();
  pk.AssertEmptyIncludeNewlinesStack();
  lexed.Diags.Extend(p.takeDiags());
  return {std::move(expr), std::move(lexed.Diags)};
}

ParseExpressionResult ParseTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  LexResult lexed = LexTemplate(src, filename, start);
  peeker pk(lexed.Toks);
  parser p(pk);
  ExprPtr expr = p.parseTemplate(TokenEOF, false);
  pk.AssertEmptyIncludeNewlinesStack();
  lexed.Diags.Extend(p.takeDiags());
  return {std::move(expr), std::move(lexed.Diags)};
}

ParseTraversalResult ParseTraversalAbs(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  LexResult lexed = LexExpression(src, filename, start);
  peeker pk(lexed.Toks);
  parser p(pk);
  pk.PushIncludeNewlines(false);
  vexl::Traversal steps = p.ParseTraversalAbs();
  pk.PopIncludeNewlines();
  pk.AssertEmptyIncludeNewlinesStack();
  lexed.Diags.Extend(p.takeDiags());
  return {std::move(steps), std::move(lexed.Diags)};
}

}  // namespace vexlsyntax
