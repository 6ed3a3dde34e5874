#include "lib/zve/gpg_key.h"

#include "lib/zve/secret_test_util.h"
#include "tests/fakezve/registry.h"

namespace {

using GPGKeyServiceTest = zve::testutil::SecretServiceTest;

const std::string kGPGKeysBase = "/api/registry/private/v2/gpg-keys";
const std::string kGPGArmor = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBGD\n-----END PGP PUBLIC KEY BLOCK-----";
const std::string kGPGRegistryMessage = "invalid value for registry-name. It must be either \"private\" or \"public\"";

fakezve::Reply gpgKeyAnswer(const std::string& ns = "ns", const std::string& keyID = "k1") {
  return fakezve::Document(fakezve::GPGKeyResource(ns, keyID));
}

zve::GPGKeyID gpgKey(std::string ns, std::string keyID, std::string registry = "private") {
  return {zve::RegistryName(std::move(registry)), std::move(ns), std::move(keyID)};
}

TEST_F(GPGKeyServiceTest, EveryOperationGoesToTheRegistryFromTheHostRoot) {
  zve::GPGKeys& keys = *zc->GPGKeys;
  const zve::GPGKeyListOptions two{{.PageNumber = 2}, {"a", "b"}};
  const zve::GPGKeyListOptions one{{}, {"ns"}};
  RunRows({
      {"Create", [&] { return keys.Create({}, "private", {.Namespace = "ns", .AsciiArmor = kGPGArmor}).error(); },
       "POST", kGPGKeysBase,
       R"({"data":{"type":"gpg-keys","attributes":{"namespace":"ns","ascii-armor":)" +
           json::Marshal(json::Value(kGPGArmor)).value_or("") + "}}}",
       gpgKeyAnswer()},
      {"ListPrivate: the namespaces in one filter, with the page",
       [&] { return keys.ListPrivate({}, two).error(); }, "GET",
       kGPGKeysBase + "?filter%5Bnamespace%5D=a%2Cb&page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"ListPrivate of one namespace", [&] { return keys.ListPrivate({}, one).error(); }, "GET",
       kGPGKeysBase + "?filter%5Bnamespace%5D=ns", "", fakezve::ListDocument({}, {})},
      {"Read: a namespace with a slash is one segment", [&] { return keys.Read({}, gpgKey("a/b", "k1")).error(); },
       "GET", kGPGKeysBase + "/a%2Fb/k1", "", gpgKeyAnswer()},
      {"Read: a namespace \"..\" too", [&] { return keys.Read({}, gpgKey("..", "k1")).error(); }, "GET",
       kGPGKeysBase + "/%2E%2E/k1", "", gpgKeyAnswer()},
      {"Update: the new namespace always written",
       [&] { return keys.Update({}, gpgKey("ns", "k1"), {.Namespace = "ns2"}).error(); }, "PATCH",
       kGPGKeysBase + "/ns/k1", R"({"data":{"type":"gpg-keys","attributes":{"namespace":"ns2"}}})", gpgKeyAnswer()},
      {"Delete", [&] { return keys.Delete({}, gpgKey("ns", "k?1")); }, "DELETE", kGPGKeysBase + "/ns/k%3F1"},
  });
}

TEST_F(GPGKeyServiceTest, DocumentsAreCheckedBeforeTheRegistryAndTheKey) {
  zve::GPGKeys& keys = *zc->GPGKeys;
  const std::string badNamespace = "invalid value for namespace";
  const std::string badKey = "invalid value for key-id";
  RunRefusals({
      {"Create: the document before the registry name",
       [&] { return keys.Create({}, "public", {.AsciiArmor = kGPGArmor}).error(); }, badNamespace},
      {"Create without armour", [&] { return keys.Create({}, "private", {.Namespace = "ns"}).error(); },
       "ASCII Armor is invalid"},
      {"Create in the public registry",
       [&] { return keys.Create({}, "public", {.Namespace = "ns", .AsciiArmor = kGPGArmor}).error(); },
       kGPGRegistryMessage},
      {"Create without a registry name",
       [&] { return keys.Create({}, "", {.Namespace = "ns", .AsciiArmor = kGPGArmor}).error(); }, kGPGRegistryMessage},
      {"Read of the public registry", [&] { return keys.Read({}, gpgKey("ns", "k1", "public")).error(); },
       kGPGRegistryMessage},
      {"Read: the registry before the namespace", [&] { return keys.Read({}, gpgKey("", "", "Private")).error(); },
       kGPGRegistryMessage},
      {"Read without a namespace", [&] { return keys.Read({}, gpgKey("", "k1")).error(); }, badNamespace},
      {"Read without a key ID", [&] { return keys.Read({}, gpgKey("ns", "")).error(); }, badKey},
      {"Delete without a key ID", [&] { return keys.Delete({}, gpgKey("ns", "")); }, badKey},
      {"Update without a key ID", [&] { return keys.Update({}, gpgKey("ns", ""), {.Namespace = "ns2"}).error(); },
       badKey},
      {"Update: the new namespace before the key",
       [&] { return keys.Update({}, gpgKey("", "", "public"), {}).error(); }, badNamespace},
      {"ListPrivate without namespaces", [&] { return keys.ListPrivate({}, {}).error(); }, badNamespace},
      {"ListPrivate with an empty namespace",
       [&] { return keys.ListPrivate({}, {{}, {"a", ""}}).error(); }, badNamespace},
  });
}

TEST_F(GPGKeyServiceTest, AnUpdateRefusedForItsNamespaceGivesTheOneSharedError) {
  zve::GPGKeys& keys = *zc->GPGKeys;
  const std::string route = "PATCH " + kGPGKeysBase + "/ns/k1";
  const std::vector<fakezve::Reply> refusals = {
      fakezve::ErrorDocument(403, {"namespace not authorized for x"}),
      fakezve::ErrorDocument(422, {"Invalid namespace\n\nnamespace not authorized"}),
  };
  for (const fakezve::Reply& refusal : refusals) {
    svc->Script(route, {refusal});
    auto updated = keys.Update({}, gpgKey("ns", "k1"), {.Namespace = "x"});
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error(), zve::ErrNamespaceNotAuthorized);
    EXPECT_TRUE(errors::Is(updated.error(), zve::ErrNamespaceNotAuthorized));
    EXPECT_EQ(updated.error().Text(), "namespace not authorized");
  }
  // Any other failure comes back as it is.
  svc->Script(route, {fakezve::ErrorDocument(404, {"not found"})});
  EXPECT_TRUE(errors::Is(keys.Update({}, gpgKey("ns", "k1"), {.Namespace = "x"}).error(), zve::ErrResourceNotFound));
  svc->Script(route, {fakezve::ErrorDocument(403, {"namespace is not yours"})});
  EXPECT_EQ(keys.Update({}, gpgKey("ns", "k1"), {.Namespace = "x"}).error().Text(), "namespace is not yours");
  // The other operations keep the text.
  svc->Script("GET " + kGPGKeysBase + "/ns/k1", {fakezve::ErrorDocument(403, {"namespace not authorized for x"})});
  EXPECT_EQ(keys.Read({}, gpgKey("ns", "k1")).error().Text(), "namespace not authorized for x");
}

TEST_F(GPGKeyServiceTest, TheFakesKeysDecodeWhole) {
  fakezve::AddGPGKeys(*svc, {{"ns", "k1"}, {"a%2Fb", "k2"}});
  zve::GPGKeys& keys = *zc->GPGKeys;
  auto key = keys.Read({}, gpgKey("ns", "k1"));
  ASSERT_TRUE(key.ok()) << key.error().Text();
  EXPECT_EQ(key->ID, "gpgkey-k1");
  EXPECT_EQ(key->AsciiArmor, kGPGArmor);
  EXPECT_EQ(key->CreatedAt, moment::Time::Date(2026, 12, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(key->UpdatedAt, moment::Time::Date(2026, 12, 2, 11, 30, 0, 0, 0));
  EXPECT_EQ(key->KeyID, "k1");
  EXPECT_EQ(key->Namespace, "ns");
  EXPECT_EQ(key->Source, "zorvath");
  EXPECT_FALSE(key->SourceURL.has_value());
  EXPECT_EQ(key->TrustSignature, "");

  auto slashed = keys.Read({}, gpgKey("a/b", "k2"));
  ASSERT_TRUE(slashed.ok()) << slashed.error().Text();
  EXPECT_EQ(slashed->Namespace, "a/b");

  auto made = keys.Create({}, "private", {.Namespace = "ns3", .AsciiArmor = "armour"});
  ASSERT_TRUE(made.ok()) << made.error().Text();
  EXPECT_EQ(made->Namespace, "ns3");
  EXPECT_EQ(made->AsciiArmor, "armour");

  auto moved = keys.Update({}, gpgKey("ns", "k1"), {.Namespace = "ns2"});
  ASSERT_TRUE(moved.ok()) << moved.error().Text();
  EXPECT_EQ(moved->Namespace, "ns2");

  auto list = keys.ListPrivate({}, {{}, {"ns", "a/b"}});
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 2u);
  EXPECT_EQ(list->Items[1]->KeyID, "k2");
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->TotalCount, 2);

  EXPECT_TRUE(keys.Delete({}, gpgKey("ns", "k1")).ok());
}

TEST_F(GPGKeyServiceTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::GPGKeys& keys = *zc->GPGKeys;
  RunErrorAnswers({
      {"Read", [&] { return keys.Read({}, gpgKey("ns", "k1")).error(); }, "GET " + kGPGKeysBase + "/ns/k1"},
      {"ListPrivate", [&] { return keys.ListPrivate({}, {{}, {"ns"}}).error(); }, "GET " + kGPGKeysBase},
      {"Delete", [&] { return keys.Delete({}, gpgKey("ns", "k1")); }, "DELETE " + kGPGKeysBase + "/ns/k1", false},
  });
  svc->Script("POST " + kGPGKeysBase, {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(keys.Create({}, "private", {.Namespace = "ns", .AsciiArmor = kGPGArmor}).error().Text(),
            "T1\n\nD1\nT2");
}

}  // namespace
