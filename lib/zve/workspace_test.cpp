/*
 * Checks the workspaces service from the outside: the requests it sends, the input it refuses and
 * the records it makes of the answers. Most tests script replies by route, call an operation and
 * then compare the recorded request or the decoded workspace; tables of rows let many operations
 * share one loop. Recorded requests add up until they are cleared, so tests that count them clear
 * the list between calls. The document checks are also run on their own, without a client.
 */
#include "lib/zve/workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lib/zve/zve_test_util.h"

namespace {

using namespace std::chrono_literals;
using zve::testutil::doc;
using zve::testutil::keep;
using zve::testutil::Refusal;
using zve::testutil::SentRow;

using WorkspacesTest = zve::testutil::ServiceTest;

// Smallest useful workspace answer, for rows that are about the request. Its ID, ws-1, is checked
// once after the big table.
const std::string wsDoc = R"({"data":{"type":"workspaces","id":"ws-1","attributes":{"name":"w"}}})";
// One item with paging that says one in total; both are checked after the big table.
const std::string wsListDoc = R"({"data":[{"type":"workspaces","id":"ws-1","attributes":{"name":"w"}}],)"
                              R"("meta":{"pagination":{"current-page":1,"total-count":1,"total-pages":1}}})";

// The error of a result; ok for a value.
template <class T>
errors::Error errOf(const errors::Result<T>& r) {
  // Lets operations that return a Result sit in the same tables as those that return a plain
  // Error. The value is dropped; rows that need it use keep instead.
  return r.ok() ? errors::Error() : r.error();
}

// Puts a value into shared ownership within an expression, so documents with shared_ptr fields can
// be written in one initializer.
template <class T>
std::shared_ptr<T> share(T v) {
  return std::make_shared<T>(std::move(v));
}

// The identifiers ws?1, a%b and w?1 are accepted but must be escaped, so a path put together
// without escaping fails its row. The writes of remote-state consumers and
// ReadDataRetentionPolicyChoice are tested further down.
TEST_F(WorkspacesTest, EveryOperationSendsItsRequest) {
  auto* ws = zc->Workspaces.get();
  // Targets for keep. Rows that share a target overwrite each other, so the checks after the table
  // see the value of the last row that wrote to it.
  zve::Workspace w;
  zve::WorkspaceList list;
  zve::TagList tags;
  std::vector<std::shared_ptr<zve::TagBinding>> bindings;
  std::vector<std::shared_ptr<zve::EffectiveTagBinding>> effective;
  // Written by two rows: the read stores 3 days and the later set stores 7, which is why 7 is
  // expected at the end.
  zve::DataRetentionPolicy legacy;
  zve::DataRetentionPolicyDeleteOlder older;
  zve::DataRetentionPolicyDontDelete dont;
  std::shared_ptr<io::Reader> readme;

  // The paging of the base comes first in its own braces, and the rest is matched by position, so
  // the values must follow the order of the declaration. Some texts are there to be escaped: the
  // space in "we b" becomes +, the comma in "a,b" becomes %2C and the star in "*-prod" becomes
  // %2A. The tag binding without a value still sends its value key, empty.
  const zve::WorkspaceListOptions listOpts{
      {.PageNumber = 2, .PageSize = 50},
      "we b",
      "a,b",
      "c",
      "*-prod",
      "prj-1",
      "applied",
      {share(zve::TagBinding{.Key = "env", .Value = "prod"}), share(zve::TagBinding{.Key = "team"})},
      {"current_run", "organization"},
      "-name"};
  // False, an empty text and an empty list are given here on purpose: a given zero value has to be
  // written, while a field left unset must be missing from the document. The expected body
  // therefore holds "auto-apply":false, "description":"" and "trigger-patterns":[] but no
  // execution mode. TagsRegex follows the same rule inside the nested repository object.
  const zve::WorkspaceCreateOptions create{.AutoApply = false,
                                           .Description = "",
                                           .Name = "web",
                                           .TriggerPatterns = std::vector<std::string>{},
                                           .VCSRepo = share(zve::VCSRepoOptions{.Identifier = "o/r", .TagsRegex = ""}),
                                           .Tags = {share(zve::Tag{.Name = "prod"})},
                                           .Project = share(zve::Project{.ID = "prj-1"})};
  // Serves Update and UpdateByID, which must write the same document and differ only in the path.
  const zve::WorkspaceUpdateOptions update{
      .Name = "web2", .SettingOverwrites = share(zve::WorkspaceSettingOverwritesOptions{.ExecutionMode = true})};
  // One tag is given by name and one by ID; each must go out with just the part it has, the first
  // without an id and the second without attributes.
  const zve::WorkspaceAddTagsOptions addTags{{share(zve::Tag{.Name = "prod"}), share(zve::Tag{.ID = "tag-1"})}};
  const std::string bindingList =
      R"({"data":[{"type":"tag-bindings","id":"tb-1","attributes":{"key":"env","value":"prod"}}]})";
  // The link beside the attributes must reach the record as well; Links is expected to hold one
  // entry.
  const std::string effectiveList =
      R"({"data":[{"type":"effective-tag-bindings","id":"etb-1","attributes":{"key":"env"},)"
      R"("links":{"inherited-from":"/api/v2/projects/prj-1"}}]})";
  // Read, delete and three writes share this path. Only the method and the type in the document
  // tell the writes apart: PATCH for the older form, POST for the delete-older and the dont-delete
  // kinds.
  const std::string policyLink = "workspaces/ws%3F1/relationships/data-retention-policy";

  // A row holds a label, the call, the method, the path with its query, the body and the reply.
  // The last two may be left out, as Delete does. The calls catch the locals above by reference,
  // which works because the table is run before those locals go out of scope.
  RunRows({
      {"AddTagBindings",
       [&] {
         return keep(&bindings)(
             ws->AddTagBindings({}, "ws?1", {{share(zve::TagBinding{.Key = "env", .Value = "prod"})}}));
       },
       "PATCH", "workspaces/ws%3F1/tag-bindings",
       R"({"data":[{"type":"tag-bindings","attributes":{"key":"env","value":"prod"}}]})", doc(bindingList)},
      {"AddTags", [&] { return ws->AddTags({}, "ws?1", addTags); }, "POST", "workspaces/ws%3F1/relationships/tags",
       R"({"data":[{"type":"tags","attributes":{"name":"prod"}},{"type":"tags","id":"tag-1"}]})"},
      {"AssignSSHKey", [&] { return keep(&w)(ws->AssignSSHKey({}, "ws?1", {.SSHKeyID = "sshkey-1"})); }, "PATCH",
       "workspaces/ws%3F1/relationships/ssh-key", R"({"data":{"type":"workspaces","attributes":{"id":"sshkey-1"}}})",
       doc(wsDoc)},
      {"Create", [&] { return keep(&w)(ws->Create({}, "a%b", create)); }, "POST", "organizations/a%25b/workspaces",
       R"({"data":{"type":"workspaces","attributes":{"auto-apply":false,"description":"","name":"web",)"
       R"("trigger-patterns":[],"vcs-repo":{"identifier":"o/r","tags-regex":""}},)"
       R"("relationships":{"project":{"data":{"type":"projects","id":"prj-1"}},)"
       R"("tags":{"data":[{"type":"tags","attributes":{"name":"prod"}}]}}}})",
       doc(wsDoc, 201)},
      {"Delete", [&] { return ws->Delete({}, "a%b", "w?1"); }, "DELETE", "organizations/a%25b/workspaces/w%3F1"},
      {"DeleteAllTagBindings", [&] { return ws->DeleteAllTagBindings({}, "ws?1"); }, "PATCH", "workspaces/ws%3F1",
       R"({"data":{"type":"workspaces","relationships":{"tag-bindings":{"data":[]}}}})"},
      {"DeleteByID", [&] { return ws->DeleteByID({}, "ws?1"); }, "DELETE", "workspaces/ws%3F1"},
      {"DeleteDataRetentionPolicy", [&] { return ws->DeleteDataRetentionPolicy({}, "ws?1"); }, "DELETE", policyLink},
      {"ForceUnlock", [&] { return keep(&w)(ws->ForceUnlock({}, "ws?1")); }, "POST",
       "workspaces/ws%3F1/actions/force-unlock", "", doc(wsDoc)},
      {"List without options", [&] { return keep(&list)(ws->List({}, "a%b", nullptr)); }, "GET",
       "organizations/a%25b/workspaces", "", doc(wsListDoc)},
      {"List", [&] { return keep(&list)(ws->List({}, "a%b", &listOpts)); }, "GET",
       "organizations/a%25b/workspaces?filter%5Bcurrent-run%5D%5Bstatus%5D=applied&"
       "filter%5Bproject%5D%5Bid%5D=prj-1&filter%5Btagged%5D%5B0%5D%5Bkey%5D=env&"
       "filter%5Btagged%5D%5B0%5D%5Bvalue%5D=prod&filter%5Btagged%5D%5B1%5D%5Bkey%5D=team&"
       "filter%5Btagged%5D%5B1%5D%5Bvalue%5D=&include=current_run%2Corganization&page%5Bnumber%5D=2&"
       "page%5Bsize%5D=50&search%5Bexclude-tags%5D=c&search%5Bname%5D=we+b&search%5Btags%5D=a%2Cb&"
       "search%5Bwildcard-name%5D=%2A-prod&sort=-name",
       "", doc(wsListDoc)},
      {"ListEffectiveTagBindings", [&] { return keep(&effective)(ws->ListEffectiveTagBindings({}, "ws?1")); }, "GET",
       "workspaces/ws%3F1/effective-tag-bindings", "", doc(effectiveList)},
      {"ListRemoteStateConsumers",
       [&] {
         // Only the address is passed on, so the options have to live until the call returns; as a
         // local of the lambda they do.
         const zve::RemoteStateConsumersListOptions o{{.PageSize = 5}};
         return keep(&list)(ws->ListRemoteStateConsumers({}, "ws?1", &o));
       },
       "GET", "workspaces/ws%3F1/relationships/remote-state-consumers?page%5Bsize%5D=5", "", doc(wsListDoc)},
      {"ListTagBindings", [&] { return keep(&bindings)(ws->ListTagBindings({}, "ws?1")); }, "GET",
       "workspaces/ws%3F1/tag-bindings", "", doc(bindingList)},
      {"ListTags",
       [&] {
         zve::WorkspaceTagListOptions o;
         o.Query = "";  // given, though empty: sent
         return keep(&tags)(ws->ListTags({}, "ws?1", &o));
       },
       "GET", "workspaces/ws%3F1/relationships/tags?name=", "",
       doc(R"({"data":[{"type":"tags","id":"tag-1","attributes":{"name":"prod"}}]})")},
      {"Lock", [&] { return keep(&w)(ws->Lock({}, "ws?1", {.Reason = "deploy"})); }, "POST",
       "workspaces/ws%3F1/actions/lock", R"({"data":{"type":"","attributes":{"reason":"deploy"}}})", doc(wsDoc)},
      {"Read", [&] { return keep(&w)(ws->Read({}, "a%b", "w?1")); }, "GET", "organizations/a%25b/workspaces/w%3F1", "",
       doc(wsDoc)},
      {"ReadByID", [&] { return keep(&w)(ws->ReadByID({}, "ws?1")); }, "GET", "workspaces/ws%3F1", "", doc(wsDoc)},
      {"ReadByIDWithOptions with nothing to include",
       [&] {
         // Options are given but name nothing to include. The path must then carry no query at
         // all, the same as with null options.
         const zve::WorkspaceReadOptions o;
         return keep(&w)(ws->ReadByIDWithOptions({}, "ws?1", &o));
       },
       "GET", "workspaces/ws%3F1", "", doc(wsDoc)},
      {"ReadDataRetentionPolicy", [&] { return keep(&legacy)(ws->ReadDataRetentionPolicy({}, "ws?1")); }, "GET",
       policyLink, "",
       doc(R"({"data":{"type":"data-retention-policies","id":"drp-1","attributes":{"delete-older-than-n-days":3}}})")},
      {"ReadWithOptions",
       [&] {
         // One set of braces is for the options and one for the list of names to include.
         const zve::WorkspaceReadOptions o{{"current_run"}};
         return keep(&w)(ws->ReadWithOptions({}, "a%b", "w?1", &o));
       },
       "GET", "organizations/a%25b/workspaces/w%3F1?include=current_run", "", doc(wsDoc)},
      {"Readme", [&] { return keep(&readme)(ws->Readme({}, "ws?1")); }, "GET", "workspaces/ws%3F1?include=readme", "",
       doc(wsDoc)},
      {"RemoveTags", [&] { return ws->RemoveTags({}, "ws?1", {{share(zve::Tag{.ID = "tag-1"})}}); }, "DELETE",
       "workspaces/ws%3F1/relationships/tags", R"({"data":[{"type":"tags","id":"tag-1"}]})"},
      {"RemoveVCSConnection", [&] { return keep(&w)(ws->RemoveVCSConnection({}, "a%b", "w?1")); }, "PATCH",
       "organizations/a%25b/workspaces/w%3F1", R"({"data":{"type":"workspaces","attributes":{"vcs-repo":null}}})",
       doc(wsDoc)},
      {"RemoveVCSConnectionByID", [&] { return keep(&w)(ws->RemoveVCSConnectionByID({}, "ws?1")); }, "PATCH",
       "workspaces/ws%3F1", R"({"data":{"type":"workspaces","attributes":{"vcs-repo":null}}})", doc(wsDoc)},
      {"SafeDelete", [&] { return ws->SafeDelete({}, "a%b", "w?1"); }, "POST",
       "organizations/a%25b/workspaces/w%3F1/actions/safe-delete"},
      {"SafeDeleteByID", [&] { return ws->SafeDeleteByID({}, "ws?1"); }, "POST",
       "workspaces/ws%3F1/actions/safe-delete"},
      {"SetDataRetentionPolicy",
       [&] { return keep(&legacy)(ws->SetDataRetentionPolicy({}, "ws?1", {.DeleteOlderThanNDays = 7})); }, "PATCH",
       policyLink, R"({"data":{"type":"data-retention-policies","attributes":{"delete-older-than-n-days":7}}})",
       doc(R"({"data":{"type":"data-retention-policies","id":"drp-1","attributes":{"delete-older-than-n-days":7}}})")},
      {"SetDataRetentionPolicyDeleteOlder",
       [&] { return keep(&older)(ws->SetDataRetentionPolicyDeleteOlder({}, "ws?1", {.DeleteOlderThanNDays = 30})); },
       "POST", policyLink,
       R"({"data":{"type":"data-retention-policy-delete-olders","attributes":{"delete-older-than-n-days":30}}})",
       doc(R"({"data":{"type":"data-retention-policy-delete-olders","id":"drp-2",)"
           R"("attributes":{"delete-older-than-n-days":30}}})")},
      {"SetDataRetentionPolicyDontDelete",
       [&] { return keep(&dont)(ws->SetDataRetentionPolicyDontDelete({}, "ws?1", {})); }, "POST", policyLink,
       R"({"data":{"type":"data-retention-policy-dont-deletes"}})",
       doc(R"({"data":{"type":"data-retention-policy-dont-deletes","id":"drp-3"}})")},
      {"UnassignSSHKey", [&] { return keep(&w)(ws->UnassignSSHKey({}, "ws?1")); }, "PATCH",
       "workspaces/ws%3F1/relationships/ssh-key", R"({"data":{"type":"workspaces","attributes":{"id":null}}})",
       doc(wsDoc)},
      {"Unlock", [&] { return keep(&w)(ws->Unlock({}, "ws?1")); }, "POST", "workspaces/ws%3F1/actions/unlock", "",
       doc(wsDoc)},
      {"Update", [&] { return keep(&w)(ws->Update({}, "a%b", "w?1", update)); }, "PATCH",
       "organizations/a%25b/workspaces/w%3F1",
       R"({"data":{"type":"workspaces","attributes":{"name":"web2","setting-overwrites":{"execution-mode":true}}}})",
       doc(wsDoc)},
      {"UpdateByID", [&] { return keep(&w)(ws->UpdateByID({}, "ws?1", update)); }, "PATCH", "workspaces/ws%3F1",
       R"({"data":{"type":"workspaces","attributes":{"name":"web2","setting-overwrites":{"execution-mode":true}}}})",
       doc(wsDoc)},
  });

  // The last row that stores into w is UpdateByID, so this shows that its answer was decoded.
  EXPECT_EQ(w.ID, "ws-1");
  // Last written by ListRemoteStateConsumers, whose answer has the same shape as that of List.
  ASSERT_EQ(list.Items.size(), 1u);
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->TotalCount, 1);
  ASSERT_EQ(tags.Items.size(), 1u);
  EXPECT_EQ(tags.Items[0]->Name, "prod");
  ASSERT_EQ(bindings.size(), 1u);
  // ListTagBindings is the last writer here, after AddTagBindings; both were given the same reply.
  EXPECT_EQ(bindings[0]->Value, "prod");
  ASSERT_EQ(effective.size(), 1u);
  EXPECT_EQ(effective[0]->Links.size(), 1u);
  EXPECT_EQ(legacy.DeleteOlderThanNDays, 7);
  EXPECT_EQ(older.DeleteOlderThanNDays, 30);
  // The reply for this kind has no attributes, so the ID is the one thing that can show it was
  // decoded.
  EXPECT_EQ(dont.ID, "drp-3");
  EXPECT_EQ(readme, nullptr);  // the answer named no readme
}

// The documents whose exact bytes the service relies on: nulls that clear
// a setting, a document without a type, and remote-state consumers written
// as whole workspaces.
TEST_F(WorkspacesTest, DocumentsGoOutByteForByte) {
  auto* ws = zc->Workspaces.get();
  // Only the ID and the name are set, so the text below shows how the remaining fields of a whole
  // workspace are written when nobody filled them.
  const std::vector<std::shared_ptr<zve::Workspace>> one{share(zve::Workspace{.ID = "ws-2", .Name = "other"})};
  // Unset fields are spelled out: null for an absent nested object and for an empty plain list
  // such as tag-names, false, 0 or "" for simple values, and [] for a relation to many. A given
  // empty list in create options goes out as [] instead. A new field of Workspace that is written
  // when empty changes this text. The newline at the end belongs to the body, as it does in the
  // shorter rows.
  const std::string consumer =
      R"({"data":[{"type":"workspaces","id":"ws-2","attributes":{"actions":null,"allow-destroy-plan":false,)"
      R"("apply-duration-average":0,"assessments-enabled":false,"auto-apply":false,"auto-apply-run-trigger":false,)"
      R"("can-queue-destroy-plan":false,"description":"","environment":"",)"
      R"("execution-mode":"","file-triggers-enabled":false,"global-remote-state":false,"hyok-enabled":null,)"
      R"("inherits-project-auto-destroy":false,"locked":false,"migration-environment":"","name":"other",)"
      R"("no-code-upgrade-available":false,"operations":false,"permissions":null,"plan-duration-average":0,)"
      R"("policy-check-failures":0,"project-remote-state":false,"queue-all-runs":false,"resource-count":0,)"
      R"("run-failures":0,"setting-overwrites":null,"source":"","source-name":"","source-url":"",)"
      R"("speculative-enabled":false,"structured-run-output-enabled":false,"tag-names":null,)"
      R"("trigger-patterns":null,"trigger-prefixes":null,"vcs-repo":null,)"
      R"("working-directory":"","workspace-kpis-runs-count":0,"zorvath-version":""},)"
      R"("relationships":{"agent-pool":{"data":null},"current-run":{"data":null},)"
      R"("current-state-version":{"data":null},"effective-tag-bindings":{"data":[]},)"
      R"("hyok-data-key-for-encryption":{"data":null},"organization":{"data":null},"outputs":{"data":[]},)"
      R"("project":{"data":null},"ssh-key":{"data":null},"tag-bindings":{"data":[]},"tags":{"data":[]},)"
      R"("vars":{"data":[]}}}]})"
      "\n";
  // The route is method and path in one text. It is used twice: to script the reply, and to
  // compare with the request that arrived.
  struct Row {
    std::string what;
    std::function<errors::Error()> call;
    std::string route;
    std::string body;
  };
  // The three consumer operations send identical bytes to one path, so only the method separates
  // adding (POST), removing (DELETE) and replacing (PATCH). Lock without a reason still writes a
  // type, which is empty, and leaves out the attributes.
  const std::vector<Row> rows = {
      {"UnassignSSHKey", [&] { return errOf(ws->UnassignSSHKey({}, "ws-1")); },
       "PATCH /api/v2/workspaces/ws-1/relationships/ssh-key",
       R"({"data":{"type":"workspaces","attributes":{"id":null}}})"
       "\n"},
      {"RemoveVCSConnectionByID", [&] { return errOf(ws->RemoveVCSConnectionByID({}, "ws-1")); },
       "PATCH /api/v2/workspaces/ws-1",
       R"({"data":{"type":"workspaces","attributes":{"vcs-repo":null}}})"
       "\n"},
      {"Lock without a reason", [&] { return errOf(ws->Lock({}, "ws-1", {})); },
       "POST /api/v2/workspaces/ws-1/actions/lock",
       R"({"data":{"type":""}})"
       "\n"},
      {"AddRemoteStateConsumers", [&] { return ws->AddRemoteStateConsumers({}, "ws-1", {one}); },
       "POST /api/v2/workspaces/ws-1/relationships/remote-state-consumers", consumer},
      {"RemoveRemoteStateConsumers", [&] { return ws->RemoveRemoteStateConsumers({}, "ws-1", {one}); },
       "DELETE /api/v2/workspaces/ws-1/relationships/remote-state-consumers", consumer},
      {"UpdateRemoteStateConsumers", [&] { return ws->UpdateRemoteStateConsumers({}, "ws-1", {one}); },
       "PATCH /api/v2/workspaces/ws-1/relationships/remote-state-consumers", consumer},
  };
  for (const Row& row : rows) {
    // The reply is a workspace even for the consumer calls, which return just an error and must
    // accept it.
    answer(row.route, doc(wsDoc));
    auto err = row.call();
    EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
    auto reqs = svc->Requests();
    // Cleared after the copy is taken, so the next row starts at zero. Without this the second row
    // would find 2 requests and stop the test at the size check.
    svc->ClearRequests();
    // Stops the test when nothing was sent, since reqs[0] is read next.
    ASSERT_EQ(reqs.size(), 1u) << row.what;
    EXPECT_EQ(reqs[0].method + " " + reqs[0].target, row.route) << row.what;
    // Compares the whole text, so the order of keys, explicit nulls and the final newline count as
    // well.
    EXPECT_EQ(reqs[0].body, row.body) << row.what;
  }
}

// Each check in its place: identifiers in argument order, then the
// document's tests in the order they run, so a document failing several
// tests reports the first.
TEST_F(WorkspacesTest, ChecksRefuseBeforeSending) {
  auto* ws = zc->Workspaces.get();
  // A non-empty pattern is what conflicts with the other trigger settings. It is shared by several
  // documents below, which only read it.
  const auto regex = share(zve::VCSRepoOptions{.TagsRegex = "v.*"});
  const std::vector<std::string> some{"a"};
  using C = zve::WorkspaceCreateOptions;
  using U = zve::WorkspaceUpdateOptions;
  // Each document comes with the message it must give. A name that is absent or empty is
  // "required", while one that is given but holds a space or a slash is "invalid". An agent pool
  // needs the mode to be exactly "agent", so leaving the mode out is refused like "remote" is. The
  // trigger rows then remove one conflict at a time to show which message comes next.
  const std::vector<std::pair<C, std::string>> creates = {
      {C{}, "name is required"},
      {C{.Name = ""}, "name is required"},
      {C{.Name = "a b"}, "invalid value for name"},
      {C{.Name = "a/b"}, "invalid value for name"},
      {C{.ExecutionMode = "remote", .Name = "w", .Operations = true},
       "operations is deprecated and cannot be specified when execution mode is used"},
      {C{.AgentPoolID = "apool-1", .ExecutionMode = "remote", .Name = "w"},
       "specifying an agent pool ID requires 'agent' execution mode"},
      {C{.AgentPoolID = "apool-1", .Name = "w"}, "specifying an agent pool ID requires 'agent' execution mode"},
      {C{.ExecutionMode = "agent", .Name = "w"}, "'agent' execution mode requires an agent pool ID to be specified"},
      // All three trigger settings at once: the two lists conflict first.
      {C{.Name = "w", .TriggerPrefixes = some, .TriggerPatterns = some, .VCSRepo = regex},
       "\"TriggerPatterns\" and \"TriggerPrefixes\" cannot be populated at the same time"},
      {C{.Name = "w", .TriggerPatterns = some, .VCSRepo = regex},
       "\"TagsRegex\" and \"TriggerPatterns\" cannot be populated at the same time"},
      {C{.Name = "w", .TriggerPrefixes = some, .VCSRepo = regex},
       "\"TagsRegex\" and \"TriggerPrefixes\" cannot be populated at the same time"},
      {C{.FileTriggersEnabled = true, .Name = "w", .VCSRepo = regex},
       "\"TagsRegex\" cannot be populated when \"FileTriggersEnabled\" is true"},
  };
  // Nothing is required in an update, so an empty name counts as an invalid value here and not as
  // a missing one. The rules on operations and on the triggers give the same messages as in
  // create.
  const std::vector<std::pair<U, std::string>> updates = {
      {U{.Name = ""}, "invalid value for name"},
      {U{.Name = "a b"}, "invalid value for name"},
      {U{.ExecutionMode = "remote", .Operations = true},
       "operations is deprecated and cannot be specified when execution mode is used"},
      {U{.ExecutionMode = "agent"}, "'agent' execution mode requires an agent pool ID to be specified"},
      {U{.TriggerPrefixes = some, .TriggerPatterns = some, .VCSRepo = regex},
       "\"TriggerPatterns\" and \"TriggerPrefixes\" cannot be populated at the same time"},
      {U{.TriggerPatterns = some, .VCSRepo = regex},
       "\"TagsRegex\" and \"TriggerPatterns\" cannot be populated at the same time"},
      {U{.TriggerPrefixes = some, .VCSRepo = regex},
       "\"TagsRegex\" and \"TriggerPrefixes\" cannot be populated at the same time"},
      {U{.FileTriggersEnabled = true, .VCSRepo = regex},
       "\"TagsRegex\" cannot be populated when \"FileTriggersEnabled\" is true"},
  };
  std::vector<Refusal> refusals;
  for (const auto& [o, message] : creates) {
    // The call runs later, in RunRefusals, so each closure takes its own copy of the document; ws
    // and the other locals are caught by reference and live to the end of the test.
    refusals.push_back({"Create: " + message, [&, o = o] { return errOf(ws->Create({}, "org", o)); }, message});
  }
  for (const auto& [o, message] : updates) {
    // Organization and workspace name are good here, so the refusal can come only from the
    // document.
    refusals.push_back({"Update: " + message, [&, o = o] { return errOf(ws->Update({}, "org", "w", o)); }, message});
  }
  // A list that is given but empty. It must be told apart from a list that is absent: {} gives
  // "workspaces is required", while {none} gives "must provide at least one workspace".
  const std::vector<std::shared_ptr<zve::Workspace>> none;
  // The rows with two faults fix the order. In Create, o/x stands with a missing name and the
  // organization is reported; in Update, an empty workspace stands with an empty document name and
  // the workspace is reported.
  refusals.insert(
      refusals.end(),
      {
          {"Create: the organization before the name", [&] { return errOf(ws->Create({}, "o/x", {})); },
           "invalid value for organization"},
          {"Delete: the organization before the name", [&] { return ws->Delete({}, "o/x", ""); },
           "invalid value for organization"},
          {"Update: the workspace before the document", [&] { return errOf(ws->Update({}, "org", "", U{.Name = ""})); },
           "invalid value for workspace"},
          {"AddTagBindings: empty", [&] { return errOf(ws->AddTagBindings({}, "ws-1", {})); },
           "TagBindings are required"},
          {"AddTags: empty", [&] { return ws->AddTags({}, "ws-1", {}); },
           "must specify at least one tag by ID or name"},
          {"AddTags: a tag with neither",
           [&] {
             // The first tag is good and the second has neither ID nor name, so a check that
             // stopped after the first tag would let this through.
             return ws->AddTags({}, "ws-1", {{share(zve::Tag{.Name = "a"}), share(zve::Tag{})}});
           },
           "must specify at least one tag by ID or name"},
          {"RemoveTags: empty", [&] { return ws->RemoveTags({}, "ws-1", {}); },
           "must specify at least one tag by ID or name"},
          {"AddRemoteStateConsumers: absent", [&] { return ws->AddRemoteStateConsumers({}, "ws-1", {}); },
           "workspaces is required"},
          {"AddRemoteStateConsumers: empty", [&] { return ws->AddRemoteStateConsumers({}, "ws-1", {none}); },
           "must provide at least one workspace"},
          {"RemoveRemoteStateConsumers: absent", [&] { return ws->RemoveRemoteStateConsumers({}, "ws-1", {}); },
           "workspaces is required"},
          {"RemoveRemoteStateConsumers: empty", [&] { return ws->RemoveRemoteStateConsumers({}, "ws-1", {none}); },
           "must provide at least one workspace"},
          {"UpdateRemoteStateConsumers: absent", [&] { return ws->UpdateRemoteStateConsumers({}, "ws-1", {}); },
           "workspaces is required"},
          {"UpdateRemoteStateConsumers: empty", [&] { return ws->UpdateRemoteStateConsumers({}, "ws-1", {none}); },
           "must provide at least one workspace"},
          {"AssignSSHKey: absent", [&] { return errOf(ws->AssignSSHKey({}, "ws-1", {})); }, "SSH key ID is required"},
          {"AssignSSHKey: empty", [&] { return errOf(ws->AssignSSHKey({}, "ws-1", {.SSHKeyID = ""})); },
           "SSH key ID is required"},
          {"AssignSSHKey: a slash", [&] { return errOf(ws->AssignSSHKey({}, "ws-1", {.SSHKeyID = "k/1"})); },
           "invalid value for SSH key ID"},
      });
  // Runs the rows from both loops together with the ones written out above.
  RunRefusals(refusals);

  // AddTagBindings refused hands back an empty list.
  auto added = ws->AddTagBindings({}, "ws-1", {});
  EXPECT_FALSE(added.ok());
}

// Documents at the edge of a test pass it: an empty tag pattern is no
// pattern, and update lets an agent pool go with any execution mode.
TEST(WorkspaceDocuments, DocumentsAtTheEdgePass) {
  // The shortest list that counts as populated; in the tests above the same value causes the
  // conflicts.
  const std::vector<std::string> some{"a"};
  // With "v.*" in place of the empty text, the first document would be refused for using TagsRegex
  // together with TriggerPatterns.
  const auto emptyRegex = std::make_shared<zve::VCSRepoOptions>(zve::VCSRepoOptions{.TagsRegex = ""});
  // valid() is called directly, so no client or request is involved. The errors are worked out
  // while this table is being built, and the loop below only reports them. The create with two
  // trigger lists passes because one of them is empty: only lists with something in them conflict.
  const std::vector<std::pair<std::string, errors::Error>> checks = {
      {"create with an empty tag pattern",
       zve::WorkspaceCreateOptions{
           .FileTriggersEnabled = true, .Name = "w", .TriggerPatterns = some, .VCSRepo = emptyRegex}
           .valid()},
      {"create in agent mode with a pool",
       zve::WorkspaceCreateOptions{.AgentPoolID = "apool-1", .ExecutionMode = "agent", .Name = "w"}.valid()},
      {"create with empty trigger lists",
       zve::WorkspaceCreateOptions{.Name = "w", .TriggerPrefixes = std::vector<std::string>{}, .TriggerPatterns = some}
           .valid()},
      {"update with a pool in remote mode",
       zve::WorkspaceUpdateOptions{.AgentPoolID = "apool-1", .ExecutionMode = "remote"}.valid()},
      {"update without a name", zve::WorkspaceUpdateOptions{}.valid()},
      {"update with an empty tag pattern",
       zve::WorkspaceUpdateOptions{.TriggerPrefixes = some, .VCSRepo = emptyRegex}.valid()},
  };
  for (const auto& [what, err] : checks) EXPECT_TRUE(err.ok()) << what << ": " << err.Text();
}

// Identifiers that would leave their place in the path are refused by
// every operation that takes them, before anything is sent.
TEST_F(WorkspacesTest, BadIdentifiersAreRefusedByEveryOperation) {
  auto* ws = zc->Workspaces.get();
  using ByID = std::function<errors::Error(const std::string&)>;
  // Documents are left empty and options null. For AddTags, AddTagBindings, AssignSSHKey and the
  // consumer calls the empty document would be refused by itself, so getting the message about the
  // workspace ID also proves that the ID is checked first.
  const std::vector<std::pair<std::string, ByID>> byID = {
      {"AddRemoteStateConsumers", [&](auto& id) { return ws->AddRemoteStateConsumers({}, id, {}); }},
      {"AddTagBindings", [&](auto& id) { return errOf(ws->AddTagBindings({}, id, {})); }},
      {"AddTags", [&](auto& id) { return ws->AddTags({}, id, {}); }},
      {"AssignSSHKey", [&](auto& id) { return errOf(ws->AssignSSHKey({}, id, {})); }},
      {"DeleteAllTagBindings", [&](auto& id) { return ws->DeleteAllTagBindings({}, id); }},
      {"DeleteByID", [&](auto& id) { return ws->DeleteByID({}, id); }},
      {"DeleteDataRetentionPolicy", [&](auto& id) { return ws->DeleteDataRetentionPolicy({}, id); }},
      {"ForceUnlock", [&](auto& id) { return errOf(ws->ForceUnlock({}, id)); }},
      {"ListEffectiveTagBindings", [&](auto& id) { return errOf(ws->ListEffectiveTagBindings({}, id)); }},
      {"ListRemoteStateConsumers", [&](auto& id) { return errOf(ws->ListRemoteStateConsumers({}, id, nullptr)); }},
      {"ListTagBindings", [&](auto& id) { return errOf(ws->ListTagBindings({}, id)); }},
      {"ListTags", [&](auto& id) { return errOf(ws->ListTags({}, id, nullptr)); }},
      {"Lock", [&](auto& id) { return errOf(ws->Lock({}, id, {})); }},
      {"ReadByID", [&](auto& id) { return errOf(ws->ReadByID({}, id)); }},
      {"ReadByIDWithOptions", [&](auto& id) { return errOf(ws->ReadByIDWithOptions({}, id, nullptr)); }},
      {"ReadDataRetentionPolicy", [&](auto& id) { return errOf(ws->ReadDataRetentionPolicy({}, id)); }},
      {"ReadDataRetentionPolicyChoice", [&](auto& id) { return errOf(ws->ReadDataRetentionPolicyChoice({}, id)); }},
      {"Readme", [&](auto& id) { return errOf(ws->Readme({}, id)); }},
      {"RemoveRemoteStateConsumers", [&](auto& id) { return ws->RemoveRemoteStateConsumers({}, id, {}); }},
      {"RemoveTags", [&](auto& id) { return ws->RemoveTags({}, id, {}); }},
      {"RemoveVCSConnectionByID", [&](auto& id) { return errOf(ws->RemoveVCSConnectionByID({}, id)); }},
      {"SafeDeleteByID", [&](auto& id) { return ws->SafeDeleteByID({}, id); }},
      {"SetDataRetentionPolicy", [&](auto& id) { return errOf(ws->SetDataRetentionPolicy({}, id, {})); }},
      {"SetDataRetentionPolicyDeleteOlder",
       [&](auto& id) { return errOf(ws->SetDataRetentionPolicyDeleteOlder({}, id, {})); }},
      {"SetDataRetentionPolicyDontDelete",
       [&](auto& id) { return errOf(ws->SetDataRetentionPolicyDontDelete({}, id, {})); }},
      {"UnassignSSHKey", [&](auto& id) { return errOf(ws->UnassignSSHKey({}, id)); }},
      {"Unlock", [&](auto& id) { return errOf(ws->Unlock({}, id)); }},
      {"UpdateByID", [&](auto& id) { return errOf(ws->UpdateByID({}, id, {})); }},
      {"UpdateRemoteStateConsumers", [&](auto& id) { return ws->UpdateRemoteStateConsumers({}, id, {}); }},
  };
  using ByName = std::function<errors::Error(const std::string&, const std::string&)>;
  // These take an organization and a name. Each of the two is spoiled in turn below while the
  // other stays good, so the message tells which one was looked at.
  const std::vector<std::pair<std::string, ByName>> byName = {
      {"Delete", [&](auto& o, auto& n) { return ws->Delete({}, o, n); }},
      {"Read", [&](auto& o, auto& n) { return errOf(ws->Read({}, o, n)); }},
      {"ReadWithOptions", [&](auto& o, auto& n) { return errOf(ws->ReadWithOptions({}, o, n, nullptr)); }},
      {"RemoveVCSConnection", [&](auto& o, auto& n) { return errOf(ws->RemoveVCSConnection({}, o, n)); }},
      {"SafeDelete", [&](auto& o, auto& n) { return ws->SafeDelete({}, o, n); }},
      {"Update", [&](auto& o, auto& n) { return errOf(ws->Update({}, o, n, {})); }},
  };
  // Empty text, a slash, a space, a tab, a newline and the two dot segments. Characters that can
  // be escaped, like the ? in ws?1 or the % in a%b, are accepted elsewhere in these tests and do
  // not belong in this list.
  const std::vector<std::string> bad = {"", "a/b", "a b", "a\tb", "a\nb", ".", ".."};
  // Each bad identifier adds 29 rows by ID, 12 by name (6 operations, 2 places) and one each for
  // Create and List. That is 43 rows for each of the 7 identifiers, 301 in total.
  std::vector<Refusal> refusals;
  for (const std::string& id : bad) {
    // The parentheses keep the empty identifier visible in a label, as in "AddTags()".
    const std::string shown = "(" + id + ")";
    for (const auto& op : byID) {
      // Refers to the function stored in byID, which outlives the refusals, so the closure may
      // hold it by reference after this pass of the loop has ended.
      const ByID& call = op.second;
      refusals.push_back({op.first + shown, [&call, id] { return call(id); }, "invalid value for workspace ID"});
    }
    for (const auto& op : byName) {
      const ByName& call = op.second;
      // The name "w" is good, so only the organization can be at fault; the next row turns this
      // around.
      refusals.push_back(
          {op.first + " org" + shown, [&call, id] { return call(id, "w"); }, "invalid value for organization"});
      refusals.push_back(
          {op.first + " name" + shown, [&call, id] { return call("org", id); }, "invalid value for workspace"});
    }
    // Create and List take an organization and no workspace, so they fit neither table. The
    // document of Create has a good name to keep its own check quiet.
    refusals.push_back({"Create" + shown, [&, id] { return errOf(ws->Create({}, id, {.Name = "w"})); },
                        "invalid value for organization"});
    refusals.push_back(
        {"List" + shown, [&, id] { return errOf(ws->List({}, id, nullptr)); }, "invalid value for organization"});
  }
  RunRefusals(refusals);
}

// The stack client's road: one workspace with its current run included.
TEST_F(WorkspacesTest, ReadByIDWithOptionsIncludesTheCurrentRun) {
  // The workspace only refers to run-1 by type and ID; the run's status stands in the included
  // part. That is what makes the status check at the end worth having.
  answer("GET /api/v2/workspaces/ws-1",
         doc(R"({"data":{"type":"workspaces","id":"ws-1","attributes":{"name":"w","locked":true,)"
             R"("permissions":{"can-read-state-versions":true,"can-read-variable":true}},)"
             R"("relationships":{"current-run":{"data":{"type":"runs","id":"run-1"}}}},)"
             R"("included":[{"type":"runs","id":"run-1","attributes":{"status":"planned_and_finished"}}]})"));
  const zve::WorkspaceReadOptions o{{"current_run"}};
  auto w = zc->Workspaces->ReadByIDWithOptions({}, "ws-1", &o);
  ASSERT_TRUE(w.ok()) << w.error().Text();
  // The name to include goes out as it was given, with its underscore.
  expectSent("ReadByIDWithOptions", "GET", "workspaces/ws-1?include=current_run");
  EXPECT_EQ(w->Name, "w");
  EXPECT_TRUE(w->Locked);
  // Permissions is a pointer and may be null when the answer has none, so it has to be tested
  // before its flags are read.
  ASSERT_NE(w->Permissions, nullptr);
  EXPECT_TRUE(w->Permissions->CanReadStateVersions);
  EXPECT_TRUE(w->Permissions->CanReadVariable);
  ASSERT_NE(w->CurrentRun, nullptr);
  EXPECT_EQ(w->CurrentRun->ID, "run-1");
  // This value appears only in the included record, so the relation must have been joined with it
  // by type and ID; the bare reference would give just the ID.
  EXPECT_EQ(w->CurrentRun->Status.String(), "planned_and_finished");
}

// The reads of one workspace turn the averages' milliseconds into spans;
// every other result keeps the count as the service sent it.
TEST_F(WorkspacesTest, DurationAveragesAreMillisecondsOnlyAfterAReadOfOne) {
  // The same two numbers go into four answers, so any difference between the results comes from
  // the operation and not from the data.
  const std::string attrs = R"("attributes":{"apply-duration-average":1500,"plan-duration-average":250})";
  answer("GET /api/v2/workspaces/ws-1", doc(R"({"data":{"type":"workspaces","id":"ws-1",)" + attrs + "}}"));
  answer("GET /api/v2/organizations/org/workspaces/w",
         doc(R"({"data":{"type":"workspaces","id":"ws-1",)" + attrs + "}}"));
  answer("GET /api/v2/organizations/org/workspaces",
         doc(R"({"data":[{"type":"workspaces","id":"ws-1",)" + attrs + "}]}"));
  answer("POST /api/v2/workspaces/ws-1/actions/lock",
         doc(R"({"data":{"type":"workspaces","id":"ws-1",)" + attrs + "}}"));

  auto byID = zc->Workspaces->ReadByID({}, "ws-1");
  ASSERT_TRUE(byID.ok()) << byID.error().Text();
  // The decoded number is multiplied by 1,000,000, the nanoseconds in a millisecond: 1500 becomes
  // 1,500,000,000 ns, or 1.5 seconds.
  EXPECT_EQ(byID->ApplyDurationAverage, 1500ms);
  EXPECT_EQ(byID->PlanDurationAverage, 250ms);
  auto byName = zc->Workspaces->Read({}, "org", "w");
  ASSERT_TRUE(byName.ok()) << byName.error().Text();
  // The read by organization and name has to convert as well as the read by ID.
  EXPECT_EQ(byName->ApplyDurationAverage, 1500ms);

  auto list = zc->Workspaces->List({}, "org", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 1u);
  // The same 1500 here means 1500 ns, a millionth of what the single read gives. Code that
  // compares an item of a list with a workspace read alone must allow for this factor.
  EXPECT_EQ(list->Items[0]->ApplyDurationAverage, 1500ns);
  auto locked = zc->Workspaces->Lock({}, "ws-1", {});
  ASSERT_TRUE(locked.ok()) << locked.error().Text();
  // Lock answers with one workspace too, yet the number stays as sent; it is the read operations
  // that convert, not the decoding of a single record.
  EXPECT_EQ(locked->PlanDurationAverage, 250ns);
}

// A count of milliseconds too large for a span wraps as a 64-bit product.
TEST_F(WorkspacesTest, DurationProductWrapsOnSixtyFourBits) {
  // 9223372036855 ms is 224192 ns past the largest span.
  answer("GET /api/v2/workspaces/ws-1",
         doc(R"({"data":{"type":"workspaces","id":"ws-1","attributes":{"apply-duration-average":9223372036855,)"
             R"("plan-duration-average":-2}}})"));
  // Decoding itself must succeed: the number fits into 64 bits, and only the product with
  // 1,000,000 does not.
  auto w = zc->Workspaces->ReadByID({}, "ws-1");
  ASSERT_TRUE(w.ok()) << w.error().Text();
  // The product is 9,223,372,036,855,000,000, which equals 2^63 + 224,192. Taken modulo 2^64 as a
  // signed number, 2^63 is the minimum, so the result is the minimum plus 224,192 and the average
  // comes out negative.
  EXPECT_EQ(w->ApplyDurationAverage.count(), std::numeric_limits<int64_t>::min() + 224192);
  // A negative count needs no special case: -2 becomes -2,000,000 ns.
  EXPECT_EQ(w->PlanDurationAverage, -2ms);
}

// The readme arrives inside the workspace answer, as a relation with its text in the included
// part, so a single request is enough.
TEST_F(WorkspacesTest, ReadmeReadsTheIncludedMarkdown) {
  answer("GET /api/v2/workspaces/ws-1",
         doc(R"({"data":{"type":"workspaces","id":"ws-1","relationships":{"readme":{"data":)"
             R"({"type":"workspace-readme","id":"wsr-1"}}}},"included":[{"type":"workspace-readme","id":"wsr-1",)"
             R"("attributes":{"raw-markdown":"# Web\n\nthe front end"}}]})"));
  auto r = zc->Workspaces->Readme({}, "ws-1");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  expectSent("Readme", "GET", "workspaces/ws-1?include=readme");
  // The result holds a pointer. Null without an error means that the workspace has no readme, as
  // the big table shows, so the pointer is tested apart from the result.
  ASSERT_NE(*r, nullptr);
  // The first star opens the result and the second the pointer, giving the reader itself.
  auto text = io::ReadAll(**r);
  ASSERT_TRUE(text.ok());
  // The \n in the JSON text are escapes that the decoder turns into real line breaks; the Markdown
  // is otherwise unchanged.
  EXPECT_EQ(*text, "# Web\n\nthe front end");
}

// Unlock rewrites the refusal of a pending state version; every other
// error, the request core's lock conflicts included, comes back unchanged.
TEST_F(WorkspacesTest, UnlockFailures) {
  // The 409 answers differ only in their text, and that text decides the error: locked by a run,
  // locked by a user, or already unlocked. Of the two 422 answers, the one about a pending state
  // version gets its own message, while the other keeps its messages, joined by a line break.
  const std::vector<std::pair<fakezve::Reply, std::string>> rows = {
      {fakezve::ErrorDocument(409, {"Workspace ws-1 is locked by Run run-1"}),
       "unable to unlock workspace locked by run"},
      {fakezve::ErrorDocument(409, {"Workspace ws-1 is locked by User u"}),
       "unable to unlock workspace locked by user"},
      {fakezve::ErrorDocument(409, {"already unlocked"}), "workspace already unlocked"},
      {fakezve::ErrorDocument(422, {"Unable to unlock: latest state version is still pending"}),
       "unable to unlock workspace while state version upload is still pending"},
      {fakezve::ErrorDocument(422, {"Invalid", "no"}), "Invalid\nno"},
      {fakezve::Status(404), "resource not found"},
  };
  for (const auto& [reply, message] : rows) {
    // Each pass scripts the same route again, and the newest reply is the one that counts.
    answer("POST /api/v2/workspaces/ws-1/actions/unlock", reply);
    auto w = zc->Workspaces->Unlock({}, "ws-1");
    // Success is turned into the text "<ok>", so an unlock that wrongly succeeds shows up as an
    // ordinary mismatch and error() is not called on a good result.
    EXPECT_EQ(w.ok() ? "<ok>" : w.error().Text(), message);
  }
}

// Follows the policy through three operations: the choice read, which asks for the workspace first
// and then for the link, the plain workspace read, and the older policy read, which goes straight
// to the link.
TEST_F(WorkspacesTest, DataRetentionPolicyReads) {
  const std::string link = "/api/v2/workspaces/ws-1/relationships/data-retention-policy";
  // Builds the workspace answer around a policy reference. An empty argument leaves out the
  // relationships object altogether, which stands for a workspace without a policy.
  const auto owner = [](const std::string& policy) {
    std::string rel = policy.empty() ? "" : R"(,"relationships":{"data-retention-policy":{"data":)" + policy + "}}";
    return doc(R"({"data":{"type":"workspaces","id":"ws-1","attributes":{"name":"w"})" + rel + "}}");
  };
  // A reference has only a type and an ID. The 30 days appear in olderDoc alone, so seeing them in
  // the choice proves that the link was read.
  const std::string olderRef = R"({"type":"data-retention-policy-delete-olders","id":"drp-2"})";
  const std::string olderDoc =
      R"({"data":{"type":"data-retention-policy-delete-olders","id":"drp-2",)"
      R"("attributes":{"delete-older-than-n-days":30}}})";

  // No policy: one request, no choice, no error.
  answer("GET /api/v2/workspaces/ws-1", owner(""));
  auto none = zc->Workspaces->ReadDataRetentionPolicyChoice({}, "ws-1");
  ASSERT_TRUE(none.ok()) << none.error().Text();
  // Null is the answer for "no policy", so callers have to test the pointer even when the read
  // succeeded.
  EXPECT_EQ(*none, nullptr);
  // The link must not be asked when the workspace names no policy; no reply has been scripted for
  // it at this point.
  EXPECT_EQ(svc->Requests().size(), 1u);
  // Without this, the count of the next read would come to 3 instead of 2.
  svc->ClearRequests();

  // A policy: the owner, then the link, decoded as the kind the owner named.
  answer("GET /api/v2/workspaces/ws-1", owner(olderRef));
  answer("GET " + link, doc(olderDoc));
  auto choice = zc->Workspaces->ReadDataRetentionPolicyChoice({}, "ws-1");
  ASSERT_TRUE(choice.ok()) << choice.error().Text();
  ASSERT_NE(*choice, nullptr);
  ASSERT_NE((*choice)->DataRetentionPolicyDeleteOlder, nullptr);
  EXPECT_EQ((*choice)->DataRetentionPolicyDeleteOlder->DeleteOlderThanNDays, 30);
  // The choice has one member for each kind, and only the one matching the type that was sent is
  // set.
  EXPECT_EQ((*choice)->DataRetentionPolicy, nullptr);
  auto reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The workspace comes first because its reference tells which kind the link holds; the second
  // request then fetches the content.
  EXPECT_EQ(reqs[1].target, link);
  svc->ClearRequests();

  // The read of the owner fills the older form from the choice.
  auto w = zc->Workspaces->ReadByID({}, "ws-1");
  ASSERT_TRUE(w.ok()) << w.error().Text();
  // The answer named a delete-older policy, which has an older form, so the older field is filled
  // too. The dont-delete kind has none and leaves it null, as the golden answer shows.
  ASSERT_NE(w->DataRetentionPolicy, nullptr);
  EXPECT_EQ(w->DataRetentionPolicy->ID, "drp-2");

  // The older read cannot show a newer kind; other failures pass unchanged.
  const std::vector<std::pair<fakezve::Reply, std::string>> legacy = {
      {doc(olderDoc), "error reading deprecated DataRetentionPolicy, use ReadDataRetentionPolicyChoice instead"},
      {doc(R"({"data":{"type":"data-retention-policy-dont-deletes","id":"drp-3"}})"),
       "error reading deprecated DataRetentionPolicy, use ReadDataRetentionPolicyChoice instead"},
      {doc(R"({"data":{"type":"data-retention-policies","id":"drp-1","attributes":{"delete-older-than-n-days":3}}})"),
       "<ok>"},
      {fakezve::Status(404), "resource not found"},
  };
  for (const auto& [reply, message] : legacy) {
    // Only the link is scripted anew, because the older read does not look at the workspace first.
    answer("GET " + link, reply);
    auto p = zc->Workspaces->ReadDataRetentionPolicy({}, "ws-1");
    // The two newer kinds give an error that points to the choice read, the older kind succeeds,
    // and a 404 keeps its usual text.
    EXPECT_EQ(p.ok() ? "<ok>" : p.error().Text(), message);
  }
}

// One answer that holds each shape a workspace can take: nested records,
// a polymorphic locker and policy, included outputs, three-state times.
TEST_F(WorkspacesTest, GoldenWorkspaceAnswer) {
  // Some relations are bare references and some have details in the included part. Project and
  // configuration version carry just an ID, while the outputs and the user get their attributes
  // from the included records.
  const std::string golden =
      R"({"data":{"type":"workspaces","id":"ws-1","attributes":{)"
      R"("name":"web","actions":{"is-destroyable":true},"auto-apply":true,"auto-destroy-at":"2025-03-04T05:06:07Z",)"
      R"("auto-destroy-activity-duration":null,"created-at":"2024-01-02T03:04:05Z","execution-mode":"agent",)"
      R"("locked":true,"source":"zve-ui","trigger-prefixes":["a/","b/"],"resource-count":12,)"
      R"("workspace-kpis-runs-count":40,"tag-names":["prod"],"hyok-enabled":false,)"
      R"("permissions":{"can-destroy":true,"can-queue-run":true,"can-update-variable":true},)"
      R"("setting-overwrites":{"execution-mode":true},)"
      R"("vcs-repo":{"identifier":"o/r","branch":"main","ingress-submodules":true,"tags-regex":"v.*"}},)"
      R"("relationships":{"organization":{"data":{"type":"organizations","id":"org"}},)"
      R"("project":{"data":{"type":"projects","id":"prj-1"}},)"
      R"("locked-by":{"data":{"type":"users","id":"user-1"}},)"
      R"("data-retention-policy":{"data":{"type":"data-retention-policy-dont-deletes","id":"drp-3"}},)"
      R"("outputs":{"data":[{"type":"workspace-outputs","id":"wsout-1"},{"type":"workspace-outputs","id":"wsout-2"}]},)"
      R"("current-configuration-version":{"data":{"type":"configuration-versions","id":"cv-1"}}},)"
      R"("links":{"self":"/api/v2/organizations/org/workspaces/web"}},)"
      R"("included":[{"type":"workspace-outputs","id":"wsout-1","attributes":{"name":"url","sensitive":false,)"
      R"("output-type":"string","value":"https://x"}},{"type":"workspace-outputs","id":"wsout-2",)"
      R"("attributes":{"name":"ports","sensitive":true,"output-type":"list","value":[80,443]}},)"
      R"({"type":"users","id":"user-1","attributes":{"username":"ana"}}]})";
  answer("GET /api/v2/workspaces/ws-1", doc(golden));
  auto w = zc->Workspaces->ReadByID({}, "ws-1");
  ASSERT_TRUE(w.ok()) << w.error().Text();
  EXPECT_EQ(w->Name, "web");
  ASSERT_NE(w->Actions, nullptr);
  EXPECT_TRUE(w->Actions->IsDestroyable);
  EXPECT_TRUE(w->AutoApply);
  // Get returns a result because the field can also be unset or null; the value may be used only
  // after ok().
  auto at = w->AutoDestroyAt.Get();
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(at->String(), "2025-03-04T05:06:07Z");
  // The codec reads a null attribute as one not sent.
  EXPECT_FALSE(w->AutoDestroyActivityDuration.IsSpecified());
  EXPECT_EQ(w->Source.String(), "zve-ui");
  EXPECT_EQ(w->TriggerPrefixes, (std::vector<std::string>{"a/", "b/"}));
  EXPECT_EQ(w->ResourceCount, 12);
  // The field name differs from the wire name here: the number is sent as
  // workspace-kpis-runs-count.
  EXPECT_EQ(w->RunsCount, 40);
  // False was sent, so the optional must hold a value and that value must be false; one check
  // alone would miss the difference between false and absent.
  ASSERT_TRUE(w->HYOKEnabled.has_value());
  EXPECT_FALSE(*w->HYOKEnabled);
  ASSERT_NE(w->Permissions, nullptr);
  EXPECT_TRUE(w->Permissions->CanDestroy);
  EXPECT_TRUE(w->Permissions->CanQueueRun);
  // A plain flag cannot tell "not sent" from "no": can-lock is missing from the answer and reads
  // as false.
  EXPECT_FALSE(w->Permissions->CanLock);
  EXPECT_FALSE(w->Permissions->CanForceDelete.has_value());  // not sent: absent, not false
  ASSERT_NE(w->SettingOverwrites, nullptr);
  EXPECT_EQ(w->SettingOverwrites->ExecutionMode, true);
  // Only execution-mode was sent within this object, so its other setting stays absent.
  EXPECT_FALSE(w->SettingOverwrites->AgentPool.has_value());
  ASSERT_NE(w->VCSRepo, nullptr);
  EXPECT_EQ(w->VCSRepo->TagsRegex, "v.*");
  EXPECT_TRUE(w->VCSRepo->IngressSubmodules);
  ASSERT_NE(w->Organization, nullptr);
  // The ID of an organization is its name, so the "org" of the reference lands in Name.
  EXPECT_EQ(w->Organization->Name, "org");
  ASSERT_NE(w->LockedBy, nullptr);
  ASSERT_NE(w->LockedBy->User, nullptr);
  // The reference gives just user-1; the user name comes from the included record.
  EXPECT_EQ(w->LockedBy->User->Username, "ana");
  // The locker is a choice between kinds, and the members for the other kinds stay null.
  EXPECT_EQ(w->LockedBy->Run, nullptr);
  ASSERT_NE(w->DataRetentionPolicyChoice, nullptr);
  EXPECT_NE(w->DataRetentionPolicyChoice->DataRetentionPolicyDontDelete, nullptr);
  EXPECT_EQ(w->DataRetentionPolicy, nullptr);  // keeping everything has no older form
  ASSERT_EQ(w->Outputs.size(), 2u);
  // Outputs keep their values as JSON, so a text and a list can stand side by side without being
  // converted to one type.
  EXPECT_EQ(w->Outputs[0]->Value, json::Value("https://x"));
  EXPECT_EQ(w->Outputs[1]->Type, "list");
  EXPECT_TRUE(w->Outputs[1]->Sensitive);
  EXPECT_TRUE(w->Outputs[1]->Value.is_array());
  // Sent as a bare reference with nothing included, so the record exists but only its ID is
  // filled.
  ASSERT_NE(w->CurrentConfigurationVersion, nullptr);
  EXPECT_EQ(w->CurrentConfigurationVersion->ID, "cv-1");
  EXPECT_EQ(w->Links.size(), 1u);
  // A relation the answer does not mention gives a null pointer when it points to one record and
  // an empty list when it points to many.
  EXPECT_EQ(w->AgentPool, nullptr);
  EXPECT_TRUE(w->Variables.empty());

  // The variants: no permissions at all; each kind of locker; no
  // auto-destroy time at all.
  struct Variant {
    // Each variant gives the attributes as JSON text, an optional locker reference and a check for
    // the decoded workspace. An empty lockedBy means that the relation is left out.
    std::string what;
    std::string attributes;
    std::string lockedBy;
    std::function<void(const zve::Workspace&)> check;
  };
  // The checks use only their argument and catch nothing. A variant lists just the attributes it
  // is about, since the decoder accepts a workspace with the rest missing.
  const std::vector<Variant> variants = {
      {"no permissions", R"({"name":"w"})", "",
       [](const zve::Workspace& v) {
         EXPECT_EQ(v.Permissions, nullptr);
         EXPECT_FALSE(v.AutoDestroyAt.IsSpecified());
         EXPECT_EQ(v.LockedBy, nullptr);
       }},
      {"force delete sent", R"({"permissions":{"can-force-delete":false},"auto-destroy-at":null})", "",
       [](const zve::Workspace& v) {
         ASSERT_NE(v.Permissions, nullptr);
         // False was sent this time, so the optional holds false. In the golden answer the same
         // permission was missing and the optional was empty.
         EXPECT_EQ(v.Permissions->CanForceDelete, false);
         // A null time reads back as unspecified, so an answer cannot show whether the time was
         // null or missing.
         EXPECT_FALSE(v.AutoDestroyAt.IsSpecified());
       }},
      {"locked by a run", R"({"locked":true})", R"({"type":"runs","id":"run-1"})",
       [](const zve::Workspace& v) {
         ASSERT_NE(v.LockedBy, nullptr);
         ASSERT_NE(v.LockedBy->Run, nullptr);
         EXPECT_EQ(v.LockedBy->Run->ID, "run-1");
         EXPECT_EQ(v.LockedBy->User, nullptr);
       }},
      {"locked by a team", R"({"locked":true})", R"({"type":"teams","id":"team-1"})",
       [](const zve::Workspace& v) {
         ASSERT_NE(v.LockedBy, nullptr);
         ASSERT_NE(v.LockedBy->Team, nullptr);
         EXPECT_EQ(v.LockedBy->Team->ID, "team-1");
       }},
      {"locked by an unknown kind", R"({"locked":true})", R"({"type":"robots","id":"r-1"})",
       [](const zve::Workspace& v) {
         // A type the client does not know still gives a locker object, with Run, User and Team
         // null. Code that finds LockedBy set must therefore not assume that one of the three is
         // there.
         ASSERT_NE(v.LockedBy, nullptr);
         EXPECT_EQ(v.LockedBy->Run, nullptr);
         EXPECT_EQ(v.LockedBy->User, nullptr);
         EXPECT_EQ(v.LockedBy->Team, nullptr);
       }},
  };
  for (const Variant& v : variants) {
    // Adds the relationships object only when the variant has a locker, so that the first two
    // really test a missing relation.
    std::string rel = v.lockedBy.empty() ? "" : R"(,"relationships":{"locked-by":{"data":)" + v.lockedBy + "}}";
    answer("GET /api/v2/workspaces/ws-2",
           doc(R"({"data":{"type":"workspaces","id":"ws-2","attributes":)" + v.attributes + rel + "}}"));
    auto got = zc->Workspaces->ReadByID({}, "ws-2");
    ASSERT_TRUE(got.ok()) << v.what << ": " << got.error().Text();
    // Adds the variant's name to failures raised inside check, whose own expectations do not say
    // which row they belong to.
    SCOPED_TRACE(v.what);
    // A fatal assertion inside check leaves only the lambda, so the remaining variants are still
    // run.
    v.check(*got);
  }
}

// Failed answers give an error and no workspace.
TEST_F(WorkspacesTest, FailedAnswersGiveNoWorkspace) {
  // One failing answer for each row, from HTTP errors through broken bodies to a lost connection.
  struct Row {
    std::string what;
    fakezve::Reply reply;
    std::string message;  // empty: any error
  };
  // A 503 without an error document gives the status line, not the body "down". Messages of an
  // error document are joined by one line break, and blank lines inside a message are kept. The
  // project answer is well formed but of another type, and must be refused rather than decoded
  // into a half-empty workspace.
  const std::vector<Row> rows = {
      {"unauthorized", fakezve::Status(401), "unauthorized"},
      {"not found", fakezve::Status(404), "resource not found"},
      {"server error without messages", fakezve::Status(503, "down"), "503 Service Unavailable"},
      {"error document", fakezve::ErrorDocument(422, {"Name has already been taken", "Bad\n\nreally"}),
       "Name has already been taken\nBad\n\nreally"},
      {"truncated body", fakezve::CutBody(R"({"data":{"type":"workspaces","id":"ws-1","attr)", 400), ""},
      {"another type", doc(R"({"data":{"type":"projects","id":"prj-1"}})"),
       "Trying to Unmarshal an object of type \"projects\", but \"workspaces\" does not match"},
      {"connection reset", fakezve::Reset(), ""},
  };
  for (const Row& row : rows) {
    answer("GET /api/v2/workspaces/ws-1", row.reply);
    auto w = zc->Workspaces->ReadByID({}, "ws-1");
    // error() is read next, which makes sense only for a failed result, so a success ends the test
    // here.
    ASSERT_FALSE(w.ok()) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(w.error().Text(), row.message) << row.what;
    }
  }
}

// The auto-destroy time goes out in its three states: left out, null
// (clearing it) and a time.
TEST_F(WorkspacesTest, AutoDestroyAtIsWrittenInThreeStates) {
  // The first document stays untouched; the other two are set below, one to null and one to a
  // time.
  zve::WorkspaceUpdateOptions unspecified, null, set;
  // Null is a state of its own: it must be written as null, whereas the untouched field is left
  // out.
  null.AutoDestroyAt.SetNull();
  // The last argument is the offset in seconds, here one hour ahead of UTC. The local 05:06:07
  // must therefore go out as 04:06:07Z, which shows that the time is converted and not just
  // labelled.
  set.AutoDestroyAt.Set(moment::Time::Date(2025, 3, 4, 5, 6, 7, 0, 3600));
  // The second three-state field, set along with the time to show that both are written in one
  // document.
  set.AutoDestroyActivityDuration.Set("14d");
  // The untouched document must not even hold an attributes object; sending the time as null there
  // would clear a setting the caller did not mention.
  RunRows({
      {"unspecified", [&] { return errOf(zc->Workspaces->UpdateByID({}, "ws-1", unspecified)); }, "PATCH",
       "workspaces/ws-1", R"({"data":{"type":"workspaces"}})", doc(wsDoc)},
      {"null", [&] { return errOf(zc->Workspaces->UpdateByID({}, "ws-1", null)); }, "PATCH", "workspaces/ws-1",
       R"({"data":{"type":"workspaces","attributes":{"auto-destroy-at":null}}})", doc(wsDoc)},
      {"a time, in UTC", [&] { return errOf(zc->Workspaces->UpdateByID({}, "ws-1", set)); }, "PATCH", "workspaces/ws-1",
       R"({"data":{"type":"workspaces","attributes":{"auto-destroy-activity-duration":"14d",)"
       R"("auto-destroy-at":"2025-03-04T04:06:07Z"}}})",
       doc(wsDoc)},
  });
}

// UpdateByID sends the document that Update refuses: only Update checks it.
TEST_F(WorkspacesTest, UpdateByIDSendsWhatUpdateRefuses) {
  // The pool and the agent mode fit together; the only fault is Operations given alongside an
  // execution mode.
  const zve::WorkspaceUpdateOptions o{.AgentPoolID = "apool-1", .ExecutionMode = "agent", .Operations = true};
  auto refused = zc->Workspaces->Update({}, "org", "w", o);
  // The document is at fault here, since "org" and "w" are both good identifiers.
  expectRefused("Update", errOf(refused),
                "operations is deprecated and cannot be specified when execution mode is used");
  // Scripted only for the second call; the first must fail without needing a reply.
  answer("PATCH /api/v2/workspaces/ws-1", doc(wsDoc));
  auto sent = zc->Workspaces->UpdateByID({}, "ws-1", o);
  ASSERT_TRUE(sent.ok()) << sent.error().Text();
  // The combination that Update refused goes out complete, with operations next to execution-mode.
  // Callers of UpdateByID who want the check have to run valid() on the document themselves.
  expectSent("UpdateByID", "PATCH", "workspaces/ws-1",
             R"({"data":{"type":"workspaces","attributes":{"agent-pool-id":"apool-1","execution-mode":"agent",)"
             R"("operations":true}}})");
}

}  // namespace
