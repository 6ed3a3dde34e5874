// Plain JSON by "json" keys, and query values by "url" keys.
#include <charconv>

#include "lib/zve/jsonapi/internal.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace jsonapi::detail {

namespace {

// References are followed at most this deep, which only a cycle reaches.
constexpr int kMaxDepth = 1000;

// Emptiness by length for lists and maps, else the zero value.
bool emptyByLength(const Type& t, const void* v) {
  // A list held in an optional can be present yet have no elements: its isZero is false but its
  // len is 0, so it counts as empty here. Types without a len operation fall through to isZero.
  if ((t.kind == Kind::Slice || t.kind == Kind::Map) && t.len != nullptr) return t.len(v) == 0;
  return t.isZero(v);
}

// ",omitempty" of plain JSON: records and times are never empty.
bool emptyValue(const Type& t, const void* v) { return t.kind != Kind::Struct && emptyByLength(t, v); }

// Declared ahead because encodeFields and encode call each other.
errors::Result<json::Value> encode(const Type& t, const void* v, int depth);

// Appends the fields of one record to out, which the caller owns, so a base record's fields land
// in the same object as those of the record that embeds it. The first field that fails ends the
// walk and its error is passed up.
errors::Error encodeFields(const Type& t, const void* v, json::Value::Object& out, int depth) {
  for (const Field& f : t.fields) {
    const Type& F = f.type();
    if (f.embedded && f.tags.json.empty()) {
      // The depth is passed on unchanged, since a base adds no level to the JSON.
      if (auto err = encodeFields(F, f.at(v), out, depth); !err.ok()) return err;
      continue;
    }
    keyTag k = keyOf(f, f.tags.json);
    // Both tests come before encode, so a field that is left out is not followed and cannot cause
    // a depth error.
    if (k.skip || (k.omitEmpty && emptyValue(F, f.at(v)))) continue;
    auto e = encode(F, f.at(v), depth + 1);
    if (!e.ok()) return e.error();
    out.emplace_back(std::string(k.name), std::move(*e));
  }
  return nullptr;
}

// Turns the value at v, which must be of the type t describes, into a JSON value by recursion over
// kinds. Depth grows by one per field, element or followed reference. A record that refers to
// itself uses two levels per lap: the record sits at 0, 2, up to 1000, and the reference at 1001
// is refused.
errors::Result<json::Value> encode(const Type& t, const void* v, int depth) {
  if (depth > kMaxDepth) return text::Errorf("json: unsupported value: encountered a cycle via %s", t.name);
  switch (t.kind) {
    case Kind::Bool: return json::Value(t.getBool(v));
    case Kind::Int: case Kind::Int8: case Kind::Int16: case Kind::Int32: case Kind::Int64:
      return json::Value(static_cast<long long>(t.getInt(v)));
    case Kind::Uint: case Kind::Uint8: case Kind::Uint16: case Kind::Uint32: case Kind::Uint64: case Kind::Uintptr:
      return json::Value(static_cast<unsigned long long>(t.getUint(v)));
    case Kind::Float32: case Kind::Float64: return json::Value(t.getFloat(v));
    case Kind::String: return json::Value(t.getString(v));
    // The cast relies on the Interface kind being given to json::Value and to no other member
    // type.
    case Kind::Interface: return normalized(*static_cast<const json::Value*>(v));
    case Kind::Ptr: {
      const void* p = t.deref(v);
      // Only an absent reference becomes null; an optional that holds false or 0 is written as
      // that value.
      if (p == nullptr) return json::Value();
      return encode(t.elem(), p, depth + 1);
    }
    case Kind::Slice: {
      // For a plain vector isZero means no elements, so an empty one is written as null. An
      // optional vector is zero only when absent, so a present, empty one passes this test and
      // becomes an empty array.
      if (t.isZero(v)) return json::Value();
      json::Value::Array a;
      for (size_t i = 0; i < t.len(v); ++i) {
        auto e = encode(t.elem(), t.index(v, i), depth + 1);
        if (!e.ok()) return e.error();
        a.push_back(std::move(*e));
      }
      return json::Value(std::move(a));
    }
    case Kind::Map: {
      // Links and Nullable share the Map kind, so they must be told apart before the generic walk
      // over entries below.
      if (t.category == Category::Links) return linksToJSON(*static_cast<const Links*>(v));
      if (t.category == Category::Nullable) {
        // Unspecified is null; the other states become an object with one member whose key tells
        // them apart, so a held 5 gives {"true":5} in state 2. The held value is encoded in state
        // 1 as well, so nullValue must give a readable address there too.
        int state = t.nullState(v);
        if (state == 0) return json::Value();
        auto held = encode(t.elem(), t.nullValue(v), depth + 1);
        if (!held.ok()) return held.error();
        json::Value o = json::Value::MakeObject();
        o.set(state == 1 ? "false" : "true", std::move(*held));
        return o;
      }
      if (t.isZero(v)) return json::Value();
      json::Value::Object o;
      // The callback has no means to stop each, so the first error is kept here and the entries
      // after it are passed over.
      errors::Error failed;
      t.each(v, [&](const std::string& k, const void* e) {
        if (!failed.ok()) return;
        auto ev = encode(t.elem(), e, depth + 1);
        if (!ev.ok()) {
          failed = ev.error();
          return;
        }
        o.emplace_back(k, std::move(*ev));
      });
      if (!failed.ok()) return failed;
      return json::Value(std::move(o));
    }
    case Kind::Struct: {
      // A time has the Struct kind but no field table; without this branch it would come out as an
      // empty object.
      if (t.category == Category::Time)
        return json::Value(static_cast<const moment::Time*>(v)->Format(moment::kRFC3339Nano));
      json::Value::Object o;
      if (auto err = encodeFields(t, v, o, depth); !err.ok()) return err;
      return json::Value(std::move(o));
    }
  }
  return json::Value();
}

// Lists, maps and references carry no declared name, so error texts fall back to the name of their
// kind.
std::string typeName(const Type& t) {
  if (!t.name.empty()) return std::string(t.name);
  return std::string(KindName(t.kind));
}

// Walks a JSON value and a type description side by side and writes into the destination in place.
// A mismatch is noted in first and leaves that one value unset, while its siblings are still read.
// The object holds the error of a single run, so each plainDecode makes its own.
class plainDecoder {
 public:
  // The first type error; decoding goes on after it.
  errors::Error first;

  // The where text names the nearest record field, such as "Pagination.current-page", for error
  // messages. References, lists and maps hand it on unchanged, so a bad list element is reported
  // under the field that holds the list.
  void decode(const json::Value& v, const Type& t, void* dst, const std::string& where, int depth) {
    if (depth > kMaxDepth) return fail(v, t, where);
    // Null has to be handled before the switch, where a scalar would report it as a type error.
    // Holders that can be empty are reset by moving a newly made default over them; numbers,
    // texts, flags, records and times keep what they had.
    if (v.is_null()) {
      if (t.kind == Kind::Ptr || t.kind == Kind::Slice || t.kind == Kind::Map || t.kind == Kind::Interface) {
        auto fresh = t.make();
        t.moveFrom(dst, fresh.get());
      }
      return;
    }
    switch (t.kind) {
      case Kind::Bool:
        if (!v.is_bool()) return fail(v, t, where);
        t.setBool(dst, v.as_bool());
        return;
      case Kind::Int: case Kind::Int8: case Kind::Int16: case Kind::Int32: case Kind::Int64: {
        // The empty error only marks a value that is no number; its text is not used, because
        // failNumber composes the message.
        auto n = v.is_number() ? v.as_int64() : errors::Result<int64_t>(errors::New(""));
        // The range test must come before setInt, which narrows with a plain cast: 300 stored in
        // an int8 would turn into 44.
        if (!n.ok() || !fits(t, *n)) return failNumber(v, t, where);
        t.setInt(dst, *n);
        return;
      }
      case Kind::Uint: case Kind::Uint8: case Kind::Uint16: case Kind::Uint32: case Kind::Uint64: case Kind::Uintptr: {
        auto n = v.is_number() ? v.as_uint64() : errors::Result<uint64_t>(errors::New(""));
        // As with signed numbers, setUint would wrap silently: 256 in a uint8 would become 0.
        if (!n.ok() || !fitsUnsigned(t, *n)) return failNumber(v, t, where);
        t.setUint(dst, *n);
        return;
      }
      case Kind::Float32: case Kind::Float64: {
        auto d = v.is_number() ? v.as_double() : errors::Result<double>(errors::New(""));
        if (!d.ok()) return failNumber(v, t, where);
        t.setFloat(dst, *d);
        return;
      }
      case Kind::String:
        if (!v.is_string()) return fail(v, t, where);
        t.setString(dst, v.as_string());
        return;
      case Kind::Interface: *static_cast<json::Value*>(dst) = normalized(v); return;
      case Kind::Ptr: {
        // A value already referenced is filled in place, so its fields that the JSON does not
        // mention survive, and other holders of the same shared pointer see the change. An absent
        // one is created first and stays present even if its content then fails to decode.
        void* p = const_cast<void*>(t.deref(dst));
        decode(v, t.elem(), p != nullptr ? p : t.emplace(dst), where, depth + 1);
        return;
      }
      case Kind::Slice: {
        if (!v.is_array()) return fail(v, t, where);
        // Elements go into a separate list that replaces the old one at the end, so nothing is
        // merged with earlier elements. The clear call makes an optional list present, so that []
        // is kept apart from null.
        auto list = t.make();
        t.clear(list.get());
        // The address from append is used up before the next append, which may move the elements
        // of a vector.
        for (const auto& e : v.array()) decode(e, t.elem(), t.append(list.get()), where, depth + 1);
        t.moveFrom(dst, list.get());
        return;
      }
      case Kind::Map: {
        if (!v.is_object()) return fail(v, t, where);
        if (t.category == Category::Links) {
          auto& links = *static_cast<Links*>(dst);
          // Links are merged: an equal key is overwritten and other keys already there remain.
          for (const auto& [k, e] : v.object()) links[k] = normalized(e);
          return;
        }
        // In this mapping a Nullable accepts null, handled above, and no other JSON value.
        if (t.category == Category::Nullable) return fail(v, t, where);
        // insert resets the slot of a key, so an entry with an existing key is replaced, not
        // merged, while other entries stay.
        for (const auto& [k, e] : v.object()) decode(e, t.elem(), t.insert(dst, k), where, depth + 1);
        return;
      }
      case Kind::Struct: {
        if (t.category == Category::Time) {
          auto tm = v.is_string() ? moment::ParseRFC3339(v.as_string()) : errors::Result<moment::Time>(errors::New(""));
          if (!tm.ok()) return fail(v, t, where);
          *static_cast<moment::Time*>(dst) = *tm;
          return;
        }
        if (!v.is_object()) return fail(v, t, where);
        for (const auto& [k, e] : v.object()) {
          const Field* f = nullptr;
          // The whole table, bases included, is searched for the exact key before letter case is
          // ignored, so a near match cannot take the place of an exact one.
          void* slot = find(t, dst, k, false, f);
          if (slot == nullptr) slot = find(t, dst, k, true, f);
          if (slot == nullptr) continue;
          // The message shows the key as the input spells it, after the record's short name.
          decode(e, f->type(), slot, std::string(t.name) + "." + k, depth + 1);
        }
        return;
      }
    }
  }

 private:
  // The field for key k (exactly, or by letter case), through base records.
  void* find(const Type& t, void* rec, std::string_view k, bool fold, const Field*& out) {
    // Among a record's own fields an exact search returns at its first match, while a folded one
    // runs on and the last match wins. The result and out must change together, because the caller
    // decodes into the slot by the type of the field in out.
    void* found = nullptr;
    for (const Field& f : t.fields) {
      if (f.embedded && f.tags.json.empty()) {
        const Field* inner = nullptr;
        if (void* s = find(f.type(), f.at(rec), k, fold, inner)) found = s, out = inner;
        continue;
      }
      keyTag key = keyOf(f, f.tags.json);
      if (key.skip) continue;
      if (fold ? strings::EqualFoldASCII(key.name, k) : key.name == k) found = f.at(rec), out = &f;
      if (found != nullptr && !fold) return found;
    }
    return found;
  }
  // Int is the 32-bit platform integer, so 2147483648 is refused for it; the 64-bit kinds, spans
  // included, take the default branch.
  static bool fits(const Type& t, int64_t n) {
    switch (t.kind) {
      case Kind::Int8: return n >= INT8_MIN && n <= INT8_MAX;
      case Kind::Int16: return n >= INT16_MIN && n <= INT16_MAX;
      case Kind::Int: case Kind::Int32: return n >= INT32_MIN && n <= INT32_MAX;
      default: return true;
    }
  }
  static bool fitsUnsigned(const Type& t, uint64_t n) {
    switch (t.kind) {
      case Kind::Uint8: return n <= UINT8_MAX;
      case Kind::Uint16: return n <= UINT16_MAX;
      case Kind::Uint: case Kind::Uint32: return n <= UINT32_MAX;
      default: return true;
    }
  }
  // Keeps only the first error. The where text is empty when the mismatch lies outside any record
  // field, as for a top-level value.
  void fail(const json::Value& v, const Type& t, const std::string& where) {
    if (!first.ok()) return;
    first = where.empty() ? text::Errorf("json: cannot unmarshal %s into a value of type %s", json::KindName(v), typeName(t))
                          : text::Errorf("json: cannot unmarshal %s into field %s of type %s", json::KindName(v), where,
                                         typeName(t));
  }
  // Used where a number was wanted: a value of another kind gets the message of fail, and a number
  // that does not fit is quoted in the text.
  void failNumber(const json::Value& v, const Type& t, const std::string& where) {
    if (!first.ok()) return;
    if (!v.is_number()) return fail(v, t, where);
    first = where.empty() ? text::Errorf("json: cannot unmarshal number %s into a value of type %s", v.number_text(),
                                         typeName(t))
                          : text::Errorf("json: cannot unmarshal number %s into field %s of type %s", v.number_text(),
                                         where, typeName(t));
  }
};

// ---- query values ----

std::string queryText(const Type& t, const void* v) {
  switch (t.kind) {
    case Kind::Bool: return t.getBool(v) ? "true" : "false";
    case Kind::Int: case Kind::Int8: case Kind::Int16: case Kind::Int32: case Kind::Int64:
      return std::to_string(t.getInt(v));
    case Kind::Uint: case Kind::Uint8: case Kind::Uint16: case Kind::Uint32: case Kind::Uint64: case Kind::Uintptr:
      return std::to_string(t.getUint(v));
    case Kind::Float32: case Kind::Float64:
      // Going through the JSON writer gives floats the same text as in JSON; if it reports an
      // error, the text is empty.
      return json::Marshal(json::Value(t.getFloat(v))).value_or("");
    case Kind::String: return t.getString(v);
    case Kind::Ptr: {
      const void* p = t.deref(v);
      return p == nullptr ? std::string() : queryText(t.elem(), p);
    }
    case Kind::Struct:
      if (t.category == Category::Time) return static_cast<const moment::Time*>(v)->Format(moment::kRFC3339);
      return {};
    case Kind::Interface: return json::Marshal(*static_cast<const json::Value*>(v)).value_or("");
    // Lists and maps have no text of their own; queryFields splits a list field into elements
    // before it comes here.
    default: return {};
  }
}

// ",omitempty" of query values: the zero time is empty, records are not.
bool queryEmpty(const Type& t, const void* v) { return !t.isRecord() && emptyByLength(t, v); }

// Recurses into base records only and never follows a reference to a record, so it needs no depth
// limit.
void queryFields(const Type& t, const void* v, url::Values& out) {
  for (const Field& f : t.fields) {
    const Type& F = f.type();
    const void* fv = f.at(v);
    if (f.embedded && f.tags.url.empty()) {
      queryFields(F, fv, out);
      continue;
    }
    keyTag k = keyOf(f, f.tags.url);
    // An optional that holds false is not empty, since isZero asks only whether it is present, so
    // it is written even with ",omitempty".
    if (k.skip || (k.omitEmpty && queryEmpty(F, fv))) continue;
    const std::string name(k.name);
    if (F.kind == Kind::Slice) {
      // Repeats the name once per element, so an empty list adds nothing even without
      // ",omitempty".
      for (size_t i = 0; i < F.len(fv); ++i) out.Add(name, queryText(F.elem(), F.index(fv, i)));
      continue;
    }
    // Looking through references skips a record field whether or not its reference is set; times
    // are not records and are written.
    const Type& inner = stripPtr(F);
    if (inner.isRecord()) continue;  // records other than bases have no query form here
    out.Add(name, queryText(F, fv));
  }
}

}  // namespace

errors::Result<json::Value> plainEncode(const Type& t, const void* v) { return encode(t, v, 0); }

// On an error dst still holds the members that could be read, so a caller must not take it as
// unchanged.
errors::Error plainDecode(const json::Value& v, const Type& t, void* dst) {
  plainDecoder d;
  d.decode(v, t, dst, "", 0);
  return d.first;
}

errors::Result<url::Values> queryValues(const Type& t, const void* v) {
  const Type& r = stripPtr(t);
  // The null test comes before the record test, so an absent reference gives no values and no
  // error, whatever type it refers to.
  if (t.kind == Kind::Ptr) v = t.deref(v);
  if (v == nullptr) return url::Values();
  if (!r.isRecord()) return text::Errorf("query values need an options record, not %s", KindName(r.kind));
  url::Values out;
  queryFields(r, v, out);
  return out;
}

}  // namespace jsonapi::detail
