#include "platform/unicode/case.h"

#include <gtest/gtest.h>

namespace unicode {
namespace {

TEST(Case, FullMappings) {
  EXPECT_EQ(ToUpper("straße id"), "STRASSE ID");
  EXPECT_EQ(ToLower("Deployment Run"), "deployment run");
  EXPECT_EQ(ToLower("ΣΊΣΥΦΟΣ"), "σίσυφος");  // final sigma
  EXPECT_EQ(ToUpper(""), "");
  EXPECT_EQ(ToUpper("a\xff" "b\xc3"), "A\uFFFDB\uFFFD");  // ill-formed bytes read as U+FFFD
  EXPECT_EQ(ToLower("\xed\xa0\x80X"), "\uFFFD\uFFFD\uFFFDx");  // an encoded surrogate, byte by byte
}

TEST(Case, TitleCaseByWords) {
  EXPECT_EQ(ToTitle("pending operator"), "Pending Operator");
  EXPECT_EQ(ToTitle("FAILED"), "Failed");
  EXPECT_EQ(ToTitle("pre_deploying"), "Pre_deploying");
  EXPECT_EQ(ToTitle("canceled"), "Canceled");
  EXPECT_EQ(ToTitle("éclair au café"), "Éclair Au Café");
  EXPECT_EQ(ToTitle(""), "");
}

}  // namespace
}  // namespace unicode
