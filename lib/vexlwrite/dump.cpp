/*
 * Renders writer trees as text for inspection. Content that has children is printed as its kind
 * with the children indented below it, and other content is asked for its tokens, which are listed
 * one a line. The one-line form instead joins the tokens of the whole node into a single quoted
 * text.
 */
#include "lib/vexlwrite/dump.h"

#include <typeinfo>

#include "platform/text/format.h"

namespace vexlwrite {

namespace {

// The casts are tried from top to bottom and the first match names the content, so a kind without
// a line here prints as "unknown".
std::string kindName(const nodeContent& c) {
  if (dynamic_cast<const File*>(&c)) return "File";
  if (dynamic_cast<const Body*>(&c)) return "Body";
  if (dynamic_cast<const Attribute*>(&c)) return "Attribute";
  if (dynamic_cast<const Block*>(&c)) return "Block";
  if (dynamic_cast<const blockLabels*>(&c)) return "blockLabels";
  if (dynamic_cast<const Expression*>(&c)) return "Expression";
  if (dynamic_cast<const Traversal*>(&c)) return "Traversal";
  if (dynamic_cast<const TraverseName*>(&c)) return "TraverseName";
  if (dynamic_cast<const TraverseIndex*>(&c)) return "TraverseIndex";
  if (dynamic_cast<const comments*>(&c)) return "comments";
  if (dynamic_cast<const identifier*>(&c)) return "identifier";
  if (dynamic_cast<const number*>(&c)) return "number";
  if (dynamic_cast<const quoted*>(&c)) return "quoted";
  if (dynamic_cast<const Tokens*>(&c)) return "Tokens";
  return "unknown";
}

std::string tokenText(const Token& t) {
  // Quoting keeps a newline token on one line of the dump.
  return text::Sprintf("%s %q", vexlsyntax::String(t.Type), t.Bytes);
}

void dump(const node& n, int depth, std::string& out) {
  // Two spaces a level: at depth 2 the line starts with four.
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += kindName(*n.content);
  auto* tree = dynamic_cast<const inTree*>(n.content.get());
  if (tree) {
    out += "\n";
    for (const node* c = tree->children.first.get(); c; c = c->after.get()) dump(*c, depth + 1, out);
    // Tokens are left to the leaves; listing them here too would repeat them at each level.
    return;
  }
  Tokens toks = n.content->BuildTokens({});
  if (toks.empty()) {
    out += " (empty)\n";
    return;
  }
  out += "\n";
  for (const auto& t : toks) {
    out.append(static_cast<size_t>(depth + 1) * 2, ' ');
    out += tokenText(*t);
    out += "\n";
  }
}

}  // namespace

std::string nodeGoString(const node& n) {
  Tokens toks = n.content->BuildTokens({});
  return text::Sprintf("&vexlwrite.node{content:(*vexlwrite.%s), tokens:%q, list:%t}", kindName(*n.content),
                       toks.Bytes(), n.list != nullptr);
}

std::string DumpTree(const node& n) {
  std::string out;
  dump(n, 0, out);
  return out;
}

std::string DumpTree(const File& f) {
  // A File is passed as content, not as a node, so its heading is written here and its children
  // start at depth 1, as they would below a node.
  std::string out = "File\n";
  for (const node* c = f.children.first.get(); c; c = c->after.get()) dump(*c, 1, out);
  return out;
}

}  // namespace vexlwrite
