/*
 * Builds error chains and searches them. The constructors wrap a text, a cause or a list of errors
 * in a shared, immutable body, and errors::Is walks from the outermost body inward, comparing
 * handles and asking each body whether it claims the target. Errno values join in through
 * ErrnoError::Is, so a path error around ENOENT matches ErrNotExist without wrapping it.
 */
#include "platform/errors/errors.h"

#include <cerrno>
#include <cstring>

namespace errors {

Error ErrorImpl::Unwrap() const { return Error(); }
std::vector<Error> ErrorImpl::UnwrapAll() const { return {}; }
bool ErrorImpl::Is(const Error&) const { return false; }

Error Error::Unwrap() const { return impl_ ? impl_->Unwrap() : Error(); }

namespace {

class textError : public ErrorImpl {
 public:
  explicit textError(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

class wrapError : public ErrorImpl {
 public:
  wrapError(std::string text, Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Text() const override { return text_; }
  Error Unwrap() const override { return cause_; }
  std::string TypeName() const override { return "*fmt.wrapError"; }

 private:
  std::string text_;
  Error cause_;
};

class joinError : public ErrorImpl {
 public:
  explicit joinError(std::vector<Error> errs) : errs_(std::move(errs)) {}
  std::string Text() const override {
    std::string out;
    for (size_t i = 0; i < errs_.size(); ++i) {
      if (i) out += '\n';
      out += errs_[i].Text();
    }
    return out;
  }
  std::vector<Error> UnwrapAll() const override { return errs_; }
  std::string TypeName() const override { return "*errors.joinError"; }

 private:
  std::vector<Error> errs_;
};

}  // namespace

Error New(std::string text) { return Error(std::make_shared<textError>(std::move(text))); }

Error Wrapped(std::string text, Error cause) {
  return Error(std::make_shared<wrapError>(std::move(text), std::move(cause)));
}

Error Join(std::vector<Error> errs) {
  std::vector<Error> kept;
  for (auto& e : errs)
    if (!e.ok()) kept.push_back(std::move(e));
  // Empty inputs were dropped above, so joining nothing but successes is itself a success. A
  // single remaining error still gets a joinError around it.
  if (kept.empty()) return nullptr;
  return Error(std::make_shared<joinError>(std::move(kept)));
}

bool Is(const Error& err, const Error& target) {
  // No error matches only an empty target.
  if (err.ok()) return target.ok();
  Error cur = err;
  while (!cur.ok()) {
    if (cur == target) return true;
    if (cur.impl()->Is(target)) return true;
    // Joined branches are searched depth first, before the single cause. A joinError leaves Unwrap
    // empty, so the loop ends once its branches fail to match.
    for (const auto& sub : cur.impl()->UnwrapAll())
      if (Is(sub, target)) return true;
    cur = cur.Unwrap();
  }
  return false;
}

// Identity is what matches, not text: another New("EOF") would not equal ErrEOF.
const Error ErrNotExist = New("file does not exist");
const Error ErrExist = New("file already exists");
const Error ErrPermission = New("permission denied");
const Error ErrClosed = New("file already closed");
const Error ErrEOF = New("EOF");

std::string ErrnoError::Text() const {
  char buf[256];
  // GNU strerror_r returns the text, maybe not in buf.
  const char* msg = strerror_r(code_, buf, sizeof buf);
  std::string out = msg ? msg : "unknown error";
  // Lower-cases a leading capital unless a second capital follows, so "Permission denied" becomes
  // "permission denied" while an acronym keeps its case.
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z' &&
      !(out.size() > 1 && out[1] >= 'A' && out[1] <= 'Z'))
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

bool ErrnoError::Is(const Error& target) const {
  if (target == ErrNotExist) return code_ == ENOENT;
  // A directory that is not empty also counts as already existing.
  if (target == ErrExist) return code_ == EEXIST || code_ == ENOTEMPTY;
  if (target == ErrPermission) return code_ == EACCES || code_ == EPERM;
  return false;
}

Error FromErrno(int code) { return Error(std::make_shared<ErrnoError>(code)); }

Error NewPathError(std::string op, std::string path, Error cause) {
  return Error(std::make_shared<PathError>(std::move(op), std::move(path), std::move(cause)));
}

Error PathErrno(std::string op, std::string path, int code) {
  return NewPathError(std::move(op), std::move(path), FromErrno(code));
}

}  // namespace errors
