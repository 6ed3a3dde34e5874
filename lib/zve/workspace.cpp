/*
 * Implements the workspace calls of an HTTP API client: each method builds a request from a verb,
 * a path and checked identifiers, attaches a body or query, and decodes the reply. Most requests
 * start in byID or byName, which fill the path and name the error for a bad identifier, and then
 * go through the chained steps of Op. Tag bindings and data retention policies are handed to
 * helpers shared with other resources. Reads of a single workspace also pass through postProcess,
 * which converts fields the decoder leaves raw. The records at the end tie members to their wire
 * names, and these names and their omitempty marks decide what a request contains.
 */
#include "lib/zve/workspace.h"

#include <cstdint>

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

namespace {

// Given for a bad workspace name in the calls that address a workspace by organization and name. A
// bad workspace ID is reported with kBadWorkspaceID instead.
const errors::Error ErrInvalidWorkspaceValue = errors::New("invalid value for workspace");
const errors::Error ErrUnsupportedOperations =
    errors::New("operations is deprecated and cannot be specified when execution mode is used");
// This error and the next are the two halves of one rule for new workspaces: an agent pool ID and
// the agent execution mode must come together.
const errors::Error ErrUnsupportedAgentPoolID =
    errors::New("specifying an agent pool ID requires 'agent' execution mode");
const errors::Error ErrRequiredAgentPoolID =
    errors::New("'agent' execution mode requires an agent pool ID to be specified");
const errors::Error ErrUnsupportedBothTriggerPatternsAndPrefixes =
    errors::New("\"TriggerPatterns\" and \"TriggerPrefixes\" cannot be populated at the same time");
const errors::Error ErrUnsupportedBothTagsRegexAndTriggerPatterns =
    errors::New("\"TagsRegex\" and \"TriggerPatterns\" cannot be populated at the same time");
const errors::Error ErrUnsupportedBothTagsRegexAndTriggerPrefixes =
    errors::New("\"TagsRegex\" and \"TriggerPrefixes\" cannot be populated at the same time");
const errors::Error ErrUnsupportedBothTagsRegexAndFileTriggersEnabled =
    errors::New("\"TagsRegex\" cannot be populated when \"FileTriggersEnabled\" is true");
// A missing SSH key ID and a malformed one have separate errors, so a caller can tell them apart.
const errors::Error ErrRequiredSSHKeyID = errors::New("SSH key ID is required");
const errors::Error ErrInvalidSSHKeyID = errors::New("invalid value for SSH key ID");
// Covers an empty tag list as well as a list with one unusable entry.
const errors::Error ErrMissingTagIdentifier = errors::New("must specify at least one tag by ID or name");
// Takes the place of the service's own error in Unlock, so callers can test for this state without
// reading message text.
const errors::Error ErrWorkspaceLockedStateVersionStillPending =
    errors::New("unable to unlock workspace while state version upload is still pending");

// Tells the shared tag binding helpers which collection they work on and which error a bad ID
// gives.
const tagBindingKind kWorkspaceKind{"workspaces", kBadWorkspaceID};
// The same for the retention policy helpers. The path has one slot, for the workspace ID.
const dataRetentionPolicyOwner kPolicyOwner{"workspaces/%s/relationships/data-retention-policy",
                                            kBadWorkspaceID};

// Bridges optional members to checks that take a pointer, with null for an absent value. The
// pointer leads into the optional itself, so it must not outlive it or be kept across a change to
// it.
const std::string* ref(const std::optional<std::string>& v) { return v ? &*v : nullptr; }

// An absent list and an empty one count the same here, so sending an empty list to clear one
// trigger kind does not conflict with filling the other.
bool nonEmpty(const std::optional<std::vector<std::string>>& v) { return v && !v->empty(); }

// The checks both documents share after their own: the trigger lists
// against each other and against a tag pattern of the repository (present
// and not empty; an empty pattern is no pattern).
template <class O>
errors::Error triggerConflicts(const O& o) {
  // Comes before the tag pattern is looked at, so a request that sets both lists and a pattern
  // gets this error and not one of those below.
  if (nonEmpty(o.TriggerPrefixes) && nonEmpty(o.TriggerPatterns)) return ErrUnsupportedBothTriggerPatternsAndPrefixes;
  // Each step guards the next: the repository may be null and its pattern may be absent.
  const bool tagRegexDefined = o.VCSRepo && o.VCSRepo->TagsRegex && !o.VCSRepo->TagsRegex->empty();
  if (!tagRegexDefined) return nullptr;
  if (nonEmpty(o.TriggerPatterns)) return ErrUnsupportedBothTagsRegexAndTriggerPatterns;
  if (nonEmpty(o.TriggerPrefixes)) return ErrUnsupportedBothTagsRegexAndTriggerPrefixes;
  // An absent flag counts as false here. A tag pattern therefore passes when FileTriggersEnabled
  // is not set and is refused when it is explicitly true.
  if (o.FileTriggersEnabled.value_or(false)) return ErrUnsupportedBothTagsRegexAndFileTriggersEnabled;
  return nullptr;
}

// An absent mode is not agent mode, and the comparison is exact, including case.
bool agentMode(const std::optional<std::string>& mode) { return mode && *mode == "agent"; }

// The document of DeleteAllTagBindings: a workspace whose tag bindings are
// an empty list, which is always written.
struct aliasOpts {
  std::string Type = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
// The relation has no omitempty. With that mark the empty list would drop out of the body, and the
// request would no longer say that the bindings are to be cleared.
JSONAPI_RECORD(aliasOpts, "zve.aliasOpts", JSONAPI_FIELD(Type, .jsonapi = "primary,workspaces"),
               JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

// The body of UnassignSSHKey: "id" null.
struct workspaceUnassignSSHKeyOptions {
  std::string Type = {};
  // Left unset on purpose of the request: an absent optional without omitempty is what puts the
  // null into the body.
  std::optional<std::string> SSHKeyID = {};
};
// The attribute name matches the one WorkspaceAssignSSHKeyOptions uses, and both go to the same
// path with PATCH. Assigning and unassigning differ just in whether the value is an ID or null.
JSONAPI_RECORD(workspaceUnassignSSHKeyOptions, "zve.workspaceUnassignSSHKeyOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,workspaces"), JSONAPI_FIELD(SSHKeyID, .jsonapi = "attr,id"));

// The body of the VCS disconnection: "vcs-repo" null.
struct workspaceRemoveVCSConnectionOptions {
  std::string ID = {};
  // Stays null. WorkspaceUpdateOptions marks its own vcs-repo with omitempty, so leaving the
  // repository unset there omits the attribute; this separate record is what can send an explicit
  // null.
  std::shared_ptr<VCSRepoOptions> VCSRepo = {};
};
JSONAPI_RECORD(workspaceRemoveVCSConnectionOptions, "zve.workspaceRemoveVCSConnectionOptions",
               JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"), JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"));

// The related resource that holds a workspace's readme text. It is decoded as part of
// workspaceWithReadme.
struct workspaceReadme {
  std::string ID = {};
  std::string RawMarkdown = {};
};
JSONAPI_RECORD(workspaceReadme, "zve.workspaceReadme", JSONAPI_FIELD(ID, .jsonapi = "primary,workspace-readme"),
               JSONAPI_FIELD(RawMarkdown, .jsonapi = "attr,raw-markdown"));

// A narrow view of a workspace for the Readme call. It decodes the readme relation and leaves out
// the members that the full Workspace record lists.
struct workspaceWithReadme {
  std::string ID = {};
  // Null when the reply has no readme, which Readme passes on as a null reader.
  std::shared_ptr<workspaceReadme> Readme = {};
};
JSONAPI_RECORD(workspaceWithReadme, "zve.workspaceWithReadme", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"),
               JSONAPI_FIELD(Readme, .jsonapi = "relation,readme"));

// The service sends the averages as milliseconds; the decoder stored the
// count as it came. The product wraps on 64 bits as unsigned arithmetic
// does, never overflowing a signed value.
std::chrono::nanoseconds fromMilliseconds(std::chrono::nanoseconds decoded) {
  // One millisecond is 1000000 nanoseconds, so a decoded count of 1500 becomes 1500000000, which
  // is 1.5 seconds. The result cannot tell whether it has been converted already, so each decoded
  // value must pass through here just once.
  return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<uint64_t>(decoded.count()) * uint64_t{1000000}));
}

// What the reads of one workspace do after a successful decode.
void postProcess(Workspace& w) {
  // The plain DataRetentionPolicy member has no wire name and is derived from the decoded choice.
  // This must therefore run after decoding, when the choice is in place.
  w.DataRetentionPolicy = legacyDataRetentionPolicy(w.DataRetentionPolicyChoice);
  // Applied in the two reads that take options, on which the plain reads rely. Running postProcess
  // a second time on the same object would multiply both averages again.
  w.ApplyDurationAverage = fromMilliseconds(w.ApplyDurationAverage);
  w.PlanDurationAverage = fromMilliseconds(w.PlanDurationAverage);
}

// Either an ID or a name is enough to identify a tag. One bad entry refuses the whole list, so a
// request does not go out with part of its tags.
errors::Error checkTags(const std::vector<std::shared_ptr<Tag>>& tags) {
  if (tags.empty()) return ErrMissingTagIdentifier;
  for (const auto& t : tags) {
    // The null test must come first, since the other two read through the pointer.
    if (t == nullptr || (t->ID.empty() && t->Name.empty())) return ErrMissingTagIdentifier;
  }
  return nullptr;
}

// The implementation behind the Workspaces interface. Its one data member is a reference to the
// client, so the object carries no state from one call to the next. Methods that differ just in
// how the workspace is addressed come in pairs, one through byName and one through byID.
class workspaces : public zve::Workspaces {
 public:
  // Keeps a reference and not a copy, so the client must outlive this object.
  explicit workspaces(const Client& c) : client(c) {}

  // Adding, removing and updating consumers share one path and one body form through consumers;
  // the verb alone tells them apart, here POST.
  errors::Error AddRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                        const WorkspaceAddRemoteStateConsumersOptions& options) override {
    return consumers(ctx, "POST", workspaceID, options.Workspaces);
  }
  // The kind supplies the collection and the bad ID error; the shared helper builds the request
  // and decodes the resulting bindings.
  errors::Result<std::vector<std::shared_ptr<TagBinding>>> AddTagBindings(
      const context::Context& ctx, const std::string& workspaceID,
      const WorkspaceAddTagBindingsOptions& options) override {
    return addTagBindings(client, ctx, kWorkspaceKind, workspaceID, options.TagBindings);
  }
  // Works on plain tags, which are identified by ID or name. Tag bindings are a different relation
  // with their own path and their own methods.
  errors::Error AddTags(const context::Context& ctx, const std::string& workspaceID,
                        const WorkspaceAddTagsOptions& options) override {
    return tags(ctx, "POST", workspaceID, options.Tags);
  }
  errors::Result<Workspace> AssignSSHKey(const context::Context& ctx, const std::string& workspaceID,
                                         const WorkspaceAssignSSHKeyOptions& options) override {
    // The check holds a reference to the caller's options and the body is passed by address. Both
    // stay valid because send is called within the same expression.
    return byID(ctx, "PATCH", "workspaces/%s/relationships/ssh-key", workspaceID)
        .check([&] { return options.valid(); })
        .options(&options)
        .send<Workspace>();
  }
  errors::Result<Workspace> Create(const context::Context& ctx, const std::string& organization,
                                   const WorkspaceCreateOptions& options) override {
    // The new name travels in the body and not in the path, so the only identifier checked here is
    // the organization. The name is covered by valid().
    return op(client, ctx, "POST", "organizations/%s/workspaces")
        .id(organization, kBadOrganization)
        
        .check([&] { return options.valid(); })
        .options(&options)
        .send<Workspace>();
  }
  // Takes the verb DELETE on the workspace itself. SafeDelete posts to an action path below it
  // instead.
  errors::Error Delete(const context::Context& ctx, const std::string& organization,
                       const std::string& workspace) override {
    return byName(ctx, "DELETE", "organizations/%s/workspaces/%s", organization, workspace).send();
  }
  errors::Error DeleteAllTagBindings(const context::Context& ctx, const std::string& workspaceID) override {
    // A default-made document already means an empty list, so nothing is filled in. It lives on
    // the stack and is passed by address, which holds for the length of the call.
    const aliasOpts alias;
    return deleteAllTagBindings(client, ctx, kWorkspaceKind, workspaceID, &alias);
  }
  errors::Error DeleteByID(const context::Context& ctx, const std::string& workspaceID) override {
    return byID(ctx, "DELETE", "workspaces/%s", workspaceID).send();
  }
  // Like the other retention policy methods, this passes kPolicyOwner so that the shared helper
  // knows the path and the error for a bad workspace ID.
  errors::Error DeleteDataRetentionPolicy(const context::Context& ctx, const std::string& workspaceID) override {
    return deleteDataRetentionPolicy(client, ctx, kPolicyOwner, workspaceID);
  }
  // Uses its own action path and returns errors as they come, without the translation that Unlock
  // does.
  errors::Result<Workspace> ForceUnlock(const context::Context& ctx, const std::string& workspaceID) override {
    return byID(ctx, "POST", "workspaces/%s/actions/force-unlock", workspaceID).send<Workspace>();
  }
  errors::Result<WorkspaceList> List(const context::Context& ctx, const std::string& organization,
                                     const WorkspaceListOptions* options) override {
    // Kept in a variable because the tag filters may have to be added before sending. The null
    // pointer for no options is handed on as it is.
    Op o = op(client, ctx, "GET", "organizations/%s/workspaces").id(organization, kBadOrganization).options(options);
    // The query record marks TagBindings with "-", so the ordinary encoding skips them and they
    // have to be added here. Without this step the filters would be dropped and the list would
    // come back unfiltered by them.
    if (options != nullptr && !options->TagBindings.empty()) o.extra(encodeTagFiltersAsParams(options->TagBindings));
    return o.send<WorkspaceList>();
  }
  errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> ListEffectiveTagBindings(
      const context::Context& ctx, const std::string& workspaceID) override {
    return listEffectiveTagBindings(client, ctx, kWorkspaceKind, workspaceID);
  }
  // The consumers are workspaces themselves, so the reply decodes as an ordinary WorkspaceList. As
  // in List, postProcess is not applied to the items.
  errors::Result<WorkspaceList> ListRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                                         const RemoteStateConsumersListOptions* options) override {
    return byID(ctx, "GET", "workspaces/%s/relationships/remote-state-consumers", workspaceID)
        .options(options)
        .send<WorkspaceList>();
  }
  errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                           const std::string& workspaceID) override {
    return listTagBindings(client, ctx, kWorkspaceKind, workspaceID);
  }
  errors::Result<TagList> ListTags(const context::Context& ctx, const std::string& workspaceID,
                                   const WorkspaceTagListOptions* options) override {
    return byID(ctx, "GET", "workspaces/%s/relationships/tags", workspaceID).options(options).send<TagList>();
  }
  // The options supply the lock reason, which is left out of the body when it is empty.
  errors::Result<Workspace> Lock(const context::Context& ctx, const std::string& workspaceID,
                                 const WorkspaceLockOptions& options) override {
    return byID(ctx, "POST", "workspaces/%s/actions/lock", workspaceID).options(&options).send<Workspace>();
  }
  errors::Result<Workspace> Read(const context::Context& ctx, const std::string& organization,
                                 const std::string& workspace) override {
    // Null stands for no options. Going through the fuller method keeps postProcess in one place
    // for both forms.
    return ReadWithOptions(ctx, organization, workspace, nullptr);
  }
  errors::Result<Workspace> ReadByID(const context::Context& ctx, const std::string& workspaceID) override {
    // Also leaves the conversion to the method with options, so it happens once.
    return ReadByIDWithOptions(ctx, workspaceID, nullptr);
  }
  errors::Result<Workspace> ReadByIDWithOptions(const context::Context& ctx, const std::string& workspaceID,
                                                const WorkspaceReadOptions* options) override {
    return byID(ctx, "GET", "workspaces/%s", workspaceID)
        .options(options)
        .map([](Workspace& w) { postProcess(w); })
        .send<Workspace>();
  }
  errors::Result<zve::DataRetentionPolicy> ReadDataRetentionPolicy(const context::Context& ctx,
                                                                   const std::string& workspaceID) override {
    return readDataRetentionPolicy(client, ctx, kPolicyOwner, workspaceID);
  }
  // Returns the choice that can hold any of the policy kinds, whereas ReadDataRetentionPolicy
  // returns the plain form.
  errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> ReadDataRetentionPolicyChoice(
      const context::Context& ctx, const std::string& workspaceID) override {
    // The last argument gives the helper a second source: a read of the workspace itself, whose
    // reply carries the policy as a relation. The helper decides whether to use it.
    return readDataRetentionPolicyChoice(
        client, ctx, kPolicyOwner, workspaceID,
        [&](const context::Context& ctx) -> errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> {
          // The ctx here is the lambda's own parameter and hides the outer one, so the read runs
          // under the context the helper passes in.
          auto w = ReadByIDWithOptions(ctx, workspaceID, nullptr);
          if (!w.ok()) return w.error();
          // A shared pointer, so the choice outlives the local workspace. It can be null when the
          // workspace has no policy.
          return w->DataRetentionPolicyChoice;
        });
  }
  errors::Result<Workspace> ReadWithOptions(const context::Context& ctx, const std::string& organization,
                                            const std::string& workspace,
                                            const WorkspaceReadOptions* options) override {
    return byName(ctx, "GET", "organizations/%s/workspaces/%s", organization, workspace)
        .options(options)
        .map([](Workspace& w) { postProcess(w); })
        .send<Workspace>();
  }
  errors::Result<std::shared_ptr<io::Reader>> Readme(const context::Context& ctx,
                                                     const std::string& workspaceID) override {
    // The include query asks for the readme resource in the same reply. A JSON:API relation by
    // itself holds just a type and an ID, so without the include the markdown would be missing.
    auto w = byID(ctx, "GET", "workspaces/%s?include=readme", workspaceID).send<workspaceWithReadme>();
    if (!w.ok()) return w.error();
    // A workspace without a readme is not an error. The result is then ok but holds a null reader,
    // so callers must test the pointer as well as the result.
    if (w->Readme == nullptr) return std::shared_ptr<io::Reader>();
    return std::shared_ptr<io::Reader>(std::make_shared<retryhttp::BytesReader>(w->Readme->RawMarkdown));
  }
  // Sends the workspaces to remove in the body of a DELETE, under the same rules for the list as
  // adding them.
  errors::Error RemoveRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                           const WorkspaceRemoveRemoteStateConsumersOptions& options) override {
    return consumers(ctx, "DELETE", workspaceID, options.Workspaces);
  }
  // The tags to remove go in the body, and an empty list is refused before it could be taken for a
  // request about all tags.
  errors::Error RemoveTags(const context::Context& ctx, const std::string& workspaceID,
                           const WorkspaceRemoveTagsOptions& options) override {
    return tags(ctx, "DELETE", workspaceID, options.Tags);
  }
  errors::Result<Workspace> RemoveVCSConnection(const context::Context& ctx, const std::string& organization,
                                                const std::string& workspace) override {
    // Needs no values: the default record is the request, a PATCH whose vcs-repo is null. It uses
    // the path of an ordinary update.
    const workspaceRemoveVCSConnectionOptions body;
    return byName(ctx, "PATCH", "organizations/%s/workspaces/%s", organization, workspace)
        .options(&body)
        .send<Workspace>();
  }
  errors::Result<Workspace> RemoveVCSConnectionByID(const context::Context& ctx,
                                                    const std::string& workspaceID) override {
    // The same body as in RemoveVCSConnection, with the workspace addressed by ID.
    const workspaceRemoveVCSConnectionOptions body;
    return byID(ctx, "PATCH", "workspaces/%s", workspaceID).options(&body).send<Workspace>();
  }
  // Posts to an action and returns just an error, so a refusal by the service reaches the caller
  // as that error.
  errors::Error SafeDelete(const context::Context& ctx, const std::string& organization,
                           const std::string& workspace) override {
    return byName(ctx, "POST", "organizations/%s/workspaces/%s/actions/safe-delete", organization, workspace).send();
  }
  errors::Error SafeDeleteByID(const context::Context& ctx, const std::string& workspaceID) override {
    return byID(ctx, "POST", "workspaces/%s/actions/safe-delete", workspaceID).send();
  }
  errors::Result<zve::DataRetentionPolicy> SetDataRetentionPolicy(const context::Context& ctx,
                                                                  const std::string& workspaceID,
                                                                  DataRetentionPolicySetOptions options) override {
    // The options are taken by value and moved on, so a caller that passes a temporary avoids
    // copying it here.
    return setDataRetentionPolicy(client, ctx, kPolicyOwner, workspaceID, std::move(options));
  }
  errors::Result<DataRetentionPolicyDeleteOlder> SetDataRetentionPolicyDeleteOlder(
      const context::Context& ctx, const std::string& workspaceID,
      DataRetentionPolicyDeleteOlderSetOptions options) override {
    return setDataRetentionPolicyDeleteOlder(client, ctx, kPolicyOwner, workspaceID, std::move(options));
  }
  errors::Result<DataRetentionPolicyDontDelete> SetDataRetentionPolicyDontDelete(
      const context::Context& ctx, const std::string& workspaceID,
      DataRetentionPolicyDontDeleteSetOptions options) override {
    return setDataRetentionPolicyDontDelete(client, ctx, kPolicyOwner, workspaceID, std::move(options));
  }
  errors::Result<Workspace> UnassignSSHKey(const context::Context& ctx, const std::string& workspaceID) override {
    // The body carries a null id. The path is the one AssignSSHKey uses, so no separate verb or
    // address marks the removal.
    const workspaceUnassignSSHKeyOptions body;
    return byID(ctx, "PATCH", "workspaces/%s/relationships/ssh-key", workspaceID).options(&body).send<Workspace>();
  }
  errors::Result<Workspace> Unlock(const context::Context& ctx, const std::string& workspaceID) override {
    auto w = byID(ctx, "POST", "workspaces/%s/actions/unlock", workspaceID).send<Workspace>();
    // Recognised by a piece of the message, so this depends on the service's wording. If the
    // wording changed, the original error would come through instead of the fixed one. Other
    // failures and successes are returned untouched.
    if (!w.ok() && w.error().Text().find("latest state version is still pending") != std::string::npos) {
      return ErrWorkspaceLockedStateVersionStillPending;
    }
    return w;
  }
  errors::Result<Workspace> Update(const context::Context& ctx, const std::string& organization,
                                   const std::string& workspace, const WorkspaceUpdateOptions& options) override {
    // The workspace argument is the current name and goes into the path. A new name, if one is
    // wanted, is options.Name and goes into the body.
    return byName(ctx, "PATCH", "organizations/%s/workspaces/%s", organization, workspace)
        .check([&] { return options.valid(); })
        .options(&options)
        .send<Workspace>();
  }
  errors::Result<Workspace> UpdateByID(const context::Context& ctx, const std::string& workspaceID,
                                       const WorkspaceUpdateOptions& options) override {
    return byID(ctx, "PATCH", "workspaces/%s", workspaceID).options(&options).send<Workspace>();
  }
  errors::Error UpdateRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                           const WorkspaceUpdateRemoteStateConsumersOptions& options) override {
    return consumers(ctx, "PATCH", workspaceID, options.Workspaces);
  }

  // Borrowed from the caller of newWorkspaces and used by each request, either directly or through
  // the shared helpers.
  const Client& client;

 private:
  // Starts a request for a path with one %s, which the workspace ID fills. Callers chain the
  // check, the body and send on the result.
  Op byID(const context::Context& ctx, const char* method, const char* path, const std::string& workspaceID) {
    Op o = op(client, ctx, method, path);
    o.id(workspaceID, kBadWorkspaceID);
    return o;
  }
  // Starts a request for a path with two slots. The identifiers are added in path order,
  // organization and then workspace, and each has its own error; swapping the two calls would swap
  // them in the path too.
  Op byName(const context::Context& ctx, const char* method, const char* path, const std::string& organization,
            const std::string& workspace) {
    Op o = op(client, ctx, method, path);
    o.id(organization, kBadOrganization).id(workspace, ErrInvalidWorkspaceValue);
    return o;
  }
  // The list is optional, so a list that was not given can be told from one given empty, and an
  // error is supplied for each of the two cases. The entries go out as relations, not as full
  // workspaces.
  errors::Error consumers(const context::Context& ctx, const char* method, const std::string& workspaceID,
                          const std::optional<std::vector<std::shared_ptr<Workspace>>>& list) {
    return byID(ctx, method, "workspaces/%s/relationships/remote-state-consumers", workspaceID)
        .relations(list, kWorkspacesRequired, kAtLeastOneWorkspace)
        .send();
  }
  // Unlike consumers, this takes a plain list, so checkTags has one error for nothing given. The
  // list itself is the body, without a record around it.
  errors::Error tags(const context::Context& ctx, const char* method, const std::string& workspaceID,
                     const std::vector<std::shared_ptr<Tag>>& list) {
    return byID(ctx, method, "workspaces/%s/relationships/tags", workspaceID)
        .check([&] { return checkTags(list); })
        .options(&list)
        .send();
  }
};

}  // namespace

// Checks a new workspace before it is sent and returns the first broken rule, or null when all
// hold. The order sets which error a caller sees when several apply: name, execution mode, agent
// pool, then triggers.
errors::Error WorkspaceCreateOptions::valid() const {
  if (!validString(ref(Name))) return kNameRequired;
  if (!validStringID(ref(Name))) return kBadName;
  // Tests whether both are set, not their values, so Operations given as false still conflicts
  // with a mode.
  if (Operations && ExecutionMode) return ErrUnsupportedOperations;
  // With the check below this leaves two valid forms: a pool ID with mode agent, or no pool ID
  // with another mode or none. A pool ID with no mode at all is refused here.
  if (AgentPoolID && !agentMode(ExecutionMode)) return ErrUnsupportedAgentPoolID;
  if (!AgentPoolID && agentMode(ExecutionMode)) return ErrRequiredAgentPoolID;
  return triggerConflicts(*this);
}

// Looks at the members that are set, since an update may leave the rest alone. The name is
// therefore optional here, but must be well formed if given.
errors::Error WorkspaceUpdateOptions::valid() const {
  if (Name && !validStringID(*Name)) return kBadName;
  if (Operations && ExecutionMode) return ErrUnsupportedOperations;
  // Switching to agent mode has to name the pool in the same request. A pool ID sent without a
  // mode passes.
  if (!AgentPoolID && agentMode(ExecutionMode)) return ErrRequiredAgentPoolID;
  return triggerConflicts(*this);
}

// Presence is tested before form, so a missing ID is reported as required and not as invalid.
errors::Error WorkspaceAssignSSHKeyOptions::valid() const {
  if (!validString(ref(SSHKeyID))) return ErrRequiredSSHKeyID;
  if (!validStringID(ref(SSHKeyID))) return ErrInvalidSSHKeyID;
  return nullptr;
}

// The concrete class is local to this file, so this is how other code obtains one. The result
// keeps a reference to c, which must stay alive as long as the result is used.
std::unique_ptr<zve::Workspaces> newWorkspaces(const Client& c) { return std::make_unique<workspaces>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Nested in Workspace as its actions attribute. It has no primary member, being a plain value
// inside the workspace and not a resource with an ID.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceActions, "zve.WorkspaceActions",
    JSONAPI_FIELD(IsDestroyable, .jsonapi = "attr,is-destroyable"));

// One flag for each action the current credentials may take on the workspace, nested as its
// permissions attribute. The names in the tags are the wire contract; renaming a member is
// harmless to it, while changing a tag makes the flag stop being read.
JSONAPI_RECORD_OUT_OF_LINE(WorkspacePermissions, "zve.WorkspacePermissions",
    JSONAPI_FIELD(CanDestroy, .jsonapi = "attr,can-destroy"),
    JSONAPI_FIELD(CanForceUnlock, .jsonapi = "attr,can-force-unlock"),
    JSONAPI_FIELD(CanLock, .jsonapi = "attr,can-lock"),
    JSONAPI_FIELD(CanManageRunTasks, .jsonapi = "attr,can-manage-run-tasks"),
    JSONAPI_FIELD(CanManageHYOK, .jsonapi = "attr,can-manage-hyok"),
    JSONAPI_FIELD(CanQueueApply, .jsonapi = "attr,can-queue-apply"),
    JSONAPI_FIELD(CanQueueDestroy, .jsonapi = "attr,can-queue-destroy"),
    JSONAPI_FIELD(CanQueueRun, .jsonapi = "attr,can-queue-run"),
    JSONAPI_FIELD(CanReadSettings, .jsonapi = "attr,can-read-settings"),
    JSONAPI_FIELD(CanReadStateVersions, .jsonapi = "attr,can-read-state-versions"),
    JSONAPI_FIELD(CanReadVariable, .jsonapi = "attr,can-read-variable"),
    JSONAPI_FIELD(CanUnlock, .jsonapi = "attr,can-unlock"),
    JSONAPI_FIELD(CanUpdate, .jsonapi = "attr,can-update"),
    JSONAPI_FIELD(CanUpdateVariable, .jsonapi = "attr,can-update-variable"),
    JSONAPI_FIELD(CanForceDelete, .jsonapi = "attr,can-force-delete"));

// Tells which settings a workspace sets for itself. The form that is sent is
// WorkspaceSettingOverwritesOptions, with json tags.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceSettingOverwrites, "zve.WorkspaceSettingOverwrites",
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,execution-mode"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "attr,agent-pool"));

// The repository as the service reports it. It has more members than VCSRepoOptions, which holds
// those a caller may set. Some names differ from the member, such as GHAInstallationID, which
// reads github-app-installation-id.
JSONAPI_RECORD_OUT_OF_LINE(VCSRepo, "zve.VCSRepo", JSONAPI_FIELD(Branch, .jsonapi = "attr,branch"),
    JSONAPI_FIELD(DisplayIdentifier, .jsonapi = "attr,display-identifier"),
    JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"),
    JSONAPI_FIELD(IngressSubmodules, .jsonapi = "attr,ingress-submodules"),
    JSONAPI_FIELD(OAuthTokenID, .jsonapi = "attr,oauth-token-id"),
    JSONAPI_FIELD(GHAInstallationID, .jsonapi = "attr,github-app-installation-id"),
    JSONAPI_FIELD(RepositoryHTTPURL, .jsonapi = "attr,repository-http-url"),
    JSONAPI_FIELD(ServiceProvider, .jsonapi = "attr,service-provider"),
    JSONAPI_FIELD(Tags, .jsonapi = "attr,tags"), JSONAPI_FIELD(TagsRegex, .jsonapi = "attr,tags-regex"),
    JSONAPI_FIELD(WebhookURL, .jsonapi = "attr,webhook-url"),
    JSONAPI_FIELD(SourceDirectory, .jsonapi = "attr,source-directory"),
    JSONAPI_FIELD(TagPrefix, .jsonapi = "attr,tag-prefix"));

// Target of the polyrelation locked-by in Workspace, where the lock holder can be one of several
// resource types. The members have no wire names, since the type of the related resource selects
// among them.
JSONAPI_RECORD_OUT_OF_LINE(LockedByChoice, "zve.LockedByChoice", JSONAPI_FIELD(Run), JSONAPI_FIELD(User), JSONAPI_FIELD(Team));

// The member Type reads output-type, because JSON:API keeps the plain name type for the resource's
// own type.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceOutputs, "zve.WorkspaceOutputs", JSONAPI_FIELD(ID, .jsonapi = "primary,workspace-outputs"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(Type, .jsonapi = "attr,output-type"), JSONAPI_FIELD(Value, .jsonapi = "attr,value"));

// Registered as a text value and not as a record, which lets Workspace use it as a single
// attribute.
JSONAPI_TEXT_OUT_OF_LINE(WorkspaceSource);

// The full workspace as it is read. DataRetentionPolicy has no wire name because postProcess fills
// it from DataRetentionPolicyChoice, and the two duration averages arrive as milliseconds until
// postProcess converts them. Times are marked iso8601 and so travel as text. A few names do not
// follow the member: RunsCount reads workspace-kpis-runs-count, Variables reads vars, and
// HYOKEncryptedDataKey reads hyok-data-key-for-encryption. Attributes come with the workspace
// itself, while relations hold other resources and depend on what the reply includes.
JSONAPI_RECORD_OUT_OF_LINE(
    Workspace, "zve.Workspace", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"),
    JSONAPI_FIELD(Actions, .jsonapi = "attr,actions"),
    JSONAPI_FIELD(AllowDestroyPlan, .jsonapi = "attr,allow-destroy-plan"),
    JSONAPI_FIELD(AssessmentsEnabled, .jsonapi = "attr,assessments-enabled"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply"),
    JSONAPI_FIELD(AutoApplyRunTrigger, .jsonapi = "attr,auto-apply-run-trigger"),
    JSONAPI_FIELD(AutoDestroyAt, .jsonapi = "attr,auto-destroy-at,iso8601,omitempty"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(CanQueueDestroyPlan, .jsonapi = "attr,can-queue-destroy-plan"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Environment, .jsonapi = "attr,environment"),
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,execution-mode"),
    JSONAPI_FIELD(FileTriggersEnabled, .jsonapi = "attr,file-triggers-enabled"),
    JSONAPI_FIELD(GlobalRemoteState, .jsonapi = "attr,global-remote-state"),
    JSONAPI_FIELD(ProjectRemoteState, .jsonapi = "attr,project-remote-state"),
    JSONAPI_FIELD(InheritsProjectAutoDestroy, .jsonapi = "attr,inherits-project-auto-destroy"),
    JSONAPI_FIELD(Locked, .jsonapi = "attr,locked"),
    JSONAPI_FIELD(MigrationEnvironment, .jsonapi = "attr,migration-environment"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(NoCodeUpgradeAvailable, .jsonapi = "attr,no-code-upgrade-available"),
    JSONAPI_FIELD(Operations, .jsonapi = "attr,operations"), JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(QueueAllRuns, .jsonapi = "attr,queue-all-runs"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"), JSONAPI_FIELD(SourceName, .jsonapi = "attr,source-name"),
    JSONAPI_FIELD(SourceURL, .jsonapi = "attr,source-url"),
    JSONAPI_FIELD(StructuredRunOutputEnabled, .jsonapi = "attr,structured-run-output-enabled"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version"),
    JSONAPI_FIELD(TriggerPrefixes, .jsonapi = "attr,trigger-prefixes"),
    JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(ResourceCount, .jsonapi = "attr,resource-count"),
    JSONAPI_FIELD(ApplyDurationAverage, .jsonapi = "attr,apply-duration-average"),
    JSONAPI_FIELD(PlanDurationAverage, .jsonapi = "attr,plan-duration-average"),
    JSONAPI_FIELD(PolicyCheckFailures, .jsonapi = "attr,policy-check-failures"),
    JSONAPI_FIELD(RunFailures, .jsonapi = "attr,run-failures"),
    JSONAPI_FIELD(RunsCount, .jsonapi = "attr,workspace-kpis-runs-count"),
    JSONAPI_FIELD(TagNames, .jsonapi = "attr,tag-names"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites"),
    JSONAPI_FIELD(HYOKEnabled, .jsonapi = "attr,hyok-enabled"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(CurrentRun, .jsonapi = "relation,current-run"),
    JSONAPI_FIELD(CurrentStateVersion, .jsonapi = "relation,current-state-version"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(SSHKey, .jsonapi = "relation,ssh-key"), JSONAPI_FIELD(Outputs, .jsonapi = "relation,outputs"),
    JSONAPI_FIELD(Project, .jsonapi = "relation,project"), JSONAPI_FIELD(Tags, .jsonapi = "relation,tags"),
    JSONAPI_FIELD(CurrentConfigurationVersion, .jsonapi = "relation,current-configuration-version,omitempty"),
    JSONAPI_FIELD(LockedBy, .jsonapi = "polyrelation,locked-by"), JSONAPI_FIELD(Variables, .jsonapi = "relation,vars"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"),
    JSONAPI_FIELD(EffectiveTagBindings, .jsonapi = "relation,effective-tag-bindings"),
    JSONAPI_FIELD(HYOKEncryptedDataKey, .jsonapi = "relation,hyok-data-key-for-encryption"),
    JSONAPI_FIELD(DataRetentionPolicy),
    JSONAPI_FIELD(DataRetentionPolicyChoice, .jsonapi = "polyrelation,data-retention-policy"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

// Neither member has a wire name, since a page of results is the reply as a whole and not a
// resource with attributes.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceList, "zve.WorkspaceList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(WSIncludeOpt);

// Becomes the query string of List, with the paging members taken from the base. Unset filters are
// omitted, so they do not reach the service as empty conditions. The bracketed keys are literal:
// Search is sent as search[name]. TagBindings is excluded with "-" because List encodes it
// separately.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceListOptions, "zve.WorkspaceListOptions", JSONAPI_BASE(zve::ListOptions),
    JSONAPI_FIELD(Search, .url = "search[name],omitempty"),
    JSONAPI_FIELD(Tags, .url = "search[tags],omitempty"),
    JSONAPI_FIELD(ExcludeTags, .url = "search[exclude-tags],omitempty"),
    JSONAPI_FIELD(WildcardName, .url = "search[wildcard-name],omitempty"),
    JSONAPI_FIELD(ProjectID, .url = "filter[project][id],omitempty"),
    JSONAPI_FIELD(CurrentRunStatus, .url = "filter[current-run][status],omitempty"),
    JSONAPI_FIELD(TagBindings, .url = "-"), JSONAPI_FIELD(Include, .url = "include,omitempty"),
    JSONAPI_FIELD(Sort, .url = "sort,omitempty"));

// Shared by the reads by name and by ID. Include names related resources to send along with the
// workspace.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceReadOptions, "zve.WorkspaceReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Adds nothing to the paging members of its base, but gives the call a type of its own.
JSONAPI_RECORD_OUT_OF_LINE(RemoteStateConsumersListOptions, "zve.RemoteStateConsumersListOptions", JSONAPI_BASE(zve::ListOptions));

// The member Query is sent under the key name, next to the paging members of the base.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceTagListOptions, "zve.WorkspaceTagListOptions", JSONAPI_BASE(zve::ListOptions),
    JSONAPI_FIELD(Query, .url = "name,omitempty"));

// Uses json tags because it is a plain object inside the vcs-repo attribute and not a resource.
// Each member is omitted when unset, so an update can change one setting without mentioning the
// others. The TagsRegex here is the one triggerConflicts reads.
JSONAPI_RECORD_OUT_OF_LINE(VCSRepoOptions, "zve.VCSRepoOptions", JSONAPI_FIELD(Branch, .json = "branch,omitempty"),
    JSONAPI_FIELD(Identifier, .json = "identifier,omitempty"),
    JSONAPI_FIELD(IngressSubmodules, .json = "ingress-submodules,omitempty"),
    JSONAPI_FIELD(OAuthTokenID, .json = "oauth-token-id,omitempty"),
    JSONAPI_FIELD(TagsRegex, .json = "tags-regex,omitempty"),
    JSONAPI_FIELD(GHAInstallationID, .json = "github-app-installation-id,omitempty"));

// The sent counterpart of WorkspaceSettingOverwrites. An unset member is omitted, which says
// nothing about that setting and so differs from sending false.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceSettingOverwritesOptions, "zve.WorkspaceSettingOverwritesOptions",
    JSONAPI_FIELD(ExecutionMode, .json = "execution-mode,omitempty"),
    JSONAPI_FIELD(AgentPool, .json = "agent-pool,omitempty"));

// The body of Create. Name is the one attribute without omitempty, in line with valid(), which
// refuses a missing name. Unset members are left out of the request, so what happens to them is up
// to the service. A new member should carry omitempty too, or it would be sent even by callers who
// do not know it.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceCreateOptions, "zve.WorkspaceCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,workspaces"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"),
    JSONAPI_FIELD(AllowDestroyPlan, .jsonapi = "attr,allow-destroy-plan,omitempty"),
    JSONAPI_FIELD(AssessmentsEnabled, .jsonapi = "attr,assessments-enabled,omitempty"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply,omitempty"),
    JSONAPI_FIELD(AutoApplyRunTrigger, .jsonapi = "attr,auto-apply-run-trigger,omitempty"),
    JSONAPI_FIELD(AutoDestroyAt, .jsonapi = "attr,auto-destroy-at,iso8601,omitempty"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(InheritsProjectAutoDestroy, .jsonapi = "attr,inherits-project-auto-destroy,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,execution-mode,omitempty"),
    JSONAPI_FIELD(FileTriggersEnabled, .jsonapi = "attr,file-triggers-enabled,omitempty"),
    JSONAPI_FIELD(GlobalRemoteState, .jsonapi = "attr,global-remote-state,omitempty"),
    JSONAPI_FIELD(ProjectRemoteState, .jsonapi = "attr,project-remote-state,omitempty"),
    JSONAPI_FIELD(MigrationEnvironment, .jsonapi = "attr,migration-environment,omitempty"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Operations, .jsonapi = "attr,operations,omitempty"),
    JSONAPI_FIELD(QueueAllRuns, .jsonapi = "attr,queue-all-runs,omitempty"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
    JSONAPI_FIELD(SourceName, .jsonapi = "attr,source-name,omitempty"),
    JSONAPI_FIELD(SourceURL, .jsonapi = "attr,source-url,omitempty"),
    JSONAPI_FIELD(StructuredRunOutputEnabled, .jsonapi = "attr,structured-run-output-enabled,omitempty"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version,omitempty"),
    JSONAPI_FIELD(TriggerPrefixes, .jsonapi = "attr,trigger-prefixes,omitempty"),
    JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo,omitempty"),
    JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
    JSONAPI_FIELD(HYOKEnabled, .jsonapi = "attr,hyok-enabled,omitempty"),
    JSONAPI_FIELD(Tags, .jsonapi = "relation,tags,omitempty"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"),
    JSONAPI_FIELD(Project, .jsonapi = "relation,project,omitempty"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"));

// The body of both updates. Here Name has omitempty as well, so a request holds just what the
// caller set and an unset member cannot clear anything. Clearing the repository needs
// RemoveVCSConnection for that reason. The migration environment, the source name and URL, and the
// plain tags can be given at creation but have no member here.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceUpdateOptions, "zve.WorkspaceUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,workspaces"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"),
    JSONAPI_FIELD(AllowDestroyPlan, .jsonapi = "attr,allow-destroy-plan,omitempty"),
    JSONAPI_FIELD(AssessmentsEnabled, .jsonapi = "attr,assessments-enabled,omitempty"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply,omitempty"),
    JSONAPI_FIELD(AutoApplyRunTrigger, .jsonapi = "attr,auto-apply-run-trigger,omitempty"),
    JSONAPI_FIELD(AutoDestroyAt, .jsonapi = "attr,auto-destroy-at,iso8601,omitempty"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(InheritsProjectAutoDestroy, .jsonapi = "attr,inherits-project-auto-destroy,omitempty"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,execution-mode,omitempty"),
    JSONAPI_FIELD(FileTriggersEnabled, .jsonapi = "attr,file-triggers-enabled,omitempty"),
    JSONAPI_FIELD(GlobalRemoteState, .jsonapi = "attr,global-remote-state,omitempty"),
    JSONAPI_FIELD(ProjectRemoteState, .jsonapi = "attr,project-remote-state,omitempty"),
    JSONAPI_FIELD(Operations, .jsonapi = "attr,operations,omitempty"),
    JSONAPI_FIELD(QueueAllRuns, .jsonapi = "attr,queue-all-runs,omitempty"),
    JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
    JSONAPI_FIELD(StructuredRunOutputEnabled, .jsonapi = "attr,structured-run-output-enabled,omitempty"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version,omitempty"),
    JSONAPI_FIELD(TriggerPrefixes, .jsonapi = "attr,trigger-prefixes,omitempty"),
    JSONAPI_FIELD(TriggerPatterns, .jsonapi = "attr,trigger-patterns,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo,omitempty"),
    JSONAPI_FIELD(WorkingDirectory, .jsonapi = "attr,working-directory,omitempty"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"),
    JSONAPI_FIELD(HYOKEnabled, .jsonapi = "attr,hyok-enabled,omitempty"),
    JSONAPI_FIELD(Project, .jsonapi = "relation,project,omitempty"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"));

// Has no primary member, unlike the create and update bodies: the reason is the whole content and
// the workspace is named by the path.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceLockOptions, "zve.WorkspaceLockOptions",
    JSONAPI_FIELD(Reason, .jsonapi = "attr,reason,omitempty"));

// The key ID is sent as an attribute called id. It has no omitempty, and valid() makes sure it is
// present, so this body does not go out with the null that means unassign.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceAssignSSHKeyOptions, "zve.WorkspaceAssignSSHKeyOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,workspaces"), JSONAPI_FIELD(SSHKeyID, .jsonapi = "attr,id"));

}  // namespace zve
