/*
 * Builds the token sequences from which generated configuration is put together. Values and
 * reference paths go through the writer library's generators, which take care of quoting, while
 * free expression text is parsed as the value of a throwaway argument and its tokens are taken
 * back out. Type expressions are wrapped unparsed in a single token. Comments are split at line
 * feeds, so each token ends with its own line.
 */
#include "internal/migrate/translateconfig/tokens.h"

#include <utility>

#include "lib/vexl/traversal.h"
#include "lib/vexlwrite/generate.h"
#include "lib/vexlwrite/parser.h"
#include "platform/dynval/value.h"
#include "platform/text/format.h"

namespace translateconfig {

using vexlsyntax::TokenType;
using vexlwrite::NewToken;

void ObjectValue::StringAttr(std::string key, std::string_view value) {
  entries_.push_back({std::move(key), vexlwrite::TokensForValue(dynval::StringVal(value))});
}

void ObjectValue::TraversalAttr(std::string key, const std::vector<std::string>& names) {
  // Must come before traversalOfNames, whose names.at(0) throws on an empty list.
  if (names.empty()) return;
  entries_.push_back({std::move(key), vexlwrite::TokensForTraversal(traversalOfNames(names))});
}

vexl::Traversal traversalOfNames(const std::vector<std::string>& names) {
  vexl::Traversal trav;
  trav.push_back(std::make_shared<vexl::TraverseRoot>(names.at(0), vexl::Range{}));
  for (size_t i = 1; i < names.size(); i++) trav.push_back(std::make_shared<vexl::TraverseAttr>(names[i], vexl::Range{}));
  return trav;
}

vexlwrite::Tokens ObjectValue::Tokens() const {
  vexlwrite::Tokens out{NewToken(TokenType::TokenOBrace, "{"), NewToken(TokenType::TokenNewline, "\n")};
  for (const auto& e : entries_) {
    out.push_back(NewToken(TokenType::TokenIdent, e.key));
    out.push_back(NewToken(TokenType::TokenEqual, " = "));
    out.insert(out.end(), e.tokens.begin(), e.tokens.end());
    out.push_back(NewToken(TokenType::TokenNewline, "\n"));
  }
  out.push_back(NewToken(TokenType::TokenCBrace, "}"));
  return out;
}

ObjectValue NewObjectValue() { return ObjectValue(); }

errors::Result<vexlwrite::Tokens> exprTokensOf(std::string_view text, const std::string& filename, vexl::Pos start) {
  std::string src = "v = ";
  src.append(text);
  // The line feed ends the argument, so the text "1" is parsed as "v = 1" on a complete line.
  src += '\n';
  auto parsed = vexlwrite::ParseConfig(src, filename, start);
  if (parsed.Diags.HasErrors() || parsed.File == nullptr) {
    return text::Errorf("re-parse of previously valid expression failed: %s", parsed.Diags.Error());
  }
  auto body = parsed.File->Body();
  auto attr = body->GetAttribute("v");
  if (attr == nullptr || attr->Expr() == nullptr) return text::Errorf("synthetic attribute not found after successful parse");
  // Text that goes on after the expression ("1\nx = 2") would otherwise
  // come back as its first expression alone.
  if (body->Attributes().size() != 1 || !body->Blocks().empty()) {
    return text::Errorf("the text is more than one expression");
  }
  // The first token keeps the space after the equals sign, so "[1]" comes back as " [1]".
  return attr->Expr()->BuildTokens({});
}

std::optional<vexlwrite::Tokens> ExprTokens(std::string_view text) {
  // The reason for a failure is dropped here; callers that need the message use exprTokensOf.
  auto toks = exprTokensOf(text, "expr", vexl::Pos{});
  if (!toks.ok()) return std::nullopt;
  return std::move(toks).value();
}

vexlwrite::Tokens TypeExprTokens(std::string_view text) {
  return vexlwrite::Tokens{NewToken(TokenType::TokenIdent, std::string(text))};
}

vexlwrite::Tokens CommentTokens(const std::vector<std::string>& lines) { return commentLineTokens(lines, false); }

vexlwrite::Tokens commentLineTokens(const std::vector<std::string>& lines, bool bareEmptyLines) {
  vexlwrite::Tokens out;
  for (const auto& line : lines) {
    std::string_view rest = line;
    // Runs at least once, so an empty line still yields one comment. "a\nb" gives "# a" and "# b",
    // and "a\n" gives "# a" followed by an empty comment for the piece after the line feed.
    while (true) {
      size_t nl = rest.find('\n');
      std::string_view piece = rest.substr(0, nl);
      std::string tok = piece.empty() && bareEmptyLines ? "#" : "# ";
      tok.append(piece);
      tok += '\n';
      out.push_back(NewToken(TokenType::TokenComment, std::move(tok)));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  return out;
}

}  // namespace translateconfig
