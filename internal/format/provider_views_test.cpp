/*
 * Checks the exact text and JSON that the init and providers-lock views write. Each test feeds a
 * view made by the factories with provider entries and made-up diagnostics, then reads back what
 * the captured streams hold. The JSON tests share a fixture that fixes the time zone and the
 * clock, so that whole lines can be compared, timestamp included. The last test loads a real lock
 * file to see a diagnostic quote its source.
 */
#include "internal/format/provider_views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "internal/format/view_test_util.h"
#include "platform/moment/moment.h"
#include "platform/timing/fake.h"
#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

zvaddr::Provider addr(std::string_view s) { return zvaddr::ParseProviderSource(s).value(); }
providers::ProviderHashes entry(std::string_view v) {
  // The second member stays empty, since the provider texts read nothing but Version.
  return providers::ProviderHashes{semver::ParseExact(v).value(), {}};
}

diagnostics::Diagnostics problems(std::initializer_list<diagnostics::Severity> severities) {
  diagnostics::Diagnostics out;
  // Append's result is assigned back, so the diagnostics build up in the order of the list.
  for (auto s : severities) out = out.Append(diagnostics::Sourceless(s, "Problem", "Detail."));
  return out;
}

// One line can arrive as several messages, such as a block and its line end, so tests compare the
// joined text rather than single messages.
std::string joined(format::testutil::messages& m) {
  std::string all;
  for (const auto& x : m.get()) all += x;
  return all;
}

TEST(ProviderViewTexts, LockAndFetchTexts) {
  auto h324 = entry("3.2.4");
  auto pre = entry("1.2.0-beta1+build5");
  EXPECT_EQ(format::providerLockText(addr("acme/aws"), nullptr), "Provider \"acme/aws\" is new and will be locked.");
  EXPECT_EQ(format::providerLockText(addr("acme/aws"), &h324), "Provider \"acme/aws\" already locked at \"3.2.4\".");
  EXPECT_EQ(format::fetchingProviderText(addr("other.example/acme/dns"), h324),
            "Downloading \"other.example/acme/dns\"@\"3.2.4\"....");
  // The registry.zorvath.io host is dropped from the display form, while other.example above is
  // kept. The pre-release and build parts of the version are printed in full.
  EXPECT_EQ(format::fetchingProviderText(addr("registry.zorvath.io/acme/aws"), pre),
            "Downloading \"acme/aws\"@\"1.2.0-beta1+build5\"....");
}

TEST(HumanProviderViews, LinesAndVerdicts) {
  struct row {
    std::string name;
    bool init;
    diagnostics::Diagnostics diags;
    std::string verdict;
    // Diagnostics expected on standard error, one block each, warnings and errors alike.
    size_t blocks;
  } rows[] = {
      {"init, empty", true, problems({}),
       "Success! Configuration has been initialized and more commands can now be executed.\n", 0},
      {"init, warnings only: the plain success line", true, problems({diagnostics::Warning}),
       "Success! Configuration has been initialized and more commands can now be executed.\n", 1},
      {"init, an error", true, problems({diagnostics::Warning, diagnostics::Error}),
       "Failure! Could not initialize configuration.\n", 2},
      {"providers-lock, empty", false, problems({}), "Success! .zorvath.lock.vexl has been created and/or updated.\n", 0},
      {"providers-lock, warnings", false, problems({diagnostics::Warning}),
       "Success! .zorvath.lock.vexl has been created and/or updated.\n\nSome warnings were produced by the validation "
       "process, and are rendered above.\n",
       1},
      {"providers-lock, an error", false, problems({diagnostics::Error}),
       "Failure! .zorvath.lock.vexl could not be created and/or updated.\n", 1},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    format::testutil::Streams s;
    // With colour off the tags such as [green] and [reset] vanish from the output, so the expected
    // verdicts are plain text.
    auto v = r.init ? format::NewInitView(false, s.view(/*noColor=*/true), nullptr)
                    : format::NewProvidersLockView(false, s.view(/*noColor=*/true), nullptr);
    // Lives in the loop body because the views take the entry by pointer.
    auto e = entry("1.0.0");
    v->ProviderLock(addr("acme/aws"), nullptr);
    v->ProviderLock(addr("acme/dns"), &e);
    v->FetchingProvider(addr("acme/aws"), &e);
    v->Summary(r.diags);
    // Comparing the whole of standard output also proves that no diagnostic lands there.
    EXPECT_EQ(joined(*s.out),
              "Provider \"acme/aws\" is new and will be locked.\n"
              "Provider \"acme/dns\" already locked at \"1.0.0\".\n"
              "Downloading \"acme/aws\"@\"1.0.0\"....\n" +
                  r.verdict);
    // For the row with a warning and an error, blocks is 2 and four messages are expected.
    EXPECT_EQ(s.err->get().size(), 2 * r.blocks);  // one block and its line end each
  }
}

TEST(HumanProviderViews, TheVerdictIsColouredWithColourOn) {
  format::testutil::Streams s;
  auto v = format::NewProvidersLockView(false, s.view(), nullptr);
  v->Summary(problems({}));
  // Green, bold and reset each become their own escape sequence, and the reset comes right after
  // "Success!", leaving the rest of the line uncoloured.
  EXPECT_EQ(joined(*s.out), "\x1b[32m\x1b[1mSuccess!\x1b[0m .zorvath.lock.vexl has been created and/or updated.\n");
}

class JSONProviderViews : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so TZ is already UTC when tzset reads it.
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }
  std::unique_ptr<format::ProviderCacheView> make(bool init) {
    // Both branches have the same type, because InitView and ProvidersLockView are aliases of
    // ProviderCacheView.
    auto v =
        init ? format::NewInitView(true, s_.view(), nullptr) : format::NewProvidersLockView(true, s_.view(), nullptr);
    if (init) {
      // The cast holds because json is true above, so the factory made exactly this class. The
      // clock is swapped before any event is written, and the view points into the fixture, so it
      // must not outlive it.
      static_cast<format::jsonInitView&>(*v).view.clock = &clock_;
    } else {
      static_cast<format::jsonProvidersLockView&>(*v).view.clock = &clock_;
    }
    return v;
  }
  // The lines written, without their line ends.
  std::vector<std::string> out() {
    std::vector<std::string> lines;
    std::string all = joined(*s_.out);
    for (size_t i = 0; i < all.size();) {
      // For "a\nb\n", j is 1 and then 3, and i ends at 4, the size; the result is "a" and "b" with
      // no empty string for the final line end.
      size_t j = all.find('\n', i);
      lines.push_back(all.substr(i, j - i));
      i = j + 1;
    }
    return lines;
  }

  testutil::ScopedEnv tz_{"TZ", "UTC"};
  // The 120000000 nanoseconds give a fraction that shows in the timestamp as ".12", without
  // trailing zeros.
  timing::FakeClock clock_{moment::Time::Date(2026, 3, 4, 9, 5, 0, 120000000, 0).ToSystem()};
  format::testutil::Streams s_;
};

// The encoded keys come out sorted, so these two always stand together, after "@message" and
// before "format_version" or "type".
constexpr std::string_view kCommon = R"("@module":"zorvath.stacks.ui","@timestamp":"2026-03-04T09:05:00.12Z")";

TEST_F(JSONProviderViews, ProvidersLockLinesCarryProviderVersionAndFormatVersion) {
  auto v = make(false);
  auto e = entry("1.2.0-beta1+build5");
  v->ProviderLock(addr("acme/aws"), nullptr);
  v->ProviderLock(addr("acme/aws"), &e);
  v->FetchingProvider(addr("other.example/acme/dns"), &e);
  const std::string c(kCommon);
  // Only the first line, for the new provider, has no "version"; whole-line matches would catch
  // both a null and a stray field.
  EXPECT_THAT(
      out(),
      ElementsAre(
          R"({"@level":"info","@message":"Provider \"acme/aws\" is new and will be locked.",)" + c +
              R"(,"format_version":"1.0","provider":"acme/aws","type":"provider_lock_event"})",
          R"({"@level":"info","@message":"Provider \"acme/aws\" already locked at \"1.2.0-beta1+build5\".",)" + c +
              R"(,"format_version":"1.0","provider":"acme/aws","type":"provider_lock_event","version":"1.2.0-beta1+build5"})",
          R"({"@level":"info","@message":"Downloading \"other.example/acme/dns\"@\"1.2.0-beta1+build5\"....",)" + c +
              R"(,"format_version":"1.0","provider":"other.example/acme/dns","type":"provider_fetch_event","version":"1.2.0-beta1+build5"})"));
}

TEST_F(JSONProviderViews, ProvidersLockSummaries) {
  struct row {
    std::string name;
    diagnostics::Diagnostics diags;
    std::string message, verdict;
  } rows[] = {
      {"empty", problems({}), "Success! .zorvath.lock.vexl has been created and/or updated.",
       R"({"has_errors":false,"has_warnings":false,"success":true})"},
      {"warnings", problems({diagnostics::Warning}),
       "Success! .zorvath.lock.vexl has been created and/or updated. Some warnings were produced by the validation "
       "process, and are rendered above.",
       R"({"has_errors":false,"has_warnings":true,"success":true})"},
      {"an error: still info", problems({diagnostics::Warning, diagnostics::Error}),
       "Failure! .zorvath.lock.vexl could not be created and/or updated.",
       R"({"has_errors":true,"has_warnings":false,"success":false})"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row writes to the fixture's one stream, so earlier lines must go before the count
    // below can hold.
    s_.out->list.clear();  // nothing writes meanwhile
    make(false)->Summary(r.diags);
    auto lines = out();
    // One line per diagnostic plus the summary: the row with a warning and an error expects three.
    ASSERT_EQ(lines.size(), r.diags.size() + 1);
    // The closing brace in the pattern requires "format_version" to be the last key of its object.
    for (size_t i = 0; i < r.diags.size(); ++i) EXPECT_THAT(lines[i], HasSubstr(R"(,"format_version":"1.0"})"));
    // The level is "info" in every row, the failing one included; the verdict object tells them
    // apart.
    EXPECT_EQ(lines.back(), R"({"@level":"info","@message":")" + r.message + "\"," + std::string(kCommon) +
                                R"(,"format_version":"1.0","providers_lock":)" + r.verdict +
                                R"(,"type":"providers_lock_summary"})");
  }
}

TEST_F(JSONProviderViews, InitLinesHaveNoFormatVersion) {
  auto v = make(true);
  auto e = entry("3.2.4");
  v->ProviderLock(addr("acme/aws"), &e);
  v->FetchingProvider(addr("acme/aws"), &e);
  v->Summary(problems({diagnostics::Warning}));
  const std::string c(kCommon);
  auto lines = out();
  // Two provider events, one diagnostic and the summary.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"@level":"info","@message":"Provider \"acme/aws\" already locked at \"3.2.4\".",)" + c +
                          R"(,"type":"provider_lock_event"})");
  EXPECT_EQ(lines[1], R"({"@level":"info","@message":"Downloading \"acme/aws\"@\"3.2.4\"....",)" + c +
                          R"(,"type":"provider_fetch_event"})");
  // The diagnostic line is checked too, since it is written by the base view and not by
  // writeEventLine.
  EXPECT_THAT(lines[2], ::testing::Not(HasSubstr("format_version")));
  EXPECT_EQ(
      lines[3],
      R"({"@level":"info","@message":"Success with warnings! Configuration has been initialized with warnings.",)" + c +
          R"(,"initialization":{"has_errors":false,"has_warnings":true,"success":true},"type":"initialization_summary"})");
}

TEST_F(JSONProviderViews, InitVerdictsWithoutWarnings) {
  auto v = make(true);
  v->Summary(problems({}));
  // A second Summary on the same view starts afresh: its verdict comes from its own diagnostics
  // alone.
  v->Summary(problems({diagnostics::Error}));
  auto lines = out();
  // The empty run writes just its summary, and the failing one a diagnostic and then its summary,
  // so the verdicts are at 0 and 2.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(
      lines[0],
      HasSubstr(R"("@message":"Success! Configuration has been initialized and more commands can now be executed.")"));
  EXPECT_THAT(lines[0], HasSubstr(R"("initialization":{"has_errors":false,"has_warnings":false,"success":true})"));
  EXPECT_THAT(lines[2], HasSubstr(R"({"@level":"info","@message":"Failure! Could not initialize configuration.")"));
  EXPECT_THAT(lines[2], HasSubstr(R"("initialization":{"has_errors":true,"has_warnings":false,"success":false})"));
}

TEST(ProviderViewsOnLockFiles, TheHumanViewQuotesTheFaultyLockFileLine) {
  testutil::ScopedWorkDir wd("zvlockview");
  wd.Write(".zorvath.lock.vexl", "# comment\nprovider \"acme/aws\" {\n  version = \"one\"\n}\n");
  // The loader and the view share this object, which is how the view can quote a source line from
  // a file it didn't read itself.
  auto files = std::make_shared<configs::Files>();
  auto res = providers::LoadLockFile(".", ".zorvath.lock.vexl", *files);
  format::testutil::Streams s;
  format::NewProvidersLockView(false, s.view(/*noColor=*/true), files)->Summary(res.Diags);
  std::string err = joined(*s.err);
  EXPECT_THAT(err, HasSubstr("Error: Invalid locks file"));
  EXPECT_THAT(err, HasSubstr("on .zorvath.lock.vexl line 2:"));
  // The quoted source line carries its number in front, matching the position given in the "on"
  // line.
  EXPECT_THAT(err, HasSubstr("2: provider \"acme/aws\" {"));
  EXPECT_THAT(err, HasSubstr("provider \"acme/aws\" has an invalid version \"one\""));
}

}  // namespace
