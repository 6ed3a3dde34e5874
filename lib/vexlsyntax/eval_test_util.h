// Helpers shared by the evaluation tests: a parsed expression with a
// builder over the same source for its ranges, contexts of variables, and
// a check of a diagnostic's fields.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "lib/vexl/eval_context.h"
#include "lib/vexl/pos_test_util.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace vexlsyntax::testutil {

using dynval::Value;
using Vars = std::map<std::string, Value>;

inline Value num(int64_t n) { return dynval::NumberIntVal(n); }
inline Value str(const char* s) { return dynval::StringVal(s); }

inline std::shared_ptr<const vexl::EvalContext> Ctx(Vars vars) {
  auto ctx = std::make_shared<vexl::EvalContext>();
  ctx->Variables = std::move(vars);
  return ctx;
}

// One source text, parsed as an expression; B gives ranges into it.
struct Parsed {
  explicit Parsed(const std::string& src) : B("t.vexl", src) {
    auto res = vexlsyntax::ParseExpression(src, "t.vexl", vexl::Pos{1, 1, 0});
    EXPECT_FALSE(res.Diags.HasErrors()) << src << ": " << res.Diags.Error();
    E = res.Expr;
  }
  std::pair<Value, vexl::Diagnostics> Eval(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
    return E->Value(ctx);
  }
  vexl::Range Whole() const { return E->Range(); }

  vexlsyntax::testutil::TreeBuilder B;
  vexlsyntax::ExprPtr E;
};

// What an error diagnostic must say; unset fields are not checked, except
// that a missing context must be missing.
struct WantDiag {
  std::string Summary{};
  std::string Detail{};
  std::optional<vexl::Range> Subject{};
  std::optional<vexl::Range> Context{};
};

inline void ExpectDiag(const vexl::DiagnosticPtr& d, const WantDiag& w) {
  EXPECT_EQ(d->Severity, vexl::DiagError);
  EXPECT_EQ(d->Summary, w.Summary);
  if (!w.Detail.empty()) {
    EXPECT_EQ(d->Detail, w.Detail);
  }
  if (w.Subject) {
    EXPECT_EQ(d->Subject, w.Subject);
  }
  EXPECT_EQ(d->Context, w.Context);
}

// Unknown values compared with their refinements.
inline ::testing::AssertionResult Same(const Value& got, const Value& want) {
  if (got.RawEquals(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.DebugString() << ", want " << want.DebugString();
}

}  // namespace vexlsyntax::testutil
