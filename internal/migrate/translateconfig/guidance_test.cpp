/*
 * Checks BuildGuidance by flattening its entries to one text line each and comparing the whole
 * list, so that order, wording, file and items are pinned together. One test fills every list the
 * function reads, the other passes null and empty input. A changed subject or a moved addEntry
 * call shows up here as a differing line.
 */
#include "internal/migrate/translateconfig/guidance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/migrate/translateconfig/translateconfig_test_util.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::Texts;

// "key (file) count: items" per entry.
std::vector<std::string> summary(const std::vector<GuidanceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    std::string line = e.Key + " (" + e.File + ") " + e.Subject + " " + std::to_string(e.Count) + ":";
    for (const auto& i : e.Items) line += " " + i;
    // Checked here, so each test that goes through summary also covers that Count agrees with
    // Items.
    EXPECT_EQ(e.Count, static_cast<int64_t>(e.Items.size()));
    out.push_back(line);
  }
  return out;
}

Variable guidanceVar(std::string name, bool sensitive) {
  Variable v;
  v.Name = std::move(name);
  v.Sensitive = sensitive;
  return v;
}

TEST(BuildGuidance, EveryKindInTableOrder) {
  Classification cls;
  cls.Sensitive = {{.Name = "pw", .Variable = guidanceVar("pw", true)}};
  // The sensitive "key" is listed before "owner" to show the split: key moves to the sensitive
  // entry behind pw, and owner alone stays in unset_variables.
  cls.Unset = {{.Name = "key", .Variable = guidanceVar("key", true)}, {.Name = "owner", .Variable = guidanceVar("owner", false)}};
  cls.EnvironmentOnly = {{.Name = "TOKEN"}};
  cls.Undeclared = {{.Name = "old"}};
  cls.ProviderVariables = {{.Name = "role_arn"}, {.Name = "tags"}};
  // One family three times: without a tag, with a plain tag, and with a tag holding a quote that
  // must come out escaped.
  std::vector<OIDCGuidanceConfig> oidc = {{.Family = oidc::Family("aws")},
                                          {.Family = oidc::Family("aws"), .Tag = "prod"},
                                          {.Family = oidc::Family("aws"), .Tag = "a\"b"}};
  Output o1, o2;
  // Names in reverse alphabetical order, to show that the entry keeps the order given and does not
  // sort.
  o1.Name = "zeta";
  o2.Name = "alpha";
  EXPECT_THAT(summary(BuildGuidance(&cls, oidc, {o1, o2})),
              ElementsAre("unset_variables (deployments.zvdeploy.vexl) Unset required variables 1: owner",
                          "sensitive_inputs (deployments.zvdeploy.vexl) Sensitive inputs need a variable set 2: pw key",
                          "environment_variables (deployments.zvdeploy.vexl) Environment variables need a variable "
                          "set 1: TOKEN",
                          "undeclared_variables (deployments.zvdeploy.vexl) Undeclared workspace variables 1: old",
                          "provider_variables (deployments.zvdeploy.vexl) Provider configuration variables keep "
                          "their defaults 2: role_arn tags",
                          "dynamic_credentials (deployments.zvdeploy.vexl) Dynamic provider credentials (OIDC) 3: aws "
                          "aws (tag \"prod\") aws (tag \"a\\\"b\")",
                          "output_types (components.zvcomponent.vexl) Output types default to \"any\" 2: zeta alpha"));
}

TEST(BuildGuidance, NothingToDoAndNoClassification) {
  EXPECT_THAT(BuildGuidance(nullptr, {}, {}), IsEmpty());
  Classification empty;
  // An empty classification must give the same as none: no entries with a count of 0.
  EXPECT_THAT(BuildGuidance(&empty, {}, {}), IsEmpty());
  Output o;
  o.Name = "id";
  // Without a classification the credential and output entries are still made, since neither reads
  // it.
  EXPECT_THAT(summary(BuildGuidance(nullptr, {{.Family = oidc::Family("gcp")}}, {o})),
              ElementsAre("dynamic_credentials (deployments.zvdeploy.vexl) Dynamic provider credentials (OIDC) 1: gcp",
                          "output_types (components.zvcomponent.vexl) Output types default to \"any\" 1: id"));
}

}  // namespace
}  // namespace translateconfig
