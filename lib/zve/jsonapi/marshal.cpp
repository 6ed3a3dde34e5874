// Writing records as JSON:API request documents.
//
// Related records go to the included resources, and their relationship
// holds only their type and id (or, without an id, their attributes). A
// record that reaches itself through its relationships or nested
// attributes is refused: request bodies are acyclic.
#include <set>

#include "lib/zve/jsonapi/internal.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace jsonapi::detail {

namespace {

using includedMap = std::map<std::string, std::shared_ptr<Node>>;

// Works on a copy because the full node also goes into the included map and must stay whole there.
// The client id, relationships, links and meta are not copied.
std::shared_ptr<Node> toShallowNode(const Node& n) {
  auto s = std::make_shared<Node>();
  s->Type = n.Type;
  if (!n.ID.empty()) {
    s->ID = n.ID;
  } else {
    s->Attributes = n.Attributes;
  }
  return s;
}

// The key joins type and id, so a record reached along two paths is included once. Records without
// an id share one key per type, such as "projects,", which leaves just one of them in the map.
void appendIncluded(includedMap& m, const std::shared_ptr<Node>& n) {
  m.emplace(n->Type + "," + n->ID, n);  // the first under a key stays
}

// Both text options give the same form. Without either, the fraction of a second is lost and a
// whole number is written.
json::Value timeValue(const moment::Time& t, const std::vector<std::string_view>& parts) {
  if (hasOption(parts, "iso8601") || hasOption(parts, "rfc3339")) return json::Value(t.String());
  return json::Value(static_cast<long long>(t.UnixSeconds()));
}

// A related or nested value: a record, or a reference to one (value
// nullptr when absent). type is nullptr for anything else. With v nullptr
// only the type is asked.
struct recordRef {
  const Type* type = nullptr;
  const void* value = nullptr;
};
// Strips at most one reference layer. A reference to a reference gives a null type, which
// relation() reports as ErrExpectedSlice and attribute() leaves to the plain mapping.
recordRef recordOf(const Type& t, const void* v) {
  if (t.isRecord()) return {&t, v};
  if (t.kind == Kind::Ptr && t.elem().isRecord()) return {&t.elem(), v == nullptr ? nullptr : t.deref(v)};
  return {};
}

// Builds resource objects by recursion: visitModelNode() calls fill(), which hands the fields to
// attribute() and relation(), and these come back to visitModelNode() for nested and related
// records.
class encoder {
 public:
  encoder(includedMap* included, bool sideload) : included_(included), sideload_(sideload) {}

  // The resource object of a record.
  errors::Result<std::shared_ptr<Node>> visitModelNode(const Type& t, const void* rec) {
    auto n = std::make_shared<Node>();
    // path_ holds the records under construction from the root down to here, not every record
    // seen. The address is removed again on failure too, so a record shared by two relationships
    // is built twice and not taken for a cycle.
    path_.insert(rec);
    auto err = fill(t, rec, *n);
    path_.erase(rec);
    if (!err.ok()) return err;
    return n;
  }

 private:
  errors::Error fill(const Type& t, const void* rec, Node& n);
  errors::Error attribute(const std::vector<std::string_view>& parts, Node& n, const Type& F, const void* v);
  errors::Error relation(const Type& t, const void* rec, const std::vector<std::string_view>& parts, Node& n,
                         const Type& F, const void* v);
  errors::Result<std::shared_ptr<Node>> visitRelated(std::string_view key, const recordRef& r) {
    // Tested before descending, since the recursion would not end on a cycle. Records are compared
    // by address, not by type and id.
    if (path_.contains(r.value)) return text::Errorf("jsonapi: cyclic record reference at %q", key);
    return visitModelNode(*r.type, r.value);
  }
  // A nested attribute record, built without included map or sideloading.
  errors::Result<std::shared_ptr<Node>> visitNested(std::string_view key, const recordRef& r) {
    if (path_.contains(r.value)) return text::Errorf("jsonapi: cyclic record reference at %q", key);
    // With sideloading off, relation() returns before it would dereference the null included map.
    encoder inner(nullptr, false);
    // The path is copied so that a nested record leading back to one of its holders is still
    // found.
    inner.path_ = path_;
    return inner.visitModelNode(*r.type, r.value);
  }

  // Not owned: the map must outlive the encoder, and it may be null only while sideload_ is false.
  includedMap* included_;
  bool sideload_;
  std::set<const void*> path_;
};

// Goes through the fields in table order and stops at the first failure. n is then partly filled,
// and visitModelNode() drops it.
errors::Error encoder::fill(const Type& t, const void* rec, Node& n) {
  for (const Field& f : t.fields) {
    if (f.tags.jsonapi.empty()) continue;
    auto parts = getStructTags(f);
    if (!parts.ok()) return parts.error();
    const Type& F = f.type();
    const void* v = f.at(rec);
    std::string_view kind = (*parts)[0];
    errors::Error err;
    if (kind == "primary") {
      const Type* T = &F;
      // One reference layer around the identifier is accepted. If the reference is absent, the id
      // stays empty but the type is still set.
      if (F.kind == Kind::Ptr) {
        T = &F.elem();
        v = F.deref(v);
      }
      std::string id;
      if (T->kind == Kind::String) {
        if (v != nullptr) id = T->getString(v);
      } else if (T->isSigned()) {
        // Zero becomes "0", not an empty id, so toShallowNode() treats such a record as
        // identified.
        if (v != nullptr) id = std::to_string(T->getInt(v));
      } else if (T->isInteger() && T->kind != Kind::Uintptr) {
        if (v != nullptr) id = std::to_string(T->getUint(v));
      } else {
        return ErrBadJSONAPIID;
      }
      n.ID = std::move(id);
      n.Type = std::string((*parts)[1]);
    } else if (kind == "client-id") {
      if (F.kind == Kind::String && !F.getString(v).empty()) n.ClientID = F.getString(v);
    } else if (kind == "attr") {
      err = attribute(*parts, n, F, v);
    } else if (kind == "relation" || kind == "polyrelation") {
      err = relation(t, rec, *parts, n, F, v);
    } else if (kind != "links") {
      return ErrBadJSONAPIStructTag;
    }
    if (!err.ok()) return err;
  }
  // A "links" field is accepted above but writes nothing: the links come from this hook. One bad
  // entry fails the whole document.
  if (t.links != nullptr) {
    if (auto links = t.links(rec)) {
      if (auto err = validate(*links); !err.ok()) return err;
      n.Links = std::move(links);
    }
  }
  if (t.meta != nullptr) n.Meta = t.meta(rec);
  return nullptr;
}

// Writes one attribute or leaves it out. The order of the cases matters: the holder is unwrapped
// first, so that the time and omitempty rules below also apply to the value inside it.
errors::Error encoder::attribute(const std::vector<std::string_view>& parts, Node& n, const Type& F0,
                                 const void* v0) {
  const std::string key(parts[1]);
  const bool omitEmpty = hasOption(parts, "omitempty");
  const Type* F = &F0;
  const void* v = v0;
  // 2. The three-state holder.
  if (F->category == Category::Nullable) {
    // Unspecified is left out even without omitempty, and explicit null is written even with it. A
    // held value goes on below, where omitempty can still drop it, as for a holder set to "".
    switch (F->nullState(v)) {
      case 0: return nullptr;
      case 1: n.Attributes[key] = json::Value(); return nullptr;
      default: v = F->nullValue(v), F = &F->elem();
    }
  }
  // 3. Times: the zero time is never written.
  if (F->category == Category::Time) {
    const auto& t = *static_cast<const moment::Time*>(v);
    if (!t.IsZero()) n.Attributes[key] = timeValue(t, parts);
    return nullptr;
  }
  // 4. Optional times.
  if (F->kind == Kind::Ptr && F->elem().category == Category::Time) {
    const auto* t = static_cast<const moment::Time*>(F->deref(v));
    // Without omitempty an absent time becomes null and a present zero time is written, unlike the
    // plain time above.
    if (t == nullptr) {
      if (!omitEmpty) n.Attributes[key] = json::Value();
    } else if (!(omitEmpty && t->IsZero())) {
      n.Attributes[key] = timeValue(*t, parts);
    }
    return nullptr;
  }
  // 5. Everything else.
  if (omitEmpty && F->isZero(v)) return nullptr;
  if (F->kind == Kind::Slice) {
    // The null value asks just for the element type. Lists of annotated records are built here,
    // while lists of other things, such as texts, go on to plainEncode().
    recordRef probe = recordOf(F->elem(), nullptr);
    if (probe.type != nullptr && hasJSONAPIAnnotations(*probe.type)) {
      if (omitEmpty && F->len(v) == 0) return nullptr;
      json::Value::Array list;
      for (size_t i = 0; i < F->len(v); ++i) {
        recordRef r = recordOf(F->elem(), F->index(v, i));
        errors::Result<std::shared_ptr<Node>> e = r.value == nullptr ? errors::Result<std::shared_ptr<Node>>(ErrUnexpectedNil)
                                                                  : visitNested(key, r);
        if (!e.ok()) return text::Errorf("failed to marshal slice of nested attribute %q: %w", key, e.error());
        const auto& attrs = (*e)->Attributes;
        // Only the attributes of the nested node are used, so its type, id and relationships do
        // not reach the output. An element without written attributes becomes null.
        if (attrs.empty()) {
          list.emplace_back();
        } else {
          list.emplace_back(json::Value::Object(attrs.begin(), attrs.end()));
        }
      }
      n.Attributes[key] = json::Value(std::move(list));
      return nullptr;
    }
  }
  // An absent reference does not pass the test below and is left to plainEncode().
  recordRef r = recordOf(*F, v);
  if (r.type != nullptr && r.value != nullptr && hasJSONAPIAnnotations(*r.type)) {
    auto e = visitNested(key, r);
    if (!e.ok()) return text::Errorf("failed to marshal nested attribute %q: %w", key, e.error());
    bool hasAttr = false;
    // The declared fields decide, not the written ones: a record whose "attr" fields were all left
    // out gives {}, and one that declares none gives null. In the list case above, both give null.
    for (const Field& f : r.type->fields) hasAttr = hasAttr || strings::Split(f.tags.jsonapi, ',')[0] == "attr";
    const auto& attrs = (*e)->Attributes;
    n.Attributes[key] = hasAttr ? json::Value(json::Value::Object(attrs.begin(), attrs.end())) : json::Value();
    return nullptr;
  }
  auto plain = plainEncode(*F, v);
  if (!plain.ok()) return plain.error();
  n.Attributes[key] = std::move(*plain);
  return nullptr;
}

errors::Error encoder::relation(const Type& t, const void* rec, const std::vector<std::string_view>& parts, Node& n,
                                const Type& F, const void* v) {
  const std::string key(parts[1]);
  // Here omitempty counts only directly after the name, whereas attribute() looks for it among all
  // the options.
  const bool omitEmpty = parts.size() > 2 && parts[2] == "omitempty";
  const bool isList = F.kind == Kind::Slice;
  if (omitEmpty && (isList ? F.len(v) == 0 : F.isZero(v))) return nullptr;

  // The related records, after a polymorphic relationship chose its members.
  std::vector<recordRef> related;
  if (parts[0] == "polyrelation") {
    const Type& E = isList ? F.elem() : F;
    if (E.kind != Kind::Ptr) return ErrExpectedSlice;
    auto choose = [&](const void* choice) -> std::optional<recordRef> {
      auto c = selectChoiceTypeStructField(E.elem(), choice);
      // Any failure to choose counts as "no qualifying member"; the error itself is dropped.
      if (!c.ok()) return std::nullopt;
      return recordRef{c->type, c->value};
    };
    if (isList) {
      for (size_t i = 0; i < F.len(v); ++i) {
        const void* choice = E.deref(F.index(v, i));
        if (choice == nullptr) return ErrUnexpectedNil;
        // An element without a qualifying member is skipped, so the written list can be shorter
        // than the field. A null element is an error.
        if (auto c = choose(choice)) related.push_back(*c);
      }
    } else {
      const void* choice = E.deref(v);
      if (choice == nullptr) return nullptr;  // an absent polymorphic relationship is left out
      auto c = choose(choice);
      if (!c) return nullptr;  // so is one without a qualifying member
      related.push_back(*c);
    }
  } else if (isList) {
    for (size_t i = 0; i < F.len(v); ++i) {
      recordRef r = recordOf(F.elem(), F.index(v, i));
      if (r.type == nullptr) return ErrExpectedSlice;
      // Null elements are kept here so that build() can refuse them.
      related.push_back(r);
    }
  } else {
    recordRef r = recordOf(F, v);
    if (r.type == nullptr) return ErrExpectedSlice;
    // An absent record leaves the list empty, which gives "data": null below and not a missing
    // relationship.
    if (r.value != nullptr) related.push_back(r);
  }

  std::optional<Links> links;
  std::optional<Meta> meta;
  if (t.relationshipLinks != nullptr) links = t.relationshipLinks(rec, key);
  if (t.relationshipMeta != nullptr) meta = t.relationshipMeta(rec, key);

  auto build = [&](const recordRef& r) -> errors::Result<std::shared_ptr<Node>> {
    if (r.value == nullptr) return ErrUnexpectedNil;
    auto node = visitRelated(key, r);
    // A nested encoder stops here and returns the full node.
    if (!node.ok() || !sideload_) return node;
    // The node is complete by now, so the records it relates to went into the map before it.
    appendIncluded(*included_, *node);
    return toShallowNode(**node);
  };
  if (isList) {
    RelationshipManyNode many;
    for (const auto& r : related) {
      auto node = build(r);
      if (!node.ok()) return node.error();
      many.Data.push_back(std::move(*node));
    }
    // A list gets its links and meta even when it is empty; a single relationship gets them only
    // together with a record.
    many.Links = std::move(links);
    many.Meta = std::move(meta);
    n.Relationships[key] = relationshipToJSON(many);
    return nullptr;
  }
  RelationshipOneNode one;
  if (!related.empty()) {
    auto node = build(related[0]);
    if (!node.ok()) return node.error();
    one.Data = std::move(*node);
    one.Links = std::move(links);
    one.Meta = std::move(meta);
  }
  n.Relationships[key] = relationshipToJSON(one);
  return nullptr;
}

// The order is that of the "type,id" keys, not the order in which the records were reached.
std::vector<std::shared_ptr<Node>> nodeMapValues(includedMap& m) {
  std::vector<std::shared_ptr<Node>> out;
  out.reserve(m.size());
  for (auto& [k, n] : m) out.push_back(n);
  return out;
}

}  // namespace

errors::Result<std::unique_ptr<Payloader>> marshal(const Model& m) {
  includedMap included;
  // One encoder and one map serve the whole document, so a record with an id that several list
  // elements relate to is included once.
  encoder enc(&included, true);
  const Type& T = *m.type;
  if (T.isRecord()) {
    if (m.value == nullptr) return ErrExpectedSlice;
    auto node = enc.visitModelNode(T, m.value);
    if (!node.ok()) return node.error();
    auto p = std::make_unique<OnePayload>();
    p->Data = std::move(*node);
    p->Included = nodeMapValues(included);
    return std::unique_ptr<Payloader>(std::move(p));
  }
  // The element type is checked before any element, so even an empty list of something other than
  // records is refused.
  if (T.kind != Kind::Slice || m.value == nullptr || recordOf(T.elem(), nullptr).type == nullptr)
    return ErrExpectedSlice;
  auto p = std::make_unique<ManyPayload>();
  for (size_t i = 0; i < T.len(m.value); ++i) {
    recordRef r = recordOf(T.elem(), T.index(m.value, i));
    if (r.value == nullptr) {
      p->Data.push_back(nullptr);  // an absent element gives a null entry
      continue;
    }
    auto node = enc.visitModelNode(*r.type, r.value);
    if (!node.ok()) return node.error();
    p->Data.push_back(std::move(*node));
  }
  p->Included = nodeMapValues(included);
  return std::unique_ptr<Payloader>(std::move(p));
}

errors::Error marshalWithoutIncluded(io::Writer& w, const Model& m) {
  auto payload = marshal(m);
  if (!payload.ok()) return payload.error();
  (*payload)->clearIncluded();
  auto text = json::Marshal((*payload)->toJSON());
  if (!text.ok()) return text.error();
  *text += '\n';
  // Text and newline go out in a single Write, and the writer's error is returned as it is.
  return w.Write(*text).err;
}

}  // namespace jsonapi::detail
