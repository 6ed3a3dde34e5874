#include "platform/markup/markup.h"

#include <gtest/gtest.h>

namespace {

TEST(Markup, ExpandsAndStrips) {
  struct Case {
    std::string in, colour, plain;
  };
  const Case cases[] = {
      {"[red][bold]Error: [reset]", "\x1b[31m\x1b[1mError: \x1b[0m", "Error: "},
      {"[_black_]x", "\x1b[40mx", "x"},
      {"[_light_white_]", "[_light_white_]", "[_light_white_]"},
      {"[_white_]a[light_magenta]b[reset_bold]", "\x1b[107ma\x1b[95mb\x1b[21m", "ab"},
      // no tag at all: unchanged
      {"plain text", "plain text", "plain text"},
      {"", "", ""},
      // an upper-case letter or an unknown name is no tag of the table
      {"[Red]x[nope]", "[Red]x[nope]", "[Red]x[nope]"},
      // empty brackets and other characters are not tags
      {"[] [a b] [x.y]", "[] [a b] [x.y]", "[] [a b] [x.y]"},
      // a tag may follow a lone bracket
      {"[[red]]", "[\x1b[31m]", "[]"},
      {"a[red", "a[red", "a[red"},
      {"{\"k\":\"[bold]v\"}", "{\"k\":\"\x1b[1mv\"}", "{\"k\":\"v\"}"},
      {"[dark-gray]", "[dark-gray]", "[dark-gray]"},
  };
  markup::Colorize on;
  markup::Colorize off;
  off.Disable = true;
  for (const auto& c : cases) {
    EXPECT_EQ(on.Color(c.in), c.colour) << c.in;
    EXPECT_EQ(off.Color(c.in), c.plain) << c.in;
  }
}

TEST(Markup, ResetIsAddedOnlyWhenAsked) {
  markup::Colorize c;
  c.Reset = true;
  EXPECT_EQ(c.Color("[green]ok"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(c.Color("ok"), "ok");
}

TEST(Markup, DefaultTableHasEveryName) {
  EXPECT_EQ(markup::DefaultColors().size(), 43u);
  EXPECT_EQ(markup::DefaultColors().at("_dark_gray_"), "100");
  EXPECT_EQ(markup::DefaultColors().at("underline"), "4");
}

}  // namespace

namespace {

TEST(Markup, EscapedTextPrintsAsWrittenThroughEveryExpansion) {
  const std::string texts[] = {"[red]bob", "[reset]", "note=\"[red]urgent[reset]\"", "[[bold]]", "a[", "[]",
                               "./missing[reset]dir", "plain", ""};
  markup::Colorize on;
  markup::Colorize off;
  off.Disable = true;
  for (const auto& t : texts) {
    for (const markup::Colorize* c : {&on, &off}) {
      EXPECT_EQ(markup::Unescape(c->Color(markup::Escape(t))), t) << t;
      // Expanded again as part of a larger text: still as written.
      EXPECT_EQ(markup::Unescape(c->Color(c->Color(markup::Escape(t)))), t) << t;
    }
  }
  // The program's own tags around it keep working.
  EXPECT_EQ(markup::Unescape(on.Color("[bold]" + markup::Escape("[red]x") + "[reset]")), "\x1b[1m[red]x\x1b[0m");
  EXPECT_EQ(markup::Unescape(off.Color("[bold]" + markup::Escape("[red]x") + "[reset]")), "[red]x");
}

}  // namespace
