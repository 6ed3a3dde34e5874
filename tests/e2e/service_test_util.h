// The fixture of the end-to-end tests of the service commands: a fake of
// the hosted service in the test process (token "t", organization "org"
// with the project "prj", id "prj-1"), the plugin run through zvhost and
// pointed at it with the request metadata, and the fake's request log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_test_util.h"
#include "tests/fakezve/fakezve.h"

namespace e2e::testutil {

// The zvhost command line of a call against the fake, for a tmux pane; its
// standard error goes to errFile when one is given.
inline std::string hostLine(const fakezve::Service& svc, const std::string& options, const std::string& args,
                            const std::string& errFile = "") {
  return options + " -md zvc-address=" + svc.URL() + " -md zvc-token=t -- " + args +
         (errFile.empty() ? "" : " 2>" + errFile);
}

// "@timestamp" values vary from run to run.
inline std::string stamped(const std::string& s) {
  static const std::regex ts(R"("@timestamp":"[^"]+")");
  return std::regex_replace(s, ts, "\"@timestamp\":\"T\"");
}

// What a route answers with first: one fault, or two 429s before the
// normal answer.
struct fault {
  std::string name;
  std::vector<fakezve::Reply> replies;
  std::string text;  // the service error's text as the client gives it; "" for the transport's
  std::string rawText = text;  // the same for the raw artifact answer, which has no error document
};

// dropped: for a read, an answer that ends early; for an action, which
// reads no body, the connection closed before any answer.
inline std::vector<fault> faults(bool action = false) {
  return {
      {"401", {fakezve::ErrorDocument(401, {"unauthorized"})}, "unauthorized", "error HTTP response: 401"},
      {"404", {fakezve::ErrorDocument(404, {"not found"})}, "resource not found", "error HTTP response: 404"},
      {"429 twice", {fakezve::RateLimited("0.01"), fakezve::RateLimited("0.01")}, ""},
      {"500", {fakezve::ErrorDocument(500, {"boom"})}, "boom", "error HTTP response: 500"},
      {"dropped", {action ? fakezve::Reset() : fakezve::CutBody("{\"data\":[", 4096)}, ""},
  };
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fakezve::Service::Start({.token = "t"});
    ASSERT_TRUE(s.ok()) << s.error().Text();
    svc = std::move(*s);
    svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-1", "prj", "org"));
  }

  // zvhost -md zvc-address=<fake> -md zvc-token=t [-md more...] -- args
  e2e::testutil::Ran run(const std::vector<std::string>& args, const std::vector<std::string>& md = {},
                         bool token = true) {
    std::vector<std::string> a = {"-md", "zvc-address=" + svc->URL()};
    if (token) a.insert(a.end(), {"-md", "zvc-token=t"});
    for (const auto& m : md) a.insert(a.end(), {"-md", m});
    a.push_back("--");
    a.insert(a.end(), args.begin(), args.end());
    return e2e::testutil::zvhost(a, {"ZVE_ADDRESS=", "ZVE_TOKEN=", "ZVE_HOSTNAME="});
  }

  // "METHOD path?query" of every request but the probe.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& r : svc->Requests()) {
      if (r.path == "/api/v2/ping") continue;
      out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    }
    return out;
  }
  size_t pings() const { return svc->RequestsTo("/api/v2/ping").size(); }

  void addStacks(int n, const std::string& project = "prj-1") {
    for (int i = 1; i <= n; ++i) {
      svc->AddResource("organizations/org/stacks",
                       fakezve::StackResource({.id = "st-" + std::to_string(i),
                                               .name = "stack-" + std::to_string(i),
                                               .project = project}));
    }
  }

  std::unique_ptr<fakezve::Service> svc;
};

}  // namespace e2e::testutil
