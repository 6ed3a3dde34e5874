#include "lib/vexl/ext/customdecode/customdecode.h"

#include <gtest/gtest.h>

namespace {

using dynval::Value;

// An expression that evaluates to the variable "v" of its context.
class VarExpr final : public vexl::Expression {
 public:
  explicit VarExpr(vexl::Range r) : r_(r) {}
  vexl::Range Range() const override { return r_; }
  vexl::Range StartRange() const override { return r_; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    ++evaluations;
    if (!ctx || !ctx->Variables) return {dynval::DynamicVal(), {}};
    return {ctx->Variables->at("v"), {}};
  }
  std::vector<vexl::Traversal> Variables() const override { return {}; }
  mutable int evaluations = 0;

 private:
  vexl::Range r_;
};

vexl::Range rangeAt(int from, int to) {
  return vexl::Range{.Filename = "t.vexl", .Start = {1, from + 1, from}, .End = {1, to + 1, to}};
}

TEST(CustomDecode, Decoders) {
  EXPECT_EQ(customdecode::CustomExpressionDecoderForType(dynval::NumberType()), nullptr);
  EXPECT_EQ(customdecode::CustomExpressionDecoderForType(dynval::ListType(dynval::StringType())), nullptr);
  EXPECT_EQ(customdecode::CustomExpressionDecoderForType(dynval::CapsuleType("x", typeid(int))), nullptr);

  auto e = std::make_shared<const VarExpr>(rangeAt(0, 1));
  auto ctx = std::make_shared<vexl::EvalContext>();
  ctx->Variables = std::map<std::string, Value>{{"v", dynval::NumberIntVal(5)}};

  const auto* expr = customdecode::CustomExpressionDecoderForType(customdecode::ExpressionType());
  ASSERT_NE(expr, nullptr);
  auto [ev, ediags] = (*expr)(e, ctx);
  EXPECT_TRUE(ediags.empty());
  EXPECT_EQ(customdecode::ExpressionFromVal(ev), e);
  EXPECT_EQ(customdecode::ExpressionClosureFromVal(ev), nullptr);

  const auto* closure = customdecode::CustomExpressionDecoderForType(customdecode::ExpressionClosureType());
  ASSERT_NE(closure, nullptr);
  auto [cv, cdiags] = (*closure)(e, ctx);
  EXPECT_TRUE(cdiags.empty());
  const customdecode::ExpressionClosure* c = customdecode::ExpressionClosureFromVal(cv);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->EvalContext, ctx);
  EXPECT_EQ(e->evaluations, 0);  // decoding evaluates nothing
  EXPECT_TRUE(c->Value().first.RawEquals(dynval::NumberIntVal(5)));
  EXPECT_EQ(e->evaluations, 1);
}

TEST(CustomDecode, EqualityAndText) {
  auto e = std::make_shared<const VarExpr>(rangeAt(0, 1));
  auto same = std::make_shared<const VarExpr>(rangeAt(0, 1));
  auto other = std::make_shared<const VarExpr>(rangeAt(2, 3));
  EXPECT_TRUE(customdecode::ExpressionVal(e).RawEquals(customdecode::ExpressionVal(same)));
  EXPECT_FALSE(customdecode::ExpressionVal(e).RawEquals(customdecode::ExpressionVal(other)));

  auto ctx = std::make_shared<const vexl::EvalContext>();
  auto ctx2 = std::make_shared<const vexl::EvalContext>();
  Value c1 = customdecode::ExpressionClosureVal({e, ctx});
  EXPECT_TRUE(c1.RawEquals(customdecode::ExpressionClosureVal({same, ctx})));
  EXPECT_FALSE(c1.RawEquals(customdecode::ExpressionClosureVal({e, ctx2})));

  EXPECT_EQ(customdecode::ExpressionType().CapsuleName(), "expression");
  EXPECT_EQ(customdecode::ExpressionClosureType().CapsuleName(), "expression closure");
  EXPECT_EQ(customdecode::ExpressionType().DebugString(), "customdecode.ExpressionType");
  EXPECT_EQ(customdecode::ExpressionClosureType().DebugString(), "customdecode.ExpressionClosureType");
  EXPECT_EQ(customdecode::ExpressionVal(e).DebugString().rfind("customdecode.ExpressionVal(", 0), 0u);
  EXPECT_EQ(c1.DebugString().rfind("customdecode.ExpressionClosureVal(", 0), 0u);
}

}  // namespace
