// A module's provider configuration carried into the stack: its body is
// parsed again from the source text the inspection kept, checked to refer
// to input variables only (a stack configures its providers before any
// component runs), and copied argument by argument and block by block into
// a generated block.
//
// Example:
//   auto [parsed, refs] = parseProviderConfig(cfg.BodySrc);
//   if (!refs.empty()) return report(refs);  // "local.region", ...
//   if (parsed.has_value()) err = copyProviderBody(*configBlock->Body(), *parsed);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlwrite/node.h"
#include "platform/errors/errors.h"

namespace translateconfig {

// A provider body that refers to nothing but input variables.
struct providerConfigResult {
  std::shared_ptr<const vexlsyntax::Body> body;  // its ranges point into raw
  std::string raw;
};

// The body parsed from its source, or the sorted references that are not
// `var.` references. Empty source and source that does not parse give
// neither.
std::pair<std::optional<providerConfigResult>, std::vector<std::string>> parseProviderConfig(std::string_view src);

// The texts (traversalString) of every reference in the body, nested blocks
// included, whose root is not "var", sorted and without repeats. The
// top-level `alias` argument is not looked at.
std::vector<std::string> disallowedProviderRefs(const vexlsyntax::Body& body);

// The names X of every var.X reference in the body, nested blocks
// included, sorted and without repeats. The top-level `alias` argument is
// not looked at.
std::vector<std::string> providerVariableRefs(const vexlsyntax::Body& body);

// The root name, then ".name" per attribute step, "[...]" per index step
// and "[*]" per splat step: data.x.y[0].arn is "data.x.y[...].arn".
std::string traversalString(const vexl::Traversal& t);

// Copies the arguments and nested blocks of src into dst in their source
// order, each expression re-read from its own text in srcBytes (comments
// between items are not copied). At the top level the `alias` argument is
// left out. Fails when an expression does not read back.
errors::Error copySyntaxBody(vexlwrite::Body& dst, const vexlsyntax::Body& src, std::string_view srcBytes,
                             bool topLevel);
// copySyntaxBody of the whole result at the top level.
errors::Error copyProviderBody(vexlwrite::Body& dst, const providerConfigResult& res);

// The writer tokens of one expression's source text.
errors::Result<vexlwrite::Tokens> tokensForExprBytes(std::string_view bytes);

}  // namespace translateconfig
