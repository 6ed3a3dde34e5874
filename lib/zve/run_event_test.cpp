/*
 * Tests the run event service against a fake server from three sides: the request each operation
 * sends, the identifiers refused before sending, and the fields an answer fills. The first two
 * tests are tables of calls handed to a shared runner; the third registers an answer, makes the
 * call and inspects the decoded list.
 */
#include <gmock/gmock.h>

#include "lib/zve/run_event.h"
#include "lib/zve/zve_test_util.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::ServiceTest;

// A row gives a label, the call, then the expected method, path with query, and body, and last the
// reply to serve. The ID "re%1" must arrive as "re%251", since a bare percent sign would read as
// the start of an escape.
TEST_F(ServiceTest, EveryRunEventOperationSendsItsRequest) {
  const zve::RunEventListOptions withActor{{"actor"}};
  const zve::RunEventReadOptions withBoth{{"actor", "comment"}};
  const fakezve::Reply event = fakezve::Document(fakezve::Resource("run-events", "re-1"));
  RunRows({
      {"List without options", [&] { return zc->RunEvents->List({}, "run-1", nullptr).error(); }, "GET",
       "runs/run-1/run-events", "", fakezve::ListDocument({}, {})},
      {"List with an include and no paging keys", [&] { return zc->RunEvents->List({}, "run-1", &withActor).error(); },
       "GET", "runs/run-1/run-events?include=actor", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return zc->RunEvents->Read({}, "re%1").error(); }, "GET", "run-events/re%251", "", event},
      {"ReadWithOptions", [&] { return zc->RunEvents->ReadWithOptions({}, "re-1", &withBoth).error(); }, "GET",
       "run-events/re-1?include=actor%2Ccomment", "", event},
  });
}

// A "/" would add a path segment, and an empty ID would leave "run-events/" with nothing after it,
// so both must fail with the service's own message.
TEST_F(ServiceTest, RunEventChecksSendNothing) {
  RunRefusals({
      {"Read with a \"/\" in the ID", [&] { return zc->RunEvents->Read({}, "run/1").error(); },
       "invalid value for run event ID"},
      {"ReadWithOptions with an empty ID", [&] { return zc->RunEvents->ReadWithOptions({}, "", nullptr).error(); },
       "invalid value for run event ID"},
      {"List with a bad run ID", [&] { return zc->RunEvents->List({}, "run/1", nullptr).error(); },
       "invalid value for run ID"},
  });
}

TEST_F(ServiceTest, ARunEventAnswerFillsItsFields) {
  json::Value e = fakezve::Resource("run-events", "re-1",
                                    {{"action", "commented"},
                                     {"created-at", "2024-05-01T10:00:00Z"},
                                     {"description", "looks fine"}});
  e = fakezve::Relate(e, "actor", fakezve::Ref("users", "user-1"));
  e = fakezve::Relate(e, "comment", fakezve::Ref("comments", "cm-1"));
  // Must be registered before the call below. The path is written in full here, with the
  // "/api/v2/" that the table rows above leave out.
  answer("GET /api/v2/runs/run-1/run-events", fakezve::ListDocument({e}, {.current = 1, .pages = 1, .total = 1}));
  auto list = zc->RunEvents->List({}, "run-1", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 1u);
  // Refers into the list, which must stay alive while got is used; the size check above keeps the
  // index valid.
  const zve::RunEvent& got = *list->Items[0];
  EXPECT_EQ(got.Action, "commented");
  EXPECT_TRUE(got.CreatedAt == moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(got.Description, "looks fine");
  // The relations are pointers, so a null must stop the test before the ID is read.
  ASSERT_NE(got.Actor, nullptr);
  EXPECT_EQ(got.Actor->ID, "user-1");
  ASSERT_NE(got.Comment, nullptr);
  EXPECT_EQ(got.Comment->ID, "cm-1");
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->TotalCount, 1);
}

}  // namespace
