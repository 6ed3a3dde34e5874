// The two other mappings the record tables drive: plain JSON by the "json"
// annotations, and the query values of an options record by the "url"
// annotations.
//
// Example:
//   auto page = jsonapi::DecodeJSON(body, &pagination);      // first value of a body
//   auto query = jsonapi::QueryValues(&listOptions);          // url::Values
//   if (!query.ok()) return query.error();
#pragma once

#include <string_view>

#include "lib/zve/jsonapi/record.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace jsonapi {

namespace detail {
errors::Result<json::Value> plainEncode(const Type& t, const void* v);
errors::Error plainDecode(const json::Value& v, const Type& t, void* dst);
errors::Result<url::Values> queryValues(const Type& t, const void* v);
}  // namespace detail

// v as plain JSON: a record's fields in declaration order under their
// "json" keys (the field's name without one; "-" leaves a field out;
// ",omitempty" leaves out false, 0, "", an absent reference and an empty
// list or map), base records' fields at the same level, maps in key order,
// times in RFC 3339 with their fraction.
template <class T>
errors::Result<json::Value> ToJSON(const T& v) {
  return detail::plainEncode(TypeOf<T>(), &v);
}

// Fills *out from plain JSON: members are matched to fields by key, or by
// a key that differs only in letter case; other members are ignored; null
// leaves a value as it is (and clears a reference or a list). A member of
// the wrong kind is an error ("json: cannot unmarshal string into field
// Pagination.current-page of type int"), reported once the rest is read.
template <class T>
errors::Error FromJSON(const json::Value& v, T* out) {
  return detail::plainDecode(v, TypeOf<T>(), out);
}

// FromJSON of the first JSON value of a byte stream.
template <class T>
errors::Error DecodeJSON(std::string_view stream, T* out) {
  auto v = json::ParseFirst(stream);
  if (!v.ok()) return v.error();
  return FromJSON(*v, out);
}

// A member of a JSON object by its key, or when the key is absent by a key
// that differs from it only in letter case (ASCII; of several, the last),
// as every reader here matches members; null when there is none or v is
// no object.
const json::Value* Member(const json::Value& v, std::string_view key);

// The query values of an options record (nullptr gives none): each field
// under its "url" name (the field's name without one; "-" leaves it out;
// ",omitempty" leaves out 0, false, "", an empty list, the zero time and an
// absent reference); base records' fields at the same level; a reference
// followed to its value (absent: the empty text); a list gives one value
// per element; numbers in decimal, flags as true and false, times in
// RFC 3339 to the second. Fails for a value that is not a record.
template <class T>
errors::Result<url::Values> QueryValues(const T* opts) {
  if (opts == nullptr) return url::Values();
  return detail::queryValues(TypeOf<T>(), opts);
}

}  // namespace jsonapi
