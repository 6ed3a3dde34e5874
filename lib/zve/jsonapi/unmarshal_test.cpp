/*
 * Checks how JSON:API documents are decoded into annotated records, down to the exact error text
 * for refused input. Small records declared here isolate single rules on annotations, number
 * widths, optional fields and shared relationship keys, while the broader rules run as a table
 * against Stack. A table case may prepare the record first, then the document is decoded into it,
 * the error text is compared and the case's own check looks at the fields. Later tests cover what
 * a table row shows poorly: cyclic and very long relationship chains, list payloads, the states of
 * a nullable attribute, and malformed or extremely nested input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/records_test_util.h"

namespace {

using namespace jsonapi::testutil;

// ---- records for single rules ----

struct DecodedIntID {
  // The document carries the id as text, so filling this field needs a conversion from text to
  // int.
  int ID = 0;
  std::optional<int64_t> Other;
};
JSONAPI_RECORD(DecodedIntID, "zve.IntID", JSONAPI_FIELD(ID, .jsonapi = "primary,things"));

// The annotation has an extra part after client-id, which makes decoding fail with the bad format
// error even when the document holds no matching key.
struct BadClientID {
  std::string ClientID;
};
JSONAPI_RECORD(BadClientID, "zve.BadClientID", JSONAPI_FIELD(ClientID, .jsonapi = "client-id,x"));

// The kind attr needs a key name after a comma. Without one, the format itself is refused.
struct BadAttr {
  std::string Name;
};
JSONAPI_RECORD(BadAttr, "zve.BadAttr", JSONAPI_FIELD(Name, .jsonapi = "attr"));

// The annotation is well formed but its kind is unknown, so the error differs from the two records
// above and names the kind.
struct OddKind {
  std::string Name;
};
JSONAPI_RECORD(OddKind, "zve.OddKind", JSONAPI_FIELD(Name, .jsonapi = "meta,name"));

// Fields of different widths and signedness, since the treatment of a value that does not fit
// depends on the field's type.
struct Numbers {
  int8_t I8 = 0;
  int16_t I16 = 0;
  int I = 0;
  int64_t I64 = 0;
  uint8_t U8 = 0;
  unsigned U = 0;
  uint64_t U64 = 0;
  float F32 = 0;
  double F64 = 0;
  std::optional<int> OptI;
};
JSONAPI_RECORD(Numbers, "zve.Numbers", JSONAPI_FIELD(I8, .jsonapi = "attr,i8"), JSONAPI_FIELD(I16, .jsonapi = "attr,i16"),
               JSONAPI_FIELD(I, .jsonapi = "attr,i"), JSONAPI_FIELD(I64, .jsonapi = "attr,i64"),
               JSONAPI_FIELD(U8, .jsonapi = "attr,u8"), JSONAPI_FIELD(U, .jsonapi = "attr,u"),
               JSONAPI_FIELD(U64, .jsonapi = "attr,u64"), JSONAPI_FIELD(F32, .jsonapi = "attr,f32"),
               JSONAPI_FIELD(F64, .jsonapi = "attr,f64"), JSONAPI_FIELD(OptI, .jsonapi = "attr,opt-i"));

// A plain relation and a polymorphic one on the same key.
struct Shared {
  std::string ID;
  // Shares its key with the polymorphic field below. A related object of type workspaces ends up
  // there and this pointer stays null.
  std::shared_ptr<Workspace> Plain;
  std::shared_ptr<Target> Poly;
};
JSONAPI_RECORD(Shared, "zve.Shared", JSONAPI_FIELD(ID, .jsonapi = "primary,shared"),
               JSONAPI_FIELD(Plain, .jsonapi = "relation,target"), JSONAPI_FIELD(Poly, .jsonapi = "polyrelation,target"));

// Optional and pointer fields around types other than plain scalars. Whether a value is taken
// depends on both the field's type and the value's shape: a list of names and a well-formed repo
// decode, while a text for Status is refused with a typed error.
struct OwnTextPtr {
  std::optional<StackStatus> Status;
  std::optional<std::vector<std::string>> Names;
  std::shared_ptr<std::vector<int>> Counts;
  std::optional<Component> Plain;
  std::optional<VCSRepo> Repo;
};
JSONAPI_RECORD(OwnTextPtr, "zve.OwnTextPtr", JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(Names, .jsonapi = "attr,names"), JSONAPI_FIELD(Counts, .jsonapi = "attr,counts"),
               JSONAPI_FIELD(Plain, .jsonapi = "attr,plain"), JSONAPI_FIELD(Repo, .jsonapi = "attr,repo"));

// Splices raw JSON fragments into a fixed stacks resource with id st-1. Nothing is escaped or
// checked, so the arguments must be complete JSON values. For example, attributes {"name":3} give
// {"data":{"type":"stacks","id":"st-1","attributes":{"name":3},"relationships":{}},"included":[]}.
// Note that included sits beside data, not inside it.
std::string doc(std::string_view attrs, std::string_view rels = "{}", std::string_view included = "[]") {
  return std::string(R"({"data":{"type":"stacks","id":"st-1","attributes":)") + std::string(attrs) +
         R"(,"relationships":)" + std::string(rels) + R"(},"included":)" + std::string(included) + "}";
}

// The fraction is given in nanoseconds, so .25 seconds is passed as 250000000.
moment::Time utc(int y, int mo, int d, int h, int mi, int s, int ns = 0) { return moment::Time::Date(y, mo, d, h, mi, s, ns, 0); }

// One table row. Rows are filled by position, so a row that sets before must give check too. The
// name becomes part of the test's name, so it must be unique within the suite and use only
// characters GoogleTest accepts there.
struct StackCase {
  std::string name;
  std::string doc;
  std::string err;  // "" for success
  // Runs after the error comparison, and would also run in a row that expects an error.
  std::function<void(const Stack&)> check = nullptr;
  // Puts old values into the record before decoding, so that a row can tell a field left alone
  // from one that was reset.
  std::function<void(Stack&)> before = nullptr;
};

class StackDecode : public ::testing::TestWithParam<StackCase> {};

// The success branch uses ASSERT, which leaves the test at once, so check does not look at a
// record whose decoding failed unexpectedly. The error branch uses EXPECT and goes on to check.
TEST_P(StackDecode, Case) {
  const auto& c = GetParam();
  Stack s;
  // Calling an empty std::function throws, hence the test here and before check below.
  if (c.before) c.before(s);
  auto err = jsonapi::UnmarshalPayload(c.doc, &s);
  if (c.err.empty()) {
    ASSERT_TRUE(err.ok()) << err.Text();
  } else {
    EXPECT_EQ(err.Text(), c.err);
  }
  if (c.check) c.check(s);
}

// A marker that does not occur in the documents, so finding it afterwards proves that decoding did
// not write the field.
const std::string kStale = "stale";

// Error texts are compared in full, so rewording a message in the decoder means changing the rows
// here. Rows often come in pairs that mark the border of a rule: RFC3339 keeps an offset that
// ISO8601 refuses, and unix time cuts 1.9 to 1 second but refuses the text "1".
INSTANTIATE_TEST_SUITE_P(
    Rules, StackDecode,
    ::testing::Values(
        StackCase{"TypeMismatch", R"({"data":{"type":"runs","id":"r-1"}})",
                  R"(Trying to Unmarshal an object of type "runs", but "stacks" does not match)"},
        StackCase{"DataNull", R"({"data":null})", "data is not a jsonapi representation of '*zve.Stack'"},
        StackCase{"DataMissing", R"({"meta":{}})", "data is not a jsonapi representation of '*zve.Stack'"},
        StackCase{"EnvelopeKeysFoldCase", R"({"DATA":{"Type":"stacks","ID":"st-9","Attributes":{"name":"n"}}})", "",
                  [](const Stack& s) {
                    // Envelope members such as "DATA" and "Type" match in any letter case.
                    // Attribute keys do not, as the next row shows with "Name".
                    EXPECT_EQ(s.ID, "st-9");
                    EXPECT_EQ(s.Name, "n");
                  }},
        StackCase{"AttributeKeysNeverFoldCase", doc(R"({"Name":"n"})"), "", [](const Stack& s) { EXPECT_EQ(s.Name, ""); }},
        StackCase{"EmptyIDLeavesTheField", R"({"data":{"type":"stacks","id":""}})", "",
                  [](const Stack& s) { EXPECT_EQ(s.ID, "keep"); }, [](Stack& s) { s.ID = "keep"; }},
        StackCase{"NullAndMissingLeaveFields", doc(R"({"name":null,"auto-destroy-at":null})"), "",
                  [](const Stack& s) {
                    // An explicit null acts like a missing key here. It keeps the old name, and it
                    // leaves the nullable time unspecified instead of marking it null, so the
                    // decoded record cannot tell the two apart.
                    EXPECT_EQ(s.Name, kStale);
                    EXPECT_FALSE(s.AutoDestroyAt.IsSpecified());
                    EXPECT_FALSE(s.AutoDestroyActivityDuration.IsSpecified());
                  },
                  [](Stack& s) { s.Name = kStale; }},
        StackCase{"NumberForText", doc(R"({"name":3})"), "The struct field was not of a known number type"},
        StackCase{"TextForInteger", doc(R"({"count":"3"})"), "Invalid type provided"},
        StackCase{"NumberForNullableText", doc(R"({"auto-destroy-activity-duration":3})"),
                  "The struct field was not of a known number type"},
        StackCase{"TextNullIsAText", doc(R"({"auto-destroy-activity-duration":"null"})"), "",
                  [](const Stack& s) { EXPECT_EQ(*s.AutoDestroyActivityDuration.Get(), "null"); }},
        StackCase{"NullableTime", doc(R"({"auto-destroy-at":"2024-05-01T12:30:45Z"})"), "",
                  [](const Stack& s) { EXPECT_EQ(*s.AutoDestroyAt.Get(), utc(2024, 5, 1, 12, 30, 45)); }},
        StackCase{"TextForOptionalFlag", doc(R"({"speculative-enabled":"true"})"),
                  "jsonapi: Can't unmarshal true (string) to struct field `SpeculativeEnabled`, which is a pointer to "
                  "`bool`"},
        StackCase{"FlagForOptionalFlag", doc(R"({"speculative-enabled":false})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.SpeculativeEnabled, std::optional<bool>(false)); }},
        StackCase{"OwnTextType", doc(R"({"status":"deployed"})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.Status, StackStatus("deployed")); }},
        StackCase{"ISO8601KeepsTheFraction", doc(R"({"created-at":"2024-05-01T12:30:45.25Z"})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.CreatedAt, utc(2024, 5, 1, 12, 30, 45, 250000000)); }},
        StackCase{"ISO8601RefusesOffsets", doc(R"({"created-at":"2024-05-01T12:30:45.25+02:00"})"),
                  "Only strings can be parsed as dates, ISO8601 timestamps"},
        StackCase{"ISO8601RefusesNumbers", doc(R"({"created-at":5})"), "Only strings can be parsed as dates, ISO8601 timestamps"},
        StackCase{"RFC3339KeepsTheOffset", doc(R"({"updated-at":"2024-05-01T12:30:45.25+02:00"})"), "",
                  [](const Stack& s) {
                    // The offset is in seconds: 2 hours are 7200. Equal compares the instant, and
                    // 12:30:45.25 at +02:00 is 10:30:45.25 in UTC.
                    EXPECT_EQ(s.UpdatedAt.Offset(), 7200);
                    EXPECT_TRUE(s.UpdatedAt.Equal(utc(2024, 5, 1, 10, 30, 45, 250000000)));
                  }},
        StackCase{"RFC3339Refused", doc(R"({"updated-at":"yesterday"})"), "Only strings can be parsed as dates, RFC3339 timestamps"},
        StackCase{"UnixSecondsCut", doc(R"({"seen-at":1.9})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.SeenAt, moment::Time::Unix(1, 0)); }},
        StackCase{"UnixNeedsANumber", doc(R"({"seen-at":"1"})"), "Only numbers can be parsed as dates, unix timestamps"},
        StackCase{"OptionalTime", doc(R"({"deleted-at":"2024-01-02T03:04:05Z"})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.DeletedAt, utc(2024, 1, 2, 3, 4, 5)); }},
        StackCase{"TextList", doc(R"({"labels":["a","b"]})"), "",
                  [](const Stack& s) { EXPECT_EQ(s.Labels, (std::vector<std::string>{"a", "b"})); }},
        StackCase{"TextListWithANumber", doc(R"({"labels":["a",1]})"), "data is not a jsonapi representation of '*zve.Stack'"},
        StackCase{"NestedListDropsBadElements", doc(R"({"repos":[{"identifier":"a/b"},"oops",{"identifier":"c/d","branch":"x"}]})"), "",
                  [](const Stack& s) {
                    // The text "oops" is dropped without an error, so positions shift: the third
                    // element of the document becomes Repos[1]. The size is asserted first because
                    // the lines below index into the list.
                    ASSERT_EQ(s.Repos.size(), 2u);
                    EXPECT_EQ(s.Repos[0].Identifier, "a/b");
                    EXPECT_EQ(s.Repos[1].Branch, "x");
                  }},
        StackCase{"NestedListKeepsANullElementAsAnEmptyRecord", doc(R"({"repos":[null,{"identifier":"a/b"},null]})"), "",
                  [](const Stack& s) {
                    // Unlike a text element, a null keeps its place as a default record, so the
                    // length stays 3 and positions match the document.
                    ASSERT_EQ(s.Repos.size(), 3u);
                    EXPECT_EQ(s.Repos[0].Identifier, "");
                    EXPECT_EQ(s.Repos[1].Identifier, "a/b");
                    EXPECT_EQ(s.Repos[2].Identifier, "");
                  }},
        StackCase{"PlainKeyedNestedRecordsDecodeEmpty", doc(R"({"components":[{"name":"a","source":"./a"}]})"), "",
                  [](const Stack& s) {
                    // The element itself is created, but its plain "name" key is not read as an
                    // attribute, so the count is right while the field stays empty.
                    ASSERT_EQ(s.Components.size(), 1u);
                    EXPECT_EQ(s.Components[0].Name, "");
                  }},
        StackCase{"DynamicValue", doc(R"({"extra":{"b":1.50,"a":[true,null]}})"), "",
                  [](const Stack& s) { EXPECT_EQ(*json::Marshal(s.Extra), R"({"a":[true,null],"b":1.5})"); }},
        StackCase{"NumberOutOfRange", doc(R"({"extra":1e999})"),
                  "strconv.ParseFloat: parsing \"1e999\": value out of range"},
        StackCase{"ToManyEmptyNullOrMissing",
                  doc("{}", R"({"configurations":{"data":null}})"), "",
                  [](const Stack& s) { EXPECT_TRUE(s.Configurations.empty()); },
                  [](Stack& s) { s.Configurations.push_back(std::make_shared<StackConfiguration>()); }},
        StackCase{"ToManyDataMissing", doc("{}", R"({"configurations":{"links":{}}})"), "",
                  [](const Stack& s) { EXPECT_TRUE(s.Configurations.empty()); },
                  [](Stack& s) { s.Configurations.push_back(std::make_shared<StackConfiguration>()); }},
        StackCase{"ToOneNullOrLinksOnly", doc("{}", R"({"project":{"data":null},"latest-stack-configuration":{"links":{"related":"/x"}}})"), "",
                  [](const Stack& s) {
                    // Null data and a relationship with only links both mean no related object,
                    // and neither is an error.
                    EXPECT_EQ(s.Project, nullptr);
                    EXPECT_EQ(s.LatestStackConfiguration, nullptr);
                  }},
        StackCase{"ToOneNotARelationshipObject", doc("{}", R"({"project":"prj-1"})"),
                  "Could not unmarshal json: json: cannot unmarshal string into a relationship of type "
                  "jsonapi.RelationshipOneNode"},
        StackCase{"RelatedNotIncluded", doc("{}", R"({"project":{"data":{"type":"projects","id":"prj-1"}}})"), "",
                  [](const Stack& s) {
                    // With no matching entry in included, the related object is still created from
                    // its identifier. Its attributes keep their defaults, so a non-null pointer
                    // does not mean that the full resource was delivered.
                    ASSERT_NE(s.Project, nullptr);
                    EXPECT_EQ(s.Project->ID, "prj-1");
                    EXPECT_EQ(s.Project->Name, "");
                  }},
        StackCase{"RelatedOfAnotherType", doc("{}", R"({"project":{"data":{"type":"teams","id":"t-1"}}})"),
                  R"(Trying to Unmarshal an object of type "teams", but "projects" does not match)"},
        StackCase{"DuplicateIncludedTheLaterWins",
                  doc("{}", R"({"project":{"data":{"type":"projects","id":"prj-1"}}})",
                      R"([{"type":"projects","id":"prj-1","attributes":{"name":"first"}},{"type":"projects","id":"prj-1","attributes":{"name":"second"}}])"),
                  "", [](const Stack& s) { EXPECT_EQ(s.Project->Name, "second"); }},
        StackCase{"PolymorphicMember",
                  doc("{}", R"({"target":{"data":{"type":"workspaces","id":"ws-1"}}})",
                      R"([{"type":"workspaces","id":"ws-1","attributes":{"name":"w"}}])"),
                  "",
                  [](const Stack& s) {
                    // The type in the identifier selects which member is filled, and the other
                    // stays null. The name comes from the included entry with the same type and
                    // id.
                    ASSERT_NE(s.Target, nullptr);
                    ASSERT_NE(s.Target->Workspace, nullptr);
                    EXPECT_EQ(s.Target->Workspace->Name, "w");
                    EXPECT_EQ(s.Target->Project, nullptr);
                  }},
        StackCase{"PolymorphicUnknownType", doc("{}", R"({"target":{"data":{"type":"teams","id":"t-1"}}})"), "",
                  [](const Stack& s) {
                    // An unknown type still creates the holder, with no member set and no error,
                    // so callers must test the members and not just the pointer. A plain relation
                    // refuses a foreign type instead.
                    ASSERT_NE(s.Target, nullptr);
                    EXPECT_EQ(s.Target->Workspace, nullptr);
                    EXPECT_EQ(s.Target->Project, nullptr);
                  }},
        StackCase{"Links", R"({"data":{"type":"stacks","id":"st-1","links":{"self":"/s","next":{"href":"/n","meta":{"k":1}},"odd":3}}})", "",
                  [](const Stack& s) {
                    // A text link and even the number 3 are kept as raw JSON values, while the
                    // object with an href becomes a Link. Here std::get doubles as a check, since
                    // it throws when the variant holds the other alternative.
                    ASSERT_EQ(s.Links.size(), 3u);
                    EXPECT_EQ(std::get<json::Value>(s.Links.at("self")), json::Value("/s"));
                    const auto& next = std::get<jsonapi::Link>(s.Links.at("next"));
                    EXPECT_EQ(next.Href, "/n");
                    EXPECT_EQ(next.Meta.size(), 1u);
                    EXPECT_TRUE(std::get<json::Value>(s.Links.at("odd")).is_number());
                  }},
        StackCase{"TrailingBytesIgnored", R"({"data":{"type":"stacks","id":"st-1"}} and more)", "",
                  [](const Stack& s) { EXPECT_EQ(s.ID, "st-1"); }},
        StackCase{"NotJSON", R"({"data":)", "unexpected end of JSON input"},
        StackCase{"DataOfAnotherShape", R"({"data":"st-1"})",
                  "json: cannot unmarshal string into data of type jsonapi.Node"}),
    [](const auto& info) { return info.param.name; });

// An id for an integer field is read as a number in general, then cut and limited to the field's
// range: "4.7" gives 4, "1e3" gives 1000 and "99999999999" stops at 2147483647. Text that is no
// number is an error.
TEST(Unmarshal, Identifiers) {
  struct Case {
    std::string id;
    int want;
    std::string err;
  } cases[] = {{"42", 42, ""}, {"4.7", 4, ""}, {"-3", -3, ""}, {"1e3", 1000, ""}, {"99999999999", 2147483647, ""},
               {"abc", 0, "id should be either string, int(8,16,32,64) or uint(8,16,32,64)"}};
  for (const auto& c : cases) {
    DecodedIntID r;
    auto err = jsonapi::UnmarshalPayload(R"({"data":{"type":"things","id":")" + c.id + R"("}})", &r);
    EXPECT_EQ(err.Text(), c.err) << c.id;
    // The wanted value means nothing in a failing row, so the field is compared only after
    // success.
    if (c.err.empty()) {
      EXPECT_EQ(r.ID, c.want) << c.id;
    }
  }
}

// The documents have no attributes at all, so these errors come from the record's annotations and
// not from a key that failed to match.
TEST(Unmarshal, AnnotationsRefused) {
  BadClientID a;
  EXPECT_EQ(jsonapi::UnmarshalPayload(R"({"data":{"type":"x"}})", &a).Text(), "Bad jsonapi struct tag format");
  BadAttr b;
  EXPECT_EQ(jsonapi::UnmarshalPayload(R"({"data":{"type":"x"}})", &b).Text(), "Bad jsonapi struct tag format");
  OddKind c;
  EXPECT_EQ(jsonapi::UnmarshalPayload(R"({"data":{"type":"x"}})", &c).Text(), "Unsupported jsonapi tag annotation, meta");
}

TEST(Unmarshal, NumericRules) {
  Numbers n;
  auto err = jsonapi::UnmarshalPayload(
      R"({"data":{"type":"","attributes":{"i8":300.9,"i16":-40000,"i":-2.5,"i64":1e30,"u8":-1,"u":-5,"u64":2e19,)"
      R"("f32":1e300,"f64":0.1,"opt-i":7}}})",
      &n);
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(n.I8, 44);  // 300 keeps its low 8 bits
  // Wraps as well: -40000 + 65536 = 25536.
  EXPECT_EQ(n.I16, 25536);
  // The fraction is cut towards zero, so -2.5 gives -2 and not -3.
  EXPECT_EQ(n.I, -2);
  EXPECT_EQ(n.I64, INT64_MAX);  // saturated, not undefined
  // The narrow unsigned field wraps: -1 + 256 = 255.
  EXPECT_EQ(n.U8, 255);
  // The wider unsigned field does not wrap like U8 above: a negative number becomes 0.
  EXPECT_EQ(n.U, 0u);
  // 2e19 is above the largest 64-bit value, about 1.8e19, and stops there.
  EXPECT_EQ(n.U64, UINT64_MAX);
  // 1e300 is far beyond the float range of about 3.4e38 and turns into infinity without an error.
  EXPECT_TRUE(std::isinf(n.F32));
  EXPECT_EQ(n.F64, 0.1);
  EXPECT_EQ(n.OptI, 7);
}

// The message prints both the refused value and the field's type. Map keys appear sorted, so
// {"b":2,"a":"x"} is shown as map[a:x b:2], and the vector type has no name, which leaves the
// blank before (slice).
TEST(Unmarshal, OptionalValuesTheyCannotTake) {
  struct Case {
    std::string attrs, err;
  } cases[] = {
      {R"({"status":"deployed"})",
       "jsonapi: Can't unmarshal deployed (string) to struct field `Status`, which is a pointer to `StackStatus (string)`"},
      {R"({"counts":[1,{"b":2,"a":"x"}]})",
       "jsonapi: Can't unmarshal [1 map[a:x b:2]] (slice) to struct field `Counts`, which is a pointer to ` (slice)`"},
      {R"({"repo":{"identifier":5}})",
       "jsonapi: Can't unmarshal map[identifier:5] (map) to struct field `Repo`, which is a pointer to `VCSRepo (struct)`"},
  };
  for (const auto& c : cases) {
    OwnTextPtr r;
    auto err = jsonapi::UnmarshalPayload(R"({"data":{"type":"","attributes":)" + c.attrs + "}}", &r);
    EXPECT_EQ(err.Text(), c.err);
    // Callers can find this error by its type, without matching the text.
    EXPECT_NE(errors::As<jsonapi::ErrUnsupportedPtrType>(err), nullptr);
  }
  // The same record takes values of a fitting shape. The repo above failed because of its numeric
  // identifier, not because it is a nested record.
  OwnTextPtr r;
  auto err = jsonapi::UnmarshalPayload(
      R"({"data":{"type":"","attributes":{"names":["a"],"repo":{"identifier":"a/b"},"plain":{"name":"x"}}}})", &r);
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(r.Names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(r.Repo->Identifier, "a/b");
  EXPECT_EQ(r.Plain->Name, "");  // plain JSON keys are not attributes
}

TEST(Unmarshal, PlainAndPolymorphicOnOneKey) {
  Shared r;
  auto err = jsonapi::UnmarshalPayload(
      R"({"data":{"type":"shared","id":"1","relationships":{"target":{"data":{"type":"workspaces","id":"ws-1"}}}}})", &r);
  ASSERT_TRUE(err.ok()) << err.Text();
  // Both fields name the key "target", and the single related object goes to the polymorphic one
  // only.
  EXPECT_EQ(r.Plain, nullptr);
  ASSERT_NE(r.Poly, nullptr);
  EXPECT_EQ(r.Poly->Workspace->ID, "ws-1");
}

TEST(Unmarshal, StackAndConfigurationNamingEachOther) {
  // The configuration names the stack back; the stack is the primary resource.
  Stack s;
  // Decoding goes from the primary stack to sc-1 in included, and from there back to st-1. An
  // included entry for st-1 exists too, and following it would lead to sc-1 again.
  auto err = jsonapi::UnmarshalPayload(
      doc("{}", R"({"latest-stack-configuration":{"data":{"type":"stack-configurations","id":"sc-1"}}})",
          R"([{"type":"stack-configurations","id":"sc-1","attributes":{"sequence-number":3},)"
          R"("relationships":{"stack":{"data":{"type":"stacks","id":"st-1"}}}},)"
          R"({"type":"stacks","id":"st-1","attributes":{"name":"inc"},)"
          R"("relationships":{"latest-stack-configuration":{"data":{"type":"stack-configurations","id":"sc-1"}}}}])"),
      &s);
  ASSERT_TRUE(err.ok()) << err.Text();
  ASSERT_NE(s.LatestStackConfiguration, nullptr);
  EXPECT_EQ(s.LatestStackConfiguration->SequenceNumber, 3);
  ASSERT_NE(s.LatestStackConfiguration->Stack, nullptr);
  // The stack is on the path already: identifier only.
  EXPECT_EQ(s.LatestStackConfiguration->Stack->ID, "st-1");
  // The included copy carries the name "inc", so an empty name proves that it was not expanded.
  EXPECT_EQ(s.LatestStackConfiguration->Stack->Name, "");
  EXPECT_EQ(s.LatestStackConfiguration->Stack->LatestStackConfiguration, nullptr);
}

TEST(Unmarshal, LongIncludedChainsEndWithoutDeepRecursion) {
  // Configuration i names stack i+1, which names configuration i+1, and so on.
  const int n = 100000;
  // Built by hand because each round adds two linked entries. Round 0 adds sc-0, which names
  // chain-1, and chain-1, which names sc-1; round 1 then supplies sc-1.
  std::string included = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) included += ',';
    included += R"({"type":"stack-configurations","id":"sc-)" + std::to_string(i) +
                R"(","relationships":{"stack":{"data":{"type":"stacks","id":"chain-)" + std::to_string(i + 1) + R"("}}}},)";
    included += R"({"type":"stacks","id":"chain-)" + std::to_string(i + 1) +
                R"(","relationships":{"latest-stack-configuration":{"data":{"type":"stack-configurations","id":"sc-)" +
                std::to_string(i + 1) + R"("}}}})";
  }
  included += "]";
  Stack s;
  auto err = jsonapi::UnmarshalPayload(
      doc("{}", R"({"latest-stack-configuration":{"data":{"type":"stack-configurations","id":"sc-0"}}})", included), &s);
  ASSERT_TRUE(err.ok()) << err.Text();
  int depth = 0;
  const Stack* at = &s;
  // One step passes two relations, configuration and stack, so both pointers must be set before
  // moving on. The raw pointer only borrows, as s owns the chain.
  while (at->LatestStackConfiguration && at->LatestStackConfiguration->Stack) {
    at = at->LatestStackConfiguration->Stack.get();
    ++depth;
  }
  // The included data would allow 100000 steps, so the end comes from the depth limit, and
  // reaching it is not an error.
  EXPECT_EQ(depth, 32);  // 64 relation levels, two per step
}

// The elements of a list draw on one included array at the top of the document, which is where the
// project's name comes from.
TEST(UnmarshalMany, ListDocuments) {
  auto list = jsonapi::UnmarshalManyPayload<Stack>(
      R"({"data":[{"type":"stacks","id":"a","relationships":{"project":{"data":{"type":"projects","id":"p"}}}},)"
      R"({"type":"stacks","id":"b"}],"included":[{"type":"projects","id":"p","attributes":{"name":"P"}}]})");
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->Project->Name, "P");
  EXPECT_EQ((*list)[1]->ID, "b");

  // An empty, null or missing list gives an empty result, whereas a single payload with null or
  // missing data is refused.
  for (std::string_view empty : {R"({"data":[]})", R"({"data":null})", R"({})"}) {
    auto none = jsonapi::UnmarshalManyPayload<Stack>(empty);
    ASSERT_TRUE(none.ok()) << empty;
    EXPECT_TRUE(none->empty());
  }
  // One bad element fails the whole call. The first element is accepted even without an id, so the
  // error comes from the second.
  EXPECT_EQ(jsonapi::UnmarshalManyPayload<Stack>(R"({"data":[{"type":"stacks"},{"type":"runs"}]})").error().Text(),
            R"(Trying to Unmarshal an object of type "runs", but "stacks" does not match)");
  // A null inside the list is refused, although a null in place of the list is not.
  EXPECT_EQ(jsonapi::UnmarshalManyPayload<Stack>(R"({"data":[null]})").error().Text(),
            "data is not a jsonapi representation of '*zve.Stack'");
  EXPECT_EQ(jsonapi::UnmarshalManyPayload<Stack>(R"({"data":{}})").error().Text(),
            "json: cannot unmarshal object into data of type []*jsonapi.Node");
}

TEST(NullableAttr, States) {
  // Three states are told apart: unspecified, null and a value. Get returns a different error for
  // each of the first two, and null counts as specified.
  jsonapi::NullableAttr<std::string> unspecified;
  EXPECT_EQ(unspecified.Get().error(), jsonapi::ErrValueNotSpecified);
  EXPECT_FALSE(unspecified.IsNull());
  EXPECT_FALSE(unspecified.IsSpecified());

  auto null = unspecified;
  null.SetNull();
  EXPECT_EQ(null.Get().error().Text(), "value is null");
  EXPECT_TRUE(null.IsNull());
  EXPECT_TRUE(null.IsSpecified());
  EXPECT_FALSE(unspecified.IsSpecified());  // the copy kept its state

  auto empty = null;
  // An empty text is a real value, so Get must succeed here and not report null.
  empty.Set("");
  ASSERT_TRUE(empty.Get().ok());
  EXPECT_EQ(*empty.Get(), "");
  EXPECT_TRUE(null.IsNull());

  empty.SetUnspecified();
  EXPECT_EQ(empty.Get().error().Text(), "value is not specified");
  // The std::any is given a std::string on purpose, matching the attribute's type. A bare literal
  // would be stored as a const char pointer.
  empty.SetInterface(std::any(std::string("x")));
  EXPECT_EQ(*empty.Get(), "x");
}

TEST(ErrorObject, AsAnError) {
  jsonapi::ErrorObject e;
  e.Title = "T";
  // The space after the title stays even when there is no detail, and the text ends in a newline.
  EXPECT_EQ(e.AsError().Text(), "Error: T \n");
  e.Detail = "d";
  EXPECT_EQ(e.AsError().Text(), "Error: T d\n");
}

TEST(Unmarshal, FixedErrorsAreSharedValues) {
  DecodedIntID r;
  auto err = jsonapi::UnmarshalPayload(R"({"data":{"type":"things","id":"x"}})", &r);
  // Compares the error value itself and not its text, so callers can test for these fixed errors
  // with a plain equality.
  EXPECT_EQ(err, jsonapi::ErrBadJSONAPIID);
  Stack s;
  EXPECT_EQ(jsonapi::UnmarshalPayload(doc(R"({"count":"3"})"), &s), jsonapi::ErrInvalidType);
  EXPECT_EQ(jsonapi::UnmarshalPayload(doc(R"({"seen-at":"1"})"), &s), jsonapi::ErrInvalidTime);
}

TEST(Unmarshal, HostileValuesEndInAResultOrAnError) {
  // Nesting as deep as the JSON reader takes, in a dynamic value and in a
  // value an optional field cannot take.
  const std::string deep = std::string(9000, '[') + std::string(9000, ']');
  // 9000 opening and 9000 closing brackets form valid JSON: arrays nested 9000 deep around an
  // empty one.
  Stack s;
  auto err = jsonapi::UnmarshalPayload(doc(R"({"extra":)" + deep + "}"), &s);
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_TRUE(s.Extra.is_array());
  OwnTextPtr o;
  err = jsonapi::UnmarshalPayload(R"({"data":{"type":"","attributes":{"counts":)" + deep + "}}}", &o);
  // Only the type of the error is checked, since its text may include the whole nested value.
  EXPECT_NE(errors::As<jsonapi::ErrUnsupportedPtrType>(err), nullptr);

  // Invalid UTF-8 and a lone surrogate become U+FFFD.
  err = jsonapi::UnmarshalPayload(doc("{\"name\":\"a\xff\\ud800b\"}"), &s);
  ASSERT_TRUE(err.ok()) << err.Text();
  // The raw byte and the escaped surrogate give one U+FFFD each, and that is EF BF BD in UTF-8.
  // The literal is split before the b because b is a hex digit and would otherwise be read as part
  // of the last escape.
  EXPECT_EQ(s.Name, "a\xef\xbf\xbd\xef\xbf\xbd" "b");

  // Type confusion in the envelope.
  for (std::string_view bad : {R"({"data":{"type":"stacks","attributes":[]}})", R"({"data":{"type":1}})",
                               R"({"data":{"type":"stacks"},"included":{}})", R"([])"}) {
    // Covers a list for attributes, a number for type, an object for included and a list as the
    // whole document. Only the failure is required, not its wording.
    EXPECT_FALSE(jsonapi::UnmarshalPayload(bad, &s).ok()) << bad;
  }
}

}  // namespace
