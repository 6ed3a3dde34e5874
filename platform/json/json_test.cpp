/*
 * Checks the writer, the reader and Value against fixed texts and against each other. Much of it
 * is tables of cases fed through a loop, with the input streamed into many of the checks so that a
 * failure names its case. MustMarshal and MustParse unwrap results for the tests that expect
 * success. Error messages are compared in full, so rewording one in the library means changing it
 * here too. The tests share no state and can run in any order.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <initializer_list>
#include <string>

namespace json {
namespace {

// A failure is recorded without ending the test, and the empty string returned then goes into the
// caller's own comparison.
std::string MustMarshal(const Value& v, MarshalOptions opts = {}) {
  auto r = Marshal(v, opts);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return r.ok() ? *r : std::string();
}

// On failure the caller gets a null Value, on which find returns nullptr; check the kind before
// following a pointer from find.
Value MustParse(std::string_view text) {
  auto r = Parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error().Text();
  return r.ok() ? *r : Value();
}

TEST(QuoteTest, Escaping) {
  struct Case {
    std::string in;
    std::string html;   // with escape_html
    std::string plain;  // without
  };
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"plain text ~/", R"("plain text ~/")", R"("plain text ~/")"},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\"", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")",
       R"("<a href=\"x\">&amp;</a>")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")", R"("line\u2028para\u2029")"},
      {"bad\xff byte", R"("bad\ufffd byte")", R"("bad\ufffd byte")"},
      {"\xe2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},          // truncated sequence
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
      {"caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\"",
       "\"caf\u00e9 \u65e5\u672c \U0001F600\""},
  };
  for (const auto& c : cases) {
    // Leaves out the second argument, which also pins escape_html as the default.
    EXPECT_EQ(Quote(c.in), c.html) << c.in;
    EXPECT_EQ(Quote(c.in, false), c.plain) << c.in;
    // The writer uses the same escaping for strings and keys.
    EXPECT_EQ(MustMarshal(Value(c.in)), c.html);
    EXPECT_EQ(MustMarshal(Value(c.in), {.escape_html = false}), c.plain);
    // The same text now serves as a key, the empty string included: the first case must give
    // {"":1}.
    Value obj = Value::MakeObject();
    obj.set(c.in, 1);
    EXPECT_EQ(MustMarshal(obj), "{" + c.html + ":1}");
  }
}

TEST(MarshalTest, MemberOrder) {
  Value rec = Value::MakeObject();
  // The keys are deliberately out of byte order, so a writer that sorted members would fail here.
  rec.set("zeta", 1);
  rec.set("alpha", 2);
  rec.set("Mid", 3);
  rec.set("zeta", 4);  // replaced in place
  EXPECT_EQ(MustMarshal(rec), R"({"zeta":4,"alpha":2,"Mid":3})");

  // Byte order: digits, "@", capitals, lower case, then non-ASCII; the
  // later of two equal keys wins.
  Value map = SortedObject(
      {{"b", 1}, {"\u00e9", 6}, {"@message", "m"}, {"A", 2}, {"1x", 3}, {"z", 7}, {"b", 5}, {"@level", "info"}});
  EXPECT_EQ(MustMarshal(map), "{\"1x\":3,\"@level\":\"info\",\"@message\":\"m\",\"A\":2,\"b\":5,\"z\":7,\"\u00e9\":6}");
  // Eight members went in and the two named b became one, the later value 5 being kept.
  EXPECT_EQ(map.size(), 7u);
}

TEST(MarshalTest, Scalars) {
  EXPECT_EQ(MustMarshal(Value()), "null");
  // nullptr matches the nullptr_t constructor exactly. Without that overload it would go to the
  // const char* one, which builds a std::string from the pointer.
  EXPECT_EQ(MustMarshal(Value(nullptr)), "null");
  EXPECT_EQ(MustMarshal(Value(true)), "true");
  EXPECT_EQ(MustMarshal(Value(false)), "false");
  // A literal needs the const char* constructor: without it the pointer would convert to bool in
  // preference to std::string, and this would print true.
  EXPECT_EQ(MustMarshal(Value("x")), R"("x")");
  EXPECT_EQ(MustMarshal(Value::Array{1, "a", nullptr, Value::Array{}, Value::Object{}}), R"([1,"a",null,[],{}])");
}

TEST(MarshalTest, Numbers) {
  struct Case {
    Value v;
    const char* text;
  };
  // The double cases sit on both sides of the switches in notation: 1e-6 is still fixed and 1e-7
  // is not, 1e20 is still fixed and 1e21 is not. 1.2345678901234568e20 shows that fixed notation
  // pads the shortest 17 digits with zeros rather than spelling out the exact binary value.
  // Negative zero keeps its sign, and raw literals keep their spelling, down to the capital E.
  const Case cases[] = {
      {Value(0), "0"},
      {Value(-42), "-42"},
      {Value(std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
      {Value(7u), "7"},
      {Value(0.0), "0"},
      {Value(-0.0), "-0"},
      {Value(3.0), "3"},
      {Value(0.1), "0.1"},
      {Value(-2.5), "-2.5"},
      {Value(1.0 / 3), "0.3333333333333333"},
      {Value(1e-6), "0.000001"},
      {Value(1.5e-6), "0.0000015"},
      {Value(1e-7), "1e-7"},
      {Value(-1.25e-9), "-1.25e-9"},
      {Value(1e-100), "1e-100"},
      {Value(5e-324), "5e-324"},
      {Value(1e20), "100000000000000000000"},
      {Value(1.2345678901234568e20), "123456789012345680000"},
      {Value(1e21), "1e+21"},
      {Value(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Value(123456789.125), "123456789.125"},
      {Value::Number("12345678901234567890123456789.000000000000000000001"),
       "12345678901234567890123456789.000000000000000000001"},
      {Value::Number("1E+2"), "1E+2"},
      {Value::Number(""), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(MustMarshal(c.v), c.text);
}

TEST(MarshalTest, Failures) {
  struct Case {
    Value v;
    const char* err;
  };
  // Non-finite doubles and malformed literals fail with different messages. Both bad literals
  // begin with a complete number, 0, so they are caught because text is left over after it.
  const Case cases[] = {
      {Value(std::numeric_limits<double>::quiet_NaN()), "json: unsupported value: NaN"},
      {Value(std::numeric_limits<double>::infinity()), "json: unsupported value: +Inf"},
      {Value(-std::numeric_limits<double>::infinity()), "json: unsupported value: -Inf"},
      {Value::Number("0x10"), "json: invalid number literal \"0x10\""},
      {Value::Number("01"), "json: invalid number literal \"01\""},
  };
  for (const auto& c : cases) {
    // Nested, so that nothing partial comes out either.
    Value outer = Value::MakeObject();
    outer.set("a", "ok");
    // The bad value comes after a finished member and a finished element, so output has already
    // been appended when the writer meets it.
    outer.set("b", Value::Array{1, c.v});
    // The list type is spelled out because &c.v is a const Value* and &outer a plain Value*, from
    // which no common element type can be deduced.
    for (const Value* v : std::initializer_list<const Value*>{&c.v, &outer}) {
      auto r = Marshal(*v);
      // ASSERT leaves the test here, so error() is read just from a result known to have failed.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().Text(), c.err);
      auto ri = MarshalIndent(*v, "", "  ");
      ASSERT_FALSE(ri.ok());
      EXPECT_EQ(ri.error().Text(), c.err);
    }
  }
}

TEST(IndentTest, Golden) {
  Value v = Value::MakeObject();
  v.set("name", "x<y");
  v.set("list", Value::Array{1, Value::Array{}, Value::Object{}, Value::Array{true, nullptr}});
  Value inner = Value::MakeObject();
  inner.set("k", 2.5);
  v.set("obj", inner);
  // The prefix # starts each line except the first, and two spaces follow it per level: the 1
  // inside list is at depth 2, hence # and four spaces.
  const std::string want =
      "{\n"
      "#  \"name\": \"x\\u003cy\",\n"
      "#  \"list\": [\n"
      "#    1,\n"
      "#    [],\n"
      "#    {},\n"
      "#    [\n"
      "#      true,\n"
      "#      null\n"
      "#    ]\n"
      "#  ],\n"
      "#  \"obj\": {\n"
      "#    \"k\": 2.5\n"
      "#  }\n"
      "#}";
  auto r = MarshalIndent(v, "#", "  ");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(*r, want);

  // Re-indenting raw text gives the same, from compact or messy input.
  auto compact = Marshal(v);
  ASSERT_TRUE(compact.ok());
  auto ri = Indent(*compact, "#", "  ");
  ASSERT_TRUE(ri.ok()) << ri.error().Text();
  EXPECT_EQ(*ri, want);

  // Empty containers and scalars stay on one line; even with empty prefix
  // and indent the line breaks and ": " are there.
  EXPECT_EQ(*MarshalIndent(Value::MakeArray(), "#", "  "), "[]");
  EXPECT_EQ(*MarshalIndent(Value::MakeObject(), "#", "  "), "{}");
  EXPECT_EQ(*MarshalIndent(Value(1), "#", "  "), "1");
  EXPECT_EQ(*MarshalIndent(Value::Object{{"a", 1}}, "", ""), "{\n\"a\": 1\n}");
}

TEST(IndentTest, RawText) {
  // Numbers and strings byte for byte; leading space dropped, trailing kept.
  auto r = Indent(" \n{ \"a\" : [ 1.50E+3 , \"\\u00e9\\/\" ] , \"b\":{ } }\n ", "", "\t");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(*r, "{\n\t\"a\": [\n\t\t1.50E+3,\n\t\t\"\\u00e9\\/\"\n\t],\n\t\"b\": {}\n}\n ");

  auto c = Compact(" \n{ \"a\" : [ 1.50E+3 , \"x y\\u00e9\" ] , \"b\":{ } , \"c\": null}\n ");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  // Unlike Indent, Compact drops the white space after the document too. The blank in "x y" is
  // part of a string and stays.
  EXPECT_EQ(*c, R"({"a":[1.50E+3,"x y\u00e9"],"b":{},"c":null})");

  // Indent and Compact report malformed text in the same words as Parse does.
  EXPECT_EQ(Indent("[1,", "", " ").error().Text(), "unexpected end of JSON input");
  EXPECT_EQ(Compact("{\"a\" 1}").error().Text(), "invalid character '1' after object key");
}

TEST(ParseTest, Values) {
  Value v = MustParse(R"( {"s":"a\"b\\c\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00", "n":-12.5e+3, "t":true,
                          "f":false, "z":null, "a":[1,[2,[]],{}], "big":123456789012345678901234567890} )");
  // Must stop the test on failure: the lines below follow the pointers from find without checking
  // them.
  ASSERT_TRUE(v.is_object());
  // The last two escapes are a surrogate pair and make one character: 0x10000 + 0x3d * 0x400 +
  // 0x200 = 0x1f600.
  EXPECT_EQ(v.find("s")->as_string(), "a\"b\\c/\b\f\n\r\tA\u00e9\u20ac\U0001F600");
  EXPECT_EQ(v.find("n")->number_text(), "-12.5e+3");
  // -12500 is exactly representable as a double, so plain equality is enough.
  EXPECT_EQ(*v.find("n")->as_double(), -12500.0);
  EXPECT_TRUE(v.find("t")->as_bool());
  // as_bool also answers false for a value that is no boolean, so the kind is checked separately.
  EXPECT_TRUE(v.find("f")->is_bool());
  EXPECT_FALSE(v.find("f")->as_bool());
  EXPECT_TRUE(v.find("z")->is_null());
  EXPECT_EQ(v.find("a")->size(), 3u);
  EXPECT_EQ(v.find("a")->array()[1].array()[0].number_text(), "2");
  EXPECT_EQ(v.find("big")->number_text(), "123456789012345678901234567890");
  EXPECT_EQ(v.find("missing"), nullptr);
  // Looking up a key in something other than an object is a miss, not an error.
  EXPECT_EQ(Value(1).find("s"), nullptr);
}

TEST(ParseTest, StringRepair) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {R"("\ud800")", "\uFFFD"},                   // lone high surrogate
      {R"("\udc00x")", "\uFFFDx"},                 // lone low surrogate
      {R"("\ud800\u0041")", "\uFFFDA"},            // high followed by a non-surrogate
      {R"("\ud800\ud800\udc00")", "\uFFFD\U00010000"},
      {R"("\uD83D\uDE00")", "\U0001F600"},         // upper-case hex
      {"\"a\xffz\"", "a\uFFFDz"},                  // invalid byte
      {"\"\xe2\x82\"", "\uFFFD\uFFFD"},            // truncated sequence
      {"\"\\u0000\"", std::string("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(MustParse(c.in).as_string(), c.want) << c.in;
}

TEST(ParseTest, DuplicatesKept) {
  Value v = MustParse(R"({"a":1,"b":2,"a":3})");
  // Two members share the key a. The size must be known before the indexing below, which does no
  // bounds check.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v.object()[0].first, "a");
  EXPECT_EQ(v.object()[2].first, "a");
  // Lookup takes the last of equal keys, so this is 3, not 1.
  EXPECT_EQ(v.find("a")->number_text(), "3");
  EXPECT_EQ(MustMarshal(v), R"({"a":1,"b":2,"a":3})");
  v.set("a", "x");  // the last one is the one replaced
  EXPECT_EQ(MustMarshal(v), R"({"a":1,"b":2,"a":"x"})");
}

TEST(ParseTest, Errors) {
  struct Case {
    std::string in;
    const char* err;
  };
  // Text that stops short is reported in two ways. Between tokens, or in the plain part of a
  // string, it is the unexpected end of the input; inside an escape, a number or a word such as
  // true, the message names a blank as the invalid character, though the text holds none there. So
  // [1, 2 falls in the first group, because 2 is already complete, and 1e in the second.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {"[1, 2", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\xc3\xa9", "invalid character '\u00c3' looking for beginning of value"},
      {"\xa0", "invalid character '\\u00a0' looking for beginning of value"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{\"X\": \"foo\", \"Y\"}", "invalid character '}' after object key"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"X\": \"foo\" \"Y\": \"bar\"}", "invalid character '\"' after object key:value pair"},
      {"{\"X\":12x}", "invalid character 'x' after object key:value pair"},
      {"[1, 2, 3+]", "invalid character '+' after array element"},
      {"[1 2]", "invalid character '2' after array element"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"\x01\"", "invalid character '\\x01' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\", "invalid character ' ' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"\\u12", "invalid character ' ' in \\u hexadecimal character escape"},
      {"-", "invalid character ' ' in numeric literal"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"{\"F3\": -}", "invalid character '}' in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"1e+]", "invalid character ']' in exponent of numeric literal"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"nil", "invalid character 'i' in literal null (expecting 'u')"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << c.in;
    // Valid has to agree with Parse on each case.
    EXPECT_FALSE(Valid(c.in)) << c.in;
  }
}

TEST(ParseTest, DepthLimit) {
  const size_t limit = 10000;
  // 10000 nested arrays are the deepest text accepted; one level more is refused below.
  std::string deep = std::string(limit, '[') + std::string(limit, ']');
  auto ok = Parse(deep);
  ASSERT_TRUE(ok.ok()) << ok.error().Text();
  // Writing recurses per level as well, so this also shows that the writer copes with the deepest
  // tree Parse builds from text.
  auto back = Marshal(*ok);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, deep);

  std::string deeper = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  EXPECT_EQ(Parse(deeper).error().Text(), "invalid character '[' exceeded max depth");
  EXPECT_FALSE(Valid(deeper));
  std::string objects;
  // The <= makes 10001 opening braces with nothing closed. The depth error must therefore be
  // raised on the last brace, before the reader can notice that the text ends early.
  for (size_t i = 0; i <= limit; ++i) objects += "{\"a\":";
  EXPECT_EQ(Parse(objects).error().Text(), "invalid character '{' exceeded max depth");
}

TEST(ParseTest, FirstValueOfAStream) {
  struct Case {
    // Parse would refuse several of these inputs. In 123abc the number ends at the first byte that
    // cannot continue it, and true, stops before the comma.
    std::string_view in, want;
  } cases[] = {
      {"{\"a\":1} trailing", "{\"a\":1}"},
      {"  [1,2]{\"next\":true}", "[1,2]"},
      {"\"s\"\"t\"", "\"s\""},
      {"123abc", "123"},
      {"true,", "true"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    auto v = ParseFirst(c.in);
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().Text();
    EXPECT_EQ(*Marshal(*v), c.want) << c.in;
  }
  // Errors inside the first value are the reader's own.
  EXPECT_EQ(ParseFirst("").error().Text(), "unexpected end of JSON input");
  EXPECT_EQ(ParseFirst("   ").error().Text(), "unexpected end of JSON input");
  // The error lies within the first value, so reading as a stream does not forgive it.
  EXPECT_EQ(ParseFirst("{\"a\":}").error().Text(), "invalid character '}' looking for beginning of value");
  EXPECT_EQ(ParseFirst("[1,2").error().Text(), "unexpected end of JSON input");
}

TEST(ParseTest, RoundTrip) {
  // 1E400 is beyond the range of a double and the long integer beyond 64 bits; both survive
  // because numbers are kept as text.
  const char* docs[] = {
      R"({"a":[1,-0,0.5,1e-7,1E400,-123456789012345678901234567890],"b":{"c":"\u003c\u2028\ud83d\ude00","d":[]},"e":""})",
      R"([null,true,false,{},[],"\\\"\/",{"":0}])",
      R"("just a string")",
      R"(-0.0e-0)",
  };
  for (const char* doc : docs) {
    Value v = MustParse(doc);
    std::string once = MustMarshal(v);
    Value again = MustParse(once);
    EXPECT_EQ(again, v) << doc;
    EXPECT_EQ(MustMarshal(again), once) << doc;
    EXPECT_TRUE(Valid(doc));
  }
  // Escapes that need none are written as the characters they stand for.
  EXPECT_EQ(MustMarshal(MustParse(R"(["\/\u0041\u00e9"])")), "[\"/A\u00e9\"]");
}

TEST(ValueTest, Accessors) {
  EXPECT_EQ(*Value(-5).as_int64(), -5);
  EXPECT_EQ(*Value::Number("18446744073709551615").as_uint64(), 18446744073709551615ull);
  // A fraction is a syntax error for an integer, even where its value would be whole. The messages
  // follow the form of Go's strconv package, including the function name.
  EXPECT_EQ(Value::Number("1.5").as_int64().error().Text(), "strconv.ParseInt: parsing \"1.5\": invalid syntax");
  // This is 2^63, one more than int64_t can hold: well formed, so the complaint is about range,
  // not syntax.
  EXPECT_EQ(Value::Number("9223372036854775808").as_int64().error().Text(),
            "strconv.ParseInt: parsing \"9223372036854775808\": value out of range");
  // The unsigned reading accepts no sign, so -1 counts as bad syntax and not as out of range.
  EXPECT_EQ(Value(-1).as_uint64().error().Text(), "strconv.ParseUint: parsing \"-1\": invalid syntax");
  EXPECT_EQ(*Value(0.1).as_double(), 0.1);
  // Too small quietly becomes zero, whereas too large, as in the next check, is an error.
  EXPECT_EQ(*Value::Number("1e-400").as_double(), 0.0);
  EXPECT_EQ(Value::Number("-1e400").as_double().error().Text(),
            "strconv.ParseFloat: parsing \"-1e400\": value out of range");
  // A NaN can be held and read back, although Marshal refuses to write it.
  EXPECT_TRUE(std::isnan(*Value(std::nan("")).as_double()));
  // Digits inside a string are not converted; the kind must be Number.
  EXPECT_FALSE(Value("1").as_int64().ok());

  // The const matters: on a mutable Value, array() and object() would throw the string away and
  // leave an empty container. The last check on str confirms that the text is still there.
  const Value str("s");
  EXPECT_EQ(Value(1).as_string(), "");
  EXPECT_EQ(str.number_text(), "");
  EXPECT_EQ(str.size(), 0u);
  EXPECT_TRUE(str.array().empty());
  EXPECT_TRUE(str.object().empty());
  EXPECT_EQ(str.as_string(), "s");

  // A null grows into an array or object on first use.
  Value a;
  a.push_back(1);
  a.push_back("x");
  EXPECT_EQ(MustMarshal(a), R"([1,"x"])");
  Value o;
  // set returns a reference to the stored value, so push_back changes the tree and not a copy. The
  // reference points into the member vector; adding another member may move the elements and leave
  // it dangling.
  o.set("k", Value::MakeArray()).push_back(true);
  EXPECT_EQ(MustMarshal(o), R"({"k":[true]})");
  // The mutable accessors replace a value of another kind.
  Value s("text");
  s.push_back(2);
  EXPECT_EQ(MustMarshal(s), "[2]");
  // Now an array becomes an object, and the element 2 is lost with it.
  s.set("k", 1);
  EXPECT_EQ(MustMarshal(s), R"({"k":1})");
}

TEST(ValueTest, Equality) {
  EXPECT_EQ(Value(1), Value::Number("1"));
  // The double 2.0 gets the text 2, the same as the integer, and equality compares texts.
  EXPECT_EQ(Value(2.0), Value(2));
  // Equal as numbers but spelled differently, hence not equal.
  EXPECT_NE(Value::Number("1.0"), Value(1));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(), Value(false));
  EXPECT_EQ(MustParse(R"({"a":[1,{"b":null}]})"), Value(Value::Object{{"a", Value::Array{1, Value::Object{{"b", nullptr}}}}}));
  EXPECT_NE(MustParse(R"({"a":1,"b":2})"), MustParse(R"({"b":2,"a":1})"));  // order matters
}

}  // namespace
}  // namespace json

namespace {

TEST(ParseShallow, KeepsTheTopLevelAndChecksTheRest) {
  // The repeated a shows that duplicate keys are kept here as in Parse. Scalars at the top level
  // come back whole, while b and d keep their kind but lose their contents.
  auto v = json::ParseShallow(R"({"a": 1, "b": {"c": [1, 2]}, "d": [{"e": 1}], "f": "x", "a": null})");
  ASSERT_TRUE(v.ok()) << v.error().Text();
  EXPECT_EQ(*json::Marshal(*v), R"({"a":1,"b":{},"d":[],"f":"x","a":null})");
  auto arr = json::ParseShallow(R"([1, [2, [3]], {"x": {}}])");
  ASSERT_TRUE(arr.ok());
  // The object {"x": {}} is emptied too: its member lies one level below the elements that are
  // kept.
  EXPECT_EQ(*json::Marshal(*arr), R"([1,[],{}])");
  // Below the top level the text is still checked in full.
  for (const char* bad : {R"({"a": {"b": [1,]}})", R"({"a": [tru]})", R"({"a": {}} x)", ""}) {
    EXPECT_FALSE(json::ParseShallow(bad).ok()) << bad;
    // The message must match Parse word for word, so callers can switch between the two without
    // seeing different errors.
    EXPECT_EQ(json::ParseShallow(bad).error().Text(), json::Parse(bad).error().Text()) << bad;
  }
  // A document that is a bare scalar has no lower levels and is returned as it is.
  EXPECT_TRUE(json::ParseShallow("null")->is_null());
}

}  // namespace
