/*
 * Exercises Function::Call through small functions built on the spot, mostly comparing outcomes as
 * text. A table crosses argument kinds with parameter permissions; the other tests cover nested
 * marks, null against unknown, argument indexes, argument counts, failing implementations and
 * result types worked out from the arguments. Where it matters that the implementation stayed out
 * of the call, a Probe counts its runs.
 */
#include "platform/dynval/function.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;
using namespace dynval::testutil;

// A function of one number parameter with the given permissions whose
// implementation records what it saw and returns the text of it.
struct Probe {
  std::vector<Value> seen;
  int calls = 0;

  // The implementation captures this, so the Probe must outlive the Function and stay at its
  // address.
  Function Make(Parameter p) {
    FunctionSpec s;
    s.Params = {std::move(p)};
    // A string result for a number parameter tells an unknown made from the result type apart from
    // the unknown argument itself.
    s.Type = StaticReturnType(StringType());
    s.Impl = [this](const std::vector<Value>& args, const Type&) -> errors::Result<Value> {
      ++calls;
      seen = args;
      return StringVal(args[0].DebugString());
    };
    return Function(std::move(s));
  }
};

// The flags follow the order null, unknown, dynamic type, marked; the table below passes them by
// position.
Parameter numberParam(bool null, bool unknown, bool dyn, bool marked) {
  Parameter p;
  p.Name = "n";
  p.Type = NumberType();
  p.AllowNull = null;
  p.AllowUnknown = unknown;
  p.AllowDynamicType = dyn;
  p.AllowMarked = marked;
  return p;
}

// Gives both outcomes as one string, errors with the prefix "error: ", so a table needs a single
// column for them.
std::string callText(const Function& f, std::vector<Value> args) {
  auto r = f.Call(std::move(args));
  if (!r.ok()) return "error: " + r.error().Text();
  return r->DebugString();
}

TEST(Function, PermissionMatrix) {
  struct Case {
    const char* name;
    Value arg;
    Parameter param;
    std::string result;
    int calls;
  };
  // In the plain "not allowed" rows the other three permissions are on, so the one switched off
  // must be the cause. DynamicVal with dynamic types allowed but unknowns not gets past the
  // argument pass, then stops at the check for unknowns and gives UnknownVal(String), where a
  // refused dynamic type gives DynamicVal. A marked null fails with no value to carry the mark,
  // while a marked unknown keeps it on the unknown result.
  const std::vector<Case> cases = {
      {"null allowed", NullVal(NumberType()), numberParam(true, false, false, false),
       R"x(dynval.StringVal("dynval.NullVal(dynval.Number)"))x", 1},
      {"null not allowed", NullVal(NumberType()), numberParam(false, true, true, true),
       "error: argument must not be null", 0},
      {"unknown allowed", UnknownVal(NumberType()), numberParam(false, true, false, false),
       R"x(dynval.StringVal("dynval.UnknownVal(dynval.Number)"))x", 1},
      {"unknown not allowed", UnknownVal(NumberType()), numberParam(true, false, true, true),
       "dynval.UnknownVal(dynval.String)", 0},
      {"dynamic allowed", DynamicVal(), numberParam(false, true, true, false),
       R"x(dynval.StringVal("dynval.DynamicVal"))x", 1},
      {"dynamic allowed, unknown not", DynamicVal(), numberParam(false, false, true, false),
       "dynval.UnknownVal(dynval.String)", 0},
      {"dynamic not allowed", DynamicVal(), numberParam(true, true, false, true), "dynval.DynamicVal", 0},
      {"null of the dynamic type, null allowed", NullVal(DynamicPseudoType()), numberParam(true, true, true, false),
       R"x(dynval.StringVal("dynval.NullVal(dynval.DynamicPseudoType)"))x", 1},
      {"marked allowed", NumberIntVal(1).Mark("s"), numberParam(false, false, false, true),
       R"x(dynval.StringVal("dynval.NumberVal(1).Mark(\"s\")"))x", 1},
      {"marked not allowed", NumberIntVal(1).Mark("s"), numberParam(true, true, true, false),
       R"x(dynval.StringVal("dynval.NumberVal(1)").Mark("s"))x", 1},
      {"marked unknown, neither allowed", UnknownVal(NumberType()).Mark("s"), numberParam(false, false, false, false),
       R"x(dynval.UnknownVal(dynval.String).Mark("s"))x", 0},
      {"marked null, neither allowed", NullVal(NumberType()).Mark("s"), numberParam(false, false, false, false),
       "error: argument must not be null", 0},
      {"wrong type", StringVal("1"), numberParam(true, true, true, true), "error: number required", 0},
  };
  for (const auto& c : cases) {
    // A new Probe for each case starts the count at 0.
    Probe probe;
    Function f = probe.Make(c.param);
    EXPECT_EQ(callText(f, {c.arg}), c.result) << c.name;
    EXPECT_EQ(probe.calls, c.calls) << c.name;
  }
}

// The mark sits on element 0, not on the list. The whole argument is unmarked, so the
// implementation sees a plain list and the mark returns on the outer string.
TEST(Function, MarksDeepInsideAreLiftedWhenNotAllowed) {
  Probe probe;
  Parameter p;
  p.Name = "l";
  p.Type = ListType(NumberType());
  Function f = probe.Make(p);
  Value arg = list({num(1).Mark("inner"), num(2)});
  EXPECT_EQ(callText(f, {arg}),
            R"x(dynval.StringVal("dynval.ListVal(dynval.NumberVal(1), dynval.NumberVal(2))").Mark("inner"))x");
}

TEST(Function, NullIsCheckedForEveryArgumentBeforeUnknowns) {
  FunctionSpec s;
  s.Params = {numberParam(false, false, false, false), numberParam(false, false, false, false)};
  s.Params[1].Name = "m";
  s.Type = StaticReturnType(NumberType());
  s.Impl = [](const std::vector<Value>& args, const Type&) -> errors::Result<Value> { return args[0]; };
  Function f(std::move(s));
  // The second order is the telling one: the unknown at index 0 passes the first loop of Call, and
  // the null at index 1 fails it before unknowns are looked at.
  for (auto args : {std::vector<Value>{NullVal(NumberType()), UnknownVal(NumberType())},
                    std::vector<Value>{UnknownVal(NumberType()), NullVal(NumberType())}}) {
    auto r = f.Call(args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "argument must not be null");
  }
}

TEST(Function, ArgumentErrorsCarryTheIndex) {
  Parameter p = numberParam(false, false, false, false);
  Parameter var = p;
  var.Name = "rest";
  FunctionSpec s;
  s.Params = {p, p};
  s.VarParam = var;
  s.Type = StaticReturnType(NumberType());
  s.Impl = [](const std::vector<Value>& args, const Type&) -> errors::Result<Value> {
    // args[2] is the first variadic argument here; Call hands this error on unchanged.
    if (args.size() > 2 && args[2].AsNumber().Sign() < 0) return NewArgError(2, "must not be negative");
    return args[0];
  };
  Function f(std::move(s));
  ASSERT_NE(f.VarParam(), nullptr);
  EXPECT_EQ(f.VarParam()->Name, "rest");
  EXPECT_EQ(f.Params().size(), 2u);

  struct Case {
    std::vector<Value> args;
    int index;  // -1: no argument error
    std::string text;
  };
  // Index 3 shows that variadic arguments are counted from the start of the call, not from the
  // first extra one. The count failure blames no argument, hence -1.
  const std::vector<Case> cases = {
      {{num(1), NullVal(NumberType())}, 1, "argument must not be null"},
      {{num(1), num(2), num(3), NullVal(NumberType())}, 3, "argument must not be null"},
      {{num(1), str("x")}, 1, "number required"},
      {{num(1), num(2), num(-3)}, 2, "must not be negative"},
      {{num(1)}, -1, "not enough arguments"},
  };
  for (const auto& c : cases) {
    auto r = f.Call(c.args);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().Text(), c.text);
    const ArgError* ae = errors::As<ArgError>(r.error());
    if (c.index < 0) {
      EXPECT_EQ(ae, nullptr) << c.text;
    } else {
      ASSERT_NE(ae, nullptr) << c.text;
      EXPECT_EQ(ae->Index, c.index) << c.text;
    }
  }
  EXPECT_EQ(callText(f, {num(7), num(2), num(3), num(4)}), "dynval.NumberVal(7)");
}

TEST(Function, ArityWithoutVariadicParameter) {
  Probe probe;
  Function f = probe.Make(numberParam(false, false, false, false));
  EXPECT_EQ(callText(f, {}), "error: not enough arguments");
  EXPECT_EQ(callText(f, {num(1), num(2)}), "error: too many arguments");
  EXPECT_EQ(probe.calls, 0);
}

TEST(Function, UnexpectedImplementationFailuresAreErrors) {
  FunctionSpec s;
  s.Params = {numberParam(false, false, false, false)};
  s.Type = StaticReturnType(NumberType());
  s.Impl = [](const std::vector<Value>& args, const Type&) -> errors::Result<Value> {
    // A positive number takes the throwing path, any other the one with the wrong result type, so
    // 1 and -1 reach both failures.
    if (args[0].AsNumber().Sign() > 0) throw std::runtime_error("boom");
    return StringVal("not a number");
  };
  Function f(std::move(s));
  EXPECT_EQ(callText(f, {num(1)}), "error: the function's implementation failed: boom");
  EXPECT_EQ(callText(f, {num(-1)}),
            "error: the function's implementation returned a value of type string, not number");
}

TEST(Function, ResultTypeFromTheArguments) {
  FunctionSpec s;
  Parameter p;
  p.Name = "v";
  // Accepts any type. AllowDynamicType can stay false, as it concerns arguments whose own type is
  // dynamic.
  p.Type = DynamicPseudoType();
  s.Params = {p};
  s.Type = [](const std::vector<Value>& args) -> errors::Result<Type> {
    // Runs before the implementation, so its refusal of a list ends the call.
    if (args[0].type().IsList()) return NewArgError(0, "a list is not accepted");
    return args[0].type();
  };
  s.Impl = [](const std::vector<Value>& args, const Type&) -> errors::Result<Value> { return args[0]; };
  Function f(std::move(s));
  EXPECT_EQ(callText(f, {str("a")}), R"x(dynval.StringVal("a"))x");
  // The unknown never reaches the implementation; its type comes from the TypeFunc, which gives
  // Bool for it.
  EXPECT_EQ(callText(f, {UnknownVal(BoolType())}), "dynval.UnknownVal(dynval.Bool)");
  EXPECT_EQ(callText(f, {list({num(1)})}), "error: a list is not accepted");
}

}  // namespace
