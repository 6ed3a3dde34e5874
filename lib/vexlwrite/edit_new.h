// Small constructors of the contents the editing operations make.
#pragma once

#include <memory>
#include <string_view>

#include "lib/vexlwrite/node.h"

namespace vexlwrite {

// An identifier holding one new TokenIdent with the name.
inline std::shared_ptr<identifier> newIdentifier(std::string_view name) {
  return std::make_shared<identifier>(NewToken(vexlsyntax::TokenIdent, std::string(name)));
}

// An unstructured list of one new newline token.
inline std::shared_ptr<Tokens> newlineTokens() {
  return std::make_shared<Tokens>(Tokens{NewToken(vexlsyntax::TokenNewline, "\n")});
}

}  // namespace vexlwrite
