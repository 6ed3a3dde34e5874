/*
 * Checks the diagnostic types and the dependency sink with small helpers: a diagnostic that
 * returns the ranges it was given, a finder that reports nothing, and a sink whose callbacks write
 * into a Reports record. The diagnostics tests wrap ranges and compare the rewritten file names.
 * The sink tests feed sources in, then read the record to see which callback ran and with what.
 */
#include "lib/sourcebundle/diagnostics.h"

#include "lib/sourcebundle/dependencies.h"
#include "lib/sourcebundle/sourcebundle_test_util.h"
#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"

namespace sourcebundle {
namespace {

using namespace testutil;

// A diagnostic of a finder, with the ranges it was given.
class finderDiagnostic : public Diagnostic {
 public:
  explicit finderDiagnostic(DiagSource src) : src_(std::move(src)) {}
  DiagDescription Description() const override { return {"Summary", "Detail"}; }
  std::any ExtraInfo() const override { return std::string("extra"); }
  DiagSeverity Severity() const override { return DiagWarning; }
  DiagSource Source() const override { return src_; }

 private:
  DiagSource src_;
};

// The six position numbers all differ, so a field copied to the wrong place shows up when the
// start column is compared with 2 and the end byte with 6.
SourceRange rangeIn(std::string file) { return SourceRange{std::move(file), {1, 2, 3}, {4, 5, 6}}; }

TEST(Diagnostics, HasErrors) {
  Diagnostics none;
  EXPECT_FALSE(none.HasErrors());
  Diagnostics warnings{std::make_shared<internalDiagnostic>(DiagWarning, "w", ""),
                       std::make_shared<internalDiagnostic>(DiagWarning, "w2", "")};
  EXPECT_FALSE(warnings.HasErrors());
  warnings.push_back(std::make_shared<internalDiagnostic>(DiagError, "e", "d"));
  EXPECT_TRUE(warnings.HasErrors());
}

TEST(Diagnostics, Internal) {
  internalDiagnostic d(DiagError, "Cannot install source package", "Error installing x: y.");
  EXPECT_EQ(d.Severity(), 'E');
  EXPECT_EQ(d.Description().Summary, "Cannot install source package");
  EXPECT_EQ(d.Description().Detail, "Error installing x: y.");
  EXPECT_FALSE(d.ExtraInfo().has_value());
  EXPECT_FALSE(d.Source().Subject.has_value());
  EXPECT_FALSE(d.Source().Context.has_value());
}

TEST(Diagnostics, InSourcePackage) {
  auto pkg = remotePackage("git::https://example.com/repo.git?ref=v1");
  struct Case {
    std::optional<SourceRange> in;
    std::optional<std::string> want;
  };
  // A valid sub-path is inserted after the repository URL and before the ?ref=v1 query. The empty
  // name means the package root and gets no // part. Absolute, upward and double-slash names come
  // back unchanged, and a missing range stays missing.
  const Case cases[] = {
      {rangeIn("main.vexl"), "git::https://example.com/repo.git//main.vexl?ref=v1"},
      {rangeIn("mods/x/a.vexl"), "git::https://example.com/repo.git//mods/x/a.vexl?ref=v1"},
      {rangeIn(""), "git::https://example.com/repo.git?ref=v1"},
      {rangeIn("/abs/main.vexl"), "/abs/main.vexl"},
      {rangeIn("../up.vexl"), "../up.vexl"},
      {rangeIn("a//b"), "a//b"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto inner = std::make_shared<finderDiagnostic>(DiagSource{c.in, std::nullopt});
    diagnosticInSourcePackage d(inner, pkg);
    DiagSource got = d.Source();
    // Fatal on a mismatch, because the checks below dereference Subject.
    ASSERT_EQ(got.Subject.has_value(), c.want.has_value());
    EXPECT_FALSE(got.Context.has_value());
    if (!c.want) continue;
    EXPECT_EQ(got.Subject->Filename, *c.want);
    EXPECT_EQ(got.Subject->Start.Column, 2);
    EXPECT_EQ(got.Subject->End.Byte, 6);
    // The wrapped diagnostic's own ranges stay as they were.
    EXPECT_EQ(inner->Source().Subject->Filename, c.in->Filename);
  }
  // With both ranges set, this shows that Context follows the same rule as Subject, and that
  // severity, description and extra information pass through the wrapper.
  diagnosticInSourcePackage both(std::make_shared<finderDiagnostic>(DiagSource{rangeIn("a"), rangeIn("b")}), pkg);
  EXPECT_EQ(both.Source().Context->Filename, "git::https://example.com/repo.git//b?ref=v1");
  EXPECT_EQ(both.Severity(), DiagWarning);
  EXPECT_EQ(both.Description().Summary, "Summary");
  EXPECT_EQ(std::any_cast<std::string>(both.ExtraInfo()), "extra");
}

// Serves as an identity to pass along; the tests compare its pointer and never call
// FindDependencies on it.
class nullFinder : public DependencyFinder {
 public:
  Diagnostics FindDependencies(const osfs::Root&, const std::string&, Dependencies&) override { return {}; }
};

// Sources are kept as strings in order of arrival, one list per callback; finders is filled by the
// remote callback alone.
struct Reports {
  std::vector<std::string> remote, registry, component, errs;
  std::vector<DependencyFinderPtr> finders;
};

// The callbacks hold r by reference, so the Reports must outlive the returned sink. Each test
// declares it before the sink, which makes it the later of the two to be destroyed.
std::unique_ptr<Dependencies> sink(Reports& r, const char* base) {
  return std::make_unique<Dependencies>(
      remoteSource(base),
      [&r](const sourceaddrs::RemoteSource& s, const DependencyFinderPtr& f) {
        r.remote.push_back(s.String());
        r.finders.push_back(f);
      },
      [&r](const sourceaddrs::RegistrySource& s, const VersionSet& v, const DependencyFinderPtr&) {
        // Calling the version set here shows that it arrived usable; the suffix is added only if
        // the set accepts 1.0.0.
        r.registry.push_back(s.String() + (v(version("1.0.0")) ? " has 1.0.0" : ""));
      },
      [&r](const sourceaddrs::ComponentSource& s, const VersionSet&, const DependencyFinderPtr&) {
        r.component.push_back(s.String());
      },
      [&r](const errors::Error& e) { r.errs.push_back(e.Text()); });
}

TEST(Dependencies, Reports) {
  Reports r;
  auto deps = sink(r, "git::https://example.com/repo.git//stack");
  auto finder = std::make_shared<nullFinder>();
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("./modules/net"), finder);
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("../shared"), finder);
  // From stack, the first .. reaches the package root and the second leaves it, so this one goes
  // to the error callback and adds nothing to r.remote.
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("../../above"), finder);
  deps->AddRemoteSource(remoteSource("https://example.com/x.tgz"), finder);
  deps->AddRegistrySource(*sourceaddrs::ParseRegistrySource("acme/net/aws"),
                          [](const sourceaddrs::Version& v) { return v.Major == 1; }, finder);
  deps->AddComponentSource(*sourceaddrs::ParseComponentSource("acme/comp"), [](const sourceaddrs::Version&) { return true; },
                           finder);
  EXPECT_EQ(r.remote, (std::vector<std::string>{"git::https://example.com/repo.git//stack/modules/net",
                                                "git::https://example.com/repo.git//shared",
                                                "https://example.com/x.tgz"}));
  ASSERT_EQ(r.errs.size(), 1u);
  EXPECT_NE(r.errs[0].find("../../above"), std::string::npos) << r.errs[0];
  ASSERT_EQ(r.registry.size(), 1u);
  EXPECT_TRUE(r.registry[0].ends_with(" has 1.0.0")) << r.registry[0];
  EXPECT_EQ(r.component.size(), 1u);
  for (const auto& f : r.finders) EXPECT_EQ(f.get(), finder.get());
}

TEST(Dependencies, RootBase) {
  Reports r;
  auto deps = sink(r, "git::https://example.com/repo.git");
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("./sub"), nullptr);
  // With no sub-path in the base, a single .. already climbs above the package root.
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("../x"), nullptr);
  EXPECT_EQ(r.remote, std::vector<std::string>{"git::https://example.com/repo.git//sub"});
  EXPECT_EQ(r.errs.size(), 1u);
}

TEST(Dependencies, DisabledSinkRefusesReports) {
  auto log = std::make_shared<io::Buffer>();
  auto oldOut = stdlog::Default().Output();
  // The buffer has to be in place before the refused calls. The old output is put back before the
  // checks, so later tests log as usual even when an expectation here fails.
  stdlog::Default().SetOutput(log);
  Reports r;
  auto deps = sink(r, "git::https://example.com/repo.git");
  deps->disable();
  deps->AddRemoteSource(remoteSource("https://example.com/x.tgz"), nullptr);
  deps->AddLocalSource(*sourceaddrs::ParseLocalSource("./sub"), nullptr);
  // The null version set is never called, since the sink refuses the report before it reaches a
  // callback.
  deps->AddRegistrySource(*sourceaddrs::ParseRegistrySource("acme/net/aws"), nullptr, nullptr);
  deps->AddComponentSource(*sourceaddrs::ParseComponentSource("acme/comp"), nullptr, nullptr);
  stdlog::Default().SetOutput(oldOut);
  EXPECT_TRUE(r.remote.empty() && r.registry.empty() && r.component.empty() && r.errs.empty());
  EXPECT_NE(log->str().find("[ERROR] sourcebundle: AddRemoteSource called after FindDependencies returned"),
            std::string::npos)
      << log->str();
}

}  // namespace
}  // namespace sourcebundle
