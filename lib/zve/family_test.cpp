// The shape every resource service shares: the operation builder's checks
// and paths, the tag-binding filters, the data retention operations of an
// owner, the request core's errors as services return them, and one client
// shared by many threads. Each service's own tests need not repeat these.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "lib/zve/data_retention_policy.h"
#include "lib/zve/op.h"
#include "lib/zve/tag.h"
#include "lib/zve/zve_test_util.h"
#include "platform/text/format.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::Refusal;
using zve::testutil::SentRow;
using zve::testutil::ServiceTest;

// The plain project that several tests serve as it is, or extend through Relate into a value of
// their own.
const json::Value project = fakezve::Resource("projects", "prj-1", {{"name", "web"}});

// The identifiers cover the empty text, a slash, several kinds of white space, and the two names
// that mean something as a whole path segment, "." and "..".
TEST_F(ServiceTest, IdentifiersAreCheckedBeforeAnythingIsSent) {
  std::vector<Refusal> refusals;
  for (std::string id : {"", "a/b", "/", "a b", " ", "a\tb", "a\nb", "a\rb", "a\fb", ".", ".."}) {
    // The %q form keeps tabs and line breaks visible in the label. The lambda must copy id, since
    // it runs in RunRefusals, after the loop variable is gone.
    refusals.push_back({"Read " + text::Sprintf("%q", id),
                        [this, id] { return zc->Projects->Read({}, id).error(); }, "invalid value for project ID"});
  }
  // The first bad identifier wins, whatever comes after it.
  refusals.push_back({"organization first",
                      [this] { return zc->Projects->Create({}, "a/b", {}).error(); },
                      "invalid value for organization"});
  RunRefusals(refusals);
}

// Without escaping, the "?" of ws?1 would begin a query and the "%" of a%b would read as an
// escape. Dots inside a longer name are harmless to the path and stay as they are, unlike the bare
// ".." refused above.
TEST_F(ServiceTest, IdentifiersGoIntoThePathAsOneEscapedSegment) {
  RunRows({
      {"question mark", [this] { return zc->Projects->Delete({}, "ws?1"); }, "DELETE", "projects/ws%3F1"},
      {"percent", [this] { return zc->Projects->Delete({}, "a%b"); }, "DELETE", "projects/a%25b"},
      {"separators", [this] { return zc->Projects->Delete({}, "a;b,c#d"); }, "DELETE", "projects/a%3Bb%2Cc%23d"},
      {"dots inside", [this] { return zc->Projects->Delete({}, "a..b"); }, "DELETE", "projects/a..b"},
  });
}

// A record of an owner of a data retention policy, shaped like a
// workspace's relation.
struct owner {
  // The primary tag makes this a record of type workspaces whose identifier is ID.
  std::string ID;
  std::shared_ptr<zve::DataRetentionPolicyChoice> DataRetentionPolicyChoice;
};
// Registers the fields so that send<owner>() can decode the reply. The policy is a polyrelation
// because the related resource may be one of several types, each with its own member in the
// choice.
JSONAPI_RECORD(owner, "zve.owner", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"),
               JSONAPI_FIELD(DataRetentionPolicyChoice, .jsonapi = "polyrelation,data-retention-policy"));

// Fixture for an owner at workspaces/ws-1 and the policy behind its relationship link. ownerWith
// and policyIs set the two replies separately, so a test can vary or break either one.
class DataRetentionTest : public ServiceTest {
 protected:
  // Must stay above kind, whose initializer uses it: members are initialized in the order of their
  // declaration.
  const errors::Error badID = errors::New("invalid value for workspace ID");
  // Describes the owner to the retention functions: the path pattern, whose %s takes the owner's
  // identifier, and the error for a bad one.
  const zve::dataRetentionPolicyOwner kind{"workspaces/%s/relationships/data-retention-policy", badID};

  // Runs the choice read with a callback that fetches the owner and returns its relation. The
  // callback is called with the context it should use, and its relation decides whether a second
  // request for the policy follows.
  errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> readChoice(const std::string& id) {
    return zve::readDataRetentionPolicyChoice(*zc, {}, kind, id, [&](const context::Context& ctx)
                                                  -> errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> {
      auto o = zve::op(*zc, ctx, "GET", "workspaces/%s").id(id, badID).send<owner>();
      // A failed result holds no owner, so the error has to leave before the relation is touched.
      if (!o.ok()) return o.error();
      return o->DataRetentionPolicyChoice;
    });
  }
  // The owner ws-1 pointing to a policy of type (none: no relation).
  void ownerWith(const std::string& type) {
    json::Value ws = fakezve::Resource("workspaces", "ws-1");
    // The reference carries type and identifier only. Its drp-1 is the same one that policyIs
    // serves, so the two replies describe one policy.
    if (!type.empty()) ws = fakezve::Relate(ws, "data-retention-policy", fakezve::Ref(type, "drp-1"));
    answer("GET /api/v2/workspaces/ws-1", fakezve::Document(ws));
  }
  // Answers on the relationship link and not on the owner's own path, so this reply is used only
  // when the policy itself is requested.
  void policyIs(const std::string& type, json::Value::Object attributes) {
    answer("GET /api/v2/workspaces/ws-1/relationships/data-retention-policy",
           fakezve::Document(fakezve::Resource(type, "drp-1", std::move(attributes))));
  }
};

TEST_F(DataRetentionTest, TheChoiceReadAsksForThePolicyOnlyWhenTheOwnerHasOne) {
  // With no relation the read must succeed with a null choice, which is how a caller tells "no
  // policy" from a failure. One request, for the owner, is enough to know it.
  ownerWith("");
  auto none = readChoice("ws-1");
  ASSERT_TRUE(none.ok()) << none.error().Text();
  EXPECT_EQ(*none, nullptr);
  EXPECT_EQ(svc->Requests().size(), 1u);
  // The loop below counts requests for each case and needs to start from an empty record.
  svc->ClearRequests();

  // One kind of policy: the type that is served, its attributes, and a predicate that wants the
  // matching member set and the other two null.
  struct Case {
    std::string type;
    json::Value::Object attributes;
    std::function<bool(const zve::DataRetentionPolicyChoice&)> holds;
  };
  const std::vector<Case> cases = {
      {"data-retention-policy-delete-olders", {{"delete-older-than-n-days", 30}},
       [](const auto& c) {
         return c.DataRetentionPolicyDeleteOlder && c.DataRetentionPolicyDeleteOlder->DeleteOlderThanNDays == 30 &&
                !c.DataRetentionPolicy && !c.DataRetentionPolicyDontDelete;
       }},
      {"data-retention-policy-dont-deletes", {},
       [](const auto& c) {
         return c.DataRetentionPolicyDontDelete && c.DataRetentionPolicyDontDelete->ID == "drp-1" &&
                !c.DataRetentionPolicy && !c.DataRetentionPolicyDeleteOlder;
       }},
      {"data-retention-policies", {{"delete-older-than-n-days", 7}},
       [](const auto& c) {
         return c.DataRetentionPolicy && c.DataRetentionPolicy->DeleteOlderThanNDays == 7 &&
                !c.DataRetentionPolicyDeleteOlder && !c.DataRetentionPolicyDontDelete;
       }},
  };
  for (const Case& c : cases) {
    // Both replies are set again on each round, so that the type in the owner's relation agrees
    // with the type of the policy served.
    ownerWith(c.type);
    policyIs(c.type, c.attributes);
    auto choice = readChoice("ws-1");
    ASSERT_TRUE(choice.ok()) << c.type << ": " << choice.error().Text();
    ASSERT_NE(*choice, nullptr) << c.type;
    EXPECT_TRUE(c.holds(**choice)) << c.type;
    auto reqs = svc->Requests();
    svc->ClearRequests();
    // The owner is read first and the policy second. The count is asserted because the next line
    // indexes the second request.
    ASSERT_EQ(reqs.size(), 2u) << c.type;
    EXPECT_EQ(reqs[1].target, "/api/v2/workspaces/ws-1/relationships/data-retention-policy") << c.type;
  }

  // A failure of either read comes back.
  ownerWith("data-retention-policy-dont-deletes");
  // The owner still answers well here, so the error can only come from the second read.
  answer("GET /api/v2/workspaces/ws-1/relationships/data-retention-policy", fakezve::ErrorDocument(500, {"down"}));
  EXPECT_EQ(readChoice("ws-1").error().Text(), "down");
  // Now the owner itself fails, and its 404 must arrive as the not-found error although the policy
  // link would still answer with 500.
  answer("GET /api/v2/workspaces/ws-1", fakezve::ErrorDocument(404, {"not found"}));
  EXPECT_TRUE(errors::Is(readChoice("ws-1").error(), zve::ErrResourceNotFound));
  // Drops the requests of the reads above, so that none of them is on record when the bad
  // identifier is tried.
  svc->ClearRequests();
  expectRefused("bad owner", readChoice("a/b").error(), "invalid value for workspace ID");
}

// The older read returns a record that has no way to express the two newer kinds. It has to fail
// with advice to use the choice read, instead of returning a record that looks like an ordinary
// policy.
TEST_F(DataRetentionTest, TheLegacyReadCannotShowANewerKind) {
  const std::string deprecated =
      "error reading deprecated DataRetentionPolicy, use ReadDataRetentionPolicyChoice instead";
  for (std::string type : {"data-retention-policy-delete-olders", "data-retention-policy-dont-deletes"}) {
    policyIs(type, {});
    EXPECT_EQ(zve::readDataRetentionPolicy(*zc, {}, kind, "ws-1").error().Text(), deprecated) << type;
  }
  // The older type is still accepted on the same link, and its 3 days come through.
  policyIs("data-retention-policies", {{"delete-older-than-n-days", 3}});
  auto legacy = zve::readDataRetentionPolicy(*zc, {}, kind, "ws-1");
  ASSERT_TRUE(legacy.ok()) << legacy.error().Text();
  EXPECT_EQ(legacy->DeleteOlderThanNDays, 3);
  // Any other failure is the request core's.
  answer("GET /api/v2/workspaces/ws-1/relationships/data-retention-policy", fakezve::ErrorDocument(404, {"x"}));
  EXPECT_TRUE(errors::Is(zve::readDataRetentionPolicy(*zc, {}, kind, "ws-1").error(), zve::ErrResourceNotFound));
}

// The owner ws?1 makes each row also prove that the identifier is escaped inside the longer link.
TEST_F(DataRetentionTest, TheSetAndDeleteOperationsUseThePolicyLink) {
  const std::string link = "workspaces/ws%3F1/relationships/data-retention-policy";
  // Builds a reply of the wanted type, since each set operation decodes a different record. The 9
  // days are the server's answer and need not match what was sent.
  const auto policy = [](std::string type) {
    return fakezve::Document(fakezve::Resource(std::move(type), "drp-1", {{"delete-older-than-n-days", 9}}));
  };
  int days = 0;
  // The older form is set with PATCH and the two newer ones with POST, all on one link. A value of
  // 0 days is still written into the request, while the form that never deletes sends no
  // attributes at all.
  RunRows({
      {"delete", [&] { return zve::deleteDataRetentionPolicy(*zc, {}, kind, "ws?1"); }, "DELETE", link},
      {"set",
       [&] {
         auto r = zve::setDataRetentionPolicy(*zc, {}, kind, "ws?1", {.DeleteOlderThanNDays = 9});
         // A failure leaves -1, which cannot be mistaken for the 9 that is checked after the
         // table.
         days = r.ok() ? r->DeleteOlderThanNDays : -1;
         return r.error();
       },
       "PATCH", link, R"({"data":{"type":"data-retention-policies","attributes":{"delete-older-than-n-days":9}}})",
       policy("data-retention-policies")},
      {"set delete older",
       [&] { return zve::setDataRetentionPolicyDeleteOlder(*zc, {}, kind, "ws?1", {.DeleteOlderThanNDays = 0}).error(); },
       "POST", link,
       R"({"data":{"type":"data-retention-policy-delete-olders","attributes":{"delete-older-than-n-days":0}}})",
       policy("data-retention-policy-delete-olders")},
      {"set dont delete", [&] { return zve::setDataRetentionPolicyDontDelete(*zc, {}, kind, "ws?1", {}).error(); },
       "POST", link, R"({"data":{"type":"data-retention-policy-dont-deletes"}})",
       policy("data-retention-policy-dont-deletes")},
  });
  EXPECT_EQ(days, 9);
  // Each operation gets a different bad identifier, and the error expected is the one carried by
  // kind.
  RunRefusals({
      {"delete", [&] { return zve::deleteDataRetentionPolicy(*zc, {}, kind, ""); }, "invalid value for workspace ID"},
      {"read", [&] { return zve::readDataRetentionPolicy(*zc, {}, kind, "a b").error(); },
       "invalid value for workspace ID"},
      {"set", [&] { return zve::setDataRetentionPolicy(*zc, {}, kind, "..", {}).error(); },
       "invalid value for workspace ID"},
      {"set dont delete", [&] { return zve::setDataRetentionPolicyDontDelete(*zc, {}, kind, "/", {}).error(); },
       "invalid value for workspace ID"},
  });
}

// Checks which member of a choice the older form is taken from. The three policies have different
// identifiers, and the two with a limit differ in days, so the result shows its source.
TEST(DataRetentionPolicyChoice, ConvertsToTheOlderForm) {
  using zve::DataRetentionPolicy, zve::DataRetentionPolicyDeleteOlder, zve::DataRetentionPolicyDontDelete;
  auto legacy = std::make_shared<DataRetentionPolicy>(DataRetentionPolicy{.ID = "drp-0", .DeleteOlderThanNDays = 5});
  auto older = std::make_shared<DataRetentionPolicyDeleteOlder>(
      DataRetentionPolicyDeleteOlder{.ID = "drp-1", .DeleteOlderThanNDays = 30});
  auto keep = std::make_shared<DataRetentionPolicyDontDelete>(DataRetentionPolicyDontDelete{.ID = "drp-2"});
  struct Case {
    std::string what;
    std::shared_ptr<zve::DataRetentionPolicyChoice> choice;
    // Whether the choice holds any policy. This is not the same as having an older form: a policy
    // that never deletes is populated but converts to null.
    bool populated;
    std::string id;  // of the older form; empty: none
    int days;
  };
  // The initializers follow the member order: older form, delete older, don't delete. When all
  // three are set, the older form wins, so drp-0 with 5 days is expected and not drp-1 with 30.
  const std::vector<Case> cases = {
      {"absent", nullptr, false, "", 0},
      {"empty", std::make_shared<zve::DataRetentionPolicyChoice>(), false, "", 0},
      {"older form", std::make_shared<zve::DataRetentionPolicyChoice>(zve::DataRetentionPolicyChoice{legacy}), true,
       "drp-0", 5},
      {"delete older",
       std::make_shared<zve::DataRetentionPolicyChoice>(zve::DataRetentionPolicyChoice{nullptr, older}), true,
       "drp-1", 30},
      {"dont delete",
       std::make_shared<zve::DataRetentionPolicyChoice>(zve::DataRetentionPolicyChoice{nullptr, nullptr, keep}), true,
       "", 0},
      {"older form first",
       std::make_shared<zve::DataRetentionPolicyChoice>(zve::DataRetentionPolicyChoice{legacy, older, keep}), true,
       "drp-0", 5},
  };
  for (const Case& c : cases) {
    // A null choice counts as not populated; the pointer is tested first so that the call is not
    // made on null.
    EXPECT_EQ(c.choice != nullptr && c.choice->IsPopulated(), c.populated) << c.what;
    // Also called with the null pointer of the first case, which must give null back.
    auto got = zve::legacyDataRetentionPolicy(c.choice);
    if (c.id.empty()) {
      EXPECT_EQ(got, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.what;
    EXPECT_EQ(got->ID, c.id) << c.what;
    EXPECT_EQ(got->DeleteOlderThanNDays, c.days) << c.what;
  }
  // The older form itself is handed back, not a copy.
  EXPECT_EQ(zve::DataRetentionPolicyChoice{legacy}.ConvertToLegacyStruct(), legacy);
}

TEST(TagFilters, EachBindingGivesAKeyAndAValueParameter) {
  // No bindings must give no parameters at all, not an empty filter.
  EXPECT_TRUE(zve::encodeTagFiltersAsParams({}).Map().empty());
  // The position in the list becomes the index in the key: env is sent under 0 and team under 1.
  // The second binding has no value, yet its value parameter is still sent, with nothing after the
  // equals sign.
  auto q = zve::encodeTagFiltersAsParams({std::make_shared<zve::TagBinding>(zve::TagBinding{.Key = "env", .Value = "prod"}),
                                          std::make_shared<zve::TagBinding>(zve::TagBinding{.Key = "team"})});
  EXPECT_EQ(q.Encode(),
            "filter%5Btagged%5D%5B0%5D%5Bkey%5D=env&filter%5Btagged%5D%5B0%5D%5Bvalue%5D=prod&"
            "filter%5Btagged%5D%5B1%5D%5Bkey%5D=team&filter%5Btagged%5D%5B1%5D%5Bvalue%5D=");
}

TEST_F(ServiceTest, TheBuilderTellsAnAbsentRelationListFromAnEmptyOne) {
  const errors::Error absent = errors::New("workspaces is required");
  const errors::Error empty = errors::New("must provide at least one workspace");
  using List = std::optional<std::vector<std::shared_ptr<zve::Project>>>;
  // Sends a relation list through the builder with a separate error for each way of having no
  // entries, so the text that comes back tells which check refused it.
  auto send = [&](const List& list) {
    return zve::op(*zc, {}, "POST", "workspaces/%s/relationships/remote-state-consumers")
        .id("ws-1", errors::New("invalid value for workspace ID"))
        .relations(list, absent, empty)
        .send();
  };
  // nullopt holds no vector, whereas in_place makes an optional that holds an empty one. Only that
  // difference selects between the two errors.
  RunRefusals({
      {"absent", [&] { return send(std::nullopt); }, "workspaces is required"},
      {"empty", [&] { return send(List(std::in_place)); }, "must provide at least one workspace"},
  });
  // The entry is sent as a full record and not as a bare type and identifier: fields that were
  // never set appear too, as empty text, false, null or an empty list.
  RunRows({{"given",
            [&] { return send(List({std::make_shared<zve::Project>(zve::Project{.ID = "prj-1", .Name = "web"})})); },
            "POST", "workspaces/ws-1/relationships/remote-state-consumers",
            R"({"data":[{"type":"projects","id":"prj-1","attributes":{"default-execution-mode":"","description":"",)"
            R"("is-unified":false,"name":"web","setting-overwrites":null},"relationships":{"default-agent-pool":)"
            R"({"data":null},"effective-tag-bindings":{"data":[]},"organization":{"data":null}}}]})"}});
}

TEST_F(ServiceTest, ARequiredTextMustBeGivenAndNotEmpty) {
  const errors::Error required = errors::New("name is required");
  // The text is only checked and does not go into the path, whose single placeholder is filled by
  // segment with prj-1. That is why "a b/c", which no identifier check would pass, is fine here.
  auto send = [&](const std::optional<std::string>& name) {
    return zve::op(*zc, {}, "DELETE", "projects/%s").required(name, required).segment("prj-1").send();
  };
  // The literal "" becomes an optional that holds an empty string, so the two rows take different
  // ways to the same error.
  RunRefusals({
      {"absent", [&] { return send(std::nullopt); }, "name is required"},
      {"empty", [&] { return send(""); }, "name is required"},
  });
  // Only presence is asked: the text need not be an identifier.
  RunRows({{"given", [&] { return send("a b/c"); }, "DELETE", "projects/prj-1"}});
}

TEST_F(ServiceTest, TheBuilderMapsOnlyASuccessfulRecord) {
  // Reads a project with a mapper that changes the name in place and then succeeds or fails as
  // asked.
  auto read = [&](bool fail) {
    return zve::op(*zc, {}, "GET", "projects/%s")
        .segment("prj-1")
        .map([fail](zve::Project& p) -> errors::Error {
          p.Name += "!";
          return fail ? errors::New("mapped away") : errors::Error();
        })
        .send<zve::Project>();
  };
  // This one answer serves both of the next reads, so their different outcomes come from the
  // mapper alone.
  answer("GET /api/v2/projects/prj-1", fakezve::Document(project));
  auto p = read(false);
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->Name, "web!");
  // The request succeeded, but an error from the mapper takes the place of the record.
  EXPECT_EQ(read(true).error().Text(), "mapped away");
  answer("GET /api/v2/projects/prj-1", fakezve::ErrorDocument(500, {"down"}));
  // The mapper would have succeeded here, so the text must be the server's own.
  EXPECT_EQ(read(false).error().Text(), "down");
}

TEST_F(ServiceTest, TheRequestCoresFailuresComeBackWithNoRecord) {
  struct Case {
    std::string what;
    fakezve::Reply reply;
    std::function<bool(const errors::Error&)> expected;
  };
  // Statuses 401 and 404 must match known errors through errors::Is, while several messages in one
  // reply are joined by a line break: "one" and "two" give "one\ntwo". Where the text is not fixed
  // by the test, only the presence of an error is asked.
  const std::vector<Case> cases = {
      {"401", fakezve::ErrorDocument(401, {"unauthorized"}),
       [](const auto& e) { return errors::Is(e, zve::ErrUnauthorized); }},
      {"404", fakezve::ErrorDocument(404, {"not found"}),
       [](const auto& e) { return errors::Is(e, zve::ErrResourceNotFound); }},
      {"500", fakezve::ErrorDocument(500, {"boom", "title\n\ndetail"}),
       [](const auto& e) { return e.Text() == "boom\ntitle\n\ndetail"; }},
      {"error texts", fakezve::Status(422, R"({"errors":["one","two"]})"),
       [](const auto& e) { return e.Text() == "one\ntwo"; }},
      {"truncated", fakezve::CutBody(R"({"data":{"type":"projects","id":"p)", 400),
       [](const auto& e) { return !e.ok(); }},
      {"other type", fakezve::Document(fakezve::Resource("workspaces", "ws-1")),
       [](const auto& e) {
         return e.Text() == R"(Trying to Unmarshal an object of type "workspaces", but "projects" does not match)";
       }},
      {"not JSON", fakezve::Status(200, "<html>"), [](const auto& e) { return !e.ok(); }},
      {"reset", fakezve::Reset(), [](const auto& e) { return !e.ok(); }},
  };
  for (const Case& c : cases) {
    answer("GET /api/v2/projects/prj-1", c.reply);
    auto p = zc->Projects->Read({}, "prj-1");
    // Stops at an unexpected success, since the next line needs an error to inspect.
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_TRUE(c.expected(p.error())) << c.what << ": " << p.error().Text();
  }
}

TEST_F(ServiceTest, IncludedResourcesThatNameEachOtherEnd) {
  // The project's organization is included, and includes the project back.
  json::Value p = fakezve::Relate(project, "organization", fakezve::Ref("organizations", "org"));
  // Closes the circle: the project refers to org, and org refers back to prj-1. A decoder that
  // followed each reference afresh would never finish.
  json::Value org = fakezve::Relate(fakezve::Resource("organizations", "org"), "projects",
                                    json::Value(json::Value::Array{fakezve::Ref("projects", "prj-1")}));
  // The project appears twice, as the main record and among the included ones, so the reference
  // from org can be resolved.
  answer("GET /api/v2/projects/prj-1", fakezve::Document(p, {org, p}));
  auto read = zc->Projects->Read({}, "prj-1");
  ASSERT_TRUE(read.ok()) << read.error().Text();
  ASSERT_NE(read->Organization, nullptr);
  // The organization was built without a name attribute; the expected name equals its identifier.
  EXPECT_EQ(read->Organization->Name, "org");
}

TEST_F(ServiceTest, OneClientServesManyThreadsAtOnce) {
  svc->AddResource("organizations/org/projects", project);
  constexpr int kThreads = 8;
  constexpr int kCalls = 20;
  // Failures are counted atomically because all threads add to the same number, and it is judged
  // once, after they have ended.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is copied because the loop goes on changing it while the thread runs. The rest may be
    // captured by reference, as the threads are joined before those variables go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; i++) {
        // Adding t shifts the pattern: even threads begin with a read and odd ones with a list, so
        // the two kinds of call are mixed across threads.
        bool ok = (i + t) % 2 == 0 ? zc->Projects->Read({}, "prj-1").ok()
                                   : zc->Projects->List({}, "org", nullptr).ok();
        if (!ok) failures++;
      }
    });
  }
  // The checks below need every thread to have finished, and a thread that is still joinable when
  // destroyed ends the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 threads with 20 calls each make 160 requests, so none was lost or sent twice.
  EXPECT_EQ(svc->Requests().size(), size_t(kThreads * kCalls));
}

}  // namespace

namespace {

struct wireItem {
  int n = 0;
};
// The source side of the conversion, with the same two members, Pagination and Items, as the
// target list.
struct wireList {
  std::shared_ptr<zve::Pagination> Pagination;
  std::vector<std::shared_ptr<wireItem>> Items;
};
struct item {
  std::string text;
};
struct itemList {
  std::shared_ptr<zve::Pagination> Pagination;
  std::vector<std::shared_ptr<item>> Items;
};

// Converts a list with a gap in the middle. The values 1 and 3 surround the null, so a dropped or
// shifted item would be noticed.
TEST(WireShapes, AListKeepsItsPagingAndItsAbsentItemsInPlace) {
  const wireList in{std::make_shared<zve::Pagination>(zve::Pagination{.TotalCount = 3}),
                    {std::make_shared<wireItem>(wireItem{1}), nullptr, std::make_shared<wireItem>(wireItem{3})}};
  auto out = zve::convertList<itemList>(in, [](const wireItem& w) { return item{std::to_string(w.n)}; });
  // Compares the pointers: the new list must share the paging object of the old one and not hold
  // an equal copy.
  EXPECT_EQ(out.Pagination, in.Pagination);
  ASSERT_EQ(out.Items.size(), 3u);
  ASSERT_NE(out.Items[0], nullptr);
  EXPECT_EQ(out.Items[0]->text, "1");
  // The converter takes a reference and so cannot be given an absent item; the null has to be
  // carried over at its own index.
  EXPECT_EQ(out.Items[1], nullptr);
  ASSERT_NE(out.Items[2], nullptr);
  EXPECT_EQ(out.Items[2]->text, "3");
}

}  // namespace
