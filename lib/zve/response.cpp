/*
 * Turns HTTP answers into errors or into decoded records. checkResponseCode goes by the status
 * first, then by the request path, and reads the body through decodeErrorPayload just for the
 * cases left over; the texts found there select a fixed error or are joined into a new one.
 * unmarshalResponse works from the runtime type description of the caller's record: one with an
 * Items field is decoded as a list and then gets its paging from a second pass over the same body,
 * another as one resource. The error path consumes a stream, while the decoding functions take
 * text and can go over it again.
 */
#include "lib/zve/response.h"

#include "lib/zve/jsonapi/plain.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace zve {

const errors::Error ErrUnauthorized = errors::New("unauthorized");
const errors::Error ErrResourceNotFound = errors::New("resource not found");
const errors::Error ErrInvalidIncludeValue = errors::New("invalid value for \"include\" field");
const errors::Error ErrWorkspaceLocked = errors::New("workspace already locked");
const errors::Error ErrWorkspaceNotLocked = errors::New("workspace already unlocked");
const errors::Error ErrWorkspaceLockedByRun = errors::New("unable to unlock workspace locked by run");
const errors::Error ErrWorkspaceLockedByTeam = errors::New("unable to unlock workspace locked by team");
const errors::Error ErrWorkspaceLockedByUser = errors::New("unable to unlock workspace locked by user");
const errors::Error ErrWorkspaceLockedCannotDelete = errors::New(
    "conflict\nWorkspace is currently locked. Workspace must be unlocked before it can be safely deleted");
const errors::Error ErrWorkspaceStillProcessing = errors::New(
    "conflict\nLatest workspace state is being processed to discover resources, please try again later");
const errors::Error ErrWorkspaceNotSafeToDelete =
    errors::New("conflict\nworkspace cannot be safely deleted because it is still managing resources");

namespace {

// Prefers the line the server sent; without one it is built from the code, so 503 gives "503
// Service Unavailable".
std::string statusText(const http::Response& resp) {
  if (!resp.Status.empty()) return resp.Status;
  return text::Sprintf("%d %s", resp.StatusCode, http::StatusText(resp.StatusCode));
}

errors::Error joined(const std::vector<std::string>& messages) {
  std::string out;
  // The separator precedes each message but the first: {"a", "b"} gives "a\nb", and an empty list
  // gives an empty text.
  for (size_t i = 0; i < messages.size(); i++) out += (i > 0 ? "\n" : "") + messages[i];
  return errors::New(std::move(out));
}

// The member of an error object as a text: absent or null is empty, any
// other kind makes the object unreadable.
bool memberText(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = jsonapi::Member(obj, key);
  // out is not touched here, so the caller has to pass in an empty string for an absent member to
  // read as empty.
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->as_string();
  return true;
}

// The messages of an error document, by the rules of decodeErrorPayload;
// empty when the body holds none. The body must be one JSON document (white
// space around it aside); members are matched as the JSON readers match
// them, by key or by a key that differs only in letter case.
std::vector<std::string> errorMessages(std::string_view body) {
  auto doc = json::Parse(body);
  // Malformed JSON and a document of another shape end the same way, in an empty list, which
  // decodeErrorPayload turns into the status text.
  if (!doc.ok() || !doc->is_object()) return {};
  const json::Value* list = jsonapi::Member(*doc, "errors");
  if (list == nullptr || !list->is_array()) return {};
  // The JSON:API form: every entry an error object (null entries skipped).
  std::vector<std::string> messages;
  // Cleared by the first entry that does not fit, which gives up this form for the whole list. For
  // ["a",{"title":"b"}] that happens at "a"; the plain form below then fails at the object, so the
  // list yields nothing.
  bool objects = true;
  for (const auto& e : list->array()) {
    if (e.is_null()) continue;
    std::string title, detail;
    if (!e.is_object() || !memberText(e, "title", title) || !memberText(e, "detail", detail)) {
      objects = false;
      break;
    }
    // An object with neither member still adds an empty message, which counts as a message in the
    // test below. A detail without a title gives a text that starts with "\n\n".
    messages.push_back(detail.empty() ? title : title + "\n\n" + detail);
  }
  if (objects && !messages.empty()) return messages;
  // The plain form: every entry a text.
  messages.clear();
  for (const auto& e : list->array()) {
    if (e.is_null()) continue;
    // One entry of another kind discards the texts gathered so far, so a mixed list gives no
    // message instead of a part of them.
    if (!e.is_string()) return {};
    messages.push_back(e.as_string());
  }
  return messages;
}

// The field named name of a record, looked up through its base records too.
struct found {
  // Both members stay null when nothing matched. Otherwise at points into the record that was
  // searched, so it must not be used after that record is gone.
  const jsonapi::Field* field = nullptr;
  void* at = nullptr;
};
// A record's own fields are tried before its embedded ones, so an outer field hides one of the
// same name in a base. The bases are searched depth first in the order of t.fields, and the first
// match wins.
found fieldByName(const jsonapi::Type& t, void* record, std::string_view name) {
  for (const auto& f : t.fields) {
    if (f.name == name && !f.embedded) return {&f, f.at(record)};
  }
  for (const auto& f : t.fields) {
    if (!f.embedded) continue;
    if (found in = fieldByName(f.type(), f.at(record), name); in.field != nullptr) return in;
  }
  return {};
}

// Stores a paging record into a field that holds it or refers to it.
template <class P>
errors::Error storePaging(const found& f, P& paging) {
  const jsonapi::Type& t = f.field->type();
  const jsonapi::Type& want = jsonapi::TypeOf<P>();
  if (&t == &want) {
    t.moveFrom(f.at, &paging);
    return nullptr;
  }
  if (t.kind == jsonapi::Kind::Ptr && &t.elem() == &want) {
    want.moveFrom(t.emplace(f.at), &paging);
    return nullptr;
  }
  return text::Errorf("model field %q must hold a %s", f.field->name, want.qualified);
}

// The document shape the paging records are read from.
template <class P>
struct pageMeta {
  // Stays null when the document has no "pagination", which lets parsePaging tell an absent record
  // from one that holds zeros.
  std::shared_ptr<P> Pagination;
};
template <class P>
struct pageDoc {
  pageMeta<P> Meta;
};
// Picked by overload on the pointer's type; the pointer's value is not used. The statics are built
// once for each P, on first use.
template <class P>
inline const jsonapi::Type& jsonapiDescribe(const pageMeta<P>*) {
  using Self = pageMeta<P>;
  static const jsonapi::Field fields[] = {JSONAPI_FIELD(Pagination, .json = "pagination")};
  static const jsonapi::Type type = jsonapi::detail::record<Self>("zve.pageMeta", fields);
  return type;
}
template <class P>
inline const jsonapi::Type& jsonapiDescribe(const pageDoc<P>*) {
  using Self = pageDoc<P>;
  static const jsonapi::Field fields[] = {JSONAPI_FIELD(Meta, .json = "meta")};
  static const jsonapi::Type type = jsonapi::detail::record<Self>("zve.pageDoc", fields);
  return type;
}

template <class P>
errors::Result<P> parsePaging(std::string_view body) {
  pageDoc<P> doc;
  if (errors::Error err = jsonapi::DecodeJSON(body, &doc); !err.ok()) return err;
  // A body without paging is no failure: the caller gets a P with its default zeros.
  if (!doc.Meta.Pagination) return P();
  return *doc.Meta.Pagination;
}

}  // namespace

// Reads the body to its end, so a second call on the same answer cannot count on finding the
// messages again.
errors::Result<std::vector<std::string>> decodeErrorPayload(const http::Response& resp) {
  auto body = io::ReadAll(*resp.Body);
  // A failed read is treated like a body without messages: the status text is returned, not the
  // read error.
  if (body.ok()) {
    auto messages = errorMessages(*body);
    if (!messages.empty()) return messages;
  }
  return errors::New(statusText(resp));
}

// A case-sensitive substring search, so "Run" is not found in "the run"; an empty list gives
// false.
bool errorPayloadContains(const std::vector<std::string>& messages, std::string_view text) {
  for (const auto& m : messages) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

errors::Error checkResponseCode(const http::Response& resp) {
  const int code = resp.StatusCode;
  // Codes below 200 are not successes either and go on to the error handling.
  if (code >= 200 && code <= 399) return nullptr;
  if (code == 401) return ErrUnauthorized;
  if (code == 404) return ErrResourceNotFound;
  // Without a request the path is empty and matches none of the suffixes, so a 409 then ends in
  // the joined messages.
  const std::string path = resp.Request ? resp.Request->URL.Path : std::string();
  if (code == 409) {
    // These two are settled by the path, before the body is read. The suffixes cannot be mistaken
    // for each other: "actions/force-unlock" does not end with "actions/unlock", nor that with
    // "actions/lock".
    if (path.ends_with("actions/lock")) return ErrWorkspaceLocked;
    if (path.ends_with("actions/force-unlock")) return ErrWorkspaceNotLocked;
  }
  auto messages = decodeErrorPayload(resp);
  // This error is the status text, made when the body gave no message.
  if (!messages.ok()) return messages.error();
  if (code == 400 && errorPayloadContains(*messages, "include parameter")) return ErrInvalidIncludeValue;
  if (code == 409 && path.ends_with("actions/unlock")) {
    if (errorPayloadContains(*messages, "is locked by Run")) return ErrWorkspaceLockedByRun;
    if (errorPayloadContains(*messages, "is locked by Team")) return ErrWorkspaceLockedByTeam;
    if (errorPayloadContains(*messages, "is locked by User")) return ErrWorkspaceLockedByUser;
    // A refused unlock whose messages name none of the three holders is taken to mean that there
    // was no lock.
    return ErrWorkspaceNotLocked;
  }
  if (code == 409 && path.ends_with("actions/safe-delete")) {
    // The order decides when a text fits both: one with "locked" and "being processed" is reported
    // as locked.
    if (errorPayloadContains(*messages, "locked")) return ErrWorkspaceLockedCannotDelete;
    if (errorPayloadContains(*messages, "being processed")) return ErrWorkspaceStillProcessing;
    return ErrWorkspaceNotSafeToDelete;
  }
  return joined(*messages);
}

errors::Result<Pagination> parsePagination(std::string_view body) { return parsePaging<Pagination>(body); }

errors::Result<PaginationNextPrev> parsePaginationWithoutTotal(std::string_view body) {
  return parsePaging<PaginationNextPrev>(body);
}

errors::Error unmarshalResponse(std::string_view body, const Model& model) {
  const jsonapi::Type* t = model.type();
  if (t == nullptr || !t->isRecord()) return text::Errorf("%s must be a struct or an io.Writer", model.describe());
  // Whether the record has an Items field, its own or a base's, decides between the list form and
  // the one-resource form.
  found items = fieldByName(*t, model.value(), "Items");
  if (items.field == nullptr) return jsonapi::detail::unmarshalPayload(body, *t, model.value());

  const jsonapi::Type& list = items.field->type();
  if (list.kind != jsonapi::Kind::Slice) return errors::New("model field \"Items\" must be a slice");
  const jsonapi::Type& elem = list.elem();
  // Items may hold the records themselves or pointers to them; one level of pointer is unwrapped
  // to find the record type.
  const bool byRef = elem.kind == jsonapi::Kind::Ptr;
  const jsonapi::Type& record = byRef ? elem.elem() : elem;
  if (!record.isRecord()) return jsonapi::ErrExpectedSlice;
  // Decoded into a new list first: a failure leaves Items as it was.
  std::shared_ptr<void> fresh = list.make();
  list.clear(fresh.get());
  // The callback gives the decoder a place for a record: the new element itself, or the record put
  // behind it when the elements are pointers. A later append may move the elements, so a slot
  // should not be kept across calls.
  errors::Error err = jsonapi::detail::unmarshalMany(body, record, [&]() -> void* {
    void* slot = list.append(fresh.get());
    return byRef ? elem.emplace(slot) : slot;
  });
  if (!err.ok()) return err;
  // Items is replaced from here on; if the paging below fails, the caller gets an error together
  // with the new items.
  list.moveFrom(items.at, fresh.get());

  // Looked up first and returned from, so a record with both paging fields gets just this one
  // filled. A record with neither is fine and ends in success.
  if (found f = fieldByName(*t, model.value(), "PaginationNextPrev"); f.field != nullptr) {
    auto p = parsePaginationWithoutTotal(body);
    if (!p.ok()) return p.error();
    return storePaging(f, *p);
  }
  if (found f = fieldByName(*t, model.value(), "Pagination"); f.field != nullptr) {
    auto p = parsePagination(body);
    if (!p.ok()) return p.error();
    return storePaging(f, *p);
  }
  return nullptr;
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Goes with JSONAPI_DECLARE in the header. The paging parsers match members by these keys, so
// CurrentPage is filled from "current-page", and a changed key would leave its field at zero.
JSONAPI_RECORD_OUT_OF_LINE(Pagination, "zve.Pagination", JSONAPI_FIELD(CurrentPage, .json = "current-page"),
    JSONAPI_FIELD(PreviousPage, .json = "prev-page"), JSONAPI_FIELD(NextPage, .json = "next-page"),
    JSONAPI_FIELD(TotalCount, .json = "total-count"), JSONAPI_FIELD(TotalPages, .json = "total-pages"));

JSONAPI_RECORD_OUT_OF_LINE(PaginationNextPrev, "zve.PaginationNextPrev", JSONAPI_FIELD(CurrentPage, .json = "current-page"),
    JSONAPI_FIELD(PreviousPage, .json = "prev-page"), JSONAPI_FIELD(NextPage, .json = "next-page"));

}  // namespace zve
