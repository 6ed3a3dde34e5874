#include "lib/vexl/diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vexl::Diagnostic;
using vexl::Diagnostics;

vexl::Range at(int64_t line, int64_t col) { return vexl::Range{"a.vexl", {line, col, 0}, {line, col + 2, 2}}; }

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
