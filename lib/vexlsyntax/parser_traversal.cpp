// Static traversals: a root name with attribute and literal index steps,
// read without evaluating anything.
#include <memory>
#include <string>
#include <utility>

#include "lib/vexlsyntax/parser.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

constexpr const char* kAttrRequired = "Attribute name required";

}  // namespace

std::pair<vexl::Traversal, vexl::Diagnostics> parser::ParseTraversalAbs() {
  vexl::Traversal steps;
  vexl::Diagnostics diags;
  const Token& root = p_.Read();
  if (root.Type != TokenIdent) {
    diags.Append(parseError("Variable name required", "Must begin with a variable name.", root.Range));
    return {std::move(steps), std::move(diags)};
  }
  steps.push_back(nodes_.make<vexl::TraverseRoot>(std::string(root.Bytes), root.Range));
  auto fail = [&](const char* summary, const char* detail, const Token& at) {
    diags.Append(parseError(summary, detail, at.Range, RangeBetween(root.Range, at.Range)));
    return std::make_pair(steps, diags);
  };

  for (;;) {
    const Token& next = p_.Peek();
    if (next.Type == TokenEOF) return {std::move(steps), std::move(diags)};

    if (next.Type == TokenDot) {
      const Token& dot = p_.Read();
      const Token& name = p_.Read();
      if (name.Type == TokenStar) return fail(kAttrRequired, "Splat expressions (.*) may not be used here.", name);
      if (name.Type != TokenIdent) return fail(kAttrRequired, "Dot must be followed by attribute name.", name);
      steps.push_back(nodes_.make<vexl::TraverseAttr>(std::string(name.Bytes), RangeBetween(dot.Range, name.Range)));
      continue;
    }

    if (next.Type == TokenOBrack) {
      const Token& open = p_.Read();
      Token key = p_.Peek();
      dynval::Value keyVal;
      if (key.Type == TokenNumberLit) {
        p_.Read();
        auto [num, numDiags] = numberLitValue(key);
        keyVal = std::move(num);
        diags.Extend(numDiags);
      } else if (key.Type == TokenOQuote) {
        QuotedStringResult str = parseQuotedStringLiteral();
        keyVal = dynval::StringVal(str.Text);
        diags.Extend(str.Diags);
      } else if (key.Type == TokenStar) {
        return fail(kAttrRequired, "Splat expressions ([*]) may not be used here.", key);
      } else {
        return fail("Index value required", "Index brackets must contain either a literal number or a literal string.",
                    key);
      }
      const Token& close = p_.Read();
      if (close.Type != TokenCBrack) {
        diags.Append(parseError("Unclosed index brackets", "Index key must be followed by a closing bracket.",
                                close.Range, RangeBetween(open.Range, close.Range)));
      }
      steps.push_back(nodes_.make<vexl::TraverseIndex>(std::move(keyVal), RangeBetween(open.Range, close.Range)));
      if (diags.HasErrors()) return {std::move(steps), std::move(diags)};
      continue;
    }

    return fail("Invalid character", "Expected an attribute access or an index operator.", next);
  }
}

}  // namespace vexlsyntax
