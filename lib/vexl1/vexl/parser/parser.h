// The parser of the native version-1 syntax: the bytes of one source become
// a File holding its syntax tree, or an error. The first problem ends the
// parse; a problem the scanner reported anywhere wins over the parse's own
// result, even over a complete tree.
//
// Nesting limit: objects and lists inside each other count toward one
// depth; a parse deeper than kMaxNesting levels fails with "nesting too
// deep" at the token that passed the limit, so that no input can exhaust
// the stack (or the stack of freeing the tree).
//
// Example:
//   auto file = parser::Parse(src);
//   if (!file.ok()) return file.error();  // "At 3:7: illegal char", a PosError
//   auto root = std::static_pointer_cast<ast::ObjectList>((*file)->Node);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/vexl1/vexl/ast/ast.h"
#include "lib/vexl1/vexl/token/token.h"
#include "platform/errors/errors.h"

namespace vexl1::parser {

// The deepest nesting of objects and lists that Parse follows.
inline constexpr int kMaxNesting = 256;

// An error at a source position: "At %s: %s" with the position and Err.
class PosError : public errors::ErrorImpl {
 public:
  PosError(token::Pos pos, errors::Error err) : Pos(std::move(pos)), Err(std::move(err)) {}
  std::string Text() const override { return "At " + Pos.String() + ": " + Err.Text(); }
  errors::Error Unwrap() const override { return Err; }

  token::Pos Pos;
  errors::Error Err;
};

errors::Error NewPosError(token::Pos pos, errors::Error err);
errors::Error NewPosError(token::Pos pos, std::string msg);

// The tree of a native source. Carriage returns directly before a newline
// are dropped first, so positions are those of the source with newlines
// only. The failure is a PosError whenever it has a position.
errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src);

// ---- shared with the parser of the JSON form ----

// The end of input met before an item's first key: it ends an object list
// without error. Only the JSON form's Parse gives it, for an empty source.
extern const errors::Error errEofToken;

// A node, or the failure that ended its parse.
template <class T>
using result = std::pair<std::shared_ptr<T>, errors::Error>;

// Counts one level of nesting on depth for its lifetime.
class nestGuard {
 public:
  explicit nestGuard(int& depth) : depth_(depth) { ++depth_; }
  ~nestGuard() { --depth_; }
  nestGuard(const nestGuard&) = delete;
  nestGuard& operator=(const nestGuard&) = delete;
  bool tooDeep() const { return depth_ > kMaxNesting; }

 private:
  int& depth_;
};

}  // namespace vexl1::parser
