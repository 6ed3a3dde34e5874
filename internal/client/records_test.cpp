#include "internal/client/records.h"

#include <gtest/gtest.h>

#include <memory>

namespace client {
namespace {

// One row per status value of every type, plus values outside every set.
struct statusCase {
  std::string kind;  // "step", "run", "group", "config"
  std::string value;
  bool good, neutral, bad, final;
  std::string display;
};

std::unique_ptr<ItemStatus> make(const statusCase& c) {
  if (c.kind == "step") return std::make_unique<DeploymentStepStatus>(c.value);
  if (c.kind == "run") return std::make_unique<DeploymentRunStatus>(c.value);
  if (c.kind == "group") return std::make_unique<DeploymentGroupStatus>(c.value);
  return std::make_unique<ConfigurationStatus>(c.value);
}

bool neutral(const statusCase& c) {
  if (c.kind == "step") return DeploymentStepStatus(c.value).IsNeutral();
  if (c.kind == "run") return DeploymentRunStatus(c.value).IsNeutral();
  if (c.kind == "group") return DeploymentGroupStatus(c.value).IsNeutral();
  return false;  // configurations have no neutral set
}

class StatusTable : public ::testing::TestWithParam<statusCase> {};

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
    EXPECT_TRUE(c.good || c.bad);
  }
  EXPECT_FALSE(c.neutral && c.final);
}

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
      std::string v = info.param.value.empty() ? "empty" : info.param.value;
      return info.param.kind + "_" + v + "_" + std::to_string(info.index);
    });

TEST(Statuses, LongestDisplayTexts) {
  EXPECT_EQ(LongestStepStatusLength(), 16u);   // Pending Operator
  EXPECT_EQ(LongestRunStatusLength(), 16u);    // Pending Operator, Pending Capacity
  EXPECT_EQ(LongestGroupStatusLength(), 13u);  // Pre Deploying
  EXPECT_EQ(LongestStatusLength(), 16u);
  EXPECT_EQ(DeploymentStepStatus("x").Label(), "Deployment Step");
  EXPECT_EQ(DeploymentRunStatus("x").Label(), "Deployment Run");
  EXPECT_EQ(DeploymentGroupStatus("x").Label(), "Deployment Group");
}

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
  group.Status = std::make_shared<DeploymentGroupStatus>("failed");
  DeploymentRun run;
  run.Id = "sdr-1";
  DeploymentStep step;
  step.Id = "sds-1";
  step.Status = DeploymentStepStatus("running");

  struct row {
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
    if (&r.item == &stack) {
      EXPECT_EQ(r.item.ItemStatus(), nullptr);
    } else {
      ASSERT_NE(r.item.ItemStatus(), nullptr);
      EXPECT_EQ(r.item.ItemStatus()->ToString(), r.status);
    }
  }
}

TEST(Items, TimestampsParseRFC3339AndLeaveOthersAbsent) {
  DeploymentRun run;
  run.CreatedAt = "2024-05-01T12:30:45+02:00";
  run.UpdatedAt = "yesterday";
  Timestamps ts = run.Timestamps();
  ASSERT_TRUE(ts.LowerLimit.has_value());
  EXPECT_EQ(ts.LowerLimit->String(), "2024-05-01T10:30:45Z");
  EXPECT_FALSE(ts.UpperLimit.has_value());
  run.UpdatedAt = "0001-01-01T00:00:00Z";  // what an unset service time reads as
  EXPECT_TRUE(run.Timestamps().UpperLimit->IsZero());
  EXPECT_FALSE(Stack{}.Timestamps().LowerLimit.has_value());
}

TEST(Collections, RowsInOrderWithoutAbsentEntries) {
  auto a = std::make_shared<DeploymentRun>();
  a->Id = "a";
  auto b = std::make_shared<DeploymentRun>();
  b->Id = "b";
  DeploymentRunCollection runs;
  runs.Runs = {a, nullptr, b};
  auto items = runs.ToStackItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->Identifer(), "a");
  EXPECT_EQ(items[1]->Identifer(), "b");
  EXPECT_FALSE(runs.Pagination.HasNextPage());
  EXPECT_FALSE(runs.Pagination.HasPrevPage());
  runs.Pagination.NextPage = 3;
  runs.Pagination.PrevPage = 1;
  EXPECT_TRUE(runs.Pagination.HasNextPage());
  EXPECT_TRUE(runs.Pagination.HasPrevPage());
}

}  // namespace
}  // namespace client
