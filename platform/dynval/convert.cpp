// Conversions between types (see convert.h).
#include "platform/dynval/convert.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "platform/dynval/convert_step.h"
#include "platform/dynval/internal.h"
#include "platform/text/format.h"

namespace dynval {

using detail::ConvStep;
using detail::PathStep;
using detail::StepPtr;

// The links run from the innermost step out to the root, so they are collected and then written in
// reverse. An index step 2 whose parent is the attribute "ports" reads: attribute "ports": element
// 2: . A null path, meaning the value being converted itself, gives an empty prefix.
std::string detail::PathPrefix(const PathStep* path) {
  std::vector<const PathStep*> steps;
  for (const PathStep* p = path; p; p = p->parent) steps.push_back(p);
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const PathStep& s = **it;
    switch (s.kind) {
      case PathStep::Kind::Index:
        out += "element " + std::to_string(s.index) + ": ";
        break;
      case PathStep::Kind::Key:
        out += "element " + text::Quote(s.key) + ": ";
        break;
      case PathStep::Kind::Attr:
        out += "attribute " + text::Quote(s.key) + ": ";
        break;
    }
  }
  return out;
}

namespace {

// The place is put in front of the message once, where the error arises. Outer steps pass the
// error on unchanged, otherwise the prefix would be repeated at each level.
errors::Error pathError(const PathStep* path, const std::string& message) {
  return errors::New(detail::PathPrefix(path) + message);
}

// The step only points to its parent. Steps live on the stack of the Apply calls that make them,
// so a path is good only while those calls run.
PathStep indexStep(const PathStep* parent, size_t i) {
  return PathStep{parent, PathStep::Kind::Index, static_cast<int64_t>(i), {}};
}
// The key is held as a view, so the string it comes from must outlive the step. Callers pass keys
// of maps that stay in place during the loop.
PathStep keyStep(const PathStep* parent, PathStep::Kind kind, std::string_view key) {
  return PathStep{parent, kind, 0, key};
}

// out with its dynamic parts taken from in, where in has them.
Type dynamicReplace(const Type& in, const Type& out) {
  // The usual case: a fully concrete target is returned without looking at the source.
  if (!out.HasDynamicTypes()) return out;
  // An invalid in, such as a default Type, means that there is nothing to take from, and out stays
  // as it is. Callers use this for empty tuples and objects.
  if (in.IsDynamic() || !in.IsValid()) return out;
  if (out.IsDynamic()) return in;
  switch (out.kind()) {
    case TypeKind::List:
    case TypeKind::Set:
    case TypeKind::Map: {
      Type ety = out.ElementType();
      if (in.IsCollection()) {
        ety = dynamicReplace(in.ElementType(), ety);
      } else if (in.IsTuple() || in.IsObject()) {
        std::vector<Type> elems;
        if (in.IsTuple()) elems = in.TupleElementTypes();
        for (const auto& [name, t] : in.IsObject() ? in.AttributeTypes() : std::map<std::string, Type>{}) {
          elems.push_back(t);
        }
        // A tuple or object has no single element type, so its types are first unified into one.
        // If they do not unify, the target's element type is kept, dynamic parts included.
        Type u = detail::UnifyType(elems, true);
        if (u.IsValid()) ety = dynamicReplace(u, ety);
      }
      if (out.IsList()) return ListType(ety);
      if (out.IsSet()) return SetType(ety);
      return MapType(ety);
    }
    case TypeKind::Object: {
      std::map<std::string, Type> attrs;
      for (const auto& [name, t] : out.AttributeTypes()) {
        // An attribute is matched by name in an object, while a map offers its one element type
        // for each attribute. For example map(string) to an object with a dynamic attribute a
        // makes a a string.
        if (in.IsObject() && in.HasAttribute(name)) attrs[name] = dynamicReplace(in.AttributeType(name), t);
        else if (in.IsMap()) attrs[name] = dynamicReplace(in.ElementType(), t);
        else attrs[name] = t;
      }
      return ObjectType(std::move(attrs));
    }
    case TypeKind::Tuple: {
      const auto& outs = out.TupleElementTypes();
      // Tuples of different lengths have no positions to pair up, so the target is left with its
      // dynamic parts.
      if (!in.IsTuple() || in.TupleElementTypes().size() != outs.size()) return out;
      std::vector<Type> elems;
      for (size_t i = 0; i < outs.size(); ++i) elems.push_back(dynamicReplace(in.TupleElementTypes()[i], outs[i]));
      return TupleType(std::move(elems));
    }
    default:
      return out;
  }
}

// The unknown result of converting the unknown value in to t: it keeps
// whether it can be null and, between collections, what is known of its
// length.
Value unknownResult(const Value& in, const Type& t) {
  // With the target type still open there is no kind to attach a length to, so the refinements are
  // dropped.
  if (t.IsDynamic()) return DynamicVal();
  ValueRange r = in.Range();
  RefinementBuilder b = UnknownVal(t).Refine();
  if (r.DefinitelyNotNull()) b.NotNull();
  if (t.IsCollection()) {
    const Type& from = in.type();
    int64_t lower = 0;
    std::optional<int64_t> upper;
    if (from.IsObject()) {
      // An object's attributes become the map's elements one for one, so an object type with 3
      // attributes gives a length of exactly 3.
      lower = static_cast<int64_t>(from.AttributeTypes().size());
      upper = lower;
    } else if (from.IsCollection() || from.IsTuple()) {
      lower = r.LengthLowerBound();
      upper = r.LengthUpperBound();
    }
    // Elements that are equal merge in a set.
    if (t.IsSet() && !from.IsSet()) lower = std::min<int64_t>(lower, 1);
    // A lower bound of 0 says nothing and is not recorded. A list known to have 3 to 5 elements
    // becomes a set of 1 to 5: all may merge into one, but a non-empty list cannot give an empty
    // set.
    if (lower > 0) b.CollectionLengthLowerBound(lower);
    if (upper) b.CollectionLengthUpperBound(*upper);
  }
  return b.NewValue();
}

// For a value that does not fit the types the step was built from. This is misuse by the caller
// and not bad data, so it ends in Fail where the other failures return an error.
[[noreturn]] void wrongType(const Value& in) {
  detail::Fail("dynval: a conversion applied to a value of type " + in.type().FriendlyName() +
               ", which is not its source type");
}

// Used without Guarded around it, so unknown, null and marked values come through unchanged. For a
// dynamic target the value also keeps its own type.
class Identity : public ConvStep {
 public:
  errors::Result<Value> Apply(const Value& in, const PathStep*) const override { return in; }
};

const StepPtr& identity() {
  // Made on first use and kept for the life of the program; the pointer is not deleted, so no
  // destructor runs at exit while other code may still use the step.
  static const StepPtr* s = new StepPtr(std::make_shared<Identity>());
  return *s;
}

// Applies the rules every conversion shares around the step for known,
// non-null, unmarked values.
class Guarded : public ConvStep {
 public:
  Guarded(Type out, StepPtr inner) : out_(std::move(out)), inner_(std::move(inner)) {}
  // The order matters. Marks come off first because the inner steps read values through accessors
  // that refuse marked ones, then unknown and null values are answered from their types alone.
  // Only what remains reaches inner_, so the inner steps need no such checks.
  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    if (in.IsMarked()) {
      auto [plain, marks] = in.Unmark();
      // Runs the same rules again on the plain value, which may itself be unknown or null, and
      // then puts the marks back. On an error the marks are not needed and the error goes out as
      // it is.
      auto r = Apply(plain, path);
      if (!r.ok()) return r;
      return r->WithMarks(marks);
    }
    // The result's type is made as concrete as the source allows: an unknown list(string) going to
    // set(dynamic) becomes an unknown set(string).
    if (!in.IsKnown()) return unknownResult(in, dynamicReplace(in.type(), out_));
    if (in.IsNull()) return NullVal(dynamicReplace(in.type(), out_));
    return inner_->Apply(in, path);
  }

 private:
  Type out_;
  StepPtr inner_;
};

using PrimitiveFn = errors::Result<Value> (*)(const Value& in, const PathStep* path);

class Primitive : public ConvStep {
 public:
  explicit Primitive(PrimitiveFn fn) : fn_(fn) {}
  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override { return fn_(in, path); }

 private:
  PrimitiveFn fn_;
};

errors::Result<Value> numberToString(const Value& in, const PathStep* path) {
  auto s = in.AsNumber().ToString();
  if (!s.ok()) return pathError(path, s.error().Text());
  return StringVal(*s);
}

errors::Result<Value> boolToString(const Value& in, const PathStep*) {
  return StringVal(in.True() ? "true" : "false");
}

errors::Result<Value> stringToNumber(const Value& in, const PathStep* path) {
  auto n = Number::Parse(in.AsString());
  // The parser's own error is replaced by this fixed text, which names what was wanted and leaves
  // out the input.
  if (!n.ok()) return pathError(path, "a number is required");
  return NumberVal(std::move(*n));
}

// Accepts exactly the two spellings that boolToString writes. "True", "1" or a string with spaces
// around it gives an error.
errors::Result<Value> stringToBool(const Value& in, const PathStep* path) {
  const std::string& s = in.AsString();
  if (s == "true") return True();
  if (s == "false") return False();
  return pathError(path, "a bool is required");
}

// A null result means that there is no such conversion. Anything primitive may become a string,
// but parsing a string can fail on its content and so needs unsafe. Number and bool do not convert
// to each other in either mode.
StepPtr primitiveStep(const Type& in, const Type& out, bool unsafe) {
  PrimitiveFn fn = nullptr;
  if (out.kind() == TypeKind::String) {
    if (in.kind() == TypeKind::Number) fn = numberToString;
    if (in.kind() == TypeKind::Bool) fn = boolToString;
  } else if (unsafe && in.kind() == TypeKind::String) {
    if (out.kind() == TypeKind::Number) fn = stringToNumber;
    if (out.kind() == TypeKind::Bool) fn = stringToBool;
  }
  if (!fn) return nullptr;
  return std::make_shared<Primitive>(fn);
}

// Element steps of a tuple's element types. Elements of a type met before
// share its step (up to a few distinct types), so a long tuple of a few
// types costs a few steps.
std::optional<std::vector<StepPtr>> tupleElementSteps(const std::vector<Type>& from, const std::vector<Type>& to,
                                                     bool unsafe) {
  struct Seen {
    const Type* from;
    const Type* to;
    StepPtr step;
  };
  // The list is searched from the start for each element, so its size is capped to keep long
  // tuples cheap. Types met after it is full still convert; each such element just gets a step of
  // its own.
  constexpr size_t kRemembered = 8;
  std::vector<Seen> seen;
  std::vector<StepPtr> steps;
  steps.reserve(from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    // A single entry in to serves each element, as for a list or set target. Otherwise to must be
    // as long as from, which knownStep checks before it asks for a tuple's steps.
    const Type& want = to.size() == 1 ? to[0] : to[i];
    auto hit = std::find_if(seen.begin(), seen.end(),
                            [&](const Seen& s) { return s.from->Equals(from[i]) && s.to->Equals(want); });
    if (hit != seen.end()) {
      steps.push_back(hit->step);
      continue;
    }
    StepPtr s = detail::GetStep(from[i], want, unsafe);
    // One element without a conversion rules out the whole tuple. An empty tuple is different: it
    // gives an empty vector, which counts as success.
    if (!s) return std::nullopt;
    // The entries point into from and to, which is sound because both outlive this call and seen
    // does not.
    if (seen.size() < kRemembered) seen.push_back(Seen{&from[i], &want, s});
    steps.push_back(std::move(s));
  }
  return steps;
}

// List, set or tuple to a list or a set.
class ToSequence : public ConvStep {
 public:
  ToSequence(bool toSet, Type emptyElement, std::vector<StepPtr> steps, bool perElement)
      : toSet_(toSet), emptyElement_(std::move(emptyElement)), steps_(std::move(steps)), perElement_(perElement) {}

  // The result's element type comes from the converted elements themselves. emptyElement_ is
  // needed only where there are none to take it from.
  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    const auto& elems = in.AsValues();
    if (elems.empty()) {
      // An empty tuple has no element type to offer, so a default Type is passed and emptyElement_
      // is used unchanged. An empty list(string) going to a set of dynamic gives an empty
      // set(string).
      Type ety = dynamicReplace(in.type().IsTuple() ? Type() : in.type().ElementType(), emptyElement_);
      return toSet_ ? SetValEmpty(ety) : ListValEmpty(ety);
    }
    // With one step per position, a tuple of another length would read past steps_ below. Lists
    // and sets share steps_[0] and may have any length.
    if (perElement_ && elems.size() != steps_.size()) wrongType(in);
    std::vector<Value> out;
    out.reserve(elems.size());
    for (size_t i = 0; i < elems.size(); ++i) {
      PathStep step = indexStep(path, i);
      auto v = (perElement_ ? steps_[i] : steps_[0])->Apply(elems[i], &step);
      // The error already carries the path down to the failing element, so it is returned as it
      // is.
      if (!v.ok()) return v.error();
      out.push_back(std::move(*v));
    }
    auto r = toSet_ ? SetVal(std::move(out)) : ListVal(std::move(out));
    // This can happen when the target's element type is dynamic: the elements then keep their own
    // types, and these may differ. The fault lies with the whole sequence, so the message uses
    // path and not the path of one element.
    if (!r.ok()) {
      return pathError(path, toSet_ ? "element types must all match for conversion to set"
                                    : "element types must all match for conversion to list");
    }
    return r;
  }

 private:
  bool toSet_;
  Type emptyElement_;
  std::vector<StepPtr> steps_;
  bool perElement_;
};

// Map or object to a map.
class ToMap : public ConvStep {
 public:
  ToMap(Type emptyElement, StepPtr shared, std::map<std::string, StepPtr> perKey)
      : emptyElement_(std::move(emptyElement)), shared_(std::move(shared)), perKey_(std::move(perKey)) {}

  // Exactly one way of choosing steps is in use. From a map, shared_ serves every element; from an
  // object, shared_ is null and each attribute has its own step in perKey_.
  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    const auto& elems = in.AsValueMap();
    if (elems.empty()) {
      return MapValEmpty(dynamicReplace(in.type().IsMap() ? in.type().ElementType() : Type(), emptyElement_));
    }
    const bool fromObject = in.type().IsObject();
    std::map<std::string, Value> out;
    for (const auto& [k, e] : elems) {
      PathStep step = keyStep(path, fromObject ? PathStep::Kind::Attr : PathStep::Kind::Key, k);
      auto it = perKey_.find(k);
      // An attribute that the source type did not have when the step was built has no entry to
      // use.
      if (!shared_ && it == perKey_.end()) wrongType(in);
      const StepPtr& s = shared_ ? shared_ : it->second;
      auto v = s->Apply(e, &step);
      if (!v.ok()) return v.error();
      // elems is walked in key order, so each new key belongs at the end and the hint saves a
      // search.
      out.emplace_hint(out.end(), k, std::move(*v));
    }
    auto r = MapVal(std::move(out));
    if (!r.ok()) return pathError(path, "element types must all match for conversion to map");
    return r;
  }

 private:
  Type emptyElement_;
  StepPtr shared_;                          // map to map
  std::map<std::string, StepPtr> perKey_;  // object to map
};

// Object or map to an object.
class ToObject : public ConvStep {
 public:
  explicit ToObject(std::map<std::string, StepPtr> attrs) : attrs_(std::move(attrs)) {}

  // The loop goes over the target's attributes and not the source's, so extra attributes or keys
  // in the source are left out of the result without an error.
  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    const auto& elems = in.AsValueMap();
    const bool fromMap = in.type().IsMap();
    std::map<std::string, Value> out;
    for (const auto& [name, s] : attrs_) {
      auto it = elems.find(name);
      // A map's type does not tell which keys it has, so a missing one is only found here. The
      // error is placed at the map itself, since there is no element to point to.
      if (it == elems.end()) {
        return pathError(path, text::Sprintf("map has no element for required attribute %q", name));
      }
      PathStep step = keyStep(path, fromMap ? PathStep::Kind::Key : PathStep::Kind::Attr, name);
      auto v = s->Apply(it->second, &step);
      if (!v.ok()) return v.error();
      out.emplace_hint(out.end(), name, std::move(*v));
    }
    return ObjectVal(std::move(out));
  }

 private:
  std::map<std::string, StepPtr> attrs_;
};

class ToTuple : public ConvStep {
 public:
  explicit ToTuple(std::vector<StepPtr> steps) : steps_(std::move(steps)) {}

  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    const auto& elems = in.AsValues();
    // Guards the indexing of steps_ below, which has one step for each position of the source
    // type.
    if (elems.size() != steps_.size()) wrongType(in);
    std::vector<Value> out;
    out.reserve(elems.size());
    for (size_t i = 0; i < elems.size(); ++i) {
      PathStep step = indexStep(path, i);
      auto v = steps_[i]->Apply(elems[i], &step);
      if (!v.ok()) return v.error();
      out.push_back(std::move(*v));
    }
    return TupleVal(std::move(out));
  }

 private:
  std::vector<StepPtr> steps_;
};

// From the dynamic pseudo-type: the value's own type decides.
class FromDynamic : public ConvStep {
 public:
  explicit FromDynamic(Type out) : out_(std::move(out)) {}

  errors::Result<Value> Apply(const Value& in, const PathStep* path) const override {
    if (in.type().Equals(out_)) return in;
    StepPtr s = detail::GetStep(in.type(), out_, true);
    if (!s) return pathError(path, MismatchMessage(in.type(), out_));
    return s->Apply(in, path);
  }

 private:
  Type out_;
};

StepPtr sequenceStep(const Type& in, const Type& out, bool unsafe) {
  const bool toSet = out.IsSet();
  Type ety = out.ElementType();
  if (in.IsTuple()) {
    const auto& etys = in.TupleElementTypes();
    // A list or set needs one element type, so a dynamic one is replaced by the type that the
    // tuple's elements unify to, and the conversion does not exist if there is none. An empty
    // tuple has nothing to unify and keeps the dynamic type.
    if (ety.IsDynamic() && !etys.empty()) {
      ety = detail::UnifyType(etys, unsafe);
      if (!ety.IsValid()) return nullptr;
    }
    auto steps = tupleElementSteps(etys, {ety}, unsafe);
    if (!steps) return nullptr;
    return std::make_shared<ToSequence>(toSet, ety, std::move(*steps), true);
  }
  // List and set elements share a type, so one step is enough. For a dynamic element type it is
  // the identity, and ToSequence checks the converted elements afterwards.
  StepPtr s = detail::GetStep(in.ElementType(), ety, unsafe);
  if (!s) return nullptr;
  return std::make_shared<ToSequence>(toSet, ety, std::vector<StepPtr>{std::move(s)}, false);
}

StepPtr mapStep(const Type& in, const Type& out, bool unsafe) {
  Type ety = out.ElementType();
  if (in.IsMap()) {
    StepPtr s = detail::GetStep(in.ElementType(), ety, unsafe);
    if (!s) return nullptr;
    return std::make_shared<ToMap>(ety, std::move(s), std::map<std::string, StepPtr>{});
  }
  // From here in is an object. As with tuples, a dynamic element type is first settled by unifying
  // the attribute types, so that each attribute's step leads to the same type.
  const auto& attrs = in.AttributeTypes();
  if (ety.IsDynamic() && !attrs.empty()) {
    std::vector<Type> types;
    for (const auto& [name, t] : attrs) types.push_back(t);
    ety = detail::UnifyType(types, unsafe);
    if (!ety.IsValid()) return nullptr;
  }
  std::map<std::string, StepPtr> perKey;
  for (const auto& [name, t] : attrs) {
    StepPtr s = detail::GetStep(t, ety, unsafe);
    if (!s) return nullptr;
    perKey.emplace_hint(perKey.end(), name, std::move(s));
  }
  return std::make_shared<ToMap>(ety, nullptr, std::move(perKey));
}

StepPtr objectStep(const Type& in, const Type& out, bool unsafe) {
  std::map<std::string, StepPtr> steps;
  // Both attribute maps are in one order: walk the source's alongside.
  auto src = in.IsObject() ? in.AttributeTypes().begin() : std::map<std::string, Type>::const_iterator();
  for (const auto& [name, t] : out.AttributeTypes()) {
    Type from;
    if (in.IsMap()) {
      from = in.ElementType();
    } else {
      const auto end = in.AttributeTypes().end();
      while (src != end && src->first < name) ++src;
      // The source lacks a wanted attribute, so there is no conversion. src only moves forward:
      // for the wanted names b and d against a, b, c, d it skips a, stops at b, then skips b and c
      // and stops at d.
      if (src == end || src->first != name) return nullptr;
      from = src->second;
    }
    StepPtr s = detail::GetStep(from, t, unsafe);
    if (!s) return nullptr;
    steps.emplace_hint(steps.end(), name, std::move(s));
  }
  return std::make_shared<ToObject>(std::move(steps));
}

// The step for known, non-null, unmarked values, without the shared rules.
StepPtr knownStep(const Type& in, const Type& out, bool unsafe) {
  if (in.IsDynamic()) return unsafe ? std::make_shared<FromDynamic>(out) : nullptr;
  if (in.IsPrimitive() && out.IsPrimitive()) return primitiveStep(in, out, unsafe);
  switch (out.kind()) {
    case TypeKind::List:
      if (in.IsList() || in.IsSet() || in.IsTuple()) return sequenceStep(in, out, unsafe);
      return nullptr;
    case TypeKind::Set:
      // A list loses its order and duplicates on the way.
      if (in.IsSet() || in.IsTuple() || (unsafe && in.IsList())) return sequenceStep(in, out, unsafe);
      return nullptr;
    case TypeKind::Map:
      if (in.IsMap() || in.IsObject()) return mapStep(in, out, unsafe);
      return nullptr;
    case TypeKind::Object:
      // Going from a map is unsafe because a required key may be missing, which only ToObject can
      // find out. From an object, the types alone settle that.
      if (in.IsObject() || (unsafe && in.IsMap())) return objectStep(in, out, unsafe);
      return nullptr;
    case TypeKind::Tuple: {
      if (!in.IsTuple() || in.TupleElementTypes().size() != out.TupleElementTypes().size()) return nullptr;
      auto steps = tupleElementSteps(in.TupleElementTypes(), out.TupleElementTypes(), unsafe);
      if (!steps) return nullptr;
      return std::make_shared<ToTuple>(std::move(*steps));
    }
    default:
      return nullptr;
  }
}

// names must not be empty, as the last form reads its final entry; the caller checks this. Three
// names a, b and c read: attributes "a", "b", and "c" are required.
std::string missingAttributes(const std::vector<std::string>& names) {
  if (names.size() == 1) return text::Sprintf("attribute %q is required", names[0]);
  if (names.size() == 2) return text::Sprintf("attributes %q and %q are required", names[0], names[1]);
  std::string list;
  for (size_t i = 0; i + 1 < names.size(); ++i) list += text::Quote(names[i]) + ", ";
  return "attributes " + list + "and " + text::Quote(names.back()) + " are required";
}

// Gives a single reason, choosing the most basic one: missing attributes first, then the first
// attribute that cannot convert at all, then the first that converts only in unsafe mode.
// Attributes are taken in name order, so the choice is the same each time.
std::string objectMismatch(const Type& got, const Type& want) {
  std::vector<std::string> missing;
  std::string unsafeMismatch, safeMismatch;
  for (const auto& [name, wantAty] : want.AttributeTypes()) {
    if (!got.HasAttribute(name)) {
      missing.push_back(name);
      continue;
    }
    const Type& gotAty = got.AttributeType(name);
    if (gotAty.Equals(wantAty)) continue;
    if (unsafeMismatch.empty() && !GetConversionUnsafe(gotAty, wantAty)) {
      unsafeMismatch = text::Sprintf("attribute %q: %s", name, MismatchMessage(gotAty, wantAty));
    }
    if (safeMismatch.empty() && !GetConversion(gotAty, wantAty)) {
      safeMismatch = text::Sprintf("attribute %q: %s", name, MismatchMessage(gotAty, wantAty));
    }
  }
  if (!missing.empty()) return missingAttributes(missing);
  if (!unsafeMismatch.empty()) return unsafeMismatch;
  // Reached when each attribute could convert in unsafe mode, which explains why a safe conversion
  // was refused.
  if (!safeMismatch.empty()) return safeMismatch;
  return "incorrect object attributes";
}

// Callers pass only lists, sets and maps, so whatever is not one of the first two is taken for a
// map.
const char* kindNoun(const Type& t) {
  if (t.IsList()) return "list";
  if (t.IsSet()) return "set";
  return "map";
}

// The steps between primitive types, made once: they hold nothing but their
// target type.
StepPtr primitivePair(const Type& in, const Type& out, bool unsafe) {
  // The positions must match the order of prims below: bool 0, number 1, string 2. String to bool
  // is then entry [1][2][0] in unsafe mode, while [0][2][0] stays null because the safe mode does
  // not parse.
  auto index = [](const Type& t) { return t.kind() == TypeKind::Bool ? 0 : t.kind() == TypeKind::Number ? 1 : 2; };
  using Table = std::array<std::array<std::array<StepPtr, 3>, 3>, 2>;
  static const Table* table = [] {
    auto* t = new Table();
    const Type* prims[] = {&BoolType(), &NumberType(), &StringType()};
    for (int u = 0; u < 2; ++u) {
      for (int i = 0; i < 3; ++i) {
        for (int o = 0; o < 3; ++o) {
          // The diagonal stays null; GetStep answers equal types with the identity before it looks
          // here.
          if (i == o) continue;
          StepPtr known = primitiveStep(*prims[i], *prims[o], u == 1);
          if (known) (*t)[u][i][o] = std::make_shared<Guarded>(*prims[o], std::move(known));
        }
      }
    }
    return t;
  }();
  return (*table)[unsafe ? 1 : 0][index(in)][index(out)];
}

}  // namespace

// Builds the whole tree of steps from types alone, calling itself through the helpers above for
// nested types. A null result means that no conversion exists, and one missing inner step makes
// the outer one null too.
StepPtr detail::GetStep(const Type& in, const Type& out, bool unsafe) {
  if (out.IsDynamic() || in.Equals(out)) return identity();
  if (in.IsPrimitive() && out.IsPrimitive()) return primitivePair(in, out, unsafe);
  StepPtr known = knownStep(in, out, unsafe);
  if (!known) return nullptr;
  // As nested steps are made here as well, the rules for marked, unknown and null values hold at
  // each level: a list with one null element converts, and that element becomes a null of the new
  // type.
  return std::make_shared<Guarded>(out, std::move(known));
}

// Lets the plain functions below build a Conversion from a step without going through its public
// interface.
struct ConversionAccess {
  static Conversion Make(StepPtr s) { return Conversion(std::move(s)); }
  static const StepPtr& Step(const Conversion& c) { return c.step_; }
};

// Only a Conversion that holds a step may be applied, so callers have to test the result of
// GetConversion first. The null path makes the given value the root from which error messages
// count.
errors::Result<Value> Conversion::operator()(const Value& in) const {
  if (!step_) detail::Fail("dynval: applying no conversion");
  if (in.IsNil()) detail::Fail("dynval: converting the empty value");
  return step_->Apply(in, nullptr);
}

// When the types have no safe conversion this gives a Conversion without a step, and not an error.
Conversion GetConversion(const Type& in, const Type& out) {
  return ConversionAccess::Make(detail::GetStep(in, out, false));
}

// Also allows parsing strings, list to set, map to object and a dynamic source, whose success can
// depend on the value and not just on its type.
Conversion GetConversionUnsafe(const Type& in, const Type& out) {
  return ConversionAccess::Make(detail::GetStep(in, out, true));
}

// Finds the step and applies it at once, in unsafe mode. To convert many values of one type,
// GetConversionUnsafe builds the steps only once.
errors::Result<Value> Convert(const Value& in, const Type& want) {
  if (in.IsNil()) detail::Fail("dynval: converting the empty value");
  // A value that already fits is returned as it is, with its marks, whether known or not.
  if (want.IsDynamic() || in.type().Equals(want)) return in;
  StepPtr s = detail::GetStep(in.type(), want, true);
  if (!s) return errors::New(MismatchMessage(in.type(), want));
  return s->Apply(in, nullptr);
}

// Explains a failed conversion by going down to the first part that does not convert, adding the
// place at each level. The cases run from specific to general, and whatever none of them explains
// ends at the last line.
std::string MismatchMessage(const Type& got, const Type& want) {
  if (got.IsObject() && want.IsObject()) return objectMismatch(got, want);
  // With a dynamic element type each single element would convert, so the element checks below
  // would find nothing. What failed is unifying the types, and the message says so.
  if (want.IsCollection() && want.ElementType().IsDynamic()) {
    if (got.IsTuple() && want.IsList()) return "all list elements must have the same type";
    if (got.IsTuple() && want.IsSet()) return "all set elements must have the same type";
    if (got.IsObject() && want.IsMap()) return "all map element values must have the same type";
  }
  if (got.IsTuple() && (want.IsList() || want.IsSet())) {
    const auto& etys = got.TupleElementTypes();
    for (size_t i = 0; i < etys.size(); ++i) {
      // Asks in unsafe mode, so an element that only lacks a safe conversion is not named here and
      // the message falls through to the general one.
      if (!GetConversionUnsafe(etys[i], want.ElementType())) {
        return "element " + std::to_string(i) + ": " + MismatchMessage(etys[i], want.ElementType());
      }
    }
  }
  if (got.IsObject() && want.IsMap()) {
    for (const auto& [name, t] : got.AttributeTypes()) {
      if (!GetConversionUnsafe(t, want.ElementType())) {
        return text::Sprintf("attribute %q: %s", name, MismatchMessage(t, want.ElementType()));
      }
    }
  }
  if (got.IsTuple() && want.IsTuple()) {
    const auto& g = got.TupleElementTypes();
    const auto& w = want.TupleElementTypes();
    // The lengths are compared first, both because this is the plainer reason and because the loop
    // reads w at each index of g.
    if (g.size() != w.size()) return text::Sprintf("a tuple of %d elements is required", w.size());
    for (size_t i = 0; i < g.size(); ++i) {
      if (!GetConversionUnsafe(g[i], w[i])) return "element " + std::to_string(i) + ": " + MismatchMessage(g[i], w[i]);
    }
  }
  const bool sequences = (got.IsList() || got.IsSet()) && (want.IsList() || want.IsSet());
  // The nouns build up with depth: list(list(bool)) to list(list(number)) gives "incorrect list
  // element type: " twice and then what the inner element required. The noun is that of the wanted
  // type, so a list going to a set speaks of a set.
  if ((sequences || (got.IsMap() && want.IsMap())) && !GetConversionUnsafe(got.ElementType(), want.ElementType())) {
    return std::string("incorrect ") + kindNoun(want) + " element type: " +
           MismatchMessage(got.ElementType(), want.ElementType());
  }
  return want.FriendlyName() + " required";
}

}  // namespace dynval
