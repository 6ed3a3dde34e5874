/*
 * Tests the component service through a client whose requests meet canned answers. The tests cover
 * the method, path and body of each operation, the refusals that come before sending, the decoding
 * of a full component, and the errors made from failed answers. Most tests are tables of rows,
 * each holding a title and a call to run, followed by what is expected of it.
 */
#include "lib/zve/registry_component.h"

#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::withID;
using RegistryComponentsTest = zve::testutil::SecretServiceTest;
using json::Value;

// The answer for the calls that decode a component. ListTagBindings gets an empty list document
// instead, and Delete needs no document.
const fakezve::Reply kComponentAnswer =
    fakezve::Document(fakezve::Resource("registry-components", "rc-1", {{"name", "network"}}));

// The ID "rc?1" in the Delete row must arrive as rc%3F1: unescaped, the question mark would end
// the path and begin a query.
TEST_F(RegistryComponentsTest, EveryOperationSendsItsRequest) {
  zve::RegistryComponents& rc = *zc->RegistryComponents;
  // After the title and the call, a row gives the expected method, path and body, then the answer
  // to serve.
  RunRows({
      {"Create", [&] { return rc.Create({}, "org", {.Name = "network"}).error(); }, "POST",
       "organizations/org/registry-components",
       R"({"data":{"type":"registry-components","attributes":{"name":"network"}}})", kComponentAnswer},
      {"Delete", [&] { return rc.Delete({}, "rc?1"); }, "DELETE", "registry-components/rc%3F1"},
      {"ListTagBindings", [&] { return rc.ListTagBindings({}, "rc-1").error(); }, "GET",
       "registry-components/rc-1/tag-bindings", "", fakezve::ListDocument({}, {})},
      {"Update with no bindings: the relation sent empty, no resource type",
       [&] { return rc.Update({}, "rc-1", {}).error(); }, "PATCH", "registry-components/rc-1",
       R"({"data":{"type":"","relationships":{"tag-bindings":{"data":[]}}}})", kComponentAnswer},
      {"Update with two bindings",
       [&] {
         // The bindings carry only an ID, so the relation must list plain references of type and
         // id, without attributes.
         return rc.Update({}, "rc-1", {.TagBindings = {withID<zve::TagBinding>("tb-1"), withID<zve::TagBinding>("tb-2")}})
             .error();
       },
       "PATCH", "registry-components/rc-1",
       R"({"data":{"type":"","relationships":{"tag-bindings":{"data":[{"type":"tag-bindings","id":"tb-1"},)"
       R"({"type":"tag-bindings","id":"tb-2"}]}}}})",
       kComponentAnswer},
  });
}

// The rows for Create follow the order of its checks, each getting one step further: first the
// organization, then the empty document, then the name.
TEST_F(RegistryComponentsTest, ChecksRunInOrderAndSendNothing) {
  zve::RegistryComponents& rc = *zc->RegistryComponents;
  const std::string badID = "invalid value for registry component ID";
  // Update with "a/b" shows that a slash makes an ID invalid, while the question mark in the test
  // above is accepted and escaped.
  RunRefusals({
      {"Create: the organization first", [&] { return rc.Create({}, "", {}).error(); },
       "invalid value for organization"},
      {"Create with an empty document", [&] { return rc.Create({}, "org", {}).error(); },
       "type and name is required for RegistryComponentCreateOptions"},
      {"Create with a type only", [&] { return rc.Create({}, "org", {.Type = "registry-components"}).error(); },
       "invalid value for name"},
      {"Create with a name holding a space", [&] { return rc.Create({}, "org", {.Name = "a b"}).error(); },
       "invalid value for name"},
      {"Create with \"..\" as name", [&] { return rc.Create({}, "org", {.Name = ".."}).error(); },
       "invalid value for name"},
      {"Delete", [&] { return rc.Delete({}, ""); }, badID},
      {"ListTagBindings", [&] { return rc.ListTagBindings({}, "").error(); }, badID},
      {"Update", [&] { return rc.Update({}, "a/b", {}).error(); }, badID},
  });
}

TEST_F(RegistryComponentsTest, AComponentDecodesWithItsParts) {
  // Every field gets its own value, so that a wrong name in the codec's description shows up as a
  // mismatch below.
  Value component = fakezve::Resource(
      "registry-components", "rc-1",
      {{"name", "network"},
       {"namespace", "acme"},
       {"description", "The network"},
       {"status", "ready"},
       {"vcs-repo", Value::Object{{"identifier", "acme/network"}, {"branch", "main"}}},
       {"version-statuses", Value::Array{Value::Object{{"version", "1.0.0"}, {"status", "ok"}}}},
       {"created-at", "2026-12-01T10:00:00Z"},
       {"updated-at", "2026-12-02T10:00:00.5Z"}});
  component = fakezve::Relate(component, "organization", fakezve::Ref("organizations", "acme"));
  // The relation holds just the reference to tb-1. Its key and value come from the included
  // resource of the same type and ID in the answer below.
  component = fakezve::Relate(component, "tag-bindings", Value::Array{fakezve::Ref("tag-bindings", "tb-1")});
  component.set("links", Value::Object{{"self", "/api/v2/registry-components/rc-1"}});
  answer("PATCH /api/v2/registry-components/rc-1",
         fakezve::Document(component, {fakezve::Resource("tag-bindings", "tb-1", {{"key", "env"}, {"value", "prod"}})}));
  // The options stay empty because only the decoding of the answer matters here.
  auto c = zc->RegistryComponents->Update({}, "rc-1", {});
  // Stops the test on a failure, since the lines below read the component through c.
  ASSERT_TRUE(c.ok()) << c.error().Text();
  EXPECT_EQ(c->ID, "rc-1");
  EXPECT_EQ(c->Name, "network");
  EXPECT_EQ(c->Namespace, "acme");
  EXPECT_EQ(c->Description, "The network");
  EXPECT_EQ(c->Status, "ready");
  ASSERT_NE(c->VCSRepo, nullptr);
  EXPECT_EQ(c->VCSRepo->Identifier, "acme/network");
  EXPECT_EQ(c->VCSRepo->Branch, "main");
  ASSERT_EQ(c->VersionStatuses.size(), 1u);
  EXPECT_EQ(c->VersionStatuses[0].Version, "1.0.0");
  EXPECT_EQ(c->VersionStatuses[0].Status, "ok");
  EXPECT_EQ(c->CreatedAt, "2026-12-01T10:00:00Z");
  // The fraction of a second must survive, as times are kept as text and not parsed.
  EXPECT_EQ(c->UpdatedAt, "2026-12-02T10:00:00.5Z");
  ASSERT_NE(c->Organization, nullptr);
  // The organization is not among the included resources, so its name can only come from the ID in
  // the reference.
  EXPECT_EQ(c->Organization->Name, "acme");
  ASSERT_EQ(c->TagBindings.size(), 1u);
  EXPECT_EQ(c->TagBindings[0]->Key, "env");
  EXPECT_EQ(c->Links.count("self"), 1u);
}

// One row goes through the service's own request chain and the other through the shared tag
// binding helper.
TEST_F(RegistryComponentsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Create", [&] { return zc->RegistryComponents->Create({}, "org", {.Name = "network"}).error(); },
       "POST /api/v2/organizations/org/registry-components"},
      {"ListTagBindings", [&] { return zc->RegistryComponents->ListTagBindings({}, "rc-1").error(); },
       "GET /api/v2/registry-components/rc-1/tag-bindings"},
  });
}

}  // namespace
