/*
 * Checks the client's records from three sides: how status strings classify and display, what a
 * record shows as a row item, and how the New... functions turn service records into client ones.
 * The status checks are table driven: a row's kind picks the concrete type, and one test body
 * compares its answers with the row. Item and collection tests fill client records by hand, while
 * constructor tests start from zve records, one of them decoded from a JSON:API document. The
 * tests share helpers but no mutable state, so their order does not matter.
 */
#include "internal/client/records.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/zve/jsonapi/jsonapi.h"

namespace client {
namespace {

// One row per status value of every type, plus values outside every set.
struct statusCase {
  // A spelling other than the first three falls through to the configuration type in make, so a
  // mistyped kind tests the wrong class instead of stopping.
  std::string kind;  // "step", "run", "group", "config"
  std::string value;
  // Rows fill these by position, and swapping two still compiles. {"step", "failed", false, false,
  // true, true} means not good, not neutral, bad and final.
  bool good, neutral, bad, final;
  std::string display;
};

// Returns the status behind the common base, so one test body can question all four types alike.
std::unique_ptr<ItemStatus> make(const statusCase& c) {
  if (c.kind == "step") return std::make_unique<DeploymentStepStatus>(c.value);
  if (c.kind == "run") return std::make_unique<DeploymentRunStatus>(c.value);
  if (c.kind == "group") return std::make_unique<DeploymentGroupStatus>(c.value);
  return std::make_unique<ConfigurationStatus>(c.value);
}

// Picks the type by kind a second time, because IsNeutral is asked of the concrete class and make
// has already reduced that to the base. For a "config" row the result is fixed, so the comparison
// only checks that the row says false.
bool neutral(const statusCase& c) {
  if (c.kind == "step") return DeploymentStepStatus(c.value).IsNeutral();
  if (c.kind == "run") return DeploymentRunStatus(c.value).IsNeutral();
  if (c.kind == "group") return DeploymentGroupStatus(c.value).IsNeutral();
  return false;  // configurations have no neutral set
}

// Holds no state; TEST_P needs a fixture class that carries the parameter type.
class StatusTable : public ::testing::TestWithParam<statusCase> {};

// Runs once per row. The checks are EXPECT rather than ASSERT, so one run reports every answer
// that differs for a row. A value may belong to none of the four sets: "canceled" gives false
// throughout and still has a display text.
TEST_P(StatusTable, ClassifiesAndDisplays) {
  const statusCase& c = GetParam();
  auto s = make(c);
  EXPECT_EQ(s->IsGood(), c.good);
  EXPECT_EQ(neutral(c), c.neutral);
  EXPECT_EQ(s->IsBad(), c.bad);
  EXPECT_EQ(s->IsFinal(), c.final);
  EXPECT_EQ(s->ToString(), c.display);
  // Every final value is good or bad, and nothing is neutral and final.
  if (c.final) {
    // This looks at the row, not the object. The comparisons above tie the two together, so the
    // rule still catches a table and an implementation that were changed alike but break it.
    EXPECT_TRUE(c.good || c.bad);
  }
  EXPECT_FALSE(c.neutral && c.final);
}

// The usual display text turns "_" into a space and capitalises the words, as in
// "pending_capacity" to "Pending Capacity". Some run values are shortened instead:
// "acquiring_state_lock" drops a word, and both values ending in "_pending_operator" show just
// "Pending Operator". An empty value belongs to no set and displays as empty text. A new status
// value needs its own row here to be covered.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTable,
    ::testing::Values(
        statusCase{"step", "blocked", false, true, false, false, "Blocked"},
        statusCase{"step", "abandoned", false, false, true, true, "Abandoned"},
        statusCase{"step", "queued", false, true, false, false, "Queued"},
        statusCase{"step", "running", false, true, false, false, "Running"},
        statusCase{"step", "pending_operator", false, true, false, false, "Pending Operator"},
        statusCase{"step", "succeeded", true, false, false, true, "Succeeded"},
        statusCase{"step", "failed", false, false, true, true, "Failed"},
        statusCase{"step", "completed", true, false, false, true, "Completed"},
        statusCase{"step", "canceled", false, false, false, false, "Canceled"},
        statusCase{"step", "", false, false, false, false, ""},
        statusCase{"step", "Failed", false, false, false, false, "Failed"},  // case-sensitive sets
        statusCase{"run", "pre_deploying", false, true, false, false, "Pre Deploying"},
        statusCase{"run", "pre_deploying_pending_operator", false, true, false, false, "Pending Operator"},
        statusCase{"run", "acquiring_state_lock", false, true, false, false, "Acquiring Lock"},
        statusCase{"run", "pending_capacity", false, true, false, false, "Pending Capacity"},
        statusCase{"run", "deploying", false, true, false, false, "Deploying"},
        statusCase{"run", "deploying_pending_operator", false, true, false, false, "Pending Operator"},
        statusCase{"run", "succeeded", true, false, false, true, "Succeeded"},
        statusCase{"run", "failed", false, false, true, true, "Failed"},
        statusCase{"run", "abandoned", false, false, true, true, "Abandoned"},
        statusCase{"run", "canceled", false, false, false, false, "Canceled"},
        statusCase{"run", "", false, false, false, false, ""},
        statusCase{"group", "pending", false, true, false, false, "Pending"},
        statusCase{"group", "pre_deploying", false, true, false, false, "Pre Deploying"},
        statusCase{"group", "deploying", false, true, false, false, "Deploying"},
        statusCase{"group", "succeeded", true, false, false, true, "Succeeded"},
        statusCase{"group", "failed", false, false, true, true, "Failed"},
        statusCase{"group", "abandoned", false, false, true, true, "Abandoned"},
        statusCase{"group", "canceled", false, false, false, false, "Canceled"},
        statusCase{"group", "", false, false, false, false, ""},
        statusCase{"config", "completed", true, false, false, true, "Completed"},
        statusCase{"config", "failed", false, false, true, true, "Failed"},
        statusCase{"config", "pending", false, false, false, false, "Pending"},
        statusCase{"config", "pre_deploying", false, false, false, false, "Pre_deploying"},  // "_" stays
        statusCase{"config", "canceled", false, false, false, false, "Canceled"},
        statusCase{"config", "", false, false, false, false, ""}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so the empty value
      // gets a word to make the name readable.
      std::string v = info.param.value.empty() ? "empty" : info.param.value;
      // The index keeps names unique even if a kind and value are repeated: the first row is
      // step_blocked_0 and the empty step value is step_empty_9.
      return info.param.kind + "_" + v + "_" + std::to_string(info.index);
    });

TEST(Statuses, LongestDisplayTexts) {
  // Lengths count the display text, not the raw value: "pre_deploying_pending_operator" has 30
  // characters but shows as the 16 of "Pending Operator".
  EXPECT_EQ(LongestStepStatusLength(), 16u);   // Pending Operator
  EXPECT_EQ(LongestRunStatusLength(), 16u);    // Pending Operator, Pending Capacity
  EXPECT_EQ(LongestGroupStatusLength(), 13u);  // Pre Deploying
  // The overall figure is the largest of the lengths: 16, 16 and 13 give 16.
  EXPECT_EQ(LongestStatusLength(), 16u);
  // "x" is in no status set, which shows that the label depends on the type and not on the value.
  EXPECT_EQ(DeploymentStepStatus("x").Label(), "Deployment Step");
  EXPECT_EQ(DeploymentRunStatus("x").Label(), "Deployment Run");
  EXPECT_EQ(DeploymentGroupStatus("x").Label(), "Deployment Group");
}

// The two id columns differ by type. A stack or group is identified by its name and a
// configuration by its id, while a configuration's external id is its sequence number as text, so
// 7 becomes "7". Runs and steps use their id for both.
TEST(Items, WhatEachRecordShowsInARow) {
  Stack stack;
  stack.Id = "st-1";
  stack.Name = "network";
  Configuration cfg;
  cfg.Id = "stc-9";
  cfg.SequenceNumber = 7;
  cfg.Status = ConfigurationStatus("completed");
  DeploymentGroup group;
  group.Id = "sdg-1";
  group.Name = "production";
  // A group holds its status through a pointer, whereas the configuration and step take theirs by
  // value.
  group.Status = std::make_shared<DeploymentGroupStatus>("failed");
  DeploymentRun run;
  // The status is left unset on purpose: the run must still return a status object, one whose text
  // is empty.
  run.Id = "sdr-1";
  DeploymentStep step;
  step.Id = "sds-1";
  step.Status = DeploymentStepStatus("running");

  struct row {
    // A reference, not a copy, so that the loop can recognise the stack by its address. The
    // records are declared before the loop and outlive its rows.
    const StackItem& item;
    std::string external, identifier, label, status;
  };
  for (const row& r : {row{stack, "st-1", "network", "Stack", ""}, row{cfg, "7", "stc-9", "Configuration", "Completed"},
                       row{group, "sdg-1", "production", "Deployment Group", "Failed"},
                       row{run, "sdr-1", "sdr-1", "Deployment Run", ""},
                       row{step, "sds-1", "sds-1", "Deployment Step", "Running"}}) {
    EXPECT_EQ(r.item.ExternalId(), r.external);
    EXPECT_EQ(r.item.Identifer(), r.identifier);
    EXPECT_EQ(r.item.Label(), r.label);
    // Having no status at all differs from having an empty one: the stack returns null, while the
    // run returns an object that displays "".
    if (&r.item == &stack) {
      EXPECT_EQ(r.item.ItemStatus(), nullptr);
    } else {
      // ASSERT ends the test here, before the next line would dereference a null pointer.
      ASSERT_NE(r.item.ItemStatus(), nullptr);
      EXPECT_EQ(r.item.ItemStatus()->ToString(), r.status);
    }
  }
}

// CreatedAt feeds the lower limit and UpdatedAt the upper one, each parsed on its own, so
// unreadable text in one leaves the other intact.
TEST(Items, TimestampsParseRFC3339AndLeaveOthersAbsent) {
  DeploymentRun run;
  run.CreatedAt = "2024-05-01T12:30:45+02:00";
  run.UpdatedAt = "yesterday";
  Timestamps ts = run.Timestamps();
  ASSERT_TRUE(ts.LowerLimit.has_value());
  // The two-hour offset is taken off for the UTC text: 12:30:45+02:00 becomes 10:30:45Z.
  EXPECT_EQ(ts.LowerLimit->String(), "2024-05-01T10:30:45Z");
  EXPECT_FALSE(ts.UpperLimit.has_value());
  run.UpdatedAt = "0001-01-01T00:00:00Z";  // what an unset service time reads as
  EXPECT_FALSE(run.Timestamps().UpperLimit.has_value());  // no time, not one of the year 1
  EXPECT_FALSE(Stack{}.Timestamps().LowerLimit.has_value());
}

TEST(Collections, RowsInOrderWithoutAbsentEntries) {
  auto a = std::make_shared<DeploymentRun>();
  a->Id = "a";
  auto b = std::make_shared<DeploymentRun>();
  b->Id = "b";
  DeploymentRunCollection runs;
  // The null in the middle shows that ToStackItems closes the gap: three entries give two items,
  // with "b" moving to index 1.
  runs.Runs = {a, nullptr, b};
  auto items = runs.ToStackItems();
  // Must be an ASSERT, since the lines below index into the vector.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->Identifer(), "a");
  EXPECT_EQ(items[1]->Identifer(), "b");
  // Fresh paging values mean no neighbouring page in either direction; setting a page number is
  // enough to turn the answer to true, as 1 does for the previous page.
  EXPECT_FALSE(runs.Pagination.HasNextPage());
  EXPECT_FALSE(runs.Pagination.HasPrevPage());
  runs.Pagination.NextPage = 3;
  runs.Pagination.PrevPage = 1;
  EXPECT_TRUE(runs.Pagination.HasNextPage());
  EXPECT_TRUE(runs.Pagination.HasPrevPage());
}

// ---- constructors ----

moment::Time rfc3339(const std::string& text) {
  auto t = moment::ParseRFC3339(text);
  EXPECT_TRUE(t.ok()) << text;
  // A text that fails to parse marks the calling test as failed but does not end it, so a default
  // time is returned instead of reading a value that is not there.
  return t.ok() ? *t : moment::Time();
}

// The fraction is cut off, not rounded: 12:30:00.987 stays at second 00. The offset is kept as
// given, except that +00:00 is written as Z.
TEST(Constructors, TimesToTheSecondInTheServicesOffset) {
  struct row {
    std::string service;  // "" leaves the time unset
    std::string text;
  };
  for (const row& r : {row{"2024-05-01T12:30:00.987+02:00", "2024-05-01T12:30:00+02:00"},
                       row{"2024-05-01T12:30:00+00:00", "2024-05-01T12:30:00Z"},
                       row{"2024-05-01T12:30:00.5-05:30", "2024-05-01T12:30:00-05:30"},
                       row{"", "0001-01-01T00:00:00Z"}}) {
    zve::StackDeploymentRun run;
    // An empty text would fail inside rfc3339, so CreatedAt keeps its default, which is the unset
    // time this row is about.
    if (!r.service.empty()) run.CreatedAt = rfc3339(r.service);
    auto got = NewDeploymentRun(run);
    EXPECT_EQ(got->CreatedAt, r.text) << r.service;
    // No row sets UpdatedAt, so it must come out as the year 1 text each time.
    EXPECT_EQ(got->UpdatedAt, "0001-01-01T00:00:00Z");
    if (r.service.empty()) {  // the time the service left out is no time
      EXPECT_FALSE(got->Timestamps().LowerLimit.has_value());
      continue;
    }
    // The text reads back as the same second.
    ASSERT_TRUE(got->Timestamps().LowerLimit.has_value()) << r.service;
    // Compared in whole seconds because the text has lost the fraction that run.CreatedAt may
    // still hold.
    EXPECT_EQ(got->Timestamps().LowerLimit->UnixSeconds(), run.CreatedAt.UnixSeconds());
  }
}

TEST(Constructors, StackWithItsProjectAndLatestConfiguration) {
  zve::Stack s;
  s.ID = "st-1";
  s.Name = "web";
  // Filled in so that the empty Description expected below proves NewStack does not carry it over.
  s.Description = "ignored";
  s.WorkingDirectory = "infra";
  s.Project = std::make_shared<zve::Project>(zve::Project{.ID = "prj-1", .Name = "platform"});
  s.LatestStackConfiguration = std::make_shared<zve::StackConfiguration>();
  s.LatestStackConfiguration->ID = "stc-9";
  s.LatestStackConfiguration->SequenceNumber = 7;
  s.LatestStackConfiguration->Status = zve::StackConfigurationStatus("completed");
  auto got = NewStack(s);
  EXPECT_EQ(got->Id, "st-1");
  EXPECT_EQ(got->Name, "web");
  EXPECT_EQ(got->Description, "");
  EXPECT_EQ(got->WorkingDirectory, "infra");
  ASSERT_NE(got->Project, nullptr);
  EXPECT_EQ(got->Project->Id, "prj-1");
  EXPECT_EQ(got->Project->Name, "platform");
  ASSERT_NE(got->LatestStackConfiguration, nullptr);
  // Reaching "7" through ExternalId shows that the nested configuration became a full client
  // record with its sequence number, not just an id.
  EXPECT_EQ(got->LatestStackConfiguration->ExternalId(), "7");
  EXPECT_TRUE(got->LatestStackConfiguration->Status.IsGood());

  // Relations the service left out stay absent, and so do their ids.
  auto bare = NewStack(zve::Stack{});
  EXPECT_EQ(bare->Project, nullptr);
  EXPECT_EQ(bare->LatestStackConfiguration, nullptr);
  // These two relations are reduced to an id string, so absence shows as "" here rather than as a
  // null pointer.
  EXPECT_EQ(NewDeploymentGroup(zve::StackDeploymentGroup{})->StackConfigurationId, "");
  EXPECT_EQ(NewDeploymentRun(zve::StackDeploymentRun{})->DeploymentGroupId, "");
}

// Decoded from the service's document, so the included ingress record is
// the one the relation names.
TEST(Constructors, IngressAttributesCarryTheRepositoryIdentifier) {
  // The relationship holds just a type and an id; the attributes sit under "included" and are
  // matched by the pair "ingress-attributes" and "ia-1". If the two ids differed, the attributes
  // would not belong to this relation.
  const std::string doc =
      R"({"data":{"type":"stack-configurations","id":"stc-1","attributes":{"status":"completed",)"
      R"("sequence-number":3,"speculative":true},)"
      R"("relationships":{"ingress-attributes":{"data":{"type":"ingress-attributes","id":"ia-1"}}}},)"
      R"("included":[{"type":"ingress-attributes","id":"ia-1","attributes":{"identifier":"org/repo",)"
      R"("branch":"main","commit-sha":"abc","commit-message":"m","commit-url":"https://x/c",)"
      R"("on-default-branch":true,"is-pull-request":true,"pull-request-body":"b","sender-username":"u"}}]})";
  zve::StackConfiguration c;
  ASSERT_TRUE(jsonapi::UnmarshalPayload(doc, &c).ok());
  auto got = NewConfiguration(c);
  EXPECT_EQ(got->Id, "stc-1");
  EXPECT_EQ(got->SequenceNumber, 3);
  EXPECT_TRUE(got->Speculative);
  ASSERT_NE(got->IngressAttributes, nullptr);
  const IngressAttributes& ia = *got->IngressAttributes;
  // The client's Id comes from the "identifier" attribute, "org/repo", and not from the resource
  // id "ia-1".
  EXPECT_EQ(ia.Id, "org/repo");
  EXPECT_EQ(ia.Branch, "main");
  EXPECT_EQ(ia.CommitSHA, "abc");
  EXPECT_EQ(ia.CommitMessage, "m");
  EXPECT_EQ(ia.CommitURL, "https://x/c");
  EXPECT_TRUE(ia.OnDefaultBranch);
  EXPECT_TRUE(ia.IsPullRequest);
  EXPECT_EQ(ia.PullRequestBody, "b");
  EXPECT_EQ(ia.SenderUsername, "u");
  // Without the relation the pointer stays null, so callers must check it before use.
  EXPECT_EQ(NewConfiguration(zve::StackConfiguration{})->IngressAttributes, nullptr);
}

TEST(Constructors, GroupRunAndStepKeepStatusRelationAndLinks) {
  zve::StackDeploymentGroup g;
  g.ID = "sdg-1";
  g.Name = "production";
  g.Status = zve::DeploymentGroupStatus("pre_deploying");
  g.StackConfiguration = std::make_shared<zve::StackConfiguration>();
  g.StackConfiguration->ID = "stc-1";
  auto group = NewDeploymentGroup(g);
  EXPECT_EQ(group->Identifer(), "production");
  EXPECT_EQ(group->StackConfigurationId, "stc-1");
  ASSERT_NE(group->ItemStatus(), nullptr);
  EXPECT_EQ(group->ItemStatus()->ToString(), "Pre Deploying");

  zve::StackDeploymentRun r;
  r.ID = "sdr-1";
  r.Status = zve::DeploymentRunStatus("acquiring_state_lock");
  // Copies the group built above, of which the run keeps only the id, "sdg-1".
  r.StackDeploymentGroup = std::make_shared<zve::StackDeploymentGroup>(g);
  auto run = NewDeploymentRun(r);
  EXPECT_EQ(run->DeploymentGroupId, "sdg-1");
  EXPECT_EQ(run->Status.ToString(), "Acquiring Lock");

  zve::StackDeploymentStep s;
  s.ID = "sds-1";
  s.Status = zve::DeploymentStepStatus("completed");
  s.OperationType = "plan";
  // Links can hold a plain JSON string or a link object, so one of each is given to show how both
  // are converted.
  s.Links["plan-description"] = json::Value("/api/v2/x");
  s.Links["self"] = jsonapi::Link{"/api/v2/sds-1", {}};
  auto step = NewDeploymentStep(s);
  EXPECT_EQ(step->OperationType, "plan");
  EXPECT_TRUE(step->Status.IsGood());
  // The links sit behind a pointer in the client record, so it is checked before the lookups
  // below.
  ASSERT_NE(step->Links, nullptr);
  EXPECT_EQ(step->Links->at("plan-description").as_string(), "/api/v2/x");
  ASSERT_TRUE(step->Links->at("self").is_object());
  // A link object comes out as a JSON object with its address under "href", while the plain string
  // above stays a string. Code reading Links has to tell the two apart.
  EXPECT_EQ(step->Links->at("self").find("href")->as_string(), "/api/v2/sds-1");
}

// Conversion keeps one slot per service entry, null ones included, so positions match what was
// sent. Nulls are dropped later, in ToStackItems: three slots here give two items.
TEST(Constructors, CollectionsKeepOrderAndPaging) {
  zve::Pagination p{.CurrentPage = 2, .PreviousPage = 1, .NextPage = 3, .TotalCount = 41, .TotalPages = 3};
  auto a = std::make_shared<zve::Stack>();
  a->ID = "a";
  auto b = std::make_shared<zve::Stack>();
  b->ID = "b";
  auto stacks = NewStackCollection(&p, {a, nullptr, b});
  ASSERT_EQ(stacks->Stacks.size(), 3u);  // as many as the service sent
  EXPECT_EQ(stacks->Stacks[0]->Id, "a");
  EXPECT_EQ(stacks->Stacks[1], nullptr);
  EXPECT_EQ(stacks->Stacks[2]->Id, "b");
  EXPECT_EQ(stacks->ToStackItems().size(), 2u);
  const Pagination& got = stacks->Pagination;
  EXPECT_EQ(got.CurrentPage, 2);
  EXPECT_EQ(got.PrevPage, 1);
  EXPECT_EQ(got.NextPage, 3);
  EXPECT_EQ(got.TotalCount, 41);
  EXPECT_EQ(got.TotalPages, 3);
  // The paging record above supplies no page size, so the client's field stays at zero.
  EXPECT_EQ(got.PageSize, 0);

  zve::StackConfigurationList list;
  list.Items = {std::make_shared<zve::StackConfiguration>()};
  auto configs = NewConfigurationCollection(list);  // no paging record
  EXPECT_EQ(configs->Configurations.size(), 1u);
  EXPECT_FALSE(configs->Pagination.HasNextPage());
  EXPECT_FALSE(configs->Pagination.HasPrevPage());
  EXPECT_EQ(configs->Pagination.TotalPages, 0);

  EXPECT_EQ(NewDeploymentGroupCollection(&p, {})->DeploymentGroups.size(), 0u);
  // A null paging pointer is accepted and does not stop the entries from being converted.
  EXPECT_EQ(NewDeploymentRunCollection(nullptr, {std::make_shared<zve::StackDeploymentRun>()})->Runs.size(), 1u);
  // A page holding just a null entry yields no items, although the paging record is present.
  EXPECT_EQ(NewDeploymentStepCollection(&p, {nullptr})->ToStackItems().size(), 0u);
}

// The result lists the nested entries of each diagnostic in order. The outer severity and summary
// are not used: "outer" and "not listed" appear nowhere in it.
TEST(Constructors, DiagnosticsFlattenTheNestedEntries) {
  zve::StackDiagnosticSummary full;
  full.Severity = "Error";
  full.Summary = "s1";
  full.Detail = "d1";
  full.Origin = "component.a";
  // The braces fill by position: each triple is line, column, byte, so {4, 5, 6} puts the end
  // column at 5.
  full.Range = std::make_shared<zve::DiagnosticRange>(
      zve::DiagnosticRange{"main.vexl", "source text", {1, 2, 3}, {4, 5, 6}});
  // The last three numbers are the start line, the highlight end and the highlight start, in that
  // order. Distinct values 9, 7 and 2 expose a mix-up between them.
  full.Snippet = std::make_shared<zve::DiagnosticSnippet>(zve::DiagnosticSnippet{"code", {"v"}, "ctx", 9, 7, 2});
  zve::StackDiagnosticSummary bare;
  bare.Severity = "warning";
  bare.Summary = "s2";

  auto withEntries = std::make_shared<zve::StackDiagnostic>();
  withEntries->Severity = "error";
  withEntries->Summary = "outer";
  withEntries->Diags = {full, bare};
  auto withoutEntries = std::make_shared<zve::StackDiagnostic>();
  withoutEntries->Severity = "error";
  withoutEntries->Summary = "not listed";

  // Three inputs give two results: the first has nothing nested, the null is skipped, and the last
  // contributes both of its entries.
  auto got = NewConfigurationDiagnosticsCollection({withoutEntries, nullptr, withEntries}, nullptr);
  ASSERT_EQ(got->Diagnostics.size(), 2u);
  const ConfigurationDiagnostic& d = got->Diagnostics[0];
  EXPECT_EQ(d.Severity, "Error");  // unchanged
  EXPECT_EQ(d.Summary, "s1");
  EXPECT_EQ(d.Detail, "d1");
  EXPECT_EQ(d.Origin, "component.a");
  ASSERT_TRUE(d.Range.has_value());
  EXPECT_EQ(d.Range->Filename, "main.vexl");
  EXPECT_EQ(d.Range->Start.Line, 1);
  EXPECT_EQ(d.Range->Start.Byte, 3);
  EXPECT_EQ(d.Range->End.Column, 5);
  ASSERT_TRUE(d.Snippet.has_value());
  EXPECT_EQ(d.Snippet->Code, "code");
  EXPECT_EQ(d.Snippet->Values, std::vector<std::string>{"v"});
  EXPECT_EQ(d.Snippet->Context, "ctx");
  EXPECT_EQ(d.Snippet->StartLine, 9);
  EXPECT_EQ(d.Snippet->HighlightEndOffset, 7);
  EXPECT_EQ(d.Snippet->HighlightStartOffset, 2);
  EXPECT_EQ(got->Diagnostics[1].Summary, "s2");
  // Null range and snippet pointers become empty optionals, so has_value must be checked before
  // reading them.
  EXPECT_FALSE(got->Diagnostics[1].Range.has_value());
  EXPECT_FALSE(got->Diagnostics[1].Snippet.has_value());

  // Only entries without nested ones, or none at all: an empty, present list.
  EXPECT_TRUE(NewConfigurationDiagnosticsCollection({withoutEntries}, nullptr)->Diagnostics.empty());
  EXPECT_TRUE(NewConfigurationDiagnosticsCollection({}, nullptr)->Diagnostics.empty());
}

}  // namespace
}  // namespace client
