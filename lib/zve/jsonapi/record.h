// Record descriptors: one field table per record type, read at run time by
// the JSON:API codec, the plain JSON mapping (by "json" keys) and the query
// encoder (by "url" keys).
//
// A record is a plain struct. Its table lists every member in declaration
// order with its annotation texts; the macros take the member's own name, so
// the name in the table cannot drift from the member. Member types the
// tables understand:
//   bool; int8_t int16_t int (the 32-bit platform integer) int64_t; uint8_t
//   uint16_t unsigned uint64_t; float double; std::chrono::nanoseconds (a
//   span, coded as its count); std::string and text types of
//   their own (JSONAPI_TEXT); moment::Time; json::Value (a dynamic value);
//   std::vector<T> (a list; empty counts as absent) and
//   std::optional<std::vector<T>> (a list that can be present and empty);
//   std::map<std::string, T>; std::optional<T> (an optional value) and
//   std::shared_ptr<T> (a reference: related records, which may be
//   recursive); other described records; NullableAttr<T> and Links
//   (jsonapi.h).
//
// Example (records that name each other are declared first):
//   struct StackConfiguration;
//   struct Stack {
//     std::string ID;
//     std::string Name;
//     moment::Time CreatedAt;
//     std::shared_ptr<StackConfiguration> LatestStackConfiguration;
//   };
//   JSONAPI_RECORD(Stack, "zve.Stack",
//       JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
//       JSONAPI_FIELD(Name, .jsonapi = "attr,name", .json = "name"),
//       JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
//       JSONAPI_FIELD(LatestStackConfiguration, .jsonapi = "relation,latest-stack-configuration"));
//
// A member named like its type spells the type with its namespace
// (std::shared_ptr<zve::Project> Project;). JSONAPI_RECORD goes in the
// record's own namespace (argument-dependent
// lookup finds it); JSONAPI_BASE(B) in a table stands for a base record
// whose fields count as the record's own (an embedded ListOptions).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "platform/moment/moment.h"

namespace jsonapi {

// ---- links and meta (used by documents and by the records' hooks) ----

using Meta = std::map<std::string, json::Value>;

struct Link {
  std::string Href;
  jsonapi::Meta Meta;  // written only when not empty
  friend bool operator==(const Link&, const Link&) = default;
};

// A link's value: its address as a JSON text, a Link, or (read from an
// answer) any other JSON value.
using LinkValue = std::variant<json::Value, Link>;
using Links = std::map<std::string, LinkValue>;

// Hooks a record may offer to add links and meta to its resource object
// (written only; no record of the service has them).
template <class T>
concept Linkable = requires(const T& r) {
  { r.JSONAPILinks() } -> std::convertible_to<std::optional<Links>>;
};
template <class T>
concept Metable = requires(const T& r) {
  { r.JSONAPIMeta() } -> std::convertible_to<std::optional<Meta>>;
};
template <class T>
concept RelationshipLinkable = requires(const T& r, const std::string& key) {
  { r.JSONAPIRelationshipLinks(key) } -> std::convertible_to<std::optional<Links>>;
};
template <class T>
concept RelationshipMetable = requires(const T& r, const std::string& key) {
  { r.JSONAPIRelationshipMeta(key) } -> std::convertible_to<std::optional<Meta>>;
};

// The basic value kinds, with their names as error texts print them.
enum class Kind : uint8_t {
  Bool, Int, Int8, Int16, Int32, Int64, Uint, Uint8, Uint16, Uint32, Uint64, Uintptr,
  Float32, Float64, String, Slice, Map, Ptr, Struct, Interface,
};
std::string_view KindName(Kind k);

// What the codec tells apart beyond the kind.
enum class Category : uint8_t {
  Plain,     // by its kind alone
  Time,      // moment::Time (kind struct)
  Dynamic,   // json::Value (kind interface)
  Nullable,  // NullableAttr<T> (kind map)
  Links,     // Links (kind map)
  Record,    // a described record (kind struct)
};

// The annotation texts of one field, by annotation key.
struct Tags {
  std::string_view jsonapi = {};
  std::string_view json = {};
  std::string_view url = {};
};

struct Type;
using TypeFn = const Type& (*)();

struct Field {
  std::string_view name;  // as declared
  Tags tags;
  TypeFn type;
  void* (*member)(void* record);
  bool embedded = false;  // a base record (JSONAPI_BASE)

  void* at(void* record) const { return member(record); }
  const void* at(const void* record) const { return member(const_cast<void*>(record)); }
};

// The run-time description of one member type: its kind, its names and the
// operations the codec needs on a value of it (which ones are set depends
// on the kind; values are passed as untyped addresses of a T).
struct Type {
  Kind kind = Kind::Struct;
  Category category = Category::Plain;
  // The declared name ("bool", "string", "Time", "StackStatus"); empty for
  // lists, maps and references.
  std::string_view name;
  // Records: the package-qualified name ("zve.Stack").
  std::string_view qualified;
  // Ptr: the referenced type; Slice: the element; Map and Nullable: the value.
  TypeFn elem = nullptr;
  // Records: the field table.
  std::span<const Field> fields;

  // Every type.
  bool (*isZero)(const void*) = nullptr;
  std::shared_ptr<void> (*make)() = nullptr;
  void (*moveFrom)(void* dst, void* src) = nullptr;

  // Scalars; the setters narrow to the type's width.
  bool (*getBool)(const void*) = nullptr;
  void (*setBool)(void*, bool) = nullptr;
  int64_t (*getInt)(const void*) = nullptr;
  void (*setInt)(void*, int64_t) = nullptr;
  uint64_t (*getUint)(const void*) = nullptr;
  void (*setUint)(void*, uint64_t) = nullptr;
  double (*getFloat)(const void*) = nullptr;
  void (*setFloat)(void*, double) = nullptr;
  const std::string& (*getString)(const void*) = nullptr;
  void (*setString)(void*, std::string) = nullptr;

  // Ptr: the referenced value (nullptr when absent); a new default one.
  const void* (*deref)(const void*) = nullptr;
  void* (*emplace)(void*) = nullptr;
  // Slice: the elements; clear leaves a present, empty list.
  size_t (*len)(const void*) = nullptr;
  const void* (*index)(const void*, size_t) = nullptr;
  void (*clear)(void*) = nullptr;
  void* (*append)(void*) = nullptr;
  // Map with text keys: the entries in key order; the slot of a key.
  void (*each)(const void*, const std::function<void(const std::string&, const void*)>&) = nullptr;
  void* (*insert)(void*, const std::string&) = nullptr;

  // Nullable: 0 unspecified, 1 null, 2 a value; the held value; the slot of
  // a new value (the holder is then in the value state).
  int (*nullState)(const void*) = nullptr;
  const void* (*nullValue)(const void*) = nullptr;
  void* (*nullSet)(void*) = nullptr;
  void (*nullSetNull)(void*) = nullptr;

  // Records: the hooks the record offers, else nullptr.
  std::optional<Links> (*links)(const void*) = nullptr;
  std::optional<Meta> (*meta)(const void*) = nullptr;
  std::optional<Links> (*relationshipLinks)(const void*, const std::string&) = nullptr;
  std::optional<Meta> (*relationshipMeta)(const void*, const std::string&) = nullptr;

  bool isInteger() const { return kind >= Kind::Int && kind <= Kind::Uintptr; }
  bool isSigned() const { return kind >= Kind::Int && kind <= Kind::Int64; }
  bool isRecord() const { return category == Category::Record; }
};

template <class T>
const Type& TypeOf();

// The base of a text type of its own (a status, a kind): it has the text
// kind under its own name.
//   struct StackStatus : jsonapi::Text { using Text::Text; };
//   JSONAPI_TEXT(StackStatus);
struct Text {
  std::string value;
  Text() = default;
  Text(std::string v) : value(std::move(v)) {}
  Text(const char* v) : value(v) {}
  const std::string& String() const { return value; }
  friend bool operator==(const Text&, const Text&) = default;
};

namespace detail {

template <class T>
concept Described = requires { jsonapiDescribe(static_cast<const T*>(nullptr)); };

// The operations every type has.
template <class T>
void common(Type& t) {
  t.make = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
  t.moveFrom = [](void* dst, void* src) { *static_cast<T*>(dst) = std::move(*static_cast<T*>(src)); };
}

template <class T>
const T& as(const void* p) {
  return *static_cast<const T*>(p);
}
template <class T>
T& as(void* p) {
  return *static_cast<T*>(p);
}

template <class T, Kind K, const char* Name>
Type integer() {
  Type t;
  t.kind = K;
  t.name = Name;
  common<T>(t);
  t.isZero = [](const void* p) { return as<T>(p) == 0; };
  if constexpr (std::is_signed_v<T>) {
    t.getInt = [](const void* p) { return static_cast<int64_t>(as<T>(p)); };
    t.setInt = [](void* p, int64_t v) { as<T>(p) = static_cast<T>(v); };
  } else {
    t.getUint = [](const void* p) { return static_cast<uint64_t>(as<T>(p)); };
    t.setUint = [](void* p, uint64_t v) { as<T>(p) = static_cast<T>(v); };
  }
  return t;
}

inline constexpr char kInt[] = "int", kInt8[] = "int8", kInt16[] = "int16", kInt64[] = "int64", kUint[] = "uint",
                      kUint8[] = "uint8", kUint16[] = "uint16", kUint64[] = "uint64";

template <class T>
struct Builtin;  // no description: the member type is not one the tables understand

template <> struct Builtin<int8_t> { static Type make() { return integer<int8_t, Kind::Int8, kInt8>(); } };
template <> struct Builtin<int16_t> { static Type make() { return integer<int16_t, Kind::Int16, kInt16>(); } };
template <> struct Builtin<int> { static Type make() { return integer<int, Kind::Int, kInt>(); } };
template <> struct Builtin<long> { static Type make() { return integer<long, Kind::Int64, kInt64>(); } };
template <> struct Builtin<long long> { static Type make() { return integer<long long, Kind::Int64, kInt64>(); } };
template <> struct Builtin<uint8_t> { static Type make() { return integer<uint8_t, Kind::Uint8, kUint8>(); } };
template <> struct Builtin<uint16_t> { static Type make() { return integer<uint16_t, Kind::Uint16, kUint16>(); } };
template <> struct Builtin<unsigned> { static Type make() { return integer<unsigned, Kind::Uint, kUint>(); } };
template <> struct Builtin<unsigned long> {
  static Type make() { return integer<unsigned long, Kind::Uint64, kUint64>(); }
};
template <> struct Builtin<unsigned long long> {
  static Type make() { return integer<unsigned long long, Kind::Uint64, kUint64>(); }
};

// A span is its count of nanoseconds on the wire, as a 64-bit integer.
template <>
struct Builtin<std::chrono::nanoseconds> {
  using D = std::chrono::nanoseconds;
  static Type make() {
    Type t;
    t.kind = Kind::Int64;
    t.name = "Duration";
    common<D>(t);
    t.isZero = [](const void* p) { return as<D>(p).count() == 0; };
    t.getInt = [](const void* p) { return static_cast<int64_t>(as<D>(p).count()); };
    t.setInt = [](void* p, int64_t v) { as<D>(p) = D(v); };
    return t;
  }
};

template <>
struct Builtin<bool> {
  static Type make() {
    Type t;
    t.kind = Kind::Bool;
    t.name = "bool";
    common<bool>(t);
    t.isZero = [](const void* p) { return !as<bool>(p); };
    t.getBool = [](const void* p) { return as<bool>(p); };
    t.setBool = [](void* p, bool v) { as<bool>(p) = v; };
    return t;
  }
};

template <class T>
Type floating() {
  Type t;
  t.kind = sizeof(T) == 4 ? Kind::Float32 : Kind::Float64;
  t.name = sizeof(T) == 4 ? "float32" : "float64";
  common<T>(t);
  t.isZero = [](const void* p) { return as<T>(p) == 0; };
  t.getFloat = [](const void* p) { return static_cast<double>(as<T>(p)); };
  t.setFloat = [](void* p, double v) { as<T>(p) = static_cast<T>(v); };
  return t;
}
template <> struct Builtin<float> { static Type make() { return floating<float>(); } };
template <> struct Builtin<double> { static Type make() { return floating<double>(); } };

template <>
struct Builtin<std::string> {
  static Type make() {
    Type t;
    t.kind = Kind::String;
    t.name = "string";
    common<std::string>(t);
    t.isZero = [](const void* p) { return as<std::string>(p).empty(); };
    t.getString = [](const void* p) -> const std::string& { return as<std::string>(p); };
    t.setString = [](void* p, std::string v) { as<std::string>(p) = std::move(v); };
    return t;
  }
};

template <>
struct Builtin<moment::Time> {
  static Type make() {
    Type t;
    t.kind = Kind::Struct;
    t.category = Category::Time;
    t.name = "Time";
    common<moment::Time>(t);
    t.isZero = [](const void* p) { return as<moment::Time>(p) == moment::Time(); };
    return t;
  }
};

template <>
struct Builtin<json::Value> {
  static Type make() {
    Type t;
    t.kind = Kind::Interface;
    t.category = Category::Dynamic;
    common<json::Value>(t);
    t.isZero = [](const void* p) { return as<json::Value>(p).is_null(); };
    return t;
  }
};

template <class E>
void sliceOps(Type& t) {
  t.kind = Kind::Slice;
  t.elem = &TypeOf<E>;
}

template <class E>
struct Builtin<std::vector<E>> {
  using V = std::vector<E>;
  static Type make() {
    Type t;
    sliceOps<E>(t);
    common<V>(t);
    t.isZero = [](const void* p) { return as<V>(p).empty(); };
    t.len = [](const void* p) { return as<V>(p).size(); };
    t.index = [](const void* p, size_t i) -> const void* { return &as<V>(p)[i]; };
    t.clear = [](void* p) { as<V>(p).clear(); };
    t.append = [](void* p) -> void* { return &as<V>(p).emplace_back(); };
    return t;
  }
};

// A list that can be absent (nullopt) or present and empty.
template <class E>
struct Builtin<std::optional<std::vector<E>>> {
  using V = std::optional<std::vector<E>>;
  static Type make() {
    Type t;
    sliceOps<E>(t);
    common<V>(t);
    t.isZero = [](const void* p) { return !as<V>(p).has_value(); };
    t.len = [](const void* p) { return as<V>(p) ? as<V>(p)->size() : 0; };
    t.index = [](const void* p, size_t i) -> const void* { return &(*as<V>(p))[i]; };
    t.clear = [](void* p) { as<V>(p).emplace(); };
    t.append = [](void* p) -> void* {
      auto& v = as<V>(p);
      if (!v) v.emplace();
      return &v->emplace_back();
    };
    return t;
  }
};

template <class E>
struct Builtin<std::map<std::string, E>> {
  using M = std::map<std::string, E>;
  static Type make() {
    Type t;
    t.kind = Kind::Map;
    t.elem = &TypeOf<E>;
    common<M>(t);
    t.isZero = [](const void* p) { return as<M>(p).empty(); };
    t.len = [](const void* p) { return as<M>(p).size(); };
    t.clear = [](void* p) { as<M>(p).clear(); };
    t.each = [](const void* p, const std::function<void(const std::string&, const void*)>& f) {
      for (const auto& [k, v] : as<M>(p)) f(k, &v);
    };
    t.insert = [](void* p, const std::string& k) -> void* {
      auto& slot = as<M>(p)[k];
      slot = E();
      return &slot;
    };
    return t;
  }
};

template <class E>
struct Builtin<std::optional<E>> {
  using O = std::optional<E>;
  static Type make() {
    Type t;
    t.kind = Kind::Ptr;
    t.elem = &TypeOf<E>;
    common<O>(t);
    t.isZero = [](const void* p) { return !as<O>(p).has_value(); };
    t.deref = [](const void* p) -> const void* { return as<O>(p) ? &*as<O>(p) : nullptr; };
    t.emplace = [](void* p) -> void* { return &as<O>(p).emplace(); };
    return t;
  }
};

template <class E>
struct Builtin<std::shared_ptr<E>> {
  using P = std::shared_ptr<E>;
  static Type make() {
    Type t;
    t.kind = Kind::Ptr;
    t.elem = &TypeOf<E>;
    common<P>(t);
    t.isZero = [](const void* p) { return as<P>(p) == nullptr; };
    t.deref = [](const void* p) -> const void* { return as<P>(p).get(); };
    t.emplace = [](void* p) -> void* {
      as<P>(p) = std::make_shared<E>();
      return as<P>(p).get();
    };
    return t;
  }
};

// A record's description; the zero test walks its fields.
bool recordIsZero(const Type& t, const void* p);

template <class T>
Type record(std::string_view qualified, std::span<const Field> fields) {
  Type t;
  t.kind = Kind::Struct;
  t.category = Category::Record;
  t.qualified = qualified;
  t.name = qualified.substr(qualified.rfind('.') + 1);
  t.fields = fields;
  common<T>(t);
  t.isZero = [](const void* p) { return recordIsZero(TypeOf<T>(), p); };
  if constexpr (Linkable<T>) t.links = [](const void* p) -> std::optional<Links> { return as<T>(p).JSONAPILinks(); };
  if constexpr (Metable<T>) t.meta = [](const void* p) -> std::optional<Meta> { return as<T>(p).JSONAPIMeta(); };
  if constexpr (RelationshipLinkable<T>)
    t.relationshipLinks = [](const void* p, const std::string& k) -> std::optional<Links> {
      return as<T>(p).JSONAPIRelationshipLinks(k);
    };
  if constexpr (RelationshipMetable<T>)
    t.relationshipMeta = [](const void* p, const std::string& k) -> std::optional<Meta> {
      return as<T>(p).JSONAPIRelationshipMeta(k);
    };
  return t;
}

template <class T>
Type ownText(std::string_view name) {
  static_assert(std::is_base_of_v<Text, T>, "a text type of its own derives from jsonapi::Text");
  Type t;
  t.kind = Kind::String;
  t.name = name;
  common<T>(t);
  t.isZero = [](const void* p) { return as<T>(p).value.empty(); };
  t.getString = [](const void* p) -> const std::string& { return as<T>(p).value; };
  t.setString = [](void* p, std::string v) { as<T>(p).value = std::move(v); };
  return t;
}

template <auto M>
struct memberOf;
template <class C, class V, V C::*M>
struct memberOf<M> {
  using Class = C;
  using Value = V;
};

template <auto M>
Field field(std::string_view name, Tags tags) {
  using Info = memberOf<M>;
  return Field{name, tags, &TypeOf<typename Info::Value>,
               [](void* r) -> void* { return &(static_cast<typename Info::Class*>(r)->*M); }, false};
}

template <class Self, class Base>
Field base(std::string_view name) {
  static_assert(std::is_base_of_v<Base, Self>);
  return Field{name, Tags{}, &TypeOf<Base>,
               [](void* r) -> void* { return static_cast<Base*>(static_cast<Self*>(r)); }, true};
}

}  // namespace detail

template <class T>
const Type& TypeOf() {
  if constexpr (detail::Described<T>) {
    return jsonapiDescribe(static_cast<const T*>(nullptr));
  } else {
    static const Type t = detail::Builtin<T>::make();
    return t;
  }
}

}  // namespace jsonapi

// A record's description. JSONAPI_RECORD defines it in a header. A header
// that many files include declares it with JSONAPI_DECLARE instead and its
// package's source file defines it with JSONAPI_RECORD_OUT_OF_LINE, so the
// field tables are compiled once rather than in every file that names the
// record.
#define JSONAPI_RECORD(T, QUALIFIED, ...) JSONAPI_RECORD_WITH_(inline, T, QUALIFIED, __VA_ARGS__)
#define JSONAPI_RECORD_OUT_OF_LINE(T, QUALIFIED, ...) JSONAPI_RECORD_WITH_(, T, QUALIFIED, __VA_ARGS__)
#define JSONAPI_DECLARE(T) const ::jsonapi::Type& jsonapiDescribe(const T*)

#define JSONAPI_RECORD_WITH_(LINKAGE, T, QUALIFIED, ...)                                   \
  LINKAGE const ::jsonapi::Type& jsonapiDescribe(const T*) {                               \
    using Self = T;                                                                        \
    static const ::jsonapi::Field fields[] = {__VA_ARGS__};                                \
    static const ::jsonapi::Type type = ::jsonapi::detail::record<T>(QUALIFIED, fields);   \
    return type;                                                                           \
  }                                                                                        \
  static_assert(true, "")

#define JSONAPI_FIELD(MEMBER, ...) ::jsonapi::detail::field<&Self::MEMBER>(#MEMBER, ::jsonapi::Tags{__VA_ARGS__})
#define JSONAPI_BASE(BASE) ::jsonapi::detail::base<Self, BASE>(#BASE)

#define JSONAPI_TEXT(T) JSONAPI_TEXT_WITH_(inline, T)
#define JSONAPI_TEXT_OUT_OF_LINE(T) JSONAPI_TEXT_WITH_(, T)
#define JSONAPI_TEXT_WITH_(LINKAGE, T)                                     \
  LINKAGE const ::jsonapi::Type& jsonapiDescribe(const T*) {               \
    static const ::jsonapi::Type type = ::jsonapi::detail::ownText<T>(#T); \
    return type;                                                           \
  }                                                                        \
  static_assert(true, "")
