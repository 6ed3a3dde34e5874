// Editing of blocks: type names and labels.
#include <optional>
#include <string>
#include <vector>

#include "lib/vexlsyntax/strings.h"
#include "lib/vexlwrite/edit_new.h"
#include "lib/vexlwrite/generate.h"
#include "lib/vexlwrite/node.h"

namespace vexlwrite {

namespace {

using vexlsyntax::TokenCQuote;
using vexlsyntax::TokenIdent;
using vexlsyntax::TokenOQuote;
using vexlsyntax::TokenQuotedLit;

// The text of one label node, or nothing when it is not a label this
// writer can read back.
std::optional<std::string> labelText(const NodePtr& n) {
  // A label may be written bare, as in b bare "q" {}; its text is then the token's bytes, with no
  // escapes to decode.
  if (auto id = contentAs<identifier>(n)) {
    if (id->token->Type == TokenIdent) return id->token->Bytes.str();
    return std::nullopt;
  }
  auto q = contentAs<quoted>(n);
  if (!q) return std::nullopt;
  const Tokens& t = q->tokens;
  // An empty label is just the two quotes, with no literal token between them, and must be told
  // apart from an unreadable one.
  if (t.size() == 2 && t[0]->Type == TokenOQuote && t[1]->Type == TokenCQuote) return std::string();
  if (t.size() != 3 || t[0]->Type != TokenOQuote || t[1]->Type != TokenQuotedLit || t[2]->Type != TokenCQuote) {
    return std::nullopt;
  }
  vexlsyntax::Token native;
  native.Type = TokenQuotedLit;
  native.Bytes = t[1]->Bytes;
  // The token has no source position to give. Of the diagnostics only the presence of errors is
  // used, so this name does not reach the caller.
  native.Range.Filename = "<invalid>";
  auto lit = vexlsyntax::ParseStringLiteralToken(native);
  if (lit.Diags.HasErrors()) return std::nullopt;
  return std::move(lit.Text);
}

}  // namespace

std::shared_ptr<blockLabels> blockLabels::newBlockLabels(const std::vector<std::string>& labels) {
  auto out = std::make_shared<blockLabels>();
  out->Replace(labels);
  return out;
}

void blockLabels::Replace(const std::vector<std::string>& labels) {
  // The items are nodes among the children, so both are emptied together; otherwise Current would
  // go on listing the old labels.
  children.Clear();
  items.Clear();
  for (const std::string& label : labels) {
    // String values are kept in normalisation form C.
    NodePtr n = children.Append(std::make_shared<quoted>(TokensForValue(dynval::StringVal(label))));
    items.Add(n);
  }
}

std::vector<std::string> blockLabels::Current() const {
  std::vector<std::string> out;
  for (const NodePtr& n : items.List()) {
    // Labels that cannot be read are skipped, so the result may be shorter than the item list and
    // positions may shift.
    if (auto text = labelText(n)) out.push_back(std::move(*text));
  }
  return out;
}

std::shared_ptr<Body> Block::Body() const { return contentAs<vexlwrite::Body>(body); }

std::string Block::Type() const {
  auto id = contentAs<identifier>(typeName);
  return id ? id->token->Bytes.str() : std::string();
}

// ReplaceWith hands back the node that took the old one's place. Keeping it matters, as Type and
// the next SetType start from this field.
void Block::SetType(std::string_view newType) { typeName = typeName->ReplaceWith(newIdentifier(newType)); }

std::vector<std::string> Block::Labels() const {
  auto l = contentAs<blockLabels>(labels);
  return l ? l->Current() : std::vector<std::string>();
}

void Block::SetLabels(const std::vector<std::string>& newLabels) {
  // Does nothing when the node does not hold blockLabels content.
  if (auto l = contentAs<blockLabels>(labels)) l->Replace(newLabels);
}

}  // namespace vexlwrite
