/*
 * Drives the pin reader against real files in a scoped working directory. One table writes each
 * content to disk, reads it back through a relative path and compares version, summary and full
 * detail text. A separate test puts a directory where the file should be, to reach the read error
 * that is not "missing".
 */
#include "internal/version/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;

class PinTest : public ::testing::Test {
 protected:
  // Must stay above dir_: members are initialised in order of declaration, and dir_ refers to the
  // path this object hands out.
  testutil::ScopedWorkDir wd_{"zvpin"};
  const fs::path& dir_ = wd_.Path();
};

TEST_F(PinTest, Cases) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: no file
    std::string version;                 // when there is no diagnostic
    std::string summary = "", detail = "";
  } cases[] = {
      {"a trailing line feed is ignored", "1.9.0\n", "1.9.0"},
      {"surrounding space", "  1.9 \r\n", "1.9.0"},
      {"pre-release and metadata", "1.9.0-beta1+abc", "1.9.0-beta1+abc"},
      {"0.0.0 is no pin", "0.0.0\n", "0.0.0"},
      {"no file", std::nullopt, "0.0.0", "Missing .zorvath-version file",
       "Zorvath Stacks requires a .zorvath-version file alongside the root .zvcomponent.vexl files."},
      {"a v prefix", "v1.9.0\n", "0.0.0", "Invalid .zorvath-version file",
       "The .zorvath-version file must contain a valid semantic version number but contained \"v1.9.0\\n\": a \"v\" "
       "prefix should not be used."},
      {"a long text is shortened", "this is not a version!!\n", "0.0.0", "Invalid .zorvath-version file",
       "The .zorvath-version file must contain a valid semantic version number but contained \"this is not a "
       "ver...\": malformed version \"this is not a version!!\": the major number must be decimal digits."},
      {"nineteen bytes are shown whole", "1.2.3.4.5.6.7.8.9.0", "0.0.0", "Invalid .zorvath-version file",
       "The .zorvath-version file must contain a valid semantic version number but contained "
       "\"1.2.3.4.5.6.7.8.9.0\": malformed version \"1.2.3.4.5.6.7.8.9.0\": at most three numbers "
       "(MAJOR.MINOR.PATCH) are allowed."},
      {"an empty file", "", "0.0.0", "Invalid .zorvath-version file",
       "The .zorvath-version file must contain a valid semantic version number but contained \"\": empty version "
       "string."},
      {"a constraint", ">= 1.0", "0.0.0", "Invalid .zorvath-version file",
       "The .zorvath-version file must contain a valid semantic version number but contained \">= 1.0\": malformed "
       "version \">= 1.0\": an exact version is required, not a version constraint."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind, or the "no file" case would read an old pin.
    // Removing a file that is not there is no error.
    fs::remove(dir_ / ".zorvath-version");
    // Binary mode keeps "\r\n" and "\n" exactly as given. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before the pin is read.
    if (c.content) std::ofstream(dir_ / ".zorvath-version", std::ios::binary) << *c.content;
    auto [v, diags] = version::Ensure(".", "/.zorvath-version");
    EXPECT_EQ(v.String(), c.version);
    if (c.summary.empty()) {
      EXPECT_TRUE(diags.empty());
      continue;
    }
    // Stops the test here on a wrong count, as the lines below index the first diagnostic.
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Severity(), diagnostics::Error);
    EXPECT_EQ(diags[0]->Summary(), c.summary);
    EXPECT_EQ(diags[0]->Detail(), c.detail);
    EXPECT_FALSE(diags[0]->Subject().has_value());
  }
}

TEST_F(PinTest, AnUnreadablePinIsInvalid) {
  // The path exists, so the error is not ErrNotExist and the reader takes its "could not be read"
  // branch.
  fs::create_directory(dir_ / ".zorvath-version");
  auto [v, diags] = version::Ensure(".", "/.zorvath-version");
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary(), "Invalid .zorvath-version file");
  EXPECT_TRUE(diags[0]->Detail().starts_with("The .zorvath-version file could not be read: ")) << diags[0]->Detail();
  EXPECT_TRUE(diags[0]->Detail().ends_with(": not a regular file.")) << diags[0]->Detail();
}

}  // namespace
