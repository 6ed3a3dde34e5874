// Outside text through the human views: names from the service shown as
// they are written, whatever markup, escapes, line feeds or tabs they hold,
// with the table columns still lined up and no escape byte of theirs
// reaching the terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "internal/format/list_configs.h"
#include "internal/format/live_test_util.h"
#include "internal/format/paged.h"
#include "internal/format/show_configs.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"
#include "platform/timing/fake.h"

namespace format {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct hostile {
  std::string raw;    // as the service sent it
  std::string shown;  // as the user must see it
};
const hostile kNames[] = {
    {"[red]bob", "[red]bob"},
    {"[reset]x[bold]", "[reset]x[bold]"},
    {"a\x1b[2Jb", "a\\x1b[2Jb"},
    {"tab\there", "tab\\x09here"},
    {"new\nline", "new\\x0aline"},
    {"cr\r\nlf", "cr\\x0d\\x0alf"},
};

std::shared_ptr<client::DeploymentGroup> namedGroup(const std::string& name, int i) {
  auto g = std::make_shared<client::DeploymentGroup>();
  g->Id = "sdg-" + std::to_string(i);
  g->Name = name;
  g->Status = std::make_shared<client::DeploymentGroupStatus>("succeeded");
  g->CreatedAt = "2025-03-07T14:05:00Z";
  g->UpdatedAt = "2025-03-07T14:06:00Z";
  g->StackConfigurationId = "stc-" + name;
  return g;
}

std::shared_ptr<client::DeploymentRunCollection> namedRuns() {
  auto runs = std::make_shared<client::DeploymentRunCollection>();
  for (const auto& n : kNames) {
    auto r = std::make_shared<client::DeploymentRun>();
    r->Id = n.raw;
    r->Status = client::DeploymentRunStatus("deploying");
    r->CreatedAt = "2025-03-07T14:05:00Z";
    r->UpdatedAt = "2025-03-07T14:06:00Z";
    runs->Runs.push_back(r);
  }
  return runs;
}

// Code points of a line, the terminal's colour sequences skipped.
size_t shownWidth(const std::string& line) { return static_cast<size_t>(visibleWidth(line)); }

// What the view writes, in both colour modes: checked for every name, for
// the lines it must have, and for escape bytes other than colour.
void expectLiteral(const std::string& out, size_t wantLines) {
  for (const auto& n : kNames) EXPECT_THAT(out, HasSubstr(n.shown)) << n.shown;
  EXPECT_THAT(out, Not(HasSubstr("\x1b[2J")));
  EXPECT_THAT(out, Not(HasSubstr("\t")));
  EXPECT_EQ(testutil::lines(out).size(), wantLines) << out;
  EXPECT_THAT(out, Not(HasSubstr(std::string(1, markup::kEscapeMark))));
  for (size_t at = 0; (at = out.find('\x1b', at)) != std::string::npos; ++at) {
    EXPECT_EQ(out[at + 1], '[') << out;  // only the program's own colour sequences
    size_t m = out.find('m', at);
    ASSERT_NE(m, std::string::npos);
    for (size_t k = at + 2; k < m; ++k) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[k]))) << out;
  }
}

TEST(OutsideText, ListShowAndWatchShowNamesLiterallyWithTheColumnsInLine) {
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  auto conf = std::make_shared<client::Configuration>();
  conf->Id = "stc-1";
  conf->Status = client::ConfigurationStatus("completed");
  auto groups = std::make_shared<client::DeploymentGroupCollection>();
  int i = 0;
  for (const auto& n : kNames) groups->DeploymentGroups.push_back(namedGroup(n.raw, ++i));
  const size_t names = std::size(kNames);

  for (bool noColor : {false, true}) {
    SCOPED_TRACE(noColor ? "no colour" : "colour");
    {
      testutil::Streams s;
      auto v = s.view(noColor);
      DeploymentGroupListRenderConfig list{conf, groups, nullptr, false};
      v->Output(list.Renderer(v->Colorizer()).Render(0).first);
      std::string out = testutil::all(*s.out);
      // The leading line, the header, a row per name, " ", the line end.
      expectLiteral(out, 1 + 1 + names + 1 + 1);
      auto rows = testutil::lines(out);
      for (size_t r = 2; r < 2 + names; ++r) EXPECT_EQ(shownWidth(rows[r]), shownWidth(rows[1])) << rows[r];
    }
    {
      testutil::Streams s;
      auto v = s.view(noColor);
      DeploymentGroupShowRenderConfig show{namedGroup("[red]bob", 1), namedRuns()};
      v->Output(show.RenderStatic(v->Colorizer(), clock));
      std::string out = testutil::all(*s.out);
      EXPECT_THAT(out, HasSubstr("[red]bob (ID: sdg-1)"));
      expectLiteral(out, 2 + 1 + 2 + names + 1);  // rows, an empty line, title and rule, runs, the line end
      // Each run's status starts in the same column.
      auto rows = testutil::lines(out);
      size_t col = std::string::npos;
      for (size_t r = 5; r < 5 + names; ++r) {
        std::string_view head(rows[r]);
        size_t at = rows[r].find("Deploying");
        ASSERT_NE(at, std::string::npos) << rows[r];
        size_t shownAt = shownWidth(std::string(head.substr(0, at)));
        if (col == std::string::npos) col = shownAt;
        EXPECT_EQ(shownAt, col) << rows[r];
      }
    }
    {
      testutil::Streams s;
      auto v = s.view(noColor);
      DeploymentGroupWatchRenderConfig watch{namedGroup("[red]bob\tx", 1), namedRuns()};
      v->Output(watch.Renderer(v->Colorizer(), clock).Render(0).first);
      std::string out = testutil::all(*s.out);
      EXPECT_THAT(out, HasSubstr("'[red]bob\\x09x'"));
      // The header, the group, a line per run, the empty line, the hint, the line end.
      expectLiteral(out, 1 + 1 + names + 1 + 1 + 1);
      auto rows = testutil::lines(out);
      size_t col = rows[1].find("[Succeeded]");
      ASSERT_NE(col, std::string::npos);
      size_t statusAt = shownWidth(rows[1].substr(0, col));
      for (size_t r = 2; r < 2 + names; ++r) {
        size_t at = rows[r].find("[Deploying]");
        ASSERT_NE(at, std::string::npos) << rows[r];
        EXPECT_EQ(shownWidth(rows[r].substr(0, at)), statusAt) << rows[r];
      }
    }
  }
}

TEST(OutsideText, ErrorValuesShowTheirTextAsWrittenAndOnlyTheProgramsOwnMarkupExpands) {
  using namespace testutil::ansi;
  struct Case {
    std::string name;
    std::function<void(View&)> show;
    std::string coloured, plain;  // the standard error line, without its line end
  };
  const errors::Error fromService = errors::New("[red]boom[reset] \x1b[2J[bold]now");
  const std::vector<Case> cases = {
      {"an error alone", [&](View& v) { v.Error(fromService); }, "[red]boom[reset] \\x1b[2J[bold]now",
       "[red]boom[reset] \\x1b[2J[bold]now"},
      {"an error in the program's line, the line's own tags kept",
       [&](View& v) { v.Error("[bold]Error fetching:[reset] %v", fromService); },
       B + "Error fetching:" + Z + " [red]boom[reset] \\x1b[2J[bold]now",
       "Error fetching: [red]boom[reset] \\x1b[2J[bold]now"},
      {"an error wrapping one of the service's, line feeds kept",
       [&](View& v) { v.Error("Error watching: %v", text::Errorf("error fetching config:\n %w", fromService)); },
       "Error watching: error fetching config:\n [red]boom[reset] \\x1b[2J[bold]now",
       "Error watching: error fetching config:\n [red]boom[reset] \\x1b[2J[bold]now"},
      {"an error a view made of its own markup",
       [](View& v) { v.Error("Error watching: %v", MarkupError("[red][bold]Failure![reset] Could not watch")); },
       "Error watching: " + R + B + "Failure!" + Z + " Could not watch", "Error watching: Failure! Could not watch"},
  };
  for (const auto& c : cases) {
    for (bool noColor : {false, true}) {
      SCOPED_TRACE(c.name + (noColor ? ", -no-color" : ", colour"));
      testutil::Streams s;
      c.show(*s.view(noColor));
      EXPECT_EQ(s.err->get(), (testutil::Msgs{noColor ? c.plain : c.coloured, "\n"}));
      EXPECT_TRUE(s.out->get().empty());
    }
  }
  // Anywhere else the own markup is the error's text as written.
  EXPECT_EQ(MarkupError("[red]x[reset]").Text(), "[red]x[reset]");
  EXPECT_EQ(ErrorText(errors::New("[red]x")), markup::Escape("[red]x"));
}

TEST(OutsideText, TheZeroTimeOfTheServiceIsNoTime) {
  auto g = namedGroup("g", 1);
  g->CreatedAt = "0001-01-01T00:00:00Z";
  g->UpdatedAt = "0001-01-01T00:00:00Z";
  client::Timestamps ts = g->Timestamps();
  EXPECT_FALSE(ts.LowerLimit.has_value());
  EXPECT_FALSE(ts.UpperLimit.has_value());
  EXPECT_EQ(liveTimeDisplay(ts.LowerLimit, ts.UpperLimit, true, moment::Time{}), "[?s]");
  EXPECT_EQ(timeCell(ts.LowerLimit), "[unknown]");
}

TEST(OutsideText, AGroupWithoutAStatusIsNullInJSON) {
  client::DeploymentGroup g;
  g.Status = std::make_shared<client::DeploymentGroupStatus>("");
  EXPECT_TRUE(groupStatus(g).is_null());
  g.Status = std::make_shared<client::DeploymentGroupStatus>("failed");
  EXPECT_EQ(groupStatus(g).as_string(), "failed");
}

}  // namespace
}  // namespace format
