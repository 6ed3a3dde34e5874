/*
 * Runs the provider service against a fake server: the first test compares the requests sent, the
 * second the order of the refusals, the third the decoded record and the error answers. providerIn
 * builds the identity for calls on a single provider, with defaults that pass every check. The
 * tables hold their calls as lambdas that refer to locals of the test, so those locals must live
 * until the runner returns.
 */
#include "lib/zve/registry_provider.h"

#include "lib/zve/secret_test_util.h"

namespace {

using RegistryProviderServiceTest = zve::testutil::SecretServiceTest;

// Expected for a registry name that fails the ID check, such as "" or "a b". It isn't a test for
// the two words themselves: "pub?x" goes through in the request table.
const std::string kProviderRegistryMessage =
    "invalid value for registry-name. It must be either \"private\" or \"public\"";
// A minimal provider for rows that look at the request and need only an answer that decodes.
const fakezve::Reply kProviderAnswer =
    fakezve::Document(fakezve::Resource("registry-providers", "prov-1", {{"name", "aws"}, {"namespace", "hc"}}));

// The registry comes first because nearly every row sets it; the other parts default to valid
// values. The parameters are not in the struct's order, so the return statement puts them back as
// organization, registry name, namespace, name.
zve::RegistryProviderID providerIn(std::string registry, std::string ns = "hc", std::string name = "aws",
                                   std::string organization = "org") {
  return {std::move(organization), zve::RegistryName(std::move(registry)), std::move(ns), std::move(name)};
}

// Pins the verb, path, query and body of each operation, then checks ListTagBindings apart,
// because its decoded result matters as well.
TEST_F(RegistryProviderServiceTest, EveryOperationSendsItsRequest) {
  zve::RegistryProviders& rp = *zc->RegistryProviders;
  const zve::RegistryProviderReadOptions withVersions{{zve::RegistryProviderIncludeOps("registry-provider-versions")}};
  // Sets every filter plus a page size, so one row shows the whole query. The expected keys are in
  // alphabetical order, filter, include, page, q, whatever the order of assignment here, and the
  // two includes join as "a,b" with the comma escaped to %2C.
  zve::RegistryProviderListOptions filtered;
  filtered.PageSize = 5;
  filtered.RegistryName = zve::RegistryName("private");
  filtered.OrganizationName = "o";
  filtered.Search = "aw";
  filtered.Include = {zve::RegistryProviderIncludeOps("a"), zve::RegistryProviderIncludeOps("b")};
  zve::RegistryProviderUpdateOptions oneBinding;
  // The binding has a key too, but the expected body holds only its type and ID: a relation is
  // written as a reference, not as the whole record.
  oneBinding.TagBindings = {std::make_shared<zve::TagBinding>(zve::TagBinding{.ID = "tb-1", .Key = "env"})};
  // Some rows fix behavior that is easy to change by accident. Create writes an empty registry
  // name instead of refusing it, and Update without bindings still sends "data":[]. The name
  // "pub?x" must arrive as pub%3Fx, escaped exactly once, so the path from registryProviderPath
  // must not be escaped again when the Op is sent.
  RunRows({
      {"Create: every attribute written", [&] {
         return rp.Create({}, "org", {.Name = "aws", .Namespace = "hc", .RegistryName = zve::RegistryName("private")})
             .error();
       },
       "POST", "organizations/org/registry-providers",
       R"({"data":{"type":"registry-providers","attributes":{"name":"aws","namespace":"hc","registry-name":"private"}}})",
       kProviderAnswer},
      {"Create: the registry name is not checked, and an empty one is written",
       [&] { return rp.Create({}, "org", {.Name = "aws", .Namespace = "hc"}).error(); }, "POST",
       "organizations/org/registry-providers",
       R"({"data":{"type":"registry-providers","attributes":{"name":"aws","namespace":"hc","registry-name":""}}})",
       kProviderAnswer},
      {"Delete", [&] { return rp.Delete({}, providerIn("private")); }, "DELETE",
       "organizations/org/registry-providers/private/hc/aws"},
      {"List without options", [&] { return rp.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/registry-providers", "", fakezve::ListDocument({}, {})},
      {"List with every option", [&] { return rp.List({}, "org", &filtered).error(); }, "GET",
       "organizations/org/registry-providers?filter%5Borganization_name%5D=o&filter%5Bregistry_name%5D=private&"
       "include=a%2Cb&page%5Bsize%5D=5&q=aw",
       "", fakezve::ListDocument({}, {})},
      {"Read of a public provider with an include",
       [&] { return rp.Read({}, providerIn("public"), &withVersions).error(); }, "GET",
       "organizations/org/registry-providers/public/hc/aws?include=registry-provider-versions", "", kProviderAnswer},
      {"Read of another registry name: it passes and is one escaped segment",
       [&] { return rp.Read({}, providerIn("pub?x"), nullptr).error(); }, "GET",
       "organizations/org/registry-providers/pub%3Fx/hc/aws", "", kProviderAnswer},
      {"Update with no bindings: a document without a type, the relation empty",
       [&] { return rp.Update({}, providerIn("private"), {}).error(); }, "PATCH",
       "organizations/org/registry-providers/private/hc/aws",
       R"({"data":{"type":"","relationships":{"tag-bindings":{"data":[]}}}})", kProviderAnswer},
      {"Update with a binding", [&] { return rp.Update({}, providerIn("public"), oneBinding).error(); }, "PATCH",
       "organizations/org/registry-providers/public/hc/aws",
       R"({"data":{"type":"","relationships":{"tag-bindings":{"data":[{"type":"tag-bindings","id":"tb-1"}]}}}})",
       kProviderAnswer},
  });

  // The bindings come back alone, in the service's order.
  answer("GET /api/v2/registry-providers/prov-1/tag-bindings",
         fakezve::ListDocument({fakezve::Resource("tag-bindings", "tb-1", {{"key", "env"}, {"value", "prod"}}),
                                fakezve::Resource("tag-bindings", "tb-2", {{"key", "team"}})},
                               {.total = 2}));
  // The answer also carries a total of 2, but the result is a plain vector, so the paging is gone
  // by the time it gets here.
  auto bindings = rp.ListTagBindings({}, "prov-1");
  ASSERT_TRUE(bindings.ok()) << bindings.error().Text();
  expectSent("ListTagBindings", "GET", "registry-providers/prov-1/tag-bindings");
  // Stops the test on a wrong size, since the lines below index both elements. The second binding
  // was sent without a value, and just its key is checked.
  ASSERT_EQ(bindings->size(), 2u);
  EXPECT_EQ((*bindings)[0]->Key, "env");
  EXPECT_EQ((*bindings)[0]->Value, "prod");
  EXPECT_EQ((*bindings)[1]->Key, "team");
}

// Pins the order organization, name, namespace, registry name, and shows that Read, Update and
// Delete share the same identity check.
TEST_F(RegistryProviderServiceTest, TheIdentityIsCheckedPartByPartInOrder) {
  zve::RegistryProviders& rp = *zc->RegistryProviders;
  // Copies the identity into the inner lambda, which runs after this helper has returned; rp is a
  // reference to the service and outlives the table.
  auto read = [&](zve::RegistryProviderID id) { return [&rp, id] { return rp.Read({}, id, nullptr).error(); }; };
  // The first rows spoil one part each. The next three blank several parts and make them valid
  // again one by one, so the reported part moves from the organization to the name and then to the
  // namespace. Create has its own checks and follows the same order, without the registry name.
  RunRefusals({
      {"an empty registry name", read(providerIn("")), kProviderRegistryMessage},
      {"a registry name with a space", read(providerIn("a b")), kProviderRegistryMessage},
      {"\"..\" as organization", read(providerIn("private", "hc", "aws", "..")), "invalid value for organization"},
      {"\"..\" as name", read(providerIn("private", "hc", "..")), "invalid value for name"},
      {"\"..\" as namespace", read(providerIn("private", "..")), "invalid value for namespace"},
      {"the organization first", read(providerIn("", "", "", "")), "invalid value for organization"},
      {"the name before the namespace", read(providerIn("", "", "")), "invalid value for name"},
      {"the namespace before the registry name", read(providerIn("", "")), "invalid value for namespace"},
      {"Delete", [&] { return rp.Delete({}, providerIn("private", "a/b")); }, "invalid value for namespace"},
      {"Update", [&] { return rp.Update({}, providerIn("private", "hc", "a b"), {}).error(); },
       "invalid value for name"},
      {"Create: the organization first", [&] { return rp.Create({}, "..", {}).error(); },
       "invalid value for organization"},
      {"Create without a name", [&] { return rp.Create({}, "org", {.Namespace = "hc"}).error(); },
       "invalid value for name"},
      {"Create with a namespace holding a slash",
       [&] { return rp.Create({}, "org", {.Name = "aws", .Namespace = "a/b"}).error(); },
       "invalid value for namespace"},
      {"List", [&] { return rp.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"ListTagBindings", [&] { return rp.ListTagBindings({}, "").error(); }, "invalid value for registry provider ID"},
  });
}

// Decodes a provider with all its parts filled, then checks that error answers come back from the
// calls.
TEST_F(RegistryProviderServiceTest, AProviderDecodesWithItsPartsAndErrorAnswersComeBack) {
  json::Value provider = fakezve::Resource(
      "registry-providers", "prov-1",
      {{"name", "aws"},
       {"namespace", "hc"},
       {"created-at", "2026-12-01T10:00:00.123Z"},
       {"updated-at", "2026-12-02T11:00:00Z"},
       {"registry-name", "private"},
       {"permissions", json::Value::Object{{"can-delete", true}}}});
  // A to-one relation is given as a single reference, while the versions and tag bindings below
  // are arrays, matching the pointer and the vectors in the record.
  provider = fakezve::Relate(provider, "organization", fakezve::Ref("organizations", "org"));
  provider = fakezve::Relate(provider, "registry-provider-versions",
                             json::Value::Array{fakezve::Ref("registry-provider-versions", "provver-1")});
  provider = fakezve::Relate(provider, "tag-bindings", json::Value::Array{fakezve::Ref("tag-bindings", "tb-1")});
  // The path must be the one Read builds from providerIn("private"), with "/api/v2/" in front;
  // otherwise the call would not find this answer.
  answer("GET /api/v2/organizations/org/registry-providers/private/hc/aws", fakezve::Document(provider));
  auto p = zc->RegistryProviders->Read({}, providerIn("private"), nullptr);
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->ID, "prov-1");
  EXPECT_EQ(p->Name, "aws");
  EXPECT_EQ(p->Namespace, "hc");
  EXPECT_EQ(p->CreatedAt, "2026-12-01T10:00:00.123Z");  // the text as it came
  EXPECT_EQ(p->UpdatedAt, "2026-12-02T11:00:00Z");
  EXPECT_EQ(p->RegistryName, zve::RegistryName("private"));
  // The permissions arrive as an object inside the attributes and decode into their own record, so
  // the pointer is asserted before it is used.
  ASSERT_NE(p->Permissions, nullptr);
  EXPECT_TRUE(p->Permissions->CanDelete);
  ASSERT_NE(p->Organization, nullptr);
  // The reference held only a type and the ID "org", and that ID lands in Name: an organization is
  // identified by its name.
  EXPECT_EQ(p->Organization->Name, "org");
  // The vector sizes are asserted so that the index below can't run past the end.
  ASSERT_EQ(p->RegistryProviderVersions.size(), 1u);
  ASSERT_EQ(p->TagBindings.size(), 1u);
  EXPECT_EQ(p->TagBindings[0]->ID, "tb-1");

  zve::RegistryProviders& rp = *zc->RegistryProviders;
  // Drops the request recorded for the Read above before the error rows run.
  svc->ClearRequests();
  RunErrorAnswers({
      {"Read", [&] { return rp.Read({}, providerIn("private"), nullptr).error(); },
       "GET /api/v2/organizations/org/registry-providers/private/hc/aws"},
      {"Update", [&] { return rp.Update({}, providerIn("private"), {}).error(); },
       "PATCH /api/v2/organizations/org/registry-providers/private/hc/aws"},
      {"Delete", [&] { return rp.Delete({}, providerIn("private")); },
       "DELETE /api/v2/organizations/org/registry-providers/private/hc/aws", false},
      {"ListTagBindings", [&] { return rp.ListTagBindings({}, "prov-1").error(); },
       "GET /api/v2/registry-providers/prov-1/tag-bindings"},
  });
  // List is scripted apart, with two errors in one answer; their texts come back in order, joined
  // by one newline.
  svc->Script("GET /api/v2/organizations/org/registry-providers", {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(rp.List({}, "org", nullptr).error().Text(), "T1\n\nD1\nT2");
}

}  // namespace
