#include "platform/unicode/fold.h"

#include <gtest/gtest.h>

#include <string>

namespace unicode {
namespace {

TEST(EqualFold, SimpleCaseFolding) {
  struct foldCase {
    std::string a, b;
    bool equal;
  };
  const foldCase cases[] = {
      {"", "", true},
      {"resource", "RESOURCE", true},
      {"Resource", "resourcE", true},
      {"a", "ab", false},
      {"k", "\xE2\x84\xAA", true},        // KELVIN SIGN
      {"S", "\xC5\xBF", true},            // LONG S
      {"\xC3\x9F", "ss", false},          // ß folds to itself under simple folding
      {"\xE1\xBA\x9E", "\xC3\x9F", true},  // capital sharp s
      {"\xCE\xA3", "\xCF\x82", true},      // sigma and final sigma
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
      {"[", "{", false},                   // no folding outside letters
      {"\xFF", "\xFF", true},              // invalid bytes equal only themselves
      {"\xFF", "\xFE", false},
      {"\xFF", "\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace unicode
