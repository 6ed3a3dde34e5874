// The frame of the service commands in process, on a mock of the service
// client: the target rules, the action and watch shapes, and the live stack
// list driven by a stand-in for the terminal program.
#include "commands/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/harness_test_util.h"
#include "internal/client/client_mock_test_util.h"
#include "internal/format/live_test_util.h"

namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Return;
using ::testing::StrictMock;

using client::testutil::MockClient;

// The rules' summaries are compared whole with these two texts, so a change of wording in a rule
// has to be made here as well.
const char kInsufficientStack[] = "Insufficient arguments to resolve target stack";
const char kInsufficientGroup[] = "Insufficient arguments to resolve target deployment group";

// An empty org, project or stack stands for a name that was not given. The context shares the
// caller's mock, so expectations may be set on it before or after this call.
commands::ExecutionContext contextOf(std::shared_ptr<client::Client> c, std::string org, std::string project,
                                     std::string stack) {
  return commands::NewExecutionContext(context::Context::Background(), std::move(c), std::move(org), std::move(project),
                                       std::move(stack));
}

// Flattens the diagnostics to their summaries in order, so that one comparison checks both how
// many there are and which comes first.
std::vector<std::string> summaries(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary());
  return out;
}

TEST(TargetRules, AnIdFlagIsUsedUnchangedAndNothingIsResolved) {
  auto c = std::make_shared<StrictMock<MockClient>>();  // any call fails the test
  auto ec = contextOf(c, "org", "prj", "web");
  // All three names are set here, so a rule that preferred the names to the id would call the
  // strict mock and fail.
  EXPECT_EQ(commands::stackTarget(ec, "st-9").id, "st-9");
  EXPECT_EQ(commands::configurationTarget(ec, "stc-9").id, "stc-9");
  // With both flags given the id wins: the name is never looked up, and no diagnostic tells of it.
  auto g = commands::deploymentGroupTarget(ec, "sdg-9", "ignored");
  EXPECT_EQ(g.id, "sdg-9");
  EXPECT_TRUE(g.diags.empty());
}

TEST(TargetRules, WithoutIdOrNamesEachRuleSaysWhatIsMissing) {
  // No call is expected here either: with the names empty, the rules have to give their errors
  // before they reach the service. That includes the resolver which the group rule still asks.
  auto c = std::make_shared<StrictMock<MockClient>>();
  auto ec = contextOf(c, "", "", "");
  struct row {
    commands::Target target;
    std::vector<std::string> summaries;
    std::string firstDetail;
  };
  // The rules run while this table is built, so the loop below only compares targets that are
  // already finished.
  const std::vector<row> rows = {
      {commands::stackTarget(ec, ""),
       {kInsufficientStack},
       "Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided."},
      {commands::configurationTarget(ec, ""),
       {"Insufficient arguments to resolve target stack configuration"},
       "Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be "
       "provided."},
      // The group rule still asks the resolver, whose missing names come second.
      {commands::deploymentGroupTarget(ec, "", ""),
       {kInsufficientGroup, "Failed to resolve deployment group"},
       "Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with the args "
       "-organization-name, -project-name, and -stack-name must be provided."},
      {commands::singleIdTarget("", "-deployment-run-id", "Please provide it."),
       {"Missing required flag `-deployment-run-id`"},
       "Please provide it."},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(summaries(r.target.diags), r.summaries);
    EXPECT_TRUE(r.target.id.empty());
    // Stops the test on an empty list, since the next two lines index the first diagnostic.
    ASSERT_FALSE(r.target.diags.empty());
    // Only the first detail is compared. The group rule's second diagnostic is checked by its
    // summary alone.
    EXPECT_EQ(r.target.diags[0]->Detail(), r.firstDetail);
    EXPECT_EQ(r.target.diags[0]->Severity(), diagnostics::Error);
  }
}

TEST(TargetRules, NamesAreResolvedAndTheResolversDiagnosticIsKept) {
  auto c = std::make_shared<StrictMock<MockClient>>();
  auto project = std::make_shared<client::Project>(client::Project{.Id = "prj-1", .Name = "prj"});
  // The two results are used up in order: the first stackTarget below gets the project, the second
  // gets "boom". Swapping those calls, or adding a third, breaks the test.
  EXPECT_CALL(*c, GetProjectByName(_, "prj", "org"))
      .WillOnce(Return(errors::Result<std::shared_ptr<const client::Project>>(project)))
      .WillOnce(Return(errors::Result<std::shared_ptr<const client::Project>>(errors::New("boom"))));
  auto stack = std::make_shared<client::Stack>();
  stack->Id = "st-1";
  stack->Name = "web";
  // The stack is looked up by the project's id "prj-1", not by its name "prj", so the project has
  // to be resolved first. A single call is expected, which also proves that a failed project
  // lookup ends the resolving before the stack is asked for.
  EXPECT_CALL(*c, GetStackByName(_, "org", "prj-1", "web"))
      .WillOnce(Return(errors::Result<std::shared_ptr<const client::Stack>>(stack)));
  auto ec = contextOf(c, "org", "prj", "web");

  commands::Target ok = commands::stackTarget(ec, "");
  EXPECT_EQ(ok.id, "st-1");
  EXPECT_TRUE(ok.diags.empty());

  commands::Target failed = commands::stackTarget(ec, "");
  EXPECT_EQ(failed.id, "");
  EXPECT_EQ(summaries(failed.diags), std::vector<std::string>{"Failed to resolve stack"});
  // The detail carries the names as given and the service's own error text at its end.
  EXPECT_EQ(failed.diags[0]->Detail(), "Failed to get project 'prj' in organization 'org': boom");
}

TEST(Shapes, TheActionShapeStopsAtTheFirstViewErrorAndReportsTheServiceFailure) {
  struct row {
    std::string what;
    // The first three are what the steps of the same name return. The fourth is returned by
    // whichever of failure and success runs, so one row can make the last view step fail as well.
    errors::Error diags, inProgress, call, result;
    int code;
    std::vector<std::string> steps;
    std::string err;
  };
  // The shape's two kinds of error go different ways. In "service failure" the call's error
  // reaches only the failure step and standard error stays empty. In "failure view" that step gets
  // "boom", but its own error "encode" is what ends up on standard error. Both end with 1.
  const std::vector<row> rows = {
      {"success", {}, {}, {}, {}, 0, {"diags", "progress", "call", "success"}, ""},
      {"service failure", {}, {}, errors::New("unauthorized"), {}, 1,
       {"diags", "progress", "call", "failure unauthorized"}, ""},
      {"diagnostics", errors::New("failed to cancel deployment run"), {}, {}, {}, 1, {"diags"},
       "failed to cancel deployment run\n"},
      {"in progress", {}, errors::New("marshal"), {}, {}, 1, {"diags", "progress"}, "marshal\n"},
      {"failure view", {}, {}, errors::New("boom"), errors::New("encode"), 1,
       {"diags", "progress", "call", "failure boom"}, "encode\n"},
  };
  for (const auto& r : rows) {
    auto errW = std::make_shared<commands::testutil::Messages>();
    auto basic = std::make_shared<format::BasicUi>();
    basic->Writer = std::make_shared<commands::testutil::Messages>();
    // The error stream gets a buffer of its own, so that the comparison with the row's err sees
    // nothing that went to the normal output.
    basic->ErrorWriter = errW;
    auto view = format::NewView(basic, markup::Colorize{.Disable = true});
    std::vector<std::string> steps;
    // Each step notes its name before it returns the row's error, so the step that fails is still
    // the last one in the list. The failure step notes its argument too, which shows that the
    // service's text arrives unchanged.
    commands::ActionSteps s{
        .diags = [&] { steps.push_back("diags"); return r.diags; },
        .inProgress = [&] { steps.push_back("progress"); return r.inProgress; },
        .call = [&] { steps.push_back("call"); return r.call; },
        .failure = [&](const std::string& e) { steps.push_back("failure " + e); return r.result; },
        .success = [&] { steps.push_back("success"); return r.result; },
    };
    EXPECT_EQ(commands::actionShape(*view, s), r.code) << r.what;
    EXPECT_EQ(steps, r.steps) << r.what;
    EXPECT_EQ(errW->joined(), r.err) << r.what;
  }
}

// ---- the live stack list ----

std::shared_ptr<const client::StackCollection> stackPage(int page, int total, const std::string& prefix) {
  auto c = std::make_shared<client::StackCollection>();
  // Ids are counted from 1 over all pages. With a total of 21, page 1 runs from 1 to 20, page 2
  // from 21 to min(21, 40) = 21, and page 3 would start at 41 and stay empty.
  for (int i = (page - 1) * 20 + 1; i <= std::min(total, page * 20); ++i) {
    auto s = std::make_shared<client::Stack>();
    s->Id = "st-" + std::to_string(i);
    s->Name = prefix + std::to_string(i);
    c->Stacks.push_back(s);
  }
  c->Pagination = format::testutil::pageOf(page, total, 20);
  return c;
}

using StackPage = errors::Result<std::shared_ptr<const client::StackCollection>>;

struct liveRun {
  // The start value differs from the 0 and 1 that the tests expect, so a code that was never set
  // can't pass for a result.
  int code = -1;
  std::string out, err;
};

// The list command on a Meta of its own: its view's live program is the
// stand-in, which plays script.
liveRun runList(const std::shared_ptr<MockClient>& c, format::testutil::fakeProgram& program,
                std::vector<std::string> args) {
  auto out = std::make_shared<commands::testutil::Messages>();
  auto err = std::make_shared<commands::testutil::Messages>();
  auto parsed = commands::InitFlags({"-no-color"});
  auto meta = commands::NewMeta(context::Context::Background(), {}, out, err, std::move(parsed.Flags));
  meta->ZVEClient = c;
  // Only the organization is named, which is why the tests expect ListStacks with an empty
  // project.
  meta->CommandContext = contextOf(c, "org", "", "");
  // The seams have to be in place before Run, because the command body copies meta.Live into its
  // view. The caller keeps program and reads its frames afterwards.
  meta->Live.runProgram = program.func();
  meta->Live.liveTerminal = [](const format::View&) { return true; };  // a terminal at both ends
  auto cmd = meta->List();
  EXPECT_TRUE(cmd.ok());
  liveRun r;
  r.code = (*cmd)->Run(std::move(args));
  r.out = out->joined();
  r.err = err->joined();
  return r;
}

TEST(LiveList, TheShownPageIsFetchedAgainOnEachRefreshAndOnPaging) {
  auto c = std::make_shared<StrictMock<MockClient>>();
  {
    ::testing::InSequence order;
    // The view reads page 1 to choose between a table and the live list,
    // then the live list starts on it.
    EXPECT_CALL(*c, ListStacks(_, "org", "", 1, 20))
        .Times(2)
        .WillRepeatedly(Return(StackPage(stackPage(1, 21, "old-"))));
    // The service changed before the refresh.
    EXPECT_CALL(*c, ListStacks(_, "org", "", 1, 20)).WillOnce(Return(StackPage(stackPage(1, 21, "new-"))));
    // Page 2 of 21 stacks at 20 a page holds one stack, the "new-21" looked for in the last frame.
    EXPECT_CALL(*c, ListStacks(_, "org", "", 2, 20)).WillOnce(Return(StackPage(stackPage(2, 21, "new-"))));
  }
  format::testutil::fakeProgram program;
  // "tick" stands for one refresh and ">" for a step to the next page. With the opening frame that
  // makes the three frames counted below.
  program.script = {"tick", ">"};
  liveRun r = runList(c, program, {});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(program.interval, std::chrono::seconds(10));
  ASSERT_EQ(program.frames.size(), 3u);
  // Number 20 is the last stack of page 1, so the prefix in front of it tells which read of that
  // page the frame shows.
  EXPECT_THAT(program.frames[0], HasSubstr("old-20"));
  EXPECT_THAT(program.frames[1], HasSubstr("new-20"));
  EXPECT_THAT(program.frames[2], HasSubstr("new-21"));
  // The list was drawn only through the program's frames; nothing was left on the normal output.
  EXPECT_EQ(r.out, "");
}

TEST(LiveList, AFailedRefreshEndsTheListAsAFailure) {
  // The first read reports 21 stacks, more than one page, so the view chooses the live list. The
  // next read fails, and the strict mock allows no further one.
  auto c = std::make_shared<StrictMock<MockClient>>();
  EXPECT_CALL(*c, ListStacks(_, "org", "", 1, 20))
      .WillOnce(Return(StackPage(stackPage(1, 21, "s-"))))
      .WillOnce(Return(StackPage(errors::New("failed to list stacks: boom"))));
  format::testutil::fakeProgram program;
  program.script = {"tick"};
  liveRun r = runList(c, program, {});
  EXPECT_EQ(r.code, 1);
  // The three texts are looked for one by one, so the test fixes neither their order nor what
  // stands between them.
  EXPECT_THAT(r.err, HasSubstr("Failed to list stacks"));
  EXPECT_THAT(r.err, HasSubstr("Error: error fetching stacks list config:\n failed to list stacks: boom"));
  EXPECT_THAT(r.err, HasSubstr("Failure! Could not list stacks"));
}

TEST(LiveList, OnePageIsATableWithoutTheLiveProgram) {
  auto c = std::make_shared<StrictMock<MockClient>>();
  // Three stacks fit on one page of 20. The single expected call shows that the page read to make
  // the choice is also the one the table prints, without a second request.
  EXPECT_CALL(*c, ListStacks(_, "org", "", 1, 20)).WillOnce(Return(StackPage(stackPage(1, 3, "s-"))));
  format::testutil::fakeProgram program;
  liveRun r = runList(c, program, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(program.started);
  EXPECT_THAT(r.out, HasSubstr("s-3"));
}

}  // namespace
