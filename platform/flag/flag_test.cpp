/*
 * Checks flag parsing from the outside: accepted forms, leftover arguments, exact error texts and
 * the state after a failure. A fixture defines one flag of each built-in kind and one repeatable
 * flag of the test's own, and the tables parse each case into a fresh fixture so that no value
 * carries over. The last test covers a duplicate definition, which ends the process.
 */
#include "platform/flag/flag.h"

#include <gtest/gtest.h>

namespace {

// A repeatable string flag, the way commands define their list flags.
class listValue : public flag::Value {
 public:
  std::string String() const override {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
  }
  // Adds to the list where the built-in values replace theirs, and accepts any text. That is what
  // lets the flag be repeated.
  errors::Error Set(std::string_view text) override {
    items.emplace_back(text);
    return nullptr;
  }
  std::vector<std::string> items;
};

// The starting values differ from the defaults given below, so a definition that failed to write
// its default would show. The set keeps raw pointers to json, name and count, so a Fixture has to
// stay where it was built.
struct Fixture {
  flag::FlagSet set{"test"};
  bool json = true;
  std::string name = "x";
  int64_t count = 5;
  // Shared with the set, which holds it as a plain Value; this pointer lets tests read the items
  // with their own type.
  std::shared_ptr<listValue> platforms = std::make_shared<listValue>();
  Fixture() {
    set.BoolVar(&json, "json", false, "json output");
    set.StringVar(&name, "name", "", "a name");
    set.IntVar(&count, "count", 0, "a count");
    set.Var(platforms, "platform", "platforms");
  }
};

TEST(ParseBool, TheTextsOfTruth) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto got = flag::ParseBool(t);
    ASSERT_TRUE(got.ok()) << t;
    EXPECT_TRUE(*got) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto got = flag::ParseBool(f);
    ASSERT_TRUE(got.ok()) << f;
    EXPECT_FALSE(*got) << f;
  }
  // Compares with ErrParse itself, not with its text, since two errors of equal text are still
  // different.
  for (const char* bad : {"", "yes", "tRUE", " 1"}) EXPECT_EQ(flag::ParseBool(bad).error(), flag::ErrParse) << bad;
}

TEST(Flag, DefaultsAreAppliedAtDefinition) {
  Fixture f;
  EXPECT_FALSE(f.json);
  EXPECT_EQ(f.name, "");
  EXPECT_EQ(f.count, 0);
  // DefValue is the text of the default, recorded at definition; the true that json started with
  // leaves no trace.
  EXPECT_EQ(f.set.Lookup("json")->DefValue, "false");
  EXPECT_EQ(f.set.Lookup("nope"), nullptr);
}

TEST(Flag, ParsesTheUsualForms) {
  struct Case {
    std::vector<std::string> args;
    bool json;
    std::string name;
    int64_t count;
    std::vector<std::string> rest;
  };
  // Each row gives the arguments, the three expected values and the arguments left over. In the
  // number rows "0x1f" is 1 * 16 + 15 = 31, "+010" is octal 8 and "0b101" is 4 + 1 = 5. With
  // "-json=1" followed by "-json=F" the later one wins.
  const Case cases[] = {
      {{}, false, "", 0, {}},
      {{"-json"}, true, "", 0, {}},
      {{"--json"}, true, "", 0, {}},
      {{"-json=false"}, false, "", 0, {}},
      {{"-json=1", "-json=F"}, false, "", 0, {}},
      {{"-name", "v"}, false, "v", 0, {}},
      {{"--name=v=w"}, false, "v=w", 0, {}},
      {{"-name="}, false, "", 0, {}},
      // a value option takes the next argument whatever it is
      {{"-name", "-json"}, false, "-json", 0, {}},
      {{"-count", "-12"}, false, "", -12, {}},
      {{"-count=0x1f"}, false, "", 31, {}},
      {{"-count=+010"}, false, "", 8, {}},
      {{"-count=0b101"}, false, "", 5, {}},
      {{"-count=-9223372036854775808"}, false, "", INT64_MIN, {}},
      // a boolean flag never takes the next argument
      {{"-json", "false"}, true, "", 0, {"false"}},
      // parsing stops at the first argument that is not a flag
      {{"pos", "-json"}, false, "", 0, {"pos", "-json"}},
      {{"-", "-json"}, false, "", 0, {"-", "-json"}},
      {{"-json", "--", "-name", "x"}, true, "", 0, {"-name", "x"}},
      {{"--", "--"}, false, "", 0, {"--"}},
      {{"-name", "a b", "tail", "-json"}, false, "a b", 0, {"tail", "-json"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto err = f.set.Parse(c.args);
    std::string label = c.args.empty() ? "<none>" : c.args[0];
    EXPECT_TRUE(err.ok()) << label << ": " << err.Text();
    EXPECT_EQ(f.json, c.json) << label;
    EXPECT_EQ(f.name, c.name) << label;
    EXPECT_EQ(f.count, c.count) << label;
    EXPECT_EQ(f.set.Args(), c.rest) << label;
  }
}

TEST(Flag, RepeatableValueCollectsEveryOccurrence) {
  Fixture f;
  // Both ways of giving a value feed the same list, and their order is kept.
  ASSERT_TRUE(f.set.Parse({"-platform", "linux_amd64", "--platform=darwin_arm64", "rest"}).ok());
  EXPECT_EQ(f.platforms->items, (std::vector<std::string>{"linux_amd64", "darwin_arm64"}));
  EXPECT_EQ(f.set.NArg(), 1u);
  EXPECT_EQ(f.set.Arg(0), "rest");
  EXPECT_EQ(f.set.Arg(1), "");
  // The flag was given twice but is listed once, because visited names are the keys of a map.
  EXPECT_EQ(f.set.Visited(), (std::vector<std::string>{"platform"}));
}

TEST(Flag, ErrorsAreReturnedWithTheConventionalTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // Values in the messages are quoted, so an empty one shows as "". The dashes are normalised:
  // "--nope=1" is reported as -nope, without its value. Bad syntax, by contrast, repeats the
  // argument unchanged.
  const Case cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-name"}, "flag needs an argument: -name"},
      {{"-count", "ten"}, "invalid value \"ten\" for flag -count: parse error"},
      {{"-count=1_000"}, "invalid value \"1_000\" for flag -count: parse error"},
      {{"-count="}, "invalid value \"\" for flag -count: parse error"},
      {{"-count=9223372036854775808"}, "invalid value \"9223372036854775808\" for flag -count: value out of range"},
      {{"-json=maybe"}, "invalid boolean value \"maybe\" for -json: parse error"},
      {{"-json="}, "invalid boolean value \"\" for -json: parse error"},
      {{"---json"}, "bad flag syntax: ---json"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-h"}, "flag: help requested"},
      {{"--help"}, "flag: help requested"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto err = f.set.Parse(c.args);
    ASSERT_FALSE(err.ok()) << c.args[0];
    EXPECT_EQ(err.Text(), c.text);
  }
  // The cause stays reachable behind the added text, so callers can tell a malformed value or a
  // help request apart without comparing strings.
  Fixture f;
  EXPECT_TRUE(errors::Is(f.set.Parse({"-count=x"}), flag::ErrParse));
  EXPECT_TRUE(errors::Is(f.set.Parse({"-help"}), flag::ErrHelp));
}

// The built-in help answer applies only to names that are not defined, so here -h sets its target
// and Parse succeeds.
TEST(Flag, ADefinedHelpFlagIsAnOrdinaryFlag) {
  flag::FlagSet set;
  bool help = false;
  set.BoolVar(&help, "h", false, "");
  ASSERT_TRUE(set.Parse({"-h"}).ok());
  EXPECT_TRUE(help);
}

TEST(Flag, ErrorKeepsEarlierValuesAndStopsThere) {
  Fixture f;
  // -json is applied before the unknown flag stops the parse, and -name behind it is never looked
  // at.
  auto err = f.set.Parse({"-json", "-nope", "-name", "x"});
  ASSERT_FALSE(err.ok());
  EXPECT_TRUE(f.json);
  EXPECT_EQ(f.name, "");
}

TEST(Flag, SetByName) {
  Fixture f;
  EXPECT_TRUE(f.set.Set("name", "n").ok());
  EXPECT_EQ(f.name, "n");
  EXPECT_EQ(f.set.Set("none", "n").Text(), "no such flag -none");
  // Setting by name returns the bare cause; the wording with the flag's name belongs to Parse.
  EXPECT_EQ(f.set.Set("json", "x").Text(), "parse error");
}

void defineTwice() {
  flag::FlagSet set("s");
  bool a = false, b = false;
  set.BoolVar(&a, "json", false, "");
  set.BoolVar(&b, "json", false, "");
}

// The death test runs the call in a child process, so the abort does not end the test program, and
// matches the text on its standard error.
TEST(FlagDeathTest, RedefinitionStops) { EXPECT_DEATH(defineTwice(), "flag redefined: json"); }

}  // namespace
