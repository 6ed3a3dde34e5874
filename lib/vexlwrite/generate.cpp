/*
 * Builds token lists from values, traversal steps and ready-made name and value tokens. The append
 * functions add tokens to a caller's list without regard to spacing and recurse for nested values;
 * the TokensFor functions start an empty list, fill it and, except for the lone identifier, run
 * format once over the whole. Unsupported input raises Misuse in the middle of the work, so a list
 * passed to an append function may keep the tokens added before it.
 */
#include "lib/vexlwrite/generate.h"

#include <cstdio>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/misuse.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace vexlwrite {

namespace {

using vexlsyntax::TokenType;

void add(Tokens& to, TokenType type, std::string bytes) { to.push_back(NewToken(type, std::move(bytes))); }

std::string numberText(const dynval::Number& n) {
  auto plain = n.ToString();
  if (plain.ok()) return std::move(plain).value();
  // Beyond what plain notation can hold; the scientific form reads back as
  // the same number.
  return n.DebugString();
}

// An empty string gives just the two quote tokens, with no empty literal between them.
void appendString(std::string_view s, Tokens& to) {
  add(to, vexlsyntax::TokenOQuote, "\"");
  std::string body = escapeQuotedStringLit(s);
  if (!body.empty()) add(to, vexlsyntax::TokenQuotedLit, std::move(body));
  add(to, vexlsyntax::TokenCQuote, "\"");
}

void appendHex(std::string& out, const char* format, unsigned long r) {
  // The longest result is \U with eight digits, ten characters and the terminating zero, which
  // fits in 16 bytes.
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, format, r);
  out.append(buf, static_cast<size_t>(n));
}

}  // namespace

std::string escapeQuotedStringLit(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // A byte that is not valid UTF-8 decodes as U+FFFD with size 1, so it is written as that
    // character and the loop still advances.
    auto [r, size] = unicode::DecodeRune(s.substr(i));
    i += size;
    switch (r) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '$':
      case '%':
        out += static_cast<char>(r);
        // i already points past the sign, so s[i] is the character after it. Doubling is needed
        // just before a brace, where the sign would open a template: "${" becomes "$${", "$x"
        // stays, and "$${" becomes "$$${" because its first sign is followed by another sign.
        if (i < s.size() && s[i] == '{') out += static_cast<char>(r);
        continue;
      default:
        break;
    }
    if (unicode::IsPrint(r)) {
      unicode::AppendRune(out, r);
    } else if (r > 0xFFFF) {
      appendHex(out, "\\U%08lx", static_cast<unsigned long>(r));
    } else {
      appendHex(out, "\\u%04lx", static_cast<unsigned long>(r));
    }
  }
  return out;
}

void appendTokensForValue(const dynval::Value& v, Tokens& to) {
  // The empty value is let through here so that it gets the message of the check further down
  // instead of this one.
  if (!v.IsNil() && !v.IsKnown()) raiseMisuse("cannot produce tokens for unknown value");
  // A null is written as the bare word whatever its type, so this comes before the checks on the
  // type.
  if (!v.IsNil() && v.IsNull()) {
    add(to, vexlsyntax::TokenIdent, "null");
    return;
  }
  const dynval::Type& t = v.type();
  if (v.IsNil() || t.IsCapsule() || t.IsDynamic() || v.IsMarked()) {
    raiseMisuse(text::Sprintf("cannot produce tokens for %#v", v));
  }
  switch (t.kind()) {
    case dynval::TypeKind::Bool:
      add(to, vexlsyntax::TokenIdent, v.True() ? "true" : "false");
      return;
    case dynval::TypeKind::Number:
      // A minus sign stays inside the number token: -2 becomes one token, not an operator and a
      // number.
      add(to, vexlsyntax::TokenNumberLit, numberText(v.AsNumber()));
      return;
    case dynval::TypeKind::String:
      appendString(v.AsString(), to);
      return;
    case dynval::TypeKind::List:
    case dynval::TypeKind::Set:
    case dynval::TypeKind::Tuple: {
      add(to, vexlsyntax::TokenOBrack, "[");
      bool first = true;
      for (const dynval::Value& e : v.AsValues()) {
        if (!first) add(to, vexlsyntax::TokenComma, ",");
        first = false;
        appendTokensForValue(e, to);
      }
      add(to, vexlsyntax::TokenCBrack, "]");
      return;
    }
    case dynval::TypeKind::Map:
    case dynval::TypeKind::Object: {
      add(to, vexlsyntax::TokenOBrace, "{");
      const auto& elems = v.AsValueMap();
      // The line break is left out for an empty collection, which therefore comes out as "{}" on
      // one line.
      if (!elems.empty()) add(to, vexlsyntax::TokenNewline, "\n");
      // std::map keeps its keys in ascending byte order.
      for (const auto& [key, e] : elems) {
        // A key that is not an identifier, such as 1x or "a b", has to be quoted.
        if (vexlsyntax::ValidIdentifier(key)) {
          add(to, vexlsyntax::TokenIdent, key);
        } else {
          appendString(key, to);
        }
        add(to, vexlsyntax::TokenEqual, "=");
        appendTokensForValue(e, to);
        add(to, vexlsyntax::TokenNewline, "\n");
      }
      add(to, vexlsyntax::TokenCBrace, "}");
      return;
    }
    default:
      raiseMisuse(text::Sprintf("cannot produce tokens for %#v", v));
  }
}

void appendTokensForTraversalStep(const vexl::Traverser& step, Tokens& to) {
  if (auto* root = dynamic_cast<const vexl::TraverseRoot*>(&step)) {
    add(to, vexlsyntax::TokenIdent, root->Name);
  } else if (auto* attr = dynamic_cast<const vexl::TraverseAttr*>(&step)) {
    add(to, vexlsyntax::TokenDot, ".");
    add(to, vexlsyntax::TokenIdent, attr->Name);
  } else if (auto* index = dynamic_cast<const vexl::TraverseIndex*>(&step)) {
    add(to, vexlsyntax::TokenOBrack, "[");
    // The key goes through the value writer, so a string key is quoted and escaped, and an unknown
    // key raises Misuse.
    appendTokensForValue(index->Key, to);
    add(to, vexlsyntax::TokenCBrack, "]");
  } else {
    // Splats are the only other kind of step.
    raiseMisuse("unsupported traversal step type vexl.TraverseSplat");
  }
}

Tokens TokensForValue(const dynval::Value& v) {
  Tokens toks;
  appendTokensForValue(v, toks);
  // Runs after the whole value is written, because indentation and the alignment of equals signs
  // depend on neighbouring lines.
  format(toks);
  return toks;
}

Tokens TokensForTraversal(const vexl::Traversal& t) {
  Tokens toks;
  for (const vexl::TraverserPtr& step : t) appendTokensForTraversalStep(*step, toks);
  format(toks);
  return toks;
}

Tokens TokensForObject(const std::vector<ObjectAttrTokens>& attrs) {
  Tokens toks;
  add(toks, vexlsyntax::TokenOBrace, "{");
  if (!attrs.empty()) add(toks, vexlsyntax::TokenNewline, "\n");
  for (const ObjectAttrTokens& attr : attrs) {
    // Copies the pointers, not the records. The format call below therefore changes SpacesBefore
    // in the caller's lists too, although attrs is const, and a record used in two places can hold
    // just one spacing.
    toks.insert(toks.end(), attr.Name.begin(), attr.Name.end());
    add(toks, vexlsyntax::TokenEqual, "=");
    toks.insert(toks.end(), attr.Value.begin(), attr.Value.end());
    add(toks, vexlsyntax::TokenNewline, "\n");
  }
  add(toks, vexlsyntax::TokenCBrace, "}");
  format(toks);
  return toks;
}

Tokens TokensForIdentifier(std::string_view name) {
  Tokens toks;
  add(toks, vexlsyntax::TokenIdent, std::string(name));
  return toks;
}

}  // namespace vexlwrite
