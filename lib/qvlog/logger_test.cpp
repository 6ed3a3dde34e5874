/*
 * Checks the logger by comparing the exact text it renders. Most tests build a logger over an
 * in-memory buffer, log a few entries and read the buffer back, clearing it between steps because
 * entries accumulate. The fixture fixes the zone and, for loggers built by its helper, the clock,
 * so time stamps can be compared literally. The rest covers level sharing between loggers, implied
 * arguments, switching outputs, concurrent use and the adapter that takes lines from a standard
 * logger.
 */
#include "lib/qvlog/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "lib/qvlog/render.h"
#include "lib/qvlog/stdlog_adapter.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"

namespace {

using qvlog::Level;

// A fixed clock: 2026-03-04 05:06:07.123456789 UTC.
std::chrono::system_clock::time_point fixedTime() {
  using namespace std::chrono;
  // The fraction has nine distinct digits, so a layout that cuts at the wrong place shows: plain
  // entries end in .123 and JSON entries in .123456.
  return system_clock::time_point(seconds(1772600767)) + nanoseconds(123456789);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries show local time, so without a set zone the expected stamps would depend on the
    // machine. tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Loggers made here all write to the fixture's one buffer, so a test with several of them must
  // clear it before comparing.
  qvlog::LoggerPtr make(bool json = false, Level level = Level::Trace, std::string name = "") {
    qvlog::LoggerOptions o;
    o.Name = std::move(name);
    o.Level = level;
    o.Output = out;
    o.JSONFormat = json;
    o.TimeFn = fixedTime;
    return qvlog::New(o);
  }
  std::shared_ptr<io::Buffer> out = std::make_shared<io::Buffer>();
};

TEST_F(LoggerTest, PlainLines) {
  auto cmd = make(false, Level::Warn, "zorvath stacks");
  cmd->Trace("t");
  cmd->Debug("d");
  cmd->Info("i");
  // Three entries below Warn leave no trace in the buffer, not even a blank line.
  EXPECT_EQ(out->str(), "");
  cmd->Warn("m", "k", "a b");
  EXPECT_EQ(out->str(), "2026-03-04T05:06:07.123Z [WARN]  zorvath stacks: m: k=\"a b\"\n");
  out->clear();
  cmd->Warn("no pairs");
  EXPECT_EQ(out->str(), "2026-03-04T05:06:07.123Z [WARN]  zorvath stacks: no pairs\n");

  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  o.Level = Level::Trace;
  auto bare = qvlog::New(o);
  out->clear();
  // With no name and no message only the tag and its separating blank remain. "[INFO] " is padded
  // to the width of "[DEBUG]", hence two blanks here and one below.
  bare->Info("");
  EXPECT_EQ(out->str(), "[INFO]  \n");
  out->clear();
  bare->Debug("");
  EXPECT_EQ(out->str(), "[DEBUG] \n");
  out->clear();
  // A name without a message is printed without the colon that would otherwise join them.
  bare->Named("n")->Error("");
  EXPECT_EQ(out->str(), "[ERROR] n\n");
}

TEST_F(LoggerTest, ValueQuotingRule) {
  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  auto log = qvlog::New(o);
  struct Case {
    qvlog::Value v;
    std::string want;
  } cases[] = {
      {"a/b.c-9", "v=a/b.c-9"},
      {"x=y:z_", "v=x=y:z_"},
      {"a b", "v=\"a b\""},
      {"", "v=\"\""},
      {"say \"hi\"", "v=\"say \\\"hi\\\"\""},
      {"a,b", "v=\"a,b\""},
      {"tab\there", "v=\"tab\\there\""},
      {"\x01", "v=\"\\x01\""},
      {"nb\u00a0sp", "v=\"nb\\u00a0sp\""},
      {"caf\u00e9", "v=\"caf\u00e9\""},
      {"bad\xff", "v=\"bad\ufffd\""},
      {std::string("nul\0", 4), "v=\"nul\\x00\""},
      {"del\x7f", "v=\"del\\u007f\""},
      {42, "v=42"},
      {-3L, "v=-3"},
      {7u, "v=7"},
      {true, "v=true"},
      {2.5, "v=2.5"},
      {qvlog::Hex{255}, "v=0xff"},
      {qvlog::Hex{-1}, "v=0xffffffffffffffff"},
      {qvlog::Octal{8}, "v=010"},
      {qvlog::Binary{5}, "v=0b101"},
      {qvlog::Quote{"plain"}, "v=\"plain\""},
      {qvlog::Format{{"%d-%s", 3, "x"}}, "v=3-x"},
      {std::vector<std::string>{"a", "b c"}, "v=[\"a\", \"b c\"]"},
      {std::vector<int>{1, 2}, "v=[1, 2]"},
      {errors::New("it failed"), "v=\"it failed\""},
      {nullptr, "v=<nil>"},
  };
  for (const auto& c : cases) {
    out->clear();
    log->Info("m", "v", c.v);
    EXPECT_EQ(out->str(), "[INFO]  m: " + c.want + "\n");
  }
}

TEST_F(LoggerTest, OddPairsMultiLineAndStacktrace) {
  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  auto log = qvlog::New(o);
  // Three values make an odd count, so the last one gets a substitute key instead of being
  // dropped.
  log->Info("m", "k", "v", "lone");
  EXPECT_EQ(out->str(), "[INFO]  m: k=v EXTRA_VALUE_AT_END=lone\n");

  out->clear();
  // A value with a newline moves to its own indented block, where quotes are not escaped. The
  // block ends with two blanks and the next pair adds its own, so "after" stands three blanks in.
  log->Info("m", "body", "line one\nline \"two\"", "after", 1);
  EXPECT_EQ(out->str(), "[INFO]  m:\n  body=\n  | line one\n  | line \"two\"\n   after=1\n");

  out->clear();
  // A final newline does not open another "| " line; only the two closing blanks follow the block.
  log->Info("m", "body", "ends\n");
  EXPECT_EQ(out->str(), "[INFO]  m:\n  body=\n  | ends\n  \n");

  out->clear();
  // A stack trace as the odd last value needs no key: it leaves the pairs and is printed unescaped
  // below the entry.
  log->Error("m", "k", 1, qvlog::CapturedStacktrace{"frame 1\nframe 2"});
  EXPECT_EQ(out->str(), "[ERROR] m: k=1\nframe 1\nframe 2\n");
}

TEST_F(LoggerTest, JSONLines) {
  auto log = make(true, Level::Trace, "mod");
  // Keys come out in byte order: '1' (0x31), '@' (0x40), 'A' (0x41), 'b' (0x62). The caller's
  // "@zz" therefore sorts in among the built-in keys.
  log->Info("hello <world>", "b", 2, "A", "x", "1st", true, "@zz", "late");
  EXPECT_EQ(out->str(),
            "{\"1st\":true,\"@level\":\"info\",\"@message\":\"hello \\u003cworld\\u003e\",\"@module\":\"mod\","
            "\"@timestamp\":\"2026-03-04T05:06:07.123456Z\",\"@zz\":\"late\",\"A\":\"x\",\"b\":2}\n");

  out->clear();
  // A later member replaces an earlier one of the same key, so a caller can override "@message",
  // and the second "k" wins with 2. The seventh value is odd and gets the substitute key.
  log->Warn("m", "@message", "replaced", "k", 1, "k", 2, "odd");
  auto parsed = json::Parse(out->str());
  ASSERT_TRUE(parsed.ok()) << out->str();
  EXPECT_EQ(parsed->find("@message")->as_string(), "replaced");
  EXPECT_EQ(parsed->find("k")->number_text(), "2");
  EXPECT_EQ(parsed->find("EXTRA_VALUE_AT_END")->as_string(), "odd");
  EXPECT_EQ(parsed->find("@level")->as_string(), "warn");

  out->clear();
  // Hex affects only plain text; in JSON the value is the number 16. The invalid byte becomes the
  // replacement character.
  log->Info("m", "bad", "\xff\x01", "hex", qvlog::Hex{16}, "err", errors::New("e"));
  EXPECT_EQ(out->str(),
            "{\"@level\":\"info\",\"@message\":\"m\",\"@module\":\"mod\",\"@timestamp\":\"2026-03-04T05:06:07.123456Z\","
            "\"bad\":\"\\ufffd\\u0001\",\"err\":\"e\",\"hex\":16}\n");
}

// Overrides only the plain text, leaving the JSON conversion at the base class's behaviour, which
// the test below expects to mean "no JSON form".
struct NoJSON : qvlog::Custom {
  std::string Text() const override { return "nojson"; }
};

TEST_F(LoggerTest, JSONFailures) {
  auto log = make(true);
  // One value without a JSON form drops all pairs of the entry; the built-in members survive, with
  // a warning added.
  log->Info("m", "f", std::shared_ptr<const qvlog::Custom>(std::make_shared<NoJSON>()));
  EXPECT_EQ(out->str(),
            "{\"@level\":\"info\",\"@message\":\"m\",\"@timestamp\":\"2026-03-04T05:06:07.123456Z\","
            "\"@warn\":\"logging contained values that don't serialize to json\"}\n");
  out->clear();
  // A NaN has a JSON form that fails only when marshalled, and then the entry is lost whole. The
  // write count shows that not even an empty write reaches the output.
  log->Info("m", "nan", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(out->str(), "");
  EXPECT_EQ(out->writes(), 0u);
}

TEST_F(LoggerTest, TimeLayoutsCutNotRounded) {
  // POSIX zone strings count the offset westward, so "XYZ-2" lies two hours east of UTC and 05:06
  // becomes 07:06.
  setenv("TZ", "XYZ-2", 1);
  tzset();
  using namespace std::chrono;
  // One nanosecond short of the next second: rounding would carry into 05:06:08, cutting keeps
  // second 07.
  auto t = system_clock::time_point(seconds(1772600767)) + nanoseconds(999999999);
  // Converts anew on each call, so the change of zone further down takes effect. At offset zero
  // the layout prints "Z" in place of digits.
  auto local = [&] { return moment::Time::FromSystem(t).Local(); };
  EXPECT_EQ(local().Format(qvlog::kPlainTimeLayout), "2026-03-04T07:06:07.999+0200");
  EXPECT_EQ(local().Format(qvlog::kJSONTimeLayout), "2026-03-04T07:06:07.999999+02:00");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(local().Format(qvlog::kJSONTimeLayout), "2026-03-04T05:06:07.999999Z");
}

TEST_F(LoggerTest, LevelsAndNames) {
  // Blanks around the name and its case are ignored, but the name must be complete: "warning" is
  // not taken for "warn".
  EXPECT_EQ(qvlog::LevelFromString("  WARN "), Level::Warn);
  EXPECT_EQ(qvlog::LevelFromString("warning"), Level::NoLevel);
  EXPECT_EQ(qvlog::LevelFromString("Off"), Level::Off);
  EXPECT_EQ(qvlog::String(Level::Info), "info");
  EXPECT_EQ(qvlog::String(static_cast<Level>(9)), "unknown");

  auto p = make(false, Level::Debug, "p");
  EXPECT_FALSE(p->IsTrace());
  EXPECT_TRUE(p->IsDebug());
  p->SetLevel(Level::Trace);
  // IsDebug asks whether debug entries would pass, so it stays true at the more verbose Trace
  // level.
  EXPECT_TRUE(p->IsDebug());
  EXPECT_EQ(p->Named("x")->Name(), "p.x");
  EXPECT_EQ(make()->Named("x")->Name(), "x");
  // ResetNamed replaces the whole name "p.x", where Named would have appended to it.
  EXPECT_EQ(p->Named("x")->ResetNamed("y")->Name(), "y");

  auto child = p->Named("c");
  auto sibling = p->Named("s");
  // By default derived loggers share one level with their parent, so a change through the child
  // reaches parent and sibling alike.
  child->SetLevel(Level::Error);
  EXPECT_EQ(p->GetLevel(), Level::Error);
  EXPECT_EQ(sibling->GetLevel(), Level::Error);

  auto off = make(false, Level::Off);
  // Off holds back even errors. The buffer is still empty from the start, as nothing above logs an
  // entry.
  off->Error("never");
  EXPECT_EQ(out->str(), "");
}

TEST_F(LoggerTest, IndependentAndSynchronisedLevels) {
  qvlog::LoggerOptions o;
  o.Output = out;
  o.IndependentLevels = true;
  auto root = qvlog::New(o);
  auto sub = root->Named("s");
  // With independent levels the child's change stays its own, and the root keeps the default Info.
  sub->SetLevel(Level::Error);
  EXPECT_EQ(root->GetLevel(), Level::Info);

  qvlog::LoggerOptions so;
  so.Output = out;
  so.SyncParentLevel = true;
  auto sroot = qvlog::New(so);
  auto a = sroot->Named("a");
  auto b = a->Named("b");
  sroot->SetLevel(Level::Debug);
  EXPECT_EQ(b->GetLevel(), Level::Debug);
  // With parent syncing, changes travel downwards only: b's own level leaves a at Debug, and lasts
  // until the root is set again and overrides it.
  b->SetLevel(Level::Error);
  EXPECT_EQ(b->GetLevel(), Level::Error);
  EXPECT_EQ(a->GetLevel(), Level::Debug);
  sroot->SetLevel(Level::Warn);
  EXPECT_EQ(b->GetLevel(), Level::Warn);
}

TEST_F(LoggerTest, WithMergesAndSorts) {
  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  auto base = qvlog::New(o)->With("b", 0, "c", 3);
  // A repeated key replaces the inherited value, so b goes from 0 to 2, and the result is sorted
  // by key: a, b, c with their values make six entries.
  auto l = base->With("b", 2, "a", 1);
  auto implied = l->ImpliedArgs();
  ASSERT_EQ(implied.size(), 6u);
  EXPECT_EQ(implied[0].string(), "a");
  EXPECT_EQ(implied[2].string(), "b");
  EXPECT_EQ(implied[3].int_value(), 2);
  EXPECT_EQ(implied[4].string(), "c");
  l->Info("m", "d", 4);
  EXPECT_EQ(out->str(), "[INFO]  m: a=1 b=2 c=3 d=4\n");
  // Four inherited values plus k and 1 make six. A lone "extra" adds itself and its substitute key
  // for eight, while a lone nullptr adds nothing.
  EXPECT_EQ(base->With("k", 1, "extra")->ImpliedArgs().size(), 8u);
  EXPECT_EQ(base->With("k", 1, nullptr)->ImpliedArgs().size(), 6u);
}

TEST_F(LoggerTest, ResetOutput) {
  auto log = make();
  auto* il = dynamic_cast<qvlog::intLogger*>(log.get());
  ASSERT_NE(il, nullptr);
  qvlog::LoggerOptions none;
  // A refused reset must leave the logger working on its old output, which the next entry proves.
  EXPECT_EQ(il->ResetOutput(none).Text(), "given output is nil");
  log->Info("still old");
  EXPECT_NE(out->str().find("still old"), std::string::npos);

  struct failFlush : qvlog::Flushable {
    errors::Error Flush() override { return errors::New("flush failed"); }
  } ff;
  auto other = std::make_shared<io::Buffer>();
  qvlog::LoggerOptions withOut;
  withOut.Output = other;
  EXPECT_EQ(il->ResetOutputWithFlush(withOut, nullptr).Text(), "flushable is nil");
  // The error from flushing is handed back to the caller unchanged.
  EXPECT_EQ(il->ResetOutputWithFlush(withOut, &ff).Text(), "flush failed");
  ASSERT_TRUE(il->ResetOutput(withOut).ok());
  log->Info("new");
  EXPECT_NE(other->str().find("new"), std::string::npos);
}

TEST_F(LoggerTest, ColourWrapsWholeEntry) {
  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  o.Color = qvlog::ForceColor;
  qvlog::New(o)->Warn("w");
  // The colour covers the whole entry including its newline, so the reset sequence comes after the
  // line break.
  EXPECT_EQ(out->str(), "\x1b[93m[WARN]  w\n\x1b[0m");
}

TEST_F(LoggerTest, ConcurrentEntriesAreWholeAndOneWriteEach) {
  auto log = make(true);
  std::vector<std::thread> ts;
  // The thread number is captured by value because the loop goes on changing t; the logger can be
  // captured by reference since all threads are joined before it goes out of scope.
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&, t] {
      auto sub = log->Named("t" + std::to_string(t));
      for (int i = 0; i < 200; ++i) sub->Info("entry", "i", i, "text", "some words here");
    });
  for (auto& t : ts) t.join();
  // 8 threads times 200 entries. Equal counts of writes and lines, with each line parsing as JSON,
  // show that entries are neither split nor mixed.
  EXPECT_EQ(out->writes(), 1600u);
  std::string all = out->str();
  size_t lines = 0;
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    ASSERT_TRUE(json::Parse(all.substr(start, nl - start)).ok());
    ++lines;
    start = nl + 1;
  }
  EXPECT_EQ(lines, 1600u);
}

TEST(StandardLog, RoutesTaggedLines) {
  auto out = std::make_shared<io::Buffer>();
  qvlog::LoggerOptions o;
  o.Output = out;
  o.JSONFormat = true;
  o.DisableTime = true;
  o.Level = Level::Trace;
  auto log = qvlog::New(o);
  qvlog::StandardLoggerOptions so;
  so.InferLevels = true;
  auto std_log = log->StandardLogger(&so);
  // "[WARNING]" does not match "[WARN]" because the closing bracket is part of the tag. Tags must
  // also come first and in capitals. A trailing carriage return survives on an untagged line but
  // is trimmed after a tag.
  struct Case {
    std::string line, level, message;
  } cases[] = {
      {"[DEBUG] x", "debug", "x"},
      {"[DEBUG]x", "debug", "x"},
      {"[DEBUG]", "debug", ""},
      {"[TRACE] t", "trace", "t"},
      {"[INFO] i", "info", "i"},
      {"[WARN] w", "warn", "w"},
      {"[ERROR] e", "error", "e"},
      {"[ERR] e", "error", "e"},
      {"untagged", "info", "untagged"},
      {"[WARNING] x", "info", "[WARNING] x"},
      {" [DEBUG] x", "info", " [DEBUG] x"},
      {"[debug] x", "info", "[debug] x"},
      {"[INFO] two\nlines \t\n\n", "info", "two\nlines"},
      {"untagged cr\r", "info", "untagged cr\r"},
      {"[INFO] cr\r", "info", "cr"},
  };
  for (const auto& c : cases) {
    out->clear();
    std_log->Print(c.line);
    auto j = json::Parse(out->str());
    ASSERT_TRUE(j.ok()) << c.line << " -> " << out->str();
    EXPECT_EQ(j->find("@level")->as_string(), c.level) << c.line;
    EXPECT_EQ(j->find("@message")->as_string(), c.message) << c.line;
    EXPECT_EQ(j->find("@module"), nullptr);
  }
}

TEST(StandardLog, ForcedLevelAndTimestamps) {
  auto out = std::make_shared<io::Buffer>();
  qvlog::LoggerOptions o;
  o.Output = out;
  o.DisableTime = true;
  o.Level = Level::Trace;
  auto log = qvlog::New(o)->Named("streammux");
  qvlog::StandardLoggerOptions forced;
  forced.ForceLevel = Level::Warn;
  auto w = log->StandardWriter(forced);
  // The forced level wins over the tag, yet the tag is still removed. The count returned is the
  // full input of 11 bytes, including the tag and newline.
  auto r = w->Write("[ERR] boom\n");
  EXPECT_EQ(r.n, 11u);
  EXPECT_EQ(out->str(), "[WARN]  streammux: boom\n");

  out->clear();
  qvlog::StandardLoggerOptions ts;
  ts.InferLevels = true;
  // Removes the date and time first; otherwise the tag would not stand at the start of the line
  // and would go unrecognised.
  ts.InferLevelsWithTimestamp = true;
  (void)log->StandardWriter(ts)->Write("2026/01/02 03:04:05 [DEBUG] after stamp");
  EXPECT_EQ(out->str(), "[DEBUG] streammux: after stamp\n");
}

}  // namespace
