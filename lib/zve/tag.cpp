/*
 * Builds and sends the requests for tag bindings, and describes to the JSON:API codec how the tag
 * records map to document keys. The four operations work for different resource kinds because the
 * caller's tagBindingKind supplies both the path segment and the error for a bad identifier. Each
 * one assembles a single op chain and hands back either the decoded items or just an error. The
 * filter encoder stands apart: it sends nothing and only produces query parameters for list calls.
 */
#include "lib/zve/tag.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

url::Values encodeTagFiltersAsParams(const std::vector<std::shared_ptr<TagBinding>>& bindings) {
  url::Values q;
  for (size_t i = 0; i < bindings.size(); i++) {
    // A null entry is encoded as an empty binding rather than skipped, so later positions keep
    // their index. For {env=prod, null} the result has [0][key]=env, [0][value]=prod, and [1][key]
    // and [1][value] both empty. The fallback is declared before the reference so that it outlives
    // it within the pass.
    const TagBinding none;
    const TagBinding& b = bindings[i] ? *bindings[i] : none;
    q.Set(text::Sprintf("filter[tagged][%d][key]", i), b.Key);
    q.Set(text::Sprintf("filter[tagged][%d][value]", i), b.Value);
  }
  return q;
}

errors::Result<std::vector<std::shared_ptr<TagBinding>>> addTagBindings(
    const Client& client, const context::Context& ctx, const tagBindingKind& kind, const std::string& id,
    const std::vector<std::shared_ptr<TagBinding>>& bindings) {
  // Built once, on the first call, and shared by later ones.
  static const errors::Error required = errors::New("TagBindings are required");
  // The path becomes part of the format, so it must not contain a percent sign; "projects" gives
  // "projects/%s/tag-bindings".
  return op(client, ctx, "PATCH", std::string(kind.path) + "/%s/tag-bindings")
      .id(id, kind.badID)
      .check([&] { return bindings.empty() ? required : errors::Error(); })
      .options(&bindings)
      .sendItems<tagBindingList>();
}

errors::Error deleteAllTagBindings(const Client& client, const context::Context& ctx, const tagBindingKind& kind,
                                   const std::string& id, RequestOptions alias) {
  // This patches the resource itself, not its tag-bindings path, so alias must be a document of
  // that resource's type. No record is decoded from the answer; only success or failure comes
  // back.
  return op(client, ctx, "PATCH", std::string(kind.path) + "/%s").id(id, kind.badID).options(alias).send();
}

errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> listEffectiveTagBindings(
    const Client& client, const context::Context& ctx, const tagBindingKind& kind, const std::string& id) {
  return op(client, ctx, "GET", std::string(kind.path) + "/%s/effective-tag-bindings")
      .id(id, kind.badID)
      .sendItems<effectiveTagBindingList>();
}

errors::Result<std::vector<std::shared_ptr<TagBinding>>> listTagBindings(const Client& client,
                                                                         const context::Context& ctx,
                                                                         const tagBindingKind& kind,
                                                                         const std::string& id) {
  return op(client, ctx, "GET", std::string(kind.path) + "/%s/tag-bindings")
      .id(id, kind.badID)
      .sendItems<tagBindingList>();
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Tag, "zve.Tag", JSONAPI_FIELD(ID, .jsonapi = "primary,tags"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(TagList, "zve.TagList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// An empty Value is left out of a written document while Key is still written, unlike the filter
// parameters above, which send both.
JSONAPI_RECORD_OUT_OF_LINE(TagBinding, "zve.TagBinding", JSONAPI_FIELD(ID, .jsonapi = "primary,tag-bindings"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"), JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(EffectiveTagBinding, "zve.EffectiveTagBinding",
    JSONAPI_FIELD(ID, .jsonapi = "primary,effective-tag-bindings"), JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(tagBindingList, "zve.tagBindingList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(effectiveTagBindingList, "zve.effectiveTagBindingList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

}  // namespace zve
