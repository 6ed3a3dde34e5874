/*
 * Evaluates a function call: finds the function along the context chain, turns the argument
 * expressions into values that fit its parameters, calls it, and converts a failure into a
 * diagnostic. Value drives this in a fixed order: lookup, expansion of a final "..." argument,
 * count check, evaluation with conversion, then the call. Later steps index by what earlier ones
 * established, so the order matters. Nothing is stored in the node, and each failure yields a
 * dynamic value along with the diagnostics. ExprCall describes the same call without evaluating
 * anything.
 */
#include "lib/vexlsyntax/expr_call.h"

#include <memory>
#include <vector>

#include "lib/vexl/ext/customdecode/customdecode.h"
#include "lib/vexl/name_hint.h"
#include "lib/vexl/stop.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/convert.h"
#include "platform/dynval/function.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using DVal = dynval::Value;
using CtxPtr = std::shared_ptr<const vexl::EvalContext>;

// The innermost definition of name along the chain from ctx, and whether
// any context on the way has a function table.
const dynval::Function* findFunction(const CtxPtr& ctx, const std::string& name, bool& anyTable) {
  anyTable = false;
  // A null ctx skips the loop and gives nullptr with anyTable false. The result points into a
  // context's table, so it is usable only while that chain lives.
  for (const vexl::EvalContext* c = ctx.get(); c; c = c->Parent().get()) {
    if (!c->Functions) continue;
    anyTable = true;
    auto it = c->Functions->find(name);
    if (it != c->Functions->end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

// Chooses the wording by whether Name has a namespace, and attaches a functionCallUnknown extra
// with the two parts apart. Suggestions are drawn from the table of ctx itself; those of its
// parents are not consulted.
std::pair<DVal, vexl::Diagnostics> FunctionCallExpr::unknownFunction(const CtxPtr& ctx) const {
  std::vector<std::string> names;
  if (ctx && ctx->Functions) {
    for (const auto& [n, f] : *ctx->Functions) names.push_back(n);
  }
  std::string detail;
  std::shared_ptr<functionCallUnknown> extra;
  // The last "::" splits the name, so "a::b::c" gives the namespace "a::b::" and the bare name
  // "c".
  auto sep = Name.rfind("::");
  if (sep != std::string::npos) {
    std::string ns = Name.substr(0, sep + 2);
    std::string bare = Name.substr(sep + 2);
    extra = std::make_shared<functionCallUnknown>(bare, ns);
    std::vector<std::string> candidates;
    for (const auto& n : names) {
      // Candidates lose the prefix so that they compare with the bare name alone; the hint puts
      // the namespace back in front.
      if (n.starts_with(ns)) candidates.push_back(n.substr(ns.size()));
    }
    if (candidates.empty()) {
      detail = text::Sprintf("There are no functions in namespace %q.", ns);
    } else {
      std::string suggestion = vexl::NameSuggestion(bare, candidates);
      std::string hint = suggestion.empty() ? "" : text::Sprintf(" Did you mean %s%s?", ns, suggestion);
      detail = text::Sprintf("There is no function named %q in namespace %s.%s", bare, ns, hint);
    }
  } else {
    extra = std::make_shared<functionCallUnknown>(Name, "");
    std::string suggestion = vexl::NameSuggestion(Name, names);
    std::string hint = suggestion.empty() ? "" : text::Sprintf(" Did you mean %q?", suggestion);
    detail = text::Sprintf("There is no function named %q.%s", Name, hint);
  }
  vexl::Diagnostics diags;
  diags.Append(vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = "Call to unknown function",
      .Detail = std::move(detail),
      .Subject = NameRange,
      .Context = Range(),
      .Expression = self(),
      .EvalContext = ctx,
      .Extra = std::move(extra),
  });
  return {dynval::DynamicVal(), diags};
}

// Several problems with argument values can be reported together, but a wrong argument count or a
// bad expanding argument ends the evaluation at once.
std::pair<DVal, vexl::Diagnostics> FunctionCallExpr::Value(const CtxPtr& ctx) const {
  bool anyTable = false;
  const dynval::Function* fn = findFunction(ctx, Name, anyTable);
  if (!fn) {
    // With no function table anywhere on the chain, calls as such are refused; with at least one,
    // only this name is at fault.
    if (anyTable) return unknownFunction(ctx);
    vexl::Diagnostics diags;
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Function calls not allowed",
        .Detail = "Functions may not be called here.",
        .Subject = Range(),
        .Expression = self(),
        .EvalContext = ctx,
    });
    return {dynval::DynamicVal(), diags};
  }

  // Shared by the diagnostics that problem makes, so an error set on it later is seen through each
  // of them.
  auto extra = std::make_shared<functionCallDiagExtra>(Name);
  const std::vector<dynval::Parameter>& params = fn->Params();
  const dynval::Parameter* varParam = fn->VarParam();
  const size_t P = params.size();
  vexl::Diagnostics diags;
  auto problem = [&](const char* summary, std::string detail, std::optional<vexl::Range> subject,
                     std::optional<vexl::Range> context, std::shared_ptr<const vexl::Expression> expr) {
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = summary,
        .Detail = std::move(detail),
        .Subject = std::move(subject),
        .Context = std::move(context),
        .Expression = std::move(expr),
        .EvalContext = ctx,
        .Extra = extra,
    });
  };

  // A copy, because expansion changes the list while the node stays const and may be evaluated by
  // several threads at once.
  std::vector<ExprPtr> args(Args.begin(), Args.end());
  if (ExpandFinal) {
    // args.back() below needs at least one argument.
    if (args.empty()) vexl::Stop("ExpandFinal set on function call with no arguments");
    ExprPtr expanding = args.back();
    auto [val, valDiags] = expanding->Value(ctx);
    diags.Extend(valDiags);
    if (valDiags.HasErrors()) return {dynval::DynamicVal(), diags};
    const dynval::Type& t = val.type();
    auto invalid = [&](const char* detail) {
      problem("Invalid expanding argument value", detail, expanding->Range(), Range(), expanding);
      return std::pair<DVal, vexl::Diagnostics>{dynval::DynamicVal(), diags};
    };
    // Without a type there is no telling how many arguments the value stands for, so the result is
    // dynamic before the count is checked or the other arguments are evaluated. A null is still an
    // error.
    if (t.IsDynamic()) {
      if (val.IsNull()) return invalid("The expanding argument (indicated by ...) must not be null.");
      return {dynval::DynamicVal(), diags};
    }
    if (!(t.IsTuple() || t.IsList() || t.IsSet()))
      return invalid("The expanding argument (indicated by ...) must be of a tuple, list, or set type.");
    if (val.IsNull()) return invalid("The expanding argument (indicated by ...) must not be null.");
    // The elements of an unknown collection can't be listed, so the count check has to be skipped
    // here too.
    if (!val.IsKnown()) return {dynval::DynamicVal(), diags};
    // The marks of the collection move onto each element, or they would be lost once it is taken
    // apart.
    auto [plain, marks] = val.Unmark();
    args.pop_back();
    for (const auto& [k, elem] : plain.Elements()) {
      (void)k;
      // With f(a, [1, 2]...) the list becomes a, 1, 2. The elements are already evaluated, so they
      // go in as literals, carrying the range of the expanding expression for diagnostics to point
      // at.
      args.push_back(std::make_shared<const LiteralValueExpr>(elem.WithMarks(elem.Marks().Union(marks)), expanding->Range()));
    }
  }

  if (args.size() < P) {
    // Warnings from the expanding argument are dropped, which leaves the count error as the only
    // diagnostic.
    diags = {};
    // With P = 3 and two arguments, params[2] is the first one without a value and is the one
    // named.
    problem("Not enough function arguments",
            text::Sprintf("Function %q expects%s %d argument(s). Missing value for %q.", Name,
                          varParam ? " at least" : "", P, params[args.size()].Name),
            CloseParenRange, Range(), self());
    return {dynval::DynamicVal(), diags};
  }
  if (!varParam && args.size() > P) {
    diags = {};
    // With P = 2 and four arguments, the subject is args[2], the first one in excess.
    problem("Too many function arguments", text::Sprintf("Function %q expects only %d argument(s).", Name, P),
            args[P]->StartRange(), Range(), self());
    return {dynval::DynamicVal(), diags};
  }

  std::vector<DVal> values;
  values.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // The count check guarantees that varParam is set whenever i reaches P.
    const dynval::Parameter& param = i < P ? params[i] : *varParam;
    const ExprPtr& arg = args[i];
    // A parameter type with its own decoder receives the expression unevaluated, and its result is
    // not converted. A nil result becomes an unknown value of the parameter's type.
    if (const auto* decode = customdecode::CustomExpressionDecoderForType(param.Type)) {
      auto [val, argDiags] = (*decode)(arg, ctx);
      diags.Extend(argDiags);
      values.push_back(val.IsNil() ? dynval::UnknownVal(param.Type) : std::move(val));
      continue;
    }
    auto [val, argDiags] = arg->Value(ctx);
    diags.Extend(argDiags);
    auto conv = dynval::Convert(val, param.Type);
    if (!conv.ok()) {
      problem("Invalid function argument",
              text::Sprintf("Invalid value for %q parameter: %s.", param.Name, conv.error().Text()), arg->StartRange(),
              Range(), arg);
      // The placeholder keeps values in step with args, and the loop goes on so that problems in
      // later arguments are reported as well.
      values.push_back(dynval::DynamicVal());
      continue;
    }
    values.push_back(std::move(conv).value());
  }
  // The function is never called with arguments that had errors; warnings go on with the result.
  if (diags.HasErrors()) return {dynval::DynamicVal(), diags};

  auto result = fn->Call(std::move(values));
  if (result.ok()) return {std::move(result).value(), diags};

  const errors::Error& err = result.error();
  extra->setError(err);
  const auto* argErr = errors::As<dynval::ArgError>(err);
  const dynval::Parameter* param = nullptr;
  if (argErr && argErr->Index >= 0) {
    size_t i = static_cast<size_t>(argErr->Index);
    // With P = 2, index 3 means the variadic parameter. If there is none, param stays null and the
    // error is reported against the whole call, as it is for a negative index.
    param = i < P ? &params[i] : varParam;
  }
  if (!param) {
    problem("Error in function call", text::Sprintf("Call to function %q failed: %s.", Name, err.Text()), StartRange(),
            Range(), self());
  } else if (static_cast<size_t>(argErr->Index) >= args.size()) {
    // The function named a position for which no argument was given, so the subject is the whole
    // call.
    problem("Invalid function argument", text::Sprintf("Invalid value for %q parameter: %s.", param->Name, err.Text()),
            Range(), std::nullopt, self());
  } else {
    // The index counts arguments after expansion, hence args and not Args.
    const ExprPtr& arg = args[static_cast<size_t>(argErr->Index)];
    problem("Invalid function argument", text::Sprintf("Invalid value for %q parameter: %s.", param->Name, err.Text()),
            arg->StartRange(), Range(), arg);
  }
  return {dynval::DynamicVal(), diags};
}

// ArgsRange takes in both parentheses. ExpandFinal is not carried over: f(xs...) gives the single
// argument xs.
std::shared_ptr<const vexl::StaticCall> FunctionCallExpr::ExprCall() const {
  auto call = std::make_shared<vexl::StaticCall>();
  call->Name = Name;
  call->NameRange = NameRange;
  call->Arguments.assign(Args.begin(), Args.end());
  call->ArgsRange = vexl::RangeBetween(OpenParenRange, CloseParenRange);
  return call;
}

}  // namespace vexlsyntax
