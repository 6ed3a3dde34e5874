#include <gmock/gmock.h>

#include "lib/zve/gha_installation.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using GHAInstallationsTest = zve::testutil::SecretServiceTest;

TEST_F(GHAInstallationsTest, ListIsPluralAndReadSingular) {
  zve::GHAInstallationListOptions paged;
  paged.PageSize = 50;
  zve::GHAInstallation full;
  RunRows({
      {"List without options: no query, no checks", [&] { return zc->GHAInstallations->List({}, nullptr).error(); },
       "GET", "github-app/installations", "", fakezve::ListDocument({}, {})},
      {"List with a page size", [&] { return zc->GHAInstallations->List({}, &paged).error(); }, "GET",
       "github-app/installations?page%5Bsize%5D=50", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return keep(&full)(zc->GHAInstallations->Read({}, "gi-1")); }, "GET",
       "github-app/installation/gi-1", "",
       fakezve::Document(fakezve::Resource("github-app-installations", "gi-1",
                                           {{"icon-url", "https://vcs.example/icon.png"},
                                            {"installation-id", 4242},
                                            {"installation-type", "Organization"},
                                            {"installation-url", "https://vcs.example/apps/1"},
                                            {"name", "acme"}}))},
  });
  EXPECT_EQ(full.ID, std::optional<std::string>("gi-1"));
  EXPECT_EQ(full.IconURL, std::optional<std::string>("https://vcs.example/icon.png"));
  EXPECT_EQ(full.InstallationID, std::optional<int>(4242));
  EXPECT_EQ(full.InstallationType, std::optional<std::string>("Organization"));
  EXPECT_EQ(full.InstallationURL, std::optional<std::string>("https://vcs.example/apps/1"));
  EXPECT_EQ(full.Name, std::optional<std::string>("acme"));
}

TEST_F(GHAInstallationsTest, AnInstallationWithNothingSentHasEveryFieldAbsent) {
  answer("GET /api/v2/github-app/installations",
         fakezve::ListDocument({json::Value(json::Value::Object{{"type", "github-app-installations"}})}, {}));
  auto list = zc->GHAInstallations->List({}, nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 1u);
  const zve::GHAInstallation& g = *list->Items[0];
  EXPECT_FALSE(g.ID.has_value());
  EXPECT_FALSE(g.IconURL.has_value());
  EXPECT_FALSE(g.InstallationID.has_value());
  EXPECT_FALSE(g.InstallationType.has_value());
  EXPECT_FALSE(g.InstallationURL.has_value());
  EXPECT_FALSE(g.Name.has_value());
}

TEST_F(GHAInstallationsTest, ReadRefusesABadIDAndSendsNothing) {
  std::vector<zve::testutil::Refusal> refusals;
  for (std::string id : {"", "a/b", "a b", ".."}) {
    refusals.push_back({"Read \"" + id + "\"", [this, id] { return zc->GHAInstallations->Read({}, id).error(); },
                        "invalid value for GitHub App installation ID"});
  }
  RunRefusals(refusals);
}

TEST_F(GHAInstallationsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"List", [&] { return zc->GHAInstallations->List({}, nullptr).error(); }, "GET /api/v2/github-app/installations"},
      {"Read", [&] { return zc->GHAInstallations->Read({}, "gi-1").error(); },
       "GET /api/v2/github-app/installation/gi-1"},
  });
}

}  // namespace
