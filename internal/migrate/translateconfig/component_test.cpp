/*
 * Tests the generation of the component file on two levels. The golden cases read a module and a
 * manifest from testdata and run the whole chain of inspection, classification and generation. The
 * other tests build their data in memory, either to reach provider configurations that raise
 * errors or warnings or to call single steps directly. Diagnostics are compared as rendered text,
 * so their wording and order are part of what is tested.
 */
#include "internal/migrate/translateconfig/component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "internal/client/migrate_manifest.h"
#include "internal/migrate/translateconfig/translateconfig_test_util.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/node.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::ReadFile;
using translateconfig::testutil::Texts;

// testdata/<case>: a source module, a small manifest, and the component
// file expected of them byte for byte.
class ComponentGolden : public ::testing::TestWithParam<const char*> {};

// The paths are relative, so the test has to run with the directory that holds testdata as its
// working directory.
TEST_P(ComponentGolden, MatchesTheExpectedFile) {
  std::string dir = std::string("testdata/") + GetParam();
  auto [insp, idiags] = InspectRootModule(dir + "/module");
  // This is an ASSERT because insp is dereferenced further down; the check on m stops the test for
  // the same reason.
  ASSERT_NE(insp, nullptr);
  EXPECT_FALSE(idiags.HasErrors()) << ::testing::PrintToString(Texts(idiags));
  auto m = client::UnmarshalMigrateManifest(ReadFile(dir + "/manifest.json"));
  ASSERT_TRUE(m.ok()) << m.error().Text();
  auto [cls, cdiags] = Classify(*insp, (*m)->Deployments);
  auto [text, diags] = GenerateComponentFile("app", "./app", *insp, cls);
  // Warnings count too: a golden case has to pass through generation without a diagnostic of
  // either kind.
  EXPECT_THAT(Texts(diags), IsEmpty());
  std::string want = ReadFile(dir + "/components.zvcomponent.vexl");
  EXPECT_EQ(text, want);
  // Parses the expected text, not the generated one, so a syntax error in the golden file itself
  // is caught even where both texts agree.
  auto parsed = vexlsyntax::ParseConfig(want, "components.zvcomponent.vexl", vexl::Pos{1, 1, 0});
  EXPECT_TRUE(parsed.Diags.empty()) << parsed.Diags.Error();
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentGolden, ::testing::Values("no-providers", "aliases", "twice-required",
                                                                   "provider-variables"),
                         [](const auto& info) {
                           // GoogleTest does not accept hyphens in parameter names, so
                           // no-providers runs as no_providers.
                           std::string n = info.param;
                           for (auto& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

// An empty alias makes this a default configuration; body is the source text between the braces of
// the provider block.
ProviderConfig provider(std::string name, std::string alias, std::string body = "") {
  ProviderConfig p;
  p.Name = std::move(name);
  p.Alias = std::move(alias);
  p.BodySrc = std::move(body);
  return p;
}

// Source and version constraints stay empty, which the generator turns into an empty source and no
// version.
RequiredProvider required(std::string name) {
  RequiredProvider r;
  r.Name = std::move(name);
  return r;
}

TEST(GenerateComponentFile, ProviderConfigurationProblemsBesideACompleteText) {
  Inspection insp;
  insp.RequiredProviders = {required("aws"), required("gcp")};
  // azurerm is configured twice but not required, so its duplicate is reported while it gets no
  // block. The second default of aws replaces the first, so its references are the ones that raise
  // an error.
  insp.ProviderConfigs = {
      provider("gcp", "this"),
      provider("aws", ""),
      provider("aws", "", "region = local.region\nb {\n  x = data.y.z[0].id\n  y = local.region\n}"),
      provider("aws", "east"),
      provider("aws", "east"),
      provider("azurerm", ""),
      provider("azurerm", ""),
  };
  // The empty classification gives a file without variables and without component inputs, which
  // leaves the provider part as the subject.
  auto [text, diags] = GenerateComponentFile("app", "./app", insp, {});
  // The order is exact: duplicate defaults by provider name, then alias problems by provider name,
  // then errors from the provider blocks. local.region stands twice in the body but is named once,
  // and the index [0] is shown as [...].
  EXPECT_THAT(
      Texts(diags),
      ElementsAre("E: Duplicate provider configuration: The source module declares more than one default "
                  "configuration for provider \"aws\". Zorvath allows only one default provider configuration per "
                  "provider.",
                  "E: Duplicate provider configuration: The source module declares more than one default "
                  "configuration for provider \"azurerm\". Zorvath allows only one default provider configuration "
                  "per provider.",
                  "E: Duplicate provider configuration: The source module declares the alias \"east\" more than once "
                  "for provider \"aws\".",
                  "E: Unsupported provider alias: The source module declares a \"gcp\" provider configuration with "
                  "the alias \"this\", which Zorvath Stacks migration reserves for the default provider "
                  "configuration. Rename the alias in the source module before translating.",
                  "E: Provider configuration must use only component variables: The \"aws\" provider configuration "
                  "references data.y.z[...].id, local.region. Zorvath Stacks providers must be configured with "
                  "component variable values only (var.*), because Stacks configures providers from the deployment "
                  "layer before the component runs. Patterns such as deriving provider credentials from a data "
                  "source or local value cannot be migrated automatically. Replace these references with input "
                  "variables and supply their values from the deployment layer."));
  // A requirement without a source still names one, empty; without
  // version constraints it has no version.
  EXPECT_THAT(text, ::testing::StartsWith("required_providers {\n  aws = {\n    source = \"\"\n  }\n"));
  // The later default configuration is the one used, and its config stays empty.
  EXPECT_THAT(text, ::testing::HasSubstr("provider \"aws\" \"this\" {\n  config {\n  }\n}\n"));
  // A provider body that does not parse leaves config empty too.
  insp.ProviderConfigs = {provider("aws", "", "region = = 1")};
  // Both requirements from above still hold; only the configurations were replaced, so gcp now has
  // none at all.
  auto [broken, bdiags] = GenerateComponentFile("app", "./app", insp, {});
  EXPECT_THAT(Texts(bdiags), IsEmpty());
  EXPECT_THAT(broken, ::testing::HasSubstr("provider \"aws\" \"this\" {\n  config {\n  }\n}\n"));
}

TEST(GenerateComponentFile, AJSONProviderConfigurationIsNamedInAWarning) {
  Inspection insp;
  insp.RequiredProviders = {required("aws"), required("google")};
  ProviderConfig json = provider("google", "");
  json.JSON = true;
  json.DeclRange.Filename = vexl::SourceName("/src/providers.zv.json");
  ProviderConfig east = provider("aws", "east");
  east.JSON = true;
  east.DeclRange.Filename = vexl::SourceName("/src/east.zv.json");
  // google stands first here, yet the warnings begin with aws.east, because the blocks follow the
  // requirements, aws before google, and not the order of declaration.
  insp.ProviderConfigs = {json, east, provider("aws", "", "region = var.region")};
  auto [text, diags] = GenerateComponentFile("app", "./app", insp, {});
  EXPECT_THAT(Texts(diags),
              ElementsAre("W: Provider configuration not copied: The \"aws.east\" provider configuration in "
                          "/src/east.zv.json is written in the JSON syntax, whose settings cannot be copied into the "
                          "stack: its config block is left empty. Copy its settings into the config block of the "
                          "provider by hand.",
                          "W: Provider configuration not copied: The \"google\" provider configuration in "
                          "/src/providers.zv.json is written in the JSON syntax, whose settings cannot be copied "
                          "into the stack: its config block is left empty. Copy its settings into the config block "
                          "of the provider by hand."));
  // The syntax is judged per configuration: aws.east is left empty while the native default
  // configuration of the same provider is copied.
  EXPECT_THAT(text, ::testing::HasSubstr("provider \"aws\" \"this\" {\n  config {\n    region = var.region\n  }\n}\n"));
}

TEST(ProviderInstances, DefaultFirstThenAliasesInOrderOncePerProvider) {
  std::vector<RequiredProvider> reqs = {required("aws"), required("gcp"), required("aws")};
  // azurerm is configured but not required and must yield nothing; gcp is the reverse and yields a
  // default instance without a configuration. west is declared before east to show that the
  // aliases are sorted.
  std::vector<ProviderConfig> configs = {provider("aws", "west"), provider("azurerm", ""), provider("aws", ""),
                                         provider("aws", "east")};
  std::vector<std::string> got;
  for (const auto& i : providerInstances(reqs, configs)) {
    // The star marks an instance that has a configuration and follows that configuration's alias,
    // so the default one shows a bare star and an instance without a configuration shows a dash.
    got.push_back(i.providerMapKey() + " " + i.label + " " + (i.config == nullptr ? "-" : i.config->Alias + "*"));
  }
  EXPECT_THAT(got, ElementsAre("aws this *", "aws.east east east*", "aws.west west west*", "gcp this -"));
}

TEST(CollectComponentInputNames, ResolvedSensitiveAndUnsetSorted) {
  Classification cls;
  cls.Resolved = {{.Name = "b"}};
  cls.Sensitive = {{.Name = "c"}, {.Name = "a"}};
  cls.Unset = {{.Name = "B"}};
  cls.ProviderVariables = {{.Name = "A"}};
  // Neither of these two lists holds variables of the module, so e and u must be missing from the
  // result.
  cls.EnvironmentOnly = {{"e"}};
  cls.Undeclared = {{"u"}};
  // Upper case sorts first because the comparison is by bytes, and the names are merged rather
  // than grouped by list: A comes from the provider variables, B from the unset ones.
  EXPECT_THAT(collectComponentInputNames(cls), ElementsAre("A", "B", "a", "b", "c"));
}

}  // namespace
}  // namespace translateconfig
