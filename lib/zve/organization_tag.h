// The tags in use in an organization: their records, the list and delete
// options, and the OrganizationTags service, which lists them, deletes some
// and puts one tag on several workspaces.
//
// Example:
//   zve::OrganizationTagsListOptions o{{.PageSize = 50}, "ws-1"};   // tags ws-1 does not have
//   auto tags = client->OrganizationTags->List(ctx, "acme", &o);
//   if (!tags.ok()) return tags.error();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "tags", with the number of resources carrying the tag.
struct OrganizationTag {
  std::string ID = {};
  std::string Name = {};
  int InstanceCount = 0;
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(OrganizationTag);

struct OrganizationTagsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<OrganizationTag>> Items = {};
};
JSONAPI_DECLARE(OrganizationTagsList);

struct OrganizationTagsListOptions : zve::ListOptions {
  // The ID of a taggable resource whose own tags are left out of the list.
  std::string Filter = {};
  // A search text.
  std::string Query = {};
};
JSONAPI_DECLARE(OrganizationTagsListOptions);

struct OrganizationTagsDeleteOptions {
  std::vector<std::string> IDs = {};  // tag IDs
};

struct AddWorkspacesToTagOptions {
  std::vector<std::string> WorkspaceIDs = {};
};

// The ID lists are checked after the leading ID, in order: an empty list
// has the operation's own message, then the first ID that is no valid ID
// gives "%s is not a valid id value" with that ID as it was given.
class OrganizationTags {
 public:
  virtual ~OrganizationTags() = default;
  // POST "tags/%s/relationships/workspaces". Failures before sending:
  // "invalid tag id"; "you must specify at least one workspace to add tag
  // to"; the ID list's.
  virtual errors::Error AddWorkspaces(const context::Context& ctx, const std::string& tag,
                                      const AddWorkspacesToTagOptions& options) = 0;
  // DELETE "organizations/%s/tags". Failures before sending: "invalid value
  // for organization"; "you must specify at least one tag id to remove";
  // the ID list's.
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization,
                               const OrganizationTagsDeleteOptions& options) = 0;
  // options may be null.
  virtual errors::Result<OrganizationTagsList> List(const context::Context& ctx, const std::string& organization,
                                                    const OrganizationTagsListOptions* options) = 0;
};

std::unique_ptr<zve::OrganizationTags> newOrganizationTags(const Client& c);

}  // namespace zve
