/*
 * Carries out the policy operations that the owners share, and maps between the older single
 * policy record and the newer kinds. Each request takes its path and its bad-identifier error from
 * the dataRetentionPolicyOwner passed in, so the same code serves every kind of owner. Reading a
 * choice takes two steps: the caller's callback reads the owner to learn which kind is set, then
 * the policy link is fetched and decoded as that kind. The record descriptions at the end tie each
 * struct to its resource type.
 */
#include "lib/zve/data_retention_policy.h"

#include <re2/re2.h>

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

bool DataRetentionPolicyChoice::IsPopulated() const {
  return DataRetentionPolicy != nullptr || DataRetentionPolicyDeleteOlder != nullptr ||
         DataRetentionPolicyDontDelete != nullptr;
}

std::shared_ptr<DataRetentionPolicy> DataRetentionPolicyChoice::ConvertToLegacyStruct() const {
  // Shares the stored object rather than copying it, so a change made through the result also
  // shows in this choice.
  if (DataRetentionPolicy != nullptr) return DataRetentionPolicy;
  if (DataRetentionPolicyDeleteOlder != nullptr) {
    // A delete-older policy with 30 days becomes an older record with the same ID and 30 days. The
    // zve:: prefix is needed because the member of the same name hides the type inside this
    // struct.
    return std::make_shared<zve::DataRetentionPolicy>(zve::DataRetentionPolicy{
        .ID = DataRetentionPolicyDeleteOlder->ID,
        .DeleteOlderThanNDays = DataRetentionPolicyDeleteOlder->DeleteOlderThanNDays});
  }
  // Reached for a keep-everything policy and for an empty choice alike. A caller that must tell
  // them apart has to ask IsPopulated.
  return nullptr;
}

std::shared_ptr<DataRetentionPolicy> legacyDataRetentionPolicy(const std::shared_ptr<DataRetentionPolicyChoice>& choice) {
  return choice != nullptr ? choice->ConvertToLegacyStruct() : nullptr;
}

errors::Error deleteDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                        const dataRetentionPolicyOwner& owner, const std::string& id) {
  return op(client, ctx, "DELETE", owner.link).id(id, owner.badID).send();
}

errors::Result<DataRetentionPolicy> readDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                                            const dataRetentionPolicyOwner& owner,
                                                            const std::string& id) {
  // The codec's type mismatch for an answer of any other kind.
  static const RE2 newerKind(R"(Trying to Unmarshal an object of type ".+", but "data-retention-policies" does not match)");
  // Built once and shared by all calls, like the compiled pattern above.
  static const errors::Error deprecated =
      errors::New("error reading deprecated DataRetentionPolicy, use ReadDataRetentionPolicyChoice instead");
  auto policy = op(client, ctx, "GET", owner.link).id(id, owner.badID).send<DataRetentionPolicy>();
  // PartialMatch looks for the pattern anywhere in the error text, so a prefix added to the
  // message does no harm. The match depends on the codec's exact wording: if that message changes,
  // callers get the raw mismatch instead of the deprecation error.
  if (!policy.ok() && RE2::PartialMatch(policy.error().Text(), newerKind)) return deprecated;
  return policy;
}

errors::Result<std::shared_ptr<DataRetentionPolicyChoice>> readDataRetentionPolicyChoice(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    const readOwnerChoice& readOwner) {
  // Checked here as well as in the request below, because readOwner runs first and would otherwise
  // be called with a bad identifier.
  if (!validStringID(id)) return owner.badID;
  auto current = readOwner(ctx);
  if (!current.ok()) return current.error();
  // The null test must come before IsPopulated, which is called through the pointer.
  if (*current == nullptr || !(*current)->IsPopulated()) return *current;
  // T is deduced from the member pointer passed in, so one argument picks both the type to decode
  // and the field to fill. The two cannot disagree.
  auto read = [&]<class T>(std::shared_ptr<T> DataRetentionPolicyChoice::*slot)
      -> errors::Result<std::shared_ptr<DataRetentionPolicyChoice>> {
    auto policy = op(client, ctx, "GET", owner.link).id(id, owner.badID).send<T>();
    if (!policy.ok()) return policy.error();
    auto choice = std::make_shared<DataRetentionPolicyChoice>();
    (*choice).*slot = std::make_shared<T>(std::move(*policy));
    return choice;
  };
  // The newer kinds are tested first. The older one needs no test of its own: IsPopulated was
  // true, so if neither newer field is set, the older one must be.
  if ((*current)->DataRetentionPolicyDeleteOlder != nullptr) {
    return read(&DataRetentionPolicyChoice::DataRetentionPolicyDeleteOlder);
  }
  if ((*current)->DataRetentionPolicyDontDelete != nullptr) {
    return read(&DataRetentionPolicyChoice::DataRetentionPolicyDontDelete);
  }
  return read(&DataRetentionPolicyChoice::DataRetentionPolicy);
}

errors::Result<DataRetentionPolicy> setDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                                           const dataRetentionPolicyOwner& owner,
                                                           const std::string& id,
                                                           DataRetentionPolicySetOptions options) {
  // options is this function's own copy, and its address is used only within this statement, which
  // also sends the request.
  return op(client, ctx, "PATCH", owner.link).id(id, owner.badID).options(&options).send<DataRetentionPolicy>();
}

errors::Result<DataRetentionPolicyDeleteOlder> setDataRetentionPolicyDeleteOlder(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    DataRetentionPolicyDeleteOlderSetOptions options) {
  // The newer kinds are set with POST, the older one with PATCH, all on the same owner link.
  return op(client, ctx, "POST", owner.link)
      .id(id, owner.badID)
      .options(&options)
      .send<DataRetentionPolicyDeleteOlder>();
}

errors::Result<DataRetentionPolicyDontDelete> setDataRetentionPolicyDontDelete(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    DataRetentionPolicyDontDeleteSetOptions options) {
  return op(client, ctx, "POST", owner.link)
      .id(id, owner.badID)
      .options(&options)
      .send<DataRetentionPolicyDontDelete>();
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The type name "data-retention-policies" is also spelled out in the newerKind pattern of
// readDataRetentionPolicy; the two must stay the same.
JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicy, "zve.DataRetentionPolicy",
    JSONAPI_FIELD(ID, .jsonapi = "primary,data-retention-policies"),
    JSONAPI_FIELD(DeleteOlderThanNDays, .jsonapi = "attr,delete-older-than-n-days"));

JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicyDeleteOlder, "zve.DataRetentionPolicyDeleteOlder",
    JSONAPI_FIELD(ID, .jsonapi = "primary,data-retention-policy-delete-olders"),
    JSONAPI_FIELD(DeleteOlderThanNDays, .jsonapi = "attr,delete-older-than-n-days"));

JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicyDontDelete, "zve.DataRetentionPolicyDontDelete",
    JSONAPI_FIELD(ID, .jsonapi = "primary,data-retention-policy-dont-deletes"));

// These fields carry no tag, as the choice is not a resource itself: it stands for a relation
// whose target may be one of three types.
JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicyChoice, "zve.DataRetentionPolicyChoice", JSONAPI_FIELD(DataRetentionPolicy),
    JSONAPI_FIELD(DataRetentionPolicyDeleteOlder), JSONAPI_FIELD(DataRetentionPolicyDontDelete));

// The primary tag sits on Type, as these documents have no ID field. The tag names the resource
// type, and it matches the type of the record that the set call decodes.
JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicySetOptions, "zve.DataRetentionPolicySetOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,data-retention-policies"),
    JSONAPI_FIELD(DeleteOlderThanNDays, .jsonapi = "attr,delete-older-than-n-days"));

JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicyDeleteOlderSetOptions, "zve.DataRetentionPolicyDeleteOlderSetOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,data-retention-policy-delete-olders"),
    JSONAPI_FIELD(DeleteOlderThanNDays, .jsonapi = "attr,delete-older-than-n-days"));

JSONAPI_RECORD_OUT_OF_LINE(DataRetentionPolicyDontDeleteSetOptions, "zve.DataRetentionPolicyDontDeleteSetOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,data-retention-policy-dont-deletes"));

}  // namespace zve
