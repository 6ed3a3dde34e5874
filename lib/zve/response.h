// What an answer of the service becomes: the errors of error statuses, the
// paging records of list answers, and the decoding into a caller's record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"

namespace zve {

// The paging record of a list answer, from its "meta"."pagination".
struct Pagination {
  int CurrentPage = 0;
  int PreviousPage = 0;
  int NextPage = 0;
  int TotalCount = 0;
  int TotalPages = 0;
};
JSONAPI_DECLARE(Pagination);

// The paging record of lists without totals.
struct PaginationNextPrev {
  int CurrentPage = 0;
  int PreviousPage = 0;
  int NextPage = 0;
};
JSONAPI_DECLARE(PaginationNextPrev);

// The fixed errors of error answers; callers may compare by identity.
extern const errors::Error ErrUnauthorized;                  // "unauthorized"
extern const errors::Error ErrResourceNotFound;              // "resource not found"
extern const errors::Error ErrInvalidIncludeValue;           // "invalid value for \"include\" field"
extern const errors::Error ErrWorkspaceLocked;               // "workspace already locked"
extern const errors::Error ErrWorkspaceNotLocked;            // "workspace already unlocked"
extern const errors::Error ErrWorkspaceLockedByRun;          // "unable to unlock workspace locked by run"
extern const errors::Error ErrWorkspaceLockedByTeam;         // "unable to unlock workspace locked by team"
extern const errors::Error ErrWorkspaceLockedByUser;         // "unable to unlock workspace locked by user"
extern const errors::Error ErrWorkspaceLockedCannotDelete;   // "conflict\nWorkspace is currently locked. ..."
extern const errors::Error ErrWorkspaceStillProcessing;      // "conflict\nLatest workspace state is being processed ..."
extern const errors::Error ErrWorkspaceNotSafeToDelete;      // "conflict\nworkspace cannot be safely deleted ..."

// The error of an answer: none for 200 to 399; the fixed errors of 401 and
// 404 (the body unread) and of the workspace lock conflicts; otherwise the
// service's messages joined with "\n", or the status text ("503 Service
// Unavailable") when the body holds none.
errors::Error checkResponseCode(const http::Response& resp);

// The messages of an error body: "title" or "title\n\ndetail" per JSON:API
// error object, or the texts of a plain "errors" list; null entries are
// skipped. No message: the status text as the error.
errors::Result<std::vector<std::string>> decodeErrorPayload(const http::Response& resp);
bool errorPayloadContains(const std::vector<std::string>& messages, std::string_view text);

// Decodes a JSON:API answer body into model (a record): a one-resource
// document, or, for a record with an Items list, a list document with the
// paging record in PaginationNextPrev (preferred) or Pagination. Failures:
// "%v must be a struct or an io.Writer"; "model field \"Items\" must be a
// slice"; the decoders' errors (the items stay as they were when the list
// itself fails).
errors::Error unmarshalResponse(std::string_view body, const Model& model);

errors::Result<Pagination> parsePagination(std::string_view body);
errors::Result<PaginationNextPrev> parsePaginationWithoutTotal(std::string_view body);

}  // namespace zve
