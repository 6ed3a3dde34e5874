/*
 * Pins down how a View writes: two writes for each line, markup handled by Output and Error but
 * left alone by OutputJSON and the raw writers, and lines that stay whole when several threads
 * print. The version view is checked last, in its human and JSON forms. Output is captured as a
 * list of writes, so the tests see where one write ends and the next begins, not just the joined
 * text.
 */
#include <gtest/gtest.h>

#include <thread>

#include "internal/format/version.h"
#include "internal/format/view.h"
#include "internal/format/view_test_util.h"

namespace {

using format::testutil::messages;
using format::testutil::Msgs;
using format::testutil::Streams;

TEST(View, EachLineIsTwoWritesWithMarkupExpanded) {
  Streams s;
  auto v = s.view();
  v->Output("[red][bold]Error: [reset]");
  v->Output("");
  // A newline at the end of the text does not stand in for the line's own: a separate "\n" still
  // follows.
  v->Error("ends\n");
  EXPECT_EQ(s.out->get(), (Msgs{"\x1b[31m\x1b[1mError: \x1b[0m", "\n", "", "\n"}));
  EXPECT_EQ(s.err->get(), (Msgs{"ends\n", "\n"}));
}

TEST(View, NoColorStripsKnownTagsOnly) {
  Streams s;
  auto v = s.view(true);
  // Tag names are case-sensitive, so "[Bold]" stays as text, while "[underline]" is removed even
  // inside a JSON string. That is why JSON lines need OutputJSON.
  v->Output("[green]ok[reset] [Bold] {\"m\":\"[underline]x\"}");
  EXPECT_EQ(s.out->get(), (Msgs{"ok [Bold] {\"m\":\"x\"}", "\n"}));
}

TEST(View, JSONGoesOutAsItIsInBothColourModes) {
  for (bool noColor : {false, true}) {
    Streams s;
    auto v = s.view(noColor);
    v->OutputJSON(R"({"summary":"[red]x[reset] [bold]"})");
    EXPECT_EQ(s.out->get(), (Msgs{R"({"summary":"[red]x[reset] [bold]"})", "\n"}));
    EXPECT_EQ(v->Colorizer().Disable, noColor);
  }
}

TEST(View, RawWritersBypassTheMarkup) {
  Streams s;
  auto v = s.view();
  ASSERT_EQ(v->GetWriter(), s.out);
  ASSERT_EQ(v->GetErrorWriter(), s.err);
  v->GetWriter()->Write("[red]raw");
  EXPECT_EQ(s.out->get(), (Msgs{"[red]raw"}));

  // a console that is not a basic one has no raw writers
  class other : public format::Ui {
    void Output(std::string_view) override {}
    void Error(std::string_view) override {}
  };
  auto w = format::NewView(std::make_shared<other>(), markup::Colorize{});
  EXPECT_EQ(w->GetWriter(), nullptr);
  EXPECT_EQ(w->GetErrorWriter(), nullptr);
}

TEST(View, ErrorFallsBackToTheOutputWriter) {
  auto out = std::make_shared<messages>();
  auto basic = std::make_shared<format::BasicUi>();
  // Only Writer is set, so the error text has to land in out.
  basic->Writer = out;
  format::NewView(basic, markup::Colorize{})->Error("e");
  EXPECT_EQ(out->get(), (Msgs{"e", "\n"}));
}

TEST(View, ConcurrentLinesStayWhole) {
  Streams s;
  auto v = s.view();
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) v->Output("line" + std::to_string(t));
    });
  for (auto& t : ts) t.join();
  auto got = s.out->get();
  // 4 threads x 200 lines x 2 writes = 1600 entries.
  ASSERT_EQ(got.size(), 1600u);
  // Even indexes must hold text and odd ones the newline; another thread's write landing between
  // the two writes of a line would break this alternation.
  for (size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].rfind("line", 0), 0u);
    EXPECT_EQ(got[i + 1], "\n");
  }
}

TEST(VersionView, HumanAndJSON) {
  EXPECT_EQ(format::PluginVersion(), "1.4.0");
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(format::Platform(), "linux_amd64");
#endif
  Streams s;
  format::NewVersionView(false, s.view())->Summary();
  EXPECT_EQ(s.out->get(), (Msgs{"Zorvath Stacks Plugin version: v1.4.0\non " + format::Platform(), "\n"}));

  Streams j;
  format::NewVersionView(true, j.view())->Summary();
  EXPECT_EQ(j.out->get(),
            (Msgs{"{\"platform\":\"" + format::Platform() + "\",\"zorvath_stacks_plugin_version\":\"1.4.0\"}", "\n"}));
  EXPECT_TRUE(j.err->get().empty());
}

}  // namespace
