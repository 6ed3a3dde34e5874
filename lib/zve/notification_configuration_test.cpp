/*
 * Drives the notification configuration service against a fake server and compares the requests it
 * sends and the records or errors it returns. The shared fixture supplies the client and the table
 * runners: RunRows for calls that reach the server, RunRefusals for calls stopped beforehand,
 * RunErrorAnswers for error replies and RunSecrets for the token. The rows hold lambdas that run
 * inside those runners, so what they store or change through references is examined only after the
 * runner returns.
 */
#include <gmock/gmock.h>

#include "lib/zve/notification_configuration.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/team.h"

namespace {

using zve::testutil::keep;
using NotificationConfigurationsTest = zve::testutil::SecretServiceTest;

using Choice = zve::NotificationConfigurationSubscribableChoice;

std::shared_ptr<Choice> teamChoice(std::string id) {
  auto c = std::make_shared<Choice>();
  c->Team = std::make_shared<zve::Team>(zve::Team{.ID = std::move(id)});
  return c;
}

// One answer body for either kind of owner: only the reference passed in differs, so what the
// tests see in Subscribable comes from that alone.
json::Value configuration(const json::Value& subscribable) {
  return fakezve::Relate(fakezve::Resource("notification-configurations", "nc-1",
                                           {{"name", "runs"}, {"destination-type", "slack"}, {"enabled", true}}),
                         "subscribable", subscribable);
}
const fakezve::Reply ofWorkspace = fakezve::Document(configuration(fakezve::Ref("workspaces", "ws-1")));
const fakezve::Reply ofTeam = fakezve::Document(configuration(fakezve::Ref("teams", "team-1")));

// Passes every check of Create, so a test that spoils one field gets that field's error. It has no
// choice, which makes it a workspace's; Token is absent and must not appear in the body.
zve::NotificationConfigurationCreateOptions generic() {
  return {.DestinationType = zve::NotificationDestinationType("generic"),
          .Enabled = true,
          .Name = "runs",
          .Triggers = {zve::NotificationTriggerType("run:created"), zve::NotificationTriggerType("run:errored")},
          .URL = "https://hooks.example.invalid/x"};
}

TEST_F(NotificationConfigurationsTest, EveryOperationSendsItsRequest) {
  zve::NotificationConfigurations& ncs = *zc->NotificationConfigurations;
  auto forOtherTeam = generic();
  // The choice names "other" while the call passes "team-1". The expected path and body hold
  // team-1, so the argument wins and the choice only says that the owner is a team.
  forOtherTeam.SubscribableChoice = teamChoice("other");
  // Enabled is false here, not absent: the body must still say "enabled":false. With no URL and no
  // triggers, those attributes must be missing altogether.
  const zve::NotificationConfigurationCreateOptions byMail{.DestinationType = zve::NotificationDestinationType("email"),
                                                           .Enabled = false,
                                                           .Name = "mail",
                                                           .EmailAddresses = {"a@b.c"},
                                                           .EmailUsers = {std::make_shared<zve::User>(zve::User{
                                                               .ID = "user-1"})}};
  // PageSize is set to show that paging reaches the query while the team in the choice does not.
  zve::NotificationConfigurationListOptions teamPage{{.PageSize = 5}};
  teamPage.SubscribableChoice = teamChoice("other");
  // Left without a choice, and not const, as List is expected to write one into it.
  zve::NotificationConfigurationListOptions noChoice{{.PageNumber = 2}};
  zve::NotificationConfiguration created;
  zve::NotificationConfiguration verified;
  zve::NotificationConfigurationList list;
  // Each row gives a label, the call, the method, the path, the body and the reply; the last two
  // may be left out, as for Delete. The ID "nc?1" has to arrive as nc%3F1, or the question mark
  // would start a query. One workspace list is answered with a team's item as well, so that the
  // conversion of each item can be told apart.
  RunRows({
      {"Create for a team: the path and the subscribable name the given ID",
       [&] { return keep(&created)(ncs.Create({}, "team-1", forOtherTeam)); }, "POST",
       "teams/team-1/notification-configurations",
       R"({"data":{"type":"notification-configurations","attributes":{"destination-type":"generic","enabled":true,)"
       R"("name":"runs","triggers":["run:created","run:errored"],"url":"https://hooks.example.invalid/x"},)"
       R"("relationships":{"subscribable":{"data":{"type":"teams","id":"team-1"}}}}})",
       ofTeam},
      {"Create without a choice: a workspace's", [&] { return ncs.Create({}, "ws-1", generic()).error(); }, "POST",
       "workspaces/ws-1/notification-configurations",
       R"({"data":{"type":"notification-configurations","attributes":{"destination-type":"generic","enabled":true,)"
       R"("name":"runs","triggers":["run:created","run:errored"],"url":"https://hooks.example.invalid/x"},)"
       R"("relationships":{"subscribable":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       ofWorkspace},
      {"Create by e-mail: no URL, no triggers", [&] { return ncs.Create({}, "ws-1", byMail).error(); }, "POST",
       "workspaces/ws-1/notification-configurations",
       R"({"data":{"type":"notification-configurations","attributes":{"destination-type":"email","enabled":false,)"
       R"("name":"mail","email-addresses":["a@b.c"]},"relationships":{"users":{"data":[{"type":"users","id":"user-1"}]},)"
       R"("subscribable":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       ofWorkspace},
      {"Delete", [&] { return ncs.Delete({}, "nc?1"); }, "DELETE", "notification-configurations/nc%3F1"},
      {"List of a team: the given ID, paging only", [&] { return ncs.List({}, "team-1", &teamPage).error(); }, "GET",
       "teams/team-1/notification-configurations?page%5Bsize%5D=5", "", fakezve::ListDocument({}, {})},
      {"List without options: a workspace's", [&] { return keep(&list)(ncs.List({}, "ws-1", nullptr)); }, "GET",
       "workspaces/ws-1/notification-configurations", "",
       fakezve::ListDocument({configuration(fakezve::Ref("workspaces", "ws-1")),
                              configuration(fakezve::Ref("teams", "team-1"))},
                             {.total = 2})},
      {"List with options without a choice", [&] { return ncs.List({}, "ws-1", &noChoice).error(); }, "GET",
       "workspaces/ws-1/notification-configurations?page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return ncs.Read({}, "nc-1").error(); }, "GET", "notification-configurations/nc-1", "", ofWorkspace},
      {"Update with nothing set", [&] { return ncs.Update({}, "nc-1", {}).error(); }, "PATCH",
       "notification-configurations/nc-1", R"({"data":{"type":"notification-configurations"}})", ofWorkspace},
      {"Update", [&] { return ncs.Update({}, "nc-1", {.Enabled = false, .Name = "new", .Token = ""}).error(); },
       "PATCH", "notification-configurations/nc-1",
       R"({"data":{"type":"notification-configurations","attributes":{"enabled":false,"name":"new","token":""}}})",
       ofWorkspace},
      {"Verify: no body", [&] { return keep(&verified)(ncs.Verify({}, "nc-1")); }, "POST",
       "notification-configurations/nc-1/actions/verify", "", ofWorkspace},
  });
  // Create worked on its own copy: the caller's choice is as it was.
  ASSERT_NE(forOtherTeam.SubscribableChoice, nullptr);
  ASSERT_NE(forOtherTeam.SubscribableChoice->Team, nullptr);
  EXPECT_EQ(forOtherTeam.SubscribableChoice->Team->ID, "other");
  EXPECT_EQ(forOtherTeam.SubscribableChoice->Workspace, nullptr);
  // List gave options without a choice a workspace one, which stays.
  ASSERT_NE(noChoice.SubscribableChoice, nullptr);
  ASSERT_NE(noChoice.SubscribableChoice->Workspace, nullptr);
  EXPECT_EQ(noChoice.SubscribableChoice->Workspace->ID, "ws-1");
  EXPECT_EQ(noChoice.SubscribableChoice->Team, nullptr);
  // A team's configuration has no workspace subscribable.
  EXPECT_EQ(created.Subscribable, nullptr);
  // For a team the owner is reached through the choice alone, as decoded from the reply ofTeam.
  ASSERT_NE(created.SubscribableChoice, nullptr);
  ASSERT_NE(created.SubscribableChoice->Team, nullptr);
  EXPECT_EQ(created.SubscribableChoice->Team->ID, "team-1");
  // Every listed workspace configuration names its workspace.
  ASSERT_EQ(list.Items.size(), 2u);
  // Item 0 refers to a workspace and item 1 to a team, so a rule applied to the whole list instead
  // of to each item would fail one of these checks.
  ASSERT_NE(list.Items[0]->Subscribable, nullptr);
  EXPECT_EQ(list.Items[0]->Subscribable->ID, "ws-1");
  EXPECT_EQ(list.Items[1]->Subscribable, nullptr);
  // Verify leaves Subscribable as the answer gave it.
  EXPECT_EQ(verified.Subscribable, nullptr);
  // The reply was ofWorkspace, so the choice does hold a workspace: the null above comes from
  // Verify's own conversion and not from the answer.
  ASSERT_NE(verified.SubscribableChoice, nullptr);
  EXPECT_NE(verified.SubscribableChoice->Workspace, nullptr);
}

// Each case breaks generic() in one or two places. Where two are broken, the expected message
// belongs to the check that runs first.
TEST_F(NotificationConfigurationsTest, CreateChecksRunInOrderAndSendNothing) {
  zve::NotificationConfigurations& ncs = *zc->NotificationConfigurations;
  using Options = zve::NotificationConfigurationCreateOptions;
  const auto with = [](std::function<void(Options&)> change) {
    Options o = generic();
    change(o);
    return o;
  };
  // Two cases pin the order: Enabled and Name both absent gives the enabled error, and an empty
  // trigger with no URL gives the trigger error. "run:planned" resembles "run:planning" but is not
  // an accepted name, and it is appended behind two good triggers, so the check has to go past
  // those.
  const std::vector<std::pair<std::string, Options>> creates = {
      {"destination type is required", with([](Options& o) { o.DestinationType.reset(); })},
      {"enabled is required", with([](Options& o) { o.Enabled.reset(); })},
      {"enabled is required", with([](Options& o) { o.Enabled.reset(), o.Name.reset(); })},
      {"name is required", with([](Options& o) { o.Name.reset(); })},
      {"name is required", with([](Options& o) { o.Name = ""; })},
      {"invalid value for notification trigger",
       with([](Options& o) { o.Triggers.push_back(zve::NotificationTriggerType("run:planned")); })},
      {"invalid value for notification trigger",
       with([](Options& o) { o.Triggers = {zve::NotificationTriggerType("")}; o.URL.reset(); })},
      {"url is required", with([](Options& o) { o.URL.reset(); })},
      {"url is required", with([](Options& o) { o.DestinationType = zve::NotificationDestinationType("slack"), o.URL.reset(); })},
      {"url is required",
       with([](Options& o) { o.DestinationType = zve::NotificationDestinationType("microsoft-teams"), o.URL.reset(); })},
  };
  std::vector<zve::testutil::Refusal> refusals;
  for (const auto& [message, options] : creates) {
    // The lambdas run later, inside RunRefusals, so each holds its own copy instead of a reference
    // to a loop variable.
    const Options o = options;
    refusals.push_back({message, [&ncs, o] { return ncs.Create({}, "ws-1", o).error(); }, message});
  }
  auto forTeam = generic();
  forTeam.SubscribableChoice = teamChoice("team-1");
  // Options{} would fail checkCreate at once, yet the workspace ID error is expected: the ID is
  // judged first.
  refusals.push_back({"a bad workspace ID first", [&] { return ncs.Create({}, "a b", Options{}).error(); },
                      "invalid value for workspace ID"});
  // The choice holds the good ID "team-1" and the argument is empty, so this error can only come
  // from the argument.
  refusals.push_back({"a bad team ID, the given one", [&, forTeam] { return ncs.Create({}, "", forTeam).error(); },
                      "invalid value for team ID"});
  RunRefusals(refusals);

  // The destinations that do not deliver to a URL need none; no triggers
  // pass the trigger check.
  auto mail = with([](Options& o) { o.DestinationType = zve::NotificationDestinationType("email"), o.URL.reset(); });
  // With the list empty, "triggers" has to be missing from the body, not sent as [].
  mail.Triggers.clear();
  RunRows({{"e-mail without a URL", [&] { return ncs.Create({}, "ws-1", mail).error(); }, "POST",
            "workspaces/ws-1/notification-configurations",
            R"({"data":{"type":"notification-configurations","attributes":{"destination-type":"email","enabled":true,)"
            R"("name":"runs"},"relationships":{"subscribable":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
            ofWorkspace}});
}

TEST_F(NotificationConfigurationsTest, OtherChecksRefuseBeforeSending) {
  zve::NotificationConfigurations& ncs = *zc->NotificationConfigurations;
  const std::string badID = "invalid value for notification configuration ID";
  zve::NotificationConfigurationListOptions ofTeam;
  ofTeam.SubscribableChoice = teamChoice("team-1");
  // An ID that is empty, blank, ".." or contains a slash or a space is refused, whereas a question
  // mark is escaped and sent. Update with ".." and an empty name has two mistakes and must report
  // the ID.
  RunRefusals({
      {"Delete", [&] { return ncs.Delete({}, "a/b"); }, badID},
      {"List of a workspace", [&] { return ncs.List({}, "a b", nullptr).error(); }, "invalid value for workspace ID"},
      {"List of a team", [&] { return ncs.List({}, "", &ofTeam).error(); }, "invalid value for team ID"},
      {"Read", [&] { return ncs.Read({}, "").error(); }, badID},
      {"Update: the ID first", [&] { return ncs.Update({}, "..", {.Name = ""}).error(); }, badID},
      {"Update with an empty name", [&] { return ncs.Update({}, "nc-1", {.Name = ""}).error(); }, "name is required"},
      {"Update with a bad trigger",
       [&] { return ncs.Update({}, "nc-1", {.Triggers = {zve::NotificationTriggerType("run:planned")}}).error(); },
       "invalid value for notification trigger"},
      {"Verify", [&] { return ncs.Verify({}, " ").error(); }, badID},
  });
}

// Gives every attribute a value that differs from its default, so a field lost between the wire
// struct and the record shows up.
TEST_F(NotificationConfigurationsTest, AnAnswerDecodesIntoEveryField) {
  json::Value::Array headers;
  // Set-Cookie has two values to show that a header's list keeps its length and order; sent-at has
  // an offset of its own, unlike the other two times.
  json::Value nc = fakezve::Resource(
      "notification-configurations", "nc-1",
      {{"created-at", "2024-05-01T10:00:00Z"},
       {"updated-at", "2024-05-02T10:00:00Z"},
       {"destination-type", "generic"},
       {"enabled", true},
       {"name", "runs"},
       {"token", "tok"},
       {"triggers", json::Value(json::Value::Array{"run:created", "run:errored"})},
       {"url", "https://hooks.example.invalid/x"},
       {"email-addresses", json::Value(json::Value::Array{"a@b.c"})},
       {"delivery-responses",
        json::Value(json::Value::Array{json::Value::Object{
            {"body", "ok"},
            {"code", "200"},
            {"headers", json::Value::Object{{"Content-Type", json::Value(json::Value::Array{"text/plain"})},
                                            {"Set-Cookie", json::Value(json::Value::Array{"a=1", "b=2"})}}},
            {"sent-at", "2024-05-01T12:00:00+02:00"},
            {"successful", "true"},
            {"url", "https://hooks.example.invalid/x"}}})}});
  nc = fakezve::Relate(nc, "subscribable", fakezve::Ref("workspaces", "ws-1"));
  nc = fakezve::Relate(nc, "users", json::Value(json::Value::Array{fakezve::Ref("users", "user-1")}));
  // The path is written in full here, with /api/v2; the rows of RunRows leave that prefix out.
  answer("GET /api/v2/notification-configurations/nc-1", fakezve::Document(nc));
  auto got = zc->NotificationConfigurations->Read({}, "nc-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->CreatedAt.String(), "2024-05-01T10:00:00Z");
  EXPECT_EQ(got->UpdatedAt.String(), "2024-05-02T10:00:00Z");
  EXPECT_EQ(got->DestinationType.String(), "generic");
  EXPECT_TRUE(got->Enabled);
  EXPECT_EQ(got->Name, "runs");
  EXPECT_EQ(got->Token, "tok");
  EXPECT_THAT(got->Triggers, ::testing::ElementsAre("run:created", "run:errored"));
  EXPECT_EQ(got->URL, "https://hooks.example.invalid/x");
  EXPECT_THAT(got->EmailAddresses, ::testing::ElementsAre("a@b.c"));
  ASSERT_EQ(got->EmailUsers.size(), 1u);
  EXPECT_EQ(got->EmailUsers[0]->ID, "user-1");
  ASSERT_NE(got->Subscribable, nullptr);
  EXPECT_EQ(got->Subscribable->ID, "ws-1");
  ASSERT_EQ(got->DeliveryResponses.size(), 1u);
  const zve::DeliveryResponse& d = got->DeliveryResponses[0];
  EXPECT_EQ(d.Body, "ok");
  EXPECT_EQ(d.Code, "200");
  EXPECT_EQ(d.Successful, "true");
  EXPECT_EQ(d.URL, "https://hooks.example.invalid/x");
  EXPECT_THAT(d.Headers.at("Content-Type"), ::testing::ElementsAre("text/plain"));
  EXPECT_THAT(d.Headers.at("Set-Cookie"), ::testing::ElementsAre("a=1", "b=2"));
  // 12:00+02:00 is 10:00 UTC: the offset is kept as 2 × 3600 = 7200 seconds, while String() prints
  // the time in UTC.
  EXPECT_EQ(d.SentAt.Offset(), 7200);
  EXPECT_EQ(d.SentAt.String(), "2024-05-01T10:00:00Z");
}

TEST_F(NotificationConfigurationsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Create", [&] { return zc->NotificationConfigurations->Create({}, "ws-1", generic()).error(); },
                    "POST /api/v2/workspaces/ws-1/notification-configurations"}});
  // A refused create leaves the caller's choice as it was.
  auto o = generic();
  // Create takes its options by value, but the choice is a shared pointer, so a write through it
  // would show here even though the call failed.
  o.SubscribableChoice = teamChoice("other");
  // The path names team-1, from the argument; a request for "other" would not match this scripted
  // reply.
  svc->Script("POST /api/v2/teams/team-1/notification-configurations", {fakezve::ErrorDocument(422, {"bad"})});
  EXPECT_EQ(zc->NotificationConfigurations->Create({}, "team-1", o).error().Text(), "bad");
  EXPECT_EQ(o.SubscribableChoice->Team->ID, "other");
}

TEST_F(NotificationConfigurationsTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  // A text that occurs nowhere else in the test data, so finding it in an error or a log line can
  // only mean that the token got there.
  const std::string token = "nc-token-5c1f9e0b";
  auto o = generic();
  o.Token = token;
  // Each row ends with the token as the text to look for; Create sends it inside o and Update in
  // options of its own.
  RunSecrets({
      {"Create", [&] { return zc->NotificationConfigurations->Create({}, "ws-1", o).error(); },
       "POST /api/v2/workspaces/ws-1/notification-configurations", token},
      {"Update", [&] { return zc->NotificationConfigurations->Update({}, "nc-1", {.Token = token}).error(); },
       "PATCH /api/v2/notification-configurations/nc-1", token},
  });
}

}  // namespace
