/*
 * Copies a value into a C++ variable once one shared check has found it present, unmarked, known,
 * non-null and of the exact type; a null list of strings is the one exception. A target is written
 * last, after everything that can be refused.
 */
#include "platform/dynval/native.h"

#include "platform/text/format.h"

namespace dynval {

namespace {

// Why v cannot be stored as a value of type t; none when it can.
errors::Error unsuitable(const Value& v, const Type& t) {
  // The order picks the message: a null or unknown value of the wrong type is reported as null or
  // unknown, not by its type.
  if (v.IsNil()) return errors::New("value must not be the empty value");
  if (v.IsMarked()) return errors::New("value has marks, so it cannot be stored in a native value");
  if (!v.IsKnown()) return errors::New("value must be known");
  if (v.IsNull()) return errors::New("null value is not allowed");
  if (!v.type().Equals(t)) return errors::New(t.FriendlyName() + " required");
  return nullptr;
}

}  // namespace

errors::Error detail::NoImpliedType(const std::type_info& native) {
  return errors::New(text::Sprintf("no dynamic type is implied by the native type %s", text::detail::demangle(native.name())));
}

errors::Error detail::StoreString(const Value& v, std::string* out) {
  if (auto err = unsuitable(v, StringType()); !err.ok()) return err;
  *out = v.AsString();
  return nullptr;
}

errors::Error detail::StoreBool(const Value& v, bool* out) {
  if (auto err = unsuitable(v, BoolType()); !err.ok()) return err;
  *out = v.True();
  return nullptr;
}

errors::Error detail::StoreStrings(const Value& v, std::vector<std::string>* out) {
  // The empty value and marked ones are kept out of this shortcut so the check below can refuse
  // them.
  if (!v.IsNil() && !v.IsMarked() && v.IsNull() && v.type().Equals(ListType(StringType()))) {
    out->clear();
    return nullptr;
  }
  if (auto err = unsuitable(v, ListType(StringType())); !err.ok()) return err;
  // Filled aside, so a bad element leaves out as it was.
  std::vector<std::string> strings;
  strings.reserve(v.AsValues().size());
  for (const Value& e : v.AsValues()) {
    std::string s;
    if (auto err = StoreString(e, &s); !err.ok()) return err;
    strings.push_back(std::move(s));
  }
  *out = std::move(strings);
  return nullptr;
}

}  // namespace dynval
