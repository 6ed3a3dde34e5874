// Two more columns of the service tables. Error answers: a call against a
// 404, a 401, a 422 with two error objects and an answer cut off mid-body
// gives the request core's error. Secrets: a call that sends a secret (a
// private key, a token, a sensitive value) runs against an error document
// and against an answer cut off mid-body that holds the secret, with the
// standard logger captured; the secret must appear in neither the error
// text nor a log line. Answer secrets: a call whose answer holds a secret
// (a token the service made) gets it whole from a whole answer and fails on
// an answer cut off inside it, and neither shows in an error or a log line.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/zve/zve_test_util.h"
#include "platform/stdlog/capture.h"

namespace zve::testutil {

// One call and the route it goes to ("METHOD /path", the path in full,
// without the query).
struct FailureRow {
  std::string what;
  std::function<errors::Error()> call;
  std::string route;
  // An operation that returns only an error reads no answer body, so an
  // answer cut off mid-body is no failure for it.
  bool readsBody = true;
};

// One call that sends secret to route ("METHOD /path", the path in full,
// without the query) of the fake at (null: the API's fake).
struct SecretRow {
  std::string what;
  std::function<errors::Error()> call;
  std::string route;
  std::string secret;
  fakezve::Service* at = nullptr;
};

// One call whose answer, a resource of type at route ("METHOD /path", the
// path in full, without the query), holds secret as its attribute key;
// the call returns what the caller got of that attribute.
struct AnswerSecretRow {
  std::string what;
  std::function<errors::Result<std::string>()> call;
  std::string route;
  std::string type;
  std::string key;
  std::string secret;
};

class SecretServiceTest : public ServiceTest {
 protected:
  // Each call fails with the request core's error for each error answer.
  void RunErrorAnswers(const std::vector<FailureRow>& rows) {
    struct answer {
      std::string what;
      fakezve::Reply reply;
      std::function<bool(const errors::Error&)> expected;
    };
    const std::vector<answer> answers = {
        {"a 404", fakezve::ErrorDocument(404, {"not found"}),
         [](const errors::Error& e) { return errors::Is(e, zve::ErrResourceNotFound); }},
        {"a 401", fakezve::ErrorDocument(401, {"unauthorized"}),
         [](const errors::Error& e) { return errors::Is(e, zve::ErrUnauthorized); }},
        {"a 422", fakezve::ErrorDocument(422, {"Name has already been taken", "Value\n\nis too long"}),
         [](const errors::Error& e) { return e.Text() == "Name has already been taken\nValue\n\nis too long"; }},
        {"a body cut off", fakezve::CutBody(R"({"data":{"type":"x","id":"x-1","attr)", 4096),
         [](const errors::Error& e) { return !e.ok(); }},
    };
    for (const FailureRow& row : rows) {
      for (const answer& a : answers) {
        svc->Script(row.route, {a.reply});
        errors::Error err = row.call();
        const bool cut = a.what == "a body cut off";
        if (cut && !row.readsBody) {
          EXPECT_TRUE(err.ok()) << row.what << " against " << a.what << ": " << err.Text();
        } else {
          EXPECT_TRUE(a.expected(err)) << row.what << " against " << a.what << ": " << err.Text();
        }
        EXPECT_EQ(svc->Requests().size(), 1u) << row.what << " against " << a.what;
        svc->ClearRequests();
      }
    }
  }

  void RunSecrets(const std::vector<SecretRow>& rows) {
    for (const SecretRow& row : rows) {
      fakezve::Service& fake = row.at != nullptr ? *row.at : *svc;
      struct answer {
        std::string what;
        fakezve::Reply reply;
        bool fails;  // a call that reads no answer body succeeds on a cut one
      };
      const std::vector<answer> answers = {
          {"a 422", fakezve::ErrorDocument(422, {"Value is invalid", "Name has already been taken"}), true},
          {"a body cut off",
           fakezve::CutBody(R"({"data":{"type":"x","id":"x-1","attributes":{"value":")" + row.secret + R"(","name":)",
                            4096),
           false},
      };
      for (const answer& a : answers) {
        const std::string what = row.what + " against " + a.what;
        fake.ClearRequests();
        fake.Script(row.route, {a.reply});
        stdlog::Capture log;
        errors::Error err = row.call();
        if (a.fails) {
          EXPECT_FALSE(err.ok()) << what;
        }
        // The secret did go out, so that its absence below tells something.
        bool sent = false;
        for (const auto& req : fake.Requests()) {
          sent = sent || req.body.find(row.secret) != std::string::npos;
          for (const auto& [name, value] : req.headers) sent = sent || value.find(row.secret) != std::string::npos;
        }
        EXPECT_TRUE(sent) << what;
        EXPECT_THAT(err.Text(), ::testing::Not(::testing::HasSubstr(row.secret))) << what;
        EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr(row.secret))) << what;
        fake.ClearRequests();
      }
    }
  }

  void RunAnswerSecrets(const std::vector<AnswerSecretRow>& rows) {
    for (const AnswerSecretRow& row : rows) {
      const std::string head =
          R"({"data":{"type":")" + row.type + R"(","id":"x-1","attributes":{")" + row.key + R"(":")";
      {
        svc->Script(row.route, {zve::testutil::doc(head + row.secret + R"("}}})")});
        stdlog::Capture log;
        auto got = row.call();
        ASSERT_TRUE(got.ok()) << row.what << " against a whole answer: " << got.error().Text();
        EXPECT_EQ(*got, row.secret) << row.what;
        EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr(row.secret))) << row.what;
        svc->ClearRequests();
      }
      // The answer ends halfway through the secret.
      const std::string half = row.secret.substr(0, row.secret.size() / 2);
      svc->Script(row.route, {fakezve::CutBody(head + half, 4096)});
      stdlog::Capture log;
      auto got = row.call();
      EXPECT_FALSE(got.ok()) << row.what << " against an answer cut off inside the secret";
      if (!got.ok()) {
        EXPECT_THAT(got.error().Text(), ::testing::Not(::testing::HasSubstr(half))) << row.what;
      }
      EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr(half))) << row.what;
      EXPECT_EQ(svc->Requests().size(), 1u) << row.what;
      svc->ClearRequests();
    }
  }
};

}  // namespace zve::testutil
