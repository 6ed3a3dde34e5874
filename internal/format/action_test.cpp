// The configuration fetch and upload views and the deployment action views,
// byte for byte, on the streams they write to.
#include <gtest/gtest.h>

#include <functional>

#include "internal/format/configuration_action.h"
#include "internal/format/deployment_action.h"
#include "internal/format/json_error.h"
#include "internal/format/view_test_util.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"
#include "platform/timing/fake.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

using namespace format::testutil::ansi;
// The common keys of every event line at the fake clock's time.

diagnostics::Diagnostics only(diagnostics::Severity sev) {
  // Builds a list holding one diagnostic without a source position, so the Diags tests can vary
  // the severity alone and need no configuration files to render it.
  return diagnostics::Diagnostics().Append(diagnostics::Sourceless(sev, "Missing flag", "Set it."));
}

// Fixture that hands out human and JSON views writing to the Streams a test owns. The Streams are
// passed in rather than kept here, so a test can use fresh ones per case or let several views
// share one and check the order of their output.
class ActionViews : public ::testing::Test {
 protected:
  format::testutil::UTCZone utc;
  // The clock is fixed, so the time in each event line can be compared byte for byte with the
  // expected text.
  timing::FakeClock clock{moment::Time::Date(2026, 3, 4, 9, 5, 0, 120000000, 0).ToSystem()};

  // Colour is off unless a test asks for it, so most expectations are plain text. The files
  // pointer is null, which is enough here because the diagnostics in these tests have no source to
  // quote.
  format::humanView human(Streams& s, bool noColor = true) { return {s.view(noColor), nullptr}; }
  // The view keeps a pointer to the fixture's clock, and emit dereferences it. The fixture
  // outlives the views made in a test body, so the pointer stays valid for each call.
  format::jsonView json(Streams& s) { return {s.view(), nullptr, {}, &clock}; }
};

TEST_F(ActionViews, HumanFetchAndUpload) {
  {
    SCOPED_TRACE("fetch: in progress, then success");
    Streams s;
    format::humanConfigurationFetchView v{human(s), {}, "st-1"};
    EXPECT_TRUE(v.FetchInProgress().ok());
    EXPECT_TRUE(v.FetchSuccess("stc-9", 4, "https://qcp.example/run/1").ok());
    // Each printed line is recorded as two writes, the text and then "\n". The "\n" at the start
    // of a text belongs to the text itself and gives the empty line before the headline and before
    // the run address.
    EXPECT_EQ(s.out->get(), (Msgs{"Fetching stack configuration...", "\n",
                                  "\nConfiguration for Stack (id: 'st-1') was fetched", "\n", "Configuration ID: stc-9",
                                  "\n", "Sequence Number: 4", "\n", "\nSee run at: https://qcp.example/run/1", "\n"}));
  }
  {
    SCOPED_TRACE("a speculative upload has no sequence number line");
    Streams s;
    format::humanConfigurationUploadView v{human(s, /*noColor=*/false), {}, "st-1"};
    // The third argument marks the upload as speculative. The sequence number 4 is still passed
    // in, but the expected output goes from the configuration ID straight to the run address.
    EXPECT_TRUE(v.UploadSuccess("stc-9", 4, true, "u").ok());
    EXPECT_EQ(s.out->get(),
              (Msgs{"\n" + G + "Speculative Configuration for Stack (id: 'st-1') was uploaded" + Z, "\n",
                    B + "Configuration ID:" + Z + " stc-9", "\n", "\n" + B + "See run at:" + Z + " u", "\n"}));
  }
  {
    SCOPED_TRACE("a failure: the red line and an empty line on standard output, the message on standard error");
    Streams s;
    format::humanConfigurationUploadView v{human(s, false), {}, "st-1"};
    // The message carries a raw escape byte that would clear a terminal if it were printed
    // unchanged. It must arrive as the four visible characters \x1b followed by "[2J".
    EXPECT_TRUE(v.UploadFailure("upload refused\x1b[2J").ok());
    // The first entry ends in "\n" because the row's text does, after the colour has been reset.
    // The second entry is the newline that ends each printed line, and together they leave an
    // empty line.
    EXPECT_EQ(s.out->get(),
              (Msgs{R + "Configuration for Stack (id: 'st-1') " + B + "failed to be uploaded" + Z + "\n", "\n"}));
    EXPECT_EQ(s.err->get(), (Msgs{"Error: upload refused\\x1b[2J", "\n"}));
  }
  {
    SCOPED_TRACE("the notice quotes the three paths");
    Streams s;
    format::humanConfigurationUploadView v{human(s), {}, "st-1"};
    // The view gets two paths and derives the third by adding "/.zorvathignore" to the upload
    // directory. The result is not checked because the notice returns none.
    v.UploadUsingWorkingDirectoryNotice("infra/stacks", "/src/repo");
    EXPECT_EQ(s.out->get(), (Msgs{"Note: The remote stack expects configuration at \"infra/stacks\" relative to the "
                                  "target repository. Zorvath uploaded \"/src/repo\" and honored "
                                  "\"/src/repo/.zorvathignore\" for excludes.",
                                  "\n"}));
    // Quoting escapes control bytes too.
    v.UploadUsingWorkingDirectoryNotice("in\x1b[2Jfra", "/src");
    // The stream still holds the two writes of the first notice, so the second one brings the
    // count to four and its text is at index 2. ASSERT stops here if the count is off, before that
    // index is read.
    ASSERT_EQ(s.out->get().size(), 4u);
    EXPECT_NE(s.out->get()[2].find("at \"in\\x1b[2Jfra\" relative"), std::string::npos) << s.out->get()[2];
  }
  {
    SCOPED_TRACE("paths in the notice print as written, its own tags in colour");
    Streams s;
    format::humanConfigurationUploadView v{human(s, false), {}, "st-1"};
    // Both paths contain colour tags of their own while colour is on. They must come out as
    // literal "[red]" and "[bold]", which shows that outside text is not expanded along with the
    // notice's own markup.
    v.UploadUsingWorkingDirectoryNotice("[red]infra", "/src/[bold]x");
    EXPECT_EQ(s.out->get(), (Msgs{Y + B + "Note:" + Z +
                                      " The remote stack expects configuration at \"[red]infra\" relative to the "
                                      "target repository. Zorvath uploaded \"/src/[bold]x\" and honored "
                                      "\"/src/[bold]x/.zorvathignore\" for excludes.",
                                  "\n"}));
  }
}

// Both views write to the same Streams, so the expected list also fixes the order of the calls.
// The keys within a line are in sorted order, which is why "data" comes before "format_version"
// and "type" before "upload_directory".
TEST_F(ActionViews, JSONFetchAndUpload) {
  Streams s;
  format::jsonConfigurationFetchView fetch{json(s), {}, "st-1"};
  format::jsonConfigurationUploadView upload{json(s), {}, "st-1"};
  EXPECT_TRUE(fetch.FetchInProgress().ok());
  EXPECT_TRUE(fetch.FetchSuccess("stc-9", 4, "https://qcp.example/run/1").ok());
  EXPECT_TRUE(fetch.FetchFailure("no VCS connection").ok());
  upload.UploadUsingWorkingDirectoryNotice("infra/stacks", "/src/repo");
  EXPECT_TRUE(upload.UploadInProgress().ok());
  // The JSON form keeps "sequence_number" for a speculative upload and adds "speculative":true,
  // whereas the human form leaves the number out.
  EXPECT_TRUE(upload.UploadSuccess("stc-9", 4, true, "u").ok());
  EXPECT_TRUE(upload.UploadFailure("[red]refused").ok());
  EXPECT_EQ(
      s.out->get(),
      (Msgs{
          R"({"@level":"info","@message":"Stack configuration fetch in progress",)" + kAt +
              R"(,"format_version":"1.0","stack_id":"st-1","type":"stack_configuration_fetch_in_progress"})",
          "\n",
          R"({"@level":"info","@message":"Stack configuration fetched successfully",)" + kAt +
              R"(,"data":{"configuration_id":"stc-9","sequence_number":4},"format_version":"1.0",)"
              R"("run_url":"https://qcp.example/run/1","stack_id":"st-1","type":"stack_configuration_fetch_success"})",
          "\n",
          R"({"@error":"no VCS connection","@level":"error","@message":"Stack configuration failed to be fetched",)" +
              kAt + R"(,"format_version":"1.0","stack_id":"st-1","type":"stack_configuration_fetch_failure"})",
          "\n",
          R"({"@level":"info","@message":"Stack configuration upload directory adjusted for stack working directory",)" +
              kAt +
              R"(,"format_version":"1.0","stack_id":"st-1","type":"stack_configuration_upload_notice",)"
              R"("upload_directory":"/src/repo","working_directory":"infra/stacks",)"
              R"("zorvathignore":"/src/repo/.zorvathignore"})",
          "\n",
          R"({"@level":"info","@message":"Stack configuration upload in progress",)" + kAt +
              R"(,"format_version":"1.0","stack_id":"st-1","type":"stack_configuration_upload_in_progress"})",
          "\n",
          R"({"@level":"info","@message":"Stack configuration uploaded successfully",)" + kAt +
              R"(,"data":{"configuration_id":"stc-9","sequence_number":4,"speculative":true},"format_version":"1.0",)"
              R"("run_url":"u","stack_id":"st-1","type":"stack_configuration_upload_success"})",
          "\n",
          // Markup in a message stays text: JSON never goes through the expansion.
          R"({"@error":"[red]refused","@level":"error","@message":"Stack configuration failed to be uploaded",)" + kAt +
              R"(,"format_version":"1.0","stack_id":"st-1","type":"stack_configuration_upload_failure"})",
          "\n",
      }));
  // Fetch and upload rows have jsonFailureToError false, so even their two failure events belong
  // on standard output.
  EXPECT_TRUE(s.err->get().empty());
}

// Runs each human deployment view through its steps and compares both streams as a whole. The
// failure step adds to both: its red line goes to standard output and its message to standard
// error.
TEST_F(ActionViews, HumanDeploymentActions) {
  // The rerun cases capture this list by reference, so it has to outlive the table of cases below.
  const std::vector<std::string> ab{"a", "b"};
  // run performs the steps on one view and returns only the result of the last; the earlier
  // results are dropped, and those steps are checked through the text they leave in out and err.
  struct Case {
    std::string name;
    std::function<errors::Error(const format::humanView&)> run;
    Msgs out, err;
  } cases[] = {
      {"group approval",
       [](const format::humanView& h) {
         // The identifier given once at construction has to show up in both the success and the
         // failure line, while the in-progress line names no target.
         auto v = format::humanDeploymentGroupApproveAllPlansView(h, {}, "dg-1");
         (void)v.ApproveAllPlansInProgress();
         (void)v.ApproveAllPlansSuccess();
         return v.ApproveAllPlansFailure("denied");
       },
       {"Approving all plans for deployment group...", "\n", "Deployment Group: 'dg-1' approved all plans", "\n",
        "Deployment Group: 'dg-1' failed to approve all plans\n", "\n"},
       {"Error: denied", "\n"}},
      {"rerun of a and b",
       [&](const format::humanView& h) {
         // Checks the argument order of the two-slot texts: the joined names "a,b" fill the first
         // slot and the identifier "dg-1" the second. Swapping them would still format without
         // complaint, so only the full text reveals it.
         auto v = format::humanDeploymentGroupRerunView(h, {}, "dg-1");
         (void)v.RerunInProgress();
         (void)v.RerunSuccess(ab);
         return v.RerunFailure("no such deployment", ab);
       },
       {"Rerunning deployment group...", "\n", "Successfully re-ran deployments (a,b) within deployment group: 'dg-1'",
        "\n", "Failed to re-run deployments (a,b) within deployment group: 'dg-1'\n", "\n"},
       {"Error: no such deployment", "\n"}},
      {"a rerun failure without names",
       [](const format::humanView& h) {
         // An empty list must still count as names given. Otherwise the identifier alone would be
         // left to fill two slots; with it, the line reads "deployments ()" and the empty
         // identifier shows as ''.
         return format::humanDeploymentGroupRerunView(h, {}, "").RerunFailure("x", {});
       },
       {"Failed to re-run deployments () within deployment group: ''\n", "\n"},
       {"Error: x", "\n"}},
      {"run approval",
       [](const format::humanView& h) {
         auto v = format::humanDeploymentRunApproveAllPlansView(h, {}, "sdr-1");
         (void)v.ApproveAllPlansInProgress();
         (void)v.ApproveAllPlansSuccess();
         return v.ApproveAllPlansFailure("denied");
       },
       {"Approving all plans for deployment run...", "\n", "Deployment Run: 'sdr-1' approved all plans", "\n",
        "Deployment Run: 'sdr-1' failed to approve all plans\n", "\n"},
       {"Error: denied", "\n"}},
      {"cancel, with control bytes in the identifier",
       [](const format::humanView& h) {
         // The identifier holds a raw escape byte, and both lines that name the target must show
         // it as visible text. This covers identifiers, where the upload case above covers the
         // failure message.
         auto v = format::humanDeploymentRunsCancelView(h, {}, "sdr-\x1b[1");
         (void)v.CancelInProgress();
         (void)v.CancelSuccess();
         return v.CancelFailure("too late");
       },
       {"Cancelling deployment run...", "\n", "Deployment Run: 'sdr-\\x1b[1' cancelled", "\n",
        "Deployment Run: 'sdr-\\x1b[1' failed to be cancelled\n", "\n"},
       {"Error: too late", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh Streams for each case, so output left by one view cannot count towards the next.
    Streams s;
    EXPECT_TRUE(c.run(human(s)).ok());
    EXPECT_EQ(s.out->get(), c.out);
    EXPECT_EQ(s.err->get(), c.err);
  }

  // In colour: the rerun failure line is red to its end.
  Streams s;
  // Names and identifier sit inside the red part of this text, and filling them in must not end
  // the colour early. The reset comes after the closing quote of the identifier and before the
  // newline.
  EXPECT_TRUE(format::humanDeploymentGroupRerunView(human(s, false), {}, "dg-1").RerunFailure("m", ab).ok());
  EXPECT_EQ(s.out->get(),
            (Msgs{R + "Failed to re-run deployments (a,b) within deployment group: 'dg-1'" + Z + "\n", "\n"}));
}

// All four views share one Streams and fail in turn, so the split depends only on
// jsonFailureToError in their rows: m1 and m2 from the group actions land on standard output, m3
// and m4 from the run actions on standard error.
TEST_F(ActionViews, JSONDeploymentActionFailuresGoWhereTheirMemberSays) {
  const std::vector<std::string> ab{"a", "b"};
  Streams s;
  EXPECT_TRUE(format::jsonDeploymentGroupApproveAllPlansView(json(s), {}, "dg-1").ApproveAllPlansFailure("m1").ok());
  // The rerun event is the only one of the four with "deployment_names", since it is the only one
  // given names. They are joined into a single string "a,b", not written as a JSON array.
  EXPECT_TRUE(format::jsonDeploymentGroupRerunView(json(s), {}, "dg-1").RerunFailure("m2", ab).ok());
  EXPECT_TRUE(format::jsonDeploymentRunApproveAllPlansView(json(s), {}, "sdr-1").ApproveAllPlansFailure("m3").ok());
  EXPECT_TRUE(format::jsonDeploymentRunsCancelView(json(s), {}, "sdr-1").CancelFailure("m4").ok());
  EXPECT_EQ(
      s.out->get(),
      (Msgs{R"({"@error":"m1","@level":"error","@message":"Failed to approve all plans for deployment group",)" + kAt +
                R"(,"deployment_group_id":"dg-1","format_version":"1.0",)"
                R"("type":"deployment_group_approve_all_plans_failure"})",
            "\n",
            R"({"@error":"m2","@level":"error","@message":"Failed to re-run deployment group",)" + kAt +
                R"(,"deployment_group_id":"dg-1","deployment_names":"a,b","format_version":"1.0",)"
                R"("type":"deployment_group_rerun_failure"})",
            "\n"}));
  // The lines on standard error have the same shape as those on standard output, with the same
  // common keys and a separate newline write. Only the stream and the identifier's key, here
  // "deployment_run_id", differ.
  EXPECT_EQ(
      s.err->get(),
      (Msgs{R"({"@error":"m3","@level":"error","@message":"Failed to approve all plans for deployment run",)" + kAt +
                R"(,"deployment_run_id":"sdr-1","format_version":"1.0",)"
                R"("type":"deployment_run_approve_all_plans_failure"})",
            "\n",
            R"({"@error":"m4","@level":"error","@message":"Deployment Run failed to be cancelled",)" + kAt +
                R"(,"deployment_run_id":"sdr-1","format_version":"1.0","type":"deployment_run_cancel_failure"})",
            "\n"}));
}

// Pairs a row whose failures go to standard output with one whose failures go to standard error.
// The progress and success events of both must stay on standard output, because InProgress and
// Success do not consult the row's stream setting.
TEST_F(ActionViews, JSONDeploymentActionProgressAndSuccess) {
  Streams s;
  auto rerun = format::jsonDeploymentGroupRerunView(json(s), {}, "dg-1");
  EXPECT_TRUE(rerun.RerunInProgress().ok());
  EXPECT_TRUE(rerun.RerunSuccess({"a", "b"}).ok());
  auto cancel = format::jsonDeploymentRunsCancelView(json(s), {}, "sdr-1");
  EXPECT_TRUE(cancel.CancelInProgress().ok());
  EXPECT_TRUE(cancel.CancelSuccess().ok());
  EXPECT_EQ(
      s.out->get(),
      (Msgs{R"({"@level":"info","@message":"Rerunning deployment group",)" + kAt +
                R"(,"deployment_group_id":"dg-1","format_version":"1.0","type":"deployment_group_rerun_in_progress"})",
            "\n",
            R"({"@level":"info","@message":"Successfully re-ran deployment group",)" + kAt +
                R"(,"deployment_group_id":"dg-1","deployment_names":"a,b","format_version":"1.0",)"
                R"("type":"deployment_group_rerun_success"})",
            "\n",
            R"({"@level":"info","@message":"Cancelling deployment run",)" + kAt +
                R"(,"deployment_run_id":"sdr-1","format_version":"1.0","type":"deployment_run_cancel_in_progress"})",
            "\n",
            R"({"@level":"info","@message":"Deployment Run cancelled",)" + kAt +
                R"(,"deployment_run_id":"sdr-1","format_version":"1.0","type":"deployment_run_cancel_success"})",
            "\n"}));
  // The cancel row has jsonFailureToError set, so an entry here would mean the setting had leaked
  // into its progress or success step.
  EXPECT_TRUE(s.err->get().empty());
}

// Diags of every member: the diagnostics rendered, the member's text as
// the error when one is an error, no error for warnings only.
TEST_F(ActionViews, DiagsTexts) {
  using DiagsFn = std::function<errors::Error(const format::humanView&, const format::jsonView&,
                                              const diagnostics::Diagnostics&, bool json)>;
  // Adapts a generic factory call to the common DiagsFn signature, so the differently typed views
  // fit in one table. It takes the underlying View from the human or the JSON side to match the
  // form being built. newView is captured by value because the returned function outlives this
  // call.
  auto of = [](auto newView) -> DiagsFn {
    return [newView](const format::humanView& h, const format::jsonView& j, const diagnostics::Diagnostics& d,
                     bool json) { return newView(json ? j.View : h.View, json)->Diags(d); };
  };
  // human and json are the exact error texts for the two forms. They are kept apart because they
  // differ by more than the JSON wrapping: the approval rows drop "all" in JSON, and the cancel
  // row says "failed to run cancel deployment run".
  struct Case {
    std::string name;
    DiagsFn diags;
    std::string human, json;
  } cases[] = {
      {"fetch", of([](auto v, bool j) { return format::NewConfigurationFetchView({}, v, nullptr, j, "st-1"); }),
       "failed to fetch stack configuration", R"({"error": "failed to fetch stack configuration"})"},
      {"upload", of([](auto v, bool j) { return format::NewConfigurationUploadView({}, v, nullptr, j, "st-1"); }),
       "failed to upload stack configuration", R"({"error": "failed to upload stack configuration"})"},
      {"group approval",
       of([](auto v, bool j) { return format::NewDeploymentGroupApproveAllPlansView({}, v, nullptr, j, "dg-1"); }),
       "failed to approve all plans for deployment group",
       R"({"error": "failed to approve plans for deployment group"})"},
      {"rerun", of([](auto v, bool j) { return format::NewDeploymentGroupRerunView({}, v, nullptr, j, ""); }),
       "failed to rerun deployment group", R"({"error": "failed to rerun deployment group"})"},
      {"run approval",
       of([](auto v, bool j) { return format::NewDeploymentRunApproveAllPlansView({}, v, nullptr, j, "sdr-1"); }),
       "failed to approve all plans for deployment run", R"({"error": "failed to approve plans for deployment run"})"},
      {"cancel", of([](auto v, bool j) { return format::NewDeploymentRunsCancelView({}, v, nullptr, j, "sdr-1"); }),
       "failed to cancel deployment run", R"({"error": "failed to run cancel deployment run"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool asJSON : {false, true}) {
      // Both views handed to diags write to s, but only the one chosen by asJSON is used, so the
      // other stream must stay empty.
      Streams s;
      // The error's text is compared in full, since it stands for the whole action and says
      // nothing about the single diagnostic, which is rendered separately.
      EXPECT_EQ(c.diags(human(s), json(s), only(diagnostics::Error), asJSON).Text(), asJSON ? c.json : c.human);
      // Rendered before the error: on standard error for people, as a JSON line for machines.
      EXPECT_EQ((asJSON ? s.out : s.err)->get().size(), 2u);
      EXPECT_TRUE((asJSON ? s.err : s.out)->get().empty());

      // A second set of Streams keeps the warning's output apart from that of the error, so its
      // count of two writes starts from zero.
      Streams w;
      EXPECT_TRUE(c.diags(human(w), json(w), only(diagnostics::Warning), asJSON).ok());
      EXPECT_EQ((asJSON ? w.out : w.err)->get().size(), 2u);
      // An empty list must succeed too. It runs after the count above on purpose of order: w is
      // not examined again, so anything written here does not matter to the test.
      EXPECT_TRUE(c.diags(human(w), json(w), {}, asJSON).ok());
    }
  }
}

// Each JSON method's fallback text when its line cannot be encoded: the
// error comes back and nothing is written.
TEST_F(ActionViews, EncodingFailures) {
  // Stands in for the encoder and fails whatever value it is given, so a step's fallback text can
  // be reached without building an event that really cannot be encoded.
  auto failing = [](const json::Value&) -> errors::Result<std::string> {
    return errors::New("json: unsupported value: NaN");
  };
  // Captured by reference in the rerun cases, so it must stay alive until the loop below has run
  // them.
  const std::vector<std::string> names{"a"};
  // call receives a copy of the JSON view and the encoder to install, and returns the error of a
  // single step. want is only the inner message; the loop wraps it in the {"error": "..."} object
  // the rows share.
  struct Case {
    std::function<errors::Error(const format::jsonView&, format::Encoder)> call;
    std::string want;  // "%s" for the encoder's message
  } cases[] = {
      {[](auto j, auto e) {
         // The view starts with the default encoder, which is then replaced before the call. The
         // order matters, as emit reads the member when a step runs. The entries below repeat this
         // pattern, one for each step of each view.
         format::jsonConfigurationFetchView v{j, {}, "s"};
         v.encode = e;
         return v.FetchInProgress();
       },
       "Failed to marshal stack configuration fetch message: %s"},
      {[](auto j, auto e) {
         format::jsonConfigurationFetchView v{j, {}, "s"};
         v.encode = e;
         // Fetch success builds its own "data" and "run_url" keys, yet it has to report an
         // encoding failure with the text from its row like the simpler steps do.
         return v.FetchSuccess("c", 1, "u");
       },
       "failed to marshal stack configuration fetch success message: %s"},
      {[](auto j, auto e) {
         format::jsonConfigurationFetchView v{j, {}, "s"};
         v.encode = e;
         return v.FetchFailure("m");
       },
       "failed to marshal stack configuration fetch failure message: %s"},
      {[](auto j, auto e) {
         format::jsonConfigurationUploadView v{j, {}, "s"};
         v.encode = e;
         return v.UploadInProgress();
       },
       "Failed to marshal stack configuration upload message: %s"},
      {[](auto j, auto e) {
         format::jsonConfigurationUploadView v{j, {}, "s"};
         v.encode = e;
         return v.UploadSuccess("c", 1, false, "u");
       },
       "failed to marshal stack configuration upload success message: %s"},
      {[](auto j, auto e) {
         format::jsonConfigurationUploadView v{j, {}, "s"};
         v.encode = e;
         return v.UploadFailure("m");
       },
       "failed to marshal stack configuration upload failure message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentGroupApproveAllPlansView v{j, {}, "g"};
         v.encode = e;
         // The approval rows begin this in-progress text in lower case, while the fetch, upload,
         // rerun and cancel rows begin theirs with a capital. The comparison is exact, so the
         // difference has to be kept.
         return v.ApproveAllPlansInProgress();
       },
       "failed to marshal deployment group approval in progress message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentGroupApproveAllPlansView v{j, {}, "g"};
         v.encode = e;
         return v.ApproveAllPlansSuccess();
       },
       "failed to marshal deployment group approval success message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentGroupApproveAllPlansView v{j, {}, "g"};
         v.encode = e;
         return v.ApproveAllPlansFailure("m");
       },
       "failed to marshal deployment group approval failure message: %s"},
      {[&](auto j, auto e) {
         format::jsonDeploymentGroupRerunView v{j, {}, "g"};
         v.encode = e;
         return v.RerunInProgress();
       },
       "Failed to marshal deployment group rerun message: %s"},
      {[&](auto j, auto e) {
         format::jsonDeploymentGroupRerunView v{j, {}, "g"};
         v.encode = e;
         // With names given, the event gains "deployment_names" before it is encoded. The failure
         // text does not mention them and stays the same for any list.
         return v.RerunSuccess(names);
       },
       "failed to marshal deployment group rerun success message: %s"},
      {[&](auto j, auto e) {
         format::jsonDeploymentGroupRerunView v{j, {}, "g"};
         v.encode = e;
         return v.RerunFailure("m", names);
       },
       "failed to marshal deployment group rerun failure message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunApproveAllPlansView v{j, {}, "r"};
         v.encode = e;
         return v.ApproveAllPlansInProgress();
       },
       "failed to marshal deployment run approval in progress message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunApproveAllPlansView v{j, {}, "r"};
         v.encode = e;
         return v.ApproveAllPlansSuccess();
       },
       "failed to marshal deployment run approval success message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunApproveAllPlansView v{j, {}, "r"};
         v.encode = e;
         return v.ApproveAllPlansFailure("m");
       },
       "failed to marshal deployment run approval failure message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunsCancelView v{j, {}, "r"};
         v.encode = e;
         return v.CancelInProgress();
       },
       "Failed to marshal deployment run cancel message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunsCancelView v{j, {}, "r"};
         v.encode = e;
         return v.CancelSuccess();
       },
       "failed to marshal deployment run cancel success message: %s"},
      {[](auto j, auto e) {
         format::jsonDeploymentRunsCancelView v{j, {}, "r"};
         v.encode = e;
         // For this row the failure event would go to standard error. Encoding is tried before the
         // stream is chosen, so the loop below can demand that both streams are empty here as
         // well.
         return v.CancelFailure("m");
       },
       "failed to marshal deployment run cancel failure message: %s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Streams s;
    std::string want = "{\"error\": \"" + c.want + "\"}";
    // Puts the encoder's message where the row has "%s". That message has no quotes, backslashes
    // or control bytes, so escaping leaves it unchanged and it can be inserted as it is. Each want
    // must contain "%s", since replace throws when find returns npos.
    want.replace(want.find("%s"), 2, "json: unsupported value: NaN");
    EXPECT_EQ(c.call(json(s), failing).Text(), want);
    // The error is handed back for the caller to print, so a line on either stream would report
    // the failure twice or leave half an event behind.
    EXPECT_TRUE(s.out->get().empty());
    EXPECT_TRUE(s.err->get().empty());
  }

  // The notice has no result: its fallback goes to standard error.
  Streams s;
  format::jsonConfigurationUploadView v{json(s), {}, "s"};
  v.encode = failing;
  // Since it cannot return an error, the notice prints one itself. The expected text is a plain
  // "Error: " line, not the JSON object the other steps return.
  v.UploadUsingWorkingDirectoryNotice("w", "u");
  EXPECT_TRUE(s.out->get().empty());
  EXPECT_EQ(s.err->get(), (Msgs{"Error: failed to marshal stack configuration upload notice message: json: "
                                "unsupported value: NaN",
                                "\n"}));
}

// An encoder message holding quotes, a backslash and a control byte still
// gives one valid JSON object whose "error" reads the whole message.
TEST_F(ActionViews, EncodingFailureTextsStayValidJSON) {
  // Static storage lets the lambda below use the message without capturing it. The literal holds
  // two quotes, one backslash and a final byte of value 1, all of which JSON requires to be
  // escaped inside a string.
  static const std::string message = "json: unsupported value \"a\\b\"\x01";
  auto failing = [](const json::Value&) -> errors::Result<std::string> { return errors::New(message); };
  Streams s;
  format::jsonConfigurationFetchView v{json(s), {}, "s"};
  v.encode = failing;
  // emit puts the message into the "%s" of a row text that is already JSON. Inserted raw, the
  // first quote in the message would close the "error" string and the parse below would fail.
  const std::string text = v.FetchInProgress().Text();
  auto doc = json::Parse(text);
  ASSERT_TRUE(doc.ok()) << text;
  const json::Value* got = doc->find("error");
  // Stops before got is dereferenced when the key is absent.
  ASSERT_NE(got, nullptr);
  // Reading the value back undoes the escaping, so equality with the original shows that nothing
  // was lost, doubled or replaced by a visible form, unlike in human lines.
  EXPECT_EQ(got->as_string(), "Failed to marshal stack configuration fetch message: " + message);
  EXPECT_EQ(format::JSONEscaped("plain text"), "plain text");
  EXPECT_EQ(format::JSONEscaped("<a & b>"), "<a & b>");
}

}  // namespace
