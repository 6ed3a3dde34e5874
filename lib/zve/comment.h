// Comments on a run: the comment record, its list and create document,
// and the Comments service, which lists, reads and adds comments.
//
// Example:
//   auto c = client->Comments->Create(ctx, "run-1", {.Body = "looks good"});
//   if (!c.ok()) return c.error();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "comments".
struct Comment {
  std::string ID = {};
  std::string Body = {};
};
JSONAPI_DECLARE(Comment);

struct CommentList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Comment>> Items = {};
};
JSONAPI_DECLARE(CommentList);

// Body is required and always sent.
struct CommentCreateOptions {
  std::string Type = {};
  std::string Body = {};
};
JSONAPI_DECLARE(CommentCreateOptions);

class Comments {
 public:
  virtual ~Comments() = default;
  // Failures before sending, in this order: "invalid value for comment
  // body" (empty); "invalid value for run ID".
  virtual errors::Result<Comment> Create(const context::Context& ctx, const std::string& runID,
                                         CommentCreateOptions options) = 0;
  // One request without a query: no paging.
  virtual errors::Result<CommentList> List(const context::Context& ctx, const std::string& runID) = 0;
  // Failure before sending: "invalid value for comment ID".
  virtual errors::Result<Comment> Read(const context::Context& ctx, const std::string& commentID) = 0;
};

std::unique_ptr<zve::Comments> newComments(const Client& c);

}  // namespace zve
