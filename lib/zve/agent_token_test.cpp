/*
 * Checks the agent token service against a fake server. The fixture supplies zc, the client under
 * test, and runs tables of rows, each pairing a labelled call with what is expected of it: a
 * request and its answer, a refusal text, or a secret to keep out of errors and logs. The tables
 * take the create, delete, list and read calls through normal answers, checks made ahead of
 * sending, error answers and secrecy.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent_token.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using AgentTokensTest = zve::testutil::SecretServiceTest;

TEST_F(AgentTokensTest, EveryOperationSendsItsRequest) {
  zve::AgentTokens& tokens = *zc->AgentTokens;
  // The null last-used-at stands for a token that has not signed in yet. It must decode to the
  // zero time rather than fail the whole record.
  json::Value made = fakezve::Resource("authentication-tokens", "at-1",
                                       {{"created-at", "2024-05-01T10:00:00Z"},
                                        {"description", "d"},
                                        {"last-used-at", nullptr},
                                        {"token", "zvat-made"}});
  made = fakezve::Relate(made, "created-by", fakezve::Ref("users", "user-1"));
  const fakezve::Reply tokenDoc = fakezve::Document(fakezve::Resource("authentication-tokens", "at-1"));
  // Filled by keep when the Create row runs, so the expectations below RunRows depend on that row
  // having succeeded.
  zve::AgentToken created;
  RunRows({
      {"Create: a document of its own type", [&] { return keep(&created)(tokens.Create({}, "apool-1", {.Description = "d"})); },
       "POST", "agent-pools/apool-1/authentication-tokens",
       R"({"data":{"type":"agent-tokens","attributes":{"description":"d"}}})",
       fakezve::Document(made, {fakezve::Resource("users", "user-1", {{"username", "ana"}})}, 201)},
      {"Delete", [&] { return tokens.Delete({}, "at-1"); }, "DELETE", "authentication-tokens/at-1"},
      {"List: no paging keys", [&] { return tokens.List({}, "apool-1").error(); }, "GET",
       "agent-pools/apool-1/authentication-tokens", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return tokens.Read({}, "at-1").error(); }, "GET", "authentication-tokens/at-1", "", tokenDoc},
  });
  EXPECT_EQ(created.ID, "at-1");
  EXPECT_EQ(created.Token, "zvat-made");
  EXPECT_EQ(created.Description, "d");
  EXPECT_EQ(created.CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(created.LastUsedAt, moment::Time());
  ASSERT_NE(created.CreatedBy, nullptr);
  // The created-by reference carries only the type and ID. The username "ana" stands only in the
  // included users resource, so finding it here shows that the relation was resolved against the
  // included part.
  EXPECT_EQ(created.CreatedBy->Username, "ana");
}

TEST_F(AgentTokensTest, ChecksRunInOrderAndSendNothing) {
  zve::AgentTokens& tokens = *zc->AgentTokens;
  const std::string badTokenID = "invalid value for agent token ID";
  // In the first row both arguments are wrong, a pool ID with a space and no description, so the
  // message tells which check ran first.
  RunRefusals({
      {"Create: the pool ID before the description", [&] { return tokens.Create({}, "a b", {}).error(); },
       "invalid value for agent pool ID"},
      {"Create without a description", [&] { return tokens.Create({}, "apool-1", {}).error(); },
       "agent token description can't be blank"},
      {"Create with an empty description", [&] { return tokens.Create({}, "apool-1", {.Description = ""}).error(); },
       "agent token description can't be blank"},
      {"Delete", [&] { return tokens.Delete({}, "a/b"); }, badTokenID},
      {"List", [&] { return tokens.List({}, "").error(); }, "invalid value for agent pool ID"},
      {"Read", [&] { return tokens.Read({}, "..").error(); }, badTokenID},
  });
}

TEST_F(AgentTokensTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Read", [&] { return zc->AgentTokens->Read({}, "at-1").error(); },
                    "GET /api/v2/authentication-tokens/at-1"}});
  // The create document's type is not the record's.
  answer("GET /api/v2/authentication-tokens/at-1", fakezve::Document(fakezve::Resource("agent-tokens", "at-1")));
  // Create sends "agent-tokens" but the record is declared as "authentication-tokens". An answer
  // of the former type must be an error, not a half-filled token.
  EXPECT_EQ(zc->AgentTokens->Read({}, "at-1").error().Text(),
            R"(Trying to Unmarshal an object of type "agent-tokens", but "authentication-tokens" does not match)");
}

TEST_F(AgentTokensTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  const std::string token = "zvat-7d2e91c4b05a6f38e1d2";
  // Reduces a result to the error or the bare secret, the one form both rows hand to
  // RunAnswerSecrets.
  auto tokenOf = [](errors::Result<zve::AgentToken> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Token;
  };
  RunAnswerSecrets({
      {"Create", [&] { return tokenOf(zc->AgentTokens->Create({}, "apool-1", {.Description = "d"})); },
       "POST /api/v2/agent-pools/apool-1/authentication-tokens", "authentication-tokens", "token", token},
      {"Read", [&] { return tokenOf(zc->AgentTokens->Read({}, "at-1")); }, "GET /api/v2/authentication-tokens/at-1",
       "authentication-tokens", "token", token},
  });
}

}  // namespace
