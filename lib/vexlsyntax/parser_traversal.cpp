// Static traversals: a root name with attribute and literal index steps,
// read without evaluating anything.
#include <memory>
#include <string>
#include <utility>

#include "lib/vexlsyntax/parser.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

// Reads a root name and then a run of .name and [literal] steps, choosing each step by peeking at
// the next token, until the input ends. An error is reported and ends the reading, but the steps
// collected so far are still returned, so a caller gets a partial traversal and must look at the
// diagnostics to know whether it is complete.
constexpr const char* kAttrRequired = "Attribute name required";

}  // namespace

vexl::Traversal parser::ParseTraversalAbs() {
  vexl::Traversal steps;
  const Token& root = p_.Read();
  if (root.Type != TokenIdent) {
    report(parseError("Variable name required", "Must begin with a variable name.", root.Range));
    return steps;
  }
  steps.push_back(std::make_shared<vexl::TraverseRoot>(std::string(root.Bytes), root.Range));
  // The context runs from the root name to the offending token: for "a.*" the subject is 1,3-1,4
  // and the context 1,1-1,4.
  auto fail = [&](const char* summary, const char* detail, const Token& at) {
    report(parseError(summary, detail, at.Range, RangeBetween(root.Range, at.Range)));
    return steps;
  };

  // Taken once before the loop, so the check after an index step sees errors from the key as well
  // as from the bracket.
  size_t mark = diagMark();
  for (;;) {
    const Token& next = p_.Peek();
    if (next.Type == TokenEOF) return steps;

    if (next.Type == TokenDot) {
      const Token& dot = p_.Read();
      const Token& name = p_.Read();
      if (name.Type == TokenStar) return fail(kAttrRequired, "Splat expressions (.*) may not be used here.", name);
      if (name.Type != TokenIdent) return fail(kAttrRequired, "Dot must be followed by attribute name.", name);
      steps.push_back(std::make_shared<vexl::TraverseAttr>(std::string(name.Bytes), RangeBetween(dot.Range, name.Range)));
      continue;
    }

    if (next.Type == TokenOBrack) {
      const Token& open = p_.Read();
      const Token& key = p_.Peek();
      dynval::Value keyVal;
      if (key.Type == TokenNumberLit) {
        p_.Read();
        keyVal = numberLitValue(key).value();
      } else if (key.Type == TokenOQuote) {
        keyVal = dynval::StringVal(parseQuotedStringLiteral().Text);
      } else if (key.Type == TokenStar) {
        return fail(kAttrRequired, "Splat expressions ([*]) may not be used here.", key);
      } else {
        // A minus sign is a token of its own, so a[-1] ends up here too.
        return fail("Index value required", "Index brackets must contain either a literal number or a literal string.",
                    key);
      }
      const Token& close = p_.Read();
      if (close.Type != TokenCBrack) {
        report(parseError("Unclosed index brackets", "Index key must be followed by a closing bracket.", close.Range,
                          RangeBetween(open.Range, close.Range)));
      }
      // The step is added even when the key or bracket was bad, so "a[0" still yields a[0];
      // reading stops just after.
      steps.push_back(std::make_shared<vexl::TraverseIndex>(std::move(keyVal), RangeBetween(open.Range, close.Range)));
      if (errorsSince(mark)) return steps;
      continue;
    }

    return fail("Invalid character", "Expected an attribute access or an index operator.", next);
  }
}

}  // namespace vexlsyntax
