// Two more columns of the service tables. Error answers: a call against a
// 404, a 422 with two error objects and an answer cut off mid-body gives
// the request core's error. Secrets: a call that sends a secret (a private
// key, a token, a sensitive value) runs against an error document and
// against an answer cut off mid-body that holds the secret, with the
// standard logger captured; the secret must appear in neither the error
// text nor a log line.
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
};

}  // namespace zve::testutil
