// The JSON:API document codec of the service client.
//
// Records declare through their field tables (record.h) which field holds
// the resource identifier and type ("primary,stacks"), which are attributes
// ("attr,created-at,iso8601"), relationships ("relation,project",
// "polyrelation,target") and which receives the resource's links
// ("links,omitempty"). UnmarshalPayload and UnmarshalManyPayload read
// answers into records; MarshalPayloadWithoutIncluded writes request bodies.
//
// Example:
//   Stack stack;
//   if (auto err = jsonapi::UnmarshalPayload(body, &stack); !err.ok()) return err;
//   auto stacks = jsonapi::UnmarshalManyPayload<Stack>(body);   // list answer
//   io::Buffer out;
//   auto err = jsonapi::MarshalPayloadWithoutIncluded(out, &createOptions);
//
// A failed decode leaves the record partly filled; callers discard it.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/zve/jsonapi/record.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/json/json.h"

namespace jsonapi {

// ---- document records ----

// One resource object.
struct Node {
  std::string Type;
  std::string ID;
  std::string ClientID;
  std::map<std::string, json::Value, std::less<>> Attributes;
  std::map<std::string, json::Value, std::less<>> Relationships;
  std::optional<jsonapi::Links> Links;
  std::optional<jsonapi::Meta> Meta;
};

struct RelationshipOneNode {
  std::shared_ptr<Node> Data;
  std::optional<jsonapi::Links> Links;
  std::optional<jsonapi::Meta> Meta;
};

struct RelationshipManyNode {
  std::vector<std::shared_ptr<Node>> Data;
  std::optional<jsonapi::Links> Links;
  std::optional<jsonapi::Meta> Meta;
};

// What both document kinds offer the writer.
class Payloader {
 public:
  virtual ~Payloader() = default;
  // Drops the included resources, so that "included" is not written.
  virtual void clearIncluded() = 0;
  // The document as JSON, members in the order the format lists them.
  virtual json::Value toJSON() const = 0;
};

struct OnePayload : Payloader {
  std::shared_ptr<Node> Data;
  std::vector<std::shared_ptr<Node>> Included;
  std::optional<jsonapi::Links> Links;
  std::optional<jsonapi::Meta> Meta;
  void clearIncluded() override { Included.clear(); }
  json::Value toJSON() const override;
};

struct ManyPayload : Payloader {
  std::vector<std::shared_ptr<Node>> Data;
  std::vector<std::shared_ptr<Node>> Included;
  std::optional<jsonapi::Links> Links;
  std::optional<jsonapi::Meta> Meta;
  void clearIncluded() override { Included.clear(); }
  json::Value toJSON() const override;
};

struct ErrorSource {
  std::string Pointer;
  std::string Parameter;
  std::string Header;
};

// One error object of an error document; as an error, "Error: %s %s\n"
// with its title and detail.
struct ErrorObject {
  std::string ID;
  std::string Title;
  std::string Detail;
  std::string Status;
  std::string Code;
  std::shared_ptr<ErrorSource> Source;
  std::optional<jsonapi::Meta> Meta;

  std::string Text() const { return "Error: " + Title + " " + Detail + "\n"; }
  errors::Error AsError() const;
};

struct ErrorsPayload {
  std::vector<std::shared_ptr<ErrorObject>> Errors;
};

JSONAPI_RECORD(ErrorSource, "jsonapi.ErrorSource",
               JSONAPI_FIELD(Pointer, .json = "pointer,omitempty"),
               JSONAPI_FIELD(Parameter, .json = "parameter,omitempty"),
               JSONAPI_FIELD(Header, .json = "header,omitempty"));
JSONAPI_RECORD(ErrorObject, "jsonapi.ErrorObject",
               JSONAPI_FIELD(ID, .json = "id,omitempty"),
               JSONAPI_FIELD(Title, .json = "title,omitempty"),
               JSONAPI_FIELD(Detail, .json = "detail,omitempty"),
               JSONAPI_FIELD(Status, .json = "status,omitempty"),
               JSONAPI_FIELD(Code, .json = "code,omitempty"),
               JSONAPI_FIELD(Source, .json = "source,omitempty"),
               JSONAPI_FIELD(Meta, .json = "meta,omitempty"));
JSONAPI_RECORD(ErrorsPayload, "jsonapi.ErrorsPayload", JSONAPI_FIELD(Errors, .json = "errors"));

// Checks every entry: a text or a Link.
// Failure: "The %s member of the links object was not a string or link object".
errors::Error validate(const Links& links);

// ---- the three-state attribute ----

// An attribute that is unspecified (left out), explicitly null, or holds a
// value. Each setter replaces the whole state, so copies stay independent.
template <class T>
class NullableAttr {
 public:
  void Set(T value) { state_ = State{true, std::move(value)}; }
  void SetNull() { state_ = State{false, T()}; }
  void SetUnspecified() { state_.reset(); }
  // Holds the T inside v; v holding anything else is a programming error.
  void SetInterface(const std::any& v) {
    const T* p = std::any_cast<T>(&v);
    if (p == nullptr) std::abort();  // SetInterface: the value is not of the holder's type
    Set(*p);
  }
  errors::Result<T> Get() const;
  bool IsNull() const { return state_ && !state_->first; }
  bool IsSpecified() const { return state_.has_value(); }

  friend bool operator==(const NullableAttr&, const NullableAttr&) = default;

  // ---- for the codec ----
  const T& held() const {
    static const T zero{};
    return state_ ? state_->second : zero;
  }
  T& hold() {
    state_ = State{true, T()};
    return state_->second;
  }

 private:
  struct State {
    bool first;  // false: explicit null
    T second;
    friend bool operator==(const State&, const State&) = default;
  };
  std::optional<State> state_;
};

extern const errors::Error ErrValueIsNull;        // "value is null"
extern const errors::Error ErrValueNotSpecified;  // "value is not specified"

template <class T>
errors::Result<T> NullableAttr<T>::Get() const {
  if (!state_) return ErrValueNotSpecified;
  if (!state_->first) return ErrValueIsNull;
  return state_->second;
}

namespace detail {

template <class T>
struct Builtin<NullableAttr<T>> {
  using N = NullableAttr<T>;
  static Type make() {
    Type t;
    t.kind = Kind::Map;
    t.category = Category::Nullable;
    t.name = "NullableAttr";
    t.elem = &TypeOf<T>;
    common<N>(t);
    t.isZero = [](const void* p) { return !as<N>(p).IsSpecified(); };
    t.nullState = [](const void* p) { return as<N>(p).IsNull() ? 1 : as<N>(p).IsSpecified() ? 2 : 0; };
    t.nullValue = [](const void* p) -> const void* { return &as<N>(p).held(); };
    t.nullSet = [](void* p) -> void* { return &as<N>(p).hold(); };
    t.nullSetNull = [](void* p) { as<N>(p).SetNull(); };
    return t;
  }
};

template <>
struct Builtin<Links> {
  static Type make() {
    Type t;
    t.kind = Kind::Map;
    t.category = Category::Links;
    t.name = "Links";
    common<Links>(t);
    t.isZero = [](const void* p) { return as<Links>(p).empty(); };
    return t;
  }
};

}  // namespace detail

// ---- errors ----

extern const errors::Error ErrBadJSONAPIStructTag;        // "Bad jsonapi struct tag format"
extern const errors::Error ErrInvalidType;                // "Invalid type provided"
extern const errors::Error ErrInvalidTime;                // "Only numbers can be parsed as dates, unix timestamps"
extern const errors::Error ErrInvalidISO8601;             // "Only strings can be parsed as dates, ISO8601 timestamps"
extern const errors::Error ErrInvalidRFC3339;             // "Only strings can be parsed as dates, RFC3339 timestamps"
extern const errors::Error ErrUnknownFieldNumberType;     // "The struct field was not of a known number type"
extern const errors::Error ErrBadJSONAPIID;               // "id should be either string, int(8,16,32,64) or uint(8,16,32,64)"
extern const errors::Error ErrExpectedSlice;              // "models should be a struct pointer or slice of struct pointers"
extern const errors::Error ErrUnexpectedNil;              // "slice of struct pointers cannot contain nil"
extern const errors::Error ErrUnexpectedType;             // "no primary type annotation found on model"
extern const errors::Error ErrNoNonNilChoice;             // "no non-nil choice field was found in the specified struct"

// A JSON value that an optional field cannot take.
class ErrUnsupportedPtrType : public errors::ErrorImpl {
 public:
  ErrUnsupportedPtrType(json::Value rf, const Type& t, const Field& structField)
      : rf_(std::move(rf)), t_(t), structField_(structField) {}
  std::string Text() const override;
  std::string TypeName() const override { return "jsonapi.ErrUnsupportedPtrType"; }

 private:
  json::Value rf_;
  const Type& t_;
  const Field& structField_;
};

// ---- entry points ----

namespace detail {
errors::Error unmarshalPayload(std::string_view stream, const Type& t, void* record);
errors::Error unmarshalMany(std::string_view stream, const Type& t, const std::function<void*()>& next);
struct Model {
  const Type* type;  // of a record, or of a list of (references to) records
  const void* value;
};
errors::Result<std::unique_ptr<Payloader>> marshal(const Model& m);
errors::Error marshalWithoutIncluded(io::Writer& w, const Model& m);
template <class T>
Model model(const T* v) {
  return Model{&TypeOf<T>(), v};
}
}  // namespace detail

// Reads the first JSON value of stream as a one-resource document into
// *record (whose related records are filled from "included").
template <class T>
errors::Error UnmarshalPayload(std::string_view stream, T* record) {
  return detail::unmarshalPayload(stream, TypeOf<T>(), record);
}

// Reads the first JSON value of stream as a list document: one new T per
// resource object, in order.
template <class T>
errors::Result<std::vector<std::shared_ptr<T>>> UnmarshalManyPayload(std::string_view stream) {
  std::vector<std::shared_ptr<T>> out;
  auto err = detail::unmarshalMany(stream, TypeOf<T>(), [&]() -> void* { return out.emplace_back(std::make_shared<T>()).get(); });
  if (!err.ok()) return err;
  return out;
}

// The document of a record (a one-resource document) or of a list of
// references to records (a list document), with its included resources.
template <class T>
errors::Result<std::unique_ptr<Payloader>> Marshal(const T* model) {
  return detail::marshal(detail::model(model));
}

// The document without included resources, written to w as compact JSON and
// one newline. Nothing is written when building fails.
template <class T>
errors::Error MarshalPayloadWithoutIncluded(io::Writer& w, const T* model) {
  return detail::marshalWithoutIncluded(w, detail::model(model));
}

}  // namespace jsonapi
