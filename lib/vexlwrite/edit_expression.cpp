// Expressions made from raw tokens, values and traversals, and the renaming
// of the variables they refer to.
#include "lib/vexlwrite/edit_new.h"
#include "lib/vexlwrite/generate.h"
#include "lib/vexlwrite/misuse.h"
#include "lib/vexlwrite/node.h"
#include "platform/text/format.h"

namespace vexlwrite {

namespace {

std::shared_ptr<Tokens> oneToken(vexlsyntax::TokenType type, const char* bytes) {
  return std::make_shared<Tokens>(Tokens{NewToken(type, bytes)});
}

}  // namespace

std::shared_ptr<Expression> Expression::NewExpressionRaw(const Tokens& tokens) {
  auto expr = std::make_shared<Expression>();
  // An empty token list leaves the expression without children, and it then writes nothing.
  if (!tokens.empty()) expr->children.Append(std::make_shared<Tokens>(tokens));
  // The tokens are not parsed: absTraversals stays empty, so Variables lists nothing for such an
  // expression and RenameVariablePrefix does not change it, even if the tokens spell a reference.
  return expr;
}

std::shared_ptr<Expression> Expression::NewExpressionLiteral(const dynval::Value& value) {
  return NewExpressionRaw(TokensForValue(value));
}

std::shared_ptr<Expression> Expression::NewExpressionAbsTraversal(const vexl::Traversal& traversal) {
  // The emptiness test has to come first, since front() needs an element.
  if (traversal.empty() || !dynamic_cast<const vexl::TraverseRoot*>(traversal.front().get())) {
    raiseMisuse("can't construct expression from relative traversal");
  }
  auto trav = std::make_shared<vexlwrite::Traversal>();
  for (const vexl::TraverserPtr& step : traversal) {
    NodePtr stepNode;
    if (auto* root = dynamic_cast<const vexl::TraverseRoot*>(step.get())) {
      auto name = std::make_shared<TraverseName>();
      name->name = name->children.Append(newIdentifier(root->Name));
      stepNode = trav->children.Append(name);
    } else if (auto* attr = dynamic_cast<const vexl::TraverseAttr*>(step.get())) {
      auto name = std::make_shared<TraverseName>();
      // The dot belongs to the step but not to its name field, so renaming can replace the
      // identifier and leave the dot alone.
      name->children.Append(oneToken(vexlsyntax::TokenDot, "."));
      name->name = name->children.Append(newIdentifier(attr->Name));
      stepNode = trav->children.Append(name);
    } else if (auto* index = dynamic_cast<const vexl::TraverseIndex*>(step.get())) {
      auto idx = std::make_shared<vexlwrite::TraverseIndex>();
      idx->children.Append(oneToken(vexlsyntax::TokenOBrack, "["));
      // The key goes through the literal path, so a key that has no tokens, such as an unknown
      // value, raises misuse here.
      idx->key = idx->children.Append(NewExpressionLiteral(index->Key));
      idx->children.Append(oneToken(vexlsyntax::TokenCBrack, "]"));
      stepNode = trav->children.Append(idx);
    } else {
      continue;  // splats have no form here
    }
    trav->steps.Add(stepNode);
  }
  auto expr = std::make_shared<Expression>();
  // Registering the node is what makes the reference visible to Variables and
  // RenameVariablePrefix; as a child alone it would just be written.
  expr->absTraversals.Add(expr->children.Append(trav));
  return expr;
}

std::vector<std::shared_ptr<Traversal>> Expression::Variables() const {
  std::vector<std::shared_ptr<Traversal>> out;
  for (const NodePtr& n : absTraversals.List()) {
    if (auto t = contentAs<Traversal>(n)) out.push_back(std::move(t));
  }
  return out;
}

void Expression::RenameVariablePrefix(const std::vector<std::string>& search,
                                      const std::vector<std::string>& replacement) {
  if (search.size() != replacement.size()) {
    raiseMisuse(text::Sprintf("search and replacement length mismatch (%d and %d)", search.size(),
                              replacement.size()));
  }
  for (const NodePtr& n : absTraversals.List()) {
    auto trav = contentAs<Traversal>(n);
    if (!trav) continue;
    std::vector<NodePtr> steps = trav->steps.List();
    if (steps.size() < search.size()) continue;
    // Collects the matching tokens first and changes them afterwards, so a reference that matches
    // in part is left whole. With the prefix var, a the reference var.c stops at its second step
    // with one name collected.
    std::vector<TokenPtr> names;
    for (size_t i = 0; i < search.size(); i++) {
      auto name = contentAs<TraverseName>(steps[i]);
      auto id = name ? contentAs<identifier>(name->name) : nullptr;
      // An index step has no name, so id is null and the match ends there.
      if (!id || id->token->Bytes != search[i]) break;
      names.push_back(id->token);
    }
    // An empty search passes this test with no names, and the loop below then changes nothing.
    if (names.size() != search.size()) continue;
    // Writes into the tree's own tokens, so no node is replaced and steps after the prefix stay:
    // var.a.x becomes local.b.x.
    for (size_t i = 0; i < names.size(); i++) names[i]->Bytes = replacement[i];
  }
}

}  // namespace vexlwrite
