/*
 * Checks readStateVersion against a table of JSON texts and against a long stream with trailing
 * bytes. Both tests feed it through a reader that hands out tiny pieces, so scanner state has to
 * survive from one read to the next. That reader also records how far it was read, which lets the
 * second test prove that reading stops early.
 */
#include "internal/migrate/translatestate/state_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace translatestate {
namespace {

// A reader that gives its text a few bytes at a time, so values are split
// across reads; reading past the end fails the test.
class chunked : public io::Reader {
 public:
  explicit chunked(std::string s) : s_(std::move(s)) {}
  io::ReadResult Read(char* buf, size_t len) override {
    // The end comes as a separate read of zero bytes, never along with data. The first such read
    // is normal, and a second one fails the test.
    if (pos_ >= s_.size()) {
      EXPECT_FALSE(ended_) << "read again after the end";
      ended_ = true;
      return {0, errors::ErrEOF};
    }
    // At most three bytes per read, so even the key "version" is spread over several reads.
    size_t n = std::min({len, size_t(3), s_.size() - pos_});
    std::copy(s_.data() + pos_, s_.data() + pos_ + n, buf);
    pos_ += n;
    return {n, {}};
  }
  size_t pos() const { return pos_; }

 private:
  std::string s_;
  size_t pos_ = 0;
  bool ended_ = false;
};

TEST(StateVersion, FirstValueOnly) {
  struct Case {
    std::string text;
    std::optional<int64_t> version;
    // The prefix may leave out the byte offset that syntax errors carry at their end.
    std::string error;  // a prefix of the error text; empty for none
  };
  std::vector<Case> cases = {
      {R"({"version": 4, "resources": []})", 4, ""},
      {R"(  {"lineage": "x", "version": 0})", 0, ""},
      {R"({"outputs": {"version": 9, "list": [1, {"version": 7}]}, "version": 3})", 3, ""},
      {R"({"version": 1, "version": 2})", 2, ""},
      {R"({"VERSION": 5})", 5, ""},
      {R"({"\u0076ersion": 6})", 6, ""},
      {R"({"version": null})", std::nullopt, ""},
      {R"({"serial": 1})", std::nullopt, ""},
      {"null", std::nullopt, ""},
      {R"({"version": -2})", -2, ""},
      {"{\"version\": 4}garbage that is never read", 4, ""},
      {"{\"version\": 4} {\"version\": 5}", 4, ""},
      {R"({"version": "4"})", std::nullopt, "cannot decode a string into the state's top-level version"},
      {R"({"version": 4.0})", std::nullopt, "cannot decode the number 4.0"},
      {R"({"version": 1e3})", std::nullopt, "cannot decode the number 1e3"},
      {R"({"version": 99999999999999999999})", std::nullopt, "cannot decode the number"},
      {R"({"version": true})", std::nullopt, "cannot decode a boolean"},
      {R"({"version": {}})", std::nullopt, "cannot decode an object"},
      {"[1, 2]", std::nullopt, "cannot decode an array"},
      {"4", std::nullopt, "cannot decode a number"},
      // Syntax errors come before type errors, wherever they are.
      {R"({"version": "4", "x": [1,]})", std::nullopt, "invalid character ']' looking for beginning of value"},
      {R"({"version": 4,})", std::nullopt, "invalid character '}' looking for beginning of object key string"},
      {R"({"version" 4})", std::nullopt, "invalid character '4' after object key"},
      {R"({"version": 4)", std::nullopt, "unexpected end of JSON input"},
      {"", std::nullopt, "unexpected end of JSON input"},
      {R"({"a": "\q"})", std::nullopt, "invalid character 'q' in string escape code"},
      {"{\"a\": \"\x01\"}", std::nullopt, "invalid character"},
      {R"({"a": tru})", std::nullopt, "invalid literal \"tru\""},
      {R"({"a": 01})", std::nullopt, "invalid number literal \"01\""},
      {R"({"a": -})", std::nullopt, "invalid number literal \"-\""},
  };
  for (const auto& c : cases) {
    chunked r(c.text);
    auto got = readStateVersion(r);
    // An empty error text marks a case that must succeed. There a version of nullopt is an
    // expected result, while in the failing cases it is only a filler that isn't compared.
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().Text();
      EXPECT_EQ(*got, c.version) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_TRUE(got.error().Text().starts_with(c.error)) << c.text << ": " << got.error().Text();
    }
  }
}

TEST(StateVersion, StopsReadingAfterTheFirstValue) {
  // The value takes 14 bytes and over a million more follow, none of which could begin a JSON
  // value if they were parsed.
  std::string text = "{\"version\": 4}" + std::string(1 << 20, 'x');
  chunked r(text);
  ASSERT_EQ(readStateVersion(r).value(), 4);
  // With three bytes per read, the closing brace at byte 14 arrives in the fifth read, so the
  // position ends at 15. The bound of 64 leaves some room but would catch a reader that drains the
  // stream.
  EXPECT_LT(r.pos(), size_t(64));
}

}  // namespace
}  // namespace translatestate
