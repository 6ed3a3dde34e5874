// The migrate commands' output, byte for byte.
#include "internal/format/migrate.h"

#include <gtest/gtest.h>

#include "internal/format/view_test_util.h"
#include "platform/moment/moment.h"
#include "platform/timing/fake.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

using namespace format::testutil::ansi;

// The variable's name is already filled in, so this also checks the formatting of the detail. The
// text has no double quotes or backslashes, which lets the tests paste it unescaped into the
// expected JSON.
const std::string kWarningDetail =
    "The `zorvath stacks migrate` workflow is experimental and available only because "
    "`ZV_STACKS_MIGRATE_EXPERIMENTAL=true` is set. Command names, flags, and behavior may change while the migration "
    "workflow is still being developed.";

// An encoder that refuses every value, set on the JSON views to reach their fallback. Its message
// has nothing that needs escaping, so it shows up unchanged in the expected lines.
auto failing = [](const json::Value&) -> errors::Result<std::string> {
  return errors::New("json: unsupported value: NaN");
};

// Builds the summary of one translated deployment. Without lists the four list fields stay empty,
// which shows that their keys are left out of the JSON; with lists each has at least one entry.
// The three counts the human lines print are 2, 5 and 1, all different, so a swapped pair would
// fail a test. The resource types add up to the resource count, 3 + 2 = 5.
translatestate::StateSummary stateSummary(bool lists) {
  translatestate::StateSummary s;
  s.OutputPath = "/work/out/prod.zvstackstate";
  s.FormatVersion = 1;
  s.RawEntryCount = 7;
  s.ComponentInstanceCount = 2;
  s.ResourceInstanceCount = 5;
  s.OutputValueCount = 1;
  if (lists) {
    s.ComponentInstanceAddrs = {"component.app"};
    s.ResourceTypes = {{"aws_s3_bucket", 3}, {"aws_vpc", 2}};
    s.ProviderAddresses = {"registry.zorvath.io/qcp/aws"};
    s.OutputNames = {"url"};
  }
  return s;
}

// Gives each test a fresh clock with a fixed time, so that every event line carries the same time
// text, kAt, and whole lines can be compared. A JSON view uses this clock only after the test has
// pointed it there or passed it in.
class MigrateViews : public ::testing::Test {
 protected:
  format::testutil::UTCZone utc;
  timing::FakeClock clock{moment::Time::Date(2026, 3, 4, 9, 5, 0, 120000000, 0).ToSystem()};
};

// Renders the warning in its three forms: without colour, with colour and as JSON. view(true)
// turns colour off.
TEST_F(MigrateViews, TheWarning) {
  Streams plain, coloured, js;
  format::RenderMigrateWarning(plain.view(true), nullptr, false);
  format::RenderMigrateWarning(coloured.view(), nullptr, false);
  format::RenderMigrateWarning(js.view(), nullptr, true, clock);
  // Each output call is recorded as two messages, the text and its closing line break, hence the
  // separate "\n" here and in the other tests.
  EXPECT_EQ(plain.err->get(), (Msgs{"\nWarning: Experimental migrate commands enabled\n\n" + kWarningDetail, "\n"}));
  // This must stop the test on a mismatch, since the next check reads the first element.
  ASSERT_EQ(coloured.err->get().size(), 2u);
  // Only the opening of the coloured frame is compared; the full wording is pinned by the plain
  // form above.
  EXPECT_TRUE(coloured.err->get()[0].starts_with(Y + "╷" + Z + "\n" + Y + "│" + Z + " " + Y + B + "Warning: " + Z));
  // The outer keys and those inside "diagnostic" are both in ascending order, so "detail" comes
  // before "severity" and "summary".
  EXPECT_EQ(js.out->get(), (Msgs{R"({"@level":"warning","@message":"Warning: Experimental migrate commands enabled",)" +
                                     kAt + R"(,"diagnostic":{"detail":")" + kWarningDetail +
                                     R"(","severity":"warning","summary":"Experimental migrate commands enabled"}})",
                                 "\n"}));
  // The human forms must leave standard output alone and the JSON form standard error, so that a
  // pipe receives only what it asked for.
  EXPECT_TRUE(plain.out->get().empty() && coloured.out->get().empty() && js.err->get().empty());
}

TEST_F(MigrateViews, DeploymentDiagnosticsNameTheDeploymentInJSONOnly) {
  auto diags = diagnostics::Diagnostics().Append(diagnostics::Sourceless(diagnostics::Error, "Bad state", "Gone."));
  Streams js, human, migrate;
  format::RenderDeploymentDiagnostics(js.view(), nullptr, true, "prod", diags, clock);
  EXPECT_EQ(js.out->get(), (Msgs{R"({"@level":"error","@message":"Error: Bad state",)" + kAt +
                                     R"(,"deployment":"prod","diagnostic":{"detail":"Gone.","severity":"error",)"
                                     R"("summary":"Bad state"}})",
                                 "\n"}));
  // No clock is passed, as the human form prints no time.
  format::RenderDeploymentDiagnostics(human.view(true), nullptr, false, "prod", diags);
  format::RenderMigrateDiagnostics(migrate.view(true), nullptr, false, diags);
  // Equality with the general renderer shows that the name is not added. The literal check after
  // it is still needed, because two empty outputs would be equal as well.
  EXPECT_EQ(human.err->get(), migrate.err->get());
  EXPECT_EQ(human.err->get(), (Msgs{"\nError: Bad state\n\nGone.", "\n"}));

  Streams none;
  // Naming a deployment must not produce a line by itself when there are no diagnostics.
  format::RenderDeploymentDiagnostics(none.view(), nullptr, true, "prod", {}, clock);
  EXPECT_TRUE(none.out->get().empty());
}

TEST_F(MigrateViews, PrepareManifest) {
  Streams h, j;
  auto human = format::NewPrepareManifestView(false, h.view(true));
  // Built directly, not through the factory, because the clock is a field of the struct and the
  // interface offers no way to replace it.
  format::jsonPrepareManifestView json{j.view()};
  json.clock = &clock;
  // The cast gives both list elements the same pointer type, which the braced list needs in order
  // to compile.
  for (format::PrepareManifestView* v : {human.get(), static_cast<format::PrepareManifestView*>(&json)}) {
    // The two progress calls go through the base class, as the preparation steps make them;
    // Success belongs to the derived interface and is called on v.
    preparemanifest::Observer& observer = *v;
    observer.WorkspaceVerified("my \"ws\"", "ws-1");
    observer.StateDownloaded("my \"ws\"", "ws-1", "./zvstackstates/my.zvstackstate");
    v->Success("out/manifest.json");
  }
  // The quotes in the name come out escaped once, by %q, inside the quotes that %q adds around it.
  EXPECT_EQ(h.out->get(), (Msgs{"Workspace \"my \\\"ws\\\"\" (ws-1) verified", "\n",
                                "State downloaded for workspace \"my \\\"ws\\\"\" (ws-1)", "\n",
                                "✓ Manifest written to out/manifest.json", "\n"}));
  // In "@message" the name is escaped twice, first by %q and then by the JSON encoder, while
  // "workspace_name" holds the raw name and is escaped once. The lines with the j delimiter
  // contain a closing bracket followed by a quote, which would end an ordinary raw string too
  // soon.
  EXPECT_EQ(
      j.out->get(),
      (Msgs{R"({"@level":"info","@message":"Workspace \"my \\\"ws\\\"\" (ws-1) verified",)" + kAt +
                R"(,"type":"prepare_manifest_workspace_verified","workspace_id":"ws-1","workspace_name":"my \"ws\""})",
            "\n",
            R"j({"@level":"info","@message":"State downloaded for workspace \"my \\\"ws\\\"\" (ws-1)",)j" + kAt +
                R"(,"state_path":"./zvstackstates/my.zvstackstate","type":"prepare_manifest_state_downloaded",)"
                R"("workspace_id":"ws-1","workspace_name":"my \"ws\""})",
            "\n",
            R"({"@level":"info","@message":"Manifest written to out/manifest.json",)" + kAt +
                R"(,"manifest_path":"out/manifest.json","type":"prepare_manifest_success"})",
            "\n"}));

  Streams c;
  // With colour on, the tags turn into codes: green and bold before the text and a reset after it.
  format::humanPrepareManifestView(c.view()).Success("m.json");
  EXPECT_EQ(c.out->get(), (Msgs{G + B + "✓ Manifest written to m.json" + Z, "\n"}));

  // A workspace's name from the service prints as written.
  for (bool noColor : {false, true}) {
    // Both modes are needed: if the name were read as markup, one would print colour codes and the
    // other would lose the bracketed text.
    Streams w;
    auto view = format::NewPrepareManifestView(false, w.view(noColor));
    view->WorkspaceVerified("[red]ws", "ws-[bold]1");
    view->StateDownloaded("[red]ws", "ws-[bold]1", "p");
    EXPECT_EQ(w.out->get(), (Msgs{"Workspace \"[red]ws\" (ws-[bold]1) verified", "\n",
                                  "State downloaded for workspace \"[red]ws\" (ws-[bold]1)", "\n"}));
  }
}

TEST_F(MigrateViews, TranslateConfigHuman) {
  // The values follow the declaration order of the fields. "main" is the component's name, which
  // the human form does not show.
  format::TranslateConfigSummary s{
      "stack", "stack/components.zvcomponent.vexl", "stack/deployments.zvdeploy.vexl", "main", 2, {}};
  // The part common to both cases. The heading carries its own line break besides the one Output
  // adds, and the empty message is the blank line before the guidance.
  const Msgs head{"✓ Configuration translated successfully\n",
                  "\n",
                  "  Output:      stack",
                  "\n",
                  "  Component:   stack/components.zvcomponent.vexl",
                  "\n",
                  "  Deployments: stack/deployments.zvdeploy.vexl (2 deployment(s))",
                  "\n",
                  "",
                  "\n"};
  {
    SCOPED_TRACE("no guidance");
    Streams out;
    format::humanTranslateConfigView(out.view(true)).Success(s);
    Msgs want = head;
    want.insert(want.end(), {"  No manual follow-up required.", "\n"});
    EXPECT_EQ(out.out->get(), want);
  }
  {
    SCOPED_TRACE("three entries in two files");
    // The first two entries share a file and the third has another, so two headers are expected
    // over three bullets. The number in brackets is the entry's count; its key and its items are
    // not printed.
    s.Guidance = {{"deployments.zvdeploy.vexl", "unset_variables", "Unset required variables", 2, {"a", "b"}},
                  {"deployments.zvdeploy.vexl",
                   "environment_variables",
                   "Environment variables need a variable set",
                   1,
                   {"TOKEN"}},
                  {"components.zvcomponent.vexl", "output_types", "Output types default to \"any\"", 1, {"url"}}};
    Streams out;
    format::humanTranslateConfigView(out.view(true)).Success(s);
    // The quotes around "any" stay bare, because the subject is inserted as plain text and not
    // with %q.
    Msgs want = head;
    want.insert(want.end(), {"Action required — the generated files include guidance comments:", "\n", "", "\n",
                             "  deployments.zvdeploy.vexl", "\n", "    • Unset required variables (2)", "\n",
                             "    • Environment variables need a variable set (1)", "\n", "", "\n",
                             "  components.zvcomponent.vexl", "\n", "    • Output types default to \"any\" (1)", "\n"});
    EXPECT_EQ(out.out->get(), want);
  }
}

TEST_F(MigrateViews, TranslateConfigJSON) {
  format::TranslateConfigSummary s{"stack", "c.vexl", "d.vexl", "main", 2, {}};
  {
    SCOPED_TRACE("no guidance: no key");
    Streams out;
    format::jsonTranslateConfigView v{out.view()};
    v.clock = &clock;
    v.Success(s);
    // The record starts with "output_dir" as declared, although the event around it is sorted. An
    // empty guidance list leaves no key behind, so the record ends after "deployment_count".
    EXPECT_EQ(out.out->get(),
              (Msgs{R"({"@level":"info","@message":"Configuration translated successfully",)" + kAt +
                        R"(,"summary":{"output_dir":"stack","component_file":"c.vexl","deployment_file":"d.vexl",)"
                        R"("component_name":"main","deployment_count":2},"type":"translate_config_success"})",
                    "\n"}));
  }
  {
    SCOPED_TRACE("an entry without items has no items key; records keep their order");
    // The second entry has no items and a count of 0. Its "items" key disappears but "count":0
    // stays, so a consumer can rely on the count being there.
    s.Guidance = {{"d.vexl", "unset_variables", "Unset required variables", 1, {"region"}},
                  {"c.vexl", "output_types", "Output types", 0, {}}};
    Streams out;
    format::jsonTranslateConfigView v{out.view()};
    v.clock = &clock;
    v.Success(s);
    // The entries keep the order they were given in, with d.vexl before c.vexl; nothing sorts them
    // by file.
    EXPECT_EQ(out.out->get(),
              (Msgs{R"({"@level":"info","@message":"Configuration translated successfully",)" + kAt +
                        R"(,"summary":{"output_dir":"stack","component_file":"c.vexl","deployment_file":"d.vexl",)"
                        R"("component_name":"main","deployment_count":2,"guidance":[)"
                        R"({"file":"d.vexl","key":"unset_variables","subject":"Unset required variables","count":1,)"
                        R"("items":["region"]},{"file":"c.vexl","key":"output_types","subject":"Output types",)"
                        R"("count":0}]},"type":"translate_config_success"})",
                    "\n"}));
  }
}

TEST_F(MigrateViews, SingleProgressShowsOnlyTheCompletion) {
  Streams out;
  // With both flags false the factory has to return the single-file form.
  auto p = format::NewTranslateStateProgress(out.view(true), false, false);
  p->Started(1);
  p->DeploymentStarted("prod");
  p->DeploymentCompleted("prod", stateSummary(false));
  p->Summary(1, 0);
  // Five lines, all from the completion call; the start and summary calls around it leave no
  // trace.
  EXPECT_EQ(out.out->get(),
            (Msgs{"✓ State translated successfully\n", "\n", "  Output:     /work/out/prod.zvstackstate", "\n",
                  "  Components: 2", "\n", "  Resources:  5", "\n", "  Outputs:    1", "\n"}));
  Streams failed;
  auto f = format::NewTranslateStateProgress(failed.view(true), false, false);
  f->Started(1);
  f->DeploymentStarted("prod");
  f->DeploymentFailed("prod");
  f->Summary(0, 1);
  // A failed single run is silent here on both streams, since the failure itself is reported
  // through the diagnostics.
  EXPECT_TRUE(failed.out->get().empty());
  EXPECT_TRUE(failed.err->get().empty());
}

TEST_F(MigrateViews, ManifestProgress) {
  Streams out;
  auto p = format::NewTranslateStateProgress(out.view(), false, true);
  p->Started(3);
  p->DeploymentStarted("prod");
  p->DeploymentCompleted("prod", stateSummary(false));
  p->DeploymentFailed("dev");
  // Called twice to reach both wordings. The view keeps no tally, so the calls need not agree with
  // each other or with the 3 given to Started.
  p->Summary(3, 0);
  p->Summary(2, 1);
  EXPECT_EQ(
      out.out->get(),
      (Msgs{"\n" + B + "Translating state for 3 deployment(s)..." + Z + "\n", "\n", "  " + B + "⟶ prod" + Z, "\n",
            "  " + G + B + "✓ prod" + Z + " — 2 components, 5 resources, 1 outputs → /work/out/prod.zvstackstate", "\n",
            "  " + R + B + "✗ dev" + Z, "\n", "\n" + G + B + "All 3 deployment(s) translated successfully." + Z, "\n",
            "\n" + B + "Translated 2 of 3 deployment(s). 1 failed." + Z, "\n"}));
  // The symbols of these lines, in UTF-8 (the bullet is in the translate-config lines).
  std::string all;
  // The messages are joined first so that each symbol can be searched for in one text.
  for (const auto& m : out.out->get()) all += m;
  // The symbols are spelled as bytes, so this check holds even if the source file were saved or
  // read in another encoding, which would change the literals above along with the code.
  for (const char* symbol : {"\xe2\x9c\x93", "\xe2\x9f\xb6", "\xe2\x80\x94", "\xe2\x86\x92", "\xe2\x9c\x97"}) {
    EXPECT_NE(all.find(symbol), std::string::npos) << symbol;
  }
}

TEST_F(MigrateViews, JSONProgress) {
  Streams out;
  format::jsonProgress p{out.view()};
  p.clock = &clock;
  p.Started(2);
  p.DeploymentStarted("prod");
  // The same deployment is completed twice, with empty and with filled lists, to compare the two
  // shapes of the record.
  p.DeploymentCompleted("prod", stateSummary(false));
  p.DeploymentCompleted("prod", stateSummary(true));
  p.DeploymentFailed("dev");
  p.Summary(1, 1);
  // The part common to both records, left without a closing brace so that the first can end after
  // it and the second can go on with the list keys.
  const std::string counts = R"("output_path":"/work/out/prod.zvstackstate","format_version":1,"raw_entry_count":7,)"
                             R"("component_instance_count":2,"resource_instance_count":5,"output_value_count":1)";
  // The sorted outer keys put "deployment" before "summary", and "failed" before "succeeded" in
  // the last line. That line's message speaks of 1 deployment although 2 were tried, because it
  // counts successes only.
  EXPECT_EQ(
      out.out->get(),
      (Msgs{R"j({"@level":"info","@message":"Translating state for 2 deployment(s)",)j" + kAt +
                R"(,"total":2,"type":"translate_state_started"})",
            "\n",
            R"({"@level":"info","@message":"Translating prod",)" + kAt +
                R"(,"deployment":"prod","type":"translate_state_deployment_started"})",
            "\n",
            R"({"@level":"info","@message":"Translated prod",)" + kAt + R"(,"deployment":"prod","summary":{)" + counts +
                R"(},"type":"translate_state_deployment_completed"})",
            "\n",
            R"({"@level":"info","@message":"Translated prod",)" + kAt + R"(,"deployment":"prod","summary":{)" + counts +
                R"(,"component_instance_addrs":["component.app"],"resource_types":[{"type":"aws_s3_bucket",)"
                R"("count":3},{"type":"aws_vpc","count":2}],"provider_addresses":["registry.zorvath.io/qcp/aws"],)"
                R"("output_names":["url"]},"type":"translate_state_deployment_completed"})",
            "\n",
            R"({"@level":"info","@message":"Failed to translate dev",)" + kAt +
                R"(,"deployment":"dev","type":"translate_state_deployment_failed"})",
            "\n",
            R"j({"@level":"info","@message":"Translated 1 deployment(s)",)j" + kAt +
                R"(,"failed":1,"succeeded":1,"type":"translate_state_summary"})",
            "\n"}));
  // Even the failure event belongs to standard output, so a reader of the JSON stream misses
  // nothing.
  EXPECT_TRUE(out.err->get().empty());
}

// Each method's fallback when its event cannot be encoded, on standard
// output in place of the event.
TEST_F(MigrateViews, EncodingFailures) {
  // The three expected lines are the fallback formats with the message of the failing encoder in
  // place of %s. They differ only in the name of the event or summary.
  const std::string prepare = R"({"error": "failed to marshal prepare-manifest event: json: unsupported value: NaN"})";
  const std::string config = R"({"error": "failed to marshal translate-config summary: json: unsupported value: NaN"})";
  const std::string state = R"({"error": "failed to marshal translate-state event: json: unsupported value: NaN"})";

  Streams pm;
  format::jsonPrepareManifestView m{pm.view()};
  // The clock is left at its default, since no time appears in a fallback line.
  m.encode = failing;
  m.WorkspaceVerified("w", "ws-1");
  m.StateDownloaded("w", "ws-1", "p");
  m.Success("m.json");
  EXPECT_EQ(pm.out->get(), (Msgs{prepare, "\n", prepare, "\n", prepare, "\n"}));

  Streams tc;
  format::jsonTranslateConfigView c{tc.view()};
  c.encode = failing;
  // An empty summary is enough: it converts to a value without trouble, and the failure comes from
  // encoding the event around it.
  c.Success({});
  EXPECT_EQ(tc.out->get(), (Msgs{config, "\n"}));

  Streams ts;
  format::jsonProgress p{ts.view()};
  p.encode = failing;
  p.Started(1);
  p.DeploymentStarted("d");
  // Filled lists make no difference to the result, because the encoder refuses the event whatever
  // it holds.
  p.DeploymentCompleted("d", stateSummary(true));
  p.DeploymentFailed("d");
  p.Summary(0, 1);
  // Five calls give five fallback lines, so a failure in one event does not keep later ones from
  // being tried.
  EXPECT_EQ(ts.out->get(), (Msgs{state, "\n", state, "\n", state, "\n", state, "\n", state, "\n"}));
  EXPECT_TRUE(pm.err->get().empty() && tc.err->get().empty() && ts.err->get().empty());
}

}  // namespace
