/*
 * Builds the value tree by looking one token ahead. parseRoot checks the source size, then
 * parseFileContent scans the text and runs parser over the tokens, and parseRoot last checks the
 * kind of the result. Within parser, parseValue picks a method by the next token; that method
 * either returns a node or reports a problem and returns null, which parseValue turns into an
 * invalidVal. Diagnostics go to one list as problems are met, so those of nested values come
 * before those of the level around them.
 */
#include "lib/vexljson/parser.h"

#include <utility>

#include "platform/text/format.h"

namespace vexljson {
namespace {

constexpr std::string_view kValueStartDetail =
    "A JSON value must start with a brace, a bracket, a number, a string, or a keyword.";

vexl::Diagnostic syntaxError(std::string summary, std::string detail, const vexl::Range& subject) {
  return vexl::Diagnostic{
      .Severity = vexl::DiagError, .Summary = std::move(summary), .Detail = std::move(detail), .Subject = subject};
}

template <class T>
std::unique_ptr<T> scalar(const vexl::Range& r) {
  auto n = std::make_unique<T>();
  n->SrcRange = r;
  return n;
}

// Moves past a construct after a syntax error: from cur (already read) up
// to and including the close token that brings the count, which starts at
// one and counts only from cur on, to one or less, or up to the end token.
void skip(peeker& p, const token* cur, tokenType open, tokenType close) {
  // If cur is an open token itself, as in tooDeep, the count goes to two at once and the matching
  // close ends the skip: "[[]]" counts 2, 3, 2, 1. If cur lies inside the construct, a close with
  // no open before it gives zero and ends the skip too.
  int nesting = 1;
  for (;;) {
    if (cur->Type == open) {
      ++nesting;
    } else if (cur->Type == close) {
      if (--nesting <= 1) return;
    } else if (cur->Type == tokenEOF) {
      // Read does not move past the end token, so without this the loop would not end.
      return;
    }
    cur = &p.Read();
  }
}

using ownedNode = std::unique_ptr<node>;

class parser {
 public:
  explicit parser(const tokens& toks) : p_(toks) {}

  peeker& cursor() { return p_; }

  // Returns a node in every case. An unfit start token is reported but left unread for the caller:
  // in {"a":} the brace is reported as a missing value and then closes the object, so one
  // diagnostic results.
  ownedNode parseValue(vexl::Diagnostics& diags) {
    const token& t = p_.Peek();
    ownedNode n;
    switch (t.Type) {
      case tokenBraceO:
      case tokenBrackO:
        // depth_ counts the containers already open, so with a limit of 256 the 257th is refused.
        if (depth_ >= MaxNestingDepth) {
          tooDeep(diags);
        } else {
          ++depth_;
          n = t.Type == tokenBraceO ? parseObject(diags) : parseArray(diags);
          --depth_;
        }
        break;
      case tokenNumber: n = parseNumber(diags); break;
      case tokenString: n = parseString(diags); break;
      case tokenKeyword: n = parseKeyword(diags); break;
      case tokenBraceC:
        diags.Append(syntaxError("Missing JSON value", std::string(kValueStartDetail), t.Range));
        break;
      case tokenBrackC:
        diags.Append(syntaxError("Missing array element value", std::string(kValueStartDetail), t.Range));
        break;
      case tokenEOF:
        diags.Append(syntaxError("Missing value", "The JSON data ends prematurely.", t.Range));
        break;
      default:
        diags.Append(syntaxError("Invalid start of value", std::string(kValueStartDetail), t.Range));
        break;
    }
    // t still refers to the first token, whatever was read since, so a failed object is marked at
    // its opening brace.
    if (!n) return scalar<invalidVal>(t.Range);
    return n;
  }

 private:
  // One level too many: report at the opening token and skip the whole
  // value without descending into it.
  void tooDeep(vexl::Diagnostics& diags) {
    const token& open = p_.Read();
    diags.Append(syntaxError("Nesting too deep",
                             text::Sprintf("JSON objects and arrays may be nested at most %d levels deep.",
                                           MaxNestingDepth),
                             open.Range));
    if (open.Type == tokenBraceO) {
      skip(p_, &open, tokenBraceO, tokenBraceC);
    } else {
      skip(p_, &open, tokenBrackO, tokenBrackC);
    }
  }

  // Returns null at the first structural error, dropping the properties read so far. A value that
  // merely fails to parse stays as an invalidVal and the loop goes on.
  ownedNode parseObject(vexl::Diagnostics& diags) {
    const token& open = p_.Read();
    auto obj = std::make_unique<objectVal>();
    if (p_.Peek().Type != tokenBraceC) {
      for (;;) {
        // The name goes through parseValue, so a broken string or a stray token is reported there
        // first and then again as an invalid name: {,} gives two diagnostics.
        ownedNode key = parseValue(diags);
        auto* name = dynamic_cast<stringVal*>(key.get());
        if (name == nullptr) {
          diags.Append(syntaxError("Invalid object property name", "A JSON object property name must be a string",
                                   key->StartRange()));
          return nullptr;
        }
        const token& colon = p_.Read();
        if (colon.Type != tokenColon) {
          // colon stays valid through the skip, because the token list does not change, so its
          // kind and range can be reported afterwards. When it is the closing brace itself, the
          // skip ends at once.
          skip(p_, &colon, tokenBraceO, tokenBraceC);
          if (colon.Type == tokenBraceC || colon.Type == tokenComma) {
            diags.Append(syntaxError("Missing object value",
                                     "A JSON object attribute must have a value, introduced by a colon.",
                                     colon.Range));
          } else if (colon.Type == tokenEquals) {
            diags.Append(syntaxError("Missing property value colon",
                                     "JSON uses a colon as its name/value delimiter, not an equals sign.",
                                     colon.Range));
          } else {
            diags.Append(syntaxError("Missing property value colon",
                                     "A colon must appear between an object property's name and its value.",
                                     colon.Range));
          }
          return nullptr;
        }
        auto attr = std::make_unique<objectAttr>();
        attr->Value = parseValue(diags);
        attr->Name = std::move(name->Value);
        attr->NameRange = name->SrcRange;
        obj->Attrs.push_back(std::move(attr));

        const token& next = p_.Peek();
        if (next.Type == tokenComma) {
          const token& comma = p_.Read();
          if (p_.Peek().Type == tokenBraceC) {
            diags.Append(syntaxError(
                "Trailing comma in object",
                "JSON does not permit a trailing comma after the final property in an object.", comma.Range));
            return nullptr;
          }
          continue;
        }
        if (next.Type == tokenBraceC) break;
        if (next.Type == tokenEOF) {
          diags.Append(
              syntaxError("Unclosed object", "No closing brace was found for this JSON object.", open.Range));
          return nullptr;
        }
        if (next.Type == tokenBrackC) {
          p_.Read();
          diags.Append(syntaxError("Mismatched braces", "A JSON object must be closed with a brace, not a bracket.",
                                   p_.Peek().Range));
          return nullptr;
        }
        skip(p_, &p_.Read(), tokenBraceO, tokenBraceC);
        diags.Append(syntaxError("Missing attribute seperator comma",
                                 "A comma must appear between each property definition in an object.",
                                 p_.Peek().Range));
        return nullptr;
      }
    }
    const token& close = p_.Read();
    // Only a closed object gets its ranges, since SrcRange runs from the brace that opens it to
    // the one that closes it.
    obj->SrcRange = vexl::RangeBetween(open.Range, close.Range);
    obj->OpenRange = open.Range;
    obj->CloseRange = close.Range;
    return obj;
  }

  // Works as parseObject does, except that elements have no name: [1, ,2] keeps three elements,
  // the middle one invalid, because parseValue leaves the second comma for this loop.
  ownedNode parseArray(vexl::Diagnostics& diags) {
    const token& open = p_.Read();
    auto arr = std::make_unique<arrayVal>();
    if (p_.Peek().Type != tokenBrackC) {
      for (;;) {
        arr->Values.push_back(parseValue(diags));
        const token& next = p_.Peek();
        if (next.Type == tokenComma) {
          const token& comma = p_.Read();
          // The bracket stays unread and is met by the enclosing level: in {"a": [1, ]]} it is the
          // object that then reports mismatched braces.
          if (p_.Peek().Type == tokenBrackC) {
            diags.Append(syntaxError("Trailing comma in array",
                                     "JSON does not permit a trailing comma after the final value in an array.",
                                     comma.Range));
            return nullptr;
          }
          continue;
        }
        if (next.Type == tokenBrackC) break;
        if (next.Type == tokenEOF) {
          diags.Append(
              syntaxError("Unclosed array", "No closing bracket was found for this JSON array.", open.Range));
          return nullptr;
        }
        const token& bad = p_.Read();
        skip(p_, &bad, tokenBrackO, tokenBrackC);
        // Taken after the skip, so it is the token that follows the skipped part, while the
        // wording depends on bad, the token that broke the list. In [1 2] 3 bad is the 2 and the
        // subject is the 3.
        const vexl::Range& at = p_.Peek().Range;
        if (bad.Type == tokenColon) {
          diags.Append(
              syntaxError("Invalid array value", "A colon is not used to introduce values in a JSON array.", at));
        } else if (bad.Type == tokenBraceC) {
          diags.Append(
              syntaxError("Mismatched brackets", "A JSON array must be closed with a bracket, not a brace.", at));
        } else {
          diags.Append(syntaxError("Missing attribute seperator comma",
                                   "A comma must appear between each value in an array.", at));
        }
        return nullptr;
      }
    }
    const token& close = p_.Read();
    arr->SrcRange = vexl::RangeBetween(open.Range, close.Range);
    arr->OpenRange = open.Range;
    return arr;
  }

  ownedNode parseNumber(vexl::Diagnostics& diags) {
    const token& t = p_.Read();
    // Both checks are needed: the first holds the text to the JSON grammar, and Number::Parse can
    // still refuse a number that passes it, such as 1e99999999999.
    if (validNumber(t.Bytes)) {
      auto num = dynval::Number::Parse(t.Bytes);
      if (num.ok()) {
        auto n = scalar<numberVal>(t.Range);
        n->Value = std::move(num).value();
        return n;
      }
    }
    diags.Append(syntaxError("Invalid JSON number", "There is a syntax error in the given JSON number.", t.Range));
    return nullptr;
  }

  ownedNode parseString(vexl::Diagnostics& diags) {
    const token& t = p_.Read();
    decodedString d = decodeString(t.Bytes);
    if (d.ok) {
      auto n = scalar<stringVal>(t.Range);
      n->Value = std::move(d.value);
      return n;
    }
    // A range one byte long at the byte at fault; its column counts the
    // token's columns before that byte.
    const auto offset = static_cast<int64_t>(d.errorOffset);
    // For the token "é\q" at column 7 and byte 6, the fault is at offset 4, after three columns,
    // which gives column 10 and byte 10.
    vexl::Pos at{t.Range.Start.Line,
                 static_cast<int>(t.Range.Start.Column + stringColumns(t.Bytes.substr(0, d.errorOffset))),
                 static_cast<int>(t.Range.Start.Byte + offset)};
    vexl::Range subject = pos{t.Range.Filename, at}.Range(1, 1);
    vexl::Diagnostic diag =
        syntaxError("Invalid JSON string", "There is a syntax error in the given JSON string.", subject);
    if (subject == t.Range) {
      diag.Subject = t.Range;
    } else {
      diag.Context = t.Range;
    }
    diags.Append(std::move(diag));
    return nullptr;
  }

  ownedNode parseKeyword(vexl::Diagnostics& diags) {
    const token& t = p_.Read();
    const std::string_view word = t.Bytes;
    if (word == "true" || word == "false") {
      auto n = scalar<booleanVal>(t.Range);
      n->Value = word == "true";
      return n;
    }
    if (word == "null") return scalar<nullVal>(t.Range);
    std::string detail;
    if (word == "NaN" || word == "Infinity" || word == "undefined") {
      detail = text::Sprintf("The JavaScript identifier %q cannot be used in JSON.", word);
    } else {
      std::string suggestion = keywordSuggestion(word);
      detail = text::Sprintf("%q is not a valid JSON keyword.%s", word,
                             suggestion.empty() ? std::string() : text::Sprintf(" Did you mean %q?", suggestion));
    }
    diags.Append(syntaxError("Invalid JSON keyword", std::move(detail), t.Range));
    return nullptr;
  }

  peeker p_;
  // Raised and lowered only around the calls in parseValue, so a failing container also gives its
  // level back.
  int depth_ = 0;
};

}  // namespace

parseResult parseFileContent(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  // The parser's cursor keeps a reference to toks, which must therefore outlive ps.
  tokens toks = scan(src, pos{std::string(filename), start});
  parser ps(toks);
  parseResult r;
  r.Node = ps.parseValue(r.Diags);
  const token& next = ps.cursor().Peek();
  // After an earlier problem the cursor may stand in the middle of the input, so leftover tokens
  // are reported only for a value parsed without diagnostics.
  if (r.Diags.empty() && next.Type != tokenEOF) {
    r.Diags.Append(
        syntaxError("Extraneous data after value", "Extra characters appear after the JSON value.", next.Range));
  }
  return r;
}

rootResult parseRoot(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  // An empty object stands for a root that is not one.
  auto placeholder = [&] {
    auto empty = std::make_shared<objectVal>();
    const vexl::Pos origin{1, 1, 0};
    empty->SrcRange = vexl::Range{std::string(filename), origin, origin};
    empty->OpenRange = empty->SrcRange;
    return empty;
  };
  // Checked before scanning, so a source over the limit gives this diagnostic alone.
  if (auto tooLarge = vexl::SourceSizeError(src, filename, start)) {
    rootResult out{placeholder(), {}};
    out.Diags.Append(std::move(*tooLarge));
    return out;
  }
  parseResult r = parseFileContent(src, filename, start);
  rootResult out{nullptr, std::move(r.Diags)};
  // Array elements are not checked here: [1, "x"] passes.
  if (as<objectVal>(r.Node.get()) != nullptr || as<arrayVal>(r.Node.get()) != nullptr) {
    out.Root = std::move(r.Node);
    return out;
  }
  // Added even when the value failed to parse, so an empty source gives two diagnostics.
  out.Diags.Append(syntaxError(
      "Root value must be object",
      "The root value in a JSON-based configuration must be either a JSON object or a JSON array of objects.",
      r.Node->StartRange()));
  out.Root = placeholder();
  return out;
}

}  // namespace vexljson
