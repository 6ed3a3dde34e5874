/*
 * Checks the agents service: the request each operation sends, the identifiers each refuses, the
 * decoding of one agent and the error of a failed list. The calls are handed to the fixture's
 * table runners as lambdas, so the options they refer to are set up first and outlive the run.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent.h"
#include "lib/zve/secret_test_util.h"

namespace {

using AgentsTest = zve::testutil::SecretServiceTest;

TEST_F(AgentsTest, EveryOperationSendsItsRequest) {
  zve::Agents& agents = *zc->Agents;
  zve::AgentListOptions recent;
  recent.LastPingSince = moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0);
  recent.Sort = "-last-ping-at";
  // Sets paging alone, so LastPingSince stays at its zero value: the expected query is
  // page[size]=5 with no filter key.
  zve::AgentListOptions paged;
  paged.PageSize = 5;
  const fakezve::Reply agentDoc = fakezve::Document(fakezve::Resource("agents", "agent-1", {{"name", "rack-4"}}));
  RunRows({
      {"List since a time, sorted", [&] { return agents.List({}, "apool-1", &recent).error(); }, "GET",
       "agent-pools/apool-1/agents?filter%5Blast-ping-since%5D=2024-05-01T10%3A00%3A00Z&sort=-last-ping-at", "",
       fakezve::ListDocument({}, {})},
      {"List with an unset time: no filter key", [&] { return agents.List({}, "apool-1", &paged).error(); }, "GET",
       "agent-pools/apool-1/agents?page%5Bsize%5D=5", "", fakezve::ListDocument({}, {})},
      {"List without options: no query", [&] { return agents.List({}, "apool-1", nullptr).error(); }, "GET",
       "agent-pools/apool-1/agents", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return agents.Read({}, "agent-1").error(); }, "GET", "agents/agent-1", "", agentDoc},
  });
}

TEST_F(AgentsTest, ChecksRunInOrderAndSendNothing) {
  zve::Agents& agents = *zc->Agents;
  // List takes a pool's ID and Read an agent's, so the two refusals differ in text. For Read, two
  // dots, a slash and an empty ID are each refused.
  RunRefusals({
      {"List", [&] { return agents.List({}, "a b", nullptr).error(); }, "invalid value for agent pool ID"},
      {"Read with a dotted ID", [&] { return agents.Read({}, "..").error(); }, "invalid value for Agent ID"},
      {"Read with a slash", [&] { return agents.Read({}, "a/b").error(); }, "invalid value for Agent ID"},
      {"Read with an empty ID", [&] { return agents.Read({}, "").error(); }, "invalid value for Agent ID"},
  });
}

TEST_F(AgentsTest, AnAgentAnswerKeepsItsLastPingAsText) {
  // The ping time carries a fraction and a +02:00 offset. Kept as text it must come back letter
  // for letter, whereas a parsed time could be written back as the equal moment 10:00:00.250Z.
  answer("GET /api/v2/agents/agent-1",
         fakezve::Document(fakezve::Resource("agents", "agent-1",
                                             {{"name", "rack-4"},
                                              {"ip-address", "10.0.4.17"},
                                              {"status", "idle"},
                                              {"last-ping-at", "2024-05-01T12:00:00.250+02:00"}})));
  auto a = zc->Agents->Read({}, "agent-1");
  ASSERT_TRUE(a.ok()) << a.error().Text();
  EXPECT_EQ(a->ID, "agent-1");
  EXPECT_EQ(a->Name, "rack-4");
  EXPECT_EQ(a->IP, "10.0.4.17");
  EXPECT_EQ(a->Status, "idle");
  EXPECT_EQ(a->LastPingAt, "2024-05-01T12:00:00.250+02:00");
}

TEST_F(AgentsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"List", [&] { return zc->Agents->List({}, "apool-1", nullptr).error(); },
                    "GET /api/v2/agent-pools/apool-1/agents"}});
}

}  // namespace
