/*
 * Tests the ignore rules from pattern text up to files on disk. The first tests compare generated
 * expressions and parsed rule lists, the middle ones check verdicts for paths, and the LoadTest
 * group works in a temporary directory. Most parse tests feed ReadRules from memory through
 * StringReader, and indices into the rules start at 3 for the file's own patterns, after the
 * built-in ones.
 */
#include "lib/slug/internal/ignorefiles/ignorefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace ignorefiles {
namespace {

// Serves a string as a reader. The end is reported by a separate call with no bytes, after the
// last data has been delivered.
class StringReader : public io::Reader {
 public:
  explicit StringReader(std::string s) : s_(std::move(s)) {}
  io::ReadResult Read(char* buf, size_t len) override {
    if (pos_ == s_.size()) return {0, errors::ErrEOF};
    size_t n = std::min(len, s_.size() - pos_);
    s_.copy(buf, n, pos_);
    pos_ += n;
    return {n, nullptr};
  }

 private:
  std::string s_;
  size_t pos_ = 0;
};

// Returns an empty Ruleset after a failure, so that callers can dereference the result while the
// test is already marked as failed.
std::shared_ptr<const Ruleset> parse(const std::string& file) {
  StringReader r(file);
  auto rules = ReadRules(r);
  EXPECT_TRUE(rules.ok()) << rules.error().Text();
  return rules.ok() ? *rules : std::make_shared<const Ruleset>();
}

// Collects the pattern texts alone; flags and compiled expressions are not part of the comparison.
std::vector<std::string> vals(const Ruleset& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs.rules()) out.push_back(r.val);
  return out;
}

TEST(PatternExpression, Translation) {
  struct Case {
    const char* val;
    const char* want;
  };
  const Case cases[] = {
      {"**/.git/**", R"(^(.*/)?\.git/.*$)"},
      {"**/*.txt", R"(^(.*/)?[^/]*\.txt$)"},
      {"**/a/**/b", R"(^(.*/)?a/(.*/)?b$)"},
      {"**/\\#keep", R"(^(.*/)?\#keep$)"},
      {"**/[", R"(^(.*/)?[$)"},
      {"a?c$", R"(^a[^/]c\$$)"},
      {"**", "^.*$"},
      {"a**b", "^a(.*/)?b$"},
      {"(x|y)+", "^(x|y)+$"},
  };
  for (const auto& c : cases) EXPECT_EQ(PatternExpression(c.val), c.want) << c.val;
}

TEST(ReadRules, FileSyntax) {
  auto rs = parse("# comment\n\n   \n  build/  \n!keep.txt\n/top\n\\#keep\n\\!bang\nsp ace\n");
  // The comment, the empty line and the line of spaces add nothing, so six patterns follow the
  // three built-in ones. "  build/  " loses its outer spaces, while the space inside "sp ace"
  // stays.
  std::vector<std::string> want = {"**/.zorvath/**", "**/.zorvath/modules/**", "**/.git/**", "**/build/**",
                                   "**/keep.txt",    "top",                    "**/\\#keep", "**/\\!bang",
                                   "**/sp ace"};
  EXPECT_EQ(vals(*rs), want);
  const auto& rules = rs->rules();
  EXPECT_TRUE(rules[4].negated);
  // The negation marks every earlier rule back to the first one already
  // marked (the built-in .zorvath rule).
  EXPECT_TRUE(rules[3].negationsAfter);
  EXPECT_TRUE(rules[2].negationsAfter);
  EXPECT_TRUE(rules[1].negationsAfter);
  // No negation follows this rule: "\!bang" begins with a backslash and is an ordinary pattern.
  EXPECT_FALSE(rules[4].negationsAfter);
  // The shared built-in set is left unchanged.
  EXPECT_FALSE(DefaultRuleset()->rules()[2].negationsAfter);
}

TEST(ReadRules, LineEndings) {
  auto lf = parse("a\nb/\n!c\n");
  auto crlf = parse("a\r\nb/\r\n!c\r\n");
  EXPECT_EQ(vals(*lf), vals(*crlf));
  auto cr = parse("a\rb\r");
  // A carriage return alone does not end a line. The text is a single line whose last "\r" is
  // trimmed and whose inner one stays, giving one rule after the three built-in ones.
  ASSERT_EQ(cr->rules().size(), 4u);
  EXPECT_EQ(cr->rules()[3].val, "**/a\rb");
  auto noFinal = parse("a\nb");
  EXPECT_EQ(vals(*noFinal).back(), "**/b");
}

TEST(ReadRules, LongLineFails) {
  // 65535 characters are the longest line accepted. The text is larger than ReadRules' 32 KiB
  // buffer, so this also joins a line across reads.
  StringReader ok(std::string(64 * 1024 - 1, 'x') + "\n");
  EXPECT_TRUE(ReadRules(ok).ok());
  StringReader bad("a\n" + std::string(64 * 1024, 'x') + "\nb\n");
  auto rs = ReadRules(bad);
  ASSERT_FALSE(rs.ok());
  EXPECT_EQ(rs.error().Text(), "syntax error in .zorvathignore: line too long");
}

TEST(ReadRules, LoneNegationIsSkipped) {
  auto rs = parse("a\n!\n");
  // The "!" adds no rule of its own, yet still marks "a" as having a negation after it.
  ASSERT_EQ(rs->rules().size(), 4u);
  EXPECT_TRUE(rs->rules()[3].negationsAfter);
}

struct Verdict {
  const char* path;
  bool excluded;
  bool final;
};

// A failed ASSERT_TRUE returns from this helper only: the rest of its table is skipped, but the
// calling test goes on.
void expectVerdicts(const Ruleset& rs, std::initializer_list<Verdict> cases) {
  for (const auto& c : cases) {
    auto v = rs.Excludes(c.path);
    ASSERT_TRUE(v.ok()) << c.path << ": " << v.error().Text();
    EXPECT_EQ(v->Excluded, c.excluded) << c.path;
    EXPECT_EQ(v->Final, c.final) << c.path;
  }
}

TEST(Excludes, BuiltInRules) {
  // The built-in patterns need a slash after the directory name, so ".git" alone is not excluded
  // but ".git/" is. For the same reason ".zorvath/modules" is still excluded by the first rule,
  // while ".zorvath/modules/" is included again by the second. Exclusions under ".zorvath" are not
  // final because of that negation.
  expectVerdicts(*DefaultRuleset(), {
                                        {".git/", true, true},
                                        {".git/config", true, true},
                                        {"a/.git/HEAD", true, true},
                                        {".git", false, false},
                                        {".zorvath/", true, false},
                                        {".zorvath/x", true, false},
                                        {".zorvath/modules", true, false},
                                        {".zorvath/modules/", false, false},
                                        {".zorvath/modules/x", false, false},
                                        {"main.vexl", false, false},
                                    });
}

TEST(Excludes, FilePatterns) {
  // Expressions are anchored at both ends, so "foo" does not reach "foo/bar"; the form with a
  // slash, tested next, covers the directory and its contents but not a plain "foo".
  expectVerdicts(*parse("foo\n"), {{"foo", true, true}, {"a/foo", true, true}, {"foo/bar", false, false}});
  expectVerdicts(*parse("foo/\n"),
                 {{"foo/", true, true}, {"foo/bar", true, true}, {"a/foo/b/c", true, true}, {"foo", false, false}});
  expectVerdicts(*parse("/foo\n"), {{"foo", true, true}, {"a/foo", false, false}});
  // "a.txt" is excluded but not final, even though the negation does not match it: the flag only
  // says that some negation comes later.
  expectVerdicts(*parse("*.txt\n!keep.txt\n"),
                 {{"a.txt", true, false}, {"keep.txt", false, false}, {"d/keep.txt", false, false}});
  expectVerdicts(*parse("a/**/b\n"),
                 {{"a/b", true, true}, {"a/x/y/b", true, true}, {"z/a/b", true, true}, {"a/bc", false, false}});
  expectVerdicts(*parse("\\#keep\n"), {{"#keep", true, true}, {"x/#keep", true, true}, {"keep", false, false}});
  // "?" stands for exactly one character other than a slash.
  expectVerdicts(*parse("data?.csv\n"), {{"data1.csv", true, true}, {"data/.csv", false, false}});
}

TEST(Excludes, InvalidRuleStillLetsOthersDecide) {
  auto rs = parse("[\n*.log\n");
  ASSERT_EQ(rs->rules().size(), 5u);
  EXPECT_EQ(rs->rules()[3].val, "**/[");
  EXPECT_EQ(rs->rules()[3].regex, nullptr);
  auto v = rs->Excludes("x.log");
  // The call fails although "*.log" matches, because an invalid rule was met on the way. The
  // variant below returns the verdict that the valid rules reached.
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().Text(), "invalid ignore rule \"**/[\"");
  MatchVerdict got = rs->ExcludesIgnoringErrors("x.log");
  EXPECT_TRUE(got.Excluded);
  EXPECT_TRUE(got.Final);
  // The broken rule matches nothing, not even a path equal to its own text.
  EXPECT_FALSE(rs->ExcludesIgnoringErrors("[").Excluded);
}

// A default-constructed Ruleset lacks even the built-in rules, so ".git/" is kept.
TEST(Excludes, NoRulesExcludeNothing) {
  Ruleset none;
  auto v = none.Excludes(".git/");
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->Excluded);
  EXPECT_FALSE(v->Final);
}

// Only checks that parsing and both lookups return; no verdict is expected.
TEST(Excludes, TrailingBackslashDoesNotStop) {
  auto rs = parse("a\\\n");
  (void)rs->Excludes("a");
  (void)rs->Excludes("a$");
}

// All threads use one Ruleset without a lock, which works because lookups are const and RE2 allows
// concurrent matching on a shared expression.
TEST(Excludes, SharedBetweenThreads) {
  auto rs = parse("*.tmp\n!keep.tmp\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(rs->ExcludesIgnoringErrors("x.tmp").Excluded);
        EXPECT_FALSE(rs->ExcludesIgnoringErrors("keep.tmp").Excluded);
      }
    });
  }
  for (auto& t : threads) t.join();
}

// Gives each test an empty directory of its own and removes it afterwards.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs in parallel from sharing a directory; leftovers under
    // the same name are cleared first.
    dir_ = std::filesystem::temp_directory_path() /
           ("ignorefiles-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload is used because many tests leave no such file, and that must not
    // throw during cleanup.
    std::filesystem::permissions(dir_ / ".zorvathignore", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::filesystem::path dir_;
};

TEST_F(LoadTest, WithoutFileGivesSharedDefaults) {
  auto rs = LoadPackageIgnoreRules(dir_.string());
  ASSERT_TRUE(rs.ok()) << rs.error().Text();
  // Compares pointers: without an ignore file the shared set itself is returned, not a copy.
  EXPECT_EQ(rs->get(), DefaultRuleset().get());
}

TEST_F(LoadTest, EmptyFileGivesBuiltInRules) {
  write(".zorvathignore", "");
  auto rs = LoadPackageIgnoreRules(dir_.string());
  ASSERT_TRUE(rs.ok());
  // Only the contents are compared here, since an existing file, even an empty one, makes
  // ReadRules build a new Ruleset.
  EXPECT_EQ(vals(**rs), vals(*DefaultRuleset()));
}

TEST_F(LoadTest, ReadsTheFile) {
  write(".zorvathignore", "logs/\n");
  auto rs = LoadPackageIgnoreRules(dir_.string());
  ASSERT_TRUE(rs.ok());
  EXPECT_TRUE((*rs)->ExcludesIgnoringErrors("logs/a").Excluded);
}

TEST_F(LoadTest, Failures) {
  auto missing = LoadPackageIgnoreRules((dir_ / "nope").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "cannot open package directory \"" + (dir_ / "nope").string() +
                                        "\": open " + (dir_ / "nope").string() + ": no such file or directory");
  // A directory under the ignore file's name is not the same as an absent file, so the load must
  // fail instead of using the defaults.
  std::filesystem::create_directory(dir_ / ".zorvathignore");
  auto isDir = LoadPackageIgnoreRules(dir_.string());
  ASSERT_FALSE(isDir.ok());
  EXPECT_EQ(isDir.error().Text(), "cannot read .zorvathignore: read .zorvathignore: not a regular file");
}

TEST_F(LoadTest, LinkOutOfTheDirectoryIsRefused) {
  // The link leads outside the package directory. Opening through the root refuses it, and that
  // refusal is reported rather than treated as a missing file.
  std::filesystem::create_symlink("/etc/hostname", dir_ / ".zorvathignore");
  auto rs = LoadPackageIgnoreRules(dir_.string());
  ASSERT_FALSE(rs.ok());
  EXPECT_EQ(rs.error().Text(), "cannot read .zorvathignore: openat .zorvathignore: path escapes from parent");
}

}  // namespace
}  // namespace ignorefiles
