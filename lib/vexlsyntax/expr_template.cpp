/*
 * Renders templates to strings, passing on the marks and diagnostics gathered from their pieces.
 * One evaluator concatenates separately evaluated parts, another joins the elements of a single
 * tuple, and the wrapper hands its inner value through without converting it to a string. Null
 * pieces and those that cannot become strings are reported and skipped, so one evaluation can
 * report several faults. Unknown pieces make the whole string unknown, and in the part-by-part
 * case the text before them survives as a known prefix.
 */
#include "lib/vexlsyntax/expr_template.h"

#include <string>

#include "lib/vexl/stop.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/convert.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

constexpr const char* kBadInterpolation = "Invalid template interpolation value";
// The longest known prefix an unknown template result is refined with.
constexpr size_t kMaxPrefix = 128;

}  // namespace

std::pair<dynval::Value, vexl::Diagnostics> TemplateExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  std::string buf;
  vexl::Diagnostics diags;
  dynval::MarkSet marks;
  bool known = true;
  for (const auto& part : Parts) {
    auto [v, partDiags] = part->Value(ctx);
    diags.Extend(partDiags);
    auto fail = [&](std::string detail) {
      diags.Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                                    .Summary = kBadInterpolation,
                                    .Detail = std::move(detail),
                                    .Subject = part->Range(),
                                    .Context = SrcRange,
                                    .Expression = part,
                                    .EvalContext = ctx});
    };
    if (v.IsNull()) {
      fail("The expression result is null. Cannot include a null value in a string template.");
      continue;
    }
    auto [raw, partMarks] = v.Unmark();
    // Collected before the unknown check, so an unknown part still passes its marks to the result.
    marks = marks.Union(partMarks);
    // Later parts are still evaluated for their marks and diagnostics, though their text no longer
    // counts.
    if (!raw.IsKnown()) {
      known = false;
      continue;
    }
    auto str = dynval::Convert(raw, dynval::StringType());
    if (!str.ok()) {
      fail(text::Sprintf("Cannot include the given value in a string template: %s.", str.error().Text()));
      continue;
    }
    // Stops growing at the first unknown part or error. For `ab${x}cd` with `x` unknown it stays
    // `ab`; adding `cd` would make the prefix claimed below false.
    if (known && !diags.HasErrors()) buf += str->AsString();
  }

  dynval::Value result;
  if (known) {
    result = dynval::StringVal(buf);
  } else {
    auto refine = dynval::UnknownVal(dynval::StringType()).Refine();
    // The cut is in bytes: of 200 known bytes, the first 128 become the prefix. After an error no
    // prefix is claimed.
    if (!diags.HasErrors() && !buf.empty()) refine.StringPrefix(std::string_view(buf).substr(0, kMaxPrefix));
    result = refine.NewValue();
  }
  return {result.RefineNotNull().WithMarks(marks), diags};
}

bool TemplateExpr::IsStringLiteral() const {
  return Parts.size() == 1 && dynamic_cast<const LiteralValueExpr*>(Parts.front().get()) != nullptr;
}

std::pair<dynval::Value, vexl::Diagnostics> TemplateJoinExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  auto tupleResult = Tuple->Value(ctx);
  dynval::Value& tuple = tupleResult.first;
  vexl::Diagnostics& diags = tupleResult.second;  // a plain name: lambdas below capture it
  // A null or a non-tuple here is a programming error and stops the program, unlike faulty
  // elements, which are reported as diagnostics.
  if (tuple.IsNull()) vexl::Stop("TemplateJoinExpr got null tuple");
  // Must precede the tuple check, since a value of wholly unknown type is not a tuple and would
  // stop the program.
  if (tuple.type().IsDynamic()) return {dynval::UnknownVal(dynval::StringType()), diags};
  if (!tuple.type().IsTuple()) vexl::Stop("TemplateJoinExpr got non-tuple tuple");
  if (!tuple.IsKnown()) return {dynval::UnknownVal(dynval::StringType()), diags};

  auto [raw, tupleMarks] = tuple.Unmark();
  dynval::MarkSet marks = tupleMarks;
  std::string buf;
  // Elements have no source range of their own at this point, so the diagnostic points at the
  // whole tuple expression.
  auto fail = [&](std::string detail) {
    diags.Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                                  .Summary = kBadInterpolation,
                                  .Detail = std::move(detail),
                                  .Subject = Tuple->Range(),
                                  .Expression = self(),
                                  .EvalContext = ctx});
  };
  for (const auto& elem : raw.AsValues()) {
    if (elem.IsNull()) {
      fail("An iteration result is null. Cannot include a null value in a string template.");
      // Goes on to the later elements: `a`, null, `b` gives `ab` along with one error.
      continue;
    }
    if (elem.type().IsDynamic()) return {dynval::UnknownVal(dynval::StringType()).WithMarks(tupleMarks), diags};
    auto str = dynval::Convert(elem, dynval::StringType());
    if (!str.ok()) {
      fail(text::Sprintf("Cannot include one of the interpolation results into the string template: %s.",
                         str.error().Text()));
      continue;
    }
    // One unknown element makes the joined string unknown at once, without the known prefix a
    // part-by-part template keeps.
    if (!str->IsKnown()) return {dynval::UnknownVal(dynval::StringType()).WithMarks(tupleMarks), diags};
    auto [s, strMarks] = str->Unmark();
    marks = marks.Union(strMarks);
    buf += s.AsString();
  }
  return {dynval::StringVal(buf).WithMarks(marks), diags};
}

std::pair<dynval::Value, vexl::Diagnostics> TemplateWrapExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return Wrapped->Value(ctx);
}

}  // namespace vexlsyntax
