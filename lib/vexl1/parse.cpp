/*
 * Looks only at the leading white space of a source to pick its parser, then hands the whole
 * source, that space included, to the parser and passes its result on.
 */
#include "lib/vexl1/parse.h"

#include "lib/vexl1/json/parser/parser.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "platform/unicode/utf8.h"

namespace vexl1 {

errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src) { return parse(src); }

lexModeValue lexMode(std::string_view src) {
  while (!src.empty()) {
    auto d = unicode::DecodeRune(src);
    // An invalid byte decodes as U+FFFD, which is not a space.
    if (!unicode::IsSpace(d.rune)) return d.rune == '{' ? lexModeValue::JSON : lexModeValue::Native;
    // Spaces can be longer than one byte: U+3000 takes three.
    src.remove_prefix(d.size);
  }
  return lexModeValue::Native;
}

errors::Result<std::shared_ptr<ast::File>> parse(std::string_view src) {
  if (lexMode(src) == lexModeValue::JSON) return json::parser::Parse(src);
  return parser::Parse(src);
}

}  // namespace vexl1
