// JSON values, an exact writer and a strict reader.
//
// A Value is a JSON document tree. Numbers are held as their literal text,
// so a number read from a document is written back byte for byte and no
// precision is lost; the integer and double constructors produce the text a
// standard encoder writes for them. Object members keep their order: the
// writer emits them as stored, so a map is written through SortedObject and a
// record keeps its declaration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/errors/errors.h"

namespace json {

class Value {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  // Members in insertion / document order; duplicate keys are kept when read.
  using Object = std::vector<Member>;

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(std::in_place_index<1>, b) {}
  Value(int n);
  Value(long n);
  Value(long long n);
  Value(unsigned n);
  Value(unsigned long n);
  Value(unsigned long long n);
  // Finite values get the shortest text that reads back as the same double,
  // in fixed notation unless the exponent is below -6 or at least 21.
  // Non-finite values can be held, but Marshal refuses them.
  Value(double d);
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string s) : v_(std::in_place_index<3>, std::move(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(Array a) : v_(std::in_place_index<4>, std::move(a)) {}
  Value(Object o) : v_(std::in_place_index<5>, std::move(o)) {}

  // A raw number literal, written as is (arbitrary precision kept). Marshal
  // checks that it is a JSON number; the empty literal is written as 0.
  static Value Number(std::string literal);
  static Value MakeArray() { return Value(Array{}); }
  static Value MakeObject() { return Value(Object{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // The boolean; false for any other kind.
  bool as_bool() const { return is_bool() && std::get<1>(v_); }
  // The string; empty for any other kind.
  const std::string& as_string() const;
  // The number's literal text; empty for any other kind.
  const std::string& number_text() const;
  // The number read as an exact integer or as a double.
  errors::Result<int64_t> as_int64() const;
  errors::Result<uint64_t> as_uint64() const;
  errors::Result<double> as_double() const;

  // The elements / members. The const forms give an empty list for another
  // kind; the mutable forms first make a value of another kind (null, or
  // anything else it held) an empty array / object.
  Array& array();
  const Array& array() const;
  Object& object();
  const Object& object() const;

  // The last member with that key; nullptr if there is none or this is not
  // an object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the value of the (last) member with that key in place, or
  // appends a member. A value that is not an object becomes an empty one
  // first.
  Value& set(std::string key, Value v);
  // Appends an element. A value that is not an array becomes an empty one
  // first.
  void push_back(Value v);
  // Array or object length; 0 for other kinds.
  size_t size() const;

  // Structural equality; numbers compare by their literal text.
  friend bool operator==(const Value& a, const Value& b);

 private:
  struct Num {
    std::string text;
    bool nonfinite = false;  // text is "NaN", "+Inf" or "-Inf"
  };
  friend struct Writer;

  std::variant<std::monostate, bool, Num, std::string, Array, Object> v_;
};

// An object whose members are in ascending byte order of key, the way maps
// are written; of members with the same key the later one wins.
Value SortedObject(Value::Object members);

// The kind's name as decoding errors give it: "null", "bool", "number",
// "string", "array" or "object".
const char* KindName(const Value& v);

struct MarshalOptions {
  // Write "<", ">" and "&" in strings as \u003c, \u003e and \u0026.
  bool escape_html = true;
};

// The compact encoding of v.
errors::Result<std::string> Marshal(const Value& v, MarshalOptions opts = {});
// The indented encoding: every element and member on a new line beginning
// with prefix and one indent per nesting level. The text itself does not
// begin with prefix; empty arrays and objects stay [] and {}.
errors::Result<std::string> MarshalIndent(const Value& v, std::string_view prefix, std::string_view indent,
                                          MarshalOptions opts = {});
// One JSON string literal for s.
std::string Quote(std::string_view s, bool escape_html = true);

// Reads one whole document; anything but white space after it is an error.
errors::Result<Value> Parse(std::string_view text);
bool Valid(std::string_view text);
// Reads the first value of a byte stream, as a stream decoder does: leading
// white space is skipped and whatever follows the value is not looked at
// ("{}garbage" reads as {}). Stream bodies are read this way.
errors::Result<Value> ParseFirst(std::string_view stream);
// As Parse, the whole text checked the same way, but the top-level object's
// members (or the top-level array's elements) that are objects or arrays
// come back empty: what lies below them is read, never built. For a large
// document of which only the top level matters.
errors::Result<Value> ParseShallow(std::string_view text);
// Re-indents JSON text; strings and numbers are kept byte for byte. Leading
// white space is dropped, white space after the document is kept.
errors::Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent);
// JSON text with all insignificant white space removed.
errors::Result<std::string> Compact(std::string_view src);

}  // namespace json
