// Data retention policies: the older single record, the two newer kinds and
// the choice between them that owners (workspaces, organizations) point
// to, the documents that set one, and the six operations the owners share
// on their policy link.
//
// Example (an owner of the kind "workspaces"):
//   const dataRetentionPolicyOwner owner{"workspaces/%s/relationships/data-retention-policy", badWorkspaceID};
//   return readDataRetentionPolicyChoice(client, ctx, owner, id, [&](const context::Context& ctx) {
//     ... read the workspace, return its DataRetentionPolicyChoice ...
//   });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "data-retention-policies": the older form, which only
// knows deleting after some days.
struct DataRetentionPolicy {
  std::string ID = {};
  int DeleteOlderThanNDays = 0;
};
JSONAPI_DECLARE(DataRetentionPolicy);

// Resource type "data-retention-policy-delete-olders".
struct DataRetentionPolicyDeleteOlder {
  std::string ID = {};
  int DeleteOlderThanNDays = 0;
};
JSONAPI_DECLARE(DataRetentionPolicyDeleteOlder);

// Resource type "data-retention-policy-dont-deletes": keep everything.
struct DataRetentionPolicyDontDelete {
  std::string ID = {};
};
JSONAPI_DECLARE(DataRetentionPolicyDontDelete);

// The target of an owner's "data-retention-policy" relation: the field of
// the related resource's type is set.
struct DataRetentionPolicyChoice {
  std::shared_ptr<zve::DataRetentionPolicy> DataRetentionPolicy = {};
  std::shared_ptr<zve::DataRetentionPolicyDeleteOlder> DataRetentionPolicyDeleteOlder = {};
  std::shared_ptr<zve::DataRetentionPolicyDontDelete> DataRetentionPolicyDontDelete = {};

  // True when any field is set.
  bool IsPopulated() const;
  // The older form: the DataRetentionPolicy field itself when set; else a
  // new one with the ID and days of a DataRetentionPolicyDeleteOlder; else
  // none (keeping everything has no older form).
  std::shared_ptr<zve::DataRetentionPolicy> ConvertToLegacyStruct() const;
};
JSONAPI_DECLARE(DataRetentionPolicyChoice);

// ConvertToLegacyStruct of choice; none for no choice. The owners' reads
// fill their unannotated DataRetentionPolicy field with it.
std::shared_ptr<DataRetentionPolicy> legacyDataRetentionPolicy(const std::shared_ptr<DataRetentionPolicyChoice>& choice);

struct DataRetentionPolicySetOptions {
  std::string Type = {};
  int DeleteOlderThanNDays = 0;
};
JSONAPI_DECLARE(DataRetentionPolicySetOptions);

struct DataRetentionPolicyDeleteOlderSetOptions {
  std::string Type = {};
  int DeleteOlderThanNDays = 0;
};
JSONAPI_DECLARE(DataRetentionPolicyDeleteOlderSetOptions);

struct DataRetentionPolicyDontDeleteSetOptions {
  std::string Type = {};
};
JSONAPI_DECLARE(DataRetentionPolicyDontDeleteSetOptions);

// An owner of a policy: the format of its policy link (one "%s", the
// owner's identifier, escaped) and the error of a bad identifier.
struct dataRetentionPolicyOwner {
  std::string_view link;
  const errors::Error& badID;
};

// The owner's current choice, read without options; null when it has none.
using readOwnerChoice =
    std::function<errors::Result<std::shared_ptr<DataRetentionPolicyChoice>>(const context::Context& ctx)>;

// Every operation checks the owner's identifier first and sends nothing
// when it fails.

// DELETE LINK.
errors::Error deleteDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                        const dataRetentionPolicyOwner& owner, const std::string& id);
// GET LINK into the older form. An answer of a newer kind gives
// "error reading deprecated DataRetentionPolicy, use
// ReadDataRetentionPolicyChoice instead"; other errors come back unchanged.
errors::Result<DataRetentionPolicy> readDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                                            const dataRetentionPolicyOwner& owner,
                                                            const std::string& id);
// Reads the owner with readOwner; without a populated choice that choice
// (maybe null) comes back with no further request, else GET LINK decoded
// into the kind the choice holds, in a new choice holding only that.
errors::Result<std::shared_ptr<DataRetentionPolicyChoice>> readDataRetentionPolicyChoice(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    const readOwnerChoice& readOwner);
// PATCH LINK.
errors::Result<DataRetentionPolicy> setDataRetentionPolicy(const Client& client, const context::Context& ctx,
                                                           const dataRetentionPolicyOwner& owner,
                                                           const std::string& id,
                                                           DataRetentionPolicySetOptions options);
// POST LINK.
errors::Result<DataRetentionPolicyDeleteOlder> setDataRetentionPolicyDeleteOlder(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    DataRetentionPolicyDeleteOlderSetOptions options);
// POST LINK.
errors::Result<DataRetentionPolicyDontDelete> setDataRetentionPolicyDontDelete(
    const Client& client, const context::Context& ctx, const dataRetentionPolicyOwner& owner, const std::string& id,
    DataRetentionPolicyDontDeleteSetOptions options);

}  // namespace zve
