// A whole-file parse that also hands back every token of its scan, for a
// reader that needs the tree and the exact tokens both (the configuration
// writer), so that the source is scanned once.
#pragma once

#include <string_view>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

struct parseConfigTokensResult {
  ParseConfigResult Parsed;     // as ParseConfig gives it
  Tokens Toks;                  // as LexConfig gives them; bytes point into Parsed.File->Bytes
  vexl::Diagnostics TokenDiags;  // as LexConfig gives them: the first part of Parsed.Diags
};

parseConfigTokensResult parseConfigKeepingTokens(std::string_view src, const vexl::SourceName& filename,
                                                 vexl::Pos start);

}  // namespace vexlsyntax
