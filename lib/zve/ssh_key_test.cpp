/*
 * Exercises the SSH key service against a scripted server: a table row makes one call and states
 * the method, path and body it must send and the answer it gets, while a refusal row gives only
 * the expected error text. The service is reached through the fixture's client, zc, and records
 * that a row decodes are kept in locals to be checked after the table has run. The later tests
 * cover error answers and the secrecy of the key value.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/ssh_key.h"

namespace {

using zve::testutil::keep;
using SSHKeysTest = zve::testutil::SecretServiceTest;

// One answer serves the create, read and update rows, so the values checked for Read come from
// here and not from the argument it was called with.
const fakezve::Reply sshKeyDoc = fakezve::Document(fakezve::Resource("ssh-keys", "sshkey-1", {{"name", "deploy"}}));
const std::string privateKey = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB";

TEST_F(SSHKeysTest, EveryOperationSendsItsRequest) {
  zve::SSHKeys& keys = *zc->SSHKeys;
  const zve::SSHKeyListOptions page{{.PageSize = 10}};
  // Filled through references by the keep rows below, so both must outlive the table.
  zve::SSHKey read;
  zve::SSHKeyList list;
  // Rows that stop after the path, such as Delete, leave the body and the answer at their
  // defaults. The page size row expects the brackets of page[size] as %5B and %5D, and the ? in
  // the Read row becomes %3F, which keeps it in the path instead of starting a query.
  RunRows({
      {"Create", [&] { return keys.Create({}, "org", {.Name = "deploy", .Value = "k"}).error(); }, "POST",
       "organizations/org/ssh-keys", R"({"data":{"type":"ssh-keys","attributes":{"name":"deploy","value":"k"}}})",
       sshKeyDoc},
      {"Delete", [&] { return keys.Delete({}, "sshkey-1"); }, "DELETE", "ssh-keys/sshkey-1"},
      {"List without options", [&] { return keys.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/ssh-keys", "", fakezve::ListDocument({}, {})},
      {"List with a page size",
       [&] { return keep(&list)(keys.List({}, "org", &page)); }, "GET", "organizations/org/ssh-keys?page%5Bsize%5D=10",
       "",
       fakezve::ListDocument({fakezve::Resource("ssh-keys", "sshkey-1", {{"name", "a"}}),
                              fakezve::Resource("ssh-keys", "sshkey-2", {{"name", "b"}})},
                             {.total = 2})},
      {"Read", [&] { return keep(&read)(keys.Read({}, "sshkey?1")); }, "GET", "ssh-keys/sshkey%3F1", "", sshKeyDoc},
      {"Update with nothing set: no attributes", [&] { return keys.Update({}, "sshkey-1", {}).error(); }, "PATCH",
       "ssh-keys/sshkey-1", R"({"data":{"type":"ssh-keys"}})", sshKeyDoc},
      {"Update with the ID set carries it",
       [&] { return keys.Update({}, "sshkey-1", {.ID = "sshkey-1", .Name = "new"}).error(); }, "PATCH",
       "ssh-keys/sshkey-1", R"({"data":{"type":"ssh-keys","id":"sshkey-1","attributes":{"name":"new"}}})", sshKeyDoc},
  });
  EXPECT_EQ(read.ID, "sshkey-1");
  EXPECT_EQ(read.Name, "deploy");
  // Stops the test on a wrong count, since the next line indexes the second item.
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[1]->Name, "b");
}

TEST_F(SSHKeysTest, ChecksRunInOrderAndSendNothing) {
  zve::SSHKeys& keys = *zc->SSHKeys;
  const std::string badID = "invalid value for SSH key ID";
  // The row with "a b" also lacks a name and a value, so its expected text shows that the
  // organization is checked before the options.
  RunRefusals({
      {"Create: the organization first", [&] { return keys.Create({}, "a b", {}).error(); },
       "invalid value for organization"},
      {"Create with neither a name nor a value: the name", [&] { return keys.Create({}, "org", {}).error(); },
       "name is required"},
      {"Create with an empty name", [&] { return keys.Create({}, "org", {.Name = "", .Value = "k"}).error(); },
       "name is required"},
      {"Create with a name and no value", [&] { return keys.Create({}, "org", {.Name = "deploy"}).error(); },
       "value is required"},
      {"Create with an empty value", [&] { return keys.Create({}, "org", {.Name = "deploy", .Value = ""}).error(); },
       "value is required"},
      {"Delete", [&] { return keys.Delete({}, "a/b"); }, badID},
      {"List", [&] { return keys.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"Read", [&] { return keys.Read({}, "").error(); }, badID},
      {"Update", [&] { return keys.Update({}, "a b", {}).error(); }, badID},
  });
}

TEST_F(SSHKeysTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Read", [&] { return zc->SSHKeys->Read({}, "sshkey-1").error(); }, "GET /api/v2/ssh-keys/sshkey-1"}});
}

TEST_F(SSHKeysTest, ThePrivateKeyNeverShowsInAnErrorOrALogLine) {
  // The same constant is the value sent and the last field of the row, so the two cannot drift
  // apart.
  RunSecrets({{"Create",
               [&] { return zc->SSHKeys->Create({}, "org", {.Name = "deploy", .Value = privateKey}).error(); },
               "POST /api/v2/organizations/org/ssh-keys", privateKey}});
}

}  // namespace
