// Tags and tag bindings: the records, the tag-binding filters of the list
// options that filter by them, and the four tag-binding operations that
// the services keeping bindings share.
//
// Example (a service of the kind "projects"):
//   const tagBindingKind kind{"projects", badProjectID};
//   return listTagBindings(client, ctx, kind, projectID);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/url/url.h"

namespace zve {

class Client;

// Resource type "tags".
struct Tag {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_DECLARE(Tag);

struct TagList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Tag>> Items = {};
};
JSONAPI_DECLARE(TagList);

// Resource type "tag-bindings".
struct TagBinding {
  std::string ID = {};
  std::string Key = {};
  std::string Value = {};
};
JSONAPI_DECLARE(TagBinding);

// Resource type "effective-tag-bindings": the bindings in effect for a
// resource as the service computes them (its own and inherited ones).
struct EffectiveTagBinding {
  std::string ID = {};
  std::string Key = {};
  std::string Value = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(EffectiveTagBinding);

// The list answers of the tag-binding operations, of which only Items is
// handed back.
struct tagBindingList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TagBinding>> Items = {};
};
JSONAPI_DECLARE(tagBindingList);
struct effectiveTagBindingList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<EffectiveTagBinding>> Items = {};
};
JSONAPI_DECLARE(effectiveTagBindingList);

// The filter parameters of a list by tag bindings: for the binding at
// position i "filter[tagged][i][key]" and "filter[tagged][i][value]" (an
// empty value is still sent); nothing for no bindings.
url::Values encodeTagFiltersAsParams(const std::vector<std::shared_ptr<TagBinding>>& bindings);

// A kind of resource that keeps tag bindings: its path segment
// ("projects") and the error of a bad identifier of it.
struct tagBindingKind {
  std::string_view path;
  const errors::Error& badID;
};

// PATCH KIND/%s/tag-bindings with the bindings as the body. Failures before
// sending: the kind's identifier error; "TagBindings are required".
errors::Result<std::vector<std::shared_ptr<TagBinding>>> addTagBindings(
    const Client& client, const context::Context& ctx, const tagBindingKind& kind, const std::string& id,
    const std::vector<std::shared_ptr<TagBinding>>& bindings);
// PATCH KIND/%s with alias, a document of the kind's own type whose
// "tag-bindings" relation is an empty list that is always written.
errors::Error deleteAllTagBindings(const Client& client, const context::Context& ctx, const tagBindingKind& kind,
                                   const std::string& id, RequestOptions alias);
// GET KIND/%s/effective-tag-bindings.
errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> listEffectiveTagBindings(
    const Client& client, const context::Context& ctx, const tagBindingKind& kind, const std::string& id);
// GET KIND/%s/tag-bindings.
errors::Result<std::vector<std::shared_ptr<TagBinding>>> listTagBindings(const Client& client,
                                                                         const context::Context& ctx,
                                                                         const tagBindingKind& kind,
                                                                         const std::string& id);

}  // namespace zve
