// Reading a version-1 source, in either of its two forms: a source whose
// first character that is not white space is "{" is the JSON form, any
// other source (an empty one too) the native form.
//
// Example:
//   auto file = vexl1::Parse(src);
//   if (!file.ok()) return file.error();  // the parser's error, unchanged
//   auto root = std::static_pointer_cast<vexl1::ast::ObjectList>((*file)->Node);
#pragma once

#include <memory>
#include <string_view>

#include "lib/vexl1/vexl/ast/ast.h"
#include "platform/errors/errors.h"

namespace vexl1 {

// The tree of src, from the native or the JSON parser as lexMode chooses.
errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src);

// ---- used by Parse and by its tests ----

enum class lexModeValue { Native, JSON };

// Skips Unicode White_Space (a byte that is not valid UTF-8 counts as a
// character that is not space); "{" then means JSON, anything else, or
// the end, native.
lexModeValue lexMode(std::string_view src);

errors::Result<std::shared_ptr<ast::File>> parse(std::string_view src);

}  // namespace vexl1
