/*
 * Implements the tag service: adding workspaces to a tag, deleting tags from an organization, and
 * listing them. The two changing calls share one shape: they turn a list of IDs into small records
 * that carry an ID alone, check the leading ID, then the list for emptiness, then its entries, and
 * send the records as the body. List sends its options as a query and needs no list checks.
 */
#include "lib/zve/organization_tag.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadTagID = errors::New("invalid tag id");
const errors::Error kNoTagIDs = errors::New("you must specify at least one tag id to remove");
const errors::Error kNoWorkspaceIDs = errors::New("you must specify at least one workspace to add tag to");
// %s takes the refused ID as the caller gave it: "a b" gives "a b is not a valid id value", and an
// empty ID leaves nothing before the space.
constexpr const char* kBadListedID = "%s is not a valid id value";

// The entries of the two bodies: a resource that carries only its ID.
struct tagID {
  std::string ID = {};
};
// The primary tag supplies the "type" of each entry, which is why tags and workspaces need
// separate records although their members are the same.
JSONAPI_RECORD(tagID, "zve.tagID", JSONAPI_FIELD(ID, .jsonapi = "primary,tags"));

struct workspaceID {
  std::string ID = {};
};
JSONAPI_RECORD(workspaceID, "zve.workspaceID", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"));

// One entry of type E per ID, in order.
template <class E>
std::vector<std::shared_ptr<E>> entries(const std::vector<std::string>& ids) {
  std::vector<std::shared_ptr<E>> out;
  out.reserve(ids.size());
  // E{id} is aggregate initialization, so a record used here must have the ID as its first member.
  for (const std::string& id : ids) out.push_back(std::make_shared<E>(E{id}));
  return out;
}

// Returns the caller's own message for an empty list, and the no-error value otherwise.
errors::Error notEmpty(const std::vector<std::string>& ids, const errors::Error& err) {
  return ids.empty() ? err : errors::Error();
}

class organizationTags : public zve::OrganizationTags {
 public:
  explicit organizationTags(const Client& c) : client(c) {}

  errors::Error AddWorkspaces(const context::Context& ctx, const std::string& tag,
                              const AddWorkspacesToTagOptions& options) override {
    // Built before the checks run, which is harmless for an empty list, as it gives an empty body
    // that the check then refuses. It is a local so that it lives until send returns.
    const auto body = entries<workspaceID>(options.WorkspaceIDs);
    return op(client, ctx, "POST", "tags/%s/relationships/workspaces")
        .id(tag, kBadTagID)
        .check([&] { return notEmpty(options.WorkspaceIDs, kNoWorkspaceIDs); })
        .relations(body, kBadListedID)
        .send();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& organization,
                       const OrganizationTagsDeleteOptions& options) override {
    const auto body = entries<tagID>(options.IDs);
    return op(client, ctx, "DELETE", "organizations/%s/tags")
        .id(organization, kBadOrganization)
        .check([&] { return notEmpty(options.IDs, kNoTagIDs); })
        .relations(body, kBadListedID)
        .send();
  }
  errors::Result<OrganizationTagsList> List(const context::Context& ctx, const std::string& organization,
                                            const OrganizationTagsListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/tags")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OrganizationTagsList>();
  }

  // Held by reference, so the client has to outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OrganizationTags> newOrganizationTags(const Client& c) {
  return std::make_unique<organizationTags>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(OrganizationTag, "zve.OrganizationTag", JSONAPI_FIELD(ID, .jsonapi = "primary,tags"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(InstanceCount, .jsonapi = "attr,instance-count,omitempty"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationTagsList, "zve.OrganizationTagsList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// JSONAPI_BASE adds the paging keys of ListOptions to the two keys named here.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTagsListOptions, "zve.OrganizationTagsListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Filter, .url = "filter[exclude][taggable][id],omitempty"),
    JSONAPI_FIELD(Query, .url = "q,omitempty"));

}  // namespace zve
