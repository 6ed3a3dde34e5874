/*
 * Drives the real client against fake HTTP servers and compares the requests that arrive and the
 * results that come back. The ServiceTest cases go through requests, refusals and the decoding of
 * answers. StateUploadTest adds a second server, foreign, which takes the PUTs and downloads,
 * while svc plays the API; handlers on both write to one locked event log, so the order of create,
 * PUTs and re-read can be checked. Answers have to be arranged before the call under test, and a
 * test that uploads on its own thread joins it before reading the error.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "lib/zve/run.h"
#include "lib/zve/state_version.h"
#include "lib/zve/state_version_output.h"
#include "lib/zve/zve_test_util.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::keep;
using zve::testutil::Refusal;
using zve::testutil::ServiceTest;
using zve::testutil::UploadServiceTest;

// The ID is fixed at sv-1 because Upload's re-read takes its path from the created record, and the
// handlers below answer for that ID only. Callers give just the attributes their test is about.
json::Value stateVersion(json::Value::Object attributes = {}) {
  return fakezve::Resource("state-versions", "sv-1", std::move(attributes));
}

// Serves both as the main resource of an answer and as an included one. In the second role its
// type and ID must equal those of the reference in the outputs relationship, or the codec cannot
// join the two.
const json::Value output = fakezve::Resource("state-version-outputs", "wsout-1",
                                             {{"name", "addr"}, {"sensitive", true}, {"type", "string"},
                                              {"value", "10.0.0.1"}, {"detailed-type", "string"}});

TEST_F(ServiceTest, EveryStateVersionOperationSendsItsRequest) {
  zve::StateVersions& svs = *zc->StateVersions;
  zve::StateVersion current;
  // The first inner braces fill the ListOptions base, then come Organization and Workspace. The
  // space in "org one" is there for the escaping: it must arrive as org+one.
  const zve::StateVersionListOptions listed{{.PageSize = 10}, "org one", "web"};
  const zve::StateVersionReadOptions withOutputs{{"outputs", "run"}};
  const zve::StateVersionCurrentOptions withRun{{"run"}};
  const zve::StateVersionOutputsListOptions second{{.PageNumber = 2}};
  // Serial 0 and Force false are present values, not absent ones, so both must appear in the
  // document. A codec that left out zero values would fail the second Create row.
  zve::StateVersionCreateOptions full{.Lineage = "lin", .MD5 = "5d41", .Serial = 0, .Force = false};
  // Only the ID is set, since a relationship carries no more than the type and ID of the run.
  full.Run = std::make_shared<zve::Run>(zve::Run{.ID = "run-1"});
  full.JSONState = "e30=";
  // A row holds a label, the call, the method and the escaped path with its query, then where
  // needed the body to expect and the answer to give. The Read row uses the ID "sv?1": the
  // question mark is allowed in an identifier but must arrive as %3F, or the rest would be taken
  // for a query.
  RunRows({
      {"Create with MD5 and serial only", [&] { return svs.Create({}, "ws-1", {.MD5 = "5d41", .Serial = 7}).error(); },
       "POST", "workspaces/ws-1/state-versions",
       R"({"data":{"type":"state-versions","attributes":{"md5":"5d41","serial":7}}})",
       fakezve::Document(stateVersion())},
      {"Create with a run and every attribute", [&] { return svs.Create({}, "ws-1", full).error(); }, "POST",
       "workspaces/ws-1/state-versions",
       R"({"data":{"type":"state-versions","attributes":{"lineage":"lin","md5":"5d41","serial":0,"force":false,)"
       R"("json-state":"e30="},"relationships":{"run":{"data":{"type":"runs","id":"run-1"}}}}})",
       fakezve::Document(stateVersion())},
      {"List", [&] { return svs.List({}, &listed).error(); }, "GET",
       "state-versions?filter%5Borganization%5D%5Bname%5D=org+one&filter%5Bworkspace%5D%5Bname%5D=web&"
       "page%5Bsize%5D=10",
       "", fakezve::ListDocument({stateVersion()}, {})},
      {"ListOutputs", [&] { return svs.ListOutputs({}, "sv-1", &second).error(); }, "GET",
       "state-versions/sv-1/outputs?page%5Bnumber%5D=2", "", fakezve::ListDocument({output}, {})},
      {"ListOutputs without options", [&] { return svs.ListOutputs({}, "sv-1", nullptr).error(); }, "GET",
       "state-versions/sv-1/outputs", "", fakezve::ListDocument({}, {})},
      {"PermanentlyDeleteBackingData", [&] { return svs.PermanentlyDeleteBackingData({}, "sv-1"); }, "POST",
       "state-versions/sv-1/actions/permanently_delete_backing_data"},
      {"Read", [&] { return svs.Read({}, "sv?1").error(); }, "GET", "state-versions/sv%3F1", "",
       fakezve::Document(stateVersion())},
      {"ReadCurrent", [&] { return keep(&current)(svs.ReadCurrent({}, "ws-1")); }, "GET",
       "workspaces/ws-1/current-state-version", "",
       fakezve::Document(stateVersion({{"hosted-state-download-url", "https://archivist.invalid/sv-1"}}))},
      {"ReadCurrentWithOptions", [&] { return svs.ReadCurrentWithOptions({}, "ws-1", &withRun).error(); }, "GET",
       "workspaces/ws-1/current-state-version?include=run", "", fakezve::Document(stateVersion())},
      {"ReadWithOptions", [&] { return svs.ReadWithOptions({}, "sv-1", &withOutputs).error(); }, "GET",
       "state-versions/sv-1?include=outputs%2Crun", "", fakezve::Document(stateVersion())},
      {"RestoreBackingData", [&] { return svs.RestoreBackingData({}, "sv-1"); }, "POST",
       "state-versions/sv-1/actions/restore_backing_data"},
      {"SoftDeleteBackingData", [&] { return svs.SoftDeleteBackingData({}, "sv-1"); }, "POST",
       "state-versions/sv-1/actions/soft_delete_backing_data"},
      {"StateVersionOutputs.Read", [&] { return zc->StateVersionOutputs->Read({}, "wsout-1").error(); }, "GET",
       "state-version-outputs/wsout-1", "", fakezve::Document(output)},
      {"StateVersionOutputs.ReadCurrent", [&] { return zc->StateVersionOutputs->ReadCurrent({}, "ws-1").error(); },
       "GET", "workspaces/ws-1/current-state-version-outputs", "", fakezve::ListDocument({output}, {})},
  });
  // The ReadCurrent row put its record into current through keep, so this checks the decoded
  // answer as well as the request.
  EXPECT_EQ(current.DownloadURL, "https://archivist.invalid/sv-1");
}

TEST_F(ServiceTest, StateVersionChecksRunInOrderAndSendNothing) {
  zve::StateVersions& svs = *zc->StateVersions;
  const zve::StateVersionListOptions none;
  const zve::StateVersionListOptions orgOnly{{}, "org", ""};
  const zve::StateVersionListOptions wsOnly{{}, "", "web"};
  // Breaks several rules at once: no MD5, State set and no RawState. The MD5 error has to win,
  // which fixes that check as the first of them.
  zve::StateVersionUploadOptions stateAndNoMD5;
  stateAndNoMD5.Serial = 1;
  stateAndNoMD5.State = "e30=";
  // With the MD5 added, State is still set and RawState still absent, so the error about State
  // shows that this check comes before the one for RawState.
  zve::StateVersionUploadOptions withState = stateAndNoMD5;
  withState.MD5 = "5d41";
  // RawState is given here, which leaves JSONState as the one thing to refuse.
  zve::StateVersionUploadOptions withJSONState;
  withJSONState.MD5 = "5d41";
  withJSONState.Serial = 1;
  withJSONState.JSONState = "{}";
  withJSONState.RawState = "{}";
  // The JSON form alone is not enough: RawJSONState does not stand in for RawState.
  zve::StateVersionUploadOptions noRawState;
  noRawState.MD5 = "5d41";
  noRawState.Serial = 1;
  noRawState.RawJSONState = "{}";
  // RawState is absent too, so the serial error shows that the serial is checked earlier.
  zve::StateVersionUploadOptions noSerial;
  noSerial.MD5 = "5d41";
  // The identifiers refused below are empty, contain a slash or a space, or are just two dots.
  // Where a row breaks more than one rule, its message tells which check runs first.
  RunRefusals({
      {"Create with a bad workspace ID", [&] { return svs.Create({}, "a/b", {}).error(); },
       "invalid value for workspace ID"},
      {"Create without MD5", [&] { return svs.Create({}, "ws-1", {.Serial = 1}).error(); }, "MD5 is required"},
      {"Create with an empty MD5", [&] { return svs.Create({}, "ws-1", {.MD5 = "", .Serial = 1}).error(); },
       "MD5 is required"},
      {"Create without serial", [&] { return svs.Create({}, "ws-1", {.MD5 = "5d41"}).error(); },
       "serial is required"},
      {"List without options", [&] { return svs.List({}, nullptr).error(); }, "StateVersionListOptions is required"},
      {"List without either name: the organization first", [&] { return svs.List({}, &none).error(); },
       "organization is required"},
      {"List with a workspace and no organization", [&] { return svs.List({}, &wsOnly).error(); },
       "organization is required"},
      {"List with an organization and no workspace", [&] { return svs.List({}, &orgOnly).error(); },
       "workspace is required"},
      {"ListOutputs", [&] { return svs.ListOutputs({}, "", nullptr).error(); }, "invalid value for state version ID"},
      {"ReadCurrent", [&] { return svs.ReadCurrent({}, "a b").error(); }, "invalid value for workspace ID"},
      {"Read", [&] { return svs.Read({}, "..").error(); }, "invalid value for state version ID"},
      {"SoftDeleteBackingData", [&] { return svs.SoftDeleteBackingData({}, "a/b"); },
       "invalid value for state version ID"},
      {"Upload with State and no MD5: the MD5 first", [&] { return svs.Upload({}, "ws-1", stateAndNoMD5).error(); },
       "MD5 is required"},
      {"Upload without serial", [&] { return svs.Upload({}, "ws-1", noSerial).error(); }, "serial is required"},
      {"Upload with State", [&] { return svs.Upload({}, "ws-1", withState).error(); },
       "when uploading state, the State and JSONState strings must be omitted from options"},
      {"Upload with JSONState", [&] { return svs.Upload({}, "ws-1", withJSONState).error(); },
       "when uploading state, the State and JSONState strings must be omitted from options"},
      {"Upload without RawState", [&] { return svs.Upload({}, "ws-1", noRawState).error(); }, "RawState is required"},
      {"Upload with a bad workspace ID, after the options", [&] {
         // Adds the one option noRawState lacks, so the only thing left to refuse is the workspace
         // ID "a/b".
         zve::StateVersionUploadOptions o = noRawState;
         o.RawState = "{}";
         return svs.Upload({}, "a/b", o).error();
       },
       "invalid value for workspace ID"},
      {"UploadSanitizedState without a URL", [&] { return svs.UploadSanitizedState({}, std::nullopt, "{}"); },
       "sanitized state upload URL is missing"},
      {"StateVersionOutputs.Read", [&] { return zc->StateVersionOutputs->Read({}, "a/b").error(); },
       "invalid value for state version output ID"},
      {"StateVersionOutputs.ReadCurrent", [&] { return zc->StateVersionOutputs->ReadCurrent({}, "").error(); },
       "invalid value for workspace ID"},
  });
}

TEST_F(ServiceTest, AStateVersionAnswerFillsEveryField) {
  // The status is a word the client has no constant for and must come through as plain text. The
  // encrypted download URL and the sanitized upload URL are left out on purpose, so that their
  // optionals can be seen to stay empty.
  json::Value sv = stateVersion({
      {"created-at", "2024-05-01T08:00:00.5Z"},
      {"hosted-state-download-url", "https://archivist.invalid/s"},
      {"hosted-state-upload-url", "https://archivist.invalid/u"},
      {"hosted-json-state-upload-url", "https://archivist.invalid/ju"},
      {"hosted-json-state-download-url", "https://archivist.invalid/jd"},
      {"status", "a-status-of-later-days"},
      {"serial", 42},
      {"size", 4096},
      {"vcs-commit-sha", "abc"},
      {"vcs-commit-url", "https://vcs.invalid/abc"},
      {"billable-rum-count", 12},
      {"sanitized-state-download-url", "https://archivist.invalid/sd"},
      {"resources-processed", true},
      {"state-version", 4},
      {"zorvath-version", "1.9.0"},
      {"modules", json::Value::Object{{"root", json::Value::Object{{"null-resource", 1},
                                                                   {"data.zorvath-remote-state", 2}}}}},
      {"providers", json::Value::Object{{"provider[map]string", json::Value::Object{{"null-resource", 3}}}}},
      {"resources", json::Value::Array{json::Value::Object{{"name", "web"},
                                                           {"count", 2},
                                                           {"type", "box"},
                                                           {"module", "root"},
                                                           {"provider", "p"}}}},
  });
  // Relate returns the extended resource, so each result is assigned back before the next
  // relationship is added.
  sv = fakezve::Relate(sv, "run", fakezve::Ref("runs", "run-1"));
  sv = fakezve::Relate(sv, "outputs", json::Value::Array{fakezve::Ref("state-version-outputs", "wsout-1")});
  sv = fakezve::Relate(sv, "hyok-encrypted-data-key", fakezve::Ref("hyok-encrypted-data-keys", "dek-1"));
  // Only the output is passed as an included resource. That is why Outputs[0] is checked for its
  // Name, while the run and the data key, known by reference alone, are checked for their IDs.
  answer("GET /api/v2/state-versions/sv-1", fakezve::Document(sv, {output}));
  auto got = zc->StateVersions->Read({}, "sv-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The fraction .5 in the answer is half a second, hence 500000000 nanoseconds.
  EXPECT_TRUE(got->CreatedAt == moment::Time::Date(2024, 5, 1, 8, 0, 0, 500000000, 0)) << got->CreatedAt.String();
  EXPECT_EQ(got->DownloadURL, "https://archivist.invalid/s");
  EXPECT_EQ(got->UploadURL, "https://archivist.invalid/u");
  EXPECT_EQ(got->JSONUploadURL, "https://archivist.invalid/ju");
  EXPECT_EQ(got->JSONDownloadURL, "https://archivist.invalid/jd");
  EXPECT_EQ(got->Status.String(), "a-status-of-later-days");
  EXPECT_EQ(got->Serial, 42);
  EXPECT_EQ(got->Size, 4096);
  EXPECT_EQ(got->VCSCommitSHA, "abc");
  EXPECT_EQ(got->VCSCommitURL, "https://vcs.invalid/abc");
  EXPECT_EQ(got->BillableRUMCount, std::optional<uint32_t>(12));
  EXPECT_FALSE(got->EncryptedStateDownloadURL.has_value());
  EXPECT_FALSE(got->SanitizedStateUploadURL.has_value());
  EXPECT_EQ(got->SanitizedStateDownloadURL, std::optional<std::string>("https://archivist.invalid/sd"));
  EXPECT_TRUE(got->ResourcesProcessed);
  EXPECT_EQ(got->StateVersion, 4);
  EXPECT_EQ(got->ZorvathVersion, "1.9.0");
  ASSERT_NE(got->Modules, nullptr);
  EXPECT_EQ(got->Modules->Root.NullResource, 1);
  EXPECT_EQ(got->Modules->Root.ZorvathRemoteState, 2);
  // Presence is all that is checked: ProviderData has no codec annotations, so the 3 sent as
  // null-resource does not reach Data.
  EXPECT_NE(got->Providers, nullptr);
  ASSERT_EQ(got->Resources.size(), 1u);
  EXPECT_EQ(got->Resources[0]->Name, "web");
  EXPECT_EQ(got->Resources[0]->Count, 2);
  EXPECT_EQ(got->Resources[0]->Type, "box");
  EXPECT_EQ(got->Resources[0]->Module, "root");
  EXPECT_EQ(got->Resources[0]->Provider, "p");
  ASSERT_NE(got->Run, nullptr);
  EXPECT_EQ(got->Run->ID, "run-1");
  ASSERT_EQ(got->Outputs.size(), 1u);
  EXPECT_EQ(got->Outputs[0]->Name, "addr") << "filled from the included output";
  ASSERT_NE(got->HYOKEncryptedDataKey, nullptr);
  EXPECT_EQ(got->HYOKEncryptedDataKey->ID, "dek-1");

  // No download URL: no state to download.
  answer("GET /api/v2/workspaces/ws-1/current-state-version", fakezve::Document(stateVersion()));
  // A missing attribute is not a decoding error; the read succeeds and the member keeps its
  // default.
  auto empty = zc->StateVersions->ReadCurrent({}, "ws-1");
  ASSERT_TRUE(empty.ok()) << empty.error().Text();
  EXPECT_EQ(empty->DownloadURL, "");
}

TEST_F(ServiceTest, OutputValuesAndTypesAreAnyJSONValue) {
  // The value mixes an object, an array, a number, a string, a null and a false, so dropping nulls
  // or zero values, or turning everything into text, would break the equality below.
  const json::Value value = json::Value::Object{{"a", json::Value::Array{1, "two", nullptr}}, {"b", false}};
  const json::Value type = json::Value::Array{"object", json::Value::Object{{"a", "list"}, {"b", "bool"}}};
  answer("GET /api/v2/state-version-outputs/wsout-2",
         fakezve::Document(fakezve::Resource("state-version-outputs", "wsout-2",
                                             {{"name", "cfg"}, {"value", value}, {"detailed-type", type}})));
  auto out = zc->StateVersionOutputs->Read({}, "wsout-2");
  ASSERT_TRUE(out.ok()) << out.error().Text();
  EXPECT_EQ(out->Name, "cfg");
  // The comparison is on the parsed values; Marshal only supplies the failure text, with "?" if it
  // fails itself.
  EXPECT_TRUE(out->Value == value) << json::Marshal(out->Value).value_or("?");
  EXPECT_TRUE(out->DetailedType == type) << json::Marshal(out->DetailedType).value_or("?");
}

// Upload against the two fakes: the API and the host of the upload URLs.
class StateUploadTest : public UploadServiceTest {
 protected:
  // The base goes first because the rest uses its two servers. The URLs must be set before
  // created(uploadable()), which copies them into the create's answer.
  void SetUp() override {
    UploadServiceTest::SetUp();
    stateURL = foreign->UploadURL("/up/state");
    jsonURL = foreign->UploadURL("/up/json");
    created(uploadable());
    // Only this answer has the status "finalized", so a test that sees it knows that Upload
    // returned the re-read record and not the one from the create.
    svc->Handle("GET /api/v2/state-versions/sv-1", [this](const fakezve::Request&) {
      note("re-read");
      return fakezve::Document(stateVersion({{"status", "finalized"}}));
    });
    for (const char* path : {"/up/state", "/up/json"}) {
      // path is captured by value because the handler runs long after the loop variable is gone;
      // the pointer stays valid since it points to a string literal.
      foreign->Handle(std::string("PUT ") + path, [this, path](const fakezve::Request&) {
        note(std::string("PUT ") + path);
        return fakezve::Reply();
      });
    }
  }

  json::Value uploadable() {
    return stateVersion({{"hosted-state-upload-url", stateURL}, {"hosted-json-state-upload-url", jsonURL}});
  }
  // The create answers with this state version.
  void created(const json::Value& sv) {
    // sv is copied into the handler, which runs after this function has returned. Tests call
    // created again to put a different create answer in place of the one from SetUp.
    svc->Handle("POST /api/v2/workspaces/ws-1/state-versions", [this, sv](const fakezve::Request&) {
      note("create");
      return fakezve::Document(sv, {}, 201);
    });
  }
  // The two PUTs can be handled at the same time, so the append needs the lock.
  void note(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
  }
  // Returns a copy made under the lock, so the caller can look through it without holding the
  // mutex.
  std::vector<std::string> seen() {
    std::lock_guard lk(mu);
    return events;
  }

  // For both arguments nullopt and "" mean different things: nullopt is a form that was not given,
  // "" is a form that is empty but present.
  static zve::StateVersionUploadOptions upload(std::optional<std::string> raw, std::optional<std::string> rawJSON) {
    zve::StateVersionUploadOptions o;
    o.MD5 = "5d41";
    o.Serial = 3;
    o.RawState = std::move(raw);
    o.RawJSONState = std::move(rawJSON);
    return o;
  }

  std::string stateURL, jsonURL;
  // Guards events alone; the URLs are written in SetUp and read on the test's own thread.
  std::mutex mu;
  std::vector<std::string> events;
};

TEST_F(StateUploadTest, CreatesThenPutsBothFormsThenReadsAgain) {
  const auto o = upload("state-bytes", "json-bytes");
  auto sv = zc->StateVersions->Upload({}, "ws-1", o);
  ASSERT_TRUE(sv.ok()) << sv.error().Text();
  EXPECT_EQ(sv->Status.String(), "finalized") << "the record of the re-read";

  // The create must come first and the re-read last, but the PUTs run side by side and may be
  // logged in either order, so the middle two are compared without order.
  auto e = seen();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], "create");
  EXPECT_THAT((std::vector<std::string>{e[1], e[2]}),
              ::testing::UnorderedElementsAre("PUT /up/state", "PUT /up/json"));
  EXPECT_EQ(e[3], "re-read");

  auto creates = svc->RequestsTo("/api/v2/workspaces/ws-1/state-versions");
  ASSERT_EQ(creates.size(), 1u);
  // Both sides are parsed before comparing, so neither spacing nor the order of keys matters.
  EXPECT_TRUE(json::Parse(creates[0].body).value() ==
              json::Parse(R"({"data":{"type":"state-versions","attributes":{"md5":"5d41","serial":3}}})").value())
      << "the raw bytes never go into the document: " << creates[0].body;
  for (const auto& [path, body] : {std::pair{"/up/state", "state-bytes"}, std::pair{"/up/json", "json-bytes"}}) {
    auto puts = foreign->RequestsTo(path);
    ASSERT_EQ(puts.size(), 1u) << path;
    EXPECT_EQ(puts[0].body, body) << path;
    // The upload host is not the API, so the token must not go there.
    EXPECT_FALSE(puts[0].HasHeader("Authorization")) << path;
    EXPECT_EQ(puts[0].Header("Accept"), "application/json, */*") << path;
    EXPECT_EQ(puts[0].Header("Content-Type"), "application/octet-stream") << path;
  }
}

TEST_F(StateUploadTest, WithoutTheJSONFormPutsOnlyTheState) {
  // RawState is present but empty, which passes the check for a missing RawState and leads to a
  // PUT with no body. RawJSONState is absent, so the JSON upload URL in the create's answer goes
  // unused.
  auto sv = zc->StateVersions->Upload({}, "ws-1", upload("", std::nullopt));
  ASSERT_TRUE(sv.ok()) << sv.error().Text();
  EXPECT_EQ(seen(), (std::vector<std::string>{"create", "PUT /up/state", "re-read"}));
  auto puts = foreign->Requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].path, "/up/state");
  EXPECT_EQ(puts[0].body, "") << "an empty state is still sent";
}

TEST_F(StateUploadTest, AFailedJSONPutComesBackOnlyAfterTheStatePutHasEnded) {
  // The JSON PUT is answered with 500 while the answer to the state PUT is held back, which forces
  // the failing PUT to end first.
  foreign->Script("PUT /up/json", {fakezve::Status(500)});
  foreign->Hold("PUT /up/state");
  // Read while the uploading thread still runs, hence atomic. err is a plain object and may be
  // read only after the join.
  std::atomic<bool> returned{false};
  errors::Error err;
  std::thread uploading([&] {
    err = zc->StateVersions->Upload({}, "ws-1", upload("s", "j")).error();
    returned = true;
  });
  // Together with the loop below, this makes sure both PUTs have reached the server before
  // returned is looked at.
  foreign->AwaitHeld("PUT /up/state", 1);
  while (foreign->RequestsTo("/up/json").empty()) std::this_thread::yield();
  EXPECT_FALSE(returned) << "the state PUT is still held";
  // Must come before the join: Upload waits for both PUTs, so with the state answer still held the
  // join would never end.
  foreign->Release("PUT /up/state");
  uploading.join();
  // The state PUT succeeded, yet the error of the other one is what Upload returns.
  EXPECT_EQ(err.Text(), "error HTTP response: 500");
  EXPECT_TRUE(svc->RequestsTo("/api/v2/state-versions/sv-1").empty()) << "no re-read after a failed PUT";
  EXPECT_EQ(foreign->RequestsTo("/up/state").size(), 1u);
}

TEST_F(StateUploadTest, ACancelledContextEndsBothPuts) {
  foreign->Hold("PUT /up/state");
  foreign->Hold("PUT /up/json");
  auto [ctx, cancel] = context::WithCancel({});
  errors::Error err;
  // ctx = ctx gives the lambda its own copy of the context, since ctx is a structured binding and
  // not an ordinary variable.
  std::thread uploading([&, ctx = ctx] { err = zc->StateVersions->Upload(ctx, "ws-1", upload("s", "j")).error(); });
  // Cancelling waits until both requests have arrived. Earlier, the cancel could stop a PUT before
  // it was sent, and the test would not show that running ones are ended.
  foreign->AwaitHeld("PUT /up/state", 1);
  foreign->AwaitHeld("PUT /up/json", 1);
  cancel();
  uploading.join();  // while both answers are still held: the PUTs ended on the client's side
  EXPECT_EQ(err.Text(), "context canceled");
  EXPECT_TRUE(svc->RequestsTo("/api/v2/state-versions/sv-1").empty());
}

TEST_F(StateUploadTest, FailuresAfterTheCreateReturnTheirErrorAndNoRecord) {
  // arrange sets up the failure of one row, and an empty message accepts any error, for cases
  // where only the failure itself matters.
  struct Row {
    std::string what;
    std::function<void()> arrange;
    std::string message;
  };
  // A scripted answer serves one request, after which the handler from SetUp answers again, so a
  // failure does not leak into the next row. As just one bad answer is scripted and Upload must
  // still fail, the rows also show that neither the PUT nor the re-read is tried again after it.
  const Row rows[] = {
      {"a PUT answered 5xx", [&] { foreign->Script("PUT /up/state", {fakezve::Status(503)}); },
       "error HTTP response: 503"},
      {"a PUT whose connection is reset", [&] { foreign->Script("PUT /up/state", {fakezve::Reset()}); }, ""},
      {"an upload URL that does not parse",
       [&] { created(stateVersion({{"hosted-state-upload-url", "http://[::1/x"}})); },
       "specified URL was not valid: parse \"http://[::1/x\": missing ']' in host"},
      {"an upload URL of another scheme",
       [&] { created(stateVersion({{"hosted-state-upload-url", "file:///etc/passwd"}})); },
       "specified URL was not valid: unsupported protocol scheme \"file\""},
      {"a failing re-read",
       [&] { svc->Script("GET /api/v2/state-versions/sv-1", {fakezve::ErrorDocument(404, {"gone"})}); },
       "resource not found"},
      {"a re-read cut short", [&] { svc->Script("GET /api/v2/state-versions/sv-1", {fakezve::CutBody("{\"da", 90)}); },
       ""},
  };
  for (const Row& row : rows) {
    // Restores the good create answer before each row, because the two rows with bad upload URLs
    // replace it and the rows after them need working URLs.
    created(uploadable());
    row.arrange();
    auto sv = zc->StateVersions->Upload({}, "ws-1", upload("s", std::nullopt));
    ASSERT_FALSE(sv.ok()) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(sv.error().Text(), row.message) << row.what;
    }
  }
}

TEST_F(StateUploadTest, CreateErrorsAboutAMissingStateMeanNoUploadSupport) {
  // The two answers are used up in order, one per Upload. Both have status 422, so it is the
  // message that decides: the one about a missing state parameter is replaced by the text on
  // upload support, the one about the serial is kept.
  svc->Script("POST /api/v2/workspaces/ws-1/state-versions",
              {fakezve::ErrorDocument(422, {"param is missing or the value is empty: state"}),
               fakezve::ErrorDocument(422, {"Serial has already been taken"})});
  auto first = zc->StateVersions->Upload({}, "ws-1", upload("s", "j"));
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().Text(), "upload not supported by this version of Zorvath Enterprise");
  auto second = zc->StateVersions->Upload({}, "ws-1", upload("s", "j"));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().Text(), "Serial has already been taken") << "any other error comes back unchanged";
  // Both uploads ended at the create, so no PUT may have been sent.
  EXPECT_TRUE(foreign->Requests().empty());
}

TEST_F(StateUploadTest, SanitizedStateIsPutWithoutTheToken) {
  EXPECT_TRUE(zc->StateVersions->UploadSanitizedState({}, foreign->UploadURL("/up/sanitized"), "clean").ok());
  auto puts = foreign->RequestsTo("/up/sanitized");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, "clean");
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
}

TEST_F(StateUploadTest, DownloadSendsTheTokenOnlyToTheAPIItself) {
  // Serves the first two rows, whose absolute URL and relative path must lead to the same request.
  svc->Handle("GET /api/v2/state-versions/sv-1/state", [](const fakezve::Request&) {
    return fakezve::Status(200, "own state");
  });
  foreign->Handle("GET /archive/sv-1", [](const fakezve::Request&) { return fakezve::Status(200, "their state"); });
  struct Row {
    std::string what;
    std::string url;
    // Points to a server owned by the fixture, which outlives the rows.
    fakezve::Service* host;
    std::string path;
    std::string body;
    bool token;
  };
  // The relative path "state-versions/sv-1/state" is resolved against the API base and becomes
  // /api/v2/state-versions/sv-1/state, so it gets the token like the absolute form. The last row's
  // URL has a query, but its path is matched without it.
  const Row rows[] = {
      {"the API's own URL", svc->APIURL("state-versions/sv-1/state"), svc.get(), "/api/v2/state-versions/sv-1/state",
       "own state", true},
      {"a path under the API base", "state-versions/sv-1/state", svc.get(), "/api/v2/state-versions/sv-1/state",
       "own state", true},
      {"another host", foreign->URL() + "/archive/sv-1?sig=s3cret", foreign.get(), "/archive/sv-1", "their state",
       false},
  };
  for (const Row& row : rows) {
    // The first two rows ask the same server for the same path; without clearing, the second would
    // count two requests instead of one.
    row.host->ClearRequests();
    auto got = zc->StateVersions->Download({}, row.url);
    ASSERT_TRUE(got.ok()) << row.what << ": " << got.error().Text();
    EXPECT_EQ(*got, row.body) << row.what;
    auto reqs = row.host->RequestsTo(row.path);
    ASSERT_EQ(reqs.size(), 1u) << row.what;
    EXPECT_EQ(reqs[0].Header("Accept"), "application/json") << row.what;
    EXPECT_EQ(reqs[0].HasHeader("Authorization"), row.token) << row.what;
  }
}

TEST_F(StateUploadTest, DownloadFailuresReturnAnErrorAndNoBytes) {
  // The error status has a full JSON body, and still Download must return the error and not those
  // bytes.
  foreign->Script("GET /archive/gone", {fakezve::ErrorDocument(404, {"nope"})});
  foreign->Script("GET /archive/cut", {fakezve::CutBody("{\"version\":4,", 5000)});
  struct Row {
    std::string what;
    std::string url;
    std::string message;  // empty: any error
  };
  // The file URL is refused for its scheme, and its message lacks the "specified URL was not
  // valid" prefix that a bad upload URL gets from Upload.
  const Row rows[] = {
      {"an error status", foreign->URL() + "/archive/gone", "resource not found"},
      {"a body cut short", foreign->URL() + "/archive/cut", ""},
      {"another scheme", "file:///etc/passwd", "unsupported protocol scheme \"file\""},
  };
  for (const Row& row : rows) {
    auto got = zc->StateVersions->Download({}, row.url);
    ASSERT_FALSE(got.ok()) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(got.error().Text(), row.message) << row.what;
    }
  }
  EXPECT_TRUE(svc->Requests().empty()) << "nothing went to the API";
}

}  // namespace
