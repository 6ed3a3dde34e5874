/*
 * Checks both create views against the exact writes they make to standard output and standard
 * error. Tables pair an operation, called through the CreateView interface, with the text expected
 * from it, and a new view is built for each row. In the captured lists a written line takes two
 * entries, its text and its line end. The JSON tests share a fixture with a fixed clock and the
 * UTC zone, so whole lines, timestamp included, can be compared.
 */
#include "internal/format/create.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "internal/format/view_test_util.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"
#include "platform/timing/fake.h"
#include "tests/testutil/env.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

// The stack is named networking while the table tests build their views for net, so an expected
// line shows where its name came from: CreateSuccess takes it from the stack, the other operations
// that name one from the view.
client::Stack createdStack(std::string workingDirectory = "") {
  client::Stack s;
  s.Id = "st-abc123";
  s.Name = "networking";
  s.WorkingDirectory = std::move(workingDirectory);
  return s;
}

// ---- human ----

struct HumanCase {
  const char* name;
  std::function<errors::Error(format::CreateView&)> op;
  Msgs out, err;  // the writes, no colour
};

TEST(HumanCreateView, EveryOperation) {
  const HumanCase cases[] = {
      {"in progress", [](auto& v) { return v.CreateInProgress(); }, {"Creating stack...", "\n"}, {}},
      {"success without a working directory", [](auto& v) { return v.CreateSuccess(createdStack()); },
       {"Stack: Created stack 'networking' (st-abc123)", "\n"}, {}},
      {"success with a working directory", [](auto& v) { return v.CreateSuccess(createdStack("infra/net")); },
       {"Stack: Created stack 'networking' (st-abc123)", "\n", "Stack: Working directory set to 'infra/net'", "\n"},
       {}},
      {"failure: an empty line after the first, the message on standard error",
       [](auto& v) { return v.CreateFailure("project not found"); },
       {"Stack: Failed creating stack 'net'\n", "\n"},
       {"Error: project not found", "\n"}},
      {"template in progress", [](auto& v) { return v.CreateExampleStacksConfigurationInProgress(); },
       {"Creating example stacks configuration...", "\n"}, {}},
      {"template success", [](auto& v) { return v.CreateExampleStacksConfigurationSuccess(); },
       {"Stack: Created example stack configuration for 'net'", "\n"}, {}},
      {"template failure: two lines, each followed by an empty one",
       [](auto& v) { return v.CreateExampleStacksConfigurationFailure("permission denied"); },
       {"Stack: Failed creating example stack configuration for 'net'\n", "\n",
        "Stack: However, the stack 'net' was still created successfully.\n", "\n"},
       {"Error: permission denied", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Streams s;
    // Colour is off, so the markup is dropped and the expected texts stay plain. The source files
    // are null because none of these operations renders a diagnostic.
    format::humanCreateView v(format::humanView{s.view(/*noColor=*/true), nullptr}, {}, "net", false);
    EXPECT_TRUE(c.op(v).ok());
    EXPECT_EQ(s.out->get(), c.out);
    EXPECT_EQ(s.err->get(), c.err);
  }
}

// With colour on, the codes of the format turn into terminal escapes, while control bytes from the
// stack, the view's name and the message come out as visible text: the bell at the end of dir is
// expected as the four characters \x07.
TEST(HumanCreateView, MarkupIsExpandedAndOutsideTextMadeVisible) {
  Streams s;
  format::humanCreateView v(format::humanView{s.view(), nullptr}, {}, "n\x1b[2Jet", true);
  client::Stack st = createdStack("dir\x07");
  // A raw carriage return would move the cursor to the start of the line and let the b overwrite
  // it.
  st.Name = "a\rb";
  EXPECT_TRUE(v.CreateSuccess(st).ok());
  EXPECT_TRUE(v.CreateFailure("boom\x1b]0;title\x07").ok());
  EXPECT_EQ(s.out->get(), (Msgs{"\x1b[1mStack: \x1b[1mCreated stack 'a\\x0db' (st-abc123)\x1b[0m", "\n",
                                "\x1b[1mStack: \x1b[1mWorking directory set to 'dir\\x07'\x1b[0m", "\n",
                                "\x1b[31mStack: \x1b[1mFailed creating stack 'n\\x1b[2Jet'\x1b[0m\n", "\n"}));
  EXPECT_EQ(s.err->get(), (Msgs{"Error: boom\\x1b]0;title\\x07", "\n"}));
}

TEST(HumanCreateView, DiagsFailOnlyWithAnError) {
  struct Case {
    const char* name;
    diagnostics::Diagnostics diags;
    size_t blocks;
    bool fails;
  } cases[] = {
      {"none", format::testutil::numberedProblems({}), 0, false},
      {"warnings only", format::testutil::numberedProblems({diagnostics::Warning, diagnostics::Warning}), 2, false},
      {"one error among warnings", format::testutil::numberedProblems({diagnostics::Warning, diagnostics::Error, diagnostics::Warning}), 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Streams s;
    format::humanCreateView v(format::humanView{s.view(true), nullptr}, {}, "net", false);
    auto err = v.Diags(c.diags);
    // A diagnostic is one Error call, captured as its text and its line end, hence two entries a
    // block: three diagnostics give six.
    EXPECT_EQ(s.err->get().size(), 2 * c.blocks);
    EXPECT_TRUE(s.out->get().empty());
    EXPECT_EQ(err.Text(), c.fails ? "failed to create stack" : "");
  }
}

// ---- JSON ----

class JSONCreateView : public ::testing::Test {
 protected:
  // tz_ is a member and so has set TZ before SetUp runs; tzset makes the C library take the zone
  // over for the timestamps.
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }
  format::jsonCreateView view() {
    // The view keeps the address of clock and must not outlive the fixture. The context entries
    // are empty, so expected lines hold nothing but the common keys and those of the operation.
    return format::jsonCreateView(format::jsonView{s.view(), nullptr, {}, &clock}, {}, "net", false);
  }

  testutil::ScopedEnv tz_{"TZ", "UTC"};
  Streams s;
  // The 120000000 nanoseconds appear in the lines as .12, trailing zeros dropped.
  timing::FakeClock clock{moment::Time::Date(2026, 3, 4, 9, 5, 0, 120000000, 0).ToSystem()};
};

// Keys come out in byte order and not in the order they were set: @error is added last but stands
// first, and working_directory follows type. Info lines can share head for that reason, while
// failure lines start with @error and are spelled out.
TEST_F(JSONCreateView, EveryOperation) {
  const std::string head = R"({"@level":"info",)";
  const std::string stamp = R"("@module":"zorvath.stacks.ui","@timestamp":"2026-03-04T09:05:00.12Z",)";
  struct Case {
    const char* name;
    std::function<errors::Error(format::CreateView&)> op;
    std::string line;
  } cases[] = {
      {"in progress", [](auto& v) { return v.CreateInProgress(); },
       head + R"("@message":"Creating stack",)" + stamp + R"("format_version":"1.0","type":"create_in_progress"})"},
      {"success without a working directory", [](auto& v) { return v.CreateSuccess(createdStack()); },
       head + R"("@message":"Created stack",)" + stamp +
           R"("format_version":"1.0","stack_id":"st-abc123","stack_name":"networking","type":"create_success"})"},
      {"success with a working directory", [](auto& v) { return v.CreateSuccess(createdStack("infra/net")); },
       head + R"("@message":"Created stack",)" + stamp +
           R"("format_version":"1.0","stack_id":"st-abc123","stack_name":"networking","type":"create_success",)"
           R"("working_directory":"infra/net"})"},
      {"failure", [](auto& v) { return v.CreateFailure("project <x> not found"); },
       R"({"@error":"project \u003cx\u003e not found","@level":"error","@message":"Failed to create stack",)" + stamp +
           R"("format_version":"1.0","type":"create_failure"})"},
      {"template in progress", [](auto& v) { return v.CreateExampleStacksConfigurationInProgress(); },
       head + R"("@message":"Creating example stack configuration",)" + stamp +
           R"("format_version":"1.0","type":"create_example_stacks_configuration_in_progress"})"},
      {"template success", [](auto& v) { return v.CreateExampleStacksConfigurationSuccess(); },
       head + R"("@message":"Created example stack configuration",)" + stamp +
           R"("format_version":"1.0","type":"create_example_stacks_configuration_success"})"},
      {"template failure", [](auto& v) { return v.CreateExampleStacksConfigurationFailure("disk full\x1b"); },
       R"({"@error":"disk full\u001b","@level":"error","@message":"Failed to create example stack configuration",)" +
           stamp + R"("format_version":"1.0","type":"create_example_stacks_configuration_failure"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New streams come before view(), which connects the view to s as it is at that moment;
    // otherwise the writes of earlier rows would be counted too.
    s = Streams();
    auto v = view();
    EXPECT_TRUE(c.op(v).ok());
    EXPECT_EQ(s.out->get(), (Msgs{c.line, "\n"}));
    EXPECT_TRUE(s.err->get().empty());
    EXPECT_TRUE(json::Valid(c.line));
  }
}

// OutputJSON leaves bracketed codes alone, so a message holding them reaches the reader unchanged.
TEST_F(JSONCreateView, MarkupInAnEventStaysAsItIs) {
  auto v = view();
  EXPECT_TRUE(v.CreateFailure("[red]no[reset]").ok());
  ASSERT_EQ(s.out->get().size(), 2u);
  EXPECT_NE(s.out->get()[0].find(R"("@error":"[red]no[reset]")"), std::string::npos);
}

TEST_F(JSONCreateView, DiagsLinesAndTheErrorOnce) {
  auto v = view();
  EXPECT_TRUE(v.Diags(format::testutil::numberedProblems({diagnostics::Warning})).ok());
  auto err = v.Diags(format::testutil::numberedProblems({diagnostics::Warning, diagnostics::Error}));
  EXPECT_EQ(err.Text(), R"({"error": "failed to create stack"})");
  auto out = s.out->get();
  ASSERT_EQ(out.size(), 6u);  // three lines, each with its line end
  // Even entries are lines, odd ones line ends: entry 0 is the warning of the first call, 2 and 4
  // are the warning and the error of the second.
  EXPECT_NE(out[0].find(R"("@level":"warning")"), std::string::npos);
  EXPECT_NE(out[4].find(R"("@level":"error")"), std::string::npos);
  // The error that Diags returns stays out of both streams; writing it is left to the caller.
  EXPECT_TRUE(s.err->get().empty());
}

TEST_F(JSONCreateView, AnEventThatCannotBeEncodedIsNotWritten) {
  struct Case {
    const char* name;
    std::function<errors::Error(format::CreateView&)> op;
    std::string text;
  } cases[] = {
      {"in progress", [](auto& v) { return v.CreateInProgress(); },
       R"({"error": "failed to marshal create in progress message: no encoder"})"},
      {"success", [](auto& v) { return v.CreateSuccess(createdStack()); },
       R"({"error": "failed to marshal create success message: no encoder"})"},
      {"failure", [](auto& v) { return v.CreateFailure("x"); },
       R"({"error": "failed to marshal create failure message: no encoder"})"},
      {"template in progress", [](auto& v) { return v.CreateExampleStacksConfigurationInProgress(); },
       R"({"error": "failed to marshal create example stacks configuration in progress message: no encoder"})"},
      {"template success", [](auto& v) { return v.CreateExampleStacksConfigurationSuccess(); },
       R"({"error": "failed to marshal create example stacks configuration success message: no encoder"})"},
      {"template failure, spelled as it always was", [](auto& v) { return v.CreateExampleStacksConfigurationFailure("x"); },
       R"({"error": "failed to marshal create example stacks configuraiton failure message: no encoder"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = view();
    // Marshaler is a plain function pointer, so the replacement has to be a lambda without
    // captures.
    v.marshal = [](const format::EventLine&) -> errors::Result<std::string> { return errors::New("no encoder"); };
    EXPECT_EQ(c.op(v).Text(), c.text);
  }
  // The streams are not reset between rows, so one check after the loop covers all six operations.
  EXPECT_TRUE(s.out->get().empty());
  EXPECT_TRUE(s.err->get().empty());
}

}  // namespace
