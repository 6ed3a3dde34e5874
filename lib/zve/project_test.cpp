/*
 * Calls each operation of the Projects service through the fixture's client and compares the
 * request that reaches a fake server, and the values decoded from its answer, with what is
 * expected. Most cases are table rows: RunRows takes a call with its expected method, path, body
 * and canned reply, and RunRefusals takes a call with the error text it must fail with. Tests that
 * look closer register a reply with answer() and then inspect the result or the recorded requests.
 * Values needed after a table are copied out by its lambdas into locals declared before it.
 */
#include <gmock/gmock.h>

#include "lib/zve/zve_test_util.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::SentRow;
using zve::testutil::ServiceTest;

// An empty value is treated differently by the two users of a binding. In a request body it is
// left out, so binding("team") becomes {"key":"team"}, while the list filter still writes it, as
// "value=" with nothing after it.
std::shared_ptr<zve::TagBinding> binding(std::string key, std::string value = "") {
  return std::make_shared<zve::TagBinding>(zve::TagBinding{.Key = std::move(key), .Value = std::move(value)});
}

// The organization is a bare reference with no included resource behind it. Its identifier "org"
// is still expected in Organization->Name, which the checks after the table rely on.
const fakezve::Reply projectDoc = fakezve::Document(fakezve::Relate(
    fakezve::Resource("projects", "prj-1", {{"name", "web"}}), "organization", fakezve::Ref("organizations", "org")));

// The second binding has no value attribute, so decoding must also accept a binding that carries
// only a key.
const fakezve::Reply bindingsDoc = fakezve::Document(json::Value(json::Value::Array{
    fakezve::Resource("tag-bindings", "tb-1", {{"key", "env"}, {"value", "prod"}}),
    fakezve::Resource("tag-bindings", "tb-2", {{"key", "team"}})}));

TEST_F(ServiceTest, EveryProjectOperationSendsItsRequest) {
  zve::Projects& projects = *zc->Projects;
  // Description is set to an empty string on purpose: a set optional is sent even when empty, as
  // "description":"", whereas the name-only row sends no description at all. AgentPool is left
  // unset inside SettingOverwrites and is expected as an explicit null next to the true of
  // ExecutionMode.
  zve::ProjectCreateOptions full{.Name = "web",
                                 .Description = "",
                                 .TagBindings = {binding("env", "prod")},
                                 .DefaultExecutionMode = "agent",
                                 .DefaultAgentPoolID = "apool-1",
                                 .SettingOverwrites = zve::ProjectSettingOverwrites{.ExecutionMode = true}};
  full.AutoDestroyActivityDuration.Set("14d");
  zve::ProjectUpdateOptions clear;
  // An attribute set to null is written as null, which asks for the duration to be cleared. One
  // that was never touched is left out of the body, as the plain Update row shows, and so changes
  // nothing.
  clear.AutoDestroyActivityDuration.SetNull();
  std::vector<std::shared_ptr<zve::TagBinding>> added;
  std::vector<std::shared_ptr<zve::EffectiveTagBinding>> effective;
  zve::ProjectList list;
  zve::Project read;
  // The inner braces fill the ListOptions base, and "p" is the first member of the derived type,
  // Name. Reordering those members would silently move the value to another filter.
  const zve::ProjectListOptions byName{{.PageNumber = 2}, "p"};
  // The space in "x y" and the ampersand in "te&am" are there to prove escaping: they must arrive
  // as "x+y" and "te%26am". An unescaped ampersand would end the parameter early. The empty Name
  // must add no names filter.
  const zve::ProjectListOptions tagged{{.PageSize = 5}, "", "x y", {binding("env", "prod"), binding("te&am")},
                                       {"organization"}};
  // Expected query strings list their parameters in sorted order (filter, include, page, q), not
  // in the order of the struct's members. Bindings are numbered from 0 in the filter keys, and
  // several includes share one parameter, joined by a comma that is escaped as %2C.
  RunRows({
      {"AddTagBindings",
       [&] {
         auto r = projects.AddTagBindings({}, "prj-1", {{binding("env", "prod"), binding("team")}});
         // The result is dereferenced only on success. After a failure the vector stays empty and
         // the size assertion below the table stops the test before any element is read.
         if (r.ok()) added = *r;
         return r.error();
       },
       "PATCH", "projects/prj-1/tag-bindings",
       R"({"data":[{"type":"tag-bindings","attributes":{"key":"env","value":"prod"}},)"
       R"({"type":"tag-bindings","attributes":{"key":"team"}}]})",
       bindingsDoc},
      {"Create with a name only", [&] { return projects.Create({}, "org", {.Name = "web"}).error(); }, "POST",
       "organizations/org/projects", R"({"data":{"type":"projects","attributes":{"name":"web"}}})", projectDoc},
      {"Create with everything", [&] { return projects.Create({}, "org", full).error(); }, "POST",
       "organizations/org/projects",
       R"({"data":{"type":"projects","attributes":{"name":"web","description":"",)"
       R"("auto-destroy-activity-duration":"14d","default-execution-mode":"agent","default-agent-pool-id":"apool-1",)"
       R"("setting-overwrites":{"default-execution-mode":true,"default-agent-pool":null}},)"
       R"("relationships":{"tag-bindings":{"data":[{"type":"tag-bindings","attributes":{"key":"env","value":"prod"}}]}}}})",
       projectDoc},
      {"Delete", [&] { return projects.Delete({}, "prj-1"); }, "DELETE", "projects/prj-1"},
      {"DeleteAllTagBindings", [&] { return projects.DeleteAllTagBindings({}, "prj-1"); }, "PATCH",
       "projects/prj-1", R"({"data":{"type":"projects","relationships":{"tag-bindings":{"data":[]}}}})"},
      {"List without options", [&] { return projects.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/projects", "", fakezve::ListDocument({}, {})},
      {"List by name",
       [&] {
         auto r = projects.List({}, "org", &byName);
         if (r.ok()) list = *r;
         return r.error();
       },
       "GET", "organizations/org/projects?filter%5Bnames%5D=p&page%5Bnumber%5D=2", "",
       fakezve::ListDocument({fakezve::Resource("projects", "prj-2", {{"name", "p"}})},
                             {.current = 2, .pages = 2, .total = 3})},
      {"List by tag bindings", [&] { return projects.List({}, "org", &tagged).error(); }, "GET",
       "organizations/org/projects?filter%5Btagged%5D%5B0%5D%5Bkey%5D=env&filter%5Btagged%5D%5B0%5D%5Bvalue%5D=prod&"
       "filter%5Btagged%5D%5B1%5D%5Bkey%5D=te%26am&filter%5Btagged%5D%5B1%5D%5Bvalue%5D=&include=organization&"
       "page%5Bsize%5D=5&q=x+y",
       "", fakezve::ListDocument({}, {})},
      {"ListEffectiveTagBindings",
       [&] {
         auto r = projects.ListEffectiveTagBindings({}, "prj-1");
         if (r.ok()) effective = *r;
         return r.error();
       },
       "GET", "projects/prj-1/effective-tag-bindings", "",
       fakezve::Document(json::Value(json::Value::Array{fakezve::Resource(
           "effective-tag-bindings", "etb-1", {{"key", "env"}, {"value", "prod"}})}))},
      {"ListTagBindings", [&] { return projects.ListTagBindings({}, "prj-1").error(); }, "GET",
       "projects/prj-1/tag-bindings", "", bindingsDoc},
      {"Read",
       [&] {
         auto r = projects.Read({}, "prj-1");
         if (r.ok()) read = *r;
         return r.error();
       },
       "GET", "projects/prj-1", "", projectDoc},
      {"ReadWithOptions", [&] { return projects.ReadWithOptions({}, "prj-1", {{"organization", "x"}}).error(); },
       "GET", "projects/prj-1?include=organization%2Cx", "", projectDoc},
      {"ReadWithOptions without includes", [&] { return projects.ReadWithOptions({}, "prj-1", {}).error(); }, "GET",
       "projects/prj-1", "", projectDoc},
      {"Update", [&] { return projects.Update({}, "prj-1", {.Name = "new"}).error(); }, "PATCH", "projects/prj-1",
       R"({"data":{"type":"projects","attributes":{"name":"new"}}})", projectDoc},
      {"Update to no auto-destroy", [&] { return projects.Update({}, "prj-1", clear).error(); }, "PATCH",
       "projects/prj-1", R"({"data":{"type":"projects","attributes":{"auto-destroy-activity-duration":null}}})",
       projectDoc},
  });

  // The ASSERT forms leave the test at once, which keeps the indexing and pointer accesses after
  // them valid.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->ID, "tb-1");
  EXPECT_EQ(added[1]->Key, "team");
  ASSERT_EQ(effective.size(), 1u);
  EXPECT_EQ(effective[0]->Value, "prod");
  ASSERT_EQ(list.Items.size(), 1u);
  EXPECT_EQ(list.Items[0]->Name, "p");
  ASSERT_NE(list.Pagination, nullptr);
  // The reply describes page 2 of 2, so the previous page is 1 and the missing next page reads as
  // 0. TotalCount is 3 although Items holds one project, because it comes from the reply and not
  // from the size of the list.
  EXPECT_EQ(list.Pagination->CurrentPage, 2);
  EXPECT_EQ(list.Pagination->PreviousPage, 1);
  EXPECT_EQ(list.Pagination->NextPage, 0);
  EXPECT_EQ(list.Pagination->TotalCount, 3);
  // What the stack client reads of a project.
  EXPECT_EQ(read.ID, "prj-1");
  EXPECT_EQ(read.Name, "web");
  ASSERT_NE(read.Organization, nullptr);
  EXPECT_EQ(read.Organization->Name, "org");
}

// In JSON:API a relationship missing from a PATCH keeps its current value, so the empty list has
// to be written out for the bindings to go. This compares the recorded body byte for byte,
// including the closing newline.
TEST_F(ServiceTest, RemovingEveryTagBindingSendsAnEmptyRelationList) {
  answer("PATCH /api/v2/projects/prj-1", fakezve::Status(204));
  ASSERT_TRUE(zc->Projects->DeleteAllTagBindings({}, "prj-1").ok());
  auto reqs = svc->Requests();
  // Exactly one request also shows that the bindings are not listed or removed one by one first.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, "{\"data\":{\"type\":\"projects\",\"relationships\":{\"tag-bindings\":{\"data\":[]}}}}\n");
}

// The rows marked "first" carry two faults each and fix the order of the checks. "a/b" comes
// without a name and "a b" without bindings, and in both the error about the path argument must
// win.
TEST_F(ServiceTest, ProjectChecksRefuseBeforeSending) {
  zve::Projects& projects = *zc->Projects;
  const std::string badID = "invalid value for project ID";
  RunRefusals({
      {"Create without a name", [&] { return projects.Create({}, "org", {}).error(); }, "name is required"},
      {"Create: organization first", [&] { return projects.Create({}, "a/b", {}).error(); },
       "invalid value for organization"},
      {"List", [&] { return projects.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"AddTagBindings without bindings", [&] { return projects.AddTagBindings({}, "prj-1", {}).error(); },
       "TagBindings are required"},
      {"AddTagBindings: identifier first", [&] { return projects.AddTagBindings({}, "a b", {}).error(); }, badID},
      {"Delete", [&] { return projects.Delete({}, "a b"); }, badID},
      {"DeleteAllTagBindings", [&] { return projects.DeleteAllTagBindings({}, "a b"); }, badID},
      {"ListEffectiveTagBindings", [&] { return projects.ListEffectiveTagBindings({}, "a b").error(); }, badID},
      {"ListTagBindings", [&] { return projects.ListTagBindings({}, "a b").error(); }, badID},
      {"Read", [&] { return projects.Read({}, "a b").error(); }, badID},
      {"ReadWithOptions", [&] { return projects.ReadWithOptions({}, "a b", {}).error(); }, badID},
      {"Update", [&] { return projects.Update({}, "a b", {}).error(); }, badID},
  });
}

TEST_F(ServiceTest, AFailedTagBindingChangeGivesNoBindings) {
  // The single message of the error document is expected as the whole text of the returned error.
  answer("PATCH /api/v2/projects/prj-1/tag-bindings", fakezve::ErrorDocument(422, {"bad key"}));
  auto r = zc->Projects->AddTagBindings({}, "prj-1", {{binding("env")}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "bad key");
}

TEST_F(ServiceTest, AProjectAnswerDecodesIntoEveryField) {
  json::Value p = fakezve::Resource("projects", "prj-1",
                                    {{"name", "web"},
                                     {"description", "the web"},
                                     {"default-execution-mode", "agent"},
                                     {"is-unified", true},
                                     {"auto-destroy-activity-duration", "14d"},
                                     {"setting-overwrites",
                                      json::Value::Object{{"default-execution-mode", true},
                                                          {"default-agent-pool", false}}}});
  // Only referenced, never included, so the decoded organization has nothing but what the
  // reference gives.
  p = fakezve::Relate(p, "organization", fakezve::Ref("organizations", "org"));
  // This pool is also among the included resources below, and its name "pool" can only come from
  // there.
  p = fakezve::Relate(p, "default-agent-pool", fakezve::Ref("agent-pools", "apool-1"));
  // A to-many relation takes an array of references, even for one element.
  p = fakezve::Relate(p, "effective-tag-bindings",
                      json::Value(json::Value::Array{fakezve::Ref("effective-tag-bindings", "etb-1")}));
  json::Value etb = fakezve::Resource("effective-tag-bindings", "etb-1", {{"key", "env"}, {"value", "prod"}});
  // Links sit beside the attributes of a resource, not among them, so they are set on the finished
  // resource.
  etb.set("links", json::Value::Object{{"inherited-from", "/api/v2/organizations/org"}});
  // The second argument holds the included resources. They are matched to the references in the
  // project by type and identifier.
  answer("GET /api/v2/projects/prj-1",
         fakezve::Document(p, {fakezve::Resource("agent-pools", "apool-1", {{"name", "pool"}}), etb}));

  auto got = zc->Projects->Read({}, "prj-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Name, "web");
  EXPECT_EQ(got->Description, "the web");
  EXPECT_EQ(got->DefaultExecutionMode, "agent");
  EXPECT_TRUE(got->IsUnified);
  auto duration = got->AutoDestroyActivityDuration.Get();
  ASSERT_TRUE(duration.ok());
  EXPECT_EQ(*duration, "14d");
  ASSERT_TRUE(got->SettingOverwrites.has_value());
  EXPECT_EQ(got->SettingOverwrites->ExecutionMode, std::optional<bool>(true));
  // Comparing with an optional that holds false tells a false that was sent from a value that was
  // absent, which a plain EXPECT_FALSE would not make clear.
  EXPECT_EQ(got->SettingOverwrites->AgentPool, std::optional<bool>(false));
  ASSERT_NE(got->Organization, nullptr);
  EXPECT_EQ(got->Organization->Name, "org");
  ASSERT_NE(got->DefaultAgentPool, nullptr);
  EXPECT_EQ(got->DefaultAgentPool->Name, "pool");
  ASSERT_EQ(got->EffectiveTagBindings.size(), 1u);
  EXPECT_EQ(got->EffectiveTagBindings[0]->Key, "env");
  EXPECT_EQ(got->EffectiveTagBindings[0]->Value, "prod");
  EXPECT_EQ(got->EffectiveTagBindings[0]->Links.count("inherited-from"), 1u);

  // Without setting overwrites; a null attribute is read as a missing one.
  answer("GET /api/v2/projects/prj-1",
         fakezve::Document(fakezve::Resource("projects", "prj-1", {{"auto-destroy-activity-duration", nullptr}})));
  // The assignment replaces the whole project, so nothing decoded from the first answer can
  // satisfy the checks that follow.
  got = zc->Projects->Read({}, "prj-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_FALSE(got->SettingOverwrites.has_value());
  // Reading and writing differ here: SetNull on an update is sent as null, but a null that is
  // received leaves the attribute unspecified.
  EXPECT_FALSE(got->AutoDestroyActivityDuration.IsSpecified());
  EXPECT_EQ(got->Organization, nullptr);
}

}  // namespace
