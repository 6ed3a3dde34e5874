/*
 * Checks the ZVC_ name parser and the grouping built on it against expected results. The Detect
 * cases follow the whole path from variables to the three lists; the other tests call
 * IsManagedKey, parseKey, matchField and Label directly, so a failure there helps to narrow down a
 * failing Detect case.
 */
#include "internal/migrate/oidc/oidc.h"

#include <gtest/gtest.h>

namespace oidc {
namespace {

EnvVar var(std::string key, std::string value) { return EnvVar{std::move(key), std::move(value), false}; }
// Detect must take such a variable as on for an enable field and pass over it for an audience.
EnvVar secret(std::string key) { return EnvVar{std::move(key), std::nullopt, true}; }

struct DetectCase {
  const char* name;
  std::vector<EnvVar> vars;
  std::vector<Provider> usable;
  // A row that leaves these lists out still has them compared as empty, so an unexpected report
  // fails the case.
  std::vector<UnsupportedProvider> brokered{};
  std::vector<UnsupportedProvider> phase{};
};

TEST(Detect, GroupsVariablesIntoConfigurations) {
  // The row with both phases gives the apply variable first, so it passes only if plan replaces a
  // name already stored. The last row gives gcp first, so the order of the result cannot come from
  // the input.
  const DetectCase cases[] = {
      {"enable alone", {var("ZVC_AWS_PROVIDER_AUTH", "true")}, {{"aws", "", ""}}},
      {"default audience",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), var("ZVC_DEFAULT_AWS_WORKLOAD_IDENTITY_AUDIENCE", "x")},
       {{"aws", "", "x"}}},
      {"own audience over the default",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), var("ZVC_DEFAULT_AWS_WORKLOAD_IDENTITY_AUDIENCE", "x"),
        var("ZVC_AWS_WORKLOAD_IDENTITY_AUDIENCE", "y")},
       {{"aws", "", "y"}}},
      {"tagged, value trimmed and folded", {var("ZVC_AWS_PROVIDER_AUTH_prod", " TRUE ")}, {{"aws", "prod", ""}}},
      {"yes does not enable", {var("ZVC_AWS_PROVIDER_AUTH_prod", "yes")}, {}},
      {"0 does not enable", {var("ZVC_AWS_PROVIDER_AUTH", "0")}, {}},
      {"1 enables", {var("ZVC_GCP_PROVIDER_AUTH", "1")}, {{"gcp", "", ""}}},
      {"sensitive enable", {secret("ZVC_AWS_PROVIDER_AUTH")}, {{"aws", "", ""}}},
      {"absent value enables", {EnvVar{"ZVC_AWS_PROVIDER_AUTH", std::nullopt, false}}, {{"aws", "", ""}}},
      {"empty enable text does not", {var("ZVC_AWS_PROVIDER_AUTH", "")}, {}},
      {"sensitive audience ignored",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), secret("ZVC_AWS_WORKLOAD_IDENTITY_AUDIENCE")},
       {{"aws", "", ""}}},
      {"empty audience hides the default",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), var("ZVC_DEFAULT_AWS_WORKLOAD_IDENTITY_AUDIENCE", "x"),
        var("ZVC_AWS_WORKLOAD_IDENTITY_AUDIENCE", "")},
       {{"aws", "", ""}}},
      {"TYPE is no tag", {var("ZVC_AWS_PROVIDER_AUTH_TYPE", "true")}, {}},
      {"brokered family matched to its own row",
       {var("ZVC_OMBREL_BACKED_AWS_AUTH", "true"), var("ZVC_OMBREL_BACKED_AWS_AUTH_TYPE", "x")},
       {},
       {{"ombrel_backed_aws", "", "ZVC_OMBREL_BACKED_AWS_AUTH"}}},
      {"fields that change nothing",
       {var("ZVC_AWS_REGION", "x"), var("ZVC_GCP_PROJECT_NUMBER", "1"), var("ZVC_AWS_RUN_ROLE_ARN", "r")},
       {}},
      {"plan preferred over apply",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), var("ZVC_AWS_APPLY_ROLE_ARN", "a"), var("ZVC_AWS_PLAN_ROLE_ARN", "p")},
       {{"aws", "", ""}},
       {},
       {{"aws", "", "ZVC_AWS_PLAN_ROLE_ARN"}}},
      {"default phase flags",
       {var("ZVC_AWS_PROVIDER_AUTH", "true"), var("ZVC_DEFAULT_AWS_APPLY_ROLE_ARN", "a")},
       {{"aws", "", ""}},
       {},
       {{"aws", "", "ZVC_DEFAULT_AWS_APPLY_ROLE_ARN"}}},
      {"phase variables without an enabled configuration",
       {var("ZVC_AWS_PLAN_ROLE_ARN", "p"), var("ZVC_DEFAULT_AWS_APPLY_ROLE_ARN", "a")},
       {}},
      {"a lone default enable", {var("ZVC_DEFAULT_AWS_PROVIDER_AUTH", "true")}, {}},
      {"ordered by family, then tag",
       {var("ZVC_GCP_PROVIDER_AUTH", "true"), var("ZVC_AWS_PROVIDER_AUTH_prod", "true"),
        var("ZVC_AWS_PROVIDER_AUTH", "true")},
       {{"aws", "", ""}, {"aws", "prod", ""}, {"gcp", "", ""}}},
  };
  for (const auto& c : cases) {
    auto got = Detect(c.vars);
    // Vector equality compares position by position, so the order by family and tag is tested too.
    EXPECT_EQ(got.Usable, c.usable) << c.name;
    EXPECT_EQ(got.Brokered, c.brokered) << c.name;
    EXPECT_EQ(got.PhaseSpecific, c.phase) << c.name;
  }
}

TEST(IsManagedKey, RecognisedNames) {
  // A brokered family accepts any field, which is why ZVC_OMBREL_ with nothing after it is true
  // and ZVC_AWS_ is false. Names are case-sensitive, so the lowercase one is refused.
  const std::pair<const char*, bool> cases[] = {
      {"ZVC_AWS_PROVIDER_AUTH", true},
      {"ZVC_AWS_PROVIDER_AUTH_TYPE", false},
      {"ZVC_OMBREL_BACKED_AWS_AUTH_TYPE", true},
      {"ZVC_AWS_REGION", false},
      {"ZVC_GCP_PROJECT_NUMBER", true},
      {"ZVC_AWS_RUN_ROLE_ARN", true},
      {"ZVC_DEFAULT_AWS_PROVIDER_AUTH", true},
      {"zvc_aws_provider_auth", false},
      {"ZVC_AWS_", false},
      {"ZVC_OMBREL_", true},
      {"ZVC_", false},
      {"ZVC_AWS_PLAN_REGION", false},
      {"ZVC_KUBERNETES_WORKLOAD_IDENTITY_AUDIENCE_x", true},
      {"ZVC_OMBREL_PROVIDER_AUTH_WORKLOAD_IDENTITY_AUDIENCE", true},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(IsManagedKey(key), want) << key;
}

TEST(ParseKey, FieldsPhasesAndTags) {
  // ZVC_ and DEFAULT_ are cut, the AZURE row matches, PLAN_ sets the phase, and CLIENT_ID_blue
  // splits into field and tag.
  auto k = parseKey("ZVC_DEFAULT_AZURE_PLAN_CLIENT_ID_blue");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->family, "azure");
  EXPECT_TRUE(k->isDefault);
  EXPECT_EQ(k->phase, "plan");
  EXPECT_EQ(k->field, "CLIENT_ID");
  EXPECT_EQ(k->tag, "blue");
  // The given order is not the search order: the 22 characters of WORKLOAD_PROVIDER_NAME are tried
  // before the 20 of WORKLOAD_PROVIDER_ID.
  auto m = matchField("WORKLOAD_PROVIDER_NAME_x", {"WORKLOAD_PROVIDER_ID", "WORKLOAD_PROVIDER_NAME", "PRINCIPAL_TYPE"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, "WORKLOAD_PROVIDER_NAME");
  EXPECT_EQ(m->second, "x");
  // A trailing underscore leaves an empty tag, which is no match rather than the untagged field.
  EXPECT_FALSE(matchField("ROLE_ARN_", {"ROLE_ARN"}));
}

TEST(Family, Labels) {
  EXPECT_EQ(Family("qom_backed_gcp").Label(), "QCP Ombrel Secrets-backed GCP");
  EXPECT_EQ(Family("tencentcloud").Label(), "Tencent Cloud");
  // Without an entry in the label table the name itself comes back.
  EXPECT_EQ(Family("custom").Label(), "custom");
}

}  // namespace
}  // namespace oidc
