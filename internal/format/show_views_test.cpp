// The show, watch and artifact views over scripted service functions. The
// watches run through the program seam on a fake clock; times are fixed so
// that the elapsed cells are known.
#include "internal/format/show_views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/format/json_error.h"
#include "internal/format/live_test_util.h"
#include "internal/format/view_test_util.h"
#include "platform/json/json.h"
#include "platform/text/format.h"
#include "platform/timing/fake.h"

namespace format {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::all;
using testutil::fakeProgram;
using testutil::lines;
using testutil::pageOf;

// The elapsed cells rest on this pair. An item in a final state runs from created to updated,
// 03:04:05 to 03:09:05, and shows [5m0s], while a running one counts from created to the fake
// clock. Changing either time changes the expected texts below.
const char* const kCreated = "2025-01-02T03:04:05Z";
const char* const kUpdated = "2025-01-02T03:09:05Z";  // 5 minutes later
// The quotes and the control byte are there on purpose: put into a JSON error text they have to be
// escaped, or the parse check in the failure test would not succeed.
const char* const kTransportError = "Get \"https://qcp.example/api\": connection\x01 refused";

// Now is one minute and a half after kCreated: running items show [1m30s].
timing::FakeClock& fixedClock() {
  // 1735787045 is kCreated in Unix seconds, so now is 03:05:35Z; the two must be changed together.
  // The clock is static because views keep a pointer to it and the tests share the one instance.
  static timing::FakeClock clock{std::chrono::system_clock::from_time_t(1735787045 + 90)};
  return clock;
}

// Builds a new object on every call, so a test may change its copy without touching another test.
// The status is a parameter because the footers depend on it.
std::shared_ptr<client::Configuration> showConfiguration(std::string status = "completed") {
  auto c = std::make_shared<client::Configuration>();
  c->Id = "stc-7";
  c->SequenceNumber = 7;
  c->Status = client::ConfigurationStatus(std::move(status));
  c->CreatedAt = kCreated;
  c->UpdatedAt = kUpdated;
  return c;
}

// The index goes into both id and name, so showGroup(3) is sdg-3 and group-3, which lets tests
// find a child by its number. StackConfigurationId equals the Id of showConfiguration; the group
// views print it as stack_id or as the Configuration Id in a header.
std::shared_ptr<client::DeploymentGroup> showGroup(int i, std::string status = "succeeded") {
  auto g = std::make_shared<client::DeploymentGroup>();
  g->Id = text::Sprintf("sdg-%d", i);
  g->Name = text::Sprintf("group-%d", i);
  g->Status = std::make_shared<client::DeploymentGroupStatus>(status);
  g->CreatedAt = kCreated;
  g->UpdatedAt = kUpdated;
  g->StackConfigurationId = "stc-7";
  return g;
}

// Completed by default, so its elapsed time does not depend on the clock; tests that need a
// pending run pass "deploying".
std::shared_ptr<client::DeploymentRun> showRun(int i, std::string status = "succeeded") {
  auto r = std::make_shared<client::DeploymentRun>();
  r->Id = text::Sprintf("sdr-%d", i);
  r->Status = client::DeploymentRunStatus(std::move(status));
  r->CreatedAt = kCreated;
  r->UpdatedAt = kUpdated;
  return r;
}

// Unlike the group and run builders this one defaults to running, so a step made by steps() counts
// up to the clock's now unless another status is given.
std::shared_ptr<client::DeploymentStep> step(int i, std::string op = "plan", std::string status = "running") {
  auto s = std::make_shared<client::DeploymentStep>();
  s->Id = text::Sprintf("sds-%d", i);
  s->Status = client::DeploymentStepStatus(std::move(status));
  s->OperationType = std::move(op);
  s->CreatedAt = kCreated;
  s->UpdatedAt = kUpdated;
  return s;
}

// A paged service of total children in pages of size; make(i) builds the
// child with 1-based index i. Records what was asked; can fail on a page.
template <class Collection, class Child>
struct children {
  int total = 0;
  int size = 100;
  // Pages count from 1, so the default 0 matches no page and the service does not fail.
  int failOn = 0;
  std::vector<std::pair<std::string, int>> asked;
  std::function<std::shared_ptr<Child>(int)> make;
  // Names the vector of Collection that receives the children, since runs and steps are held in
  // fields of different names. It has no default, so the makers below must set it.
  std::vector<std::shared_ptr<const Child>> Collection::*list;

  errors::Result<std::shared_ptr<const Collection>> operator()(const std::string& id, int page) {
    // Recorded before the failure check, so a page that fails still counts as asked for.
    asked.emplace_back(id, page);
    if (page == failOn) return errors::New(kTransportError);
    auto c = std::make_shared<Collection>();
    // With total 250 and size 100, page 3 builds children 201 to 250. A page past the end, or a
    // total of 0, runs the loop zero times and gives an empty collection, not an error.
    for (int i = (page - 1) * size + 1; i <= std::min(total, page * size); ++i) (c.get()->*list).push_back(make(i));
    c->Pagination = pageOf(page, total, size);
    return std::shared_ptr<const Collection>(c);
  }
  // The returned function points back to this object, which must outlive it. Calling
  // showRuns(1).func() inside the argument list of Show works because the temporary lives to the
  // end of the full expression; storing that function in a variable would leave it dangling.
  ChildPageFunc<Collection> func() {
    return [this](const std::string& id, int page) { return (*this)(id, page); };
  }
};

// Aggregate initialisation in the order total, size, failOn, asked, make, list; reordering the
// fields of children breaks this. A test that needs to fail a page or mix states keeps the result
// in a variable and sets failOn or make afterwards.
children<client::DeploymentRunCollection, client::DeploymentRun> showRuns(int total, int size = 100) {
  return {total, size, 0, {}, [](int i) { return showRun(i); }, &client::DeploymentRunCollection::Runs};
}

children<client::DeploymentStepCollection, client::DeploymentStep> steps(int total, int size = 100) {
  return {total, size, 0, {}, [](int i) { return step(i); }, &client::DeploymentStepCollection::Steps};
}

// The configuration show's pages over total groups; the configuration and
// the summary are the same on every page.
struct configPages {
  int total = 0;
  // Twenty to a page suits the human view; tests of the JSON view that gather several pages raise
  // it to 100.
  int size = 20;
  int failOn = 0;
  // One shared object is handed out with every page, so a change made through svc.cfg shows up in
  // the next fetch, even after a view has already been shown.
  std::shared_ptr<client::Configuration> cfg = showConfiguration();
  // Null stands for no summary. Together with unavailable it gives the two cases the views tell
  // apart: counts that are absent and counts that could not be fetched.
  std::shared_ptr<client::DiagnosticsSummary> summary;
  bool unavailable = false;
  // Takes the same 1-based index as the group, which lets a test give the groups of one page
  // different outcomes.
  std::function<std::string(int)> status = [](int) { return "succeeded"; };
  std::vector<int> asked;

  // Captures this, so the configPages object has to outlive the function. The page goes into asked
  // before the failure check, as in children.
  PageFunc<ConfigurationShowRenderConfig> func() {
    return [this](const context::Context&, int page) -> errors::Result<ConfigurationShowRenderConfig> {
      asked.push_back(page);
      if (page == failOn) return errors::New(kTransportError);
      auto c = std::make_shared<client::DeploymentGroupCollection>();
      for (int i = (page - 1) * size + 1; i <= std::min(total, page * size); ++i) {
        c->DeploymentGroups.push_back(showGroup(i, status(i)));
      }
      c->Pagination = pageOf(page, total, size);
      return ConfigurationShowRenderConfig{cfg, c, summary, unavailable};
    };
  }
};

// Each call hands out the same record; the lambda holds a share of it, so a temporary such as
// showGroup(1) stays alive for as long as the function does.
template <class Record>
ItemFunc<Record> item(std::shared_ptr<Record> r) {
  return [r]() -> errors::Result<std::shared_ptr<const Record>> { return std::shared_ptr<const Record>(r); };
}

// Record appears in no parameter and cannot be deduced, so callers must name it, as in
// showFailing<client::DeploymentRun>().
template <class Record>
ItemFunc<Record> showFailing() {
  return []() -> errors::Result<std::shared_ptr<const Record>> { return errors::New(kTransportError); };
}

// Numbers the problems across severities: Error, Warning, Error gives Problem 1, Problem 2 and
// Problem 3. Append returns the extended list, hence the assignment back to out.
diagnostics::Diagnostics showDiags(std::initializer_list<diagnostics::Severity> severities) {
  diagnostics::Diagnostics out;
  int i = 0;
  for (auto s : severities) out = out.Append(diagnostics::Sourceless(s, text::Sprintf("Problem %d", ++i), "Detail."));
  return out;
}

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Takes the place of a view's encoder to reach the error path behind it, which the ordinary
// records here do not trigger.
errors::Result<std::string> broken(const json::Value&) { return errors::New("unsupported value"); }

// ---- configuration show ----

TEST(ConfigurationShow, NoGroupsGiveTheItemLabelAndTheNote) {
  configPages svc;
  // The result is dereferenced without a check because failOn is 0 and page 1 therefore succeeds.
  ConfigurationShowRenderConfig page = *svc.func()(context::Context::Background(), 1);
  EXPECT_EQ(page.Renderer({}, fixedClock()).Collection.Label, "Item");

  // The argument of view is the noColor flag, so true gives text without colour codes and the rows
  // can be compared as plain strings.
  testutil::Streams s;
  humanConfigurationShowView v(humanView{s.view(true), nullptr}, {});
  v.clock = &fixedClock();
  ASSERT_TRUE(v.Show(svc.func()).ok());
  auto out = lines(all(*s.out));
  // Stops the test here if the output is too short, before the rows are indexed.
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "Configuration ID: stc-7");
  EXPECT_EQ(out[1], "Sequence Number: 7");
  EXPECT_EQ(out[2], "Status: ✓ Completed");
  // Checks presence, not position: the blank line and the note may stand anywhere among the rows.
  EXPECT_THAT(out, ::testing::IsSupersetOf({std::string(""),
                                            std::string("No deployment groups were generated for this configuration.")}));
  EXPECT_EQ(all(*s.err), "");
}

TEST(ConfigurationShow, FortyFiveGroupsShowTwentyRowsWithoutNotice) {
  configPages svc;
  svc.total = 45;
  testutil::Streams s;
  humanConfigurationShowView v(humanView{s.view(true), nullptr}, {});
  v.clock = &fixedClock();
  ASSERT_TRUE(v.Show(svc.func()).ok());
  std::string out = all(*s.out);
  // Counts ids in the whole output, so it also shows that no failure footer was written; a failed
  // group would be named there again and raise the count.
  EXPECT_EQ(count(out, "sdg-"), 20u);
  EXPECT_THAT(out, HasSubstr("sdg-20 "));
  EXPECT_THAT(out, Not(HasSubstr("sdg-21")));
  EXPECT_THAT(out, Not(HasSubstr("Showing the first")));
  EXPECT_THAT(out, HasSubstr("[5m0s]"));  // final groups: created to updated
  // The human view fetches page 1 and stops, though groups 21 to 45 remain.
  EXPECT_EQ(svc.asked, std::vector<int>{1});
}

// The footer has up to two blocks, diagnostics first and then failed groups. A summary with a
// total above zero wins even when unavailable is set, and a total of zero gives no block. Without
// a summary, the unavailable flag matters just for a configuration whose status is failed.
TEST(ConfigurationShow, FooterBlocks) {
  struct Case {
    std::string name;
    std::string status;
    std::shared_ptr<client::DiagnosticsSummary> summary;
    bool unavailable;
    std::vector<std::string> footer;
  };
  // The arguments are total, errors and warnings in that order; sum(3, 2, 1) is three diagnostics,
  // two errors and one warning.
  auto sum = [](int64_t t, int64_t e, int64_t w) {
    auto s = std::make_shared<client::DiagnosticsSummary>();
    s->TotalCount = t;
    s->ErrorCount = e;
    s->WarningCount = w;
    return s;
  };
  const std::string hint = "  To view diagnostics, run: zorvath stacks diagnostics -id=stc-7";
  // Groups 1 and 2 are failed and abandoned and both belong here; group 3 succeeded and is left
  // out. The leading empty string is the blank line that parts this block from what stands above
  // it.
  const std::vector<std::string> failures = {
      "", "Failed deployment groups detected. Investigate further with:",
      "  group-1 (sdg-1): zorvath stacks deployment-run list -deployment-group-id=sdg-1",
      "  group-2 (sdg-2): zorvath stacks deployment-run list -deployment-group-id=sdg-2"};
  // Takes its argument by value and appends the failure block, so the expected order is
  // diagnostics, then groups.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), failures.begin(), failures.end());
    return first;
  };
  // The first two rows also pin the plurals, which are chosen for each number separately: "1
  // error, 0 warnings" beside "2 errors, 1 warning".
  Case cases[] = {
      {"one of each", "failed", sum(1, 1, 0), false,
       with({"", "Configuration has 1 preparation diagnostic (1 error, 0 warnings).", hint})},
      {"several", "completed", sum(3, 2, 1), true,
       with({"", "Configuration has 3 preparation diagnostics (2 errors, 1 warning).", hint})},
      {"none", "failed", sum(0, 0, 0), false, failures},
      {"unavailable for a failed configuration", "failed", nullptr, true,
       with({"", "Configuration status is Failed and diagnostics could not be fetched.", hint})},
      {"unavailable for a completed one", "completed", nullptr, true, failures},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configPages svc;
    svc.total = 3;
    svc.cfg = showConfiguration(c.status);
    svc.summary = c.summary;
    svc.unavailable = c.unavailable;
    // The vector has three entries, so total must stay at 3 or the index runs past its end.
    svc.status = [](int i) { return std::vector<std::string>{"failed", "abandoned", "succeeded"}[i - 1]; };
    ConfigurationShowRenderConfig page = *svc.func()(context::Context::Background(), 1);
    EXPECT_EQ(page.buildAdditionalFooterLines(), c.footer);
    // Two is the number of failed or abandoned groups: this method leaves out the blank line and
    // the heading that the full footer adds.
    EXPECT_EQ(page.buildFailureFooterLines().size(), 2u);
    // The group list says the same.
    DeploymentGroupListRenderConfig list{page.Configuration, page.DeploymentGroups,
                                         page.ConfigurationDiagnosticsSummary, page.ConfigurationDiagnosticsUnavailable};
    EXPECT_EQ(list.buildAdditionalFooterLines(), c.footer);
  }
}

// Ingress attributes add rows to the human view and a separate object to the JSON document. When
// the pointer is null both disappear, and the JSON key is left out instead of being written as
// null.
TEST(ConfigurationShow, IngressRowsAndObjectOnlyWithAttributes) {
  configPages svc;
  svc.total = 1;
  auto in = std::make_shared<client::IngressAttributes>();
  in->Id = "repo-1";
  // The quotes check JSON escaping; the commit message is not among the three ingress rows checked
  // in the human output.
  in->CommitMessage = "Fix \"it\"";
  in->Branch = "main";
  in->CommitSHA = "abc123";
  in->CommitURL = "https://vcs.example/c/abc123";
  in->OnDefaultBranch = true;
  // An empty body that has been set is still written, as "pull_request_body":"".
  in->PullRequestBody = "";
  in->SenderUsername = "ada\x1b[2J";
  svc.cfg->IngressAttributes = in;
  svc.cfg->Speculative = true;

  testutil::Streams h;
  humanConfigurationShowView hv(humanView{h.view(true), nullptr}, {});
  hv.clock = &fixedClock();
  ASSERT_TRUE(hv.Show(svc.func()).ok());
  auto out = lines(all(*h.out));
  // The ingress rows follow the three header rows for ID, sequence number and status, so they
  // begin at index 3.
  EXPECT_EQ(out[3], "Branch: main");
  EXPECT_EQ(out[4], "Commit SHA: abc123");
  EXPECT_EQ(out[5], "Sender Username: ada\\x1b[2J");

  testutil::Streams j;
  jsonConfigurationShowView jv(jsonView{j.view(true), nullptr}, {}, "stc-7");
  // The JSON view keeps its clock in its inner view member, unlike the human view, where the clock
  // is set directly.
  jv.view.clock = &fixedClock();
  ASSERT_TRUE(jv.Show(svc.func()).ok());
  // Compared as a whole, so key order, the closing line break and the form of every value are part
  // of what the test fixes. The diagnostics count is 0 here because there is no summary and it is
  // not marked unavailable.
  EXPECT_EQ(all(*j.out),
            "{\"stack_id\":\"stc-7\",\"configuration\":{\"configuration_diagnostics_count\":0,"
            "\"created_at\":\"2025-01-02T03:04:05Z\",\"sequence_number\":7,\"speculative\":true,"
            "\"status\":\"completed\",\"updated_at\":\"2025-01-02T03:09:05Z\"},"
            "\"deployment_groups\":[{\"name\":\"group-1\",\"id\":\"sdg-1\",\"status\":\"succeeded\","
            "\"elapsed\":\"[5m0s]\"}],\"format_version\":\"1.0\",\"ingress_attributes\":{\"id\":\"repo-1\","
            "\"commit_message\":\"Fix \\\"it\\\"\",\"branch\":\"main\",\"commit_sha\":\"abc123\","
            "\"commit_url\":\"https://vcs.example/c/abc123\",\"on_default_branch\":true,\"is_pull_request\":false,"
            "\"pull_request_body\":\"\",\"sender_username\":\"ada\\u001b[2J\"}}\n");

  // The service hands out this same configuration, so clearing the pointer here is enough for the
  // next two views.
  svc.cfg->IngressAttributes = nullptr;
  testutil::Streams h2, j2;
  humanConfigurationShowView hv2(humanView{h2.view(true), nullptr}, {});
  ASSERT_TRUE(hv2.Show(svc.func()).ok());
  EXPECT_THAT(all(*h2.out), Not(HasSubstr("Branch:")));
  jsonConfigurationShowView jv2(jsonView{j2.view(true), nullptr}, {}, "stc-7");
  ASSERT_TRUE(jv2.Show(svc.func()).ok());
  EXPECT_THAT(all(*j2.out), Not(HasSubstr("ingress_attributes")));
}

// The JSON view reads page after page until the groups run out or 500 are gathered. Of 650 groups
// it reads five pages and leaves 150; 430 groups take five pages too, the last holding 30; with
// none, page 1 is still asked for once.
TEST(ConfigurationShow, JSONGathersUpToFiveHundredGroups) {
  struct Case {
    int total;
    size_t gathered;
    std::vector<int> asked;
  };
  for (const auto& c : {Case{650, 500, {1, 2, 3, 4, 5}}, Case{430, 430, {1, 2, 3, 4, 5}}, Case{0, 0, {1}}}) {
    SCOPED_TRACE(c.total);
    configPages svc;
    svc.total = c.total;
    svc.size = 100;
    testutil::Streams s;
    jsonConfigurationShowView v(jsonView{s.view(), nullptr}, {}, "stc-7");
    ASSERT_TRUE(v.Show(svc.func()).ok());
    auto doc = json::Parse(all(*s.out));
    ASSERT_TRUE(doc.ok());
    const json::Value* groups = doc->find("deployment_groups");
    ASSERT_NE(groups, nullptr);
    // No groups come out as null, not as an empty array, so readers of the JSON must accept both
    // kinds of value.
    if (c.gathered == 0) {
      EXPECT_TRUE(groups->is_null());
    } else {
      EXPECT_EQ(groups->array().size(), c.gathered);
    }
    EXPECT_EQ(svc.asked, c.asked);
  }
}

// null says the count is not known, 0 that there is nothing to count. The opening brace in the
// expected text also fixes the count as the first key of the configuration object.
TEST(ConfigurationShow, JSONDiagnosticsCountNullWhenUnavailableZeroWhenAbsent) {
  for (bool unavailable : {true, false}) {
    configPages svc;
    svc.unavailable = unavailable;
    testutil::Streams s;
    jsonConfigurationShowView v(jsonView{s.view(), nullptr}, {}, "stc-7");
    ASSERT_TRUE(v.Show(svc.func()).ok());
    EXPECT_THAT(all(*s.out), HasSubstr(unavailable ? "{\"configuration_diagnostics_count\":null,"
                                                   : "{\"configuration_diagnostics_count\":0,"));
  }
}

// ---- failures of the show views ----

TEST(ShowViews, FailuresComeBackAsTheirTextsAndWriteNothing) {
  // Human views return this text unchanged, while JSON views put a prefix before it and wrap the
  // whole in a JSON error object. The cases below list both forms view by view.
  const std::string cause = kTransportError;
  struct Case {
    std::string name;
    std::function<errors::Error(testutil::Streams&)> show;
    std::string text;
  };
  // Both makers use views with colour on, which makes no difference here because a failing Show
  // writes nothing.
  auto human = [](testutil::Streams& s) { return humanView{s.view(), nullptr}; };
  auto js = [](testutil::Streams& s) { return jsonView{s.view(), nullptr}; };
  Case cases[] = {
      {"human configuration",
       [&](auto& s) {
         configPages svc;
         svc.failOn = 1;
         return humanConfigurationShowView(human(s), {}).Show(svc.func());
       },
       cause},
      {"JSON configuration, page 3",
       [&](auto& s) {
         configPages svc;
         svc.total = 450;
         svc.size = 100;
         // Page 3 of five fails after two good pages. The expected empty output shows that the
         // JSON view gathers everything before it writes, so no half document appears.
         svc.failOn = 3;
         return jsonConfigurationShowView(js(s), {}, "stc-7").Show(svc.func());
       },
       JSONErrorText("Failed to fetch stack configuration list: " + cause)},
      {"human group", [&](auto& s) { return humanDeploymentGroupShowView(human(s), {}).Show(showFailing<client::DeploymentGroup>(), showRuns(1).func()); },
       cause},
      {"human group runs",
       [&](auto& s) {
         auto r = showRuns(5);
         r.failOn = 1;
         return humanDeploymentGroupShowView(human(s), {}).Show(item(showGroup(1)), r.func());
       },
       cause},
      {"JSON group",
       [&](auto& s) { return jsonDeploymentGroupShowView(js(s), {}).Show(showFailing<client::DeploymentGroup>(), showRuns(1).func()); },
       JSONErrorText("Failed to fetch deployment group: " + cause)},
      {"JSON group runs, page 2",
       [&](auto& s) {
         auto r = showRuns(250);
         r.failOn = 2;
         return jsonDeploymentGroupShowView(js(s), {}).Show(item(showGroup(1)), r.func());
       },
       JSONErrorText("Failed to fetch deployment runs: " + cause)},
      {"human run", [&](auto& s) { return humanDeploymentRunShowView(human(s), {}).Show(showFailing<client::DeploymentRun>(), steps(1).func()); },
       cause},
      {"JSON run", [&](auto& s) { return jsonDeploymentRunShowView(js(s), {}).Show(showFailing<client::DeploymentRun>(), steps(1).func()); },
       JSONErrorText("Failed to fetch deployment run: " + cause)},
      {"JSON run steps, page 4",
       [&](auto& s) {
         // Twelve pages exist, but the step limit of 500 ends reading after page 5; the failing
         // page has to lie within those five to be reached.
         auto st = steps(1200);
         st.failOn = 4;
         return jsonDeploymentRunShowView(js(s), {}).Show(item(showRun(1)), st.func());
       },
       JSONErrorText("Failed to fetch deployment steps: " + cause)},
      {"human step", [&](auto& s) { return humanDeploymentStepShowView(human(s), {}).Show(showFailing<client::DeploymentStep>()); },
       cause},
      {"JSON step", [&](auto& s) { return jsonDeploymentStepShowView(js(s), {}).Show(showFailing<client::DeploymentStep>()); },
       JSONErrorText("Failed to fetch deployment step: " + cause)},
      {"artifact",
       [&](auto& s) {
         return humanDeploymentStepArtifactsView(human(s), {}).Show(
             []() -> errors::Result<std::string> { return errors::New(kTransportError); });
       },
       cause},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::Streams s;
    errors::Error err = c.show(s);
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Text(), c.text);
    // An opening brace marks the JSON cases. Parsing them proves that the quotes and the control
    // byte of the cause were escaped on the way in.
    if (c.text.front() == '{') {
      EXPECT_TRUE(json::Parse(c.text).ok()) << c.text;
    }
    // Show leaves reporting to its caller: the failure travels in the returned error and neither
    // stream gets a byte.
    EXPECT_EQ(all(*s.out), "");
    EXPECT_EQ(all(*s.err), "");
  }
}

// Three of the views wrap an encoding failure in a JSON error object, but the deployment group
// view returns plain text. The four share one stream, so the last check covers them together.
TEST(ShowViews, EncodingFailures) {
  testutil::Streams s;
  configPages cfg;
  jsonConfigurationShowView c(jsonView{s.view(), nullptr}, {}, "stc-7");
  // encode is replaced after construction and before Show; fetching still succeeds, so the error
  // comes from the encoding step.
  c.encode = broken;
  EXPECT_EQ(c.Show(cfg.func()).Text(), "{\"error\": \"Failed to marshal stack configuration list: unsupported value\"}");
  jsonDeploymentGroupShowView g(jsonView{s.view(), nullptr}, {});
  g.encode = broken;
  EXPECT_EQ(g.Show(item(showGroup(1)), showRuns(1).func()).Text(),
            "failed to marshal deployment group show output: unsupported value");
  jsonDeploymentRunShowView r(jsonView{s.view(), nullptr}, {});
  r.encode = broken;
  EXPECT_EQ(r.Show(item(showRun(1)), steps(1).func()).Text(),
            "{\"error\": \"Failed to marshal deployment run: unsupported value\"}");
  jsonDeploymentStepShowView st(jsonView{s.view(), nullptr}, {});
  st.encode = broken;
  EXPECT_EQ(st.Show(item(step(1))).Text(), "{\"error\": \"Failed to marshal deployment step: unsupported value\"}");
  EXPECT_EQ(all(*s.out), "");
}

// Diags prints the diagnostics and then, if at least one is an error, a single closing failure
// line. That line goes to standard error in both modes, while the diagnostics themselves go to
// standard output for JSON and to standard error for the human views.
TEST(ShowViews, DiagsWriteOneFailureLine) {
  struct Case {
    std::string name;
    std::function<void(testutil::Streams&, const diagnostics::Diagnostics&)> diags;
    std::string line;
    bool json;
  };
  // The views are made through their factories, whose flag picks the JSON or the human form, so
  // the test also covers that choice.
  Case cases[] = {
      {"configuration", [](auto& s, auto& d) { NewConfigurationShowView({}, s.view(true), nullptr, false, "")->Diags(d); },
       "Failure! Could not show configuration", false},
      {"JSON configuration", [](auto& s, auto& d) { NewConfigurationShowView({}, s.view(true), nullptr, true, "")->Diags(d); },
       "{\"error\": \"failed to show stack configuration\"}", true},
      {"group", [](auto& s, auto& d) { NewDeploymentGroupShowView({}, s.view(true), nullptr, false)->Diags(d); },
       "Failure! Could not show deployment group", false},
      {"JSON group", [](auto& s, auto& d) { NewDeploymentGroupShowView({}, s.view(true), nullptr, true)->Diags(d); },
       "{\"error\": \"failed to show deployment group\"}", true},
      {"run", [](auto& s, auto& d) { NewDeploymentRunShowView({}, s.view(true), nullptr, false)->Diags(d); },
       "Failure! Could not show deployment run", false},
      {"JSON run", [](auto& s, auto& d) { NewDeploymentRunShowView({}, s.view(true), nullptr, true)->Diags(d); },
       "{\"error\": \"failed to show deployment run\"}", true},
      {"step", [](auto& s, auto& d) { NewDeploymentStepShowView({}, s.view(true), nullptr, false)->Diags(d); },
       "Failure! Could not show deployment step", false},
      {"JSON step", [](auto& s, auto& d) { NewDeploymentStepShowView({}, s.view(true), nullptr, true)->Diags(d); },
       "{\"error\": \"failed to show deployment step\"}", true},
      {"artifact", [](auto& s, auto& d) { NewDeploymentStepArtifactsView(s.view(true), nullptr, {})->Diags(d); },
       "Failure! Could not retrieve deployment step artifact", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      testutil::Streams s;
      c.diags(s, showDiags({diagnostics::Error, diagnostics::Warning, diagnostics::Error}));
      std::string out = all(*s.out), err = all(*s.err);
      // Two of the three diagnostics are errors, yet the line must appear once, not once for each
      // error.
      EXPECT_EQ(count(err, c.line + "\n"), 1u);
      EXPECT_TRUE(err.ends_with(c.line + "\n"));
      EXPECT_EQ(count(out, c.line), 0u);
      // In JSON mode the longer pattern matches the summary field, so the count is of diagnostics
      // and not of other mentions of the same words.
      EXPECT_EQ(count(c.json ? out : err, c.json ? "\"summary\":\"Problem " : "Problem "), 3u);
    }
    {
      testutil::Streams s;
      // A warning alone is not a failure, so the line must be missing from both streams.
      c.diags(s, showDiags({diagnostics::Warning}));
      EXPECT_EQ(count(all(*s.out) + all(*s.err), c.line), 0u);
    }
  }
}

// ---- deployment group show ----

TEST(GroupShow, TwoHundredFiftyRunsShowTheFirstPageAndTheNotice) {
  // The runs come 100 to a page, so the human view has 150 left over. It says so in a notice,
  // which the configuration show does not do for its groups.
  auto svc = showRuns(250);
  testutil::Streams s;
  humanDeploymentGroupShowView v(humanView{s.view(true), nullptr}, {});
  v.clock = &fixedClock();
  ASSERT_TRUE(v.Show(item(showGroup(3, "deploying")), svc.func()).ok());
  auto out = lines(all(*s.out));
  EXPECT_EQ(out[0], "Deployment Group: group-3 (ID: sdg-3)");
  EXPECT_EQ(out[1], "Status: - Deploying");
  EXPECT_EQ(count(all(*s.out), "sdr-"), 100u);
  EXPECT_THAT(all(*s.out), HasSubstr("\n\nShowing the first 100 of 250 deployment runs."));
  // The run service is asked once, with the id taken from the fetched group: the group has to be
  // read before its runs.
  EXPECT_EQ(svc.asked, (std::vector<std::pair<std::string, int>>{{"sdg-3", 1}}));
}

TEST(GroupShow, JSONReadsEveryPageAndCountsOutcomes) {
  auto svc = showRuns(250);
  testutil::Streams s;
  jsonDeploymentGroupShowView v(jsonView{s.view(), nullptr}, {});
  ASSERT_TRUE(v.Show(item(showGroup(3)), svc.func()).ok());
  // 250 runs at 100 to a page make three pages of 100, 100 and 50.
  EXPECT_EQ(svc.asked.size(), 3u);
  auto doc = json::Parse(all(*s.out));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->find("deployment_runs")->array().size(), 250u);
  EXPECT_THAT(all(*s.out), HasSubstr("\"summary\":{\"total_runs\":250,\"succeeded\":250,\"failed\":0,\"pending\":0}"));

  // Of these five, failed and abandoned both count as failed, and deploying and pre_deploying both
  // count as pending, which gives 1, 2 and 2.
  const char* states[] = {"succeeded", "failed", "abandoned", "deploying", "pre_deploying"};
  auto mixed = showRuns(5);
  // The array is indexed with i - 1, so the total of mixed must not exceed its five states.
  mixed.make = [&](int i) { return showRun(i, states[i - 1]); };
  testutil::Streams m;
  jsonDeploymentGroupShowView mv(jsonView{m.view(), nullptr}, {});
  ASSERT_TRUE(mv.Show(item(showGroup(3)), mixed.func()).ok());
  EXPECT_THAT(all(*m.out), HasSubstr("\"summary\":{\"total_runs\":5,\"succeeded\":1,\"failed\":2,\"pending\":2}"));
}

TEST(GroupShow, NoRunsAndUnparsableTimes) {
  testutil::Streams s;
  jsonDeploymentGroupShowView v(jsonView{s.view(), nullptr}, {});
  ASSERT_TRUE(v.Show(item(showGroup(3)), showRuns(0).func()).ok());
  // A group without runs has null for the list but still a full summary of zeros, and stack_id is
  // taken from the group's StackConfigurationId.
  EXPECT_EQ(all(*s.out),
            "{\"stack_id\":\"stc-7\",\"deployment_group\":{\"id\":\"sdg-3\",\"name\":\"group-3\",\"status\":"
            "\"succeeded\",\"created_at\":\"2025-01-02T03:04:05Z\",\"updated_at\":\"2025-01-02T03:09:05Z\"},"
            "\"deployment_runs\":null,\"summary\":{\"total_runs\":0,\"succeeded\":0,\"failed\":0,\"pending\":0},"
            "\"format_version\":\"1.0\"}\n");
  testutil::Streams h;
  humanDeploymentGroupShowView hv(humanView{h.view(true), nullptr}, {});
  ASSERT_TRUE(hv.Show(item(showGroup(3)), showRuns(0).func()).ok());
  // Calls the service directly to get an empty page. The collection is held by shared pointer, so
  // it outlives the temporary service that made it.
  DeploymentGroupShowRenderConfig empty{showGroup(3), *showRuns(0)("sdg-3", 1)};
  EXPECT_EQ(empty.Renderer({}).Collection.Label, "Item");

  auto odd = showRuns(1);
  odd.make = [](int i) {
    auto r = showRun(i, "deploying");
    // A time that cannot be parsed does not fail the view; the elapsed cell shows [?s] in both
    // outputs.
    r->CreatedAt = "yesterday";
    return r;
  };
  testutil::Streams j2, h2;
  jsonDeploymentGroupShowView jv(jsonView{j2.view(), nullptr}, {});
  ASSERT_TRUE(jv.Show(item(showGroup(3)), odd.func()).ok());
  EXPECT_THAT(all(*j2.out), HasSubstr("\"elapsed\":\"[?s]\""));
  humanDeploymentGroupShowView hv2(humanView{h2.view(true), nullptr}, {});
  ASSERT_TRUE(hv2.Show(item(showGroup(3)), odd.func()).ok());
  EXPECT_THAT(all(*h2.out), HasSubstr("[?s]"));
}

// ---- deployment run show ----

TEST(RunShow, HumanPageAndJSONCap) {
  testutil::Streams h;
  humanDeploymentRunShowView hv(humanView{h.view(true), nullptr}, {});
  // Needed here because the steps are still running: their elapsed time is now minus created,
  // 03:05:35 less 03:04:05, and would differ on each run with a real clock.
  hv.clock = &fixedClock();
  ASSERT_TRUE(hv.Show(item(showRun(4, "deploying")), steps(2).func()).ok());
  std::string page = all(*h.out);
  EXPECT_THAT(lines(page)[0], "Deployment Run: sdr-4");
  EXPECT_THAT(page, HasSubstr("DEPLOYMENT STEP ID"));
  EXPECT_THAT(page, HasSubstr("OPERATION TYPE"));
  EXPECT_THAT(page, HasSubstr("[1m30s]"));  // running steps count up to now

  auto many = steps(1200);
  testutil::Streams j;
  jsonDeploymentRunShowView jv(jsonView{j.view(), nullptr}, {});
  ASSERT_TRUE(jv.Show(item(showRun(4)), many.func()).ok());
  // 1200 steps would fill twelve pages; reading stops after five, when 500 steps are gathered.
  EXPECT_EQ(many.asked.size(), 5u);
  auto doc = json::Parse(all(*j.out));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->find("deployment_steps")->array().size(), 500u);

  // No steps give null for the list, the same form as for groups and runs.
  auto none = steps(0);
  testutil::Streams n;
  jsonDeploymentRunShowView nv(jsonView{n.view(), nullptr}, {});
  ASSERT_TRUE(nv.Show(item(showRun(4)), none.func()).ok());
  EXPECT_EQ(all(*n.out),
            "{\"deployment_run\":{\"id\":\"sdr-4\",\"status\":\"succeeded\",\"created_at\":\"2025-01-02T03:04:05Z\","
            "\"updated_at\":\"2025-01-02T03:09:05Z\"},\"deployment_steps\":null,\"format_version\":\"1.0\"}\n");
}

// ---- deployment step show ----

std::shared_ptr<client::DeploymentStep> linked(std::string op, std::map<std::string, json::Value> links) {
  // The status is succeeded so that the header rows are the same for every case; the links alone,
  // with the operation type, decide which artifacts are listed.
  auto s = step(5, std::move(op), "succeeded");
  s->Links = std::make_shared<std::map<std::string, json::Value>>(std::move(links));
  return s;
}

// An artifact is listed when its link belongs to the step's own operation and holds a non-empty
// string. The operation type is matched without regard to case, so "Plan" and "APPLY" work, while
// "destroy" lists nothing even with a plan link present.
TEST(StepShow, ArtifactsByOperationTypeAndLinks) {
  struct Case {
    std::string name;
    std::shared_ptr<client::DeploymentStep> step;
    std::vector<std::string> rows;  // after the three header rows
    std::string jsonTail;           // after "deployment_step"
  };
  json::Value url("https://qcp.example/a");
  // The plan case drops the debug log because its link is empty. The apply case lists the
  // description before the debug log, although the map holds them in the opposite, alphabetical
  // order, and ignores the plan link. Numbers and objects as link values are passed over without
  // an error.
  Case cases[] = {
      {"Plan with one link",
       linked("Plan", {{"plan-description", url}, {"plan-debug-log", json::Value("")}}),
       {"Artifacts Available: ", "   - plan-description"},
       ",\"plan_artifacts\":[\"plan-description\"],\"format_version\":\"1.0\"}\n"},
      {"apply with both",
       linked("APPLY", {{"apply-debug-log", url}, {"apply-description", url}, {"plan-description", url}}),
       {"Artifacts Available: ", "   - apply-description", "   - apply-debug-log"},
       ",\"apply_artifacts\":[\"apply-description\",\"apply-debug-log\"],\"format_version\":\"1.0\"}\n"},
      {"number and object values",
       linked("plan", {{"plan-description", json::Value(int64_t{3})},
                       {"plan-debug-log", json::Value(json::Value::Object{{"href", url}})}}),
       {},
       ",\"format_version\":\"1.0\"}\n"},
      {"another operation", linked("destroy", {{"plan-description", url}}), {}, ",\"format_version\":\"1.0\"}\n"},
      {"no links", step(5, "plan", "succeeded"), {}, ",\"format_version\":\"1.0\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::Streams h;
    ASSERT_TRUE(humanDeploymentStepShowView(humanView{h.view(true), nullptr}, {}).Show(item(c.step)).ok());
    auto out = lines(all(*h.out));
    // Three header rows, the artifact rows, and one empty string that lines gives for the text
    // after the final line break.
    ASSERT_EQ(out.size(), 3 + c.rows.size() + 1);  // and the final line break
    // The operation type is shown as it was received; ignoring case affects the matching alone.
    EXPECT_EQ(out[2], "Operation Type: " + c.step->OperationType);
    // Leaves out the three header rows in front and the empty last entry, so what remains is the
    // artifact block or nothing.
    EXPECT_EQ(std::vector<std::string>(out.begin() + 3, out.end() - 1), c.rows);

    testutil::Streams j;
    ASSERT_TRUE(jsonDeploymentStepShowView(jsonView{j.view(), nullptr}, {}).Show(item(c.step)).ok());
    // With no artifacts the key is missing altogether, unlike the lists of runs and steps, which
    // become null.
    EXPECT_TRUE(all(*j.out).ends_with("\"updated_at\":\"2025-01-02T03:09:05Z\"}" + c.jsonTail)) << all(*j.out);
  }
}

TEST(StepShow, EmptyOperationType) {
  // The plan link is there to show that an empty operation type matches no artifacts. The human
  // view keeps the label with nothing after it, and the JSON document has no key for the type.
  auto s = linked("", {{"plan-description", json::Value("https://qcp.example/a")}});
  testutil::Streams h;
  ASSERT_TRUE(humanDeploymentStepShowView(humanView{h.view(true), nullptr}, {}).Show(item(s)).ok());
  EXPECT_THAT(lines(all(*h.out)), ElementsAre("Deployment Step: sds-5", "Status: ✓ Succeeded", "Operation Type: ", ""));
  testutil::Streams j;
  ASSERT_TRUE(jsonDeploymentStepShowView(jsonView{j.view(), nullptr}, {}).Show(item(s)).ok());
  EXPECT_EQ(all(*j.out),
            "{\"deployment_step\":{\"id\":\"sds-5\",\"status\":\"succeeded\",\"created_at\":\"2025-01-02T03:04:05Z\","
            "\"updated_at\":\"2025-01-02T03:09:05Z\"},\"format_version\":\"1.0\"}\n");
}

// ---- watches ----

PageFunc<ConfigurationWatchRenderConfig> configWatchPages(int groups, int failOn = 0) {
  // Captures by value and builds new records on each call, so the function can be kept and called
  // again for refreshes. Ten groups make a page: page 2 of 12 holds groups 11 and 12.
  return [=](const context::Context&, int page) -> errors::Result<ConfigurationWatchRenderConfig> {
    if (page == failOn) return errors::New(kTransportError);
    auto c = std::make_shared<client::DeploymentGroupCollection>();
    for (int i = (page - 1) * 10 + 1; i <= std::min(groups, page * 10); ++i) c->DeploymentGroups.push_back(showGroup(i));
    c->Pagination = pageOf(page, groups, 10);
    return ConfigurationWatchRenderConfig{showConfiguration(), c};
  };
}

PageFunc<DeploymentGroupWatchRenderConfig> groupWatchPages(int runCount, int failOn = 0) {
  return [=](const context::Context&, int page) -> errors::Result<DeploymentGroupWatchRenderConfig> {
    if (page == failOn) return errors::New(kTransportError);
    // A new paged service is made for each call, so what was asked is not recorded; the run
    // collection survives it through its shared pointer.
    return DeploymentGroupWatchRenderConfig{showGroup(2, "deploying"), *showRuns(runCount, 10)("sdg-2", page)};
  };
}

PageFunc<DeploymentRunWatchRenderConfig> runWatchPages(int stepCount, int failOn = 0) {
  return [=](const context::Context&, int page) -> errors::Result<DeploymentRunWatchRenderConfig> {
    if (page == failOn) return errors::New(kTransportError);
    // The three levels of the tree come from one fetch: group, run and the page of steps. Group
    // and run are still deploying, and the steps are running by default.
    return DeploymentRunWatchRenderConfig{showGroup(2, "deploying"), showRun(3, "deploying"),
                                          *steps(stepCount, 10)("sdr-3", page)};
  };
}

// Must be applied before Watch. It returns the same view so that the call can be chained, and both
// v and p have to stay alive until Watch returns.
template <class V>
V& showSeamed(V& v, fakeProgram& p) {
  v.liveTerminal = [](const View&) { return true; };  // a terminal at both ends
  // The fake program takes the place of the real terminal loop: it plays its script and keeps the
  // frames, the interval and whether it was started.
  v.runProgram = p.func();
  v.clock = &fixedClock();
  return v;
}

TEST(Watches, TreesHeadersAndPaging) {
  testutil::Streams s;
  fakeProgram cp;
  // One press of the next-page key gives two frames in all: page 1 from the first fetch and page 2
  // after the key.
  cp.script = {">"};
  humanConfigurationWatchView cv(humanView{s.view(true), nullptr}, {});
  ASSERT_TRUE(showSeamed(cv, cp).Watch({}, configWatchPages(12)).ok());
  EXPECT_EQ(cp.interval, std::chrono::seconds(3));
  ASSERT_EQ(cp.frames.size(), 2u);
  auto first = lines(cp.frames[0]);
  EXPECT_THAT(first[0], HasSubstr("[Configuration Sequence Number: 7]"));
  EXPECT_THAT(first[1], HasSubstr("Configuration:"));
  EXPECT_THAT(first[1], HasSubstr("'stc-7'"));
  EXPECT_THAT(first[2], HasSubstr("  ✓ Deployment Group: 'group-1'"));
  EXPECT_EQ(count(cp.frames[0], "Deployment Group:"), 10u);
  EXPECT_THAT(cp.frames[1], HasSubstr("'group-12'"));
  // The closing quote keeps this from matching 'group-11' or 'group-12', which do belong on page
  // 2.
  EXPECT_THAT(cp.frames[1], Not(HasSubstr("'group-1' ")));

  fakeProgram rp;
  humanDeploymentRunsWatchView rv(humanView{s.view(true), nullptr}, {});
  ASSERT_TRUE(showSeamed(rv, rp).Watch({}, runWatchPages(3)).ok());
  // Each level is indented two more spaces than the one above, and the step row shows the time up
  // to the fake now.
  auto tree = lines(rp.frames[0]);
  EXPECT_THAT(tree[0], HasSubstr("[Configuration Id: stc-7]"));
  EXPECT_THAT(tree[1], HasSubstr("- Deployment Group: 'group-2'"));
  EXPECT_THAT(tree[2], HasSubstr("  - Deployment Run:"));
  EXPECT_THAT(tree[2], HasSubstr("'sdr-3'"));
  EXPECT_THAT(tree[3], HasSubstr("    - Deployment Step:"));
  EXPECT_THAT(tree[3], HasSubstr("[1m30s]"));
  EXPECT_THAT(rp.frames[0], HasSubstr("Press q to quit"));

  fakeProgram gp;
  humanDeploymentGroupWatchView gv(humanView{s.view(true), nullptr}, {});
  // Without runs the tree still has its header and the group row.
  ASSERT_TRUE(showSeamed(gv, gp).Watch({}, groupWatchPages(0)).ok());
  auto gtree = lines(gp.frames[0]);
  EXPECT_THAT(gtree[0], HasSubstr("[Configuration Id: stc-7]"));
  EXPECT_THAT(gtree[1], HasSubstr("Deployment Group: 'group-2'"));
  EXPECT_EQ(all(*s.out), "");  // frames go through the program only
}

// The first fetch takes place inside the program, so the program has been started when it fails,
// but no frame has been drawn. Each view puts its own prefix and a line break before the cause.
TEST(Watches, FirstFetchFailureEndsAtOnceWithTheWrappedError) {
  struct Case {
    std::string name;
    std::function<errors::Error(fakeProgram&)> watch;
    std::string text;
  };
  testutil::Streams s;
  Case cases[] = {
      {"configuration",
       [&](fakeProgram& p) {
         humanConfigurationWatchView v(humanView{s.view(true), nullptr}, {});
         return showSeamed(v, p).Watch({}, configWatchPages(1, 1));
       },
       "error fetching configuration watch config:\n "},
      {"group",
       [&](fakeProgram& p) {
         humanDeploymentGroupWatchView v(humanView{s.view(true), nullptr}, {});
         return showSeamed(v, p).Watch({}, groupWatchPages(1, 1));
       },
       "error fetching deployment group watch config:\n "},
      {"run",
       [&](fakeProgram& p) {
         humanDeploymentRunsWatchView v(humanView{s.view(true), nullptr}, {});
         return showSeamed(v, p).Watch({}, runWatchPages(1, 1));
       },
       "error fetching deployment run watch config:\n "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeProgram p;
    // The script offers a refresh that must not be reached, because the failed first fetch already
    // ended the watch.
    p.script = {"tick"};
    errors::Error err = c.watch(p);
    EXPECT_TRUE(p.started);
    EXPECT_TRUE(p.frames.empty());
    EXPECT_EQ(err.Text(), c.text + kTransportError);
  }
  // A refresh that fails ends the watch the same way.
  fakeProgram p;
  // Twelve steps make two pages. Page 1 is drawn, the next-page key asks for page 2, and its
  // failure ends the watch with that one frame and before the tick.
  p.script = {">", "tick"};
  humanDeploymentRunsWatchView v(humanView{s.view(true), nullptr}, {});
  EXPECT_EQ(showSeamed(v, p).Watch({}, runWatchPages(12, 2)).Text(),
            std::string("error fetching deployment run watch config:\n ") + kTransportError);
  EXPECT_EQ(p.frames.size(), 1u);
}

TEST(Watches, DiagnosticsBeforeTheProgram) {
  // The configuration watch: Diags on standard output and its own error.
  {
    testutil::Streams s;
    humanConfigurationWatchView v(humanView{s.view(true), nullptr}, {});
    // Two errors still give one failure line and one returned error. The line goes to standard
    // output here, while the Diags of the show views write theirs to standard error.
    EXPECT_EQ(v.Diags(showDiags({diagnostics::Error, diagnostics::Error})).Text(), "failed to watch configuration");
    EXPECT_EQ(count(all(*s.out), "Failure! Could not watch configuration\n"), 1u);
    EXPECT_THAT(all(*s.err), Not(HasSubstr("Could not watch")));
    EXPECT_TRUE(v.Diags(showDiags({diagnostics::Warning})).ok());
  }
  struct Case {
    std::string name;
    std::function<errors::Error(testutil::Streams&, fakeProgram&, const diagnostics::Diagnostics&)> watch;
    std::string failure;
  };
  // These two views take the diagnostics through Watch itself. An error among them is printed and
  // stops the watch before the program starts; a warning is printed and the watch goes on.
  Case cases[] = {
      {"group",
       [](auto& s, auto& p, auto& d) {
         humanDeploymentGroupWatchView v(humanView{s.view(true), nullptr}, {});
         return showSeamed(v, p).Watch(d, groupWatchPages(1));
       },
       "[red][bold]Failure![reset] Could not watch deployment group"},
      {"run",
       [](auto& s, auto& p, auto& d) {
         humanDeploymentRunsWatchView v(humanView{s.view(true), nullptr}, {});
         return showSeamed(v, p).Watch(d, runWatchPages(1));
       },
       "[red][bold]Failure![reset] Could not watch deployment run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::Streams s;
    fakeProgram p;
    // The returned text still has its colour markup in brackets, although the view itself has
    // colour off, so a caller that prints it has to resolve the markup.
    EXPECT_EQ(c.watch(s, p, showDiags({diagnostics::Error})).Text(), c.failure);
    EXPECT_FALSE(p.started);
    EXPECT_THAT(all(*s.err), HasSubstr("Problem 1"));

    testutil::Streams w;
    fakeProgram q;
    EXPECT_TRUE(c.watch(w, q, showDiags({diagnostics::Warning})).ok());
    EXPECT_TRUE(q.started);
    EXPECT_THAT(all(*w.err), HasSubstr("Problem 1"));
  }
}

TEST(Watches, ProgramFailures) {
  testutil::Streams s;
  fakeProgram p;
  // The same failing program serves all three views. The run watch puts "Error running program: "
  // before the cause; the group and configuration watches return it unchanged.
  p.fails = errors::New("could not set up the terminal: not a tty");
  humanDeploymentRunsWatchView rv(humanView{s.view(true), nullptr}, {});
  EXPECT_EQ(showSeamed(rv, p).Watch({}, runWatchPages(1)).Text(),
            "Error running program: could not set up the terminal: not a tty");
  humanDeploymentGroupWatchView gv(humanView{s.view(true), nullptr}, {});
  EXPECT_EQ(showSeamed(gv, p).Watch({}, groupWatchPages(1)).Text(), "could not set up the terminal: not a tty");
  humanConfigurationWatchView cv(humanView{s.view(true), nullptr}, {});
  EXPECT_EQ(showSeamed(cv, p).Watch({}, configWatchPages(1)).Text(), "could not set up the terminal: not a tty");
}

// ---- artifacts ----

TEST(Artifacts, TheBytesAsReceivedWithNothingAddedInEitherColourMode) {
  // Holds what a text writer might alter: colour markup, a Windows line end, a lone carriage
  // return, escape sequences and a last line without a line break. The artifact view must pass
  // these through, unlike the other views, which make control bytes visible.
  const std::string body = "Plan: [bold]2 to add[reset]\r\nlone\rreturn\x1b]0;owned\x07 \x1b[31mred\n\tlast, no line end";
  for (bool noColor : {false, true}) {
    testutil::Streams s;
    auto v = NewDeploymentStepArtifactsView(s.view(noColor), nullptr, {});
    ASSERT_TRUE(v->Show([&]() -> errors::Result<std::string> { return body; }).ok());
    // Compared byte for byte, so resolving the markup or adding a final line break would fail the
    // test, with colour on or off.
    EXPECT_EQ(all(*s.out), body) << noColor;
    EXPECT_EQ(all(*s.err), "");
  }
}

}  // namespace
}  // namespace format
