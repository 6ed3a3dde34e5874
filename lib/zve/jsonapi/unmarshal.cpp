// Reading JSON:API answers into records.
//
// Related resources are filled from the document's "included" resources.
// Included resources may name each other in a cycle: a related resource
// that is already being decoded on the current path, or one more than
// kMaxRelationDepth relation levels down, is filled from its resource
// identifier only, as if it were not included. So every decode ends, and
// the native stack stays bounded.
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "lib/zve/jsonapi/internal.h"
#include "platform/text/format.h"

namespace jsonapi::detail {

namespace {

constexpr size_t kMaxRelationDepth = 64;
// Nested attribute records are bounded the same way.
constexpr size_t kMaxNestedDepth = 64;

// Raised where a value cannot be stored into its field; the record being
// decoded turns it into notRepresentation.
const errors::Error errGuard = errors::New("jsonapi: value does not fit its field");

using includedIndex = std::map<std::string, const Node*, std::less<>>;

// The key is "type,id", for example "stacks,s1". The included index and the path set both use it,
// so a change here must serve both lookups.
std::string nodeKey(const Node& n) {
  std::string k;
  k.reserve(n.Type.size() + n.ID.size() + 1);
  k += n.Type;
  k += ',';
  k += n.ID;
  return k;
}

// Saturating conversions of a cut-toward-zero double.
template <class I>
I saturate(double d) {
  // 4.7 becomes 4 and -4.7 becomes -4. NaN gives 0, because converting it to an integer is
  // undefined.
  d = std::trunc(d);
  if (std::isnan(d)) return 0;
  // min() is zero or a negative power of two and so exact as a double. For unsigned types this
  // line turns all negative numbers into 0.
  if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  // max() as a double may round up past max(): compare with >=.
  if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  // Only values inside the range get here. The cast would be undefined for others, so both limit
  // checks must come first.
  return static_cast<I>(d);
}

// Stores the number d into a value of numeric type t (the numeric rules).
errors::Error storeNumber(double d, const Type& t, void* dst) {
  // Each kind has its own range rule. Int and Uint are treated as 32 bits wide whatever the
  // platform, so 3e9 stored into an Int becomes 2147483647.
  switch (t.kind) {
    case Kind::Int: case Kind::Int8: case Kind::Int16: case Kind::Int32:
      // For an Int8 field, 300 passes the 32-bit clamp unchanged and its low eight bits store 44;
      // the clamp is not to the field's own width.
      t.setInt(dst, saturate<int32_t>(d));  // the setter keeps the low bits
      return nullptr;
    case Kind::Int64: t.setInt(dst, saturate<int64_t>(d)); return nullptr;
    case Kind::Uint: case Kind::Uint32: t.setUint(dst, saturate<uint32_t>(d)); return nullptr;
    case Kind::Uint8: case Kind::Uint16:
      // The small unsigned kinds go through int32_t, not uint32_t. So -1 reaches the setter as
      // 4294967295, where the Uint32 case would have clamped it to 0.
      t.setUint(dst, static_cast<uint64_t>(static_cast<uint32_t>(saturate<int32_t>(d))));
      return nullptr;
    case Kind::Uint64: t.setUint(dst, saturate<uint64_t>(d)); return nullptr;
    case Kind::Float32: {
      // Numbers beyond float's range become infinities here, before any narrowing to float. NaN
      // fails both comparisons and passes through as it is.
      constexpr double kMax = std::numeric_limits<float>::max();
      double c = d > kMax ? std::numeric_limits<double>::infinity() : d < -kMax ? -std::numeric_limits<double>::infinity() : d;
      t.setFloat(dst, c);
      return nullptr;
    }
    case Kind::Float64: t.setFloat(dst, d); return nullptr;
    default: return ErrUnknownFieldNumberType;
  }
}

// Must agree with the cases of storeNumber: Uintptr counts as an integer kind but has no case
// there, so it is excluded here.
bool isNumeric(const Type& t) { return (t.isInteger() && t.kind != Kind::Uintptr) || t.kind == Kind::Float32 || t.kind == Kind::Float64; }

// A decimal floating-point text ("42", "4.7", "+1e3").
std::optional<double> parseFloat(std::string_view s) {
  // from_chars does not accept a leading plus sign, so one is dropped first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double d = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text has to be consumed: "42x" is refused, as are an empty text and a number out of
  // double's range such as "1e999".
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return d;
}

// Holds the state of one payload's decoding. Control recurses from unmarshalNode through node into
// relation or attribute, and from there through related or nested back into unmarshalNode. The
// path, the depth counters and the index pointer change on the way down and are restored on the
// way up, on failure too, so one decoder can serve a list of primary resources. It borrows the
// index and the nodes behind it, which must outlive it, and it has no locking.
class decoder {
 public:
  explicit decoder(const includedIndex* included) : included_(included) {}

  // Decodes a primary resource object, which counts as being on the path.
  errors::Error top(const Node* data, const Type& t, void* record) {
    // Without a resource there is no key to put on the path. The node step decides whether a
    // missing resource is an error for this record type.
    if (data == nullptr) return unmarshalNode(data, t, record);
    std::string key = nodeKey(*data);
    path_.insert(key);
    auto err = unmarshalNode(data, t, record);
    path_.erase(key);
    return err;
  }

  // Decodes one resource object into a record of type t.
  errors::Error unmarshalNode(const Node* data, const Type& t, void* record) {
    auto err = node(data, t, record);
    // Done at every record level, so the error names the innermost record that was being decoded.
    // The outer levels then see an ordinary error and pass it on unchanged.
    if (err == errGuard) return notRepresentation(t);
    return err;
  }

 private:
  errors::Error node(const Node* data, const Type& t, void* record);
  errors::Error relation(const Node& data, const Field& f, const std::vector<std::string_view>& parts,
                         const std::map<std::string_view, const Type*>& poly, void* dst);
  errors::Error element(const Node& r, bool polymorphic, const std::map<std::string, structFieldIndex>& mapping,
                        const Type& elemType, void* dst);
  errors::Error related(const Node& r, const Type& t, void* record);
  errors::Error attribute(const json::Value& v, const std::vector<std::string_view>& parts, const Field& sf,
                          const Type& F, void* dst);
  errors::Error timeAttr(const json::Value& v, const std::vector<std::string_view>& parts, const Type& F, void* dst);
  errors::Error nested(const json::Value& v, const Type& record, void* dst);
  errors::Error pointer(const json::Value& v, const Field& sf, const Type& F, void* dst);
  errors::Error primary(const Node& data, const std::vector<std::string_view>& parts, const Type& F, void* dst);

  // A record type's annotations, split once per decode.
  struct recordTags {
    std::vector<std::vector<std::string_view>> parts;  // per field; empty without annotation
    std::map<std::string_view, const Type*> poly;      // polymorphic relationship key to field type
    bool annotated = false;
    errors::Error err;
  };
  const recordTags& tagsOf(const Type& t);

  // Null while a nested attribute record is being decoded.
  const includedIndex* included_;
  // Must stay a container with stable references: node keeps a reference to its entry while deeper
  // records add theirs.
  std::map<const Type*, recordTags> tags_;
  std::set<std::string, std::less<>> path_;  // keys of the related resources being decoded
  // Relation levels open on the current path. nestedDepth_ counts nested attribute records
  // separately, so each kind has its own limit.
  size_t depth_ = 0;
  size_t nestedDepth_ = 0;
};

const decoder::recordTags& decoder::tagsOf(const Type& t) {
  auto [it, fresh] = tags_.try_emplace(&t);
  recordTags& r = it->second;
  // A repeated call returns the stored result, a stored annotation error included.
  if (!fresh) return r;
  r.parts.resize(t.fields.size());
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const Field& f = t.fields[i];
    if (f.tags.jsonapi.empty()) continue;
    auto parts = getStructTags(f);
    if (!parts.ok()) {
      r.err = parts.error();
      return r;
    }
    r.parts[i] = std::move(*parts);
    r.annotated = true;
    // Collected before any field is decoded, so relation can consult the map even when the
    // polymorphic field is declared after the plain one.
    if (r.parts[i][0] == "polyrelation") r.poly[r.parts[i][1]] = &f.type();
  }
  return r;
}

errors::Error decoder::node(const Node* data, const Type& t, void* record) {
  if (!t.isRecord()) return errGuard;
  // First pass (once per record type): the annotations, and the
  // polymorphic relationship keys.
  const recordTags& rt = tagsOf(t);
  if (!rt.err.ok()) return rt.err;
  const auto& tags = rt.parts;
  const auto& poly = rt.poly;
  // A record without annotations has nothing to fill, so a missing resource is accepted for it.
  // With annotations it is an error.
  if (data == nullptr) return rt.annotated ? errGuard : errors::Error();

  // Second pass: the fields in declaration order.
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const auto& parts = tags[i];
    if (parts.empty()) continue;
    const Field& f = t.fields[i];
    const Type& F = f.type();
    void* dst = f.at(record);
    std::string_view kind = parts[0];
    errors::Error err;
    if (kind == "primary") {
      err = primary(*data, parts, F, dst);
    } else if (kind == "client-id") {
      if (data->ClientID.empty()) continue;
      // Stricter than an ordinary text attribute: the type's name is checked as well as its kind.
      if (F.kind != Kind::String || F.name != "string") return errGuard;
      F.setString(dst, data->ClientID);
    } else if (kind == "attr") {
      auto a = data->Attributes.find(parts[1]);
      // A missing attribute and a null one are treated alike: the field keeps the value it had
      // before the decode.
      if (a == data->Attributes.end() || a->second.is_null()) continue;
      err = attribute(a->second, parts, f, F, dst);
    } else if (kind == "relation" || kind == "polyrelation") {
      auto r = data->Relationships.find(parts[1]);
      if (r == data->Relationships.end() || r->second.is_null()) continue;
      err = relation(*data, f, parts, poly, dst);
    } else if (kind == "links") {
      if (!data->Links) continue;
      if (F.category == Category::Links) {
        Links out;
        for (const auto& [name, v] : *data->Links) {
          // std::get throws if the variant holds its other alternative, so links have to arrive
          // here as raw JSON values.
          const json::Value& j = std::get<json::Value>(v);
          // A link that is not an object, such as a plain URL text, is kept as its JSON value. An
          // object becomes a Link, from which only a text "href" and an object "meta" are taken.
          if (!j.is_object()) {
            out.emplace(name, j);
            continue;
          }
          Link link;
          if (const json::Value* h = j.find("href"); h != nullptr && h->is_string()) link.Href = h->as_string();
          if (const json::Value* m = j.find("meta"); m != nullptr && m->is_object()) {
            for (const auto& [k, e] : m->object()) link.Meta[k] = e;
          }
          out.emplace(name, std::move(link));
        }
        *static_cast<Links*>(dst) = std::move(out);
      } else if (F.kind == Kind::Map && F.elem().category == Category::Dynamic) {
        // The map is emptied first, so names from an earlier decode do not survive. The Links
        // branch gets the same effect by replacing the whole value.
        F.clear(dst);
        for (const auto& [name, v] : *data->Links) {
          *static_cast<json::Value*>(F.insert(dst, name)) = std::get<json::Value>(v);
        }
      } else {
        return errGuard;
      }
    } else {
      return text::Errorf("Unsupported jsonapi tag annotation, %s", kind);
    }
    // Stops at the first error. Fields before this one stay filled, so after a failure the record
    // may be partly written.
    if (!err.ok()) return err;
  }
  return nullptr;
}

errors::Error decoder::primary(const Node& data, const std::vector<std::string_view>& parts, const Type& F,
                               void* dst) {
  // The type is checked before the ID, so a resource of the wrong type is refused even when it has
  // no ID.
  if (data.Type != parts[1])
    return text::Errorf("Trying to Unmarshal an object of type %q, but %q does not match", data.Type, parts[1]);
  // An empty ID is not an error; the field keeps its value.
  if (data.ID.empty()) return nullptr;
  const Type& target = F.kind == Kind::Ptr ? F.elem() : F;
  if (target.kind == Kind::String) {
    target.setString(F.kind == Kind::Ptr ? F.emplace(dst) : dst, data.ID);
    return nullptr;
  }
  auto d = parseFloat(data.ID);
  // An ID for a numeric field must read as a number: "42" stores 42, while "abc" ends here. Both
  // checks come before emplace, so a refused ID does not allocate an optional field.
  if (!d || !isNumeric(target)) return ErrBadJSONAPIID;
  return storeNumber(*d, target, F.kind == Kind::Ptr ? F.emplace(dst) : dst);
}

errors::Error decoder::relation(const Node& data, const Field& f, const std::vector<std::string_view>& parts,
                                const std::map<std::string_view, const Type*>& poly, void* dst) {
  const Type& F = f.type();
  // The result of find is used unchecked because node has already made sure that the key is
  // present.
  const json::Value& value = data.Relationships.find(parts[1])->second;
  bool polymorphic = parts[0] == "polyrelation";
  std::map<std::string, structFieldIndex> mapping;
  if (polymorphic) mapping = choiceStructMapping(F);

  if (F.kind == Kind::Slice) {
    // To-many: a new list, also when empty.
    const Type& E = F.elem();
    if (E.kind != Kind::Ptr || !E.elem().isRecord()) return errGuard;
    // The list is built aside and moved in at the end, so an element that fails leaves the field's
    // former list in place.
    auto list = F.make();
    F.clear(list.get());
    for (const auto& r : readRelationshipManyData(value)) {
      if (r == nullptr) return errGuard;
      void* slot = F.append(list.get());
      if (auto err = element(*r, polymorphic, mapping, E, slot); !err.ok()) return err;
    }
    F.moveFrom(dst, list.get());
    return nullptr;
  }

  auto one = readRelationshipOne(value);
  if (!one.ok()) return text::Errorf("Could not unmarshal json: %w", one.error());
  // A to-one relationship with null data leaves the field as it was; it does not reset the
  // reference.
  if (one->Data == nullptr) return nullptr;
  // A plain and a polymorphic field may share one relationship key. The test compares field types,
  // so the plain field is skipped only when its type differs from the polymorphic one. To-many
  // fields have returned above and are not subject to it.
  if (auto p = poly.find(parts[1]); p != poly.end() && p->second != &F) return nullptr;  // the polymorphic field takes it
  if (F.kind != Kind::Ptr || !F.elem().isRecord()) return errGuard;
  auto fresh = F.make();
  if (auto err = element(*one->Data, polymorphic, mapping, F, fresh.get()); !err.ok()) return err;
  F.moveFrom(dst, fresh.get());
  return nullptr;
}

// Fills *dst, a reference of type elemType, for the related resource r.
errors::Error decoder::element(const Node& r, bool polymorphic,
                               const std::map<std::string, structFieldIndex>& mapping, const Type& elemType,
                               void* dst) {
  // The reference gets a record before the resource type is looked up, so an unknown type in a
  // polymorphic relation yields a non-null choice record with no member set.
  void* record = elemType.emplace(dst);
  const Type& R = elemType.elem();
  if (!polymorphic) return related(r, R, record);
  auto m = mapping.find(r.Type);
  if (m == mapping.end()) return nullptr;  // an empty choice record
  // Only the member matching the resource type is created. For a Target that is either Workspace
  // or Project, and the related resource is decoded into that member, not into the choice record.
  const Field& member = R.fields[m->second.FieldNum];
  const Type& M = member.type();
  return related(r, *m->second.Type, M.emplace(member.at(record)));
}

// Decodes the full node of the related resource r into a record of type t.
errors::Error decoder::related(const Node& r, const Type& t, void* record) {
  // The primary resource's relations arrive with depth_ 0, so levels 1 to 64 are decoded in full
  // and level 65 finds depth_ at 64. The bare node built here has no relationships, which ends the
  // recursion.
  if (depth_ >= kMaxRelationDepth) {
    Node id;
    id.Type = r.Type;
    id.ID = r.ID;
    return unmarshalNode(&id, t, record);
  }
  std::string key = nodeKey(r);
  // Remembered before the insert below. If stack s1 names configuration c1 and c1 names s1, the
  // inner s1 is found on the path and decoded from the identifier in c1's relationship.
  const bool onPath = path_.contains(key);
  const Node* full = &r;
  if (included_ != nullptr && !onPath) {
    // A resource missing from the index is no error: the identifier itself is decoded, which fills
    // at least the ID.
    if (auto it = included_->find(key); it != included_->end()) full = it->second;
  }
  if (!onPath) path_.insert(key);
  ++depth_;
  auto err = unmarshalNode(full, t, record);
  --depth_;
  // Only the call that added the key removes it. Otherwise the inner s1 would take the outer one
  // off the path, and a later relation could descend into it again.
  if (!onPath) path_.erase(key);
  return err;
}

// The order of the steps matters. Times, text lists and record lists must be caught before the
// general pointer and kind rules, which would refuse them.
errors::Error decoder::attribute(const json::Value& v, const std::vector<std::string_view>& parts, const Field& sf,
                                 const Type& F, void* dst) {
  // 1. The three-state holder: the value by the rules of its T.
  if (F.category == Category::Nullable) {
    const Type& T = F.elem();
    auto held = T.make();
    // Runs all the steps again for the held type. The holder is marked as set only after this
    // succeeds, so a bad value leaves it unchanged.
    if (auto err = attribute(v, parts, sf, T, held.get()); !err.ok()) return err;
    T.moveFrom(F.nullSet(dst), held.get());
    return nullptr;
  }
  // 2. A list of plain texts.
  if (F.kind == Kind::Slice && F.elem().kind == Kind::String && F.elem().name == "string") {
    auto list = F.make();
    F.clear(list.get());
    if (v.is_array()) {
      for (const auto& e : v.array()) {
        if (!e.is_string()) return errGuard;
        *static_cast<std::string*>(F.append(list.get())) = e.as_string();
      }
    } else if (!((v.is_string() && v.as_string().empty()) || (v.is_object() && v.object().empty()))) {
      return errGuard;
    }
    F.moveFrom(dst, list.get());
    return nullptr;
  }
  // 3. Times.
  if (F.category == Category::Time || (F.kind == Kind::Ptr && F.elem().category == Category::Time))
    return timeAttr(v, parts, F, dst);
  // 4. A dynamic value.
  if (F.category == Category::Dynamic) {
    *static_cast<json::Value*>(dst) = normalized(v);
    return nullptr;
  }
  // 5. A record held by value.
  if (F.isRecord()) return nested(v, F, dst);
  // 6, 7. Lists of records, by value or by reference: failed elements are left out.
  if (F.kind == Kind::Slice && (F.elem().isRecord() || (F.elem().kind == Kind::Ptr && F.elem().elem().isRecord()))) {
    if (!v.is_array()) return errGuard;
    const Type& E = F.elem();
    const Type& R = E.isRecord() ? E : E.elem();
    auto list = F.make();
    F.clear(list.get());
    for (const auto& e : v.array()) {
      auto rec = R.make();
      // Decoding comes before append, so a failed element leaves no empty slot. For Repos,
      // [{"identifier":"a"}, 5, null] gives two elements: the number is left out and the null
      // becomes an unfilled record.
      if (!nested(e, R, rec.get()).ok()) continue;
      void* slot = F.append(list.get());
      R.moveFrom(E.isRecord() ? slot : E.emplace(slot), rec.get());
    }
    F.moveFrom(dst, list.get());
    return nullptr;
  }
  // 8. Numbers.
  if (v.is_number()) {
    const Type& target = F.kind == Kind::Ptr ? F.elem() : F;
    if (!isNumeric(target)) return ErrUnknownFieldNumberType;
    auto d = v.as_double();
    if (!d.ok()) return d.error();
    return storeNumber(*d, target, F.kind == Kind::Ptr ? F.emplace(dst) : dst);
  }
  // 9. Optional values.
  if (F.kind == Kind::Ptr) return pointer(v, sf, F, dst);
  // 10. The same kind.
  switch (v.kind()) {
    case json::Value::Kind::String:
      // Leaving the switch by break means ErrInvalidType. Only the kind is compared, so text types
      // such as StackStatus are accepted.
      if (F.kind != Kind::String) break;
      F.setString(dst, v.as_string());
      return nullptr;
    case json::Value::Kind::Bool:
      if (F.kind != Kind::Bool) break;
      F.setBool(dst, v.as_bool());
      return nullptr;
    case json::Value::Kind::Array: {
      if (F.kind != Kind::Slice) break;
      // Typed lists were handled in the earlier steps. Of the remaining lists, only those of
      // dynamic values can take an array.
      if (F.elem().category != Category::Dynamic) return errGuard;
      auto list = F.make();
      F.clear(list.get());
      for (const auto& e : v.array()) *static_cast<json::Value*>(F.append(list.get())) = normalized(e);
      F.moveFrom(dst, list.get());
      return nullptr;
    }
    case json::Value::Kind::Object: {
      if (F.kind != Kind::Map) break;
      if (F.category != Category::Plain || F.elem().category != Category::Dynamic) return errGuard;
      auto map = F.make();
      for (const auto& [k, e] : v.object()) *static_cast<json::Value*>(F.insert(map.get(), k)) = normalized(e);
      F.moveFrom(dst, map.get());
      return nullptr;
    }
    default: break;
  }
  // 11.
  return ErrInvalidType;
}

errors::Error decoder::timeAttr(const json::Value& v, const std::vector<std::string_view>& parts, const Type& F,
                                void* dst) {
  moment::Time t;
  // If both options are present, iso8601 wins. With neither, the value must be a number of
  // seconds.
  if (hasOption(parts, "iso8601")) {
    if (!v.is_string()) return ErrInvalidISO8601;
    auto r = moment::ParseISO8601(v.as_string());
    if (!r.ok()) return ErrInvalidISO8601;
    t = *r;
  } else if (hasOption(parts, "rfc3339")) {
    if (!v.is_string()) return ErrInvalidRFC3339;
    auto r = moment::ParseRFC3339(v.as_string());
    if (!r.ok()) return ErrInvalidRFC3339;
    t = *r;
  } else {
    if (!v.is_number()) return ErrInvalidTime;
    auto d = v.as_double();
    if (!d.ok()) return d.error();
    // The fraction is dropped: 1700000000.9 becomes 1700000000. Numbers outside int64_t are
    // clamped.
    t = moment::Time::Unix(saturate<int64_t>(*d), 0);
  }
  // Reached only with a valid time, so an optional field is not created for a value that failed to
  // parse.
  void* slot = F.kind == Kind::Ptr ? F.emplace(dst) : dst;
  *static_cast<moment::Time*>(slot) = t;
  return nullptr;
}

// A nested record: v's members are the attributes of a resource object
// without type, id or relationships.
errors::Error decoder::nested(const json::Value& v, const Type& record, void* dst) {
  if (!v.is_object()) {
    if (v.is_null()) {
      // A null element of a list of nested records: a record with nothing
      // filled, kept in its place.
      auto fresh = record.make();
      record.moveFrom(dst, fresh.get());
      return nullptr;
    }
    return text::Errorf("json: cannot unmarshal %s into an attributes object", v.is_array() ? "array" : v.is_string() ? "string" : v.is_bool() ? "bool" : "number");
  }
  // Unlike relations, which fall back to the identifier, nesting that is too deep is an error.
  // Inside a list of records it only drops the element concerned.
  if (nestedDepth_ >= kMaxNestedDepth) return errGuard;
  Node n;
  // The temporary node has an empty type, so a nested record with a primary annotation that names
  // a type fails the check in primary.
  for (const auto& [k, e] : v.object()) n.Attributes[k] = e;
  auto fresh = record.make();
  // Without the included index, which only serves relations.
  const includedIndex* included = included_;
  included_ = nullptr;
  ++nestedDepth_;
  auto err = unmarshalNode(&n, record, fresh.get());
  --nestedDepth_;
  // Restored before the error is looked at. List decoding carries on after a failed element, and
  // later relations still need the index.
  included_ = included;
  if (!err.ok()) return err;
  record.moveFrom(dst, fresh.get());
  return nullptr;
}

// Handles optional text, bool and record. Optional times and numbers have been taken by earlier
// steps of attribute.
errors::Error decoder::pointer(const json::Value& v, const Field& sf, const Type& F, void* dst) {
  const Type& P = F.elem();
  auto unsupported = [&] { return errors::Error(std::make_shared<ErrUnsupportedPtrType>(v, F, sf)); };
  // The name test limits this to plain strings; an optional of another text type ends as
  // unsupported.
  if (v.is_string() && P.kind == Kind::String && P.name == "string") {
    P.setString(F.emplace(dst), v.as_string());
    return nullptr;
  }
  if (v.is_bool() && P.kind == Kind::Bool) {
    P.setBool(F.emplace(dst), v.as_bool());
    return nullptr;
  }
  if (v.is_object() && P.isRecord()) {
    auto rec = P.make();
    // The cause inside the record is replaced by the unsupported-pointer error, which carries the
    // value, the field and its type.
    if (!nested(v, P, rec.get()).ok()) return unsupported();
    P.moveFrom(F.emplace(dst), rec.get());
    return nullptr;
  }
  return unsupported();
}

// The index holds raw pointers into the payload's nodes, so the payload must live as long as the
// index is used.
includedIndex indexOf(const std::vector<std::shared_ptr<Node>>& included) {
  includedIndex index;
  for (const auto& n : included) {
    if (n != nullptr) index[nodeKey(*n)] = n.get();  // the later of two wins
  }
  return index;
}

}  // namespace

errors::Error unmarshalPayload(std::string_view stream, const Type& t, void* record) {
  auto doc = json::ParseFirst(stream);
  if (!doc.ok()) return doc.error();
  auto payload = readOnePayload(std::move(*doc));
  if (!payload.ok()) return payload.error();
  // Payload, index and decoder depend on each other in that order. The records are filled before
  // the payload goes away at the end of this function.
  includedIndex index = indexOf(payload->Included);
  return decoder(&index).top(payload->Data.get(), t, record);
}

errors::Error unmarshalMany(std::string_view stream, const Type& t, const std::function<void*()>& next) {
  auto doc = json::ParseFirst(stream);
  if (!doc.ok()) return doc.error();
  auto payload = readManyPayload(std::move(*doc));
  if (!payload.ok()) return payload.error();
  includedIndex index = indexOf(payload->Included);
  // One decoder serves the whole list, so annotations are split once per record type and not once
  // per resource.
  decoder d(&index);
  for (const auto& n : payload->Data) {
    // next is called once per resource, just before its decode, and has to return a record of type
    // t that stays valid during it. After an error the caller holds the finished records and the
    // one that failed, possibly partly filled.
    if (auto err = d.top(n.get(), t, next()); !err.ok()) return err;
  }
  return nullptr;
}

}  // namespace jsonapi::detail
