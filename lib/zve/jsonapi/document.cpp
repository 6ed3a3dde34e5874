// The document records as JSON, the annotation grammar, choice records and
// the codec's fixed errors.
#include <algorithm>

#include "lib/zve/jsonapi/internal.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace jsonapi {

// Of these fixed errors, getStructTags gives ErrBadJSONAPIStructTag, jsonapiTypeOfModel
// ErrUnexpectedType and selectChoiceTypeStructField ErrNoNonNilChoice.
const errors::Error ErrBadJSONAPIStructTag = errors::New("Bad jsonapi struct tag format");
const errors::Error ErrInvalidType = errors::New("Invalid type provided");
const errors::Error ErrInvalidTime = errors::New("Only numbers can be parsed as dates, unix timestamps");
const errors::Error ErrInvalidISO8601 = errors::New("Only strings can be parsed as dates, ISO8601 timestamps");
const errors::Error ErrInvalidRFC3339 = errors::New("Only strings can be parsed as dates, RFC3339 timestamps");
const errors::Error ErrUnknownFieldNumberType = errors::New("The struct field was not of a known number type");
const errors::Error ErrBadJSONAPIID =
    errors::New("id should be either string, int(8,16,32,64) or uint(8,16,32,64)");
const errors::Error ErrExpectedSlice = errors::New("models should be a struct pointer or slice of struct pointers");
const errors::Error ErrUnexpectedNil = errors::New("slice of struct pointers cannot contain nil");
const errors::Error ErrUnexpectedType = errors::New("no primary type annotation found on model");
const errors::Error ErrNoNonNilChoice = errors::New("no non-nil choice field was found in the specified struct");
const errors::Error ErrValueIsNull = errors::New("value is null");
const errors::Error ErrValueNotSpecified = errors::New("value is not specified");

// The enumerator's number is the index into the table, so kNames must keep the order of Kind and
// have an entry for each of its values.
std::string_view KindName(Kind k) {
  static constexpr std::string_view kNames[] = {
      "bool",   "int",    "int8",    "int16",   "int32", "int64", "uint",  "uint8", "uint16", "uint32",
      "uint64", "uintptr", "float32", "float64", "string", "slice", "map", "ptr",   "struct", "interface",
  };
  return kNames[static_cast<size_t>(k)];
}

namespace {

// The plain text form of a JSON value in error texts; lists and objects
// more than kMaxShown levels down are shown as "...".
constexpr int kMaxShown = 100;
// Appends to out and recurses one level per list or object; the depth limit bounds that recursion,
// while scalars are shown at any depth. For example {"b":[true,"x"],"a":null} becomes map[a:<nil>
// b:[true x]].
void plainForm(std::string& out, const json::Value& v, int depth = 0) {
  if (depth > kMaxShown && (v.is_array() || v.is_object())) {
    out += "...";
    return;
  }
  switch (v.kind()) {
    case json::Value::Kind::Null: out += "<nil>"; break;
    case json::Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case json::Value::Kind::Number: {
      // Going through a double gives equal numbers one spelling; a number that does not fit, or
      // cannot be marshalled, is shown in its own text.
      auto d = v.as_double();
      out += d.ok() ? json::Marshal(json::Value(*d)).value_or(v.number_text()) : v.number_text();
      break;
    }
    case json::Value::Kind::String: out += v.as_string(); break;
    case json::Value::Kind::Array: {
      out += '[';
      for (size_t i = 0; i < v.array().size(); ++i) {
        if (i > 0) out += ' ';
        plainForm(out, v.array()[i], depth + 1);
      }
      out += ']';
      break;
    }
    case json::Value::Kind::Object: {
      // Sorted so that the text does not depend on the order of members in the document.
      json::Value sorted = json::SortedObject(v.object());
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : sorted.object()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        plainForm(out, e, depth + 1);
      }
      out += ']';
      break;
    }
  }
}

// Numbers are float64 whether or not they have a fraction, and null ends in the default as
// "invalid".
std::string_view kindOfJSON(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Bool: return "bool";
    case json::Value::Kind::String: return "string";
    case json::Value::Kind::Array: return "slice";
    case json::Value::Kind::Object: return "map";
    case json::Value::Kind::Number: return "float64";
    default: return "invalid";
  }
}

// Keeps its own copy of the ErrorObject, so an error from AsError outlives the object it was made
// from.
class errorObjectError : public errors::ErrorImpl {
 public:
  explicit errorObjectError(ErrorObject e) : e_(std::move(e)) {}
  std::string Text() const override { return e_.Text(); }
  std::string TypeName() const override { return "*jsonapi.ErrorObject"; }

 private:
  ErrorObject e_;
};

}  // namespace

std::string ErrUnsupportedPtrType::Text() const {
  std::string value;
  plainForm(value, rf_);
  // At most one pointer level comes off, so t_ may be the pointer type or the pointee itself.
  const Type& to = t_.kind == Kind::Ptr ? t_.elem() : t_;
  std::string pointee(to.name);
  // The kind is added only where it differs from the type's name: a string type named Status reads
  // "Status (string)", a plain string just "string".
  if (KindName(to.kind) != to.name) pointee += text::Sprintf(" (%s)", KindName(to.kind));
  return text::Sprintf("jsonapi: Can't unmarshal %s (%s) to struct field `%s`, which is a pointer to `%s`", value,
                       kindOfJSON(rf_), structField_.name, pointee);
}

errors::Error ErrorObject::AsError() const { return errors::Error(std::make_shared<errorObjectError>(*this)); }

// Stops at the first bad member it meets. A typed Link passes unseen; a raw JSON value passes only
// when it is a string, so even a raw object with an href is refused.
errors::Error validate(const Links& links) {
  for (const auto& [name, v] : links) {
    const json::Value* j = std::get_if<json::Value>(&v);
    if (j != nullptr && !j->is_string())
      return text::Errorf("The %s member of the links object was not a string or link object", name);
  }
  return nullptr;
}

namespace detail {

// Asks the type of each field in turn and stops at the first value that is not zero; a record
// without fields counts as zero. p must point to a value of type t.
bool recordIsZero(const Type& t, const void* p) {
  for (const Field& f : t.fields) {
    if (!f.type().isZero(f.at(p))) return false;
  }
  return true;
}

// ---- annotations ----

bool hasOption(const std::vector<std::string_view>& parts, std::string_view opt) {
  // Begins at 2 because the first two parts are the annotation's kind and name: in
  // "attr,created-at,iso8601" only iso8601 is an option, and an attribute that is itself named
  // iso8601 is not taken for one.
  for (size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == opt) return true;
  }
  return false;
}

// Splits an annotation and checks the number of its parts: client-id stands alone, and any other
// kind needs a second part. So "attr,name" passes, while "attr" and "client-id,x" fail. Reading
// parts[0] relies on Split giving at least one part.
errors::Result<std::vector<std::string_view>> getStructTags(const Field& f) {
  auto parts = strings::Split(f.tags.jsonapi, ',');
  if ((parts[0] == "client-id" && parts.size() != 1) || (parts[0] != "client-id" && parts.size() < 2))
    return ErrBadJSONAPIStructTag;
  return parts;
}

// A record described only by .json or .url keys gives false.
bool hasJSONAPIAnnotations(const Type& t) {
  return std::any_of(t.fields.begin(), t.fields.end(), [](const Field& f) { return !f.tags.jsonapi.empty(); });
}

// The first primary annotation decides, so "primary,hyok-encrypted-data-keys" gives
// "hyok-encrypted-data-keys". Fields without an annotation are skipped, but a malformed one met on
// the way ends the search with its error.
errors::Result<std::string> jsonapiTypeOfModel(const Type& t) {
  for (const Field& f : t.fields) {
    if (f.tags.jsonapi.empty()) continue;
    auto parts = getStructTags(f);
    if (!parts.ok()) return parts.error();
    if ((*parts)[0] == "primary" && parts->size() >= 2) return std::string((*parts)[1]);
  }
  return ErrUnexpectedType;
}

// Removes every pointer level but stops at a slice, unlike the loop in choiceStructMapping.
const Type& stripPtr(const Type& t) {
  const Type* p = &t;
  while (p->kind == Kind::Ptr) p = &p->elem();
  return *p;
}

// Maps the resource types a choice record can hold to the member's record type and field index.
// Pointers and slices around the choice are peeled off first, so a single choice and a list of
// them give the same map. A type that is no record gives an empty map.
std::map<std::string, structFieldIndex> choiceStructMapping(const Type& fieldType) {
  const Type* t = &fieldType;
  while (t->kind == Kind::Ptr || t->kind == Kind::Slice) t = &t->elem();
  std::map<std::string, structFieldIndex> out;
  if (!t->isRecord()) return out;
  for (size_t i = 0; i < t->fields.size(); ++i) {
    const Type& m = t->fields[i].type();
    if (m.kind != Kind::Ptr || !m.elem().isRecord()) continue;
    auto rt = jsonapiTypeOfModel(m.elem());
    // A member without a usable resource type could not be looked up by one, so it is left out and
    // its error dropped.
    if (!rt.ok()) continue;
    // When two members share a resource type, the later field replaces the earlier.
    out[*rt] = structFieldIndex{&m.elem(), i};
  }
  return out;
}

// Tries the members in field order and takes the first that is set, even when later ones are set
// too. The result carries the member's address within value's data, not a copy.
errors::Result<chosen> selectChoiceTypeStructField(const Type& choice, const void* value) {
  for (const Field& f : choice.fields) {
    const Type& m = f.type();
    if (m.kind != Kind::Ptr || !m.elem().isRecord()) continue;
    const void* p = m.deref(f.at(value));
    // A set member whose record has no valid primary annotation is passed over just like a null
    // one.
    if (p == nullptr || !jsonapiTypeOfModel(m.elem()).ok()) continue;
    return chosen{&m.elem(), p};
  }
  return ErrNoNonNilChoice;
}

errors::Error notRepresentation(const Type& record) {
  return text::Errorf("data is not a jsonapi representation of '*%s'", record.qualified);
}

// Works out a field's key from its tag: "refresh,omitempty" gives refresh with omitEmpty set,
// ",omitempty" falls back to the field's name, and a lone "-" sets the last flag. Since only the
// exact text "-" is special, "-," gives a key that is a dash.
keyTag keyOf(const Field& f, std::string_view tag) {
  if (tag == "-") return {f.name, false, true};
  auto parts = strings::Split(tag, ',');
  keyTag k{parts[0].empty() ? f.name : parts[0]};
  for (size_t i = 1; i < parts.size(); ++i) k.omitEmpty = k.omitEmpty || parts[i] == "omitempty";
  return k;
}

// ---- reading documents ----

namespace {

errors::Error typeError(const json::Value& v, std::string_view where, std::string_view type) {
  return text::Errorf("json: cannot unmarshal %s into %s of type %s", json::KindName(v), where, type);
}

// Numbers of dynamic values must fit a double. Iterative, like normalized.
errors::Error checkNumbers(const json::Value& v) {
  std::vector<const json::Value*> stack{&v};
  while (!stack.empty()) {
    const json::Value* at = stack.back();
    stack.pop_back();
    if (at->is_number()) {
      auto d = at->as_double();
      if (!d.ok()) return d.error();
    } else if (at->is_array()) {
      for (const auto& e : at->array()) stack.push_back(&e);
    } else if (at->is_object()) {
      for (const auto& [k, e] : at->object()) stack.push_back(&e);
    }
  }
  return nullptr;
}

// A missing key and a null both succeed and leave out as it was, so the caller's default stays.
errors::Error readText(const json::Value& obj, std::string_view key, std::string_view where, std::string& out) {
  const json::Value* v = member(obj, key);
  if (v == nullptr || v->is_null()) return nullptr;
  if (!v->is_string()) return typeError(*v, where, "string");
  out = v->as_string();
  return nullptr;
}

// Shares the lookup with the const overload; the const_cast is allowed because the object came in
// as mutable.
json::Value* member(json::Value& object, std::string_view key) {
  return const_cast<json::Value*>(detail::member(static_cast<const json::Value&>(object), key));
}

// Moves the members of obj's object under key into out (of duplicate keys
// the later).
template <class M>
errors::Error readMap(json::Value& obj, std::string_view key, std::string_view where, M& out) {
  json::Value* v = member(obj, key);
  if (v == nullptr || v->is_null()) return nullptr;
  if (!v->is_object()) return typeError(*v, where, "map[string]");
  for (auto& [k, e] : v->object()) {
    // Each value is checked before it is moved, so on an error out can hold the members before the
    // bad one, and obj has already lost them.
    if (auto err = checkNumbers(e); !err.ok()) return err;
    out.insert_or_assign(std::move(k), std::move(e));
  }
  return nullptr;
}

// Missing or null links leave out unset, while an empty object sets it to an empty Links. The
// values go in as raw JSON, so a link object is not turned into a Link here.
errors::Error readLinks(json::Value& obj, std::string_view where, std::optional<Links>& out) {
  std::map<std::string, json::Value> raw;
  const json::Value* v = member(obj, "links");
  if (v == nullptr || v->is_null()) return nullptr;
  if (auto err = readMap(obj, "links", where, raw); !err.ok()) return err;
  out.emplace();
  for (auto& [k, e] : raw) out->emplace(k, std::move(e));
  return nullptr;
}

errors::Error readMeta(json::Value& obj, std::string_view where, std::optional<Meta>& out) {
  const json::Value* v = member(obj, "meta");
  if (v == nullptr || v->is_null()) return nullptr;
  // Set before the members are read, so that "meta": {} stays distinct from no meta at all.
  out.emplace();
  return readMap(obj, "meta", where, *out);
}

// Moves the contents of v into a new node, so v must not be read for them afterwards. A null gives
// a null pointer and no error. The first member that fails ends the reading and the unfinished
// node is dropped.
errors::Result<std::shared_ptr<Node>> readNode(json::Value& v, std::string_view where) {
  if (v.is_null()) return std::shared_ptr<Node>();
  if (!v.is_object()) return typeError(v, where, "jsonapi.Node");
  auto n = std::make_shared<Node>();
  errors::Error err;
  if (err = readText(v, "type", "Node.type", n->Type); !err.ok()) return err;
  if (err = readText(v, "id", "Node.id", n->ID); !err.ok()) return err;
  if (err = readText(v, "client-id", "Node.client-id", n->ClientID); !err.ok()) return err;
  if (err = readMap(v, "attributes", "Node.attributes", n->Attributes); !err.ok()) return err;
  if (err = readMap(v, "relationships", "Node.relationships", n->Relationships); !err.ok()) return err;
  if (err = readLinks(v, "Node.links", n->Links); !err.ok()) return err;
  if (err = readMeta(v, "Node.meta", n->Meta); !err.ok()) return err;
  return n;
}

// A null element becomes a null pointer, which keeps positions in out equal to those in the array.
// On an error the nodes read so far remain in out.
errors::Error readNodes(json::Value& obj, std::string_view key, std::string_view where,
                        std::vector<std::shared_ptr<Node>>& out) {
  json::Value* v = member(obj, key);
  if (v == nullptr || v->is_null()) return nullptr;
  if (!v->is_array()) return typeError(*v, where, "[]*jsonapi.Node");
  out.reserve(v->array().size());
  for (auto& e : v->array()) {
    auto n = readNode(e, where);
    if (!n.ok()) return n.error();
    out.push_back(std::move(*n));
  }
  return nullptr;
}

// Reads the members both payloads share and leaves data to the caller. A null document succeeds
// with p unchanged; any other value that is not an object is a type error.
template <class P>
errors::Error readEnvelope(json::Value& v, std::string_view name, P& p) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) return typeError(v, "a document", name);
  errors::Error err;
  if (err = readNodes(v, "included", "included", p.Included); !err.ok()) return err;
  if (err = readLinks(v, "links", p.Links); !err.ok()) return err;
  return readMeta(v, "meta", p.Meta);
}

}  // namespace

const json::Value* member(const json::Value& object, std::string_view key) { return Member(object, key); }

// Takes the document as an rvalue because the nodes are filled by moving values out of it. Missing
// data and null data both leave Data null.
errors::Result<OnePayload> readOnePayload(json::Value&& v) {
  OnePayload p;
  if (auto err = readEnvelope(v, "jsonapi.OnePayload", p); !err.ok()) return err;
  if (v.is_object()) {
    if (json::Value* d = member(v, "data")) {
      auto n = readNode(*d, "data");
      if (!n.ok()) return n.error();
      p.Data = std::move(*n);
    }
  }
  return p;
}

// Here data must be a list: a single object, which readOnePayload accepts, gives a type error.
errors::Result<ManyPayload> readManyPayload(json::Value&& v) {
  ManyPayload p;
  if (auto err = readEnvelope(v, "jsonapi.ManyPayload", p); !err.ok()) return err;
  if (v.is_object()) {
    if (auto err = readNodes(v, "data", "data", p.Data); !err.ok()) return err;
  }
  return p;
}

// A null relationship gives an empty result, the same as an object without data, links or meta.
errors::Result<RelationshipOneNode> readRelationshipOne(const json::Value& value) {
  RelationshipOneNode r;
  if (value.is_null()) return r;
  if (!value.is_object()) return typeError(value, "a relationship", "jsonapi.RelationshipOneNode");
  json::Value v = value;  // the reading moves out of its copy
  if (json::Value* d = member(v, "data")) {
    auto n = readNode(*d, "RelationshipOneNode.data");
    if (!n.ok()) return n.error();
    r.Data = std::move(*n);
  }
  errors::Error err;
  if (err = readLinks(v, "RelationshipOneNode.links", r.Links); !err.ok()) return err;
  if (err = readMeta(v, "RelationshipOneNode.meta", r.Meta); !err.ok()) return err;
  return r;
}

// Reports no error: a value that cannot be read as a list of nodes gives an empty list. With data
// of one good node followed by a number, the good node is dropped too.
std::vector<std::shared_ptr<Node>> readRelationshipManyData(const json::Value& value) {
  std::vector<std::shared_ptr<Node>> out;
  if (!value.is_object()) return out;
  json::Value v = value;
  if (auto err = readNodes(v, "data", "RelationshipManyNode.data", out); !err.ok()) return {};
  return out;
}

// ---- writing documents ----

// Iterative, so that values nested as deep as the JSON reader allows do not
// exhaust the native stack.
json::Value normalized(const json::Value& v) {
  // The copy is changed in place: numbers become doubles and object members are sorted, at every
  // level. An integer beyond a double's precision is rounded, so 9007199254740993 becomes
  // 9007199254740992.
  json::Value out = v;
  std::vector<std::pair<json::Value*, bool>> stack{{&out, false}};  // bool: an object's members are done
  while (!stack.empty()) {
    auto [at, done] = stack.back();
    stack.pop_back();
    switch (at->kind()) {
      case json::Value::Kind::Number: {
        auto d = at->as_double();
        // A number that does not fit a double keeps its original text.
        if (d.ok()) *at = json::Value(*d);
        break;
      }
      case json::Value::Kind::Array:
        for (auto& e : at->array()) stack.emplace_back(&e, false);
        break;
      case json::Value::Kind::Object:
        // An object is visited twice. The first visit puts it back marked done, with its members
        // above it; the stack is last in, first out, so the second visit comes after all of them.
        // Sorting moves the members, and doing it earlier would invalidate the pointers to them
        // still on the stack.
        if (done) {
          *at = json::SortedObject(std::move(at->object()));
          break;
        }
        stack.emplace_back(at, true);
        for (auto& [k, e] : at->object()) stack.emplace_back(&e, false);
        break;
      default: break;
    }
  }
  return out;
}

namespace {

json::Value metaToJSON(const Meta& m) {
  json::Value::Object o;
  for (const auto& [k, v] : m) o.emplace_back(k, normalized(v));
  return json::Value(std::move(o));
}

json::Value nodesToJSON(const std::vector<std::shared_ptr<Node>>& nodes) {
  json::Value::Array a;
  a.reserve(nodes.size());
  // A null pointer is written as null, the reverse of what readNodes does, so the list keeps its
  // length.
  for (const auto& n : nodes) a.push_back(n ? nodeToJSON(*n) : json::Value());
  return json::Value(std::move(a));
}

// An empty Included is left out, but links or meta that are set and empty are still written as {}.
template <class P>
void envelopeToJSON(const P& p, json::Value& out) {
  if (!p.Included.empty()) out.set("included", nodesToJSON(p.Included));
  if (p.Links) out.set("links", linksToJSON(*p.Links));
  if (p.Meta) out.set("meta", metaToJSON(*p.Meta));
}

template <class R>
void linksAndMeta(const R& r, json::Value& out) {
  if (r.Links) out.set("links", linksToJSON(*r.Links));
  if (r.Meta) out.set("meta", metaToJSON(*r.Meta));
}

}  // namespace

// A typed Link is written as an object, with meta only when it has some: an Href of "/a" alone
// gives {"href":"/a"}. Raw values go out normalized whatever their kind; refusing bad ones is left
// to validate.
json::Value linksToJSON(const Links& l) {
  json::Value::Object o;
  for (const auto& [k, v] : l) {
    if (const Link* link = std::get_if<Link>(&v)) {
      json::Value lv = json::Value::MakeObject();
      lv.set("href", link->Href);
      if (!link->Meta.empty()) lv.set("meta", metaToJSON(link->Meta));
      o.emplace_back(k, std::move(lv));
    } else {
      o.emplace_back(k, normalized(std::get<json::Value>(v)));
    }
  }
  return json::Value(std::move(o));
}

json::Value nodeToJSON(const Node& n) {
  json::Value out = json::Value::MakeObject();
  // Written even when empty, unlike the id and the other members below, which appear only when
  // they hold something.
  out.set("type", n.Type);
  if (!n.ID.empty()) out.set("id", n.ID);
  if (!n.ClientID.empty()) out.set("client-id", n.ClientID);
  if (!n.Attributes.empty()) {
    // Attributes and relationships are copied as they stand, without the normalizing that meta and
    // raw links get.
    json::Value::Object o(n.Attributes.begin(), n.Attributes.end());
    out.set("attributes", json::Value(std::move(o)));
  }
  if (!n.Relationships.empty()) {
    json::Value::Object o(n.Relationships.begin(), n.Relationships.end());
    out.set("relationships", json::Value(std::move(o)));
  }
  linksAndMeta(n, out);
  return out;
}

json::Value relationshipToJSON(const RelationshipOneNode& r) {
  json::Value out = json::Value::MakeObject();
  // The data key is written even without a node, because JSON:API marks an empty to-one
  // relationship with null.
  out.set("data", r.Data ? nodeToJSON(*r.Data) : json::Value());
  linksAndMeta(r, out);
  return out;
}

json::Value relationshipToJSON(const RelationshipManyNode& r) {
  json::Value out = json::Value::MakeObject();
  // An empty relationship to many is written as [], not null.
  out.set("data", nodesToJSON(r.Data));
  linksAndMeta(r, out);
  return out;
}

}  // namespace detail

// A payload without a node still has "data": null; the shared members follow it in the order
// included, links, meta.
json::Value OnePayload::toJSON() const {
  json::Value out = json::Value::MakeObject();
  out.set("data", Data ? detail::nodeToJSON(*Data) : json::Value());
  detail::envelopeToJSON(*this, out);
  return out;
}

json::Value ManyPayload::toJSON() const {
  json::Value out = json::Value::MakeObject();
  // No nodes give "data": [], so a reader still finds a list.
  out.set("data", detail::nodesToJSON(Data));
  detail::envelopeToJSON(*this, out);
  return out;
}

// An exact key wins over one that differs only in ASCII case; among several of the latter the last
// wins, so looking up "id" in {"ID":1,"Id":2} finds 2. A value that is not an object gives null.
// The pointer leads into object and is good only while that is neither changed nor destroyed.
const json::Value* Member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  if (const json::Value* exact = object.find(key)) return exact;
  const json::Value* folded = nullptr;
  for (const auto& [k, v] : object.object()) {
    if (strings::EqualFoldASCII(k, key)) folded = &v;
  }
  return folded;
}

}  // namespace jsonapi
