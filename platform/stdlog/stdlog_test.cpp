/*
 * Runs loggers against in-memory buffers and compares the text and the number of writes they
 * received. The last test uses the process-wide logger through Capture, and checks that its
 * earlier state comes back.
 */
#include "platform/stdlog/stdlog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/stdlog/capture.h"

namespace {

TEST(StdLog, OneWritePerCallWithPrefixAndNewline) {
  auto buf = std::make_shared<io::Buffer>();
  stdlog::Logger log(buf, "pre: ", 0);
  log.Printf("[DEBUG] %s %d", "x", 3);
  log.Print("ends\n");
  EXPECT_EQ(buf->str(), "pre: [DEBUG] x 3\npre: ends\n");
  // Two calls give two writes, so prefix, message and newline were not sent separately.
  EXPECT_EQ(buf->writes(), 2u);
}

TEST(StdLog, HeaderFlags) {
  auto buf = std::make_shared<io::Buffer>();
  stdlog::Logger log(buf, "p ", stdlog::LstdFlags | stdlog::Lmsgprefix);
  log.Print("m");
  // "2006/01/02 15:04:05 p m\n": digits where the date and time go.
  const std::string got = buf->str();
  const std::string shape = "dddd/dd/dd dd:dd:dd p m\n";
  // The sizes must match before the loop, which indexes got by shape's length.
  ASSERT_EQ(got.size(), shape.size()) << got;
  for (size_t i = 0; i < shape.size(); i++) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(got[i] >= '0' && got[i] <= '9') << got;
    } else {
      EXPECT_EQ(got[i], shape[i]) << got;
    }
  }
}

// Four threads of 200 calls make 800 writes, each ten digits and a newline, 11 bytes. The threads
// are joined before the buffer is read.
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

TEST(StdLog, CaptureRestoresOutputAndFlags) {
  auto saved = stdlog::Default().Output();
  const int flags = stdlog::Default().Flags();
  {
    stdlog::Capture log;
    stdlog::Print("one");
    EXPECT_EQ(log.str(), "one\n");
    log.clear();
    stdlog::Printf("%s", "two");
    EXPECT_EQ(log.str(), "two\n");
  }
  // Compares the pointers: the very same writer must be back, not an equal one.
  EXPECT_EQ(stdlog::Default().Output(), saved);
  EXPECT_EQ(stdlog::Default().Flags(), flags);
}

}  // namespace
