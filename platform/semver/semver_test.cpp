/*
 * Checks parsing, ordering, constraint lists and set membership, mostly with tables of inputs and
 * expected results. Failure rows compare the whole message, so rewording an error in the parser
 * needs a matching edit here. The ordering and set tests dereference parse results without
 * checking them, so their inputs must be valid versions and constraints. A broken parser therefore
 * shows up in those tests too, and the parsing tests are the ones to look at first.
 */
#include "platform/semver/semver.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Parse, AcceptsExactVersions) {
  struct Case {
    std::string in;
    uint64_t major, minor, patch;
    std::string pre, meta;
  } cases[] = {
      {"1.2.0", 1, 2, 0, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"1.2.0-beta.1+build.5", 1, 2, 0, "beta.1", "build.5"},
      {"1.0.0-alpha-1", 1, 0, 0, "alpha-1", ""},
      {"1.0.0+001", 1, 0, 0, "", "001"},  // metadata may have leading zeros
      {"18446744073709551615.0.0", UINT64_MAX, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = semver::Parse(c.in);
    // ASSERT leaves the test here, before the lines below dereference a failed result.
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().Text();
    EXPECT_EQ(v->Major, c.major);
    EXPECT_EQ(v->Minor, c.minor);
    EXPECT_EQ(v->Patch, c.patch);
    EXPECT_EQ(v->Prerelease, c.pre);
    EXPECT_EQ(v->Metadata, c.meta);
    // The round trip holds only for input in full form, so each row needs all three numbers.
    EXPECT_EQ(v->String(), c.in);
  }
}

// The rows also fix which check answers first. "~> 1.2" has no suffix and splits into two parts,
// so it fails on the count, while " 1.2.0" has three parts and fails on the digits with the same
// message. "1.2.0+a+b" is cut at its first plus, which leaves the second as a bad character in the
// metadata.
TEST(Parse, RefusesEverythingElse) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "empty version string"},
      {"v1.2.0", "a \"v\" prefix is not allowed in version \"v1.2.0\""},
      {"1.2", "malformed version \"1.2\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {"1.2.3.4", "malformed version \"1.2.3.4\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {"~> 1.2", "malformed version \"~> 1.2\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {">= 1.0.0, < 2.0.0", "malformed version \">= 1.0.0, < 2.0.0\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {" 1.2.0", "malformed version \" 1.2.0\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {"01.2.0", "malformed version \"01.2.0\": the major number must not have leading zeros"},
      {"1.2.03", "malformed version \"1.2.03\": the patch number must not have leading zeros"},
      {"1.18446744073709551616.0", "malformed version \"1.18446744073709551616.0\": the minor number is too large"},
      {"1.2.0-", "malformed version \"1.2.0-\": empty pre-release identifier"},
      {"1.2.0-a..b", "malformed version \"1.2.0-a..b\": empty pre-release identifier"},
      {"1.2.0-01", "malformed version \"1.2.0-01\": numeric pre-release identifier \"01\" must not have leading zeros"},
      {"1.2.0-a_b", "malformed version \"1.2.0-a_b\": pre-release identifier \"a_b\" may contain only ASCII letters, digits and hyphens"},
      {"1.2.0+", "malformed version \"1.2.0+\": empty build metadata identifier"},
      {"1.2.0+a+b", "malformed version \"1.2.0+a+b\": build metadata identifier \"a+b\" may contain only ASCII letters, digits and hyphens"},
  };
  for (const auto& c : cases) {
    auto v = semver::Parse(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().Text(), c.want);
  }
}

TEST(Compare, Precedence) {
  // Each is lower than the next (the list from the versioning rules).
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  // Compares neighbours only, and i + 1 keeps the second index in range. The steps from beta.2 to
  // beta.11 and from 2.0.0 to 10.0.0 would fail if numbers were ordered as text.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = *semver::Parse(ordered[i]), b = *semver::Parse(ordered[i + 1]);
    EXPECT_EQ(a.Compare(b), -1) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(b.Compare(a), 1);
    // The < operator is derived from <=>, so this checks that the container order agrees with
    // Compare.
    EXPECT_LT(a, b);
  }
}

TEST(Compare, MetadataKeptButIgnoredForPrecedence) {
  auto a = *semver::Parse("1.2.3+a"), b = *semver::Parse("1.2.3+b"), c = *semver::Parse("1.2.3");
  EXPECT_EQ(a.Compare(b), 0);
  EXPECT_EQ(a.Compare(c), 0);
  EXPECT_NE(a, b);  // equality keeps the text
  EXPECT_LT(c, a);  // the container order breaks the tie by metadata
  // The map tells keys apart by the container order, so all three stay although Compare calls them
  // equal.
  std::map<semver::Version, int> m{{a, 1}, {b, 2}, {c, 3}};
  EXPECT_EQ(m.size(), 3u);
}

// A Version does not remember how many numbers were given, so String() prints the filled-in zeros:
// "1.9-rc.1+abc" comes back as 1.9.0-rc.1+abc.
TEST(ParseExact, TakesOneToThreeNumbers) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"1.9.0", "1.9.0"},
      {"1", "1.0.0"},
      {"1.9", "1.9.0"},
      {"1.9.0-beta1", "1.9.0-beta1"},
      {"1.9-rc.1+abc", "1.9.0-rc.1+abc"},
      {"0.0.0", "0.0.0"},
  };
  for (const auto& c : cases) {
    auto v = semver::ParseExact(c.in);
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().Text();
    EXPECT_EQ(v->String(), c.want);
  }
}

// An operator or a comma is caught before the text is split, so ">= 1.2" and "1.2, 1.3" get the
// constraint message, while "1.x" and "1.2.*" reach the digit check and name the bad number. The
// newline row shows that space is not trimmed and is escaped in the message.
TEST(ParseExact, Failures) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "empty version string"},
      {"v1.9.0", "a \"v\" prefix should not be used"},
      {"1.2.3.4", "malformed version \"1.2.3.4\": at most three numbers (MAJOR.MINOR.PATCH) are allowed"},
      {">= 1.2", "malformed version \">= 1.2\": an exact version is required, not a version constraint"},
      {"1.2, 1.3", "malformed version \"1.2, 1.3\": an exact version is required, not a version constraint"},
      {"1.x", "malformed version \"1.x\": the minor number must be decimal digits"},
      {"1.2.*", "malformed version \"1.2.*\": the patch number must be decimal digits"},
      {"1.9.0\n", "malformed version \"1.9.0\\n\": the patch number must be decimal digits"},
      {"01.2", "malformed version \"01.2\": the major number must not have leading zeros"},
      {"1.2-", "malformed version \"1.2-\": empty pre-release identifier"},
  };
  for (const auto& c : cases) {
    auto v = semver::ParseExact(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().Text(), c.want) << c.in;
  }
}

TEST(ParseConstraints, OperatorsAndLists) {
  // Uses all seven operators and one bare version, with space missing or extra around items and
  // operators.
  auto cs = semver::ParseConstraints(">= 1.2, < 2.0.0,!=1.5.0, ~>1.2.3 ,= 1, 3.1.4-rc.1, <=9, >0");
  ASSERT_TRUE(cs.ok()) << cs.error().Text();
  // Printing evens out the spacing, gives the bare 3.1.4-rc.1 its "=", and keeps the number count:
  // ">= 1.2" does not become ">= 1.2.0".
  EXPECT_EQ(semver::String(*cs), ">= 1.2, < 2.0.0, != 1.5.0, ~> 1.2.3, = 1, = 3.1.4-rc.1, <= 9, > 0");
}

// "=> 1.0" matches "=" and leaves "> 1.0", which is then refused as a constraint in its own right.
// "^" is no operator, so "^1.2" goes whole to the version parser and fails on the major number.
// Errors about an empty item quote the full list; the others quote the trimmed item.
TEST(ParseConstraints, Failures) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "invalid version constraint list \"\": empty constraint"},
      {">= 1.0,", "invalid version constraint list \">= 1.0,\": empty constraint"},
      {">=", "invalid version constraint \">=\": no version after the operator"},
      {"=> 1.0", "invalid version constraint \"=> 1.0\": malformed version \"> 1.0\": an exact version is required, not a version constraint"},
      {"~> v1.2", "invalid version constraint \"~> v1.2\": a \"v\" prefix should not be used"},
      {"1.2.3.4", "invalid version constraint \"1.2.3.4\": malformed version \"1.2.3.4\": at most three numbers (MAJOR.MINOR.PATCH) are allowed"},
      {"^1.2", "invalid version constraint \"^1.2\": malformed version \"^1.2\": the major number must be decimal digits"},
  };
  for (const auto& c : cases) {
    auto cs = semver::ParseConstraints(c.in);
    ASSERT_FALSE(cs.ok()) << c.in;
    EXPECT_EQ(cs.error().Text(), c.want) << c.in;
  }
}

// The pre-release rows turn on naming, not on order alone. "> 1.0.0" refuses 1.5.0-beta although
// it is higher, because no boundary has a pre-release of 1.5.0. ">= 1.5.0-alpha" admits 1.5.0-beta
// but not 1.6.0-beta, and the plain release 1.5.0 needs no naming.
TEST(Set, Membership) {
  struct Case {
    std::string constraints;  // "" is All
    std::string version;
    bool in;
  } cases[] = {
      {"", "0.0.0", true},
      {"", "1.0.0-beta", true},
      {">= 0.0.0", "0.0.0", false},  // 0.0.0 stands for "unspecified"
      {"!= 1.0.0", "0.0.0", false},
      {">= 1.2, < 2.0.0", "1.2.0", true},
      {">= 1.2, < 2.0.0", "1.9.9", true},
      {">= 1.2, < 2.0.0", "2.0.0", false},
      {">= 1.2, < 2.0.0", "1.1.9", false},
      {"~> 1.2.3", "1.2.9", true},
      {"~> 1.2.3", "1.3.0", false},
      {"~> 1.2.3", "1.2.2", false},
      {"~> 1.2", "1.9.0", true},
      {"~> 1.2", "2.0.0", false},
      {"~> 1", "1.9.0", true},
      {"~> 1", "2.0.0", false},
      {"1.2", "1.2.0", true},
      {"1.2", "1.2.0+build", true},  // metadata never decides
      {"> 1.0.0", "1.5.0-beta", false},  // no pre-release named
      {">= 1.5.0-alpha", "1.5.0-beta", true},
      {">= 1.5.0-alpha", "1.6.0-beta", false},  // another release's pre-release
      {">= 1.5.0-alpha", "1.5.0", true},
      {"!= 1.5.0", "1.5.0", false},
  };
  for (const auto& c : cases) {
    semver::Set s;
    // An empty string leaves the default set in place, because ParseConstraints refuses empty
    // text.
    if (!c.constraints.empty()) s = semver::MeetingConstraints(*semver::ParseConstraints(c.constraints));
    EXPECT_EQ(s.Has(*semver::ParseExact(c.version)), c.in) << c.constraints << " has " << c.version;
  }
}

TEST(Set, NewestPicksHighestMember) {
  std::vector<semver::Version> vs;
  for (const char* t : {"1.0.0", "1.4.0", "2.0.0", "1.4.1-beta", "1.3.9"}) vs.push_back(*semver::ParseExact(t));
  // With two numbers given only the major one is fixed, so 2.0.0 is out. 1.4.1-beta is out too, as
  // no constraint names a pre-release, which leaves 1.4.0 above 1.3.9 and 1.0.0.
  auto s = semver::MeetingConstraints(*semver::ParseConstraints("~> 1.0"));
  ASSERT_TRUE(s.Newest(vs).has_value());
  EXPECT_EQ(s.Newest(vs)->String(), "1.4.0");
  EXPECT_EQ(semver::All().Newest(vs)->String(), "2.0.0");
  // "> 5" means above 5.0.0, which no listed version is, so the result is empty.
  EXPECT_FALSE(semver::MeetingConstraints(*semver::ParseConstraints("> 5")).Newest(vs).has_value());
  EXPECT_EQ(semver::All().String(), "all versions");
}

}  // namespace
