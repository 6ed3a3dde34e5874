/*
 * Turns each membership operation into one HTTP request written as a chain: the identifier fills
 * the path, further checks follow, the options become the query or the body, and send finishes the
 * call. A failed check ends the call with its own error and nothing is sent. Read goes through
 * ReadWithOptions, so the two cannot drift apart. The record descriptions at the end tell the
 * codec how the fields are written and read.
 */
#include "lib/zve/organization_membership.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadMembership = errors::New("invalid value for membership");
const errors::Error kEmailInvalid = errors::New("email is invalid");

class organizationMemberships : public zve::OrganizationMemberships {
 public:
  explicit organizationMemberships(const Client& c) : client(c) {}

  errors::Result<OrganizationMembership> Create(const context::Context& ctx, const std::string& organization,
                                                const OrganizationMembershipCreateOptions& options) override {
    // Only the presence of Email is tested: an Email holding "" passes and goes out as "", while
    // an absent one gives kEmailRequired. A bad organization is reported before a missing address.
    return op(client, ctx, "POST", "organizations/%s/organization-memberships")
        .id(organization, kBadOrganization)
        .check([&] { return options.Email.has_value() ? errors::Error() : kEmailRequired; })
        .options(&options)
        .send<OrganizationMembership>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& membershipID) override {
    return op(client, ctx, "DELETE", "organization-memberships/%s").id(membershipID, kBadMembership).send();
  }
  errors::Result<OrganizationMembershipList> List(const context::Context& ctx, const std::string& organization,
                                                  const OrganizationMembershipListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/organization-memberships")
        .id(organization, kBadOrganization)
        .check([&]() -> errors::Error {
          // Null options are allowed, so this must come before the loop, which dereferences them.
          if (options == nullptr) return nullptr;
          for (const std::string& email : options->Emails) {
            if (!validEmail(email)) return kEmailInvalid;
          }
          return nullptr;
        })
        .options(options)
        .send<OrganizationMembershipList>();
  }
  errors::Result<OrganizationMembership> Read(const context::Context& ctx, const std::string& membershipID) override {
    // The empty options leave Include empty, and its omitempty then keeps the include key out of
    // the query.
    return ReadWithOptions(ctx, membershipID, {});
  }
  errors::Result<OrganizationMembership> ReadWithOptions(const context::Context& ctx, const std::string& membershipID,
                                                         OrganizationMembershipReadOptions options) override {
    // options is this call's own copy, so the pointer handed to the chain stays valid until send
    // returns.
    return op(client, ctx, "GET", "organization-memberships/%s")
        .id(membershipID, kBadMembership)
        .options(&options)
        .send<OrganizationMembership>();
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OrganizationMemberships> newOrganizationMemberships(const Client& c) {
  return std::make_unique<organizationMemberships>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(OrganizationMembershipStatus);

JSONAPI_TEXT_OUT_OF_LINE(OrgMembershipIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(OrganizationMembership, "zve.OrganizationMembership",
    JSONAPI_FIELD(ID, .jsonapi = "primary,organization-memberships"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"), JSONAPI_FIELD(Email, .jsonapi = "attr,email"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(User, .jsonapi = "relation,user"), JSONAPI_FIELD(Teams, .jsonapi = "relation,teams"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationMembershipList, "zve.OrganizationMembershipList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationMembershipListOptions, "zve.OrganizationMembershipListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"), JSONAPI_FIELD(Emails, .url = "filter[email],omitempty"),
    JSONAPI_FIELD(Status, .url = "filter[status],omitempty"), JSONAPI_FIELD(Query, .url = "q,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationMembershipReadOptions, "zve.OrganizationMembershipReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// The resource type in the body comes from the primary tag, so callers can leave Type unset.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationMembershipCreateOptions, "zve.OrganizationMembershipCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,organization-memberships"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email"),
    JSONAPI_FIELD(Teams, .jsonapi = "relation,teams,omitempty"));

}  // namespace zve
