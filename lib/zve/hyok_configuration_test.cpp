/*
 * Checks the HYOK configuration, key version and data key services against canned answers: what
 * their operations send, what they refuse before sending, how answers decode and how failures come
 * back. Small builders at the top make the OIDC choices and the agent pool used in the create
 * rows. The first two tests pass tables of rows to helpers of the fixture, while the later ones
 * register an answer for a route and then make the call through zc. One test also captures the
 * log, to see that no part of a key shows up there.
 */
#include <gmock/gmock.h>

#include "lib/zve/aws_oidc_configuration.h"
#include "lib/zve/azure_oidc_configuration.h"
#include "lib/zve/gcp_oidc_configuration.h"
#include "lib/zve/hyok_configuration.h"
#include "lib/zve/hyok_customer_key_version.h"
#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/ombrel_oidc_configuration.h"
#include "lib/zve/zve_test_util.h"
#include "platform/stdlog/capture.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::SentRow;
using zve::testutil::ServiceTest;

// Sets one member only, as the choice requires. An ID is enough, because a relation in a request
// carries just type and ID. With this choice valid() also wants KMSOptions with a KeyRegion.
std::shared_ptr<zve::OIDCConfigurationTypeChoice> awsChoice() {
  auto c = std::make_shared<zve::OIDCConfigurationTypeChoice>();
  c->AWSOIDCConfiguration = std::make_shared<zve::AWSOIDCConfiguration>(zve::AWSOIDCConfiguration{.ID = "oidc-1"});
  return c;
}
// With this choice valid() wants KeyLocation and KeyRingID. The refusal rows approach that in
// steps: no KMSOptions, then neither member, then the location alone.
std::shared_ptr<zve::OIDCConfigurationTypeChoice> gcpChoice() {
  auto c = std::make_shared<zve::OIDCConfigurationTypeChoice>();
  c->GCPOIDCConfiguration = std::make_shared<zve::GCPOIDCConfiguration>(zve::GCPOIDCConfiguration{.ID = "oidc-2"});
  return c;
}
// valid() asks for no KMSOptions here, so a create with this choice goes out with
// "kms-options":null.
std::shared_ptr<zve::OIDCConfigurationTypeChoice> azureChoice() {
  auto c = std::make_shared<zve::OIDCConfigurationTypeChoice>();
  c->AzureOIDCConfiguration = std::make_shared<zve::AzureOIDCConfiguration>(zve::AzureOIDCConfiguration{.ID = "oidc-3"});
  return c;
}
// Treated like Azure by valid(); the request differs in the relation's type,
// "ombrel-oidc-configurations".
std::shared_ptr<zve::OIDCConfigurationTypeChoice> ombrelChoice() {
  auto c = std::make_shared<zve::OIDCConfigurationTypeChoice>();
  c->OmbrelOIDCConfiguration =
      std::make_shared<zve::OmbrelOIDCConfiguration>(zve::OmbrelOIDCConfiguration{.ID = "oidc-4"});
  return c;
}
// Name is filled in although kPoolRelation lacks it, so the request rows also show that a related
// record's attributes are not sent.
std::shared_ptr<zve::AgentPool> pool() {
  return std::make_shared<zve::AgentPool>(zve::AgentPool{.ID = "apool-1", .Name = "pool"});
}

// Answers the rows that decode a configuration. Its content hardly matters there, since those rows
// keep only the error of the result.
const fakezve::Reply configurationDoc =
    fakezve::Document(fakezve::Resource("hyok-configurations", "hyokc-1", {{"name", "k"}}));

// The agent pool as a relation of a request document: its type and ID only.
const char* const kPoolRelation =
    R"("agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}})";

// The options are locals of the test because the rows' lambdas capture them by reference and run
// inside RunRows.
TEST_F(ServiceTest, EveryHYOKOperationSendsItsRequest) {
  zve::HYOKConfigurations& configs = *zc->HYOKConfigurations;
  zve::HYOKCustomerKeyVersions& versions = *zc->HYOKCustomerKeyVersions;
  zve::HYOKEncryptedDataKeys& keys = *zc->HYOKEncryptedDataKeys;
  const zve::HYOKConfigurationsCreateOptions aws{.KEKID = "kek",
                                                 .KMSOptions = zve::KMSOptions{.KeyRegion = "eu-west-1"},
                                                 .Name = "k",
                                                 .OIDCConfiguration = awsChoice(),
                                                 .AgentPool = pool()};
  // KMSOptions stays unset, so the expected body must hold an explicit null rather than lack the
  // attribute.
  const zve::HYOKConfigurationsCreateOptions azure{
      .KEKID = "kek", .Name = "k", .OIDCConfiguration = azureChoice(), .AgentPool = pool()};
  const zve::HYOKConfigurationsCreateOptions ombrel{
      .KEKID = "kek", .Name = "k", .OIDCConfiguration = ombrelChoice(), .AgentPool = pool()};
  // The first inner brace fills the ListOptions base, then come SearchQuery and Include. The
  // expected query has the names in alphabetical order, with the brackets of page[number] encoded
  // as %5B and %5D.
  const zve::HYOKConfigurationsListOptions search{{.PageNumber = 2}, "prod", {"hyok_customer_key_versions"}};
  // Two values make one include parameter, joined by a comma that appears as %2C.
  const zve::HYOKConfigurationsReadOptions include{{"oidc_configuration", "agent_pool"}};
  // The empty brace is the paging base; true must appear as refresh=true.
  const zve::HYOKCustomerKeyVersionListOptions refresh{{}, true};
  // A false refresh is left out of the query, not sent as refresh=false, so only page[size]=5
  // remains.
  const zve::HYOKCustomerKeyVersionListOptions noRefresh{{.PageSize = 5}, false};
  const fakezve::Reply versionDoc =
      fakezve::Document(fakezve::Resource("hyok-customer-key-versions", "keyv-1", {{"key-version", "3"}}));
  // A row gives a label, the call, the expected method, the path with its query, the body and the
  // reply; the Delete rows leave off the last two. The Revoke and Test rows are answered with 200
  // and "not a document", so they pass only if the body is not decoded.
  RunRows({
      {"Create with an AWS configuration", [&] { return configs.Create({}, "org", aws).error(); }, "POST",
       "organizations/org/hyok-configurations",
       std::string(R"({"data":{"type":"hyok-configurations","attributes":)"
                   R"({"kek-id":"kek","kms-options":{"key-region":"eu-west-1"},"name":"k"},"relationships":{)"
                   R"("oidc-configuration":{"data":{"type":"aws-oidc-configurations","id":"oidc-1"}},)") +
           kPoolRelation + "}}}",
       configurationDoc},
      {"Create with an Azure configuration", [&] { return configs.Create({}, "org", azure).error(); }, "POST",
       "organizations/org/hyok-configurations",
       std::string(R"({"data":{"type":"hyok-configurations","attributes":)"
                   R"({"kek-id":"kek","kms-options":null,"name":"k"},"relationships":{)"
                   R"("oidc-configuration":{"data":{"type":"azure-oidc-configurations","id":"oidc-3"}},)") +
           kPoolRelation + "}}}",
       configurationDoc},
      {"Create with an Ombrel configuration", [&] { return configs.Create({}, "org", ombrel).error(); }, "POST",
       "organizations/org/hyok-configurations",
       std::string(R"({"data":{"type":"hyok-configurations","attributes":)"
                   R"({"kek-id":"kek","kms-options":null,"name":"k"},"relationships":{)"
                   R"("oidc-configuration":{"data":{"type":"ombrel-oidc-configurations","id":"oidc-4"}},)") +
           kPoolRelation + "}}}",
       configurationDoc},
      {"Delete", [&] { return configs.Delete({}, "hyokc-1"); }, "DELETE", "hyok-configurations/hyokc-1"},
      {"List without options", [&] { return configs.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/hyok-configurations", "", fakezve::ListDocument({}, {})},
      {"List with a search", [&] { return configs.List({}, "org", &search).error(); }, "GET",
       "organizations/org/hyok-configurations?include=hyok_customer_key_versions&page%5Bnumber%5D=2&q=prod", "",
       fakezve::ListDocument({}, {})},
      {"Read without options", [&] { return configs.Read({}, "hyokc-1", nullptr).error(); }, "GET",
       "hyok-configurations/hyokc-1", "", configurationDoc},
      {"Read with includes", [&] { return configs.Read({}, "hyokc-1", &include).error(); }, "GET",
       "hyok-configurations/hyokc-1?include=oidc_configuration%2Cagent_pool", "", configurationDoc},
      {"Revoke", [&] { return configs.Revoke({}, "hyokc-1"); }, "POST", "hyok-configurations/hyokc-1/actions/revoke",
       "", fakezve::Status(200, "not a document")},
      {"Test", [&] { return configs.Test({}, "hyokc-1"); }, "POST", "hyok-configurations/hyokc-1/actions/test", "",
       fakezve::Status(200, "not a document")},
      {"Update", [&] { return configs.Update({}, "hyokc-1", {.Name = "n", .Primary = true, .AgentPool = pool()}).error(); },
       "PATCH", "hyok-configurations/hyokc-1",
       std::string(R"({"data":{"type":"hyok-configurations","attributes":{"name":"n","primary":true},)"
                   R"("relationships":{)") +
           kPoolRelation + "}}}",
       configurationDoc},
      {"Update with nothing", [&] { return configs.Update({}, "hyokc-1", {}).error(); }, "PATCH",
       "hyok-configurations/hyokc-1", R"({"data":{"type":"hyok-configurations"}})", configurationDoc},
      {"key versions: Delete", [&] { return versions.Delete({}, "keyv-1"); }, "DELETE",
       "hyok-customer-key-versions/keyv-1"},
      {"key versions: List with refresh", [&] { return versions.List({}, "hyokc-1", &refresh).error(); }, "GET",
       "hyok-configurations/hyokc-1/hyok-customer-key-versions?refresh=true", "", fakezve::ListDocument({}, {})},
      {"key versions: List without refresh", [&] { return versions.List({}, "hyokc-1", &noRefresh).error(); },
       "GET", "hyok-configurations/hyokc-1/hyok-customer-key-versions?page%5Bsize%5D=5", "",
       fakezve::ListDocument({}, {})},
      {"key versions: List without options", [&] { return versions.List({}, "hyokc-1", nullptr).error(); }, "GET",
       "hyok-configurations/hyokc-1/hyok-customer-key-versions", "", fakezve::ListDocument({}, {})},
      {"key versions: Read", [&] { return versions.Read({}, "keyv-1").error(); }, "GET",
       "hyok-customer-key-versions/keyv-1", "", versionDoc},
      {"key versions: Revoke", [&] { return versions.Revoke({}, "keyv-1"); }, "POST",
       "hyok-customer-key-versions/keyv-1/actions/revoke", "", fakezve::Status(200, "not a document")},
      {"data keys: Read", [&] { return keys.Read({}, "dek-1").error(); }, "GET", "hyok-encrypted-data-keys/dek-1", "",
       fakezve::Document(fakezve::Resource("hyok-encrypted-data-keys", "dek-1"))},
  });
}

// Past the organization row, the Create rows meet every earlier check and break the next one, so
// together they pin the order of checks in valid(). When a check is added or moved, the rows after
// it need their options adjusted.
TEST_F(ServiceTest, HYOKChecksRefuseBeforeSending) {
  zve::HYOKConfigurations& configs = *zc->HYOKConfigurations;
  zve::HYOKCustomerKeyVersions& versions = *zc->HYOKCustomerKeyVersions;
  zve::HYOKEncryptedDataKeys& keys = *zc->HYOKEncryptedDataKeys;
  // The organization is fixed to a good one, so that only the options can cause the refusal.
  auto create = [&](zve::HYOKConfigurationsCreateOptions o) { return configs.Create({}, "org", o).error(); };
  // Serves the key version List row as well, because that call takes a configuration ID.
  const std::string badConfiguration = "invalid value for HYOK configuration ID";
  const std::string badVersion = "invalid value for HYOK Customer key version ID";
  const std::string badKey = "invalid value for HYOK encrypted data key ID";
  // The bad IDs are ones that would bend the path they are put into: "a/b" adds a segment, "." and
  // ".." are dot segments, an empty one leaves a gap, and "a b" holds a space.
  RunRefusals({
      {"Create: organization first", [&] { return configs.Create({}, "a/b", {}).error(); },
       "invalid value for organization"},
      {"Create without kek-id and name", [&] { return create({}); }, "kek-id is required for HYOK configuration"},
      {"Create without name", [&] { return create({.KEKID = "kek"}); }, "name is required"},
      {"Create without OIDC configuration", [&] { return create({.KEKID = "kek", .Name = "k", .AgentPool = pool()}); },
       "oidc-configuration is required for HYOK configuration"},
      {"Create without agent pool",
       [&] { return create({.KEKID = "kek", .Name = "k", .OIDCConfiguration = azureChoice()}); },
       "agent-pool is required for HYOK configuration"},
      {"AWS without KMS options",
       [&] { return create({.KEKID = "kek", .Name = "k", .OIDCConfiguration = awsChoice(), .AgentPool = pool()}); },
       "kms-options is required for HYOK configuration"},
      {"AWS with an empty key region",
       [&] {
         // KeyLocation is set so that KMSOptions is present and the check for the block passes;
         // what fails is the empty KeyRegion.
         return create({.KEKID = "kek", .KMSOptions = zve::KMSOptions{.KeyLocation = "eu"}, .Name = "k",
                        .OIDCConfiguration = awsChoice(), .AgentPool = pool()});
       },
       "kms-options.key-region is required for HYOK configuration with AWS OIDC"},
      {"GCP without KMS options",
       [&] { return create({.KEKID = "kek", .Name = "k", .OIDCConfiguration = gcpChoice(), .AgentPool = pool()}); },
       "kms-options is required for HYOK configuration"},
      {"GCP with neither location nor ring",
       [&] {
         // A region does not count for GCP. Location and ring are both missing here, and the
         // location must be the one reported.
         return create({.KEKID = "kek", .KMSOptions = zve::KMSOptions{.KeyRegion = "r"}, .Name = "k",
                        .OIDCConfiguration = gcpChoice(), .AgentPool = pool()});
       },
       "kms-options.key-location is required for HYOK configuration with GCP OIDC"},
      {"GCP with a location but no ring",
       [&] {
         // The location now passes, which leaves the ring as the only thing missing.
         return create({.KEKID = "kek", .KMSOptions = zve::KMSOptions{.KeyLocation = "global"}, .Name = "k",
                        .OIDCConfiguration = gcpChoice(), .AgentPool = pool()});
       },
       "kms-options.key-ring-id is required for HYOK configuration with GCP OIDC"},
      {"List", [&] { return configs.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"Delete", [&] { return configs.Delete({}, ".."); }, badConfiguration},
      {"Read", [&] { return configs.Read({}, "a/b", nullptr).error(); }, badConfiguration},
      {"Revoke", [&] { return configs.Revoke({}, ""); }, badConfiguration},
      {"Test", [&] { return configs.Test({}, "a b"); }, badConfiguration},
      {"Update", [&] { return configs.Update({}, ".", {}).error(); }, badConfiguration},
      {"key versions: List", [&] { return versions.List({}, "..", nullptr).error(); }, badConfiguration},
      {"key versions: Delete", [&] { return versions.Delete({}, ".."); }, badVersion},
      {"key versions: Read", [&] { return versions.Read({}, "").error(); }, badVersion},
      {"key versions: Revoke", [&] { return versions.Revoke({}, "a/b"); }, badVersion},
      {"data keys: Read", [&] { return keys.Read({}, "..").error(); }, badKey},
  });
}

TEST_F(ServiceTest, AHYOKConfigurationDecodesWithItsChoicePoolAndKeyVersions) {
  // Two gaps are deliberate inputs to the checks below: key-region is absent, and error is present
  // but null.
  json::Value c = fakezve::Resource("hyok-configurations", "hyokc-1",
                                    {{"kek-id", "kek"},
                                     {"kms-options", json::Value::Object{{"key-location", "global"},
                                                                         {"key-ring-id", "ring"}}},
                                     {"name", "k"},
                                     {"primary", true},
                                     {"status", "active"},
                                     {"error", nullptr}});
  // The result is assigned back to c each time, so the relations add up on one resource.
  c = fakezve::Relate(c, "organization", fakezve::Ref("organizations", "org"));
  // The type in this reference, not the relation's name, decides which member of the choice is
  // filled.
  c = fakezve::Relate(c, "oidc-configuration", fakezve::Ref("gcp-oidc-configurations", "oidc-2"));
  c = fakezve::Relate(c, "agent-pool", fakezve::Ref("agent-pools", "apool-1"));
  // Two key versions are referenced, but only keyv-2 is among the included resources below, so
  // both a bare reference and a full one get decoded.
  c = fakezve::Relate(c, "hyok-customer-key-versions",
                      json::Value(json::Value::Array{fakezve::Ref("hyok-customer-key-versions", "keyv-1"),
                                                     fakezve::Ref("hyok-customer-key-versions", "keyv-2")}));
  // Routes here carry the method and the /api/v2 prefix, unlike the paths in the request rows.
  answer("GET /api/v2/hyok-configurations/hyokc-1",
         fakezve::Document(c, {fakezve::Resource("agent-pools", "apool-1", {{"name", "pool"}}),
                               fakezve::Resource("hyok-customer-key-versions", "keyv-2",
                                                 {{"key-version", "2"},
                                                  {"status", "available"},
                                                  {"workspaces-secured", 4},
                                                  {"created-at", "2024-05-01T10:00:00Z"}})}));
  auto got = zc->HYOKConfigurations->Read({}, "hyokc-1", nullptr);
  // Must be an ASSERT: the lines below read the record through got, which holds none after a
  // failure.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->KEKID, "kek");
  ASSERT_TRUE(got->KMSOptions.has_value());
  EXPECT_EQ(got->KMSOptions->KeyLocation, "global");
  EXPECT_EQ(got->KMSOptions->KeyRingID, "ring");
  // A member absent from kms-options reads as an empty string, not as an error.
  EXPECT_EQ(got->KMSOptions->KeyRegion, "");
  EXPECT_EQ(got->Name, "k");
  EXPECT_TRUE(got->Primary);
  EXPECT_EQ(got->Status.String(), "active");
  // A JSON null must leave the optional empty, which differs from an empty error text.
  EXPECT_FALSE(got->Error.has_value());
  ASSERT_NE(got->Organization, nullptr);
  // The reference held nothing but a type and the ID "org", so an organization's Name is filled
  // from its resource ID.
  EXPECT_EQ(got->Organization->Name, "org");
  ASSERT_NE(got->OIDCConfiguration, nullptr);
  // The three other members must stay null, since callers tell the kind of configuration by which
  // one is set.
  EXPECT_EQ(got->OIDCConfiguration->AWSOIDCConfiguration, nullptr);
  EXPECT_EQ(got->OIDCConfiguration->AzureOIDCConfiguration, nullptr);
  EXPECT_EQ(got->OIDCConfiguration->OmbrelOIDCConfiguration, nullptr);
  ASSERT_NE(got->OIDCConfiguration->GCPOIDCConfiguration, nullptr);
  EXPECT_EQ(got->OIDCConfiguration->GCPOIDCConfiguration->ID, "oidc-2");
  ASSERT_NE(got->AgentPool, nullptr);
  // "pool" appears only in the included resource, so this shows that the reference was matched
  // with it.
  EXPECT_EQ(got->AgentPool->Name, "pool");
  // Checked with ASSERT because the next lines index the vector. The order is that of the
  // relation's array: keyv-1 comes first although only keyv-2 was included.
  ASSERT_EQ(got->KeyVersions.size(), 2u);
  EXPECT_EQ(got->KeyVersions[0]->ID, "keyv-1");
  // With no included resource to draw on, keyv-1 has its ID and default values for the rest.
  EXPECT_EQ(got->KeyVersions[0]->KeyVersion, "");
  EXPECT_EQ(got->KeyVersions[1]->KeyVersion, "2");
  EXPECT_EQ(got->KeyVersions[1]->Status.String(), "available");
  EXPECT_EQ(got->KeyVersions[1]->WorkspacesSecured, 4);
  // 2024-05-01T10:00:00Z in Unix seconds: midnight that day is 1714521600, and ten hours add
  // 36000.
  EXPECT_EQ(got->KeyVersions[1]->CreatedAt.UnixSeconds(), 1714557600);
}

TEST_F(ServiceTest, AnEncryptedDataKeyDecodesWithItsKeyVersion) {
  json::Value k = fakezve::Resource("hyok-encrypted-data-keys", "dek-1",
                                    {{"encrypted-dek", "ZW5jcnlwdGVk"},
                                     {"customer-key-name", "kek"},
                                     {"created-at", "2024-05-01T10:00:00Z"}});
  // The relation's name is plural, yet it holds a single reference and decodes into the one
  // KeyVersion pointer.
  k = fakezve::Relate(k, "hyok-customer-key-versions", fakezve::Ref("hyok-customer-key-versions", "keyv-1"));
  answer("GET /api/v2/hyok-encrypted-data-keys/dek-1", fakezve::Document(k));
  auto got = zc->HYOKEncryptedDataKeys->Read({}, "dek-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The key text must come back letter for letter as it was sent, still encoded.
  EXPECT_EQ(got->EncryptedDEK, "ZW5jcnlwdGVk");
  EXPECT_EQ(got->CustomerKeyName, "kek");
  EXPECT_EQ(got->CreatedAt.UnixSeconds(), 1714557600);
  ASSERT_NE(got->KeyVersion, nullptr);
  EXPECT_EQ(got->KeyVersion->ID, "keyv-1");
}

// A body that breaks off inside the key is a likely place for a leak, as an error message may
// quote the text it failed on. Neither the error nor the log may show the start of the key.
TEST_F(ServiceTest, AnEncryptedDataKeyCutInsideTheKeyIsNotShown) {
  const std::string secret = "c2LptyV1UKHvkBNhk3B4YBN8dYYf";
  // Written out as text instead of built with fakezve::Document, because the cut below is made at
  // a position in this string.
  const std::string whole = R"({"data":{"type":"hyok-encrypted-data-keys","id":"dek-1","attributes":{"encrypted-dek":")" +
                            secret + R"("}}})";
  // Ends halfway through the key: 14 of its 28 characters remain, with no closing quote or braces.
  const std::string partial = whole.substr(0, whole.find(secret) + secret.size() / 2);
  // The full size goes with the shorter text, so the answer counts as broken off and not as a
  // short but complete one.
  answer("GET /api/v2/hyok-encrypted-data-keys/dek-1", fakezve::CutBody(partial, int64_t(whole.size())));
  // Must exist before the call, or lines logged during Read would be missed.
  stdlog::Capture log;
  auto got = zc->HYOKEncryptedDataKeys->Read({}, "dek-1");
  ASSERT_FALSE(got.ok());
  // Looks for the first 8 characters, which lie within the 14 that were sent. A search for the
  // whole key would pass even with a leak, since the whole key never arrives.
  EXPECT_THAT(got.error().Text(), ::testing::Not(::testing::HasSubstr(secret.substr(0, 8))));
  EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr(secret.substr(0, 8))));
}

TEST_F(ServiceTest, HYOKAnswersThatFailGiveNoRecord) {
  struct Case {
    std::string what;
    std::string route;
    fakezve::Reply reply;
    // One type for all calls: those that return a Result are reduced to their error, so they fit
    // beside Test and Revoke.
    std::function<errors::Error()> call;
    std::string message;  // empty: any error
  };
  // A 422 with several errors must give them all, one after the other with a line break between:
  // "T1\n\nD1" and "T2" become "T1\n\nD1\nT2". The cut documents leave message empty, so the
  // parser's wording is not tied down.
  const std::vector<Case> cases = {
      {"configuration not found", "GET /api/v2/hyok-configurations/hyokc-1", fakezve::Status(404),
       [&] { return zc->HYOKConfigurations->Read({}, "hyokc-1", nullptr).error(); }, "resource not found"},
      {"configuration test refused", "POST /api/v2/hyok-configurations/hyokc-1/actions/test",
       fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}), [&] { return zc->HYOKConfigurations->Test({}, "hyokc-1"); },
       "T1\n\nD1\nT2"},
      {"configuration cut", "GET /api/v2/hyok-configurations/hyokc-1",
       zve::testutil::doc(R"({"data":{"type":"hyok-configurations","id":"hy)"),
       [&] { return zc->HYOKConfigurations->Read({}, "hyokc-1", nullptr).error(); }, ""},
      {"key version not found", "GET /api/v2/hyok-customer-key-versions/keyv-1", fakezve::Status(404),
       [&] { return zc->HYOKCustomerKeyVersions->Read({}, "keyv-1").error(); }, "resource not found"},
      {"key version revoke refused", "POST /api/v2/hyok-customer-key-versions/keyv-1/actions/revoke",
       fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}),
       [&] { return zc->HYOKCustomerKeyVersions->Revoke({}, "keyv-1"); }, "T1\n\nD1\nT2"},
      {"key version list cut", "GET /api/v2/hyok-configurations/hyokc-1/hyok-customer-key-versions",
       zve::testutil::doc(R"({"data":[{"type":"hyok-customer-key-versions")"),
       [&] { return zc->HYOKCustomerKeyVersions->List({}, "hyokc-1", nullptr).error(); }, ""},
      {"data key not found", "GET /api/v2/hyok-encrypted-data-keys/dek-1", fakezve::Status(404),
       [&] { return zc->HYOKEncryptedDataKeys->Read({}, "dek-1").error(); }, "resource not found"},
      {"data key refused", "GET /api/v2/hyok-encrypted-data-keys/dek-1", fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}),
       [&] { return zc->HYOKEncryptedDataKeys->Read({}, "dek-1").error(); }, "T1\n\nD1\nT2"},
  };
  for (const Case& c : cases) {
    // Set inside the loop, just before the call, because cases share routes: the 404 and the cut
    // document both answer GET for hyokc-1.
    answer(c.route, c.reply);
    errors::Error err = c.call();
    // Ends the whole test at the first call that wrongly succeeds; the label tells which case it
    // was.
    ASSERT_FALSE(err.ok()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(err.Text(), c.message) << c.what;
    }
  }
}

}  // namespace
