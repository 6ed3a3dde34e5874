// The one way files the user sees are written: a replacement through a
// flushed temporary file renamed over the old one, keeping its mode, owner
// and group, or in place where a rename would lose something; and the
// create-only form that never replaces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"

namespace osfs {

struct PendingFile::State {
  int dirfd = -1;         // the directory the file is in; always owned
  std::string base;       // the file's name in it
  std::string shown;      // the path errors name
  WriteOptions opts;
  bool createOnly = false;
  bool replaceLink = false;  // a symbolic link at base is replaced, not followed

  int target = -1;        // the existing file, open for writing
  struct stat old {};     // and what it was at the start
  bool inPlace = false;
  std::string content;    // gathered for a write in place

  int tmp = -1;           // the temporary file of a replacement
  std::string tmpName;
  off_t written = 0;      // and how much it holds

  errors::Error failed;   // the first failed write
  bool committed = false;

  ~State() {
    if (tmp >= 0) ::close(tmp);
    if (!tmpName.empty()) (void)::unlinkat(dirfd, tmpName.c_str(), 0);
    if (target >= 0) ::close(target);
    if (dirfd >= 0) ::close(dirfd);
  }

  errors::Error fault(std::string_view step) const { return opts.Fault ? opts.Fault(step) : errors::Error(); }
  errors::Error fail(const char* op, int code) const { return errors::PathErrno(op, shown, code); }
  // A step's failure, from the fault seam or from errno.
  errors::Error stepFailure(const char* op, const errors::Error& injected, int code) const {
    return injected.ok() ? fail(op, code) : errors::NewPathError(op, shown, injected);
  }

  void dropTemporary() {
    if (tmp >= 0) ::close(tmp);
    tmp = -1;
    if (!tmpName.empty()) (void)::unlinkat(dirfd, tmpName.c_str(), 0);
    tmpName.clear();
  }
};

namespace {

using State = PendingFile::State;

// A new, uniquely named file beside the target; its descriptor, or the
// errno of the failure.
int makeTemporary(State& s, mode_t mode, int* code) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(rd()));
    std::string name = "." + s.base + suffix;
    int fd = ::openat(s.dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      s.tmpName = std::move(name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  *code = errno;
  return -1;
}

// Errors of making the temporary file that say the directory takes no new
// files, where writing the file in place still can.
bool directoryRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

errors::Error writeAll(int fd, std::string_view data, off_t at) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::FromErrno(errno);
    }
    done += static_cast<size_t>(n);
  }
  return nullptr;
}

// 1. The existing file is opened for writing (the caller's right to write
// it checked as a direct write checks it); 2. a temporary file is made
// beside it and given its owner, group and mode; where either cannot be,
// the file is written in place.
errors::Error beginReplace(State& s) {
  if (auto injected = s.fault("open"); !injected.ok()) return errors::NewPathError("open", s.shown, injected);
  s.target = ::openat(s.dirfd, s.base.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (s.target < 0) {
    int code = errno;
    struct stat st;
    if (code == ENXIO && ::fstatat(s.dirfd, s.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return ErrNotRegular;  // a FIFO without reader, a socket
    const bool link = code == ELOOP && s.replaceLink && ::fstatat(s.dirfd, s.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode);
    if (code != ENOENT && !link) return s.fail("open", code);
  } else {
    if (::fstat(s.target, &s.old) != 0) return s.fail("stat", errno);
    if (!S_ISREG(s.old.st_mode)) return ErrNotRegular;
    s.inPlace = s.old.st_nlink > 1;
  }
  const bool exists = s.target >= 0;
  if (s.inPlace) return nullptr;

  // Private until it has its final owner and mode; a new file without a
  // mode of its own is made with NewMode as any new file would be.
  const mode_t mode = exists || s.opts.Mode.has_value() ? 0600 : static_cast<mode_t>(s.opts.NewMode);
  int code = 0;
  s.tmp = makeTemporary(s, mode, &code);
  if (s.tmp < 0) {
    if (exists && directoryRefuses(code)) {
      s.inPlace = true;
      return nullptr;
    }
    return s.fail("open", code);  // what a direct write would have met
  }
  if (exists) {
    struct stat mine;
    if (::fstat(s.tmp, &mine) != 0) return s.fail("stat", errno);
    if (mine.st_uid != s.old.st_uid || mine.st_gid != s.old.st_gid) {
      auto injected = s.fault("chown");
      if (!injected.ok() || ::fchown(s.tmp, s.old.st_uid, s.old.st_gid) != 0) {
        s.dropTemporary();
        s.inPlace = true;
        return nullptr;
      }
    }
  }
  if (exists || s.opts.Mode.has_value()) {
    // After the owner: a change of owner clears the set-id bits.
    mode_t bits = s.opts.Mode.has_value() ? static_cast<mode_t>(*s.opts.Mode) : (s.old.st_mode & 07777);
    if (::fchmod(s.tmp, bits) != 0) return s.fail("chmod", errno);
  }
  return nullptr;
}

errors::Error beginNew(State& s, unsigned mode) {
  if (auto injected = s.fault("open"); !injected.ok()) return errors::NewPathError("open", s.shown, injected);
  struct stat st;
  if (::fstatat(s.dirfd, s.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return s.fail("open", EEXIST);
  if (errno != ENOENT) return s.fail("open", errno);
  const mode_t bits = s.opts.Mode.has_value() ? 0600 : static_cast<mode_t>(mode);
  int code = 0;
  s.tmp = makeTemporary(s, bits, &code);
  if (s.tmp < 0) return s.fail("open", code);
  if (s.opts.Mode.has_value() && ::fchmod(s.tmp, static_cast<mode_t>(*s.opts.Mode)) != 0) return s.fail("chmod", errno);
  return nullptr;
}

// The content over the old, its room taken first so a full disk or a size
// limit shows before the old content is touched, then cut to length.
errors::Error commitInPlace(State& s) {
  if (s.opts.Mode.has_value() && ::fchmod(s.target, static_cast<mode_t>(*s.opts.Mode)) != 0)
    return s.fail("chmod", errno);
  const off_t size = static_cast<off_t>(s.content.size());
  bool grown = false;
  if (size > s.old.st_size) {
    int rc = ::posix_fallocate(s.target, 0, size);
    // The room taken beyond the old end goes again on failure.
    if (rc != 0) (void)::ftruncate(s.target, s.old.st_size);
    if (rc != 0 && rc != EOPNOTSUPP && rc != ENOSYS && rc != EINVAL) return s.fail("write", rc);
    grown = rc == 0;
  }
  auto injected = s.fault("write");
  errors::Error err = injected.ok() ? writeAll(s.target, s.content, 0) : injected;
  if (!err.ok()) {
    if (grown && !injected.ok()) (void)::ftruncate(s.target, s.old.st_size);  // nothing written yet
    return errors::NewPathError("write", s.shown, err);
  }
  if (::ftruncate(s.target, size) != 0) return s.fail("truncate", errno);
  injected = s.fault("sync");
  if (!injected.ok() || ::fsync(s.target) != 0) return s.stepFailure("sync", injected, errno);
  int fd = s.target;
  s.target = -1;
  if (::close(fd) != 0 && errno != EINTR) return s.fail("close", errno);
  return nullptr;
}

// Without RENAME_NOREPLACE on the file system, a hard link does the same:
// it never replaces, and the temporary name goes afterwards.
int renameNoReplace(int dirfd, const std::string& from, const std::string& to) {
  if (::renameat2(dirfd, from.c_str(), dirfd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EPERM && errno != ENOTSUP) return errno;
  if (::linkat(dirfd, from.c_str(), dirfd, to.c_str(), 0) != 0) return errno;
  (void)::unlinkat(dirfd, from.c_str(), 0);
  return 0;
}

errors::Error commitRenamed(State& s) {
  auto injected = s.fault("sync");
  if (!injected.ok() || ::fsync(s.tmp) != 0) return s.stepFailure("sync", injected, errno);
  int fd = s.tmp;
  s.tmp = -1;
  if (::close(fd) != 0 && errno != EINTR) return s.fail("close", errno);
  injected = s.fault("rename");
  if (!injected.ok()) return errors::NewPathError(s.createOnly ? "open" : "rename", s.shown, injected);
  if (s.createOnly) {
    if (int code = renameNoReplace(s.dirfd, s.tmpName, s.base); code != 0)
      return s.fail(code == EEXIST ? "open" : "rename", code);
  } else if (::renameat(s.dirfd, s.tmpName.c_str(), s.dirfd, s.base.c_str()) != 0) {
    return s.fail("rename", errno);
  }
  s.tmpName.clear();
  // The new name on the disk too; a file system that cannot flush a
  // directory has nothing to flush.
  if (::fsync(s.dirfd) != 0 && errno != EINVAL && errno != EROFS) return s.fail("sync", errno);
  return nullptr;
}

// The directory of path opened for the writer; the file's own name goes to
// *base.
errors::Result<int> openParent(const std::string& path, const std::string& shown, std::string* base) {
  *base = slashpath::Base(path);
  if (*base == "/" || *base == "." || *base == "..") return errors::PathErrno("open", shown, EISDIR);
  int fd = ::open(slashpath::Dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errors::PathErrno("open", shown, errno);
  return fd;
}

// Where a chain of symbolic links from path ends: the first name that is
// no link or does not exist.
errors::Result<std::string> followLinks(const std::string& path) {
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(cur.c_str(), &st) != 0) {
      if (errno == ENOENT) return cur;
      return errors::PathErrno("open", path, errno);
    }
    if (!S_ISLNK(st.st_mode)) return cur;
    auto target = Readlink(cur);
    if (!target.ok()) return target.error();
    cur = slashpath::IsAbs(*target) ? *target : slashpath::Join({slashpath::Dir(cur), *target});
  }
  return errors::PathErrno("open", path, ELOOP);
}

}  // namespace

PendingFile::PendingFile(std::unique_ptr<State> s) : s_(std::move(s)) {}
PendingFile::PendingFile(PendingFile&& o) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& o) noexcept = default;
PendingFile::~PendingFile() = default;

errors::Result<PendingFile> PendingFile::Begin(const std::string& path, WriteOptions opts) {
  auto final = followLinks(path);
  if (!final.ok()) return final.error();
  auto s = std::make_unique<State>();
  s->shown = path;
  s->opts = std::move(opts);
  auto dirfd = openParent(*final, path, &s->base);
  if (!dirfd.ok()) return dirfd.error();
  s->dirfd = *dirfd;
  if (auto err = beginReplace(*s); !err.ok()) return err;
  return PendingFile(std::move(s));
}

errors::Result<PendingFile> PendingFile::BeginNew(const std::string& path, unsigned mode, WriteOptions opts) {
  auto s = std::make_unique<State>();
  s->shown = path;
  s->opts = std::move(opts);
  s->createOnly = true;
  auto dirfd = openParent(path, path, &s->base);
  if (!dirfd.ok()) return dirfd.error();
  s->dirfd = *dirfd;
  if (auto err = beginNew(*s, mode); !err.ok()) return err;
  return PendingFile(std::move(s));
}

io::WriteResult PendingFile::Write(std::string_view data) {
  if (!s_ || s_->committed) return {0, errors::ErrClosed};
  if (!s_->failed.ok()) return {0, s_->failed};
  if (s_->inPlace) {
    s_->content.append(data);
    return {data.size(), nullptr};
  }
  auto injected = s_->fault("write");
  if (!injected.ok()) {
    s_->failed = errors::NewPathError("write", s_->shown, injected);
    return {0, s_->failed};
  }
  if (auto err = writeAll(s_->tmp, data, s_->written); !err.ok()) {
    s_->failed = errors::NewPathError("write", s_->shown, err);
    return {0, s_->failed};
  }
  s_->written += static_cast<off_t>(data.size());
  return {data.size(), nullptr};
}

errors::Error PendingFile::Commit() {
  if (!s_ || s_->committed) return errors::ErrClosed;
  s_->committed = true;
  errors::Error err = s_->failed;
  if (err.ok()) err = s_->inPlace ? commitInPlace(*s_) : commitRenamed(*s_);
  if (!err.ok()) s_->dropTemporary();
  return err;
}

namespace {

// The whole content through a begun file, put in place in one step.
errors::Error writeWhole(errors::Result<PendingFile> f, std::string_view data) {
  if (!f.ok()) return f.error();
  if (auto r = f->Write(data); !r.err.ok()) return r.err;
  return f->Commit();
}

}  // namespace

errors::Error Replace(const std::string& path, std::string_view data, const WriteOptions& opts) {
  return writeWhole(PendingFile::Begin(path, opts), data);
}

errors::Error CreateNew(const std::string& path, std::string_view data, unsigned mode, const WriteOptions& opts) {
  return writeWhole(PendingFile::BeginNew(path, mode, opts), data);
}

errors::Error Root::Replace(std::string_view name, std::string_view data, const WriteOptions& opts) const {
  std::string n(name);
  if (n.empty() || n.find('/') != std::string::npos || n == "." || n == "..")
    return errors::NewPathError("openat", n, errors::New("path escapes from parent"));
  auto s = std::make_unique<State>();
  s->shown = n;
  s->base = n;
  s->opts = opts;
  s->replaceLink = true;
  s->dirfd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (s->dirfd < 0) return errors::PathErrno("open", n, errno);
  if (auto err = beginReplace(*s); !err.ok()) return err;
  return writeWhole(PendingFile(std::move(s)), data);
}

errors::Error CheckNew(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return errors::PathErrno("open", path, EEXIST);
  if (errno == ENOENT) return nullptr;
  return errors::PathErrno("open", path, errno);
}

errors::Error CheckReplace(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return nullptr;  // made new, a dangling link's target too
    return errors::PathErrno("open", path, errno);
  }
  if (S_ISDIR(st.st_mode)) return errors::PathErrno("open", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return ErrNotRegular;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errors::PathErrno("open", path, errno);
  return nullptr;
}

}  // namespace osfs
