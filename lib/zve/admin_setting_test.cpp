#include <gmock/gmock.h>

#include "lib/zve/admin_setting.h"
#include "lib/zve/admin_setting_cost_estimation.h"
#include "lib/zve/admin_setting_customization.h"
#include "lib/zve/admin_setting_general.h"
#include "lib/zve/admin_setting_oidc.h"
#include "lib/zve/admin_setting_saml.h"
#include "lib/zve/admin_setting_scim.h"
#include "lib/zve/admin_setting_smtp.h"
#include "lib/zve/admin_setting_twilio.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::SecretServiceTest;

// A settings singleton as the table of its Read and Update sees it.
struct SettingSingleton {
  std::string name;
  std::string path;  // under "admin/"
  std::string type;
  std::function<errors::Result<std::string>()> read;    // the record's ID
  std::function<errors::Result<std::string>()> update;  // with the row's document; the record's ID
  std::string updateBody;
};

template <class R>
errors::Result<std::string> settingID(errors::Result<R> r) {
  if (!r.ok()) return r.error();
  return r->ID;
}

class AdminSettingsTest : public SecretServiceTest {
 protected:
  std::vector<SettingSingleton> singletons() {
    zve::AdminSettings& s = *zc->Admin.Settings;
    return {
        {"general", "general-settings", "general-settings", [&s] { return settingID(s.General->Read({})); },
         [&s] { return settingID(s.General->Update({}, {.APIRateLimit = 30})); },
         R"({"data":{"type":"","attributes":{"api-rate-limit":30,"apply-timeout":null,"plan-timeout":null}}})"},
        {"SAML", "saml-settings", "saml-settings", [&s] { return settingID(s.SAML->Read({})); },
         [&s] { return settingID(s.SAML->Update({}, {.Enabled = true, .ProviderType = zve::SAMLProviderTypeEntra})); },
         R"({"data":{"type":"","attributes":{"enabled":true,"provider-type":"entra"}}})"},
        {"cost estimation", "cost-estimation-settings", "cost-estimation-settings",
         [&s] { return settingID(s.CostEstimation->Read({})); },
         [&s] { return settingID(s.CostEstimation->Update({}, {.Enabled = false, .AzureTenantID = "t-1"})); },
         R"({"data":{"type":"","attributes":{"enabled":false,"azure-tenant-id":"t-1"}}})"},
        {"SMTP: an empty auth type is sent", "smtp-settings", "smtp-settings", [&s] { return settingID(s.SMTP->Read({})); },
         [&s] { return settingID(s.SMTP->Update({}, {.Port = 587, .Auth = zve::SMTPAuthType("")})); },
         R"({"data":{"type":"","attributes":{"port":587,"auth":""}}})"},
        {"Twilio", "twilio-settings", "twilio-settings", [&s] { return settingID(s.Twilio->Read({})); },
         [&s] { return settingID(s.Twilio->Update({}, {.FromNumber = "+15550100"})); },
         R"({"data":{"type":"","attributes":{"from-number":"+15550100"}}})"},
        {"customization", "customization-settings", "customization-settings",
         [&s] { return settingID(s.Customization->Read({})); },
         [&s] { return settingID(s.Customization->Update({}, {.SupportEmail = "help@acme.io", .Footer = ""})); },
         R"({"data":{"type":"","attributes":{"support-email-address":"help@acme.io","footer":""}}})"},
        {"SCIM, through the SCIM resource", "scim-settings", "scim-settings",
         [&s] { return settingID(s.SCIM->Read({})); }, [&s] { return settingID(s.SCIM->Update({}, {.Paused = true})); },
         R"({"data":{"type":"","attributes":{"paused":true}}})"},
    };
  }
  fakezve::Reply stored(const SettingSingleton& row) { return fakezve::Document(fakezve::Resource(row.type, "1")); }
};

TEST_F(AdminSettingsTest, EverySingletonIsReadAndUpdatedInPlace) {
  for (const SettingSingleton& row : singletons()) {
    SCOPED_TRACE(row.name);
    std::string readID, updatedID;
    RunRows({
        {"Read", [&] { return zve::testutil::keep(&readID)(row.read()); }, "GET", "admin/" + row.path, "",
         stored(row)},
        {"Update", [&] { return zve::testutil::keep(&updatedID)(row.update()); }, "PATCH", "admin/" + row.path,
         row.updateBody, stored(row)},
    });
    EXPECT_EQ(readID, "1");
    EXPECT_EQ(updatedID, "1");
  }
}

TEST_F(AdminSettingsTest, EverySingletonFailsOnErrorAnswersAndOtherTypes) {
  for (const SettingSingleton& row : singletons()) {
    SCOPED_TRACE(row.name);
    RunErrorAnswers({{"Read", [&] { return row.read().error(); }, "GET /api/v2/admin/" + row.path},
                     {"Update", [&] { return row.update().error(); }, "PATCH /api/v2/admin/" + row.path}});
    answer("GET /api/v2/admin/" + row.path, fakezve::Document(fakezve::Resource("runs", "1")));
    EXPECT_EQ(row.read().error().Text(),
              R"(Trying to Unmarshal an object of type "runs", but ")" + row.type + R"(" does not match)");
    svc->ClearRequests();
  }
}

TEST_F(AdminSettingsTest, TheActionsFailOnErrorAnswers) {
  zve::AdminSettings& s = *zc->Admin.Settings;
  RunErrorAnswers({
      {"SAML: RevokeIdpCert", [&] { return s.SAML->RevokeIdpCert({}).error(); },
       "POST /api/v2/admin/saml-settings/actions/revoke-old-certificate"},
      {"OIDC: RotateKey", [&] { return s.OIDC->RotateKey({}); }, "POST /api/v2/admin/oidc-settings/actions/rotate-key",
       false},
      {"OIDC: TrimKey", [&] { return s.OIDC->TrimKey({}); }, "POST /api/v2/admin/oidc-settings/actions/trim-key",
       false},
      {"Twilio: Verify", [&] { return s.Twilio->Verify({}, {.TestNumber = "+15550101"}); },
       "PATCH /api/v2/admin/twilio-settings/verify", false},
  });
}

TEST_F(AdminSettingsTest, TheActionsSendTheirRequests) {
  zve::AdminSettings& s = *zc->Admin.Settings;
  const fakezve::Reply saml = fakezve::Document(fakezve::Resource("saml-settings", "1", {{"old-idp-cert", ""}}));
  RunRows({
      {"SAML: RevokeIdpCert without a body", [&] { return s.SAML->RevokeIdpCert({}).error(); }, "POST",
       "admin/saml-settings/actions/revoke-old-certificate", "", saml},
      {"SAML: an update without a provider type", [&] { return s.SAML->Update({}, {.Debug = false}).error(); },
       "PATCH", "admin/saml-settings", R"({"data":{"type":"","attributes":{"debug":false}}})", saml},
      {"OIDC: RotateKey without a body", [&] { return s.OIDC->RotateKey({}); }, "POST",
       "admin/oidc-settings/actions/rotate-key"},
      {"OIDC: TrimKey without a body", [&] { return s.OIDC->TrimKey({}); }, "POST",
       "admin/oidc-settings/actions/trim-key"},
      // The answer is not read: a body that is no document does no harm.
      {"Twilio: Verify", [&] { return s.Twilio->Verify({}, {.TestNumber = "+15550101"}); }, "PATCH",
       "admin/twilio-settings/verify", R"({"data":{"type":"","attributes":{"test-number":"+15550101"}}})",
       fakezve::Status(200, "not a document")},
      {"SCIM: Delete", [&] { return s.SCIM->Delete({}); }, "DELETE", "admin/scim-settings"},
  });
}

TEST_F(AdminSettingsTest, TheChecksSendNothing) {
  zve::AdminSettings& s = *zc->Admin.Settings;
  RunRefusals({
      {"SAML: an empty provider type",
       [&] { return s.SAML->Update({}, {.ProviderType = zve::SAMLProviderType("")}).error(); },
       "invalid SAML provider type"},
      {"SAML: a provider type in capitals",
       [&] { return s.SAML->Update({}, {.ProviderType = zve::SAMLProviderType("OKTA")}).error(); },
       "invalid SAML provider type"},
      {"SMTP: an auth type in capitals",
       [&] { return s.SMTP->Update({}, {.Auth = zve::SMTPAuthType("PLAIN")}).error(); }, "invalid smtp auth type"},
      {"Twilio: Verify without a number", [&] { return s.Twilio->Verify({}, {}); }, "TestNumber is required"},
      {"Twilio: Verify with an empty number", [&] { return s.Twilio->Verify({}, {.TestNumber = ""}); },
       "TestNumber is required"},
  });
  // Every named value passes.
  for (const zve::SAMLProviderType* t : {&zve::SAMLProviderTypeOkta, &zve::SAMLProviderTypeSAML,
                                         &zve::SAMLProviderTypeEntra, &zve::SAMLProviderTypeUnknown}) {
    answer("PATCH /api/v2/admin/saml-settings", fakezve::Document(fakezve::Resource("saml-settings", "1")));
    EXPECT_TRUE(s.SAML->Update({}, {.ProviderType = *t}).ok()) << t->value;
  }
  for (const zve::SMTPAuthType* t : {&zve::SMTPAuthNone, &zve::SMTPAuthLogin, &zve::SMTPAuthPlain}) {
    answer("PATCH /api/v2/admin/smtp-settings", fakezve::Document(fakezve::Resource("smtp-settings", "1")));
    EXPECT_TRUE(s.SMTP->Update({}, {.Auth = *t}).ok()) << t->value;
  }
}

TEST_F(AdminSettingsTest, TheSAMLSettingDecodesEveryField) {
  answer("GET /api/v2/admin/saml-settings",
         fakezve::Document(fakezve::Resource("saml-settings", "saml-1",
                                             {{"enabled", true},
                                              {"debug", true},
                                              {"authn-requests-signed", true},
                                              {"want-assertions-signed", true},
                                              {"team-management-enabled", true},
                                              {"old-idp-cert", "OLD"},
                                              {"idp-cert", "NEW"},
                                              {"slo-endpoint-url", "https://idp.acme.io/slo"},
                                              {"sso-endpoint-url", "https://idp.acme.io/sso"},
                                              {"attr-username", "Username"},
                                              {"attr-groups", "MemberOf"},
                                              {"attr-site-admin", "SiteAdmin"},
                                              {"site-admin-role", "site-admins"},
                                              {"sso-api-token-session-timeout", 1209600},
                                              {"acs-consumer-url", "https://zve.acme.io/users/saml/auth"},
                                              {"metadata-url", "https://zve.acme.io/users/saml/metadata"},
                                              {"certificate", "CERT"},
                                              {"private-key", "KEY"},
                                              {"signature-signing-method", "SHA256"},
                                              {"signature-digest-method", "SHA256"},
                                              {"provider-type", "unknown"}})));
  auto got = zc->Admin.Settings->SAML->Read({});
  ASSERT_TRUE(got.ok()) << got.error().Text();
  const zve::AdminSAMLSetting& s = *got;
  EXPECT_EQ(s.ID, "saml-1");
  EXPECT_TRUE(s.Enabled && s.Debug && s.AuthnRequestsSigned && s.WantAssertionsSigned && s.TeamManagementEnabled);
  EXPECT_EQ(s.OldIDPCert, "OLD");
  EXPECT_EQ(s.IDPCert, "NEW");
  EXPECT_EQ(s.SLOEndpointURL, "https://idp.acme.io/slo");
  EXPECT_EQ(s.SSOEndpointURL, "https://idp.acme.io/sso");
  EXPECT_EQ(s.AttrUsername, "Username");
  EXPECT_EQ(s.AttrGroups, "MemberOf");
  EXPECT_EQ(s.AttrSiteAdmin, "SiteAdmin");
  EXPECT_EQ(s.SiteAdminRole, "site-admins");
  EXPECT_EQ(s.SSOAPITokenSessionTimeout, 1209600);
  EXPECT_EQ(s.ACSConsumerURL, "https://zve.acme.io/users/saml/auth");
  EXPECT_EQ(s.MetadataURL, "https://zve.acme.io/users/saml/metadata");
  EXPECT_EQ(s.Certificate, "CERT");
  EXPECT_EQ(s.PrivateKey, "KEY");
  EXPECT_EQ(s.SignatureSigningMethod, "SHA256");
  EXPECT_EQ(s.SignatureDigestMethod, "SHA256");
  EXPECT_EQ(s.ProviderType, zve::SAMLProviderTypeUnknown);
}

TEST_F(AdminSettingsTest, TheGeneralAndMailSettingsDecode) {
  answer("GET /api/v2/admin/general-settings",
         fakezve::Document(fakezve::Resource(
             "general-settings", "general",
             {{"limit-user-organization-creation", true},
              {"api-rate-limiting-enabled", true},
              {"api-rate-limit", 30},
              {"send-passing-statuses-for-untriggered-speculative-plans", true},
              {"allow-speculative-plans-on-pull-requests-from-forks", true},
              {"require-two-factor-for-admins", true},
              {"fair-run-queuing-enabled", true},
              {"limit-organizations-per-user", true},
              {"default-organizations-per-user-ceiling", 10},
              {"limit-workspaces-per-organization", true},
              {"default-workspaces-per-organization-ceiling", 100},
              {"zorvath-build-worker-apply-timeout", "24h"},
              {"zorvath-build-worker-plan-timeout", "2h"},
              {"apply-timeout", "1h"},
              {"plan-timeout", "30m"},
              {"default-remote-state-access", true}})));
  auto g = zc->Admin.Settings->General->Read({});
  ASSERT_TRUE(g.ok()) << g.error().Text();
  EXPECT_TRUE(g->LimitUserOrganizationCreation && g->APIRateLimitingEnabled && g->SendPassingStatusesEnabled &&
              g->AllowSpeculativePlansOnPR && g->RequireTwoFactorForAdmin && g->FairRunQueuingEnabled &&
              g->LimitOrgsPerUser && g->LimitWorkspacesPerOrg && g->DefaultRemoteStateAccess);
  EXPECT_EQ(g->APIRateLimit, 30);
  EXPECT_EQ(g->DefaultOrgsPerUserCeiling, 10);
  EXPECT_EQ(g->DefaultWorkspacesPerOrgCeiling, 100);
  EXPECT_EQ(g->ZorvathBuildWorkerApplyTimeout, "24h");
  EXPECT_EQ(g->ZorvathBuildWorkerPlanTimeout, "2h");
  EXPECT_EQ(g->ApplyTimeout, "1h");
  EXPECT_EQ(g->PlanTimeout, "30m");

  answer("GET /api/v2/admin/smtp-settings",
         fakezve::Document(fakezve::Resource("smtp-settings", "smtp",
                                             {{"enabled", true},
                                              {"host", "mail.acme.io"},
                                              {"port", 587},
                                              {"sender", "zve@acme.io"},
                                              {"auth", "login"},
                                              {"username", "zve"}})));
  auto m = zc->Admin.Settings->SMTP->Read({});
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_TRUE(m->Enabled);
  EXPECT_EQ(m->Host, "mail.acme.io");
  EXPECT_EQ(m->Port, 587);
  EXPECT_EQ(m->Sender, "zve@acme.io");
  EXPECT_EQ(m->Auth, zve::SMTPAuthLogin);
  EXPECT_EQ(m->Username, "zve");
}

TEST_F(AdminSettingsTest, SecretsAreSentButNeverShown) {
  zve::AdminSettings& s = *zc->Admin.Settings;
  const std::string key = "-----BEGIN PRIVATE KEY-----MIIEvQIBADANBg";
  const std::string aws = "wJalrXUtnFEMI-K7MDENG-bPxRfiCY";
  const std::string gcp = "gcp-credentials-3f9a0c1e";
  const std::string azure = "azure-secret-8Q~d2Lm";
  const std::string password = "smtp-pass-5e1b7c";
  const std::string authToken = "twilio-token-9d04aa";
  RunSecrets({
      {"SAML private key", [&] { return s.SAML->Update({}, {.PrivateKey = key}).error(); },
       "PATCH /api/v2/admin/saml-settings", key},
      {"AWS secret key", [&] { return s.CostEstimation->Update({}, {.AWSAccessKey = aws}).error(); },
       "PATCH /api/v2/admin/cost-estimation-settings", aws},
      {"GCP credentials", [&] { return s.CostEstimation->Update({}, {.GCPCredentials = gcp}).error(); },
       "PATCH /api/v2/admin/cost-estimation-settings", gcp},
      {"Azure client secret", [&] { return s.CostEstimation->Update({}, {.AzureClientSecret = azure}).error(); },
       "PATCH /api/v2/admin/cost-estimation-settings", azure},
      {"SMTP password", [&] { return s.SMTP->Update({}, {.Password = password}).error(); },
       "PATCH /api/v2/admin/smtp-settings", password},
      {"Twilio auth token", [&] { return s.Twilio->Update({}, {.AuthToken = authToken}).error(); },
       "PATCH /api/v2/admin/twilio-settings", authToken},
  });
}

}  // namespace
