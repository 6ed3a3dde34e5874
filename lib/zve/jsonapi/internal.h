// Pieces shared by the decoder, the encoder, the plain JSON mapping and the
// query encoder; not part of the API.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/plain.h"

namespace jsonapi::detail {

// ---- annotations ----

// The parts of a field's "jsonapi" annotation, checked against the
// grammar: "client-id" alone, every other kind with a name part.
// Failure: ErrBadJSONAPIStructTag.
errors::Result<std::vector<std::string_view>> getStructTags(const Field& f);
// Whether an annotation's options (the parts after the name) hold opt.
bool hasOption(const std::vector<std::string_view>& parts, std::string_view opt);
// Whether any field of the record type has a "jsonapi" annotation.
bool hasJSONAPIAnnotations(const Type& t);
// The resource type of a record type: the name of its first "primary"
// field. Failures: ErrBadJSONAPIStructTag, ErrUnexpectedType.
errors::Result<std::string> jsonapiTypeOfModel(const Type& t);

// The member of a choice record that serves one resource type.
struct structFieldIndex {
  const jsonapi::Type* Type;  // the member's record type
  size_t FieldNum;
};
// Resource type to member, for the choice record behind a polymorphic
// relationship's declared type (list and reference layers stripped).
std::map<std::string, structFieldIndex> choiceStructMapping(const Type& fieldType);
// The first present member of a choice record whose record type has a
// resource type. Failure: ErrNoNonNilChoice.
struct chosen {
  const Type* type;
  const void* value;
};
errors::Result<chosen> selectChoiceTypeStructField(const Type& choice, const void* value);

// The type left after stripping reference layers.
const Type& stripPtr(const Type& t);

// "data is not a jsonapi representation of '*zve.Stack'".
errors::Error notRepresentation(const Type& record);

// The name and options of a field under a "json" or "url" annotation:
// the name is the field's own when the annotation gives none; skip for "-".
struct keyTag {
  std::string_view name;
  bool omitEmpty = false;
  bool skip = false;
};
keyTag keyOf(const Field& f, std::string_view tag);

// ---- documents as JSON ----

// A member by its key, or when the key is absent by a key that differs
// only in letter case (ASCII); of several, the last.
const json::Value* member(const json::Value& object, std::string_view key);

// The document records of a parsed document, whose values move into them.
errors::Result<OnePayload> readOnePayload(json::Value&& v);
errors::Result<ManyPayload> readManyPayload(json::Value&& v);
errors::Result<RelationshipOneNode> readRelationshipOne(const json::Value& v);
// The resource objects of a to-many relationship's "data"; none when the
// value does not read as one.
std::vector<std::shared_ptr<Node>> readRelationshipManyData(const json::Value& v);

json::Value nodeToJSON(const Node& n);
json::Value linksToJSON(const Links& l);
json::Value relationshipToJSON(const RelationshipOneNode& r);
json::Value relationshipToJSON(const RelationshipManyNode& r);

// A dynamic value as the service's decoder holds it: objects in key order
// (of duplicate keys the later), numbers as doubles in shortest form.
json::Value normalized(const json::Value& v);

}  // namespace jsonapi::detail
