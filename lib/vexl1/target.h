// Decode targets: the run-time description of the C++ types that the
// decoder fills (decode.h), since the language cannot list a struct's
// members by itself.
//
// Every target type has a Type: its kind and the few operations the
// decoder needs on a value of it, reached through an untyped address.
// Types the layer describes:
//   bool; int32_t int64_t (int64_t is the native integer); float double;
//   std::string; Value (the generic value) and ast::NodePtr (a generic
//   target that keeps the node itself); std::map<K, T> (a map: the decoder
//   refuses keys that are not strings); std::unique_ptr<T> (the owning
//   reference); std::vector<T> (a list); records described with
//   VEXL1_RECORD.
// The kinds the decoder refuses have descriptions too, so that refusing
// them is an error and not a compile failure: int8_t int16_t, the unsigned
// integers and std::array<T, N>.
//
// Example:
//   struct Block {
//     std::string Type;
//     vexl1::Value Default;
//     std::vector<std::string> Fields;
//   };
//   VEXL1_RECORD(Block,
//       VEXL1_FIELD(Type, "type"),
//       VEXL1_FIELD(Default, ""),
//       VEXL1_FIELD(Fields, ",decodedFields"));
//   Block b;
//   errors::Error err = vexl1::DecodeObject(&b, node);
//
// VEXL1_RECORD goes in the record's own namespace (argument-dependent
// lookup finds it) and lists the members in declaration order; a member
// listed with VEXL1_EMBEDDED stands for an embedded record. Members that
// are not listed are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/vexl1/vexl/ast/ast.h"

namespace vexl1 {

// The generic value: nothing, a literal (native integer, double, boolean,
// string), a map from string to generic values, a list of generic values,
// or a list of maps. The two lists decode differently (a list of maps reads
// each element as an object), so the value keeps which one it holds.
struct Value {
  using Map = std::map<std::string, Value>;
  using List = std::vector<Value>;
  using MapList = std::vector<Map>;
  std::variant<std::monostate, int64_t, double, bool, std::string, Map, List, MapList> v;

  bool IsNull() const { return v.index() == 0; }
  friend bool operator==(const Value&, const Value&) = default;
};

// The kinds of target, with the names that error texts print.
enum class Kind : uint8_t {
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  String,
  Interface,  // a generic value
  Map,
  Ptr,
  Slice,
  Array,
  Struct,
};
// "bool", "int8", ..., "interface", "map", "ptr", "slice", "array", "struct".
std::string_view KindName(Kind k);

struct Type;
using TypeFn = const Type& (*)();

// One member of a record, as VEXL1_FIELD and VEXL1_EMBEDDED list it.
struct Field {
  std::string_view Name;  // as declared
  std::string_view Tag;   // the annotation under the key vexl; "" for none
  bool Embedded = false;
  TypeFn type;
  void* (*member)(void* record);
};

// The run-time description of one target type. Addresses are of a value of
// the described type; which operations are set depends on the kind.
struct Type {
  Kind kind = Kind::Struct;
  // A fresh zero value on the heap, and its end.
  void* (*make)() = nullptr;
  void (*destroy)(void*) = nullptr;

  void (*setBool)(void*, bool) = nullptr;
  bool (*setInt)(void*, int64_t) = nullptr;  // false: out of the type's range
  void (*setFloat)(void*, double) = nullptr;
  void (*setString)(void*, std::string) = nullptr;
  bool node = false;  // Interface: an ast::NodePtr, else a Value

  TypeFn key = nullptr;   // Map
  TypeFn elem = nullptr;  // Map values, Ptr, Slice and Array elements
  // Map: the entry under k or null; moves *v in under k.
  void* (*find)(void* m, const std::string& k) = nullptr;
  void (*put)(void* m, const std::string& k, void* v) = nullptr;
  // Ptr: makes p own v (a value from elem's make).
  void (*adopt)(void* p, void* v) = nullptr;
  // Slice: moves *v to the end.
  void (*append)(void* s, void* v) = nullptr;

  std::span<const Field> fields;  // Struct, in declaration order
};

template <class T>
const Type& TypeOf();

// A target: a described type and the address of a value of it.
struct Target {
  const Type* type = nullptr;
  void* addr = nullptr;
};

// The target for x.
template <class T>
Target Ref(T& x) {
  return Target{&TypeOf<T>(), &x};
}

namespace detail {

template <class T>
T& as(void* p) {
  return *static_cast<T*>(p);
}

template <class T>
Type base(Kind kind) {
  Type t;
  t.kind = kind;
  t.make = []() -> void* { return new T(); };
  t.destroy = [](void* p) { delete static_cast<T*>(p); };
  return t;
}

template <class T>
struct Builtin;

template <>
struct Builtin<bool> {
  static Type make() {
    Type t = base<bool>(Kind::Bool);
    t.setBool = [](void* p, bool v) { as<bool>(p) = v; };
    return t;
  }
};

template <class I, Kind K>
Type integer() {
  Type t = base<I>(K);
  t.setInt = [](void* p, int64_t v) {
    if constexpr (sizeof(I) < sizeof(int64_t)) {
      if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) return false;
    }
    as<I>(p) = static_cast<I>(v);
    return true;
  };
  return t;
}
template <>
struct Builtin<int32_t> {
  static Type make() { return integer<int32_t, Kind::Int32>(); }
};
template <>
struct Builtin<int64_t> {
  static Type make() { return integer<int64_t, Kind::Int64>(); }
};

// Kinds the decoder refuses: only their kind is needed.
template <class T, Kind K>
struct refused {
  static Type make() { return base<T>(K); }
};
template <>
struct Builtin<int8_t> : refused<int8_t, Kind::Int8> {};
template <>
struct Builtin<int16_t> : refused<int16_t, Kind::Int16> {};
template <>
struct Builtin<uint8_t> : refused<uint8_t, Kind::Uint8> {};
template <>
struct Builtin<uint16_t> : refused<uint16_t, Kind::Uint16> {};
template <>
struct Builtin<uint32_t> : refused<uint32_t, Kind::Uint32> {};
template <>
struct Builtin<uint64_t> : refused<uint64_t, Kind::Uint64> {};
template <class E, size_t N>
struct Builtin<std::array<E, N>> {
  static Type make() {
    Type t = base<std::array<E, N>>(Kind::Array);
    t.elem = &TypeOf<E>;
    return t;
  }
};

template <>
struct Builtin<float> {
  static Type make() {
    Type t = base<float>(Kind::Float32);
    // Beyond float's range the value is an infinity (a plain conversion
    // would be undefined there).
    t.setFloat = [](void* p, double v) {
      constexpr double kMax = std::numeric_limits<float>::max();
      if (v > kMax) {
        as<float>(p) = std::numeric_limits<float>::infinity();
      } else if (v < -kMax) {
        as<float>(p) = -std::numeric_limits<float>::infinity();
      } else {
        as<float>(p) = static_cast<float>(v);
      }
    };
    return t;
  }
};
template <>
struct Builtin<double> {
  static Type make() {
    Type t = base<double>(Kind::Float64);
    t.setFloat = [](void* p, double v) { as<double>(p) = v; };
    return t;
  }
};
template <>
struct Builtin<std::string> {
  static Type make() {
    Type t = base<std::string>(Kind::String);
    t.setString = [](void* p, std::string v) { as<std::string>(p) = std::move(v); };
    return t;
  }
};

template <>
struct Builtin<Value> {
  static Type make() { return base<Value>(Kind::Interface); }
};
template <>
struct Builtin<ast::NodePtr> {
  static Type make() {
    Type t = base<ast::NodePtr>(Kind::Interface);
    t.node = true;
    return t;
  }
};

template <class K, class E>
struct Builtin<std::map<K, E>> {
  using M = std::map<K, E>;
  static Type make() {
    Type t = base<M>(Kind::Map);
    t.key = &TypeOf<K>;
    t.elem = &TypeOf<E>;
    if constexpr (std::is_same_v<K, std::string>) {
      t.find = [](void* m, const std::string& k) -> void* {
        auto it = as<M>(m).find(k);
        return it == as<M>(m).end() ? nullptr : &it->second;
      };
      t.put = [](void* m, const std::string& k, void* v) { as<M>(m)[k] = std::move(as<E>(v)); };
    }
    return t;
  }
};

template <class E>
struct Builtin<std::unique_ptr<E>> {
  using P = std::unique_ptr<E>;
  static Type make() {
    Type t = base<P>(Kind::Ptr);
    t.elem = &TypeOf<E>;
    t.adopt = [](void* p, void* v) { as<P>(p).reset(static_cast<E*>(v)); };
    return t;
  }
};

template <class E>
struct Builtin<std::vector<E>> {
  using V = std::vector<E>;
  static Type make() {
    Type t = base<V>(Kind::Slice);
    t.elem = &TypeOf<E>;
    t.append = [](void* s, void* v) { as<V>(s).push_back(std::move(as<E>(v))); };
    return t;
  }
};

template <class T>
concept Described = requires(const T* p) {
  { vexl1Describe(p) } -> std::same_as<const Type&>;
};

// The option after the first "," of a tag ("" without one).
constexpr std::string_view tagOption(std::string_view tag) {
  size_t comma = tag.find(',');
  return comma == std::string_view::npos ? std::string_view() : tag.substr(comma + 1);
}

// A record's description. The receivers of the decoded-field list and of
// the key must be able to hold them: a table that says otherwise is a
// fault of the program, not of the input.
template <class T>
Type record(std::span<const Field> fields) {
  Type t = base<T>(Kind::Struct);
  t.fields = fields;
  for (const Field& f : fields) {
    auto option = tagOption(f.Tag);
    if ((option == "decodedFields" && f.type != &TypeOf<std::vector<std::string>>) ||
        (option == "key" && f.type != &TypeOf<std::string>)) {
      std::fprintf(stderr, "vexl1: field %.*s cannot receive its %.*s\n", static_cast<int>(f.Name.size()),
                   f.Name.data(), static_cast<int>(option.size()), option.data());
      std::abort();
    }
  }
  return t;
}

}  // namespace detail

template <class T>
const Type& TypeOf() {
  if constexpr (detail::Described<T>) {
    return vexl1Describe(static_cast<const T*>(nullptr));
  } else {
    static const Type t = detail::Builtin<T>::make();
    return t;
  }
}

}  // namespace vexl1

#define VEXL1_RECORD(T, ...)                                              \
  inline const ::vexl1::Type& vexl1Describe(const T*) {                   \
    using Self = T;                                                       \
    static const ::vexl1::Field fields[] = {__VA_ARGS__};                 \
    static const ::vexl1::Type type = ::vexl1::detail::record<T>(fields); \
    return type;                                                          \
  }                                                                       \
  static_assert(true, "")

// A member and its annotation ("" for none).
#define VEXL1_FIELD(MEMBER, TAG) VEXL1_MEMBER_(MEMBER, TAG, false)
// An embedded member: with the option "squash" its fields count as the
// record's own.
#define VEXL1_EMBEDDED(MEMBER, TAG) VEXL1_MEMBER_(MEMBER, TAG, true)
#define VEXL1_MEMBER_(MEMBER, TAG, EMBEDDED)                                               \
  ::vexl1::Field{#MEMBER, TAG, EMBEDDED, &::vexl1::TypeOf<decltype(Self::MEMBER)>, \
                 [](void* r) -> void* { return &static_cast<Self*>(r)->MEMBER; }}
