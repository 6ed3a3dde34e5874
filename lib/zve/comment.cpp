/*
 * Turns calls on a run's comments into single HTTP requests: op starts a chain with the method and
 * path, the chain adds checks, path values and a body, and send returns the decoded record or an
 * error. The record descriptions at the end tell the codec which JSON:API member belongs to which
 * field.
 */
#include "lib/zve/comment.h"
#include "lib/zve/check_errors.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadCommentID = errors::New("invalid value for comment ID");
const errors::Error kBadCommentBody = errors::New("invalid value for comment body");

class comments : public zve::Comments {
 public:
  explicit comments(const Client& c) : client(c) {}

  // The chain takes a pointer to options. The parameter is this call's own copy and send ends the
  // same statement, so the pointer stays valid while the body is built.
  errors::Result<Comment> Create(const context::Context& ctx, const std::string& runID,
                                 CommentCreateOptions options) override {
    // The body is checked before the run's ID.
    return op(client, ctx, "POST", "runs/%s/comments")
        .required(options.Body, kBadCommentBody)
        .id(runID, kBadRunID)
        .options(&options)
        .send<Comment>();
  }
  errors::Result<CommentList> List(const context::Context& ctx, const std::string& runID) override {
    return op(client, ctx, "GET", "runs/%s/comments").id(runID, kBadRunID).send<CommentList>();
  }
  errors::Result<Comment> Read(const context::Context& ctx, const std::string& commentID) override {
    return op(client, ctx, "GET", "comments/%s").id(commentID, kBadCommentID).send<Comment>();
  }

  // Not owned, so the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Comments> newComments(const Client& c) { return std::make_unique<comments>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Comment, "zve.Comment", JSONAPI_FIELD(ID, .jsonapi = "primary,comments"),
    JSONAPI_FIELD(Body, .jsonapi = "attr,body"));

JSONAPI_RECORD_OUT_OF_LINE(CommentList, "zve.CommentList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(CommentCreateOptions, "zve.CommentCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,comments"), JSONAPI_FIELD(Body, .jsonapi = "attr,body"));

}  // namespace zve
