/*
 * Turns type-erased pair elements into text by two routes. Scalar and text kinds pass through
 * AsArg to the formatter, while Text itself assembles lists, formats, JSON and custom values. The
 * routes meet in FormatValue, which renders a compound argument with Text and then applies the
 * caller's spec to the result.
 */
#include "lib/qvlog/value.h"

#include <cstdio>
#include <cstdlib>

namespace qvlog {

// The check here is what lets Text call items.front() on a Format without testing for an empty
// list.
Value::Value(Format v) : kind_(Kind::Format) {
  if (v.args.empty() || v.args.front().kind() != Kind::String) {
    fprintf(stderr, "qvlog: a Format value must begin with a format text\n");
    std::abort();
  }
  list_ = std::make_shared<std::vector<Value>>(std::move(v.args));
}

Value::Value(json::Value v) : kind_(Kind::Json), json_(std::make_shared<json::Value>(std::move(v))) {}

// Kinds that hold no list share one static empty vector, so the returned reference is valid for
// them too.
const std::vector<Value>& Value::list() const {
  static const std::vector<Value> empty;
  return list_ ? *list_ : empty;
}

text::Arg Value::AsArg() const {
  switch (kind_) {
    case Kind::Nil: return text::Arg();
    case Kind::Bool: return text::Arg(n_.b);
    case Kind::Int:
    case Kind::Hex:
    case Kind::Octal:
    // The base is not carried into the argument; it remains only in kind().
    case Kind::Binary: return text::Arg(static_cast<long long>(n_.i));
    case Kind::Uint: return text::Arg(static_cast<unsigned long long>(n_.u));
    case Kind::Float: return text::Arg(n_.f);
    case Kind::String:
    case Kind::Quote:
    case Kind::Stack: return text::Arg(std::string_view(s_));
    case Kind::Error: return text::Arg(err_);
    // Format, List, Json and Custom get here. Text handles those four before its own default
    // branch, so the two methods cannot call each other endlessly.
    default: return text::Arg(*this);
  }
}

std::string Value::Text() const {
  switch (kind_) {
    case Kind::Format: {
      const auto& items = list();
      std::vector<text::Arg> args;
      args.reserve(items.size());
      // Item 0 is the format text, so the arguments start at 1.
      for (size_t i = 1; i < items.size(); ++i) args.push_back(items[i].AsArg());
      return text::Format(items.front().string(), args);
    }
    case Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : list()) {
        if (!first) out += ' ';
        first = false;
        out += e.Text();
      }
      return out + "]";
    }
    case Kind::Json: {
      auto s = json::Marshal(*json_);
      return s.ok() ? *s : std::string("<invalid json>");
    }
    case Kind::Custom: return custom_->Text();
    default: {
      std::string out;
      text::FormatArg(out, text::Spec{}, AsArg());
      return out;
    }
  }
}

std::string FormatValue(const Value& v, const text::Spec& spec) {
  std::string t = v.Text();
  std::string out;
  text::Spec s = spec;
  // The value is already text by now, so the default verb becomes the string verb; the rest of the
  // spec is kept.
  if (s.verb == 'v') s.verb = 's';
  text::FormatArg(out, s, text::Arg(std::string_view(t)));
  return out;
}

}  // namespace qvlog
