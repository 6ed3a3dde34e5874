/*
 * Runs small JSON sources through parseRoot and checks the diagnostics, the tree and the ranges
 * that come back. Diagnostics are compared as text, a summary and then its range, so their
 * wording, order and place all count. Details are not part of that text and are checked on their
 * own. The tables for numbers, strings and keywords put the value under test inside an array or
 * object, so that the root rule adds no diagnostic for a bare scalar.
 */
#include "lib/vexljson/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexljson/test_util.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

using testutil::where;
// Uses EXPECT_EQ because a gtest ASSERT returns without a value and would not compile here.
// Severity is checked at this place since the rendered text does not carry it.
std::vector<std::string> renderErrors(const vexl::Diagnostics& diags) {
  for (const auto& d : diags) EXPECT_EQ(d->Severity, vexl::DiagError) << d->Summary;
  return testutil::render(diags, true);
}

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each want entry is the summary, then @ and the range as line,column-line,column with the end
// exclusive. An empty want means the source must parse without a diagnostic.
struct DiagCase {
  std::string name;
  std::string src;
  std::vector<std::string> want;
};

// parseRoot's diagnostics for each source; the root rule's own diagnostic
// is part of what is checked.
const DiagCase kDiagCases[] = {
    {"empty", "", {"Missing value @1,1-1,1", "Root value must be object @1,1-1,1"}},
    {"blank", " \n\t", {"Missing value @2,3-2,3", "Root value must be object @2,3-2,3"}},
    {"valid object", R"({"a": 1, "b": [true, false, null, "x", {}]})", {}},
    {"array root of objects", R"([{"a": 1}, {"a": 2}])", {}},
    {"array root of anything", R"([1, "x"])", {}},
    {"trailing comma in object", R"({"a": 1,})",
     {"Trailing comma in object @1,8-1,9", "Root value must be object @1,1-1,2"}},
    {"trailing comma in array", R"([1,])", {"Trailing comma in array @1,3-1,4", "Root value must be object @1,1-1,2"}},
    {"equals instead of colon", R"({"a" = 1})",
     {"Missing property value colon @1,6-1,7", "Root value must be object @1,1-1,2"}},
    {"other token instead of colon", R"({"a" 1})",
     {"Missing property value colon @1,6-1,7", "Root value must be object @1,1-1,2"}},
    {"property without a value", R"({"a"})", {"Missing object value @1,5-1,6", "Root value must be object @1,1-1,2"}},
    {"property without a value before a comma", R"({"a", "b": 1})",
     {"Missing object value @1,5-1,6", "Root value must be object @1,1-1,2"}},
    {"colon and then the brace", R"({"a":})", {"Missing JSON value @1,6-1,7"}},
    {"array element missing before bracket", R"({"a": [1, ]]})",
     {"Trailing comma in array @1,9-1,10", "Mismatched braces @1,12-1,13", "Root value must be object @1,1-1,2"}},
    {"native comment after a value", "{} // x", {"Extraneous data after value @1,4-1,5"}},
    {"second value", "{}\n[1]", {"Extraneous data after value @2,1-2,2"}},
    {"nothing said about the rest after a failed value", "{,} [1]",
     {"Invalid start of value @1,2-1,3", "Invalid object property name @1,2-1,3",
      "Root value must be object @1,1-1,2"}},
    {"string root", R"("x")", {"Root value must be object @1,1-1,4"}},
    {"number root", "12", {"Root value must be object @1,1-1,3"}},
    {"keyword root", "true", {"Root value must be object @1,1-1,5"}},
    {"null root", "null", {"Root value must be object @1,1-1,5"}},
    {"unclosed object", R"({"a": 1)", {"Unclosed object @1,1-1,2", "Root value must be object @1,1-1,2"}},
    {"unclosed array", "[1", {"Unclosed array @1,1-1,2", "Root value must be object @1,1-1,2"}},
    {"object closed by a bracket", R"({"a": 1] 5)",
     {"Mismatched braces @1,10-1,11", "Root value must be object @1,1-1,2"}},
    {"array closed by a brace", "[1} 5", {"Mismatched brackets @1,6-1,6", "Root value must be object @1,1-1,2"}},
    {"colon in an array", "[1: 2] 3", {"Invalid array value @1,8-1,9", "Root value must be object @1,1-1,2"}},
    {"missing comma in an array", "[1 2] 3",
     {"Missing attribute seperator comma @1,7-1,8", "Root value must be object @1,1-1,2"}},
    {"missing comma between properties", R"({"a": 1 "b": 2} 3)",
     {"Missing attribute seperator comma @1,17-1,18", "Root value must be object @1,1-1,2"}},
    {"object skip ends at a nested object's close", R"([{"a" x {"b": 1} "c"}])",
     {"Missing property value colon @1,7-1,8", "Missing attribute seperator comma @1,23-1,23",
      "Root value must be object @1,1-1,2"}},
    {"property name not a string", "{1: 2}",
     {"Invalid object property name @1,2-1,3", "Root value must be object @1,1-1,2"}},
    {"property name missing at the end", "{",
     {"Missing value @1,2-1,2", "Invalid object property name @1,2-1,2", "Root value must be object @1,1-1,2"}},
    {"missing array element", "[1, ,2]",
     {"Invalid start of value @1,5-1,6"}},
    {"bracket where a value is expected", R"({"a": ]})",
     {"Missing array element value @1,7-1,8", "Mismatched braces @1,8-1,9", "Root value must be object @1,1-1,2"}},
    {"non-ASCII letter where a value is expected", "{\"a\": \xC3\xA9}",
     {"Invalid start of value @1,7-1,8", "Missing attribute seperator comma @1,8-1,8",
      "Root value must be object @1,1-1,2"}},
    {"non-ASCII letter after a value", "{\"a\": 1\xC3\xA9}",
     {"Missing attribute seperator comma @1,9-1,9", "Root value must be object @1,1-1,2"}},
    {"nested failures come before the level's own", R"({"a": [01, True], "b" "c"})",
     {"Invalid JSON number @1,8-1,10", "Invalid JSON keyword @1,12-1,16", "Missing property value colon @1,23-1,26",
      "Root value must be object @1,1-1,2"}},
};

// The order of want is checked too. In [{"a" x {"b": 1} "c"}] the object's skip starts at x and
// ends at the brace after 1; the array then meets "c", skips to its own bracket and reports at the
// end of the input, column 23; the failed root is reported last.
TEST(Parse, Diagnostics) {
  for (const DiagCase& c : kDiagCases) {
    rootResult r = parseRoot(c.src, "t.json", {1, 1, 0});
    ASSERT_NE(r.Root, nullptr) << c.name;
    EXPECT_THAT(renderErrors(r.Diags), ElementsAreArray(c.want)) << c.name;
  }
}

// An invalid number turns into an invalidVal inside an array that still closes, so the root stays
// an array and the number's diagnostic is the only one.
TEST(Parse, Numbers) {
  struct Case {
    std::string text;
    std::string want;  // empty: invalid
  };
  // 1e99999999999 fits the JSON grammar but is refused when its value is made; the thirty-digit
  // integer must keep each digit, which a double could not do.
  const Case cases[] = {
      {"0", "0"},           {"-0", "0"},       {"-1.5e-3", "-0.0015"}, {"1E+2", "100"},  {"10.25", "10.25"},
      {"01", ""},           {"+1", ""},        {".5", ""},             {"1.", ""},       {"-", ""},
      {"1.2.3", ""},        {"1e", ""},        {"1e+", ""},            {"--1", ""},      {"-.5", ""},
      {"1e99999999999", ""}, {"123456789012345678901234567890", "123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    rootResult r = parseRoot("[" + c.text + "]", "t.json", {1, 1, 0});
    const auto* arr = as<arrayVal>(r.Root.get());
    if (c.want.empty()) {
      // The text starts at column 2, after the bracket, so "01" gives 1,2-1,4: the whole text is
      // one token.
      EXPECT_THAT(renderErrors(r.Diags), ElementsAre(text::Sprintf("Invalid JSON number @1,2-1,%d", 2 + c.text.size())))
          << c.text;
      continue;
    }
    ASSERT_NE(arr, nullptr) << c.text;
    ASSERT_EQ(arr->Values.size(), 1U);
    const auto* num = as<numberVal>(arr->Values[0].get());
    ASSERT_NE(num, nullptr) << c.text;
    EXPECT_EQ(num->Value.ToString().value(), c.want) << c.text;
    EXPECT_TRUE(r.Diags.empty()) << c.text;
  }
}

TEST(Parse, InvalidNumberDetail) {
  rootResult r = parseRoot("[.5]", "t.json", {1, 1, 0});
  ASSERT_FALSE(r.Diags.empty());
  EXPECT_EQ(r.Diags[0]->Detail, "There is a syntax error in the given JSON number.");
}

TEST(Parse, Strings) {
  struct Case {
    std::string src;  // the array's one element
    std::string want;
  };
  // A surrogate pair joins into one four-byte character, while a lone half or an invalid byte
  // becomes U+FFFD without a diagnostic. The split literal before "A" keeps the letter out of the
  // hex escape. ${var.a} stays as written, since the parser gives it no meaning.
  const Case cases[] = {
      {R"("")", ""},
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\ude00\u0041")", "\xEF\xBF\xBD" "A"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {R"("${var.a}")", "${var.a}"},
  };
  for (const Case& c : cases) {
    rootResult r = parseRoot("[" + c.src + "]", "t.json", {1, 1, 0});
    EXPECT_TRUE(r.Diags.empty()) << c.src << ": " << r.Diags.Error();
    const auto* arr = as<arrayVal>(r.Root.get());
    ASSERT_NE(arr, nullptr);
    const auto* s = as<stringVal>(arr->Values.at(0).get());
    ASSERT_NE(s, nullptr) << c.src;
    EXPECT_EQ(s->Value, c.want) << c.src;
  }
}

TEST(Parse, InvalidStrings) {
  struct Case {
    std::string name;
    std::string src;
    std::string want;
  };
  const Case cases[] = {
      // The subject is the byte at fault, the context the whole token.
      {"raw tab ends the token", "{\"a\": \"x\ty\"}", "Invalid JSON string @1,9-1,10 in 1,7-1,9"},
      {"raw line feed ends the token", "{\"a\": \"x\ny\"}", "Invalid JSON string @1,9-1,10 in 1,7-1,9"},
      {"bad escape", R"({"a": "x\qy"})", "Invalid JSON string @1,10-1,11 in 1,7-1,13"},
      {"bad unicode escape", R"({"a": "\u12G4"})", "Invalid JSON string @1,12-1,13 in 1,7-1,15"},
      {"columns before the fault count clusters", "{\"a\": \"\xC3\xA9\\q\"}",
       "Invalid JSON string @1,10-1,11 in 1,7-1,12"},
      {"unterminated at the end", R"({"a": "xy)", "Invalid JSON string @1,10-1,11 in 1,7-1,10"},
  };
  for (const Case& c : cases) {
    rootResult r = parseRoot(c.src, "t.json", {1, 1, 0});
    ASSERT_FALSE(r.Diags.empty()) << c.name;
    // Only the first is compared: after a raw tab the rest of the string is scanned as tokens of
    // its own, which brings further diagnostics.
    EXPECT_EQ(renderErrors(r.Diags)[0], c.want) << c.name;
    EXPECT_EQ(r.Diags[0]->Detail, "There is a syntax error in the given JSON string.");
  }
}

// Column and byte are both 10 here, by different counts: columns start at 1 and take the two-byte
// letter as one, bytes start at 0 and take it as two.
TEST(Parse, InvalidStringByteOffsets) {
  rootResult r = parseRoot("{\"a\": \"\xC3\xA9\\q\"}", "t.json", {1, 1, 0});
  ASSERT_FALSE(r.Diags.empty());
  EXPECT_EQ(r.Diags[0]->Subject->Start.Byte, 10);  // the "q"
  EXPECT_EQ(r.Diags[0]->Subject->End.Byte, 11);
}

// The first three words lie within two edits of a keyword: nil needs one letter changed and one
// added to become null. yes_please is too far from each of the three, and the JavaScript names get
// a message of their own without a suggestion.
TEST(Parse, Keywords) {
  struct Case {
    std::string word;
    std::string detail;
  };
  const Case cases[] = {
      {"True", R"("True" is not a valid JSON keyword. Did you mean "true"?)"},
      {"nil", R"("nil" is not a valid JSON keyword. Did you mean "null"?)"},
      {"flase", R"("flase" is not a valid JSON keyword. Did you mean "false"?)"},
      {"yes_please", R"("yes_please" is not a valid JSON keyword.)"},
      {"NaN", R"(The JavaScript identifier "NaN" cannot be used in JSON.)"},
      {"Infinity", R"(The JavaScript identifier "Infinity" cannot be used in JSON.)"},
      {"undefined", R"(The JavaScript identifier "undefined" cannot be used in JSON.)"},
  };
  for (const Case& c : cases) {
    rootResult r = parseRoot("{\"k\": " + c.word + "}", "t.json", {1, 1, 0});
    // An invalid keyword spoils just its value: the object still closes, so no second diagnostic
    // follows.
    ASSERT_EQ(r.Diags.size(), 1U) << c.word;
    EXPECT_EQ(r.Diags[0]->Summary, "Invalid JSON keyword");
    EXPECT_EQ(r.Diags[0]->Detail, c.detail);
    EXPECT_EQ(where(*r.Diags[0]->Subject), text::Sprintf("1,7-1,%d", 7 + c.word.size()));
  }
  EXPECT_EQ(keywordSuggestion("nul"), "null");
  EXPECT_EQ(keywordSuggestion("fals"), "false");
  EXPECT_EQ(keywordSuggestion("xyzzy"), "");
}

// The repeated name and the missing value both stay in the tree. The invalid node takes the range
// of the brace found in place of a value, and that same brace closes the inner object, so
// 2,12-2,13 lies inside the object's 2,7-2,13.
TEST(Parse, Tree) {
  rootResult r = parseRoot("{\"a\": [1, \"x\", true, null],\n \"a\": {\"b\":}}", "t.json", {1, 1, 0});
  EXPECT_THAT(renderErrors(r.Diags), ElementsAre("Missing JSON value @2,12-2,13"));
  EXPECT_EQ(dumpTree(*r.Root),
            "object 1,1-2,14\n"
            "  property \"a\" 1,2-1,5\n"
            "    array 1,7-1,27\n"
            "      number 1 1,8-1,9\n"
            "      string \"x\" 1,11-1,14\n"
            "      bool true 1,16-1,20\n"
            "      null 1,22-1,26\n"
            "  property \"a\" 2,2-2,5\n"
            "    object 2,7-2,13\n"
            "      property \"b\" 2,8-2,11\n"
            "        invalid 2,12-2,13\n");
  const auto* obj = as<objectVal>(r.Root.get());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(where(obj->OpenRange), "1,1-1,2");
  EXPECT_EQ(where(obj->CloseRange), "2,13-2,14");
  EXPECT_EQ(obj->Range(), obj->SrcRange);
  EXPECT_EQ(obj->StartRange(), obj->OpenRange);
  const auto* arr = as<arrayVal>(obj->Attrs[0]->Value.get());
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->StartRange(), arr->OpenRange);
  // A property's range is its name alone, without the value.
  EXPECT_EQ(obj->Attrs[0]->Range(), obj->Attrs[0]->NameRange);
}

TEST(Parse, PlaceholderRootHasFixedRanges) {
  rootResult r = parseRoot("  42", "t.json", {7, 3, 100});
  EXPECT_THAT(renderErrors(r.Diags), ElementsAre("Root value must be object @7,5-7,7"));
  const auto* obj = as<objectVal>(r.Root.get());
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->Attrs.empty());
  const vexl::Range origin{"t.json", {1, 1, 0}, {1, 1, 0}};
  EXPECT_EQ(obj->SrcRange, origin);
  EXPECT_EQ(obj->OpenRange, origin);
  EXPECT_EQ(obj->CloseRange, vexl::Range{});
}

TEST(Parse, SourcePastTheLargestIsReadAsEmpty) {
  // Three bytes are left before the limit and the source has eight. The start offset counts
  // towards the size, so a short text can be too large.
  const vexl::Pos start{1, 1, static_cast<int>(vexl::MaxSourceBytes - 3)};
  rootResult r = parseRoot(R"({"a": 1})", "t.json", start);
  ASSERT_EQ(r.Diags.size(), 1u);
  EXPECT_EQ(r.Diags[0]->Summary, "Source too large");
  const auto* obj = as<objectVal>(r.Root.get());
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->Attrs.empty());
}

TEST(Parse, RepeatedNamesStayInOrder) {
  rootResult r = parseRoot(R"({"a": 1, "b": 2, "a": 3})", "t.json", {1, 1, 0});
  EXPECT_TRUE(r.Diags.empty());
  const auto* obj = as<objectVal>(r.Root.get());
  ASSERT_NE(obj, nullptr);
  std::vector<std::string> names;
  for (const auto& a : obj->Attrs) names.push_back(a->Name);
  EXPECT_THAT(names, ElementsAre("a", "b", "a"));
}

// The value at level 257 is skipped with all that it holds up to its matching close, so the 256
// levels around it close normally and nothing else is reported.
TEST(Parse, DeepNestingIsReportedOnceAndSkipped) {
  for (char open : {'[', '{'}) {
    const size_t depth = 100000;
    std::string src;
    if (open == '[') {
      src = std::string(depth, '[') + std::string(depth, ']');
    } else {
      for (size_t i = 0; i < depth; ++i) src += "{\"a\":";
      src += "1" + std::string(depth, '}');
    }
    rootResult r = parseRoot(src, "t.json", {1, 1, 0});
    ASSERT_EQ(r.Diags.size(), 1U) << open << ": " << r.Diags.Error();
    EXPECT_EQ(r.Diags[0]->Summary, "Nesting too deep");
    EXPECT_EQ(r.Diags[0]->Detail, "JSON objects and arrays may be nested at most 256 levels deep.");
    // Each level takes one byte as "[" and five as {"a": so the first refused token is at byte 256
    // or 1280.
    const int64_t step = open == '[' ? 1 : 5;
    EXPECT_EQ(r.Diags[0]->Subject->Start.Byte, MaxNestingDepth * step);
  }
  // Exactly the limit is fine.
  std::string src = std::string(MaxNestingDepth, '[') + std::string(MaxNestingDepth, ']');
  EXPECT_TRUE(parseRoot(src, "t.json", {1, 1, 0}).Diags.empty());
}

// None of the containers is closed, so the skip runs to the end of the input, and the 256 open
// levels each report themselves unclosed, followed by the root rule. Only the first diagnostic is
// checked.
TEST(Parse, DeepNestingOfMixedKinds) {
  std::string src;
  for (int i = 0; i < 3000; ++i) src += i % 2 == 0 ? "[" : "{\"k\":";
  rootResult r = parseRoot(src, "t.json", {1, 1, 0});
  ASSERT_FALSE(r.Diags.empty());
  EXPECT_EQ(r.Diags[0]->Summary, "Nesting too deep");
}

}  // namespace
}  // namespace vexljson
