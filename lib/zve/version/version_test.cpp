/*
 * Checks parsing, refusal messages, the required prefix and the ordering, mostly through tables
 * whose rows give a text and the exact result. The parse tests call NewVersion directly to inspect
 * its errors, while the ordering tests go through mustParse and look at the sign Compare returns.
 */
#include "lib/zve/version/version.h"

#include <gtest/gtest.h>

namespace version {
namespace {

// Uses EXPECT because the ASSERT macros need a function that returns void. On a failed parse the
// failure is recorded and an empty Version comes back, so the calling loop goes on to its next
// row.
Version mustParse(std::string_view s) {
  auto v = NewVersion(s);
  EXPECT_TRUE(v.ok()) << s << ": " << v.error().Text();
  return v.ok() ? *v : Version();
}

TEST(NewVersion, ParsesTheParts) {
  struct Case {
    std::string in;
    std::vector<int64_t> segments;
    int si;
    std::string pre, meta, normal;
  };
  // The si column is the count of numbers in the text, so it stays 2 for v1.2 while segments holds
  // three. In the last row the lone hyphen is itself the prerelease, and the normal form adds its
  // own hyphen before it.
  const Case cases[] = {
      {"1.2.3", {1, 2, 3}, 3, "", "", "1.2.3"},
      {"v1.2", {1, 2, 0}, 2, "", "", "1.2.0"},
      {"v1", {1, 0, 0}, 1, "", "", "1.0.0"},
      {"2", {2, 0, 0}, 1, "", "", "2.0.0"},
      {"1.2.3-beta.1+build.5", {1, 2, 3}, 3, "beta.1", "build.5", "1.2.3-beta.1+build.5"},
      {"1.2.3beta", {1, 2, 3}, 3, "beta", "", "1.2.3-beta"},
      {"1.2.3-2", {1, 2, 3}, 3, "2", "", "1.2.3-2"},
      {"1.2.3.4", {1, 2, 3, 4}, 4, "", "", "1.2.3.4"},
      {"1.2.3+a", {1, 2, 3}, 3, "", "a", "1.2.3+a"},
      {"1.0-~x", {1, 0, 0}, 2, "~x", "", "1.0.0-~x"},
      {"1.2.3--x", {1, 2, 3}, 3, "-x", "", "1.2.3--x"},
      {"007.1", {7, 1, 0}, 2, "", "", "7.1.0"},
      {"1.2.3-", {1, 2, 3}, 3, "-", "", "1.2.3--"},
  };
  for (const auto& c : cases) {
    auto v = NewVersion(c.in);
    // Has to be an ASSERT, since the lines below dereference v.
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().Text();
    EXPECT_EQ(v->Segments(), c.segments) << c.in;
    EXPECT_EQ(v->SegmentCount(), c.si) << c.in;
    EXPECT_EQ(v->Prerelease(), c.pre) << c.in;
    EXPECT_EQ(v->Metadata(), c.meta) << c.in;
    EXPECT_EQ(v->String(), c.normal) << c.in;
    EXPECT_EQ(v->Original(), c.in);
    EXPECT_EQ(v->Prefix(), "");
  }
}

TEST(NewVersion, RefusesMalformedTexts) {
  struct Case {
    std::string in, err;
  };
  // The row with a NUL byte gives its lengths, 4 and 23, because a string built from the bare
  // literal would end before that byte.
  const Case cases[] = {
      {"V1", "malformed version: V1"},
      {" 1.2.3", "malformed version:  1.2.3"},
      {"1.2.3 ", "malformed version: 1.2.3 "},
      {"1..2", "malformed version: 1..2"},
      {"", "malformed version: "},
      {"v", "malformed version: v"},
      {"1.2.3+", "malformed version: 1.2.3+"},
      {"1.2.3-a..b", "malformed version: 1.2.3-a..b"},
      {"1.2.3\n", "malformed version: 1.2.3\n"},
      {std::string("1.2\0", 4), std::string("malformed version: 1.2\0", 23)},
      {"9223372036854775808.0",
       "error parsing version: strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  };
  for (const auto& c : cases) {
    auto v = NewVersion(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().Text(), c.err);
  }
  // The largest signed 64-bit number still parses; the last table row is one higher.
  EXPECT_TRUE(NewVersion("9223372036854775807").ok());
}

TEST(NewVersion, RequiredPrefix) {
  auto v = NewVersion("release-v1.4", {WithPrefix("release-")});
  ASSERT_TRUE(v.ok()) << v.error().Text();
  EXPECT_EQ(v->String(), "1.4.0");
  EXPECT_EQ(v->Original(), "release-v1.4");
  EXPECT_EQ(v->Prefix(), "release-");

  auto bad = NewVersion("1.4", {WithPrefix("release-")});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "version \"1.4\" does not have prefix \"release-\"");

  // The message quotes what is left after the prefix is stripped, here x.
  auto rest = NewVersion("release-x", {WithPrefix("release-")});
  ASSERT_FALSE(rest.ok());
  EXPECT_EQ(rest.error().Text(), "malformed version: x");
}

TEST(Compare, Table) {
  struct Case {
    std::string a, b;
    int want;
  };
  const Case cases[] = {
      {"1.2", "1.2.0", 0},
      {"1.2.0.0", "1.2", 0},
      {"1.2.3", "1.2.3-beta", 1},
      {"1.2.3-alpha", "1.2.3-alpha.1", -1},
      {"1.2.3-alpha.beta", "1.2.3-alpha", -1},
      {"1.2.3-2", "1.2.3-10", -1},
      {"1.2.3-beta", "1.2.3-2", 1},
      {"1.2.3+a", "1.2.3+b", 0},
      {"1.2.3.0-rc1", "1.2.3", 0},
      {"1.2.3-01", "1.2.3-1", -1},
      {"1.2.3-1", "1.2.3-01", -1},
      {"1.2.3", "1.2.4", -1},
      {"2.0.0", "1.9.9", 1},
      {"1.10.0", "1.9.0", 1},
      {"1.2.3.1", "1.2.3", 1},
      {"1.2.3", "1.2.3.1", -1},
      {"v1.2.3", "1.2.3", 0},
      {"1.2.3-beta", "1.2.3-alpha", 1},
      {"1.2.3-rc.1", "1.2.3-rc.1", 0},
      {"1.2.3-a", "1.2.3-a+meta", 0},
  };
  for (const auto& c : cases) {
    Version a = mustParse(c.a), b = mustParse(c.b);
    EXPECT_EQ(a.Compare(b), c.want) << c.a << " vs " << c.b;
  }
}

TEST(Compare, OrdersAChain) {
  const char* texts[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1", "2"};
  // Compares each text with all ten, itself included, so both directions of a pair are checked.
  // The array must stay in ascending order, because the wanted sign comes from the indexes. It
  // places beta.2 before beta.11, which holds for numbers but not for plain text order.
  for (size_t i = 0; i < std::size(texts); i++) {
    for (size_t j = 0; j < std::size(texts); j++) {
      Version a = mustParse(texts[i]), b = mustParse(texts[j]);
      int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(a.Compare(b), want) << texts[i] << " vs " << texts[j];
    }
  }
}

}  // namespace
}  // namespace version
