#include "lib/vexl/diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vexl::Diagnostic;
using vexl::Diagnostics;

vexl::Range at(int line, int col) { return vexl::Range{"a.vexl", {line, col, 0}, {line, col + 2, 2}}; }

TEST(Diagnostic, ErrorText) {
  Diagnostic d{.Severity = vexl::DiagError, .Summary = "Bad thing", .Detail = "It broke.", .Subject = at(3, 5)};
  EXPECT_EQ(d.Error(), "a.vexl:3,5-7: Bad thing; It broke.");
  Diagnostic nosubject{.Severity = vexl::DiagWarning, .Summary = "Odd", .Detail = ""};
  EXPECT_EQ(nosubject.Error(), "<nil>: Odd; ");
}

TEST(Diagnostics, ListOperations) {
  auto err1 = std::make_shared<Diagnostic>(Diagnostic{.Severity = vexl::DiagError, .Summary = "One", .Detail = "First.", .Subject = at(1, 1)});
  auto warn = std::make_shared<Diagnostic>(Diagnostic{.Severity = vexl::DiagWarning, .Summary = "Two", .Detail = "Second."});
  auto invalid = std::make_shared<Diagnostic>(Diagnostic{.Severity = vexl::DiagInvalid, .Summary = "Zero"});
  auto err2 = std::make_shared<Diagnostic>(Diagnostic{.Severity = vexl::DiagError, .Summary = "Three", .Detail = "Third."});

  Diagnostics none;
  EXPECT_EQ(none.Error(), "no diagnostics");
  EXPECT_FALSE(none.HasErrors());
  EXPECT_TRUE(none.Errs().empty());

  Diagnostics warnings;
  warnings.Append(warn).Append(invalid);
  EXPECT_FALSE(warnings.HasErrors()) << "warnings and invalid entries are not errors";
  EXPECT_TRUE(warnings.Errs().empty());
  EXPECT_EQ(warnings.Error(), "<nil>: Two; Second., and 1 other diagnostic(s)");

  Diagnostics one{err1};
  EXPECT_EQ(one.Error(), "a.vexl:1,1-3: One; First.");
  EXPECT_TRUE(one.HasErrors());

  Diagnostics all;
  all.Append(err1).Extend(warnings).Append(err2);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], err1);
  EXPECT_EQ(all[1], warn);
  EXPECT_EQ(all[2], invalid);
  EXPECT_EQ(all[3], err2);
  EXPECT_EQ(all.Error(), "a.vexl:1,1-3: One; First., and 3 other diagnostic(s)");

  Diagnostics three{err1, warn, err2};
  EXPECT_EQ(three.Error(), "a.vexl:1,1-3: One; First., and 2 other diagnostic(s)");

  auto errs = all.Errs();
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_EQ(errs[0].Text(), err1->Error());
  EXPECT_EQ(errs[1].Text(), err2->Error());
  auto* de = errors::As<vexl::DiagnosticError>(errs[1]);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Diagnostic().get(), err2.get()) << "the error value is the diagnostic itself";

  errors::Error listErr = three.AsError();
  EXPECT_EQ(listErr.Text(), three.Error());
  ASSERT_NE(errors::As<vexl::DiagnosticsError>(listErr), nullptr);
  EXPECT_EQ(errors::As<vexl::DiagnosticsError>(listErr)->Diagnostics().size(), 3u);
}

TEST(Diagnostic, SourceSizeErrorAtTheLargestSource) {
  // Positions count from the start's byte offset, so a fragment near the
  // limit shows the edge without a source of gigabytes.
  const int64_t kMax = vexl::MaxSourceBytes;
  struct Case {
    int64_t startByte;
    size_t size;
    bool fits;
  } cases[] = {
      {0, 0, true}, {0, 4096, true}, {kMax - 4, 4, true}, {kMax - 4, 5, false}, {kMax, 0, true}, {kMax, 1, false},
      {-1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startByte << "+" << c.size);
    vexl::Pos start{1, 1, static_cast<int>(c.startByte)};
    std::string src(c.size, 'x');
    auto err = vexl::SourceSizeError(src, "big.vexl", start);
    ASSERT_EQ(!err.has_value(), c.fits);
    if (err) {
      EXPECT_EQ(err->Severity, vexl::DiagError);
      EXPECT_EQ(err->Summary, "Source too large");
      EXPECT_EQ(*err->Subject, (vexl::Range{"big.vexl", start, start}));
    }
  }
}

TEST(Diagnostics, AppendByValueAndSelfExtend) {
  Diagnostics d;
  d.Append({.Severity = vexl::DiagError, .Summary = "A", .Detail = "a."});
  d.Extend(d);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], d[1]) << "extending with itself repeats the entries";
  Diagnostics copy = d;
  copy.Append({.Severity = vexl::DiagWarning, .Summary = "B"});
  EXPECT_EQ(d.size(), 2u) << "a copy is a separate list";
}

}  // namespace
