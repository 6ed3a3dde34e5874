// Organization memberships: a user's place in an organization, made by
// inviting an e-mail address, with the teams the user joins; the
// OrganizationMemberships service lists, reads and removes them.
//
// Example (the invitations still open for two addresses):
//   zve::OrganizationMembershipListOptions o{.Emails = {"ana@acme.io", "Bo <bo@acme.io>"}, .Status = "invited"};
//   auto list = client->OrganizationMemberships->List(ctx, "acme", &o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Where a membership stands; the service's values pass through as they are.
struct OrganizationMembershipStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(OrganizationMembershipStatus);

// A related resource to include in a list or read answer; the caller's
// texts go out as they are.
struct OrgMembershipIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(OrgMembershipIncludeOpt);

// Resource type "organization-memberships".
struct OrganizationMembership {
  std::string ID = {};
  OrganizationMembershipStatus Status = {};
  std::string Email = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::User> User = {};
  std::vector<std::shared_ptr<Team>> Teams = {};
};
JSONAPI_DECLARE(OrganizationMembership);

struct OrganizationMembershipList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<OrganizationMembership>> Items = {};
};
JSONAPI_DECLARE(OrganizationMembershipList);

// Every key is left out when empty; the addresses go out as given, joined
// with "," into the one filter[email] key.
struct OrganizationMembershipListOptions : zve::ListOptions {
  std::vector<OrgMembershipIncludeOpt> Include = {};
  std::vector<std::string> Emails = {};
  OrganizationMembershipStatus Status = {};
  std::string Query = {};
};
JSONAPI_DECLARE(OrganizationMembershipListOptions);

struct OrganizationMembershipReadOptions {
  std::vector<OrgMembershipIncludeOpt> Include = {};
};
JSONAPI_DECLARE(OrganizationMembershipReadOptions);

// Email is always written, null when absent; Teams is left out when empty.
struct OrganizationMembershipCreateOptions {
  std::string Type = {};
  std::optional<std::string> Email = {};
  std::vector<std::shared_ptr<Team>> Teams = {};
};
JSONAPI_DECLARE(OrganizationMembershipCreateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for membership".
class OrganizationMemberships {
 public:
  virtual ~OrganizationMemberships() = default;
  // Then "email is required" when Email is absent; an empty or malformed
  // address is sent, for the service to judge.
  virtual errors::Result<OrganizationMembership> Create(const context::Context& ctx, const std::string& organization,
                                                        const OrganizationMembershipCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& membershipID) = 0;
  // options may be null. Then "email is invalid" at the first entry of
  // Emails that is not exactly one mail address (a display name with an
  // address in angle brackets counts as one).
  virtual errors::Result<OrganizationMembershipList> List(const context::Context& ctx, const std::string& organization,
                                                          const OrganizationMembershipListOptions* options) = 0;
  // Includes nothing.
  virtual errors::Result<OrganizationMembership> Read(const context::Context& ctx, const std::string& membershipID) = 0;
  virtual errors::Result<OrganizationMembership> ReadWithOptions(const context::Context& ctx,
                                                                 const std::string& membershipID,
                                                                 OrganizationMembershipReadOptions options) = 0;
};

std::unique_ptr<zve::OrganizationMemberships> newOrganizationMemberships(const Client& c);

}  // namespace zve
