/*
 * Serves files and directory listings behind the FS interface, once from the operating system and
 * once from maps in memory. The first passes names on to the osfs calls and returns their errors
 * unchanged. The second cleans each path it is given and looks it up among the stored files, the
 * known directories and the paths marked as failing. An opened file becomes a File object that
 * holds its own handle or its own copy of the content.
 */
#include "lib/zvconfig/fs.h"

#include "lib/vexl/pos.h"
#include "platform/io/io.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace zvconfig {

namespace {

class osFile : public File {
 public:
  osFile(osfs::File f, std::string name) : f_(std::move(f)), name_(std::move(name)) {}
  io::ReadResult Read(char* buf, size_t len) override { return f_.Read(buf, len); }
  // Assigning an empty File drops the handle now instead of when the object is destroyed.
  errors::Error Close() override {
    f_ = osfs::File();
    return nullptr;
  }
  errors::Result<FileStat> Stat() const override {
    // Looks the file up by name, not through the handle, so the result describes what the path
    // names at the time of the call, even after Close.
    auto info = osfs::Stat(name_);
    if (!info.ok()) return info.error();
    return FileStat{info->Name, info->Size, info->IsDir()};
  }

 private:
  osfs::File f_;
  std::string name_;
};

class memFile : public File {
 public:
  memFile(std::string name, std::string data) : name_(std::move(name)), data_(std::move(data)) {}
  io::ReadResult Read(char* buf, size_t len) override {
    // This test also keeps the subtraction below from wrapping. With 5 bytes and a len of 4, the
    // calls give 4 bytes, then 1, then ErrEOF.
    if (off_ >= data_.size()) return {0, errors::ErrEOF};
    size_t n = std::min(len, data_.size() - off_);
    data_.copy(buf, n, off_);
    off_ += n;
    return {n, nullptr};
  }
  errors::Error Close() override { return nullptr; }
  errors::Result<FileStat> Stat() const override {
    return FileStat{slashpath::Base(name_), static_cast<int64_t>(data_.size()), false};
  }

 private:
  std::string name_;
  std::string data_;
  size_t off_ = 0;
};

}  // namespace

errors::Result<std::unique_ptr<File>> osFs::Open(const std::string& name) const {
  auto f = osfs::OpenRegular(name);
  if (!f.ok()) return f.error();
  return std::unique_ptr<File>(std::make_unique<osFile>(std::move(*f), name));
}

errors::Result<std::vector<DirEntry>> osFs::ReadDir(const std::string& name) const {
  auto names = osfs::ReadDirNames(name);
  if (!names.ok()) return names.error();
  std::vector<DirEntry> out;
  out.reserve(names->size());
  for (auto& n : *names) {
    auto info = osfs::Stat(slashpath::Join({name, n}));
    // An entry whose Stat fails is still listed, as a non-directory. The name is moved only after
    // Stat has used it.
    out.push_back(DirEntry{std::move(n), info.ok() && info->IsDir()});
  }
  return out;
}

errors::Result<std::string> osFs::ReadFile(const std::string& name) const {
  return osfs::ReadUserFile(name, vexl::MaxSourceBytes);
}

void MemFS::AddFile(const std::string& path, std::string content) {
  std::string p = slashpath::Clean(path);
  files_[p] = std::move(content);
  // Records the parents upwards and stops at the first one already known, since its own parents
  // were recorded with it. For "a/b/c.zv" it adds "a/b" and "a", then meets ".", which is there
  // from the start.
  for (std::string d = slashpath::Dir(p); dirs_.insert(d).second && d != "." && d != "/"; d = slashpath::Dir(d)) {
  }
}

void MemFS::AddDir(const std::string& path) {
  for (std::string d = slashpath::Clean(path); dirs_.insert(d).second && d != "." && d != "/"; d = slashpath::Dir(d)) {
  }
}

errors::Result<std::unique_ptr<File>> MemFS::Open(const std::string& name) const {
  std::string p = slashpath::Clean(name);
  auto it = files_.find(p);
  if (it == files_.end() || badFiles_.count(p)) {
    // Errors carry the name as the caller wrote it, not the cleaned path. A path marked as failing
    // but never added counts as missing.
    return errors::NewPathError("open", name, it == files_.end() ? errors::ErrNotExist : errors::ErrPermission);
  }
  return std::unique_ptr<File>(std::make_unique<memFile>(p, it->second));
}

errors::Result<std::vector<DirEntry>> MemFS::ReadDir(const std::string& name) const {
  std::string p = slashpath::Clean(name);
  if (!dirs_.count(p)) return errors::NewPathError("open", name, errors::ErrNotExist);
  if (badDirs_.count(p)) return errors::NewPathError("open", name, errors::ErrPermission);
  std::map<std::string, bool> entries;
  auto child = [&](const std::string& full) -> std::string {
    // The root test is needed because Dir(".") is "." again, so "." would otherwise list itself.
    if (full == p || slashpath::Dir(full) != p) return "";
    return slashpath::Base(full);
  };
  for (const auto& [f, _] : files_) {
    if (auto c = child(f); !c.empty()) entries[c] = false;
  }
  // Directories come after files, so a name held as both is listed as a directory. The map merges
  // duplicates and sorts the names.
  for (const auto& d : dirs_) {
    if (auto c = child(d); !c.empty()) entries[c] = true;
  }
  std::vector<DirEntry> out;
  for (auto& [n, isDir] : entries) out.push_back(DirEntry{n, isDir});
  return out;
}

errors::Result<std::string> MemFS::ReadFile(const std::string& name) const {
  std::string p = slashpath::Clean(name);
  auto it = files_.find(p);
  if (it == files_.end()) return errors::NewPathError("open", name, errors::ErrNotExist);
  if (badFiles_.count(p)) return errors::NewPathError("read", name, errors::ErrPermission);
  return it->second;
}

}  // namespace zvconfig
