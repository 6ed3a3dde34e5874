/*
 * Wraps Linux file calls so that failures come back as error values, mostly naming the operation
 * and the path. The free functions act on whatever path they are given, while Root resolves names
 * beneath one directory that it holds open by descriptor. Both routes to a file's contents share
 * the same steps: open with kReadFlags, let regularOnly test the opened descriptor, then let
 * readWhole load it up to a limit. File and Root each own one descriptor, with -1 meaning none,
 * and moving either hands the descriptor over. Code that reports errno must read it before another
 * call can change it.
 */
#include "platform/osfs/osfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/slashpath/slashpath.h"

namespace osfs {

namespace {

// The root "/" is returned whole, since cutting after its last slash would leave an empty name.
std::string baseName(const std::string& path) {
  std::string clean = slashpath::Clean(path);
  size_t i = clean.rfind('/');
  if (i == std::string::npos || clean == "/") return clean;
  return clean.substr(i + 1);
}

FileInfo infoOf(const struct stat& st, const std::string& path) {
  FileInfo fi;
  fi.Name = baseName(path);
  fi.Mode = st.st_mode;
  fi.Size = static_cast<int64_t>(st.st_size);
  fi.ModSec = static_cast<int64_t>(st.st_mtim.tv_sec);
  fi.ModNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  fi.Dev = st.st_dev;
  fi.Ino = st.st_ino;
  return fi;
}

// A negative number means no descriptor is held, as in a File or Root that has been moved from, so
// destructors can call this unconditionally.
void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

class EscapeError : public errors::ErrorImpl {
 public:
  std::string Text() const override { return "path escapes from parent"; }
};
// One shared value serves both the openat2 route and its fallback, so an escape reads the same
// whichever route refused it.
const errors::Error errEscapes(std::make_shared<EscapeError>());

}  // namespace

// A signal from a WalkFunc rather than a failure. Returned for a directory, it skips that
// directory's contents; returned for another kind of file, it skips the remaining entries of the
// directory holding it.
const errors::Error SkipDir = errors::New("skip this directory");

errors::Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errors::PathErrno("lstat", path, errno);
  return infoOf(st, path);
}

errors::Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errors::PathErrno("stat", path, errno);
  return infoOf(st, path);
}

errors::Result<std::string> Readlink(const std::string& path) {
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errors::PathErrno("readlink", path, errno);
    // readlink neither terminates the text nor reports truncation, so a completely filled buffer
    // may hold a cut target. Only a result shorter than the buffer is accepted; a target of
    // exactly 256 bytes takes a second round with 512.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

errors::Result<std::string> Abs(const std::string& path) {
  if (slashpath::IsAbs(path)) return slashpath::Clean(path);
  // With a null buffer getcwd allocates one of the needed size, which must be released with free
  // once copied.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return errors::PathErrno("getwd", ".", errno);
  std::string base(cwd);
  std::free(cwd);
  return slashpath::Join({base, path});
}

// realpath resolves every link and needs each element of the path to exist, so a dangling link is
// an error here. The buffer it allocates is freed after copying.
errors::Result<std::string> EvalSymlinks(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return errors::PathErrno("lstat", path, errno);
  std::string out(real);
  std::free(real);
  return out;
}

errors::Result<std::vector<DirEntry>> ReadDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errors::PathErrno("open", dir, errno);
  std::vector<DirEntry> entries;
  while (true) {
    // readdir returns null both at the end and on failure. Clearing errno before each call is what
    // tells the two apart.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      // Saved before closedir, which may overwrite errno. A failure part way through discards the
      // entries gathered so far.
      int code = errno;
      ::closedir(d);
      if (code != 0) return errors::PathErrno("readdirent", dir, code);
      break;
    }
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Some filesystems do not report the type, so it is looked up. Links are not followed, which
    // matches DT_DIR: a link to a directory is not a directory here. An entry whose lookup fails
    // is listed as no directory.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirEntry{std::string(name), isDir});
  }
  // The kernel gives entries in no useful order; sorting by name makes listings, and the visiting
  // order of Walk, repeatable.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  return entries;
}

errors::Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  auto entries = ReadDir(dir);
  if (!entries.ok()) return entries.error();
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& e : *entries) names.push_back(std::move(e.Name));
  return names;
}

namespace {

// Visits path first, then its children in name order, depth first. Lstat describes a link itself,
// so a link to a directory is reported but not entered, and link cycles cannot trap the walk. A
// non-directory ends after its one call to fn.
errors::Error walk(const std::string& path, const FileInfo& info, const WalkFunc& fn) {
  errors::Error err = fn(path, &info, nullptr);
  if (!err.ok() || !info.IsDir()) return err;
  auto names = ReadDirNames(path);
  // fn has already seen this directory without an error; it is called a second time to judge the
  // listing failure. If it returns no error, the walk goes on without the contents.
  if (!names.ok()) return fn(path, &info, names.error());
  for (const auto& name : *names) {
    std::string child = path == "/" ? "/" + name : path + "/" + name;
    auto ci = Lstat(child);
    // The child may have vanished since the listing. fn gets a null info with the error and may
    // let the walk continue by returning success or SkipDir.
    if (!ci.ok()) {
      errors::Error e = fn(child, nullptr, ci.error());
      if (!e.ok() && e != SkipDir) return e;
      continue;
    }
    errors::Error e = walk(child, *ci, fn);
    // SkipDir from a directory child ends only that child. From a file child it is passed up,
    // which ends this directory's loop; the caller one level up then sees it coming from a
    // directory and carries on with the next entry.
    if (!e.ok() && !(e == SkipDir && ci->IsDir())) return e;
  }
  return nullptr;
}

}  // namespace

errors::Error Walk(const std::string& root, const WalkFunc& fn) {
  auto info = Lstat(root);
  errors::Error err;
  if (!info.ok()) {
    err = fn(root, nullptr, info.error());
  } else {
    err = walk(root, *info, fn);
  }
  // SkipDir that reaches the top only means there is nothing more to visit, so the caller sees
  // success.
  return err == SkipDir ? errors::Error() : err;
}

File& File::operator=(File&& o) noexcept {
  // Without this test, assigning a File to itself would close its descriptor and leave it holding
  // none.
  if (this != &o) {
    closeFd(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

File::~File() { closeFd(fd_); }

io::ReadResult File::Read(char* buf, size_t len) {
  while (true) {
    // May return fewer bytes than asked for, so callers loop until ErrEOF. A read interrupted by a
    // signal before any data arrived is simply repeated.
    ssize_t n = ::read(fd_, buf, len);
    if (n > 0) return {static_cast<size_t>(n), nullptr};
    if (n == 0) return {0, errors::ErrEOF};
    if (errno == EINTR) continue;
    return {0, errors::FromErrno(errno)};
  }
}

// Takes any kind of file and waits where the kernel does, for instance on a FIFO without a writer;
// OpenRegular is the variant that refuses such files.
errors::Result<File> Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::PathErrno("open", path, errno);
  return File(fd);
}

// Creates missing parents first by calling itself. With only /a present, "/a/b/c" goes down to
// "/a/b", finds /a, makes b and then c. Stat follows links, so a link to a directory counts as
// existing, while any other existing file gives ENOTDIR. The process's umask still applies to
// mode.
errors::Error MkdirAll(const std::string& path, unsigned mode) {
  if (auto st = Stat(path); st.ok()) {
    if (st->IsDir()) return nullptr;
    return errors::PathErrno("mkdir", path, ENOTDIR);
  }
  std::string parent = slashpath::Dir(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = MkdirAll(parent, mode); !err.ok()) return err;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Kept because the Stat below may change errno, and the error reported must be mkdir's own.
    int code = errno;
    // Made by someone else meanwhile, or a trailing "/." or "..".
    if (auto st = Stat(path); st.ok() && st->IsDir()) return nullptr;
    return errors::PathErrno("mkdir", path, code);
  }
  return nullptr;
}

// oldname is stored in the link as written and need not exist; a newname that already exists is an
// error.
errors::Error Symlink(const std::string& oldname, const std::string& newname) {
  if (::symlink(oldname.c_str(), newname.c_str()) != 0) return errors::PathErrno("symlink", oldname + " " + newname, errno);
  return nullptr;
}

const errors::Error ErrNotRegular = errors::New("not a regular file");

std::string TooLargeError::Text() const {
  return "the file is " + std::to_string(Size) + " bytes long; at most " + std::to_string(Limit) + " bytes can be read";
}

namespace {

// The flags of every open for reading: a FIFO's writer is not awaited and
// a terminal never becomes the controlling one.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The checks of OpenRegular on an opened descriptor, which f owns.
errors::Result<File> regularOnly(File f, const std::string& shown) {
  // The test runs on the open descriptor, not the path, so it describes the very file that will be
  // read even if the path is replaced meanwhile. On each error return f closes the descriptor.
  struct stat st;
  if (::fstat(f.fd(), &st) != 0) return errors::PathErrno("stat", shown, errno);
  if (!S_ISREG(st.st_mode)) return ErrNotRegular;
  // Reads of a regular file never wait anyway; the flag goes for clarity.
  int flags = ::fcntl(f.fd(), F_GETFL);
  if (flags >= 0) (void)::fcntl(f.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return f;
}

// The error of a failed open for reading: a socket, which no open takes,
// counts as what it is, no regular file.
errors::Error openFailure(const std::string& shown, int code, bool isSocket) {
  // ENXIO also comes from other files, such as a device node with no device behind it, so the code
  // alone does not prove a socket.
  if (code == ENXIO && isSocket) return ErrNotRegular;
  return errors::PathErrno("open", shown, code);
}

// The whole of a regular file open for reading, in one buffer of its size
// (grown only when the file grows meanwhile), up to limit bytes.
errors::Result<std::string> readWhole(const File& f, const std::string& shown, int64_t limit) {
  struct stat st;
  if (::fstat(f.fd(), &st) != 0) return errors::PathErrno("stat", shown, errno);
  const int64_t size = static_cast<int64_t>(st.st_size);
  // Checked before allocating, so an oversized file costs no memory.
  if (size > limit) return errors::NewPathError("read", shown, errors::Error(std::make_shared<TooLargeError>(size, limit)));
  std::string out;
  // One byte more than the size, so the end is seen in the same read.
  out.resize(static_cast<size_t>(size) + 1);
  size_t have = 0;
  while (true) {
    // Reached when the file yields more than its reported size. The buffer doubles but stops at
    // limit + 1, where one byte too many proves the excess. With size 100 and limit 150 it holds
    // 101 bytes, then 151; filling those gives TooLargeError with size 151. Files that report size
    // 0 yet have contents, as many under /proc do, are read through this path too.
    if (have == out.size()) {
      if (static_cast<int64_t>(have) > limit)
        return errors::NewPathError("read", shown,
                                    errors::Error(std::make_shared<TooLargeError>(static_cast<int64_t>(have), limit)));
      out.resize(std::min<size_t>(out.size() * 2, static_cast<size_t>(limit) + 1));
    }
    ssize_t n = ::read(f.fd(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::PathErrno("read", shown, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return out;
}

// A refusal of the reader names the file it read, as its other errors do.
errors::Error namedRefusal(const std::string& shown, const errors::Error& err) {
  return err == ErrNotRegular ? errors::NewPathError("read", shown, ErrNotRegular) : err;
}

bool isSocketAt(int dirfd, const std::string& name) {
  struct stat st;
  // Flag 0 follows links, as the failed open did. If the lookup itself fails, the answer is no and
  // the original open error stands.
  return ::fstatat(dirfd, name.c_str(), &st, 0) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

errors::Result<File> OpenRegular(const std::string& path) {
  int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) {
    // Saved first, because isSocketAt makes a system call that can overwrite errno. That lookup
    // runs only for ENXIO.
    int code = errno;
    return openFailure(path, code, code == ENXIO && isSocketAt(AT_FDCWD, path));
  }
  return regularOnly(File(fd), path);
}

errors::Result<std::string> ReadUserFile(const std::string& path, int64_t limit) {
  auto f = OpenRegular(path);
  if (!f.ok()) return namedRefusal(path, f.error());
  return readWhole(*f, path, limit);
}

Root& Root::operator=(Root&& o) noexcept {
  if (this != &o) {
    closeFd(fd_);
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    o.fd_ = -1;
  }
  return *this;
}

Root::~Root() { closeFd(fd_); }

errors::Result<Root> Root::Open(const std::string& dir) {
  // O_DIRECTORY makes the open fail on anything but a directory. The descriptor keeps referring to
  // that directory even if it is later renamed.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errors::PathErrno("open", dir, errno);
  return Root(fd, dir);
}

namespace {

// Where the kernel lacks openat2 (or a sandbox refuses it), the name is
// checked against the real paths instead.
bool noOpenat2(int code) { return code == ENOSYS || code == EPERM; }

}  // namespace

// Returns a bare descriptor that the caller must close or hand to a File. The name is copied first
// because the system call needs terminated text, which a string_view does not promise.
errors::Result<int> Root::openBeneath(std::string_view name, int flags, unsigned mode) const {
  std::string n(name);
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode when nothing is to be created, unlike open, which ignores it.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // The kernel refuses absolute names, ".." steps and links that lead out of the directory,
  // reporting EXDEV, and does not follow the special links found under /proc.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  while (true) {
    long fd = ::syscall(SYS_openat2, fd_, n.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    int code = errno;
    // EAGAIN means a rename or mount change during the lookup kept the kernel from vouching for a
    // ".." step, so the lookup is tried again.
    if (code == EINTR || code == EAGAIN) continue;
    if (code == EXDEV) return errors::NewPathError("openat", n, errEscapes);
    if (!noOpenat2(code)) return errors::PathErrno("openat", n, code);
    break;
  }
  // Fallback: refuse names that leave the directory lexically or, once
  // every link is resolved, really; then open the resolved path.
  return detail::openBeneathResolved(fd_, n, flags, mode);
}

namespace detail {

errors::Result<int> openBeneathResolved(int dirfd, const std::string& n, int flags, unsigned mode) {
  if (slashpath::IsAbs(n)) return errors::NewPathError("openat", n, errEscapes);
  // The kernel's link for the descriptor gives the directory's current real path, so a rename
  // since Root::Open does not matter.
  auto rootReal = EvalSymlinks("/proc/self/fd/" + std::to_string(dirfd));
  if (!rootReal.ok()) return rootReal.error();
  std::string full = slashpath::Join({*rootReal, n});
  // With O_NOFOLLOW or O_CREAT the last element is not resolved: only the
  // directory holding it is.
  bool lastAsIs = (flags & (O_NOFOLLOW | O_CREAT)) != 0;
  size_t slash = full.rfind('/');
  // When the only slash is the leading one, the holding directory is "/" itself; cutting at
  // position 0 would give an empty path.
  std::string toResolve = lastAsIs ? full.substr(0, slash == 0 ? 1 : slash) : full;
  auto real = EvalSymlinks(toResolve);
  if (!real.ok()) return errors::PathErrno("openat", n, ENOENT);
  auto rel = slashpath::Rel(*rootReal, *real);
  // For a root of /srv/data, a real path /srv/x is "../x" from there and is refused. Testing for
  // "../" rather than ".." lets through a file whose name merely begins with two dots.
  if (!rel.ok() || *rel == ".." || rel->starts_with("../")) return errors::NewPathError("openat", n, errEscapes);
  std::string target = lastAsIs ? slashpath::Join({*real, full.substr(slash + 1)}) : *real;
  // The added slash stops a sibling with a longer name from matching: /srv/database is not inside
  // /srv/data.
  if (lastAsIs && target != *rootReal && !target.starts_with(*rootReal + "/"))
    return errors::NewPathError("openat", n, errEscapes);
  int fd = ::open(target.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return errors::PathErrno("openat", n, errno);
  return fd;
}

}  // namespace detail

errors::Result<File> Root::OpenFile(std::string_view name) const {
  const std::string n(name);
  auto fd = openBeneath(n, kReadFlags, 0);
  if (!fd.ok()) {
    // Looks inside the path error for the errno; it is null for errors that carry none, such as an
    // escape, and those pass through unchanged.
    auto code = errors::As<errors::ErrnoError>(fd.error());
    return namedRefusal(n, code != nullptr && code->code() == ENXIO && isSocketAt(fd_, n) ? ErrNotRegular : fd.error());
  }
  // The File takes ownership of the descriptor at once, so a refusal by regularOnly also closes
  // it.
  auto f = regularOnly(File(*fd), n);
  if (!f.ok()) return namedRefusal(n, f.error());
  return f;
}

errors::Result<std::string> Root::ReadFile(std::string_view name, int64_t limit) const {
  auto f = OpenFile(name);
  if (!f.ok()) return f.error();
  return readWhole(*f, std::string(name), limit);
}

errors::Result<FileInfo> Root::Lstat(std::string_view name) const {
  // O_PATH names the file without opening it for reading, so no read permission on it is needed
  // and a FIFO or device is not disturbed. O_NOFOLLOW makes a final link describe itself.
  auto fd = openBeneath(name, O_PATH | O_NOFOLLOW, 0);
  if (!fd.ok()) return fd.error();
  struct stat st;
  int rc = ::fstat(*fd, &st);
  // Saved before close, which may change errno; it is used only when fstat failed.
  int code = errno;
  ::close(*fd);
  if (rc != 0) return errors::PathErrno("lstat", std::string(name), code);
  return infoOf(st, std::string(name));
}

}  // namespace osfs
