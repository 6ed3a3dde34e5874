// A team's members: the TeamMembers service lists the users or the
// organization memberships of a team and adds or removes members, either
// by user name or by membership ID (one kind per call).
//
// Example:
//   zve::TeamMemberAddOptions o{.Usernames = std::vector<std::string>{"alice", "bob"}};
//   if (auto err = client->TeamMembers->Add(ctx, "team-1", o); !err.ok()) return err;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
struct OrganizationMembership;
struct User;

// Exactly one of the two lists is given, with at least one entry. An
// absent list and a given but empty one are told apart; the entries are
// sent as they are, unchecked.
struct TeamMemberAddOptions {
  std::optional<std::vector<std::string>> Usernames = {};
  std::optional<std::vector<std::string>> OrganizationMembershipIDs = {};
};

struct TeamMemberRemoveOptions {
  std::optional<std::vector<std::string>> Usernames = {};
  std::optional<std::vector<std::string>> OrganizationMembershipIDs = {};
};

// The team ID is checked first: "invalid value for team ID".
class TeamMembers {
 public:
  virtual ~TeamMembers() = default;
  // Then, first failure wins: "usernames or organization membership ids
  // are required" (both absent); "only one of usernames or organization
  // membership ids can be provided" (both given, even empty); "invalid
  // value for usernames" / "invalid value for organization membership ids"
  // (the one given is empty).
  virtual errors::Error Add(const context::Context& ctx, const std::string& teamID,
                            const TeamMemberAddOptions& options) = 0;
  // The same as ListUsers.
  virtual errors::Result<std::vector<std::shared_ptr<User>>> List(const context::Context& ctx,
                                                                  const std::string& teamID) = 0;
  // The team read with the one include; only that relation list is handed
  // back, without paging.
  virtual errors::Result<std::vector<std::shared_ptr<OrganizationMembership>>> ListOrganizationMemberships(
      const context::Context& ctx, const std::string& teamID) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<User>>> ListUsers(const context::Context& ctx,
                                                                       const std::string& teamID) = 0;
  // The checks of Add.
  virtual errors::Error Remove(const context::Context& ctx, const std::string& teamID,
                               const TeamMemberRemoveOptions& options) = 0;
};

std::unique_ptr<zve::TeamMembers> newTeamMembers(const Client& c);

}  // namespace zve
