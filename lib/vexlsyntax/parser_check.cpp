/*
 * Walks a parse tree and then its diagnostics, looking for ranges that leave the parsed bytes and
 * for parts that are missing. The byte limits and the failure text live in one checker that both
 * passes use. Once the text is set, later checks return at once, so the earliest failure is the
 * one returned. A node is checked before its children, and the diagnostics are looked at only if
 * the tree passed.
 */
#include "lib/vexlsyntax/parser_check.h"

#include <typeinfo>

#include "lib/vexlsyntax/body.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

struct checker {
  // Absolute byte offsets, not counts from zero: a start at byte 10 with 5 bytes gives 10 and 15.
  // A range may end exactly at hi.
  int64_t lo, hi;
  std::string broken;

  void range(const vexl::Range& r, const std::string& what) {
    if (!broken.empty()) return;
    // The empty containers of a body answer the zero range.
    if (r == vexl::Range{}) return;
    if (r.Start.Byte < lo || r.End.Byte > hi || r.End.Byte < r.Start.Byte) {
      broken = text::Sprintf("%s range @%d-%d outside @%d-%d", what, r.Start.Byte, r.End.Byte, lo, hi);
    }
  }

  void node(const Node& n, int depth) {
    if (!broken.empty()) return;
    range(n.Range(), typeid(n).name());
    if (auto e = dynamic_cast<const Expression*>(&n)) range(e->StartRange(), "start of " + std::string(typeid(n).name()));
    if (auto b = dynamic_cast<const Block*>(&n)) {
      // Missing children must be caught before walkChildNodes below, which would otherwise visit
      // them.
      if (!b->Body) {
        broken = "block without body";
        return;
      }
    }
    if (auto a = dynamic_cast<const Attribute*>(&n); a && !a->Expr) broken = "argument without expression";
    if (auto b = dynamic_cast<const Body*>(&n); b && (!b->Attributes || !b->Blocks)) broken = "body without items";
    if (!broken.empty()) return;
    n.walkChildNodes([&](const Node& c) { node(c, depth + 1); });
  }
};

}  // namespace

std::string verifyParse(const Node& root, const vexl::Diagnostics& diags, vexl::Pos start, size_t srcLen) {
  checker c{start.Byte, start.Byte + static_cast<int64_t>(srcLen), {}};
  c.node(root, 0);
  for (const auto& d : diags) {
    if (!c.broken.empty()) break;
    // These faults return directly, while range faults go through broken and end the loop on its
    // next turn.
    if (d->Severity != vexl::DiagError && d->Severity != vexl::DiagWarning) return "diagnostic without severity";
    if (d->Summary.empty()) return "diagnostic without summary";
    if (!d->Subject) return "diagnostic without subject: " + d->Summary;
    c.range(*d->Subject, "subject of " + d->Summary);
    if (d->Context) c.range(*d->Context, "context of " + d->Summary);
  }
  return c.broken;
}

}  // namespace vexlsyntax
