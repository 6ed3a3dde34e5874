/*
 * Tests the list from the outside: values of each origin go in through Append or Wrap, and the
 * resulting entries are read through the Diagnostic interface. Small local structs stand for the
 * service and bundle records, while static assertions tie the real types to the same shapes at
 * compile time. The helpers build one diagnostic per origin with known texts and ranges. The cases
 * cover order, copying against sharing, severity mapping and attached sources, and the last one
 * runs the calls that must end the process.
 */
#include "internal/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/sourcebundle/diagnostics.h"
#include "lib/zve/stackrecords.h"

namespace diagnostics {
namespace {

// The real records have the shapes the list takes.
static_assert(StackDiagnosticRecord<zve::StackDiagnostic>);
static_assert(StackDiagnosticRecord<zve::StackDiagnosticSummary>);
static_assert(BundleDiagnostic<sourcebundle::Diagnostic>);
// Asserted separately, because BundleDiagnostic asks just that Subject and Context exist, not that
// they are ranges.
static_assert(BundleSourceRange<sourcebundle::SourceRange>);

// The hosted service's stack diagnostic record, in the shape the list takes.
struct StackDiagnostic {
  // The tests fill these by position: severity, summary, detail.
  std::string Severity;
  std::string Summary;
  std::string Detail;
};

// A source-bundle diagnostic, in the shape of the bundle library's.
struct BundlePos {
  // Plain int is enough, since the shape asks for types convertible to int64_t.
  int Line = 0, Column = 0, Byte = 0;
};
struct BundleRange {
  std::string Filename;
  BundlePos Start, End;
};
struct BundleDescription {
  std::string Summary, Detail;
};
struct BundleSource {
  // Optional, so that BundleRange in detail.h has a layer to take off and an unset range to report
  // as absent.
  std::optional<BundleRange> Subject, Context;
};
// An aggregate, so that BundleDiag{'W', {"b1", ""}, {}} sets severity, description and source in
// that order.
struct BundleDiag {
  // A number and not the enum, so that a test can give a code such as 'X'.
  int32_t severity = 'E';
  BundleDescription desc;
  BundleSource source;
  // Returns a temporary, so the adapter has to copy the text out before the call ends.
  BundleDescription Description() const { return desc; }
  std::string ExtraInfo() const { return "extra"; }
  int32_t Severity() const { return severity; }
  BundleSource Source() const { return source; }
};

vexl::Range R(std::string file, int start, int end) {
  return vexl::Range{std::move(file), vexl::Pos{1, start + 1, start}, vexl::Pos{1, end + 1, end}};
}

// Has a subject but no context and no extra; a test that needs those sets them on the result.
vexl::DiagnosticPtr VexlDiag(vexl::DiagnosticSeverity sev, std::string summary) {
  return std::make_shared<vexl::Diagnostic>(vexl::Diagnostic{
      .Severity = sev, .Summary = std::move(summary), .Detail = "vexl detail", .Subject = R("a.vexl", 0, 3)});
}

// Takes the severity as a number so that tests can pass ones without a name; 1 is an error and 2 a
// warning. With ranges set, the subject is complete and the context has only an end line.
zorvath1::Diagnostic EngineDiag(int sev, std::string summary, bool ranges) {
  zorvath1::Diagnostic d;
  d.set_severity(static_cast<zorvath1::Diagnostic::Severity>(sev));
  d.set_summary(std::move(summary));
  d.set_detail("engine detail");
  if (ranges) {
    auto* s = d.mutable_subject();
    s->set_source_addr("./main.zvcomponent.vexl");
    s->mutable_start()->set_line(3);
    s->mutable_start()->set_column(5);
    s->mutable_start()->set_byte(40);
    s->mutable_end()->set_line(3);
    s->mutable_end()->set_column(9);
    s->mutable_end()->set_byte(44);
    auto* c = d.mutable_context();
    c->set_source_addr("./main.zvcomponent.vexl");
    c->mutable_end()->set_line(7);  // start absent: read as zero
  }
  return d;
}

// Comparing this vector checks the number of entries and their order in one step.
std::vector<std::string> Summaries(const Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary());
  return out;
}

TEST(Severity, TextForms) {
  EXPECT_EQ(String(Error), "Error");
  EXPECT_EQ(String(Warning), "Warning");
  // Codes other than the two named ones print their number, 0 included.
  EXPECT_EQ(String(static_cast<Severity>(65)), "Severity(65)");
  EXPECT_EQ(String(static_cast<Severity>(0)), "Severity(0)");
  // 69 is the code of 'E'.
  EXPECT_EQ(text::Sprintf("%s/%v/%d", Warning, Error, Error), "Warning/Error/69");
}

// Passes twelve arguments of different shapes in one call and expects 15 entries: 3 + 2 + 1 + 0 +
// 2 + 2 + 1 + 1 + 1 + 1 + 1 + 0.
TEST(Diagnostics, AppendKeepsOrderAcrossShapes) {
  vexl::Diagnostics vexl_list{VexlDiag(vexl::DiagError, "v1"), VexlDiag(vexl::DiagWarning, "v2"),
                              VexlDiag(vexl::DiagError, "v3")};
  Diagnostics own;
  // Append returns a new list, so the result has to be assigned back.
  own = own.Append(Sourceless(Warning, "own1", ""), Sourceless(Error, "own2", ""));
  // A repeated field is accepted as a range of messages, just as a vector of them would be.
  google::protobuf::RepeatedPtrField<zorvath1::Diagnostic> engine_list;
  *engine_list.Add() = EngineDiag(1, "e2", false);
  *engine_list.Add() = EngineDiag(2, "e3", false);
  // Pointers to records, which add dereferences and copies, unlike the single record passed by
  // value below.
  std::vector<std::shared_ptr<StackDiagnostic>> service_list = {
      std::make_shared<StackDiagnostic>(StackDiagnostic{"error", "s1", ""}),
      std::make_shared<StackDiagnostic>(StackDiagnostic{"warning", "s2", ""})};
  auto bundle = std::make_shared<BundleDiag>(BundleDiag{'W', {"b1", ""}, {}});
  // The same object once more, now through a pointer to const. The list drops no duplicates, so
  // "b1" is expected twice.
  std::vector<std::shared_ptr<const BundleDiag>> bundle_list = {bundle};
  zorvath1::Diagnostic engine_one = EngineDiag(1, "e1", true);
  auto single = SourceAttachable(Error, "single", "");

  Diagnostics empty;
  // The two empty lists in this call must add nothing and leave no gap in the order.
  Diagnostics got = empty.Append(vexl_list, own, engine_one, vexl::Diagnostics(), engine_list, service_list,
                                 StackDiagnostic{"warning", "s3", ""}, VexlDiag(vexl::DiagWarning, "v4"),
                                 bundle_list, bundle, single, Diagnostics());
  EXPECT_EQ(Summaries(got), (std::vector<std::string>{"v1", "v2", "v3", "own1", "own2", "e1", "e2", "e3", "s1", "s2",
                                                      "s3", "v4", "b1", "b1", "single"}));
  // Entries of a list of this package, and diagnostics of this package, go
  // in unchanged.
  EXPECT_EQ(got[3], own[0]);
  // Compares pointers, so a copy with equal texts would fail.
  EXPECT_EQ(got[4], own[1]);
  EXPECT_EQ(got[14], single);
  // Append leaves the list it was called on alone.
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(own.size(), 2u);

  // A plain vector of this package's diagnostics goes in entry by entry.
  std::vector<DiagnosticPtr> gathered = {Sourceless(Error, "g1", ""), Sourceless(Warning, "g2", "")};
  // A plain vector takes another branch of add than a Diagnostics list, but must share its entries
  // in the same way.
  Diagnostics fromVector = own.Append(gathered);
  EXPECT_EQ(Summaries(fromVector), (std::vector<std::string>{"own1", "own2", "g1", "g2"}));
  EXPECT_EQ(fromVector[2], gathered[0]);
}

// An unknown severity text must count as an error, so that a problem is not played down.
TEST(Diagnostics, ServiceSeverityIsWarningOnlyWhenExactlyLowerCase) {
  struct Case {
    std::string severity;
    Severity want;
  };
  // "Warning" differs from the accepted text in one capital letter, and the empty text stands for
  // a record without a severity.
  for (const auto& c : std::vector<Case>{{"warning", Warning}, {"Warning", Error}, {"error", Error}, {"", Error}}) {
    Diagnostics d = Diagnostics().Append(StackDiagnostic{c.severity, "sum", "det"});
    // ASSERT ends the test here if the list is empty, before d[0] is read.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->Severity(), c.want) << c.severity;
    EXPECT_EQ(d[0]->Detail(), "det");
    EXPECT_FALSE(d[0]->Subject());
    EXPECT_FALSE(d[0]->Context());
  }
  // The record is copied: later changes to the caller's record do not show.
  StackDiagnostic rec{"warning", "before", ""};
  // Passed as a variable and not as a temporary, so that it can be changed after the append.
  Diagnostics d = Diagnostics().Append(rec);
  rec.Summary = "after";
  EXPECT_EQ(d[0]->Summary(), "before");
}

TEST(Diagnostics, EngineDiagnosticRanges) {
  // One message with ranges and one without, so both outcomes of has_subject and has_context are
  // met.
  Diagnostics d = Diagnostics().Append(EngineDiag(1, "with", true), EngineDiag(2, "without", false));
  auto subject = d[0]->Subject();
  // Ends the test before the optional is dereferenced without a value.
  ASSERT_TRUE(subject);
  EXPECT_EQ(*subject, (vexl::Range{"./main.zvcomponent.vexl", vexl::Pos{3, 5, 40}, vexl::Pos{3, 9, 44}}));
  auto context = d[0]->Context();
  ASSERT_TRUE(context);
  // The helper sets just the end line, 7, so the other five numbers read as zero.
  EXPECT_EQ(*context, (vexl::Range{"./main.zvcomponent.vexl", vexl::Pos{0, 0, 0}, vexl::Pos{7, 0, 0}}));
  EXPECT_EQ(d[0]->Severity(), Error);
  EXPECT_EQ(d[0]->Detail(), "engine detail");
  EXPECT_FALSE(d[0]->Extra().has_value());
  EXPECT_FALSE(d[1]->Subject());
  EXPECT_FALSE(d[1]->Context());
  EXPECT_EQ(d[1]->Severity(), Warning);
}

// The severity cannot be trusted to be one of the two known values, yet the rest of the message
// must still reach the user.
TEST(Diagnostics, EngineDiagnosticWithInvalidSeverityBecomesAnError) {
  // 0, 7 and -3 all lie outside the two accepted values; -3 also checks that the sign is printed.
  for (int sev : {0, 7, -3}) {
    Diagnostics d = Diagnostics().Append(EngineDiag(sev, "Original summary", true));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->Severity(), Error);
    EXPECT_EQ(d[0]->Summary(), text::Sprintf("Invalid diagnostic severity %d from the configuration engine: "
                                             "Original summary",
                                             sev));
    EXPECT_EQ(d[0]->Detail(), "engine detail");
    // The ranges survive, although the summary has been changed.
    EXPECT_TRUE(d[0]->Subject());
    EXPECT_TRUE(d.HasErrors());
  }
}

TEST(Diagnostics, HasErrors) {
  EXPECT_FALSE(Diagnostics().HasErrors());
  // No entry here is an error, the one with code 0 included, so the walk goes through to the end.
  Diagnostics warnings = Diagnostics().Append(Sourceless(Warning, "w", ""), EngineDiag(2, "w2", false),
                                              VexlDiag(vexl::DiagWarning, "w3"),
                                              Sourceless(static_cast<Severity>(0), "neither", ""));
  EXPECT_FALSE(warnings.HasErrors());
  // The walk stops at the first error: an invalid configuration-language
  // diagnostic after it is never asked.
  Diagnostics errors = warnings.Append(Sourceless(Error, "e", ""), VexlDiag(vexl::DiagInvalid, "bad"));
  EXPECT_TRUE(errors.HasErrors());
}

TEST(Diagnostics, VexlDiagnosticsAreHeldAsTheyAre) {
  auto extra = std::make_shared<vexl::DiagnosticExtra>();
  auto v = VexlDiag(vexl::DiagError, "v");
  // Both fields are set before the append, but the adapter would show later changes too, since it
  // shares v.
  v->Context = R("a.vexl", 0, 10);
  v->Extra = extra;
  Diagnostics d = Diagnostics().Append(v);
  EXPECT_EQ(d[0]->Severity(), Error);
  EXPECT_EQ(d[0]->Detail(), "vexl detail");
  EXPECT_EQ(*d[0]->Subject(), R("a.vexl", 0, 3));
  EXPECT_EQ(*d[0]->Context(), R("a.vexl", 0, 10));
  // The any_cast throws unless the stored type is exactly this shared_ptr; the comparison then
  // checks that it is the same object.
  EXPECT_EQ(std::any_cast<std::shared_ptr<vexl::DiagnosticExtra>>(d[0]->Extra()), extra);
}

TEST(Diagnostics, BundleDiagnostics) {
  auto b = std::make_shared<BundleDiag>();
  b->desc = {"Bundle problem", "bundle detail"};
  // Only the subject is set, so the missing context must come back as no range and not as zeros.
  b->source.Subject = BundleRange{"mod/main.vexl", {2, 3, 10}, {2, 8, 15}};
  Diagnostics d = Diagnostics().Append(b);
  EXPECT_EQ(d[0]->Severity(), Error);
  EXPECT_EQ(d[0]->Summary(), "Bundle problem");
  EXPECT_EQ(d[0]->Detail(), "bundle detail");
  EXPECT_EQ(*d[0]->Subject(), (vexl::Range{"mod/main.vexl", vexl::Pos{2, 3, 10}, vexl::Pos{2, 8, 15}}));
  EXPECT_FALSE(d[0]->Context());
  // ExtraInfo returns std::string, so that is the type to cast to.
  EXPECT_EQ(std::any_cast<std::string>(d[0]->Extra()), "extra");
}

// Covers the four cases in one list: no source yet, a source already set, a kind that takes none,
// and an engine diagnostic.
TEST(Diagnostics, AttachSourceFillsOnlyMissingSources) {
  auto without = SourceAttachable(Error, "without", "");
  auto with = SourceAttachablef(Warning, "with", "detail %d", 7);
  Diagnostics first = Diagnostics().Append(with);
  // Gives the entry its source early, so that the second call below has something it must leave
  // alone.
  first = AttachSource(first, R("first.vexl", 1, 2));
  auto sourceless = Sourceless(Error, "sourceless", "");
  auto engine = EngineDiag(1, "engine", false);

  Diagnostics mixed = Diagnostics().Append(without, with, sourceless, engine);
  // Built before the second AttachSource call, to show that a list not passed to it sees the range
  // as well.
  Diagnostics other_list = Diagnostics().Append(without);
  Diagnostics attached = AttachSource(mixed, R("second.vexl", 5, 9));

  // Attaching must not reorder, add or drop entries.
  EXPECT_EQ(Summaries(attached), Summaries(mixed));
  EXPECT_EQ(*attached[0]->Subject(), R("second.vexl", 5, 9));
  EXPECT_EQ(*attached[1]->Subject(), R("first.vexl", 1, 2));
  EXPECT_EQ(attached[1]->Detail(), "detail 7");
  // A plain sourceless diagnostic has no place for a range, and neither has the engine adapter in
  // the next entry.
  EXPECT_FALSE(attached[2]->Subject());
  EXPECT_FALSE(attached[3]->Subject());
  // The entry itself changed: every list that holds it sees the source.
  EXPECT_EQ(*other_list[0]->Subject(), R("second.vexl", 5, 9));
  // AttachSource fills the subject; the context stays empty.
  EXPECT_FALSE(without->Context());
}

TEST(Diagnostics, WrapReplacesOnlyTheSeverity) {
  zorvath1::Diagnostic engine = EngineDiag(1, "Engine error", true);
  // engine is passed as a value, so the wrapped diagnostic rests on a copy of it.
  DiagnosticPtr w = Wrap(Warning, engine);
  EXPECT_EQ(w->Severity(), Warning);
  EXPECT_EQ(w->Summary(), "Engine error");
  EXPECT_EQ(w->Detail(), "engine detail");
  // The expected ranges come from the same message appended without a wrapper.
  EXPECT_EQ(*w->Subject(), *Diagnostics().Append(engine)[0]->Subject());
  EXPECT_EQ(*w->Context(), *Diagnostics().Append(engine)[0]->Context());
  // The wrapped diagnostic is an error underneath, but the list counts the new severity.
  EXPECT_FALSE(Diagnostics().Append(w).HasErrors());

  auto v = VexlDiag(vexl::DiagWarning, "vexl");
  // The other direction: a warning raised to an error.
  DiagnosticPtr wv = Wrap(Error, v);
  EXPECT_EQ(wv->Severity(), Error);
  EXPECT_EQ(*wv->Subject(), R("a.vexl", 0, 3));

  // %q puts quotes around the argument, so x becomes "x" in the detail.
  DiagnosticPtr own = Sourcelessf(Error, "own", "%q", "x");
  DiagnosticPtr wo = Wrap(Warning, own);
  EXPECT_EQ(wo->Summary(), "own");
  EXPECT_EQ(wo->Detail(), "\"x\"");
  EXPECT_EQ(wo->Severity(), Warning);
  // Wrap puts a new object around the old one, which keeps its severity for other holders.
  EXPECT_EQ(own->Severity(), Error);

  // A pointer to const; the const is removed before the adapter's type is chosen.
  auto b = std::make_shared<const BundleDiag>(BundleDiag{'E', {"bundle", ""}, {}});
  EXPECT_EQ(Wrap(Warning, b)->Severity(), Warning);
}

// Takes the severity as a number so that codes without a name can be made. The subject is set so
// that the test below can see it being dropped.
std::shared_ptr<zvdiags::rpcFriendlyDiag> ZvDiag(int32_t severity, std::string summary) {
  auto d = std::make_shared<zvdiags::rpcFriendlyDiag>();
  d->Severity_ = static_cast<zvdiags::Severity>(severity);
  d->Summary_ = std::move(summary);
  d->Detail_ = "zv detail";
  d->Subject_ = zvdiags::SourceRange{"a.vexl", {1, 1, 0}, {1, 2, 1}};
  return d;
}

TEST(Diagnostics, EngineLibraryDiagnosticsKeepOnlySeveritySummaryAndDetail) {
  zvdiags::Diagnostics list = {ZvDiag('W', "z1"), ZvDiag('E', "z2")};
  // A list, a single diagnostic and an empty list in one call; 'X' is a code the conversion does
  // not know.
  Diagnostics d = Diagnostics().Append(list, ZvDiag('X', "z3"), zvdiags::Diagnostics());
  EXPECT_EQ(Summaries(d), (std::vector<std::string>{"z1", "z2", "z3"}));
  EXPECT_EQ(d[0]->Severity(), Warning);
  EXPECT_EQ(d[1]->Severity(), Error);
  // 'X' is not carried over but replaced by 0.
  EXPECT_EQ(static_cast<int32_t>(d[2]->Severity()), 0);
  EXPECT_EQ(d[0]->Detail(), "zv detail");
  EXPECT_FALSE(d[0]->Subject());  // ranges are dropped
  EXPECT_FALSE(d[0]->Context());
  // Neither an error nor a warning: not an error either.
  EXPECT_FALSE(Diagnostics().Append(ZvDiag(0, "neither")).HasErrors());
  EXPECT_TRUE(Diagnostics().Append(list).HasErrors());
}

using DiagnosticsDeathTest = ::testing::Test;

// Each EXPECT_DEATH statement runs in a child process that must die with a matching message on
// stderr, so the abort does not end the test run.
TEST_F(DiagnosticsDeathTest, BrokenInvariantsStop) {
  // In this style the child starts the test program afresh instead of going on from a bare fork,
  // which is more reliable when threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Append alone would succeed here; the Severity call is what stops the program.
  EXPECT_DEATH((void)Diagnostics().Append(VexlDiag(vexl::DiagInvalid, "x"))[0]->Severity(), "invalid severity: 0");
  // From here to the Wrap case the null pointer stops the program during the call itself, before
  // an entry exists.
  EXPECT_DEATH((void)Diagnostics().Append(vexl::DiagnosticPtr()), "unrecognized diagnostic: <nil>");
  EXPECT_DEATH((void)Diagnostics().Append(DiagnosticPtr()), "unrecognized diagnostic: <nil>");
  EXPECT_DEATH((void)Diagnostics().Append(std::vector<DiagnosticPtr>{nullptr}), "unrecognized diagnostic: <nil>");
  EXPECT_DEATH((void)Wrap(Warning, DiagnosticPtr()), "unrecognized diagnostic: <nil>");
  auto b = std::make_shared<BundleDiag>(BundleDiag{'X', {}, {}});
  // 88 is the code of 'X'. As with the first case, the append goes through and the question for
  // the severity stops the program.
  EXPECT_DEATH((void)Diagnostics().Append(b)[0]->Severity(), "unrecognized sourebundle severity: 88");
}

}  // namespace
}  // namespace diagnostics
