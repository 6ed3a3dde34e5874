/*
 * Carries a provider's configuration body from its source text into a generated block.
 * parseProviderConfig parses the text and gives up the body when disallowedProviderRefs finds a
 * reference outside `var`; otherwise the body and the text it was parsed from travel together to
 * copyProviderBody. Both reference collectors share one recursive walk, and copySyntaxBody
 * recurses into nested blocks the same way, so all three leave out `alias` at the top level and
 * nowhere deeper.
 */
#include "internal/migrate/translateconfig/provider_config.h"

#include <algorithm>
#include <set>

#include "internal/migrate/translateconfig/tokens.h"
#include "lib/vexlsyntax/parse.h"
#include "platform/text/format.h"

namespace translateconfig {

namespace {

// Calls visit with every reference of the body's expressions, nested
// blocks included, leaving out the top-level `alias` argument.
template <class Visit>
void forEachProviderRef(const vexlsyntax::Body& body, bool topLevel, Visit& visit) {
  for (const auto& [name, attr] : *body.Attributes) {
    if (topLevel && name == "alias") continue;
    for (const auto& trav : attr->Expr->Variables()) visit(trav);
  }
  for (const auto& block : *body.Blocks) forEachProviderRef(*block->Body, false, visit);
}

// One argument or nested block of a body being copied.
struct bodyItem {
  // Sort key that merges arguments and blocks into one order; an item fills either attr and
  // attrName or block, as isAttr tells.
  int64_t startByte = 0;
  bool isAttr = false;
  // A view of the key in the source body's attribute map, so items must not outlive that body.
  std::string_view attrName{};
  std::shared_ptr<const vexlsyntax::Attribute> attr{};
  std::shared_ptr<const vexlsyntax::Block> block{};
};

}  // namespace

std::pair<std::optional<providerConfigResult>, std::vector<std::string>> parseProviderConfig(std::string_view src) {
  if (src.empty()) return {std::nullopt, {}};
  // The inspection trimmed the body, so a heredoc that closes it has lost
  // the line feed that ends its marker; without one it would not parse and
  // the provider's settings would be dropped.
  std::string raw(src);
  raw += '\n';
  auto parsed = vexlsyntax::ParseConfig(raw, "provider.vexl", vexl::Pos{1, 1, 0});
  if (parsed.Diags.HasErrors()) return {std::nullopt, {}};
  auto body = std::dynamic_pointer_cast<const vexlsyntax::Body>(parsed.File->Body);
  if (body == nullptr) return {std::nullopt, {}};
  if (auto refs = disallowedProviderRefs(*body); !refs.empty()) return {std::nullopt, std::move(refs)};
  // The body's ranges are byte offsets into raw, so the two are handed over together. The line
  // feed was appended at the end and shifts no offset.
  return {providerConfigResult{std::move(body), std::move(raw)}, {}};
}

std::vector<std::string> disallowedProviderRefs(const vexlsyntax::Body& body) {
  std::set<std::string> refs;  // byte order, each once
  auto visit = [&](const vexl::Traversal& trav) {
    // An empty traversal counts as disallowed and goes in as an empty string, which still makes
    // the set non-empty and the body refused.
    if (trav.empty() || trav.RootName() != "var") refs.insert(traversalString(trav));
  };
  forEachProviderRef(body, true, visit);
  return {refs.begin(), refs.end()};
}

std::vector<std::string> providerVariableRefs(const vexlsyntax::Body& body) {
  std::set<std::string> names;  // byte order, each once
  auto visit = [&](const vexl::Traversal& trav) {
    // A bare `var` has no second step, and in `var["x"]` that step is an index, so neither yields
    // a name; `var.x.y` yields "x".
    if (trav.size() < 2 || trav.RootName() != "var") return;
    if (auto* step = dynamic_cast<const vexl::TraverseAttr*>(trav[1].get())) names.insert(step->Name);
  };
  forEachProviderRef(body, true, visit);
  return {names.begin(), names.end()};
}

std::string traversalString(const vexl::Traversal& t) {
  std::string out;
  for (const auto& step : t) {
    if (auto* root = dynamic_cast<const vexl::TraverseRoot*>(step.get())) {
      out += root->Name;
    } else if (auto* a = dynamic_cast<const vexl::TraverseAttr*>(step.get())) {
      out += '.';
      out += a->Name;
    } else if (dynamic_cast<const vexl::TraverseIndex*>(step.get()) != nullptr) {
      out += "[...]";
    } else if (dynamic_cast<const vexl::TraverseSplat*>(step.get()) != nullptr) {
      out += "[*]";
    }
  }
  return out;
}

errors::Error copySyntaxBody(vexlwrite::Body& dst, const vexlsyntax::Body& src, std::string_view srcBytes,
                             bool topLevel) {
  // 1-2. Arguments and blocks in the order they were written.
  std::vector<bodyItem> items;
  for (const auto& [name, attr] : *src.Attributes) {
    if (topLevel && name == "alias") continue;
    items.push_back({.startByte = attr->SrcRange().Start.Byte, .isAttr = true, .attrName = name, .attr = attr});
  }
  for (const auto& block : *src.Blocks) items.push_back({.startByte = block->Range().Start.Byte, .block = block});
  // Attributes and blocks are held in separate containers, so only their start bytes can restore
  // the written order between the two kinds.
  std::stable_sort(items.begin(), items.end(),
                   [](const bodyItem& a, const bodyItem& b) { return a.startByte < b.startByte; });

  // 3-4.
  for (const auto& item : items) {
    if (item.isAttr) {
      // srcBytes must be the text src was parsed from, or the range cuts out something else.
      auto toks = tokensForExprBytes(item.attr->Expr->Range().SliceBytes(srcBytes));
      if (!toks.ok()) return text::Errorf("attribute %q: %w", item.attrName, toks.error());
      dst.SetAttributeRaw(item.attrName, *toks);
      continue;
    }
    auto labels = item.block->Labels();
    auto nested = dst.AppendNewBlock(item.block->Type(), std::vector<std::string>(labels.begin(), labels.end()));
    // Passing false keeps a nested `alias`. Each level adds its own prefix to an error, as in:
    // block "b": attribute "region": ...
    if (auto err = copySyntaxBody(*nested->Body(), *item.block->Body, srcBytes, false); !err.ok()) {
      return text::Errorf("block %q: %w", item.block->Type(), err);
    }
  }
  return nullptr;
}

errors::Error copyProviderBody(vexlwrite::Body& dst, const providerConfigResult& res) {
  return copySyntaxBody(dst, *res.body, res.raw, true);
}

errors::Result<vexlwrite::Tokens> tokensForExprBytes(std::string_view bytes) {
  return exprTokensOf(bytes, "expr.vexl", vexl::Pos{1, 1, 0});
}

}  // namespace translateconfig
