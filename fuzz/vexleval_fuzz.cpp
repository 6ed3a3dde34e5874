// Builds a native expression tree from arbitrary bytes and evaluates it,
// with and without an evaluation context that has variables and functions.
// Evaluation must never stop the program: it always returns a value and
// well-formed diagnostics, leaves no splat element bound, and walks and
// frees every tree, long chains of operations included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/vexl/eval_context.h"
#include "lib/vexl/ext/customdecode/customdecode.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/operation.h"
#include "lib/vexlsyntax/testtree_test_util.h"
#include "platform/dynval/function.h"

namespace {

using dynval::Value;
using vexlsyntax::ExprPtr;

// The message is written before the abort, since libFuzzer records the input as a crash when the
// process aborts.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The variable names, each standing alone (with spaces around) in the
// builder's source so that references can point at them.
const char* const kNames[] = {"a", "xs", "x", "k", "o", "u", "n", "s", "e", "m", "t"};
// The spaces at both ends count too: every name is searched for with a space on each side, so the
// first and the last need theirs.
const char kSource[] = " a xs x k o u n s e m t f g h::i ";

// Hands out the input one byte at a time and gives zeros once it is used up, so building a tree
// can't read past the data.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Gives 0 to n - 1; n must not be 0. One byte is taken per choice, so values from 256 up would
  // be out of reach. On exhausted input the choice is 0.
  size_t Pick(size_t n) { return Byte() % n; }
  bool Done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Covers known, unknown, null, empty and marked values, so that operators meet operands of the
// wrong type or state as well as fitting ones.
Value literal(size_t which) {
  dynval::Type obj = dynval::ObjectType({{"p", dynval::StringType()}});
  switch (which) {
    case 0: return dynval::NumberIntVal(1);
    case 1: return dynval::NumberIntVal(0);
    case 2: return dynval::StringVal("1");
    case 3: return dynval::True();
    case 4: return dynval::False();
    case 5: return dynval::NullVal(dynval::DynamicPseudoType());
    case 6: return dynval::DynamicVal();
    case 7: return dynval::UnknownVal(dynval::NumberType());
    case 8: return dynval::ListVal({dynval::NumberIntVal(1), dynval::NumberIntVal(2)}).value();
    case 9: return dynval::TupleVal({dynval::StringVal("p"), dynval::NumberIntVal(2)});
    case 10: return dynval::ObjectVal({{"p", dynval::StringVal("q")}});
    case 11: return dynval::ListValEmpty(obj);
    case 12: return dynval::NullVal(dynval::ListType(dynval::StringType()));
    case 13: return dynval::UnknownVal(dynval::ListType(obj));
    case 14: return dynval::StringVal("p").Mark("m");
    default: return dynval::NullVal(obj);
  }
}
// Cases 0 to 14 plus the default, which 15 reaches. A new case needs a higher count here, or no
// input selects it.
constexpr size_t kLiterals = 16;

// Callers pass Pick(10), so 9 is the one choice that falls to the default.
const vexlsyntax::Operation* binaryOp(size_t which) {
  switch (which) {
    case 0: return vexlsyntax::OpAdd();
    case 1: return vexlsyntax::OpSubtract();
    case 2: return vexlsyntax::OpMultiply();
    case 3: return vexlsyntax::OpDivide();
    case 4: return vexlsyntax::OpModulo();
    case 5: return vexlsyntax::OpEqual();
    case 6: return vexlsyntax::OpNotEqual();
    case 7: return vexlsyntax::OpLessThan();
    case 8: return vexlsyntax::OpLogicalAnd();
    default: return vexlsyntax::OpLogicalOr();
  }
}

// Turns input bytes into a tree by recursive descent: each choice takes a byte, and its operands
// are built by further calls on the same input.
class Builder {
 public:
  Builder(Input& in, const vexlsyntax::testutil::TreeBuilder& b) : in_(in), b_(b) {}

  // nodes_ counts calls over the whole tree, not per branch. Past any of the three limits a call
  // yields a leaf, which ends the recursion. With the input used up, leaf() reads zeros and gives
  // a reference to "a".
  ExprPtr Expr(int depth) {
    // Nested for-expressions and splats repeat their insides per element:
    // the bounds keep one input's evaluation short.
    if (++nodes_ > 400 || depth > 6 || in_.Done()) return leaf();
    switch (in_.Pick(14)) {
      case 0: return leaf();
      case 1: return b_.Binary(Expr(depth + 1), binaryOp(in_.Pick(10)), Expr(depth + 1));
      case 2: return b_.Unary(in_.Pick(2) ? vexlsyntax::OpNegate() : vexlsyntax::OpLogicalNot(), 0, Expr(depth + 1));
      case 3: return b_.Cond(Expr(depth + 1), Expr(depth + 1), Expr(depth + 1));
      case 4: return b_.Tuple(list(depth), 1, 30);
      case 5: {
        std::vector<std::pair<ExprPtr, ExprPtr>> items;
        for (size_t i = in_.Pick(3); i > 0; --i) items.emplace_back(Expr(depth + 1), Expr(depth + 1));
        return b_.Object(std::move(items), 1, 30);
      }
      case 6: {
        vexlsyntax::testutil::TreeBuilder::ForParts p;
        p.KeyVar = in_.Pick(2) ? "k" : "";
        p.ValVar = "x";
        p.Coll = Expr(depth + 1);
        if (in_.Pick(2)) p.Key = Expr(depth + 1);
        p.Val = Expr(depth + 1);
        if (in_.Pick(2)) p.Cond = Expr(depth + 1);
        // Grouping is chosen only when there is a key expression; without one the byte for this
        // choice is not read either.
        p.Group = p.Key && in_.Pick(2);
        return b_.For(std::move(p), 1, 30);
      }
      case 7: {
        // The same node goes into the per-element expression and into the splat that binds it. It
        // is also kept in anons_, so its state can be looked at after evaluation.
        auto item = b_.Anon(20);
        anons_.push_back(item);
        ExprPtr each = item;
        switch (in_.Pick(3)) {
          case 0: break;
          case 1: each = b_.Index(item, Expr(depth + 1), 20, 21); break;
          default: each = b_.Binary(item, binaryOp(in_.Pick(10)), Expr(depth + 1)); break;
        }
        return b_.Splat(Expr(depth + 1), each, item, 20, 23);
      }
      case 8: {
        // The context defines the first three names only; the last two lead to calls of unknown
        // functions.
        static const char* const kFuncs[] = {"f", "g", "h::i", "h::j", "nope"};
        std::string name = kFuncs[in_.Pick(5)];
        std::vector<ExprPtr> args = list(depth);
        bool expand = !args.empty() && in_.Pick(2);
        // Whatever the name, the call is placed at the "f" of the source, so undefined names get a
        // valid position too.
        return b_.Call(name, b_.Find(" f ") + 1, std::move(args), 2, 30, expand);
      }
      case 9: return b_.Index(Expr(depth + 1), Expr(depth + 1), 2, 30);
      case 10: {
        // The builder's parentheses grow the range: keep it inside the source.
        ExprPtr inner = Expr(depth + 1);
        // Read before the move: inner is empty once it has been handed over.
        vexl::Range r = inner->Range();
        return std::make_shared<const vexlsyntax::ParenthesesExpr>(std::move(inner), r);
      }
      case 11: return b_.Template(list(depth), 1, 30);
      case 12: {
        vexl::Diagnostics diags;
        diags.Append(vexl::Diagnostic{.Severity = in_.Pick(2) ? vexl::DiagError : vexl::DiagWarning,
                                      .Summary = "Invalid expression"});
        return b_.SyntaxError(literal(in_.Pick(kLiterals)), diags, 1, 2);
      }
      default: {
        // One long left-associative chain per tree, outside the repeating
        // parts.
        ExprPtr e = leaf();
        // Only the root gets the long form, up to 255 * 64 = 16320 additions; deeper chains have
        // at most 15. The loop doesn't call Expr, so the node limit doesn't cut it. For example,
        // bytes 13, 0, 0, 2 pick this case, the leaf "a" and 128 additions.
        size_t n = depth == 0 ? static_cast<size_t>(in_.Byte()) * 64 : in_.Pick(16);
        for (size_t i = 0; i < n; ++i) e = b_.Binary(e, vexlsyntax::OpAdd(), b_.Lit(dynval::NumberIntVal(1), 1, 2));
        return e;
      }
    }
  }

  const std::vector<std::shared_ptr<const vexlsyntax::AnonSymbolExpr>>& Anons() const { return anons_; }

 private:
  ExprPtr leaf() {
    if (in_.Pick(2)) return b_.Lit(literal(in_.Pick(kLiterals)), 1, 2);
    const char* name = kNames[in_.Pick(sizeof(kNames) / sizeof(kNames[0]))];
    // The spaces keep "x" from matching inside "xs": " x " is found at 5, so the reference covers
    // 6 to 7.
    int64_t at = b_.Find(std::string(" ") + name + " ") + 1;
    return b_.Ref(at, at + static_cast<int64_t>(std::string(name).size()));
  }

  // Takes the parent's depth and builds zero to three items one level below it.
  std::vector<ExprPtr> list(int depth) {
    std::vector<ExprPtr> out;
    for (size_t i = in_.Pick(4); i > 0; --i) out.push_back(Expr(depth + 1));
    return out;
  }

  Input& in_;
  const vexlsyntax::testutil::TreeBuilder& b_;
  int nodes_ = 0;
  std::vector<std::shared_ptr<const vexlsyntax::AnonSymbolExpr>> anons_;
};

dynval::Parameter anyParam(const char* name) {
  dynval::Parameter p;
  p.Name = name;
  p.Type = dynval::DynamicPseudoType();
  // With all four flags set, null, unknown, untyped and marked arguments are accepted by the
  // parameter itself.
  p.AllowNull = p.AllowUnknown = p.AllowDynamicType = p.AllowMarked = true;
  return p;
}

dynval::Function function(std::vector<dynval::Parameter> params, std::optional<dynval::Parameter> var,
                          dynval::ImplFunc impl) {
  dynval::FunctionSpec spec;
  spec.Params = std::move(params);
  spec.VarParam = std::move(var);
  // The declared result type is the dynamic one, so an implementation may return a value of any
  // type.
  spec.Type = dynval::StaticReturnType(dynval::DynamicPseudoType());
  spec.Impl = std::move(impl);
  return dynval::Function(std::move(spec));
}

// "x" and "k" have no entry here, so references to them resolve only inside a for-expression that
// binds them.
std::shared_ptr<vexl::EvalContext> context() {
  auto ctx = std::make_shared<vexl::EvalContext>();
  dynval::Type obj = dynval::ObjectType({{"p", dynval::StringType()}});
  ctx->Variables = std::map<std::string, Value>{
      {"a", dynval::NumberIntVal(3)},
      {"xs", dynval::ListVal({dynval::ObjectVal({{"p", dynval::StringVal("q")}})}).value()},
      {"o", dynval::ObjectVal({{"p", dynval::StringVal("q")}})},
      {"u", dynval::UnknownVal(obj)},
      {"n", dynval::NullVal(obj)},
      {"s", dynval::StringVal("s")},
      {"e", dynval::ListValEmpty(dynval::StringType())},
      {"m", dynval::TupleVal({dynval::NumberIntVal(1)}).Mark("m")},
      {"t", dynval::SetVal({dynval::StringVal("a"), dynval::StringVal("b")}).value()},
  };
  dynval::Parameter number;
  number.Name = "n";
  number.Type = dynval::NumberType();
  dynval::Parameter closure;
  closure.Name = "c";
  closure.Type = customdecode::ExpressionClosureType();
  ctx->Functions = std::map<std::string, dynval::Function>{
      {"f", function({}, anyParam("rest"),
                     [](const std::vector<Value>& args, const dynval::Type&) -> errors::Result<Value> {
                       return dynval::TupleVal(args);
                     })},
      {"g", function({number}, std::nullopt,
                     [](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> {
                       // Fails on every call that reaches it, to drive the path that turns a
                       // function's error on argument 0 into diagnostics.
                       return dynval::NewArgError(0, "refused");
                     })},
      {"h::i", function({closure}, std::nullopt,
                        [](const std::vector<Value>& args, const dynval::Type&) -> errors::Result<Value> {
                          const auto* c = customdecode::ExpressionClosureFromVal(args[0]);
                          if (!c) return errors::New("no closure");
                          // The argument arrives as an unevaluated expression and is evaluated
                          // inside the call; its diagnostics are dropped and only the value is
                          // passed on.
                          return c->Value().first;
                        })},
  };
  return ctx;
}

// Errors are a fine outcome here; only their form is checked. The null test must stay ahead of the
// lines that dereference d.
void check(const char* where, const std::pair<Value, vexl::Diagnostics>& res) {
  if (res.first.IsNil()) fail(std::string(where) + ": no value");
  for (const auto& d : res.second) {
    if (!d) fail(std::string(where) + ": empty diagnostic");
    if (d->Severity != vexl::DiagError && d->Severity != vexl::DiagWarning)
      fail(std::string(where) + ": diagnostic of no severity: " + d->Summary);
    if (d->Summary.empty()) fail(std::string(where) + ": diagnostic without summary");
  }
}

// Does nothing at each node, so the walk exercises just the traversal.
class NullWalker final : public vexlsyntax::Walker {
 public:
  vexl::Diagnostics Enter(const vexlsyntax::Node&) override { return {}; }
  vexl::Diagnostics Exit(const vexlsyntax::Node&) override { return {}; }
};

}  // namespace

// The tree is built once, then evaluated three times, so state left by one evaluation can show in
// the next. The builder holds references to in and b, which must be declared before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexlsyntax::testutil::TreeBuilder b("fuzz.vexl", kSource);
  Input in(data, size);
  Builder builder(in, b);
  ExprPtr e = builder.Expr(0);

  auto ctx = context();
  check("no context", e->Value(nullptr));
  check("context", e->Value(ctx));
  // The child gets no variables or functions of its own, so names have to be found through its
  // parent.
  auto child = ctx->NewChild();
  check("child context", e->Value(child));
  // Must follow the evaluations: an element outside its splat has to read as the dynamic value,
  // and anything else is a leftover binding.
  for (const auto& anon : builder.Anons()) {
    if (!anon->Value(ctx).first.RawEquals(dynval::DynamicVal())) fail("a splat element stayed bound");
  }
  NullWalker w;
  (void)vexlsyntax::Walk(*e, w);
  (void)e->Variables();
  return 0;
}
