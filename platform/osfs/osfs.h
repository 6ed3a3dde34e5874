// Operating-system file access: file information without following links,
// link targets and real paths, sorted directory listings, a lexical-order
// walk that does not follow links, the one reader of the user's files
// (ReadUserFile) and the one writer of them (Replace, CreateNew,
// PendingFile), and a directory root through which every path stays below
// the directory.
//
// Paths are the system's own, which on this platform are slash paths, so
// the lexical helpers of slashpath apply to them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace osfs {

// What lstat or stat tells about one path.
struct FileInfo {
  std::string Name;  // the final element of the path asked about
  mode_t Mode = 0;   // the full st_mode
  int64_t Size = 0;
  int64_t ModSec = 0;   // modification time, seconds since the epoch
  int64_t ModNsec = 0;  // and nanoseconds within that second
  dev_t Dev = 0;
  ino_t Ino = 0;

  bool IsDir() const { return S_ISDIR(Mode); }
  bool IsRegular() const { return S_ISREG(Mode); }
  bool IsSymlink() const { return S_ISLNK(Mode); }
  // The permission bits (the low nine bits).
  uint32_t Perm() const { return static_cast<uint32_t>(Mode & 0777); }
};

// The information of the path itself (links not followed); a PathError
// "lstat <path>: ..." on failure.
errors::Result<FileInfo> Lstat(const std::string& path);
// The information of what the path leads to (links followed).
errors::Result<FileInfo> Stat(const std::string& path);
// The target text of a symbolic link.
errors::Result<std::string> Readlink(const std::string& path);
// The path made absolute against the working directory and cleaned.
errors::Result<std::string> Abs(const std::string& path);
// The absolute path with every symbolic link resolved; the path must exist.
errors::Result<std::string> EvalSymlinks(const std::string& path);
// The names in a directory, sorted in ascending byte order, without "."
// and "..".
errors::Result<std::vector<std::string>> ReadDirNames(const std::string& dir);

// One entry of a directory listing and whether it is itself a directory (a
// symbolic link never is one here, whatever it leads to).
struct DirEntry {
  std::string Name;
  bool IsDir = false;
};
// The entries of a directory as ReadDirNames orders them. The kind comes
// from the listing, or from an lstat of the entry where the file system
// does not tell; an entry that cannot be looked at counts as no directory.
errors::Result<std::vector<DirEntry>> ReadDir(const std::string& dir);

// Returned by a walk function for a directory: do not descend into it.
extern const errors::Error SkipDir;

// Called for every path of a walk. info is the path's own information, or
// null when err tells why it could not be had. A directory whose listing
// fails is reported a second time, with its info and the error. Returning
// SkipDir for a directory skips what is below it; any other error ends the
// walk with that error.
using WalkFunc = std::function<errors::Error(const std::string& path, const FileInfo* info, const errors::Error& err)>;

// Walks root and everything below it, depth first, the entries of each
// directory in ascending byte order of their names, a directory before its
// contents, never following symbolic links.
errors::Error Walk(const std::string& root, const WalkFunc& fn);

// A file open for reading; closed when it goes.
class File : public io::Reader {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;

  io::ReadResult Read(char* buf, size_t len) override;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens a path for reading (links followed).
errors::Result<File> Open(const std::string& path);

// Makes the directory and every missing parent with the permission bits
// given (before the mask). An existing directory is no error; anything
// else in the way is a PathError "mkdir <path>: ...".
errors::Error MkdirAll(const std::string& path, unsigned mode);

// Creates the symbolic link newname holding the text oldname; a PathError
// "symlink <oldname> <newname>: ..." on failure.
errors::Error Symlink(const std::string& oldname, const std::string& newname);

class Root;

// ---- Reading the user's files ----
//
// Every file the program reads from the user's tree, or from a name the
// user gives, is read by ReadUserFile (or Root::ReadFile below a root).
// Example:
//   auto src = osfs::ReadUserFile(path, vexl::MaxSourceBytes);
//   if (auto big = errors::As<osfs::TooLargeError>(src.error())) ...  // "Source too large"
//   if (errors::Is(src.error(), osfs::ErrNotRegular)) ...  // "read <path>: not a regular file"

// The error for anything but a regular file (a directory, a FIFO, a
// socket, a device): the readers give "read <path>: not a regular file",
// OpenRegular and the writers give it bare.
extern const errors::Error ErrNotRegular;  // "not a regular file"

// The error for a regular file longer than the reader's limit, in a
// PathError "read <path>: the file is <Size> bytes long; at most <Limit>
// bytes can be read". Nothing of the file was read.
class TooLargeError : public errors::ErrorImpl {
 public:
  TooLargeError(int64_t size, int64_t limit) : Size(size), Limit(limit) {}
  std::string Text() const override;
  int64_t Size;
  int64_t Limit;
};

// The largest file the readers take unless told otherwise: 2 GiB less one
// byte, as much as the configuration language can index.
inline constexpr int64_t kReadLimit = 2147483647;

// Opens a path for reading (links followed) only when it leads to a
// regular file; anything else is ErrNotRegular. The open itself never
// waits (no FIFO writer is awaited, no terminal becomes the controlling
// one), and the kind is checked on the opened file, so nothing swapped in
// between is read. A socket, which cannot be opened at all, is
// ErrNotRegular too. Other failures: a PathError "open <path>: ...".
errors::Result<File> OpenRegular(const std::string& path);

// The whole of the regular file path leads to, read once into one buffer:
// OpenRegular's checks, then a size beyond limit is a TooLargeError before
// a byte is read (and a file that grows past it while read is one too).
// Failures: a PathError "open <path>: ..." or "read <path>: ..." (also for
// ErrNotRegular and TooLargeError; errors::Is and errors::As find them).
errors::Result<std::string> ReadUserFile(const std::string& path, int64_t limit = kReadLimit);

// ---- Writing the user's files ----
//
// Every file the program writes where the user sees it is written by
// Replace (a file that may exist) or CreateNew (a file that must not),
// or through a PendingFile where the content comes in pieces.
// Example:
//   if (auto err = osfs::Replace(path, formatted, {.NewMode = 0644}); !err.ok()) ...
//   if (auto err = osfs::CreateNew(path, bytes, 0600); !err.ok()) ...  // "file exists" when it does

struct WriteOptions {
  // The permission bits of a file made new (before the file-creation mask).
  unsigned NewMode = 0644;
  // When set, the file ends with exactly these bits whether it is made new
  // or rewritten (the mask does not apply), and never has more while it is
  // written: a file holding secrets is 0600 either way.
  std::optional<unsigned> Mode = std::nullopt;
  // For tests: called before each step ("open", "chown", "write", "sync",
  // "rename"); an error returned fails that step as the system would.
  std::function<errors::Error(std::string_view step)> Fault = nullptr;
};

// A file's new content, written piece by piece and put in place whole by
// Commit. Without a Commit (or when it fails) the target is as it was and
// no temporary file is left.
//
// A replacement (Begin) works as careful editors save: the bytes go to a
// new file in the same directory, are flushed to the disk, and get the old
// file's mode, owner and group; the new file is renamed over the old one
// and the directory is flushed. A symbolic link stays a link and its target
// gets the new content. A file the caller may not write is refused as a
// direct write would refuse it ("open <path>: permission denied"), never
// rewritten. A file with more than one hard link, one whose owner or group
// the new file could not be given, or one in a directory that refuses new
// files is written in place instead: the whole content is gathered first,
// its room taken on the disk, then written over the old and cut to length,
// and flushed, so links, owners and read-only directories stay as they are.
// Failures name the target path, never the temporary file.
class PendingFile : public io::Writer {
 public:
  // Begins replacing the file that path leads to; a file that does not
  // exist (the target of a dangling link included) is made new.
  static errors::Result<PendingFile> Begin(const std::string& path, WriteOptions opts = {});
  // Begins making path new with the permission bits given (before the
  // mask). Commit never replaces anything: a path that exists by then, a
  // link too, fails with "open <path>: file exists".
  static errors::Result<PendingFile> BeginNew(const std::string& path, unsigned mode, WriteOptions opts = {});

  PendingFile(PendingFile&& o) noexcept;
  PendingFile& operator=(PendingFile&& o) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() override;

  io::WriteResult Write(std::string_view data) override;
  // Puts the content in place (above). Once only.
  errors::Error Commit();

  struct State;  // the package's own

 private:
  friend class Root;
  explicit PendingFile(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// Replaces (or makes) the file path leads to with data, as PendingFile
// does.
errors::Error Replace(const std::string& path, std::string_view data, const WriteOptions& opts = {});
// Makes the new file path with data and the permission bits given (before
// the mask), never replacing anything; "open <path>: file exists" when the
// path exists, a dangling link too.
errors::Error CreateNew(const std::string& path, std::string_view data, unsigned mode, const WriteOptions& opts = {});

// What a command that writes several files checks for each target before
// it writes the first, so a refusal leaves nothing behind. CheckNew: the
// path must not exist, not even as a dangling link ("open <path>: file
// exists"); a missing parent directory is fine. CheckReplace: the path
// may be missing; where it exists it must lead to a regular file the caller
// may write ("open <path>: is a directory", "... permission denied",
// ErrNotRegular).
errors::Error CheckNew(const std::string& path);
errors::Error CheckReplace(const std::string& path);

// A directory through which files are reached by names relative to it.
// A name that leads outside the directory, directly, with "..", as an
// absolute path or through any symbolic link (absolute links always count
// as leading out), is refused with "path escapes from parent". Read
// operations are const; a const Root is a read-only view of its tree.
class Root {
 public:
  Root() = default;
  Root(Root&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)) { o.fd_ = -1; }
  Root& operator=(Root&& o) noexcept;
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  ~Root();

  // Opens the directory. Failure: a PathError "open <dir>: ...".
  static errors::Result<Root> Open(const std::string& dir);

  // The directory as it was given to Open.
  const std::string& Name() const { return name_; }

  // OpenRegular's rules for a name below the directory; anything but a
  // regular file is "read <name>: not a regular file".
  errors::Result<File> OpenFile(std::string_view name) const;
  // ReadUserFile's rules for a name below the directory.
  errors::Result<std::string> ReadFile(std::string_view name, int64_t limit = kReadLimit) const;
  // The information of a name (its last element not followed).
  errors::Result<FileInfo> Lstat(std::string_view name) const;

  // Replace for a file of the directory itself: name must be a single
  // element, and a symbolic link there is replaced by the new file, never
  // followed (its target stays as it is).
  errors::Error Replace(std::string_view name, std::string_view data, const WriteOptions& opts = {}) const;

 private:
  Root(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  errors::Result<int> openBeneath(std::string_view name, int flags, unsigned mode) const;
  int fd_ = -1;
  std::string name_;
};

namespace detail {
// What Root does where the kernel cannot confine a name itself: the name
// is checked against the real paths and the resolved path opened (so an
// absolute link that resolves inside the directory is followed here).
errors::Result<int> openBeneathResolved(int dirfd, const std::string& name, int flags, unsigned mode);
}  // namespace detail

}  // namespace osfs
