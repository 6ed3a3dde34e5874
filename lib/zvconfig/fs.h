// The file system the module loaders read through: the operating system's,
// or one held in memory for tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace zvconfig {

struct DirEntry {
  std::string Name;
  bool IsDir = false;
};

struct FileStat {
  std::string Name;
  int64_t Size = 0;
  bool IsDir = false;
};

// An open file of an FS.
class File : public io::Reader {
 public:
  virtual errors::Error Close() = 0;
  virtual errors::Result<FileStat> Stat() const = 0;
};

class FS {
 public:
  virtual ~FS() = default;
  // Opens a file for reading.
  virtual errors::Result<std::unique_ptr<File>> Open(const std::string& name) const = 0;
  // The entries of a directory, sorted by name in byte order.
  virtual errors::Result<std::vector<DirEntry>> ReadDir(const std::string& name) const = 0;
  // The whole content of a file.
  virtual errors::Result<std::string> ReadFile(const std::string& name) const = 0;
};

// The operating system's file system, relative names from the working
// directory. Open and ReadFile take regular files only, as
// osfs::ReadUserFile does (a FIFO, socket or device is refused without a
// wait, a source past the language's limit without a byte read).
class osFs : public FS {
 public:
  errors::Result<std::unique_ptr<File>> Open(const std::string& name) const override;
  errors::Result<std::vector<DirEntry>> ReadDir(const std::string& name) const override;
  errors::Result<std::string> ReadFile(const std::string& name) const override;
};

// A file system held in memory, for tests. Paths are cleaned slash paths
// ("dir/main.zv"); directories exist when a file or directory is added
// below them.
class MemFS : public FS {
 public:
  void AddFile(const std::string& path, std::string content);
  void AddDir(const std::string& path);
  // ReadDir of path fails.
  void FailReadDir(const std::string& path) { badDirs_.insert(path); }
  // ReadFile and Open of path fail.
  void FailReadFile(const std::string& path) { badFiles_.insert(path); }

  errors::Result<std::unique_ptr<File>> Open(const std::string& name) const override;
  errors::Result<std::vector<DirEntry>> ReadDir(const std::string& name) const override;
  errors::Result<std::string> ReadFile(const std::string& name) const override;

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_{"."};
  std::set<std::string> badDirs_;
  std::set<std::string> badFiles_;
};

}  // namespace zvconfig
