// The step artifact view through the real processes: a large artifact
// reaches the host whole and in order, in messages the gRPC peers accept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_test_util.h"

namespace {

using e2e::testutil::lines;
using e2e::testutil::Ran;
using e2e::testutil::testPlugin;
using e2e::testutil::zvhost;
using ::testing::HasSubstr;

TEST(E2EArtifact, AnEightMebibyteTextArrivesWholeAndAsItIsInMessagesOfAtMostOneMebibyte) {
  const size_t size = 8u << 20;
  Ran r = zvhost({"-raw", "-plugin", testPlugin(), "--", "artifact", std::to_string(size)});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string got;
  int messages = 0;
  for (const auto& l : lines(r.out)) {
    const std::string prefix = "stdout \"";
    if (l.rfind(prefix, 0) != 0) continue;
    std::string quoted = l.substr(prefix.size(), l.size() - prefix.size() - 1);
    std::string data;  // the text holds digits and line breaks only
    for (size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == 'n') {
        data += '\n';
        ++i;
      } else {
        data += quoted[i];
      }
    }
    EXPECT_LE(data.size(), size_t{1} << 20);
    got += data;
    ++messages;
  }
  std::string want(size, '\0');
  for (size_t i = 0; i < want.size(); ++i) want[i] = i % 100 == 99 ? '\n' : static_cast<char>('0' + i % 10);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_GE(messages, 9);
  EXPECT_THAT(r.out, HasSubstr("exit 0\n"));
}

}  // namespace
