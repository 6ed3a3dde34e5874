// Source tokens generated from data: the literal that denotes a value, the
// reference expression of a traversal, an object constructor from name and
// value tokens, and an identifier. Results are laid out in the canonical
// layout already.
//
// Values that are not wholly known, values of types the language cannot
// write (capsules, the empty value) and traversal steps other than root,
// attribute and index steps are misuse: they raise Misuse (misuse.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/vexl/traversal.h"
#include "lib/vexlwrite/tokens.h"
#include "platform/dynval/value.h"

namespace vexlwrite {

// One entry of an object constructor.
struct ObjectAttrTokens {
  Tokens Name;
  Tokens Value;
};

// The literal tokens of v.
Tokens TokensForValue(const dynval::Value& v);
// The tokens of a reference; a relative traversal starts with its first
// step's tokens.
Tokens TokensForTraversal(const vexl::Traversal& t);
// "{", one line per entry in the given order, "}". The entries' token
// records become part of the result, so the layout also respaces them.
Tokens TokensForObject(const std::vector<ObjectAttrTokens>& attrs);
// One identifier token holding name, unchecked and not laid out.
Tokens TokensForIdentifier(std::string_view name);

// The pieces the functions above are made of.
void appendTokensForValue(const dynval::Value& v, Tokens& to);
void appendTokensForTraversalStep(const vexl::Traverser& step, Tokens& to);
// The body of a quoted string literal that reads back as s.
std::string escapeQuotedStringLit(std::string_view s);

}  // namespace vexlwrite
