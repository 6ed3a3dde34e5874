/*
 * Runs one set of tests over the AWS, Azure, GCP and Ombrel configuration services. Their records
 * and options are different types, so kinds() wraps each service's calls in std::function members
 * of Kind, and reader() flattens a decoded record into a list of strings. The tests then loop over
 * kinds() and compare requests, refusals, decoded fields and failures without naming a kind. Two
 * checks stand outside the loops: the organization being refused before missing fields, and a read
 * that is answered with another kind's resource.
 */
#include <gmock/gmock.h>

#include "lib/zve/aws_oidc_configuration.h"
#include "lib/zve/azure_oidc_configuration.h"
#include "lib/zve/gcp_oidc_configuration.h"
#include "lib/zve/oidc_configuration.h"
#include "lib/zve/ombrel_oidc_configuration.h"
#include "lib/zve/zve_test_util.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::SentRow;
using zve::testutil::ServiceTest;

// What one kind's record holds, in field order, then its organization's
// name ("-" without one).
using Fields = std::vector<std::string>;

// One member of the OIDC configuration services, as the shared tests see it.
struct Kind {
  // Labels the kind in SCOPED_TRACE, so that a failure inside a loop tells which service it came
  // from.
  std::string name;
  // The JSON:API resource type, used to build the stored answer. The request bodies below spell it
  // out again, so a wrong type in the codec's description cannot go unnoticed.
  std::string type;
  // Every attribute of a stored configuration, and the record's fields then.
  json::Value::Object attributes;
  // Must follow the order in which the kind's reader lambda lists the record's fields, since the
  // two are compared as whole lists. The ID and the organization are not included; the decoding
  // test adds them.
  Fields fields;
  // Hides the record type: whatever the kind, the result is its ID, its fields and its
  // organization's name, or the error.
  std::function<errors::Result<Fields>(const std::string& id)> read;
  std::function<errors::Error()> create;  // with the required fields only
  std::string createBody;
  std::function<errors::Error()> update;  // with nothing set, or the role ARN for AWS
  std::string updateBody;
  // Takes the ID as a parameter, so that one member serves both the accepted request and the
  // refused identifiers.
  std::function<errors::Error(const std::string& id)> del;
  // An update whose options are acceptable for the kind, so only the ID can be at fault. For AWS
  // that means passing a role ARN, which its update requires.
  std::function<errors::Error(const std::string& id)> updateID;
  // Create refusals in check order, after the organization's.
  std::vector<Refusal> refusals;
};

// Adapts a service's Read to the common form. The service is captured by reference and must
// outlive the returned function; f is copied into it, so a temporary lambda may be passed.
template <class K>
std::function<errors::Result<Fields>(const std::string&)> reader(zve::OIDCConfigurationService<K>& s,
                                                                 std::function<Fields(const typename K::Record&)> f) {
  return [&s, f](const std::string& id) -> errors::Result<Fields> {
    auto r = s.Read({}, id);
    // The record may be touched only after this check, as a failed result has none.
    if (!r.ok()) return r.error();
    Fields out = f(*r);
    // The ID goes to the front and the organization's name to the back, around what f listed. The
    // stored AWS configuration thus becomes {"oidc-1", "arn:r", "org"}.
    out.insert(out.begin(), r->ID);
    out.push_back(r->Organization ? r->Organization->Name : "-");
    return out;
  };
}

class OIDCConfigurationTest : public ServiceTest {
 protected:
  // Builds the table afresh for each test. The lambdas outlive this call, which works because the
  // four names they capture are references and so lead to the client's services, not to locals. An
  // ordinary local variable captured the same way would dangle.
  std::vector<Kind> kinds() {
    zve::AWSOIDCConfigurations& aws = *zc->AWSOIDCConfigurations;
    zve::AzureOIDCConfigurations& azure = *zc->AzureOIDCConfigurations;
    zve::GCPOIDCConfigurations& gcp = *zc->GCPOIDCConfigurations;
    zve::OmbrelOIDCConfigurations& ombrel = *zc->OmbrelOIDCConfigurations;
    // Each entry follows the member order of Kind. In the refusal rows every step supplies the
    // fields demanded earlier and leaves out the next, so the message also proves the order of the
    // checks: Azure asks for client-id, then subscription-id, then tenant-id. Azure's create
    // passes a single space as tenant, which counts as present and is sent unchanged.
    return {
        {"AWS",
         "aws-oidc-configurations",
         {{"role-arn", "arn:r"}},
         {"arn:r"},
         reader<zve::AWSOIDCKind>(aws, [](const zve::AWSOIDCConfiguration& c) { return Fields{c.RoleARN}; }),
         [&] { return aws.Create({}, "org", {.RoleARN = "arn:r"}).error(); },
         R"({"data":{"type":"aws-oidc-configurations","attributes":{"role-arn":"arn:r"}}})",
         [&] { return aws.Update({}, "oidc-1", {.RoleARN = "arn:s"}).error(); },
         R"({"data":{"type":"aws-oidc-configurations","attributes":{"role-arn":"arn:s"}}})",
         [&](const std::string& id) { return aws.Delete({}, id); },
         [&](const std::string& id) { return aws.Update({}, id, {.RoleARN = "arn:s"}).error(); },
         {{"without a role ARN", [&] { return aws.Create({}, "org", {}).error(); },
           "role-arn is required for AWS OIDC configuration"},
          {"update with an empty role ARN", [&] { return aws.Update({}, "oidc-1", {}).error(); },
           "role-arn is required for AWS OIDC configuration"}}},
        {"Azure",
         "azure-oidc-configurations",
         {{"client-id", "c"}, {"subscription-id", "s"}, {"tenant-id", "t"}},
         {"c", "s", "t"},
         reader<zve::AzureOIDCKind>(
             azure, [](const zve::AzureOIDCConfiguration& c) { return Fields{c.ClientID, c.SubscriptionID, c.TenantID}; }),
         [&] { return azure.Create({}, "org", {.ClientID = "c", .SubscriptionID = "s", .TenantID = " "}).error(); },
         R"({"data":{"type":"azure-oidc-configurations","attributes":)"
         R"({"client-id":"c","subscription-id":"s","tenant-id":" "}}})",
         [&] { return azure.Update({}, "oidc-1", {}).error(); },
         R"({"data":{"type":"azure-oidc-configurations"}})",
         [&](const std::string& id) { return azure.Delete({}, id); },
         [&](const std::string& id) { return azure.Update({}, id, {}).error(); },
         {{"with nothing", [&] { return azure.Create({}, "org", {}).error(); },
           "client-id is required for Azure OIDC configuration"},
          {"without subscription and tenant", [&] { return azure.Create({}, "org", {.ClientID = "c"}).error(); },
           "subscription-id is required for Azure OIDC configuration"},
          {"without tenant",
           [&] { return azure.Create({}, "org", {.ClientID = "c", .SubscriptionID = "s"}).error(); },
           "tenant-id is required for Azure OIDC configuration"}}},
        {"GCP",
         "gcp-oidc-configurations",
         {{"service-account-email", "sa@p.invalid"}, {"project-number", "42"}, {"workload-provider-name", "w"}},
         {"sa@p.invalid", "42", "w"},
         reader<zve::GCPOIDCKind>(gcp,
                                  [](const zve::GCPOIDCConfiguration& c) {
                                    // The order has to match the expected list above: e-mail,
                                    // project number, provider name.
                                    return Fields{c.ServiceAccountEmail, c.ProjectNumber, c.WorkloadProviderName};
                                  }),
         [&] {
           // All three fields are required at creation. The update further down sets ProjectNumber
           // to an empty string and expects "project-number":"" in the body: a field set to empty
           // is sent, while the unset ones are left out.
           return gcp.Create({}, "org", {.ServiceAccountEmail = "e", .ProjectNumber = "1", .WorkloadProviderName = "w"})
               .error();
         },
         R"({"data":{"type":"gcp-oidc-configurations","attributes":)"
         R"({"service-account-email":"e","project-number":"1","workload-provider-name":"w"}}})",
         [&] { return gcp.Update({}, "oidc-1", {.ProjectNumber = ""}).error(); },
         R"({"data":{"type":"gcp-oidc-configurations","attributes":{"project-number":""}}})",
         [&](const std::string& id) { return gcp.Delete({}, id); },
         [&](const std::string& id) { return gcp.Update({}, id, {}).error(); },
         {{"with nothing", [&] { return gcp.Create({}, "org", {}).error(); },
           "service-account-email is required for GCP OIDC configuration"},
          {"without project number",
           [&] { return gcp.Create({}, "org", {.ServiceAccountEmail = "e", .WorkloadProviderName = "w"}).error(); },
           "project-number is required for GCP OIDC configuration"},
          {"without workload provider",
           [&] { return gcp.Create({}, "org", {.ServiceAccountEmail = "e", .ProjectNumber = "1"}).error(); },
           "workload-provider-name is required for GCP OIDC configuration"}}},
        {"Ombrel",
         "ombrel-oidc-configurations",
         {{"address", "https://vault.invalid"},
          {"role", "r"},
          {"namespace", "ns"},
          {"auth-path", "jwt"},
          {"encoded-cacert", "LS0t"}},
         {"https://vault.invalid", "r", "ns", "jwt", "LS0t"},
         reader<zve::OmbrelOIDCKind>(ombrel,
                                     [](const zve::OmbrelOIDCConfiguration& c) {
                                       // The member names differ from the attributes here: role
                                       // fills RoleName, auth-path fills JWTAuthPath and
                                       // encoded-cacert fills TLSCACertificate. The create body
                                       // below carries the optional attributes as empty strings
                                       // when they are not given, whereas the update body holds
                                       // only what was set.
                                       return Fields{c.Address, c.RoleName, c.Namespace, c.JWTAuthPath,
                                                     c.TLSCACertificate};
                                     }),
         [&] { return ombrel.Create({}, "org", {.Address = "a", .RoleName = "r"}).error(); },
         R"({"data":{"type":"ombrel-oidc-configurations","attributes":)"
         R"({"address":"a","role":"r","namespace":"","auth-path":"","encoded-cacert":""}}})",
         [&] { return ombrel.Update({}, "oidc-1", {.Namespace = "ns"}).error(); },
         R"({"data":{"type":"ombrel-oidc-configurations","attributes":{"namespace":"ns"}}})",
         [&](const std::string& id) { return ombrel.Delete({}, id); },
         [&](const std::string& id) { return ombrel.Update({}, id, {}).error(); },
         {{"with nothing", [&] { return ombrel.Create({}, "org", {.RoleName = "r"}).error(); },
           "address is required for Ombrel OIDC configuration"},
          {"without a role", [&] { return ombrel.Create({}, "org", {.Address = "a", .Namespace = "ns"}).error(); },
           "role is required for Ombrel OIDC configuration"}}},
    };
  }

  // The answer for a complete configuration, related to the organization "org" by reference alone.
  // Create, Update and Read share it, since each decodes the same record.
  fakezve::Reply stored(const Kind& k) {
    return fakezve::Document(fakezve::Relate(fakezve::Resource(k.type, "oidc-1", k.attributes), "organization",
                                             fakezve::Ref("organizations", "org")));
  }
};

TEST_F(OIDCConfigurationTest, EveryKindSendsItsRequests) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    // These rows check the request and that the call succeeds; the decoded values are compared in
    // a later test. An empty ID leaves the path ending in a slash, and the dots of .. are sent as
    // %2E%2E, where Update would refuse both.
    RunRows({
        {"Create", k.create, "POST", "organizations/org/oidc-configurations", k.createBody, stored(k)},
        {"Update", k.update, "PATCH", "oidc-configurations/oidc-1", k.updateBody, stored(k)},
        {"Delete", [&] { return k.del("oidc-1"); }, "DELETE", "oidc-configurations/oidc-1"},
        {"Read", [&] { return k.read("oidc-1").error(); }, "GET", "oidc-configurations/oidc-1", "", stored(k)},
        // Read only escapes its ID; the service's answer decides.
        {"Read of an empty ID", [&] { return k.read("").error(); }, "GET", "oidc-configurations/", "", stored(k)},
        {"Read of ..", [&] { return k.read("..").error(); }, "GET", "oidc-configurations/%2E%2E", "", stored(k)},
    });
  }
}

// The closing rows break two rules at once, a bad organization and empty options, so the message
// shows which check wins.
TEST_F(OIDCConfigurationTest, EveryKindRefusesBeforeSending) {
  const std::string badID = "invalid value for OIDC configuration ID";
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    std::vector<Refusal> refusals = {
        {"Delete of an empty ID", [&] { return k.del(""); }, badID},
        {"Delete of a/b", [&] { return k.del("a/b"); }, badID},
        {"Update of ..", [&] { return k.updateID(".."); }, badID},
        {"Update of a b", [&] { return k.updateID("a b"); }, badID},
    };
    // The kind's own refusals use the valid "org" and "oidc-1", so they get past the identifier
    // check and fail on the missing field.
    refusals.insert(refusals.end(), k.refusals.begin(), k.refusals.end());
    RunRefusals(refusals);
  }
  // The organization comes before the missing fields.
  RunRefusals({
      {"AWS: organization first",
       [&] { return zc->AWSOIDCConfigurations->Create({}, "a/b", {}).error(); }, "invalid value for organization"},
      {"Azure: organization first",
       [&] { return zc->AzureOIDCConfigurations->Create({}, "", {}).error(); }, "invalid value for organization"},
      {"GCP: organization first",
       [&] { return zc->GCPOIDCConfigurations->Create({}, "..", {}).error(); }, "invalid value for organization"},
      {"Ombrel: organization first",
       [&] { return zc->OmbrelOIDCConfigurations->Create({}, "o rg", {}).error(); }, "invalid value for organization"},
  });
}

TEST_F(OIDCConfigurationTest, EveryKindDecodesWithItsOrganization) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    // Set again on each pass, because the path is the same for every kind and only the resource
    // type and attributes change.
    answer("GET /api/v2/oidc-configurations/oidc-1", stored(k));
    auto got = k.read("oidc-1");
    ASSERT_TRUE(got.ok()) << got.error().Text();
    Fields want = k.fields;
    // Adds the same frame that reader() puts around the fields: the ID first, the organization's
    // name last.
    want.insert(want.begin(), "oidc-1");
    want.push_back("org");
    EXPECT_EQ(*got, want);
  }
}

// Reads each of the four kinds against three bad answers, twelve reads in all, and expects an
// error every time.
TEST_F(OIDCConfigurationTest, FailedAnswersGiveNoRecord) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    struct Case {
      std::string what;
      fakezve::Reply reply;
      std::string message;  // empty: any error
    };
    // The 422 answer holds two errors, the first with a title and a detail. A blank line joins
    // title to detail and a single newline joins the errors, giving "T1\n\nD1\nT2". The last
    // document stops inside the ID string; its message is left open, so the test does not depend
    // on the JSON reader's wording.
    const std::vector<Case> cases = {
        {"not found", fakezve::Status(404), "resource not found"},
        {"refused", fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}), "T1\n\nD1\nT2"},
        {"cut mid-document", zve::testutil::doc(R"({"data":{"type":")" + k.type + R"(","id":"oi)"), ""},
    };
    for (const Case& c : cases) {
      answer("GET /api/v2/oidc-configurations/oidc-1", c.reply);
      auto got = k.read("oidc-1");
      // The trace names only the kind, so c.what is added to tell which answer was being read.
      ASSERT_FALSE(got.ok()) << c.what;
      if (!c.message.empty()) {
        EXPECT_EQ(got.error().Text(), c.message) << c.what;
      }
    }
  }
}

TEST_F(OIDCConfigurationTest, AReadOfAnotherKindFailsWithTheTypeMismatch) {
  // All kinds are read from the same path, so only the type in the answer tells them apart. Here
  // an Azure resource answers a read made through the AWS service.
  answer("GET /api/v2/oidc-configurations/oidc-1",
         fakezve::Document(fakezve::Resource("azure-oidc-configurations", "oidc-1", {{"client-id", "c"}})));
  auto got = zc->AWSOIDCConfigurations->Read({}, "oidc-1");
  ASSERT_FALSE(got.ok());
  // The first type quoted is the one that arrived, the second the one the record expects.
  EXPECT_EQ(got.error().Text(),
            R"(Trying to Unmarshal an object of type "azure-oidc-configurations", but "aws-oidc-configurations" does not match)");
}

}  // namespace
