// Token builders through which the generated stack files are written: an
// object constructor built entry by entry, an expression or a type
// expression from its text, and comment lines.
//
// Example:
//   auto obj = NewObjectValue();
//   obj.StringAttr("source", "registry.example/acme/aws");
//   obj.TraversalAttr("aws.east", {"provider", "aws", "east"});
//   body.SetAttributeRaw("aws", obj.Tokens());
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/vexl/pos.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlwrite/tokens.h"
#include "platform/errors/errors.h"

namespace translateconfig {

// An object constructor under construction; entries keep their order.
class ObjectValue {
 public:
  // key = "value", the value a quoted literal of its NFC form.
  void StringAttr(std::string key, std::string_view value);
  // key = names[0].names[1]...; an empty list adds nothing.
  void TraversalAttr(std::string key, const std::vector<std::string>& names);
  // "{", a newline, one line per entry, "}". Each key is one identifier
  // token holding its text, also when it contains a dot.
  vexlwrite::Tokens Tokens() const;

 private:
  struct objectEntry {
    std::string key;
    vexlwrite::Tokens tokens;
  };
  std::vector<objectEntry> entries_;
};

ObjectValue NewObjectValue();

// The tokens of text read as one expression; none when it does not parse
// or holds more than the one expression.
std::optional<vexlwrite::Tokens> ExprTokens(std::string_view text);

// One identifier token holding the whole type expression as written; the
// final layout pass of a generated file reads it again.
vexlwrite::Tokens TypeExprTokens(std::string_view text);

// "# <line>\n" per line. A line holding line feeds becomes one comment per
// piece, so no text given here can end the comment and leave the rest as
// configuration.
vexlwrite::Tokens CommentTokens(const std::vector<std::string>& lines);

}  // namespace translateconfig

namespace translateconfig {

// ---- shared within the package; not for other callers ----

// The absolute traversal names[0].names[1]... with empty source ranges;
// names must not be empty.
vexl::Traversal traversalOfNames(const std::vector<std::string>& names);

// The tokens of text as the expression of a synthetic argument "v = text"
// parsed under filename from start. Fails with "re-parse of previously
// valid expression failed: %s" (the diagnostics), "synthetic attribute
// not found after successful parse", or "the text is more than one
// expression" when arguments or blocks follow it.
errors::Result<vexlwrite::Tokens> exprTokensOf(std::string_view text, const std::string& filename, vexl::Pos start);

// CommentTokens, except that with bareEmptyLines an empty line (or an
// empty piece of one) becomes "#\n".
vexlwrite::Tokens commentLineTokens(const std::vector<std::string>& lines, bool bareEmptyLines);

}  // namespace translateconfig
