/*
 * Prints a value tree as indented text with source ranges. dumpTree starts dump at depth zero, and
 * the recursion appends to one shared string in source order.
 */
#include "lib/vexljson/node.h"

#include "platform/text/format.h"

namespace vexljson {
namespace {

std::string where(const vexl::Range& r) {
  return text::Sprintf("%d,%d-%d,%d", r.Start.Line, r.Start.Column, r.End.Line, r.End.Column);
}

void dump(const node& n, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  if (const auto* o = as<objectVal>(&n)) {
    out += "object " + where(o->SrcRange) + "\n";
    for (const auto& a : o->Attrs) {
      out.append(static_cast<size_t>(depth + 1) * 2, ' ');
      out += text::Sprintf("property %q %s\n", a->Name, where(a->NameRange));
      // A property sits one level below its object and its value two, so a number in a root object
      // is indented four spaces.
      dump(*a->Value, depth + 2, out);
    }
  } else if (const auto* a = as<arrayVal>(&n)) {
    out += "array " + where(a->SrcRange) + "\n";
    for (const auto& v : a->Values) dump(*v, depth + 1, out);
  } else if (const auto* s = as<stringVal>(&n)) {
    out += text::Sprintf("string %q %s\n", s->Value, where(s->SrcRange));
  } else if (const auto* num = as<numberVal>(&n)) {
    out += text::Sprintf("number %s %s\n", num->Value.DebugString(), where(num->SrcRange));
  } else if (const auto* b = as<booleanVal>(&n)) {
    out += text::Sprintf("bool %t %s\n", b->Value, where(b->SrcRange));
  } else if (as<nullVal>(&n) != nullptr) {
    out += "null " + where(n.Range()) + "\n";
  } else {
    // invalidVal has no branch of its own and lands here, as would a node kind added without one.
    out += "invalid " + where(n.Range()) + "\n";
  }
}

}  // namespace

std::string dumpTree(const node& n) {
  std::string out;
  dump(n, 0, out);
  return out;
}

}  // namespace vexljson
