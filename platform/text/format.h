// printf-style formatting with the verbs the program's messages use.
//
//   %v  default form        %+v default form with field names (records)
//   %s  text / error text   %q  double-quoted, escaped text
//   %d  decimal integer     %T  type name
//   %w  an error (Errorf records it as the wrapped cause)
//   and %x %X %o %b %c %U %e %E %f %F %g %G %t %%, with the flags
//   "-", "+", "#", " ", "0", a width and a precision ("*" takes an argument).
//
// Arguments are taken by reference for the length of one call; nothing is
// copied until the result text is built.
//
// A type of the program's own is formatted through, in this order:
//   - a free function `std::string FormatValue(const T&, const text::Spec&)`
//     found by argument-dependent lookup (full control, %+v included);
//   - a member `std::string String() const` (used by %v and %s);
//   - a member `errors::Error` conversion is not used: pass errors as errors.
// Its %T name comes from a free function `std::string TypeNameOf(const T&)`
// found by argument-dependent lookup, else from the compiler's type name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/errors/errors.h"

namespace text {

// The parsed directive of one verb.
struct Spec {
  char verb = 'v';
  bool minus = false;  // pad on the right
  bool plus = false;   // always a sign; %+v field names; %+q ASCII only
  bool sharp = false;  // alternate form
  bool space = false;  // leave a space for an elided sign
  bool zero = false;   // pad with zeros
  int width = -1;
  int precision = -1;
};

class Arg;

namespace detail {
std::string demangle(const char* name);

template <class T>
concept HasFormatValue = requires(const T& v, const Spec& s) {
  { FormatValue(v, s) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasString = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasTypeNameOf = requires(const T& v) {
  { TypeNameOf(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept IsRange = requires(const T& v) {
  v.begin();
  v.end();
} && !std::is_convertible_v<T, std::string_view>;

template <class T>
std::string type_name_of(const T& v);
}  // namespace detail

// One argument, type-erased and non-owning.
class Arg {
 public:
  enum class Kind { Nil, Bool, Int, Uint, Float, String, Error, Custom };

  Arg() : kind_(Kind::Nil) {}
  Arg(std::nullptr_t) : kind_(Kind::Nil) {}
  Arg(bool v) : kind_(Kind::Bool), tname_("bool") { u_.b = v; }
  Arg(char v) : Arg(static_cast<int32_t>(v)) { tname_ = "int32"; }
  Arg(signed char v) : kind_(Kind::Int), tname_("int8") { u_.i = v; }
  Arg(short v) : kind_(Kind::Int), tname_("int16") { u_.i = v; }
  Arg(int v) : kind_(Kind::Int), tname_("int") { u_.i = v; }
  Arg(long v) : kind_(Kind::Int), tname_("int64") { u_.i = v; }
  Arg(long long v) : kind_(Kind::Int), tname_("int64") { u_.i = v; }
  Arg(unsigned char v) : kind_(Kind::Uint), tname_("uint8") { u_.u = v; }
  Arg(unsigned short v) : kind_(Kind::Uint), tname_("uint16") { u_.u = v; }
  Arg(unsigned v) : kind_(Kind::Uint), tname_("uint") { u_.u = v; }
  Arg(unsigned long v) : kind_(Kind::Uint), tname_("uint64") { u_.u = v; }
  Arg(unsigned long long v) : kind_(Kind::Uint), tname_("uint64") { u_.u = v; }
  Arg(float v) : kind_(Kind::Float), tname_("float32") { u_.f = v; }
  Arg(double v) : kind_(Kind::Float), tname_("float64") { u_.f = v; }
  Arg(const char* v) : kind_(v ? Kind::String : Kind::Nil), tname_("string") {
    if (v) s_ = v;
  }
  Arg(std::string_view v) : kind_(Kind::String), tname_("string"), s_(v) {}
  Arg(const std::string& v) : kind_(Kind::String), tname_("string"), s_(v) {}
  Arg(const errors::Error& e) : kind_(!e.ok() ? Kind::Error : Kind::Nil), err_(&e) {}

  // Anything else: formatted through FormatValue, String or as a range.
  template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_convertible_v<const T&, std::string_view> &&
             !std::is_same_v<T, errors::Error> && !std::is_pointer_v<T>)
  Arg(const T& v) : kind_(Kind::Custom), custom_(&v), fmt_(&formatCustom<T>), tname_fn_(&typeName<T>) {}

  template <class T>
    requires(!std::is_convertible_v<T*, const char*>)
  Arg(T* p) : kind_(p ? Kind::Custom : Kind::Nil), custom_(p), fmt_(&formatPointer<T>), tname_fn_(&pointerTypeName<T>) {}

  template <class T>
  Arg(const std::optional<T>& v) : Arg() {
    if (v) *this = Arg(*v);
  }

  Kind kind() const { return kind_; }
  bool boolean() const { return u_.b; }
  int64_t int_value() const { return u_.i; }
  uint64_t uint_value() const { return u_.u; }
  double float_value() const { return u_.f; }
  std::string_view string() const { return s_; }
  const errors::Error& error() const { return *err_; }
  // %T of the argument.
  std::string TypeName() const;
  // Formats a Custom argument.
  std::string FormatCustom(const Spec& spec) const { return fmt_(custom_, spec); }

 private:
  template <class T>
  static std::string formatCustom(const void* p, const Spec& spec);
  template <class T>
  static std::string formatPointer(const void* p, const Spec& spec) {
    return formatCustom<T>(p, spec);
  }
  template <class T>
  static std::string typeName(const void* p) {
    return detail::type_name_of(*static_cast<const T*>(p));
  }
  template <class T>
  static std::string pointerTypeName(const void* p) {
    return "*" + detail::type_name_of(*static_cast<const T*>(p));
  }

  Kind kind_;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  } u_{};
  const char* tname_ = nullptr;
  std::string_view s_;
  const errors::Error* err_ = nullptr;
  const void* custom_ = nullptr;
  std::string (*fmt_)(const void*, const Spec&) = nullptr;
  std::string (*tname_fn_)(const void*) = nullptr;
};

// Formats args by the format text.
std::string Format(std::string_view format, std::span<const Arg> args);
// Appends to out.
void AppendFormat(std::string& out, std::string_view format, std::span<const Arg> args);
// Formats one argument with one directive.
void FormatArg(std::string& out, const Spec& spec, const Arg& arg);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return Format(format, {});
  } else {
    const Arg list[] = {Arg(args)...};
    return Format(format, list);
  }
}

// Formats and makes an error; the argument of the first %w becomes the
// wrapped cause.
errors::Error ErrorfArgs(std::string_view format, std::span<const Arg> args);

template <class... A>
errors::Error Errorf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return ErrorfArgs(format, {});
  } else {
    const Arg list[] = {Arg(args)...};
    return ErrorfArgs(format, list);
  }
}

// The %q form: double quotes, with \" and \\, \a \b \f \n \r \t \v, \xNN for
// other control bytes, DEL and invalid UTF-8, \uNNNN or \UNNNNNNNN for other
// non-printable characters; printable characters as they are.
std::string Quote(std::string_view s);
void AppendQuoted(std::string& out, std::string_view s, bool ascii_only = false);
// Quoted rune literal ('x').
std::string QuoteRune(char32_t r);

// The shortest decimal text of a float as %v writes it ("1e+06", "0.1", "123456").
std::string FormatFloat(double v, char fmt = 'g', int precision = -1);

// ---- templates ----

namespace detail {
template <class T>
std::string type_name_of(const T& v) {
  if constexpr (HasTypeNameOf<T>) {
    return TypeNameOf(v);
  } else {
    (void)v;
    return demangle(typeid(T).name());
  }
}
}  // namespace detail

template <class T>
std::string Arg::formatCustom(const void* p, const Spec& spec) {
  const T& v = *static_cast<const T*>(p);
  if constexpr (detail::HasFormatValue<T>) {
    return FormatValue(v, spec);
  } else if constexpr (detail::HasString<T>) {
    std::string out;
    Spec s = spec;
    if (s.verb == 'v') s.verb = 's';
    s.plus = false;
    std::string str = v.String();
    FormatArg(out, s, Arg(std::string_view(str)));
    return out;
  } else if constexpr (detail::IsRange<T>) {
    std::string out = "[";
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      FormatArg(out, spec, Arg(e));
    }
    out += ']';
    return out;
  } else {
    return "{" + detail::demangle(typeid(T).name()) + "}";
  }
}

}  // namespace text
