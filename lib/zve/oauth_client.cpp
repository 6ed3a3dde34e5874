/*
 * Sends the HTTP requests for an organization's OAuth clients and tells the JSON:API codec how the
 * records look on the wire. The service methods end in an op chain that names the method and path,
 * fills in the identifier, attaches a document or query and finishes with send, giving back a bare
 * error or a decoded record. A bad identifier, a failed create check or an unusable project list
 * ends the chain with its error before a request goes out. The records at the bottom map struct
 * fields to attribute, relation and query names, so changing a tag there changes what the chains
 * send and read.
 */
#include "lib/zve/oauth_client.h"

#include "lib/zve/agent_pool.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/oauth_token.h"
#include "lib/zve/op.h"
#include "lib/zve/project.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The header quotes these texts as part of the service's contract, so rewording one changes what
// callers see.
const errors::Error kBadOAuthClientID = errors::New("invalid value for OAuth client ID");
const errors::Error kAPIURLRequired = errors::New("API URL is required");
const errors::Error kHTTPURLRequired = errors::New("HTTP URL is required");
const errors::Error kServiceProviderRequired = errors::New("service provider is required");
const errors::Error kOAuthTokenRequired = errors::New("OAuth token is required");
const errors::Error kPrivateKeyNotAllowed =
    errors::New("private Key can only be present with Azure DevOps Server service provider");
const errors::Error kNoProjects = errors::New("must provide at least one project");

// Absent and empty count as the same: nullopt and "" give false, "x" gives true. The has_value
// test must stay first, because it keeps the dereference away from an absent value.
bool givenNotEmpty(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

// Holds nothing but a reference to the client, so it must not outlive that client.
class oAuthClients : public zve::OAuthClients {
 public:
  explicit oAuthClients(const Client& c) : client(c) {}

  errors::Error AddProjects(const context::Context& ctx, const std::string& oAuthClientID,
                            const OAuthClientAddProjectsOptions& options) override {
    return changeProjects(ctx, "POST", oAuthClientID, options.Projects);
  }
  errors::Result<OAuthClient> Create(const context::Context& ctx, const std::string& organization,
                                     const OAuthClientCreateOptions& options) override {
    // The organization is judged before the document: "a/b" with empty options reports the
    // organization, not the API URL. The lambda may capture by reference because the chain ends in
    // send within this same statement.
    return op(client, ctx, "POST", "organizations/%s/oauth-clients")
        .id(organization, kBadOrganization)
        .check([&] { return options.valid(); })
        .options(&options)
        .send<OAuthClient>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& oAuthClientID) override {
    // Without a record type send yields only an error, so no answer document is decoded.
    return op(client, ctx, "DELETE", "oauth-clients/%s").id(oAuthClientID, kBadOAuthClientID).send();
  }
  errors::Result<OAuthClientList> List(const context::Context& ctx, const std::string& organization,
                                       const OAuthClientListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/oauth-clients")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OAuthClientList>();
  }
  errors::Result<OAuthClient> Read(const context::Context& ctx, const std::string& oAuthClientID) override {
    // Null options add no query, so the path goes out bare.
    return ReadWithOptions(ctx, oAuthClientID, nullptr);
  }
  errors::Result<OAuthClient> ReadWithOptions(const context::Context& ctx, const std::string& oAuthClientID,
                                              const OAuthClientReadOptions* options) override {
    return op(client, ctx, "GET", "oauth-clients/%s")
        .id(oAuthClientID, kBadOAuthClientID)
        .options(options)
        .send<OAuthClient>();
  }
  errors::Error RemoveProjects(const context::Context& ctx, const std::string& oAuthClientID,
                               const OAuthClientRemoveProjectsOptions& options) override {
    return changeProjects(ctx, "DELETE", oAuthClientID, options.Projects);
  }
  errors::Result<OAuthClient> Update(const context::Context& ctx, const std::string& oAuthClientID,
                                     const OAuthClientUpdateOptions& options) override {
    // No check step here: an update with nothing set is still sent, as a document holding only its
    // type.
    return op(client, ctx, "PATCH", "oauth-clients/%s")
        .id(oAuthClientID, kBadOAuthClientID)
        .options(&options)
        .send<OAuthClient>();
  }

  // Borrowed, not owned.
  const Client& client;

 private:
  // The one relation change behind AddProjects and RemoveProjects: the
  // caller's list is the document.
  errors::Error changeProjects(const context::Context& ctx, std::string_view method, const std::string& oAuthClientID,
                               const std::optional<std::vector<std::shared_ptr<Project>>>& projects) {
    // The ID is checked before the list. The list stays optional all the way here so that its two
    // failures remain apart: nullopt gives kProjectRequired, an empty vector gives kNoProjects.
    return op(client, ctx, method, "oauth-clients/%s/relationships/projects")
        .id(oAuthClientID, kBadOAuthClientID)
        .relations(projects, kProjectRequired, kNoProjects)
        .send();
  }
};

}  // namespace

// The order of the tests decides which message a document with several faults gets: with nothing
// set at all, the answer is kAPIURLRequired. The provider must be known present before the token
// and key rules can read it.
errors::Error OAuthClientCreateOptions::valid() const {
  if (!givenNotEmpty(APIURL)) return kAPIURLRequired;
  if (!givenNotEmpty(HTTPURL)) return kHTTPURLRequired;
  if (!ServiceProvider.has_value()) return kServiceProviderRequired;
  const std::string& provider = ServiceProvider->String();
  // The comparison is exact, case included: without a token "bitbucket_server" passes, while
  // "Bitbucket_Server" and "" are refused.
  if (!givenNotEmpty(OAuthToken) && provider != "bitbucket_server" && provider != "bitbucket_data_center") {
    return kOAuthTokenRequired;
  }
  // An empty private key counts as none, so it passes for every provider. An "ado_server" document
  // with a key still needs a token, because the test above does not exempt it.
  if (givenNotEmpty(PrivateKey) && provider != "ado_server") return kPrivateKeyNotAllowed;
  return nullptr;
}

// The caller owns the service returned, while c stays owned elsewhere and must live at least as
// long.
std::unique_ptr<zve::OAuthClients> newOAuthClients(const Client& c) { return std::make_unique<oAuthClients>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(ServiceProviderType);
JSONAPI_TEXT_OUT_OF_LINE(OAuthClientIncludeOpt);

// Relations arrive as references, filled in from the answer's included resources where these are
// present. Name is optional in the struct, so a null name reads back as absent.
JSONAPI_RECORD_OUT_OF_LINE(OAuthClient, "zve.OAuthClient", JSONAPI_FIELD(ID, .jsonapi = "primary,oauth-clients"),
    JSONAPI_FIELD(APIURL, .jsonapi = "attr,api-url"), JSONAPI_FIELD(CallbackURL, .jsonapi = "attr,callback-url"),
    JSONAPI_FIELD(ConnectPath, .jsonapi = "attr,connect-path"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(HTTPURL, .jsonapi = "attr,http-url"), JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(RSAPublicKey, .jsonapi = "attr,rsa-public-key"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Secret, .jsonapi = "attr,secret"),
    JSONAPI_FIELD(ServiceProvider, .jsonapi = "attr,service-provider"),
    JSONAPI_FIELD(ServiceProviderName, .jsonapi = "attr,service-provider-display-name"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(OAuthTokens, .jsonapi = "relation,oauth-tokens"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(Projects, .jsonapi = "relation,projects"));

// Neither member has an attribute or relation tag, since a list is not itself a resource.
JSONAPI_RECORD_OUT_OF_LINE(OAuthClientList, "zve.OAuthClientList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The base brings in the paging fields, so PageNumber 3 with two includes gives
// include=oauth_tokens%2Cprojects&page%5Bnumber%5D=3.
JSONAPI_RECORD_OUT_OF_LINE(OAuthClientListOptions, "zve.OAuthClientListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(OAuthClientReadOptions, "zve.OAuthClientReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Fields are written in the order given here. With omitempty an absent optional is dropped, but a
// present false is kept, so OrganizationScoped = false is still sent.
JSONAPI_RECORD_OUT_OF_LINE(OAuthClientCreateOptions, "zve.OAuthClientCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,oauth-clients"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(APIURL, .jsonapi = "attr,api-url"), JSONAPI_FIELD(HTTPURL, .jsonapi = "attr,http-url"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"),
    JSONAPI_FIELD(OAuthToken, .jsonapi = "attr,oauth-token-string,omitempty"),
    JSONAPI_FIELD(Projects, .jsonapi = "relation,projects,omitempty"),
    JSONAPI_FIELD(PrivateKey, .jsonapi = "attr,private-key,omitempty"),
    JSONAPI_FIELD(Secret, .jsonapi = "attr,secret,omitempty"),
    JSONAPI_FIELD(RSAPublicKey, .jsonapi = "attr,rsa-public-key,omitempty"),
    JSONAPI_FIELD(ServiceProvider, .jsonapi = "attr,service-provider"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped,omitempty"));

// Name has omitempty here, unlike in the create record; without it, an update that leaves the name
// unset would send a null name.
JSONAPI_RECORD_OUT_OF_LINE(OAuthClientUpdateOptions, "zve.OAuthClientUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,oauth-clients"), JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"), JSONAPI_FIELD(Secret, .jsonapi = "attr,secret,omitempty"),
    JSONAPI_FIELD(RSAPublicKey, .jsonapi = "attr,rsa-public-key,omitempty"),
    JSONAPI_FIELD(OAuthToken, .jsonapi = "attr,oauth-token-string,omitempty"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped,omitempty"));

}  // namespace zve
