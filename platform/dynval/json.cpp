/*
 * Turns a value into a JSON tree by recursion and, for Marshal, writes that tree out as text. Each
 * level links a step for the child it enters to its caller's path, so an error can name the place
 * it arose; the first error ends the whole encoding.
 */
#include "platform/dynval/json.h"

#include "platform/dynval/convert_step.h"
#include "platform/text/format.h"

namespace dynval {

namespace {

using detail::PathStep;

errors::Error jsonError(const PathStep* path, const std::string& message) {
  return errors::New(detail::PathPrefix(path) + message);
}

errors::Result<json::Value> encode(const Value& v, const PathStep* path) {
  if (v.IsNil()) return jsonError(path, "the empty value cannot be encoded as JSON");
  // Looks at this level only; marks further down are met when the recursion reaches them.
  if (v.IsMarked()) return jsonError(path, "value has marks, so it cannot be encoded as JSON");
  if (!v.IsKnown()) return jsonError(path, "value must be known");
  // Comes before the switch, so a null of any type, even a capsule, becomes null.
  if (v.IsNull()) return json::Value();
  switch (v.type().kind()) {
    case TypeKind::Bool:
      return json::Value(v.True());
    case TypeKind::Number: {
      if (v.AsNumber().IsInf()) return jsonError(path, "an infinite number cannot be encoded as JSON");
      // Fails for a number too large to write without an exponent, such as 1e10001.
      auto s = v.AsNumber().ToString();
      if (!s.ok()) return jsonError(path, s.error().Text());
      return json::Value::Number(std::move(*s));
    }
    case TypeKind::String:
      return json::Value(v.AsString());
    case TypeKind::List:
    case TypeKind::Set:
    case TypeKind::Tuple: {
      json::Value arr = json::Value::MakeArray();
      const auto& elems = v.AsValues();
      for (size_t i = 0; i < elems.size(); ++i) {
        // Lives on the stack and points to the caller's step, which is enough because the path is
        // read only while the recursion runs.
        PathStep step{path, PathStep::Kind::Index, static_cast<int64_t>(i), {}};
        auto e = encode(elems[i], &step);
        if (!e.ok()) return e;
        arr.push_back(std::move(*e));
      }
      return arr;
    }
    case TypeKind::Map:
    case TypeKind::Object: {
      // Keys come in byte order already.
      json::Value obj = json::Value::MakeObject();
      // Affects error text only: a map gives "element", an object "attribute".
      const auto kind = v.type().IsMap() ? PathStep::Kind::Key : PathStep::Kind::Attr;
      for (const auto& [k, e] : v.AsValueMap()) {
        PathStep step{path, kind, 0, k};
        auto j = encode(e, &step);
        if (!j.ok()) return j;
        obj.set(k, std::move(*j));
      }
      return obj;
    }
    default:
      return jsonError(path, "a value of type " + v.type().FriendlyName() + " cannot be encoded as JSON");
  }
}

}  // namespace

errors::Result<json::Value> ToJSON(const Value& v) { return encode(v, nullptr); }

errors::Result<std::string> Marshal(const Value& v) {
  auto j = ToJSON(v);
  if (!j.ok()) return j.error();
  return json::Marshal(*j);
}

}  // namespace dynval
