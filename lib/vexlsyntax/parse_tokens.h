// A whole-file parse that also hands every token of its scan to a sink, for
// a reader that needs the tree and the exact tokens both (the configuration
// writer), so that the source is scanned once and no second token list is
// made.
#pragma once

#include <string_view>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Receives the tokens of a scan, in source order: together, the tokens
// LexConfig gives. Their bytes point into the parsed file's Bytes.
class tokenSink {
 public:
  virtual ~tokenSink() = default;
  virtual void Take(const Token& tok) = 0;
};

// A sink that keeps no token, for a parse that only checks the source.
class discardTokens final : public tokenSink {
 public:
  void Take(const Token&) override {}
};

struct parseConfigTokensResult {
  // As ParseConfig gives it, but for the values of string and number
  // literals: each holds the same value of its type (an empty string, zero),
  // and a quoted string or heredoc of one literal is that literal over the
  // whole term's range; for a reader of the tree's ranges, variable
  // references and reports alone.
  ParseConfigResult Parsed;
  vexl::Diagnostics TokenDiags;  // as LexConfig gives them: the first part of Parsed.Diags
};

parseConfigTokensResult parseConfigTokens(std::string_view src, const vexl::SourceName& filename, vexl::Pos start,
                                          tokenSink& sink);

}  // namespace vexlsyntax
