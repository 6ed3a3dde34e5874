/*
 * Checks the guidance from the collected configurations down to the comment tokens. Small builders
 * create manifests and inspections, and describe flattens each configuration into one string, so
 * that order, audience, alias and the ambiguous flag are compared together. The rendering tests
 * look for selected lines of the examples instead of comparing the whole text.
 */
#include "internal/migrate/translateconfig/oidc_guidance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/migrate/translateconfig/translateconfig_test_util.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::Texts;

using Deployments = std::vector<std::shared_ptr<client::MigrateManifestDeployment>>;

std::shared_ptr<client::MigrateManifestDeployment> deployment(
    std::vector<client::MigrateManifestOIDCProvider> providers) {
  auto d = std::make_shared<client::MigrateManifestDeployment>();
  d->OIDC = std::make_shared<client::MigrateManifestOIDC>();
  for (auto& p : providers) d->OIDC->Providers.push_back(std::make_shared<client::MigrateManifestOIDCProvider>(p));
  // Each deployment built here ends with a null provider, so the tests using it also cover the
  // skipping of null entries.
  d->OIDC->Providers.push_back(nullptr);
  return d;
}

// Keeps the given order, which matters because the first matching alias wins.
Inspection withAliases(std::vector<std::pair<std::string, std::string>> configs) {
  Inspection insp;
  for (auto& [name, alias] : configs) {
    ProviderConfig pc;
    pc.Name = name;
    pc.Alias = alias;
    insp.ProviderConfigs.push_back(pc);
  }
  return insp;
}

// family/tag/audience/alias, "ambiguous" when set.
std::vector<std::string> describe(const std::vector<OIDCGuidanceConfig>& configs) {
  std::vector<std::string> out;
  for (const auto& c : configs) {
    out.push_back(std::string(c.Family) + "/" + c.Tag + "/" + c.Audience + "/" + c.ProviderAlias +
                  (c.Ambiguous ? " ambiguous" : ""));
  }
  return out;
}

// The null deployment and the one without OIDC contribute nothing. The aws entry occurs twice with
// different audiences and keeps "first".
TEST(BuildOIDCGuidance, DistinctConfigurationsSortedFirstAudienceWins) {
  Deployments ds = {nullptr, std::make_shared<client::MigrateManifestDeployment>(),
                    deployment({{"kubernetes", "", ""}, {"aws", "", "first"}}),
                    deployment({{"aws", "", "second"}, {"azure", "", ""}})};
  auto [configs, diags] = BuildOIDCGuidance(nullptr, ds);
  EXPECT_THAT(describe(configs), ElementsAre("aws//first/", "azure///", "kubernetes///"));
  EXPECT_THAT(Texts(diags), IsEmpty());
  EXPECT_THAT(BuildOIDCGuidance(nullptr, {}).first, IsEmpty());
}

// The tag "eu" reaches the google-beta alias and returns it with its blanks. The aws tag " prod"
// passes over google's "prod", which belongs to another family, and the empty aws alias, and lands
// on "PROD".
TEST(BuildOIDCGuidance, TagsMatchAliasesOfTheFamilysProviders) {
  auto insp = withAliases({{"google", "prod"}, {"aws", ""}, {"aws", "PROD"}, {"google-beta", " Eu "}});
  Deployments ds = {deployment({{"gcp", "eu", ""}, {"aws", " prod", ""}, {"aws", "dev", ""}, {"ombrel", "x", ""}})};
  auto [configs, diags] = BuildOIDCGuidance(&insp, ds);
  EXPECT_THAT(describe(configs),
              ElementsAre("aws/ prod//PROD", "aws/dev// ambiguous", "gcp/eu// Eu ", "ombrel/x//"));
  // Only "dev" warns: ombrel is tagged as well, but as an unknown family it is never looked up.
  EXPECT_THAT(Texts(diags),
              ElementsAre("W: Tagged dynamic provider credentials need manual mapping: Detected AWS dynamic provider "
                          "credentials for the tag \"dev\", but no source provider alias matched that tag. Map the "
                          "generated identity token to the correct provider configuration manually."));
  // Without an inspection nothing can match.
  auto [none, warnings] = BuildOIDCGuidance(nullptr, {deployment({{"aws", "prod", ""}})});
  EXPECT_THAT(describe(none), ElementsAre("aws/prod// ambiguous"));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(OIDCGuidanceLines, HeadersNamesAndTargets) {
  // A tagged configuration without a match is named after family and tag.
  auto lines = oidcGuidanceLines({.Family = oidc::Family("aws"), .Tag = " Prod", .Ambiguous = true});
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              ElementsAre("AWS (tag \" Prod\"):", "No source provider alias matched this tag. Map the generated",
                          "identity token to the correct provider configuration manually."));
  // Without an alias the provider label falls back to the derived name, the same one the token
  // block carries.
  EXPECT_THAT(lines, ::testing::Contains("       provider \"aws\" \"aws_prod\" {"));
  EXPECT_THAT(lines, ::testing::Contains("       identity_token \"aws_prod\" {"));
  EXPECT_THAT(oidcGuidanceLines({.Family = oidc::Family("ombrel")}),
              ElementsAre("ombrel dynamic provider credentials were detected."));
  auto gcp = oidcGuidanceLines({.Family = oidc::Family("gcp"), .Audience = "aud"});
  // Nine blanks: seven from renderVEXLExample and two from the nesting inside the token block.
  EXPECT_THAT(gcp, ::testing::Contains("         audience = [\"aud\"]"));
  // The formatter aligns the equals signs with service_account_email, the longest name in that
  // block, hence the wide gap. The audience is a plain string here, not a list.
  EXPECT_THAT(gcp, ::testing::Contains(::testing::HasSubstr("audience              = \"aud\"")));
}

// Three entries become four comments, because "b\nc" is split at its line feed.
TEST(AppendCommentBlock, EmptyLinesAreBareAndLineFeedsSplit) {
  auto file = vexlwrite::File::NewEmptyFile();
  appendCommentBlock(*file->Body(), {"a", "", "b\nc"});
  EXPECT_EQ(file->Bytes(), "# a\n#\n# b\n# c\n");
}

}  // namespace
}  // namespace translateconfig
