// Operating-system file access: file information without following links,
// link targets and real paths, sorted directory listings, a lexical-order
// walk that does not follow links, read-only files, and a directory root
// through which every path stays below the directory.
//
// Paths are the system's own, which on this platform are slash paths, so
// the lexical helpers of slashpath apply to them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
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

// A file open for writing only; closed when it goes. Write retries short
// writes; Close reports what closing the descriptor reports.
class OutFile : public io::Writer {
 public:
  OutFile() = default;
  explicit OutFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutFile(OutFile&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  OutFile& operator=(OutFile&& o) noexcept;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() override;

  io::WriteResult Write(std::string_view data) override;
  // A PathError "close <path>: ..." on failure; closing twice is ErrClosed.
  errors::Error Close();

 private:
  int fd_ = -1;
  std::string path_;
};

// Creates a new file for writing with the permission bits given (before
// the file-creation mask). A path that exists, a link too, is refused
// with a PathError "open <path>: file exists": nothing is ever truncated.
errors::Result<OutFile> CreateExclusive(const std::string& path, unsigned mode);

// Makes the directory and every missing parent with the permission bits
// given (before the mask). An existing directory is no error; anything
// else in the way is a PathError "mkdir <path>: ...".
errors::Error MkdirAll(const std::string& path, unsigned mode);

// Creates the symbolic link newname holding the text oldname; a PathError
// "symlink <oldname> <newname>: ..." on failure.
errors::Error Symlink(const std::string& oldname, const std::string& newname);

// The error of OpenRegular for anything but a regular file.
extern const errors::Error ErrNotRegular;  // "not a regular file"

// Opens a path for reading (links followed) only when it leads to a
// regular file; anything else (a directory, a FIFO, a device) is
// ErrNotRegular. The open itself does not wait for a FIFO's writer, and
// the kind is checked on the opened file, so nothing swapped in between
// is read.
errors::Result<File> OpenRegular(const std::string& path);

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

  errors::Result<File> OpenFile(std::string_view name) const;
  errors::Result<std::string> ReadFile(std::string_view name) const;
  // The information of a name (its last element not followed).
  errors::Result<FileInfo> Lstat(std::string_view name) const;

  // Writes data to a new, uniquely named file in the directory with the
  // permission bits given (before the file-creation mask) and renames it
  // over name, so a reader sees either the old or the whole new content and
  // a failed write leaves the old file alone. name must be a single element.
  errors::Error WriteFileReplace(std::string_view name, std::string_view data, unsigned mode);

 private:
  Root(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  errors::Result<int> openBeneath(std::string_view name, int flags, unsigned mode) const;
  int fd_ = -1;
  std::string name_;
};

// Replaces the content of the file that path leads to, through
// WriteFileReplace in that file's own directory: a symbolic link stays a
// link and its target gets the new content, and a failed write leaves the
// old content whole. The file keeps its permission bits; where it does not
// exist (any more), it is made with newMode (before the file-creation mask).
errors::Error ReplaceFile(const std::string& path, std::string_view data, unsigned newMode);

namespace detail {
// What Root does where the kernel cannot confine a name itself: the name
// is checked against the real paths and the resolved path opened (so an
// absolute link that resolves inside the directory is followed here).
errors::Result<int> openBeneathResolved(int dirfd, const std::string& name, int flags, unsigned mode);
}  // namespace detail

}  // namespace osfs
