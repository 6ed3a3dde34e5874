#include "platform/stdlog/stdlog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace {

TEST(StdLog, OneWritePerCallWithPrefixAndNewline) {
  auto buf = std::make_shared<io::Buffer>();
  stdlog::Logger log(buf, "pre: ", 0);
  log.Printf("[DEBUG] %s %d", "x", 3);
  log.Print("ends\n");
  EXPECT_EQ(buf->str(), "pre: [DEBUG] x 3\npre: ends\n");
  EXPECT_EQ(buf->writes(), 2u);
}

TEST(StdLog, HeaderFlags) {
  auto buf = std::make_shared<io::Buffer>();
  stdlog::Logger log(buf, "p ", stdlog::LstdFlags | stdlog::Lmsgprefix);
  log.Print("m");
  EXPECT_TRUE(std::regex_match(buf->str(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d p m\n)"))) << buf->str();
}

TEST(StdLog, ConcurrentCallsStayWhole) {
  auto buf = std::make_shared<io::Buffer>();
  stdlog::Logger log(buf, "", 0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.Print("0123456789");
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(buf->writes(), 800u);
  EXPECT_EQ(buf->str().size(), 800u * 11);
}

}  // namespace
