/*
 * Checks query values and plain JSON, decoded and encoded, against small record tables declared
 * between the tests and a few records of the library. Each test goes through the public templates,
 * so the field tables, the type descriptions and the codecs are exercised together. Expected
 * results are mostly exact texts, which also pins down member order and the wording of errors.
 */
#include "lib/zve/jsonapi/plain.h"

#include <gtest/gtest.h>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/records_test_util.h"

namespace {

// The paging options every list options record embeds.
struct ListOptions {
  int PageNumber = 0;
  int PageSize = 0;
};
JSONAPI_RECORD(ListOptions, "zve.ListOptions", JSONAPI_FIELD(PageNumber, .url = "page[number],omitempty"),
               JSONAPI_FIELD(PageSize, .url = "page[size],omitempty"));

// Inherits the paging fields in C++; the JSONAPI_BASE entry in the table is what puts them at the
// same level in the query.
struct StackListOptions : ListOptions {
  std::string ProjectID;
  std::string SearchByName;
  std::vector<std::string> Include;
  std::string Internal;
  std::string Sort;
  std::optional<bool> Enabled;
  std::optional<std::string> Absent;
  moment::Time Since;
};
// The table mixes a plain key, omitempty, "-" and no key at all. The iso8601 option has no effect
// on the query text, which follows from the type being a time.
JSONAPI_RECORD(StackListOptions, "zve.StackListOptions", JSONAPI_BASE(ListOptions),
               JSONAPI_FIELD(ProjectID, .url = "filter[project][id]"),
               JSONAPI_FIELD(SearchByName, .url = "search[name],omitempty"),
               JSONAPI_FIELD(Include, .url = "include,omitempty"), JSONAPI_FIELD(Internal, .url = "-"),
               JSONAPI_FIELD(Sort), JSONAPI_FIELD(Enabled, .url = "enabled,omitempty"),
               JSONAPI_FIELD(Absent, .url = "absent"), JSONAPI_FIELD(Since, .url = "since,omitempty,iso8601"));

TEST(QueryValues, OptionsRecords) {
  // With defaults, Absent still appears because it lacks omitempty and an absent optional gives
  // the empty text, while Enabled and Since are dropped.
  StackListOptions o;
  auto q = jsonapi::QueryValues(&o);
  ASSERT_TRUE(q.ok());
  // omitempty and "-" fields are left out; the others are written even when empty.
  EXPECT_EQ(q->Encode(), "Sort=&absent=&filter%5Bproject%5D%5Bid%5D=");

  o.PageNumber = 2;
  o.PageSize = 20;
  o.ProjectID = "prj-1";
  o.Include = {"a", "b"};
  o.Internal = "secret";
  // A present false must survive omitempty, unlike the absent optional before.
  o.Enabled = false;
  o.Absent = "";
  // The quarter second must vanish from the text, and the offset of 7200 seconds must show as
  // +02:00.
  o.Since = moment::Time::Date(2024, 5, 1, 12, 30, 45, 250000000, 7200);
  q = jsonapi::QueryValues(&o);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->Map().at("page[number]"), std::vector<std::string>{"2"});
  EXPECT_EQ(q->Map().at("page[size]"), std::vector<std::string>{"20"});
  EXPECT_EQ(q->Map().at("include"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(q->Map().at("enabled"), std::vector<std::string>{"false"});
  EXPECT_EQ(q->Map().at("since"), std::vector<std::string>{"2024-05-01T12:30:45+02:00"});
  EXPECT_FALSE(q->Has("Internal"));
  EXPECT_FALSE(q->Has("-"));

  // A typed pointer is needed, since the template cannot deduce its record type from a bare
  // nullptr.
  const StackListOptions* none = nullptr;
  q = jsonapi::QueryValues(none);
  ASSERT_TRUE(q.ok());
  EXPECT_TRUE(q->empty());

  int notARecord = 3;
  EXPECT_FALSE(jsonapi::QueryValues(&notARecord).ok());
}

struct Paging {
  int CurrentPage = 0;
  int PreviousPage = 0;
  int NextPage = 0;
  int TotalCount = 0;
};
// The table name differs from the struct's name on purpose of the check below: error texts take
// the part after the last dot, "Pagination".
JSONAPI_RECORD(Paging, "zve.Pagination", JSONAPI_FIELD(CurrentPage, .json = "current-page"),
               JSONAPI_FIELD(PreviousPage, .json = "prev-page"), JSONAPI_FIELD(NextPage, .json = "next-page"),
               JSONAPI_FIELD(TotalCount, .json = "total-count"));

struct PageMeta {
  std::shared_ptr<Paging> Pagination;
};
JSONAPI_RECORD(PageMeta, "zve.PageMeta", JSONAPI_FIELD(Pagination, .json = "pagination"));

struct PageDocument {
  PageMeta Meta;
};
JSONAPI_RECORD(PageDocument, "zve.PageDocument", JSONAPI_FIELD(Meta, .json = "meta"));

TEST(PlainJSON, DecodeByJSONKeys) {
  PageDocument d;
  // META and Pagination match only by ignoring letter case, data and extra have no field, and the
  // text after the first value is not read.
  auto err = jsonapi::DecodeJSON(
      R"({"data":[],"META":{"Pagination":{"current-page":2,"prev-page":null,"next-page":3,"extra":1}}} trailing)", &d);
  ASSERT_TRUE(err.ok()) << err.Text();
  ASSERT_NE(d.Meta.Pagination, nullptr);
  EXPECT_EQ(d.Meta.Pagination->CurrentPage, 2);
  EXPECT_EQ(d.Meta.Pagination->NextPage, 3);

  PageDocument bad;
  // Reading goes on after the first mismatch, yet only that one is reported, so the 4.5 that
  // follows cannot change the message.
  err = jsonapi::DecodeJSON(R"({"meta":{"pagination":{"current-page":"2","next-page":4.5,"total-count":7}}})", &bad);
  EXPECT_EQ(err.Text(), "json: cannot unmarshal string into field Pagination.current-page of type int");
  EXPECT_EQ(bad.Meta.Pagination->TotalCount, 7);  // the rest was read

  jsonapi::ErrorsPayload errs;
  // Covers a list whose elements are references: each is created as its JSON object is decoded.
  err = jsonapi::DecodeJSON(R"({"errors":[{"status":"404","title":"not found","source":{"pointer":"/data"}}]})", &errs);
  ASSERT_TRUE(err.ok()) << err.Text();
  ASSERT_EQ(errs.Errors.size(), 1u);
  EXPECT_EQ(errs.Errors[0]->Title, "not found");
  EXPECT_EQ(errs.Errors[0]->Source->Pointer, "/data");
}

TEST(PlainJSON, EncodeByJSONKeys) {
  // The empty second member must leave no trace in the output.
  jsonapi::testutil::Component c{"web", ""};
  auto v = jsonapi::ToJSON(c);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*json::Marshal(*v), R"({"name":"web"})");

  jsonapi::ErrorObject e;
  e.Title = "t";
  // The entries are given as b, a but written as a, b, because the map keeps its keys sorted.
  e.Meta = jsonapi::Meta{{"b", json::Value(1)}, {"a", json::Value("x")}};
  v = jsonapi::ToJSON(e);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*json::Marshal(*v), R"({"title":"t","meta":{"a":"x","b":1}})");

  // Fields without a "json" key go under their own names.
  jsonapi::testutil::Project p{"prj-1", "n"};
  EXPECT_EQ(*json::Marshal(*jsonapi::ToJSON(p)), R"({"ID":"prj-1","Name":"n"})");
}

}  // namespace
