/*
 * Checks VisibleText's multi-line rules with a table of inputs and exact expected bytes.
 */
#include "internal/format/visible.h"

#include <gtest/gtest.h>

namespace format {
namespace {

// The texts are std::string so that a case can hold a NUL byte; a plain C string would end there.
struct Case {
  const char* name;
  std::string in;
  std::string want;
};

TEST(VisibleText, ControlsBecomeEscapesAndTextStays) {
  // Literals such as "\x9b" "31m" are split because a hex escape takes in every hex digit that
  // follows it. The NUL case gives its length, 4, since the constructor would otherwise stop at
  // the NUL.
  const Case cases[] = {
      {"plain text is unchanged", "hello, world", "hello, world"},
      {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
      {"CRLF reads as LF", "a\r\nb\r\n", "a\nb\n"},
      {"a lone carriage return is shown", "a\rb", "a\\x0db"},
      {"escape sequences are defused", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 control as a code point", "x\xc2\x9b" "31m", "x\\x9b31m"},
      {"a lone byte of the C1 range is invalid UTF-8, kept", "x\x9b" "31m", "x\x9b" "31m"},
      {"non-control multibyte text stays", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {"U+00A0 is not a control", "a\xc2\xa0z", "a\xc2\xa0z"},
      {"invalid UTF-8 above the C1 range is kept", "a\xff\xfe z", "a\xff\xfe z"},
      {"a cut-off sequence at the end is kept", "a\xe2\x9c", "a\xe2\x9c"},
      {"colour markup is not touched", "[red]x[reset]", "[red]x[reset]"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace format
