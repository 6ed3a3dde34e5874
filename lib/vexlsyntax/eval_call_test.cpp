/*
 * Exercises evaluation of function calls: lookup by name and namespace, argument counts,
 * conversion, expansion of a final argument, and the diagnostic raised by each kind of failure.
 * Small factories build dynval functions that mostly hand back their arguments or a fixed value,
 * withFuncs places them in a context, and a test evaluates source text there and compares value
 * and diagnostics. Where a test needs a tree with chosen parts, it builds the call node by hand
 * through TreeBuilder instead of parsing. The last tests look at closures, custom decoders and the
 * static view of a call.
 */
#include <gtest/gtest.h>

#include "lib/vexl/ext/customdecode/customdecode.h"
#include "lib/vexlsyntax/eval_test_util.h"
#include "platform/dynval/function.h"

namespace {

using namespace vexlsyntax::testutil;
using dynval::Value;
using Funcs = std::map<std::string, dynval::Function>;

using vexlsyntax::testutil::num;
using vexlsyntax::testutil::str;

// AllowMarked lets the function body see marked arguments as they are. The marked tuple case in
// Expansion relies on this, since it expects marks on the separate elements of the result.
dynval::Parameter param(const char* name, dynval::Type t = dynval::NumberType()) {
  dynval::Parameter p;
  p.Name = name;
  p.Type = std::move(t);
  p.AllowMarked = true;
  return p;
}

// Every member has a default, so a designated initializer may leave out what a function does not
// need. Those that are given must stay in declaration order: Params, VarParam, Type, Impl.
struct Spec {
  std::vector<dynval::Parameter> Params{};
  std::optional<dynval::Parameter> VarParam{};
  dynval::TypeFunc Type{};
  dynval::ImplFunc Impl{};
};

// Takes the spec by value, so the callbacks and parameter lists are moved through to the Function
// without a copy of their own here.
dynval::Function makeFn(Spec s) {
  dynval::FunctionSpec spec;
  spec.Params = std::move(s.Params);
  spec.VarParam = std::move(s.VarParam);
  spec.Type = std::move(s.Type);
  spec.Impl = std::move(s.Impl);
  return dynval::Function(std::move(spec));
}

// A function returning the tuple of its arguments.
dynval::Function echo(std::vector<dynval::Parameter> params, std::optional<dynval::Parameter> var = std::nullopt) {
  return makeFn(Spec{
      .Params = std::move(params),
      .VarParam = std::move(var),
      .Type = [](const std::vector<Value>& args) -> errors::Result<dynval::Type> {
        // The declared type has to agree with what Impl returns, so both are derived from the same
        // arguments. For 1 and "x" this gives a tuple of number and string, which is also the type
        // of TupleVal(args).
        std::vector<dynval::Type> types;
        for (const auto& a : args) types.push_back(a.type());
        return dynval::TupleType(std::move(types));
      },
      .Impl = [](const std::vector<Value>& args, const dynval::Type&) -> errors::Result<Value> {
        return dynval::TupleVal(args);
      },
  });
}

// A function returning a constant.
dynval::Function constant(Value v) {
  // The closure holds its own copy of v, so the function stays valid after this factory returns.
  // No parameters are declared, which is why the tests call such functions with empty parentheses.
  return makeFn(Spec{
      .Type = dynval::StaticReturnType(v.type()),
      .Impl = [v](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> { return v; },
  });
}

// Returns a non-const context so that a test can still derive a child from it. Passing an empty
// Funcs still sets a table, which is a different state from having none: the first gives "no
// function named", the second "not allowed".
std::shared_ptr<vexl::EvalContext> withFuncs(Funcs f, Vars vars = {}) {
  auto ctx = std::make_shared<vexl::EvalContext>();
  ctx->Functions = std::move(f);
  ctx->Variables = std::move(vars);
  return ctx;
}

// With no function table anywhere along the context chain, the call is refused as such, before any
// question of whether the name exists.
TEST(CallEval, NotAllowed) {
  Parsed p("upper(\"a\")");
  auto parentless = Ctx({});
  auto child = parentless->NewChild();
  // The three contexts are a null pointer, one without a parent, and a child of that one. The
  // explicit shared_ptr types are needed so that the braced list has a single element type.
  for (const auto& ctx : {std::shared_ptr<const vexl::EvalContext>(), parentless, std::shared_ptr<const vexl::EvalContext>(child)}) {
    auto [v, diags] = p.Eval(ctx);
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {"Function calls not allowed", "Functions may not be called here.", p.Whole(), std::nullopt});
    EXPECT_EQ(diags[0]->Extra, nullptr);
    EXPECT_TRUE(Same(v, dynval::DynamicVal()));
  }
}

// A failed lookup has to say whether the name or the whole namespace is missing, and offers a hint
// only for a close match.
TEST(CallEval, UnknownFunction) {
  auto upper = constant(str("U"));
  struct Case {
    const char* src;
    Funcs funcs;
    std::string detail;
    std::string name, ns;
  };
  // "uper" is one letter short of "upper" and gets a hint, while "xyzzy" is near nothing. The hint
  // inside a namespace is spelled in full, a::b::upper. For c::upper no function lives in c::, so
  // the message is about the namespace, and the global upper is not suggested.
  std::vector<Case> cases = {
      {"upper()", {}, "There is no function named \"upper\".", "upper", ""},
      {"uper()", {{"upper", upper}}, "There is no function named \"uper\". Did you mean \"upper\"?", "uper", ""},
      {"xyzzy()", {{"upper", upper}}, "There is no function named \"xyzzy\".", "xyzzy", ""},
      {"a::b::uper()", {{"a::b::upper", upper}},
       "There is no function named \"uper\" in namespace a::b::. Did you mean a::b::upper?", "uper", "a::b::"},
      {"a::b::zzz()", {{"a::b::upper", upper}}, "There is no function named \"zzz\" in namespace a::b::.", "zzz",
       "a::b::"},
      {"c::upper()", {{"upper", upper}}, "There are no functions in namespace \"c::\".", "upper", "c::"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p(c.src);
    auto [v, diags] = p.Eval(withFuncs(c.funcs));
    ASSERT_EQ(diags.size(), 1u);
    // Everything before the parenthesis is the expected subject, so for a::b::uper() the range
    // covers the namespace too. The extra data, in contrast, splits it into "uper" and "a::b::",
    // trailing colons included.
    std::string name = std::string(c.src).substr(0, std::string(c.src).find('('));
    ExpectDiag(diags[0], {"Call to unknown function", c.detail, p.B.RangeOf(name), p.Whole()});
    auto extra = std::dynamic_pointer_cast<vexlsyntax::functionCallUnknown>(diags[0]->Extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->CalledFunctionName(), c.name);
    EXPECT_EQ(extra->CalledFunctionNamespace(), c.ns);
    EXPECT_TRUE(Same(v, dynval::DynamicVal()));
  }
}

TEST(CallEval, ChildAndParentTables) {
  auto parent = withFuncs({{"f", constant(str("parent"))}, {"upper", constant(str("U"))}});
  auto child = parent->NewChild();
  // Gives the child a table of its own that shadows f but lacks upper. Lookup must therefore stop
  // at the child for f and carry on to the parent for upper.
  child->Functions = Funcs{{"f", constant(str("child"))}};
  {
    Parsed p("f()");
    auto [v, diags] = p.Eval(child);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, str("child")));
  }
  {
    // Found in the parent; a misspelling gets no hint from the parent's names.
    Parsed p("upper()");
    EXPECT_TRUE(Same(p.Eval(child).first, str("U")));
    Parsed q("uper()");
    auto [v, diags] = q.Eval(child);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Detail, "There is no function named \"uper\".");
  }
}

TEST(CallEval, Expansion) {
  // f takes any number of arguments and one takes exactly one, so the same empty list is fine for
  // the first and too few for the second.
  auto f = echo({}, param("rest"));
  auto one = echo({param("a")});
  Value three = dynval::ListVal({num(1), num(2), num(3)}).value();
  struct Case {
    const char* src;
    Value xs;
    Value want;
    std::string error;  // the one error's summary, or empty
  };
  // Expansion turns each element into an argument: f(0, xs...) with [1, 2, 3] receives four. An
  // unknown xs leaves the argument count open, so the result is dynamic without an error, whereas
  // null or a string is rejected. A mark on the collection moves to its elements: with "m" on the
  // tuple, 1 arrives with "m" and 2 with both "e" and "m".
  std::vector<Case> cases = {
      {"f(xs...)", three, dynval::TupleVal({num(1), num(2), num(3)}), ""},
      {"f(0, xs...)", three, dynval::TupleVal({num(0), num(1), num(2), num(3)}), ""},
      {"f(xs...)", dynval::ListValEmpty(dynval::NumberType()), dynval::EmptyTupleVal(), ""},
      {"one(xs...)", dynval::ListValEmpty(dynval::NumberType()), dynval::DynamicVal(), "Not enough function arguments"},
      {"f(xs...)", dynval::UnknownVal(dynval::ListType(dynval::NumberType())), dynval::DynamicVal(), ""},
      {"f(xs...)", dynval::DynamicVal(), dynval::DynamicVal(), ""},
      {"f(xs...)", dynval::NullVal(dynval::ListType(dynval::NumberType())), dynval::DynamicVal(),
       "Invalid expanding argument value"},
      {"f(xs...)", dynval::NullVal(dynval::DynamicPseudoType()), dynval::DynamicVal(),
       "Invalid expanding argument value"},
      {"f(xs...)", str("abc"), dynval::DynamicVal(), "Invalid expanding argument value"},
      {"f(xs...)", dynval::TupleVal({num(1), num(2).Mark("e")}).Mark("m"),
       dynval::TupleVal({num(1).Mark("m"), num(2).Mark("e").Mark("m")}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.src) + " with " + c.xs.DebugString());
    Parsed p(c.src);
    auto [v, diags] = p.Eval(withFuncs({{"f", f}, {"one", one}}, {{"xs", c.xs}}));
    if (c.error.empty()) {
      EXPECT_TRUE(diags.empty()) << diags.Error();
    } else {
      ASSERT_EQ(diags.size(), 1u) << diags.Error();
      EXPECT_EQ(diags[0]->Summary, c.error);
      // Errors found before the function runs still carry the call's extra data, so a consumer can
      // learn which function was involved.
      EXPECT_NE(std::dynamic_pointer_cast<vexlsyntax::functionCallDiagExtra>(diags[0]->Extra), nullptr);
    }
    EXPECT_TRUE(Same(v, c.want));
  }
  // The table compares summaries only. This repeats the string case for the full text and the
  // ranges: the subject is xs without its dots, the context the whole call.
  Parsed p("f(xs...)");
  auto [v, diags] = p.Eval(withFuncs({{"f", f}}, {{"xs", str("abc")}}));
  ExpectDiag(diags[0], {"Invalid expanding argument value",
                        "The expanding argument (indicated by ...) must be of a tuple, list, or set type.",
                        p.B.RangeOf("xs"), p.Whole()});
}

TEST(CallEval, ArgumentCounts) {
  auto two = echo({param("first"), param("second")}, param("more"));
  auto one = echo({param("only")});
  {
    // The variadic parameter turns the wording into "at least 2". The first parameter without a
    // value is the one named, and the closing parenthesis is the subject because that is where the
    // argument was due.
    Parsed p("two(1)");
    auto [v, diags] = p.Eval(withFuncs({{"two", two}}));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {"Not enough function arguments",
                          "Function \"two\" expects at least 2 argument(s). Missing value for \"second\".",
                          p.B.RangeOf(")"), p.Whole()});
  }
  {
    Parsed p("one()");
    auto [v, diags] = p.Eval(withFuncs({{"one", one}}));
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Detail, "Function \"one\" expects 1 argument(s). Missing value for \"only\".");
  }
  {
    // The blame falls on the first surplus argument, 22, and not on the 3 after it.
    Parsed p("one(1, 22, 3)");
    auto [v, diags] = p.Eval(withFuncs({{"one", one}}));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {"Too many function arguments", "Function \"one\" expects only 1 argument(s).",
                          p.B.RangeOf("22"), p.Whole()});
    auto extra = std::dynamic_pointer_cast<vexlsyntax::functionCallDiagExtra>(diags[0]->Extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->CalledFunctionName(), "one");
    // The count check failed, not the function, so there is no function error to hand on.
    EXPECT_TRUE(extra->FunctionCallError().ok());
  }
}

// Neither "x" nor "y" converts to a number. Both failures must be reported in one go, and Impl
// must not run with arguments that did not convert.
TEST(CallEval, ConversionErrorsAreAllReported) {
  bool called = false;
  auto f = makeFn(Spec{
      .Params = {param("a"), param("b")},
      .Type = dynval::StaticReturnType(dynval::NumberType()),
      .Impl = [&](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> {
        called = true;
        return num(0);
      },
  });
  Parsed p("f(\"x\", \"y\")");
  auto [v, diags] = p.Eval(withFuncs({{"f", f}}));
  ASSERT_EQ(diags.size(), 2u) << diags.Error();
  // Each blames its argument's start range.
  auto call = std::dynamic_pointer_cast<const vexlsyntax::FunctionCallExpr>(p.E);
  ExpectDiag(diags[0], {"Invalid function argument", "", call->Args[0]->StartRange(), p.Whole()});
  ExpectDiag(diags[1], {"Invalid function argument", "", call->Args[1]->StartRange(), p.Whole()});
  EXPECT_EQ(diags[1]->Expression, call->Args[1]);
  // Searching with rfind at position 0 tests for a prefix. The rest of the detail is the
  // conversion's own message, which is not pinned here.
  EXPECT_EQ(diags[0]->Detail.rfind("Invalid value for \"a\" parameter: ", 0), 0u) << diags[0]->Detail;
  EXPECT_EQ(diags[1]->Detail.rfind("Invalid value for \"b\" parameter: ", 0), 0u) << diags[1]->Detail;
  EXPECT_FALSE(called);
  EXPECT_TRUE(Same(v, dynval::DynamicVal()));
}

TEST(CallEval, ArgumentErrorsFromTheFunction) {
  // The index counts arguments from zero. With parameters a and b, 1 blames the second argument,
  // while 5 matches no parameter and turns the error into a general failure of the call.
  auto failing = [](int index) {
    return makeFn(Spec{
        .Params = {param("a"), param("b")},
        .Type = dynval::StaticReturnType(dynval::NumberType()),
        .Impl = [index](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> {
          return dynval::NewArgError(index, "too big");
        },
    });
  };
  {
    Parsed p("f(1, 22)");
    auto [v, diags] = p.Eval(withFuncs({{"f", failing(1)}}));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {"Invalid function argument", "Invalid value for \"b\" parameter: too big.",
                          p.B.RangeOf("22"), p.Whole()});
    auto extra = std::dynamic_pointer_cast<vexlsyntax::functionCallDiagExtra>(diags[0]->Extra);
    ASSERT_NE(extra, nullptr);
    // The extra data keeps the function's error as it was returned, without the parameter prefix
    // and full stop that the detail adds.
    EXPECT_EQ(extra->FunctionCallError().Text(), "too big");
  }
  {
    Parsed p("f(1, 22)");
    auto [v, diags] = p.Eval(withFuncs({{"f", failing(5)}}));
    ASSERT_EQ(diags.size(), 1u);
    // With no argument to point at, the subject is the range 0 to 2, end exclusive, which is the
    // text "f(".
    ExpectDiag(diags[0], {"Error in function call", "Call to function \"f\" failed: too big.", p.B.R(0, 2), p.Whole()});
  }
  {
    // A blamed variadic argument that was not given.
    auto f = makeFn(Spec{
        .Params = {param("a")},
        .VarParam = param("rest"),
        .Type = dynval::StaticReturnType(dynval::NumberType()),
        .Impl = [](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> {
          // Parameter a takes index 0, so index 3 falls to rest even though only one argument was
          // passed. The parameter can be named but there is no expression to point at, hence the
          // whole call as subject and no context.
          return dynval::NewArgError(3, "missing");
        },
    });
    Parsed p("f(1)");
    auto [v, diags] = p.Eval(withFuncs({{"f", f}}));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {"Invalid function argument", "Invalid value for \"rest\" parameter: missing.", p.Whole(),
                          std::nullopt});
  }
}

TEST(CallEval, WarningsComeWithTheResult) {
  auto f = echo({param("a", dynval::DynamicPseudoType())});
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "f(w)");
  vexl::Diagnostics warn;
  warn.Append(vexl::Diagnostic{.Severity = vexl::DiagWarning, .Summary = "careful"});
  // The argument is a stand-alone node that yields 1 together with the warning. It covers the w at
  // 2 to 3, and the parentheses sit at 1 and 3. A warning must not stop the call, so the function
  // still runs and returns its tuple.
  auto call = b.Call("f", 0, {b.SyntaxError(num(1), warn, 2, 3)}, 1, 3);
  auto [v, diags] = call->Value(withFuncs({{"f", f}}));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary, "careful");
  EXPECT_TRUE(Same(v, dynval::TupleVal({num(1)})));
}

// A parameter of the closure type receives its argument unevaluated, bundled with the calling
// context, so the function can decide when to evaluate it.
TEST(CallEval, ClosureParameter) {
  Value got;
  auto f = makeFn(Spec{
      .Params = {param("e", customdecode::ExpressionClosureType())},
      .Type = dynval::StaticReturnType(dynval::NumberType()),
      .Impl = [&](const std::vector<Value>& args, const dynval::Type&) -> errors::Result<Value> {
        got = args[0];
        return num(0);
      },
  });
  Parsed p("f(nope.x)");
  auto ctx = withFuncs({{"f", f}}, {{"nope", dynval::ObjectVal({{"x", num(9)}})}});
  auto [v, diags] = p.Eval(ctx);
  EXPECT_TRUE(diags.empty()) << diags.Error();
  const customdecode::ExpressionClosure* closure = customdecode::ExpressionClosureFromVal(got);
  ASSERT_NE(closure, nullptr);
  EXPECT_EQ(closure->EvalContext, ctx);
  auto call = std::dynamic_pointer_cast<const vexlsyntax::FunctionCallExpr>(p.E);
  EXPECT_EQ(closure->Expression, call->Args[0]);
  // Evaluation happens only now, in the captured context, where nope.x is 9.
  EXPECT_TRUE(Same(closure->Value().first, num(9)));
  EXPECT_EQ(got.type().DebugString(), "customdecode.ExpressionClosureType");
}

TEST(CallEval, CustomDecoders) {
  EXPECT_EQ(customdecode::CustomExpressionDecoderForType(dynval::StringType()), nullptr);
  EXPECT_EQ(customdecode::CustomExpressionDecoderForType(dynval::CapsuleType("other", typeid(int))), nullptr);
  const auto* dec = customdecode::CustomExpressionDecoderForType(customdecode::ExpressionType());
  ASSERT_NE(dec, nullptr);
  Parsed p("a + b");
  // A null context is enough because the decoder wraps the expression without evaluating it; a and
  // b are never looked up.
  auto [v, diags] = (*dec)(p.E, nullptr);
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(customdecode::ExpressionFromVal(v), p.E);
  EXPECT_TRUE(v.RawEquals(customdecode::ExpressionVal(p.E)));
  // The same text parsed again is the same expression; elsewhere it is not.
  Parsed same("a + b");
  EXPECT_TRUE(v.RawEquals(customdecode::ExpressionVal(same.E)));
  // The leading space shifts each source range by one byte, and that alone makes the expressions
  // unequal.
  Parsed moved(" a + b");
  EXPECT_FALSE(v.RawEquals(customdecode::ExpressionVal(moved.E)));
  EXPECT_EQ(v.type().DebugString(), "customdecode.ExpressionType");
}

// Reads the call's shape without evaluating it, so neither f nor its arguments need to exist. The
// probe bit is asserted first because it announces that ExprCall is available.
TEST(CallEval, StaticView) {
  Parsed p("f(a, bs...)");
  ASSERT_NE(p.E->Probes() & vexl::ProbeCall, 0u);
  auto sc = p.E->ExprCall();
  EXPECT_EQ(sc->Name, "f");
  EXPECT_EQ(sc->NameRange, p.B.RangeOf("f"));
  EXPECT_EQ(sc->Arguments.size(), 2u);
  // Runs from the opening parenthesis at 1 to just past the closing one at 10.
  EXPECT_EQ(sc->ArgsRange, p.B.R(1, 11));
}

TEST(CallEvalDeathTest, ExpandWithoutArguments) {
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "f()");
  // The last argument sets ExpandFinal while the argument list is empty, a state that evaluation
  // treats as a broken tree and aborts on. EXPECT_DEATH evaluates the statement in a child
  // process, so the abort does not end the test run.
  auto call = b.Call("f", 0, {}, 1, 2, true);
  auto ctx = withFuncs({{"f", echo({})}});
  EXPECT_DEATH((void)call->Value(ctx), "ExpandFinal set on function call with no arguments");
}

}  // namespace
