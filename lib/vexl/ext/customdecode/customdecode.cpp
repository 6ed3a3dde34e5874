#include "lib/vexl/ext/customdecode/customdecode.h"

#include <any>
#include <cstdint>
#include <typeinfo>

#include "platform/text/format.h"

namespace customdecode {

namespace {

// The extension key under which a capsule type offers its decoder.
enum customDecoderImpl : int { customDecoderKey = 1 };
const customDecoderImpl kDecoderKey = customDecoderKey;

// The payload of an expression value: the wrapped expression.
struct ExprBox {
  vexl::ExpressionPtr Expr;
};

// Expressions compare equal when they are one node, or nodes of the same
// kind over the same source ranges: in one source text that identifies a
// node of a parsed tree.
bool sameExpr(const vexl::ExpressionPtr& a, const vexl::ExpressionPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const vexl::Expression& ea = *a;
  const vexl::Expression& eb = *b;
  if (typeid(ea) != typeid(eb)) return false;
  return a->Range() == b->Range() && a->StartRange() == b->StartRange();
}

std::string exprDebug(const vexl::ExpressionPtr& e) {
  if (!e) return "nil";
  const vexl::Expression& ee = *e;
  return text::Sprintf("%s{%s}", typeid(ee).name(), e->Range().String());
}

dynval::Type makeExpressionType() {
  dynval::CapsuleOps ops;
  ops.Equals = [](const void* a, const void* b) {
    return sameExpr(static_cast<const ExprBox*>(a)->Expr, static_cast<const ExprBox*>(b)->Expr);
  };
  ops.DebugString = [](const void* p) {
    return text::Sprintf("customdecode.ExpressionVal(%s)", exprDebug(static_cast<const ExprBox*>(p)->Expr));
  };
  ops.TypeDebugString = "customdecode.ExpressionType";
  ops.Extensions[&kDecoderKey] = CustomExpressionDecoderFunc(
      [](const vexl::ExpressionPtr& expr, const std::shared_ptr<const vexl::EvalContext>&) {
        return std::pair<dynval::Value, vexl::Diagnostics>{ExpressionVal(expr), {}};
      });
  return dynval::CapsuleType("expression", typeid(ExprBox), std::move(ops));
}

dynval::Type makeClosureType() {
  dynval::CapsuleOps ops;
  ops.Equals = [](const void* a, const void* b) {
    auto ca = static_cast<const ExpressionClosure*>(a);
    auto cb = static_cast<const ExpressionClosure*>(b);
    return ca->EvalContext == cb->EvalContext && sameExpr(ca->Expression, cb->Expression);
  };
  ops.DebugString = [](const void* p) {
    auto c = static_cast<const ExpressionClosure*>(p);
    return text::Sprintf("customdecode.ExpressionClosureVal(customdecode.ExpressionClosure{Expression:%s, EvalContext:0x%x})",
                         exprDebug(c->Expression), reinterpret_cast<uintptr_t>(c->EvalContext.get()));
  };
  ops.TypeDebugString = "customdecode.ExpressionClosureType";
  ops.Extensions[&kDecoderKey] = CustomExpressionDecoderFunc(
      [](const vexl::ExpressionPtr& expr, const std::shared_ptr<const vexl::EvalContext>& ctx) {
        return std::pair<dynval::Value, vexl::Diagnostics>{ExpressionClosureVal(ExpressionClosure{expr, ctx}), {}};
      });
  return dynval::CapsuleType("expression closure", typeid(ExpressionClosure), std::move(ops));
}

}  // namespace

// Each made once, on first use, and never changed afterwards.
const dynval::Type& ExpressionType() {
  static const dynval::Type t = makeExpressionType();
  return t;
}

const dynval::Type& ExpressionClosureType() {
  static const dynval::Type t = makeClosureType();
  return t;
}

namespace {
// Both exist from the package's initialisation on.
[[maybe_unused]] const bool kInitialised = (ExpressionType(), ExpressionClosureType(), true);
}  // namespace

const CustomExpressionDecoderFunc* CustomExpressionDecoderForType(const dynval::Type& t) {
  const std::any* data = t.CapsuleExtensionData(&kDecoderKey);
  if (!data) return nullptr;
  return std::any_cast<CustomExpressionDecoderFunc>(data);
}

dynval::Value ExpressionVal(vexl::ExpressionPtr expr) {
  return dynval::CapsuleVal(ExpressionType(), std::make_shared<const ExprBox>(ExprBox{std::move(expr)}));
}

dynval::Value ExpressionClosureVal(ExpressionClosure closure) {
  return dynval::CapsuleVal(ExpressionClosureType(), std::make_shared<const ExpressionClosure>(std::move(closure)));
}

vexl::ExpressionPtr ExpressionFromVal(const dynval::Value& v) {
  if (!v.type().Equals(ExpressionType())) return nullptr;
  auto box = v.EncapsulatedValue<ExprBox>();
  return box ? box->Expr : nullptr;
}

const ExpressionClosure* ExpressionClosureFromVal(const dynval::Value& v) {
  if (!v.type().Equals(ExpressionClosureType())) return nullptr;
  return v.EncapsulatedValue<ExpressionClosure>();
}

}  // namespace customdecode
