/*
 * Checks how a client request is put together before it goes out: the target built from path,
 * options and extra values, the headers and body each method gets, and the helpers that judge or
 * escape identifiers. The small records at the top stand in for a service's options, and their
 * annotations choose between query, JSON:API and plain JSON. Tests needing a client share the
 * fixture's; the helper tests call free functions directly. Most checks run over tables of input
 * and wanted result, so a new rule usually means a new row.
 */
#include <gmock/gmock.h>

#include "lib/zve/zve_test_util.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::ClientTest;

// A GET options record as the families write them.
struct StackListOptions : zve::ListOptions {
  std::string ProjectID;
  std::vector<std::string> Include;
  std::vector<std::string> Search;
};
// The "url" annotations put these fields into a query, and "omitempty" leaves empty ones out.
// "include" and "filter[" keys join several values with a comma, while "search[name]" is neither,
// so its values stay separate pairs.
JSONAPI_RECORD(StackListOptions, "zve.StackListOptions", JSONAPI_BASE(zve::ListOptions),
               JSONAPI_FIELD(ProjectID, .url = "filter[project][id],omitempty"),
               JSONAPI_FIELD(Include, .url = "include,omitempty"),
               JSONAPI_FIELD(Search, .url = "search[name],omitempty"));

struct CreateOptions {
  std::string Type;
  std::string Name;
};
// "primary,stacks" supplies the resource type, so a body says "stacks" even while Type is empty.
JSONAPI_RECORD(CreateOptions, "zve.CreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

struct PlainOptions {
  std::string Name;
  bool Force = false;
};
// With "json" annotations only, the body is a plain JSON object without the "data" wrapper.
JSONAPI_RECORD(PlainOptions, "zve.PlainOptions", JSONAPI_FIELD(Name, .json = "name"),
               JSONAPI_FIELD(Force, .json = "force"));

// Carries one annotation of each kind, the combination serializeRequestBody refuses.
struct MixedOptions {
  std::string ID;
  std::string Name;
};
JSONAPI_RECORD(MixedOptions, "zve.MixedOptions", JSONAPI_FIELD(ID, .jsonapi = "primary,things"),
               JSONAPI_FIELD(Name, .json = "name"));

class RequestTest : public ClientTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests may use zc without
  // checking it for null.
  void SetUp() override {
    ClientTest::SetUp();
    zc = client();
    ASSERT_NE(zc, nullptr);
  }
  // Path and query as they are sent, without scheme and host. The "?" is added only for a
  // non-empty query, so a request without one compares equal to its bare path.
  std::string target(const zve::ClientRequest& r) {
    const url::URL& u = r.retryableRequest.URL();
    return u.EscapedPath() + (u.RawQuery.empty() ? "" : "?" + u.RawQuery);
  }
  std::shared_ptr<zve::Client> zc;
};

TEST_F(RequestTest, QueriesFromOptionsThePathAndTheExtraValues) {
  struct Case {
    std::string name;
    std::string path;
    StackListOptions opts;
    url::Values extra;
    std::string want;
  };
  url::Values extraPage;
  extraPage.Set("page[number]", "9");
  url::Values extraInclude;
  extraInclude.Set("include", "ingress_attributes");
  // In opts the first inner braces fill the ListOptions base: {2, 20} is page 2 of size 20, and a
  // zero is left out. For the same key the path beats the options and the extra values beat both:
  // page 2 in the options, 5 in the path and 9 in extra give only "page%5Bnumber%5D=9". The last
  // two rows show a registry path placed under /api/registry/ and a path with a leading slash that
  // gets no prefix.
  const Case cases[] = {
      {"paging", "organizations/o/stacks", {{2, 20}, "", {}, {}}, {},
       "/api/v2/organizations/o/stacks?page%5Bnumber%5D=2&page%5Bsize%5D=20"},
      {"no paging", "organizations/o/stacks", {}, {}, "/api/v2/organizations/o/stacks"},
      {"include joined", "stacks", {{}, "", {"a", "b"}, {}}, {}, "/api/v2/stacks?include=a%2Cb"},
      {"search twice", "stacks", {{}, "", {}, {"x y", "z"}}, {}, "/api/v2/stacks?search%5Bname%5D=x+y&search%5Bname%5D=z"},
      {"filter", "stacks", {{}, "prj-1", {}, {}}, {}, "/api/v2/stacks?filter%5Bproject%5D%5Bid%5D=prj-1"},
      {"path over options", "stacks?page[number]=5", {{2, 0}, "", {}, {}}, {}, "/api/v2/stacks?page%5Bnumber%5D=5"},
      {"extra over both", "stacks?page[number]=5", {{2, 0}, "", {}, {}}, extraPage, "/api/v2/stacks?page%5Bnumber%5D=9"},
      {"extra over options", "stack-configurations/sc-1", {{}, "", {"x"}, {}}, extraInclude,
       "/api/v2/stack-configurations/sc-1?include=ingress_attributes"},
      {"registry base", "x/api/registry/v1/modules", {}, {}, "/api/registry/x/api/registry/v1/modules"},
      {"absolute path", "/api/meta/ip-ranges", {}, {}, "/api/meta/ip-ranges"},
  };
  for (const auto& tc : cases) {
    // The request options keep only a pointer to tc.opts, which lives in the table for the whole
    // loop. An empty extra is passed as null, so most rows also cover a call without extra values.
    auto r = zc->NewRequestWithAdditionalQueryParams("GET", tc.path, &tc.opts, tc.extra.empty() ? nullptr : &tc.extra);
    ASSERT_TRUE(r.ok()) << tc.name << ": " << r.error().Text();
    EXPECT_EQ(target(*r), tc.want) << tc.name;
  }
}

TEST_F(RequestTest, HeadersAndBodiesByMethod) {
  auto get = zc->NewRequest("GET", "stacks/st-1");
  ASSERT_TRUE(get.ok());
  EXPECT_EQ(get->Header().Get("Authorization"), "Bearer T");
  EXPECT_EQ(get->Header().Get("Accept"), "application/vnd.api+json");
  EXPECT_EQ(get->Header().Get("User-Agent"), "go-zve");
  // A GET has no body, hence no Content-Type.
  EXPECT_FALSE(get->Header().Has("Content-Type"));

  // A DELETE keeps the query written into its path.
  auto del = zc->NewRequest("DELETE", "stacks/st-1?force=true");
  ASSERT_TRUE(del.ok());
  EXPECT_EQ(target(*del), "/api/v2/stacks/st-1?force=true");
  EXPECT_EQ(*del->retryableRequest.BodyBytes(), "");

  // Without options the body is empty, yet the JSON:API Content-Type is still set.
  auto post = zc->NewRequest("POST", "stacks");
  ASSERT_TRUE(post.ok());
  EXPECT_EQ(post->Header().Get("Accept"), "application/vnd.api+json");
  EXPECT_EQ(post->Header().Get("Content-Type"), "application/vnd.api+json");
  EXPECT_EQ(*post->retryableRequest.BodyBytes(), "");

  // The empty Type becomes "stacks" from the annotation and no "id" is written. The encoder ends
  // the document with a line feed, which belongs to the expected bytes.
  CreateOptions create{"", "app"};
  auto withBody = zc->NewRequest("PATCH", "stacks/st-1", &create);
  ASSERT_TRUE(withBody.ok());
  EXPECT_EQ(*withBody->retryableRequest.BodyBytes(), "{\"data\":{\"type\":\"stacks\",\"attributes\":{\"name\":\"app\"}}}\n");

  // A PUT takes its bytes unencoded, so it is marked as an octet stream and asks for plain JSON in
  // return.
  auto put = zc->NewRequest("PUT", "policies/p-1/upload", zve::RequestOptions::Body(std::string("raw bytes")));
  ASSERT_TRUE(put.ok());
  EXPECT_EQ(put->Header().Get("Accept"), "application/json");
  EXPECT_EQ(put->Header().Get("Content-Type"), "application/octet-stream");
  EXPECT_EQ(*put->retryableRequest.BodyBytes(), "raw bytes");

  // Any other method, lower case included, only carries the token.
  auto lower = zc->NewRequest("get", "stacks", &create);
  ASSERT_TRUE(lower.ok());
  EXPECT_FALSE(lower->Header().Has("Accept"));
  EXPECT_EQ(lower->Header().Get("Authorization"), "Bearer T");

  // A GET's options must be a record.
  std::string notARecord = "x";
  // A pointer to a string compiles as options because the constructor accepts a pointer to any
  // described type; the refusal comes when the request is built.
  EXPECT_FALSE(zc->NewRequest("GET", "stacks", &notARecord).ok());
}

TEST_F(RequestTest, TheRequestsOwnHeadersWinOverTheClients) {
  zve::Config c = config();
  c.Headers.Set("Accept", "text/plain");
  c.Headers.Set("X-Trace", "1");
  auto mine = client(c);
  ASSERT_NE(mine, nullptr);
  auto r = mine->NewRequest("GET", "stacks");
  ASSERT_TRUE(r.ok());
  // Compares the whole list of values, so a "text/plain" left beside the request's own value would
  // fail too. X-Trace, which the request does not set itself, comes through from the
  // configuration.
  EXPECT_EQ(r->Header().Values("Accept"), std::vector<std::string>{"application/vnd.api+json"});
  EXPECT_EQ(r->Header().Get("X-Trace"), "1");
}

TEST(SerializeRequestBody, ByTheKindsOfAnnotations) {
  PlainOptions plain{"n", true};
  auto p = zve::serializeRequestBody(&plain);
  ASSERT_TRUE(p.ok()) << p.error().Text();
  // Fields follow the order of the record table, and unlike the JSON:API document there is no
  // closing line feed.
  EXPECT_EQ(*p, "{\"name\":\"n\",\"force\":true}");

  // A list body must hold references to records, here shared pointers. The check covers the start
  // of the document, up to the end of the first element's attributes.
  std::vector<std::shared_ptr<CreateOptions>> list = {std::make_shared<CreateOptions>(CreateOptions{"", "a"}),
                                                      std::make_shared<CreateOptions>(CreateOptions{"", "b"})};
  auto many = zve::serializeRequestBody(&list);
  ASSERT_TRUE(many.ok()) << many.error().Text();
  EXPECT_THAT(*many, HasSubstr("{\"data\":[{\"type\":\"stacks\",\"attributes\":{\"name\":\"a\"}}"));

  MixedOptions mixed;
  EXPECT_EQ(zve::serializeRequestBody(&mixed).error().Text(), "go-zve bug: struct can't use both json and jsonapi attributes");
  // A vector of records by value looks close to the accepted list but is refused with the same
  // error as a string or a number.
  std::vector<CreateOptions> byValue(1);
  std::string text = "x";
  int number = 1;
  for (const zve::RequestOptions& bad : {zve::RequestOptions(&byValue), zve::RequestOptions(&text), zve::RequestOptions(&number)}) {
    EXPECT_EQ(zve::serializeRequestBody(bad).error().Text(),
              "go-zve bug: DELETE/PATCH/POST body must be nil, ptr, or ptr slice");
  }
}

TEST(ValidStringID, Table) {
  // Only the exact values "." and ".." are refused, so "..." and dots inside an identifier pass.
  // White space is refused wherever it stands, including at the end as in "ab\n".
  const std::pair<std::string, bool> cases[] = {
      {"st-abc123", true}, {"a_b.c~d", true}, {"a\vb", true},  // RE2's \s has no vertical tab
      {"", false},         {"a/b", false},    {"a b", false},    {"a\tb", false}, {"ab\n", false},
      {"\r", false},       {"a\fb", false},   {".", false},      {"..", false},   {"...", true},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(zve::validStringID(id), want) << id;
  // nullptr picks the pointer overload, since that conversion ranks above building a std::string
  // for the reference overload.
  EXPECT_FALSE(zve::validStringID(nullptr));
  EXPECT_FALSE(zve::validString(nullptr));
  const std::string empty, x = "x";
  EXPECT_FALSE(zve::validString(&empty));
  EXPECT_TRUE(zve::validString(&x));
}

TEST(ValidEmail, ExactlyOneAddress) {
  const std::pair<std::string, bool> cases[] = {
      {"user@example.com", true},
      {"first.last+tag@sub.example.com", true},
      {"Jane Doe <jane@example.com>", true},
      {"\"Doe, Jane\" <jane@example.com>", true},
      {"<jane@example.com>", true},
      {"\"odd local\"@example.com", true},
      {"user@[192.0.2.1]", true},
      {"  user@example.com  ", true},
      {"user@example.com (a comment)", true},
      {"jürgen@example.de", true},
      {"", false},
      {"plain", false},
      {"user@", false},
      {"@example.com", false},
      {"a@b.com, c@d.com", false},
      {"Jane <jane@example.com>, bob@example.com", false},
      {"group: a@b.com;", false},
      {"user@exa mple.com", false},
      {"user..dots@example.com", false},
      {"Jane <jane@example.com", false},
      {"user@example.com>", false},
      {"us\ner@example.com", false},
  };
  for (const auto& [addr, want] : cases) EXPECT_EQ(zve::validEmail(addr), want) << addr;
}

TEST(PathEscape, OneSegment) {
  // A dot is escaped only when the whole value is "." or "..", so "a.b" stays as it is. "%" itself
  // becomes "%25", so escaping a value twice changes it again: "a/b" gives "a%2Fb", then
  // "a%252Fb".
  const std::pair<std::string, std::string> cases[] = {
      {"st-1", "st-1"},           {"a/b", "a%2Fb"},     {"a b", "a%20b"},       {"a;b,c?d", "a%3Bb%2Cc%3Fd"},
      {"$&+:=@", "$&+:=@"},       {".", "%2E"},         {"..", "%2E%2E"},       {"a.b", "a.b"},
      {"%", "%25"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(zve::PathEscape(in), want) << in;
}

TEST(RegistryModuleID, ValidAndTestRunsPath) {
  struct Case {
    zve::RegistryModuleID id;
    std::string want;
  };
  // An ID alone satisfies the check. Otherwise the organization, name and provider are checked in
  // that order and the first failure is reported, so "o/x" without a name still names the
  // organization. A namespace is demanded only for the public registry. An empty want means no
  // error.
  const Case cases[] = {
      {{.ID = "mod-1"}, ""},
      {{.ID = "bad/id", .Organization = "o", .Name = "n", .Provider = "p"}, ""},
      {{.Organization = "o/x"}, "invalid value for organization"},
      {{.Organization = "o"}, "name is required"},
      {{.Organization = "o", .Name = "n m"}, "invalid value for name"},
      {{.Organization = "o", .Name = "n"}, "provider is required"},
      {{.Organization = "o", .Name = "n", .Provider = "p/q"}, "invalid value for provider"},
      {{.Organization = "o", .Name = "n", .Provider = "p", .RegistryName = "public"},
       "namespace is required for public registry"},
      {{.Organization = "o", .Name = "n", .Provider = "p", .Namespace = "ns", .RegistryName = "public"}, ""},
      {{.Organization = "o", .Name = "n", .Provider = "p", .RegistryName = "private"}, ""},
      {{.Organization = "o", .Name = "n", .Provider = "p", .RegistryName = "other"},
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.id.valid().Text(), tc.want) << tc.id.Organization << tc.id.Name;
  // Each part is escaped as its own segment, so the "/" in "a/b" becomes "%2F" and adds no level
  // to the path. The order is registry name, namespace, name, provider.
  zve::RegistryModuleID id{.Organization = "my org", .Name = "n", .Provider = "p", .Namespace = "a/b", .RegistryName = "public"};
  EXPECT_EQ(zve::testRunsPath(id), "organizations/my%20org/tests/registry-modules/public/a%2Fb/n/p/test-runs");
  EXPECT_EQ(zve::testVarsPath(id), "organizations/my%20org/tests/registry-modules/public/a%2Fb/n/p/vars");
  // Neither checks nor defaults: an identity by ID alone leaves every segment empty.
  EXPECT_EQ(zve::testVarsPath({.ID = "mod-1"}), "organizations//tests/registry-modules/////vars");
}

}  // namespace
