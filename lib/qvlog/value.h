// Values of a logger's key/value pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace qvlog {

class Value;

// Integers printed in base 16, 8 or 2.
struct Hex {
  int64_t v;
};
struct Octal {
  int64_t v;
};
struct Binary {
  int64_t v;
};
// A text always printed in quoted form.
struct Quote {
  std::string s;
};
// A text holding a stack trace, printed after the entry.
struct CapturedStacktrace {
  std::string s;
};
// A format text and its arguments, rendered with text::Format. It must be
// non-empty and begin with a text.
struct Format {
  std::vector<Value> args;
};

// A value of the program's own that a logger may be handed. Text is its %v
// form; ToJSON its JSON form, if it has one (nullopt: none at all).
class Custom {
 public:
  virtual ~Custom() = default;
  virtual std::string Text() const = 0;
  virtual std::optional<errors::Result<json::Value>> ToJSON() const { return std::nullopt; }
  virtual std::string TypeName() const { return "custom"; }
};

// One owning, type-erased pair element (a key or a value).
class Value {
 public:
  enum class Kind {
    Nil, Bool, Int, Uint, Float, String, Error, Hex, Octal, Binary, Quote, Format, Stack, List, Json, Custom
  };

  Value() : kind_(Kind::Nil) {}
  Value(std::nullptr_t) : kind_(Kind::Nil) {}
  Value(bool v) : kind_(Kind::Bool) { n_.b = v; }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T v) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Int;
      n_.i = v;
    } else {
      kind_ = Kind::Uint;
      n_.u = v;
    }
  }
  Value(float v) : kind_(Kind::Float) { n_.f = v; }
  Value(double v) : kind_(Kind::Float) { n_.f = v; }
  Value(const char* v) : kind_(v ? Kind::String : Kind::Nil), s_(v ? v : "") {}
  Value(std::string_view v) : kind_(Kind::String), s_(v) {}
  Value(const std::string& v) : kind_(Kind::String), s_(v) {}
  Value(std::string&& v) : kind_(Kind::String), s_(std::move(v)) {}
  Value(errors::Error e) : kind_(!e.ok() ? Kind::Error : Kind::Nil), err_(std::move(e)) {}
  Value(Hex v) : kind_(Kind::Hex) { n_.i = v.v; }
  Value(Octal v) : kind_(Kind::Octal) { n_.i = v.v; }
  Value(Binary v) : kind_(Kind::Binary) { n_.i = v.v; }
  Value(Quote v) : kind_(Kind::Quote), s_(std::move(v.s)) {}
  Value(CapturedStacktrace v) : kind_(Kind::Stack), s_(std::move(v.s)) {}
  Value(Format v);
  Value(json::Value v);
  Value(std::shared_ptr<const Custom> c) : kind_(c ? Kind::Custom : Kind::Nil), custom_(std::move(c)) {}
  template <class T>
  Value(const std::vector<T>& list) : kind_(Kind::List) {
    auto items = std::make_shared<std::vector<Value>>();
    items->reserve(list.size());
    for (const auto& e : list) items->emplace_back(e);
    list_ = std::move(items);
  }

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::Nil; }
  bool boolean() const { return n_.b; }
  int64_t int_value() const { return n_.i; }
  uint64_t uint_value() const { return n_.u; }
  double float_value() const { return n_.f; }
  const std::string& string() const { return s_; }
  const errors::Error& error() const { return err_; }
  const std::vector<Value>& list() const;
  const json::Value& json() const { return *json_; }
  const Custom& custom() const { return *custom_; }

  // The value as a formatting argument (references this value).
  text::Arg AsArg() const;
  // The default text form ("%v").
  std::string Text() const;

 private:
  Kind kind_ = Kind::Nil;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  } n_{};
  std::string s_;
  errors::Error err_;
  std::shared_ptr<const std::vector<Value>> list_;
  std::shared_ptr<const json::Value> json_;
  std::shared_ptr<const Custom> custom_;
};

// Lets a Value stand as a text::Arg of its own kind.
std::string FormatValue(const Value& v, const text::Spec& spec);

}  // namespace qvlog
