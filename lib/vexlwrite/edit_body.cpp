// Editing of bodies: looking up, adding, replacing and removing the
// attributes and blocks among a body's children.
#include "lib/vexlwrite/edit_new.h"
#include "lib/vexlwrite/node.h"

namespace vexlwrite {

namespace {

using vexlsyntax::TokenType;

// The view borrows the token's bytes, so it is for immediate use, before the name is replaced. A
// name node without an identifier gives an empty view.
std::string_view attributeName(const Attribute& attr) {
  auto id = contentAs<identifier>(attr.name);
  return id ? std::string_view(id->token->Bytes) : std::string_view();
}

// The item node holding the attribute named name, or null.
NodePtr findAttributeNode(const nodeSet& items, std::string_view name) {
  for (const NodePtr& n : items.List()) {
    if (auto attr = contentAs<Attribute>(n); attr && attributeName(*attr) == name) return n;
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::shared_ptr<Attribute>> Body::Attributes() const {
  std::map<std::string, std::shared_ptr<Attribute>> out;
  for (const NodePtr& n : items.List()) {
    // emplace keeps the first attribute when a name occurs twice, the same one that
    // findAttributeNode returns.
    if (auto attr = contentAs<Attribute>(n)) out.emplace(std::string(attributeName(*attr)), attr);
  }
  return out;
}

std::vector<std::shared_ptr<Block>> Body::Blocks() const {
  std::vector<std::shared_ptr<Block>> out;
  for (const NodePtr& n : items.List()) {
    if (auto block = contentAs<Block>(n)) out.push_back(std::move(block));
  }
  return out;
}

std::shared_ptr<Attribute> Body::GetAttribute(std::string_view name) const {
  // When no attribute has the name, the null node becomes a null result, which callers here test
  // for.
  return contentAs<Attribute>(findAttributeNode(items, name));
}

std::shared_ptr<Block> Body::FirstMatchingBlock(std::string_view typeName,
                                                const std::vector<std::string>& labels) const {
  for (auto& block : Blocks()) {
    // Type and the whole label list must match, in count and order: asking for "t" without labels
    // passes over a t "l" block. The first match in item order is returned.
    if (block->Type() == typeName && block->Labels() == labels) return block;
  }
  return nullptr;
}

namespace {

// Sets the expression of the attribute named name, replacing the old
// expression in place or appending a new attribute.
std::shared_ptr<Attribute> setAttributeExpression(Body& body, std::string_view name,
                                                  std::shared_ptr<Expression> expr) {
  if (auto attr = body.GetAttribute(name)) {
    // Swaps the expression node alone, so the comments, the name and the attribute's place in the
    // body stay, and pointers to the attribute remain good.
    attr->expr = attr->expr->ReplaceWith(std::move(expr));
    return attr;
  }
  auto attr = std::make_shared<Attribute>();
  // The children are written in the order they are appended: lead comments, name, equals sign,
  // expression, line comments, newline. The two comments nodes start out empty.
  attr->leadComments = attr->children.Append(std::make_shared<comments>());
  attr->name = attr->children.Append(newIdentifier(name));
  attr->children.Append(std::make_shared<Tokens>(Tokens{NewToken(vexlsyntax::TokenEqual, "=")}));
  attr->expr = attr->children.Append(std::move(expr));
  attr->lineComments = attr->children.Append(std::make_shared<comments>());
  attr->children.Append(newlineTokens());
  // Goes in as an item, not as a bare child, since the lookups search the items.
  body.appendItemNode(std::make_shared<node>(attr));
  return attr;
}

}  // namespace

std::shared_ptr<Attribute> Body::SetAttributeRaw(std::string_view name, const Tokens& tokens) {
  return setAttributeExpression(*this, name, Expression::NewExpressionRaw(tokens));
}

std::shared_ptr<Attribute> Body::SetAttributeValue(std::string_view name, const dynval::Value& value) {
  return setAttributeExpression(*this, name, Expression::NewExpressionLiteral(value));
}

std::shared_ptr<Attribute> Body::SetAttributeTraversal(std::string_view name, const vexl::Traversal& traversal) {
  // The expression is built before the body is touched, so misuse raised for a relative traversal
  // leaves the body unchanged.
  return setAttributeExpression(*this, name, Expression::NewExpressionAbsTraversal(traversal));
}

bool Body::RenameAttribute(std::string_view oldName, std::string_view newName) {
  auto attr = GetAttribute(oldName);
  // Refuses a new name that is already taken, which also means that renaming an attribute to its
  // own name returns false.
  if (!attr || GetAttribute(newName)) return false;
  attr->setName(newName);
  return true;
}

std::shared_ptr<Attribute> Body::RemoveAttribute(std::string_view name) {
  NodePtr n = findAttributeNode(items, name);
  if (!n) return nullptr;
  // The node has to leave both the child list, which is what gets written, and the items, which is
  // what gets searched. The local pointer keeps it alive so that its content can be returned.
  n->Detach();
  items.Remove(n);
  return contentAs<Attribute>(n);
}

bool Body::RemoveBlock(const std::shared_ptr<Block>& block) {
  // Matches by the address of the content, so a block from another body is not found even if its
  // text is the same.
  NodePtr n = items.FindNodeWithContent(block.get());
  if (!n) return false;
  n->Detach();
  items.Remove(n);
  return true;
}

std::shared_ptr<Block> Body::AppendBlock(std::shared_ptr<Block> block) {
  // The block gets a fresh node, which lets one taken out by RemoveBlock be added again; it then
  // comes last.
  appendItemNode(std::make_shared<node>(block));
  return block;
}

std::shared_ptr<Block> Body::AppendNewBlock(std::string_view typeName, const std::vector<std::string>& labels) {
  auto block = std::make_shared<Block>();
  // As with attributes, the order of appending is the order of writing. Each brace carries its
  // newline in the same token list, so a block x without labels reads "x {\n}\n".
  block->leadComments = block->children.Append(std::make_shared<comments>());
  block->typeName = block->children.Append(newIdentifier(typeName));
  block->labels = block->children.Append(blockLabels::newBlockLabels(labels));
  block->open = block->children.Append(
      std::make_shared<Tokens>(Tokens{NewToken(vexlsyntax::TokenOBrace, "{"), NewToken(vexlsyntax::TokenNewline, "\n")}));
  block->body = block->children.Append(std::make_shared<vexlwrite::Body>());
  block->close = block->children.Append(
      std::make_shared<Tokens>(Tokens{NewToken(vexlsyntax::TokenCBrace, "}"), NewToken(vexlsyntax::TokenNewline, "\n")}));
  return AppendBlock(std::move(block));
}

// Added as a child without becoming an item: it is written out, but Attributes and Blocks do not
// see it. The same holds for unstructured tokens.
void Body::AppendNewline() { children.Append(newlineTokens()); }

void Body::AppendUnstructuredTokens(const Tokens& tokens) { children.Append(std::make_shared<Tokens>(tokens)); }

void Body::Clear() {
  children.Clear();
  items.Clear();
}

std::shared_ptr<Expression> Attribute::Expr() const { return contentAs<Expression>(expr); }

void Attribute::setName(std::string_view newName) { name = name->ReplaceWith(newIdentifier(newName)); }

}  // namespace vexlwrite
