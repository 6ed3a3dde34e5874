/*
 * Checks the manifest's JSON form in both directions and the building of manifests from workspace
 * records. A fixture is marshalled, compared with a golden file, decoded and marshalled again,
 * while short JSON texts cover what the reader accepts and refuses. Hand-made variables and a
 * workspace then go through the constructors, which are checked field by field. The tests share no
 * state, as each builds its own records. The golden file is named by a relative path, so its test
 * depends on the working directory.
 */
#include "internal/client/migrate_manifest.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "platform/io/io.h"

namespace client {
namespace {

// A file that cannot be read counts as empty text, so a missing golden file appears as a failed
// comparison and not as an error of its own.
std::string readAll(const std::string& path) { return io::ReadFile(path).value_or(""); }

// The two deployments cover the present and the absent forms: prod has every field filled, dev has
// no workspace id, no inputs and no OIDC. A changed value or order here also needs a changed
// golden file.
std::shared_ptr<MigrateManifest> sample() {
  auto prod = std::make_shared<MigrateManifestDeployment>();
  prod->Name = "prod";
  prod->WorkspaceID = "ws-1";
  // One input each for a plain value, a sensitive one and an expression. The first value carries
  // the characters the writer has to escape, which brings the escaping into the golden comparison.
  prod->Inputs = std::vector<std::shared_ptr<MigrateManifestInput>>{
      std::make_shared<MigrateManifestInput>(MigrateManifestInput{"region", "eu <west> & \u2028", false, false, "zorvath"}),
      std::make_shared<MigrateManifestInput>(MigrateManifestInput{"secret", std::nullopt, false, true, "env"}),
      std::make_shared<MigrateManifestInput>(MigrateManifestInput{"tags", "{a = 1}", true, false, ""}),
  };
  prod->State = std::make_shared<MigrateManifestState>(
      MigrateManifestState{"./zvstates/prod.zvstate", "./zvstackstates/prod.zvstackstate"});
  prod->OIDC = std::make_shared<MigrateManifestOIDC>();
  prod->OIDC->Providers = {
      std::make_shared<MigrateManifestOIDCProvider>(MigrateManifestOIDCProvider{"aws", "", ""}),
      std::make_shared<MigrateManifestOIDCProvider>(MigrateManifestOIDCProvider{"gcp", "blue", "aud"}),
  };
  auto dev = std::make_shared<MigrateManifestDeployment>();
  dev->Name = "dev";
  // Present but empty, so that the list is written as an empty one and not treated as missing.
  dev->Inputs = std::vector<std::shared_ptr<MigrateManifestInput>>{};
  dev->State = std::make_shared<MigrateManifestState>(
      MigrateManifestState{"./zvstates/dev.zvstate", "./zvstackstates/dev.zvstackstate"});
  return NewMigrateManifest("./src", "./stack", {prod, dev});
}

TEST(MigrateManifest, WrittenFormIsFixedAndReadsBack) {
  std::string got = MarshalMigrateManifest(*sample());
  EXPECT_EQ(got, readAll("testdata/migrate-manifest.golden.json"));
  auto back = UnmarshalMigrateManifest(got);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  // Writing the decoded manifest again must give the same bytes, which catches anything lost in
  // reading that the writer would have shown.
  EXPECT_EQ(MarshalMigrateManifest(**back), got);
  const auto& prod = *(*back)->Deployments[0];
  ASSERT_TRUE(prod.Inputs.has_value());
  // Index 1 is "secret": its missing value must come back absent, not as an empty text.
  EXPECT_FALSE((*prod.Inputs)[1]->Value.has_value());
  EXPECT_EQ((*prod.Inputs)[0]->Value, "eu <west> & \u2028");
  EXPECT_FALSE((*back)->Deployments[1]->WorkspaceID.has_value());
  EXPECT_FALSE((*back)->Deployments[1]->OIDC);
}

TEST(MigrateManifest, NewDropsNullDeploymentsAndEmptyWorkspaceIDs) {
  auto d = std::make_shared<MigrateManifestDeployment>();
  d->WorkspaceID = "";
  // Nulls stand on both sides of the kept deployment, so dropping only leading or only trailing
  // ones would fail the size check.
  auto m = NewMigrateManifest("s", "t", {nullptr, d, nullptr});
  EXPECT_EQ(m->Version, 1);
  ASSERT_EQ(m->Deployments.size(), 1u);
  EXPECT_EQ(m->Deployments[0], d);  // the caller's own record
  // Read through d and not through m, because the empty id is cleared in the record the caller
  // passed in.
  EXPECT_FALSE(d->WorkspaceID.has_value());
}

TEST(MigrateManifest, ReadingRules) {
  // An exact key wins over one that matches by case, before or after it.
  for (const char* doc : {R"({"version": 1, "VERSION": 2})", R"({"VERSION": 2, "version": 1})",
                          R"({"Version": 2, "version": 1, "VERSION": 3})"}) {
    auto exact = UnmarshalMigrateManifest(doc);
    ASSERT_TRUE(exact.ok()) << doc;
    // The exact key holds 1 in all three texts. Taking simply the last match would give 2 for the
    // first text and 3 for the third; taking the first match would give 2 for the second and
    // third.
    EXPECT_EQ((*exact)->Version, 1) << doc;
  }
  // Without an exact key the keys that match by case apply in document
  // order, the last one counting.
  auto byCase = UnmarshalMigrateManifest(R"({"Version": 2, "VERSION": 1})");
  ASSERT_TRUE(byCase.ok());
  EXPECT_EQ((*byCase)->Version, 1);
  auto m = UnmarshalMigrateManifest(
      R"({"Version": 1, "source_configuration": "b", "SOURCE_CONFIGURATION": "a", "comment": "x",
          "deployments": [null, {"name": "d", "workspace_id": null, "inputs": [null, {"key": "k", "value": null}],
          "state": null, "oidc": {"providers": [null]}}]})");
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ((*m)->Version, 1);
  // The exact key comes first here, and the later upper-case key with "a" must not replace its
  // "b".
  EXPECT_EQ((*m)->SourceConfiguration, "b");
  ASSERT_EQ((*m)->Deployments.size(), 2u);
  // The reader keeps a null entry in its place, so the real deployment stays at index 1. Dropping
  // nulls is left to NewMigrateManifest.
  EXPECT_EQ((*m)->Deployments[0], nullptr);
  const auto& d = *(*m)->Deployments[1];
  EXPECT_EQ(d.Inputs->size(), 2u);
  EXPECT_EQ((*d.Inputs)[0], nullptr);
  // A null object leaves the pointer empty, whereas an object whose list holds only a null still
  // exists and keeps that one entry.
  EXPECT_FALSE(d.State);
  ASSERT_TRUE(d.OIDC);
  EXPECT_EQ(d.OIDC->Providers.size(), 1u);

  // The long s folds to s, the Kelvin sign to k.
  auto folded = UnmarshalMigrateManifest("{\"version\": 1, \"\xc5\xbftacks_configuration\": \"x\"}");
  ASSERT_TRUE(folded.ok());
  EXPECT_EQ((*folded)->StacksConfiguration, "x");

  // 1.0 and 1e0 fail although their value is whole, since the version must be written as an
  // integer. 9223372036854775808 is one more than an int64_t can hold. The other texts have a
  // wrong type, at the top or nested, or are empty or followed by a second object.
  for (const char* bad : {R"({"version": "1"})", R"({"version": 1.0})", R"({"version": 1e0})",
                          R"({"version": 9223372036854775808})", "", R"({} {})", "[]",
                          R"({"deployments": [1]})", R"({"deployments": [{"inputs": {}}]})",
                          R"({"deployments": [{"state": "x"}]})"}) {
    EXPECT_FALSE(UnmarshalMigrateManifest(bad).ok()) << bad;
  }
}

// ---- from the service's records ----

std::shared_ptr<zve::Variable> var(std::string key, std::string value, const char* category, bool sensitive = false,
                                   bool vexl = false) {
  auto v = std::make_shared<zve::Variable>();
  v->Key = std::move(key);
  v->Value = std::move(value);
  v->Category = zve::CategoryType(category);
  v->Sensitive = sensitive;
  v->VEXL = vexl;
  return v;
}

TEST(MigrateManifestFromWorkspace, VariablesBecomeInputs) {
  struct row {
    std::shared_ptr<zve::Variable> v;
    MigrateManifestInput want;
  };
  // The prefix is removed only from "env" variables: "ZV_VAR_region" becomes "region" and the bare
  // prefix an empty key, but the same prefix under "zorvath" stays part of the key.
  const std::vector<row> rows = {
      {var("ZV_VAR_region", "eu", "env"), {"region", "eu", false, false, "zorvath"}},
      {var("ZV_VAR_", "x", "env"), {"", "x", false, false, "zorvath"}},
      {var("ZV_VAR_x", "1", "zorvath"), {"ZV_VAR_x", "1", false, false, "zorvath"}},
      {var("AWS_REGION", "", "env"), {"AWS_REGION", "", false, false, "env"}},  // an empty value stays present
      {var("token", "hidden", "zorvath", true), {"token", std::nullopt, false, true, "zorvath"}},
      {var("tags", "{a = 1}", "zorvath", false, true), {"tags", "{a = 1}", true, false, "zorvath"}},
      {var("k", "v", "policy-set"), {"k", "v", false, false, "policy-set"}},  // other categories kept
  };
  for (const auto& r : rows) {
    MigrateManifestInput got = NewMigrateManifestInputFromWorkspaceVariable(*r.v);
    EXPECT_EQ(got.Key, r.want.Key) << r.v->Key;
    EXPECT_EQ(got.Value, r.want.Value) << r.v->Key;
    EXPECT_EQ(got.VEXL, r.want.VEXL) << r.v->Key;
    EXPECT_EQ(got.Sensitive, r.want.Sensitive) << r.v->Key;
    EXPECT_EQ(got.Category, r.want.Category) << r.v->Key;
  }
}

TEST(MigrateManifestFromWorkspace, TheDeploymentHoldsSortedInputsAndThePaths) {
  zve::Workspace ws;
  ws.ID = "ws-1";
  ws.Name = "prod";
  auto d = NewMigrateManifestDeploymentFromWorkspace(
      ws, {var("zone", "a", "zorvath"), nullptr, var("ZV_VAR_b", "2", "env"), var("a", "1", "zorvath")},
      "./zvstates/prod.zvstate", "./zvstackstates/prod.zvstackstate");
  EXPECT_EQ(d->Name, "prod");
  EXPECT_EQ(d->WorkspaceID, "ws-1");
  ASSERT_NE(d->State, nullptr);
  EXPECT_EQ(d->State->ZVState, "./zvstates/prod.zvstate");
  EXPECT_EQ(d->State->ZVStackState, "./zvstackstates/prod.zvstackstate");
  EXPECT_EQ(d->OIDC, nullptr);
  ASSERT_TRUE(d->Inputs.has_value());
  std::vector<std::string> keys;
  for (const auto& in : *d->Inputs) keys.push_back(in->Key);
  // The order follows the keys after the prefix is removed. Sorted by the original names,
  // "ZV_VAR_b" would come before "a", as capitals precede small letters in byte order, and the
  // result would be b, a, zone. The null variable leaves no entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "zone"}));

  auto empty = NewMigrateManifestDeploymentFromWorkspace(ws, {}, "s", "t");
  ASSERT_TRUE(empty->Inputs.has_value());  // "inputs": [] in the file
  EXPECT_TRUE(empty->Inputs->empty());
}

}  // namespace
}  // namespace client
