/*
 * Turns a flat table of file paths into a directory tree in memory and answers lookups from it.
 * The constructor fills two ordered containers, one with the files and one with the directories
 * their paths imply, and the read methods only search these. File content is kept as views and not
 * copied. One tree over the generated table is built on first use and shared by all callers.
 */
#include "commands/create_embed.h"

#include "platform/slashpath/slashpath.h"

namespace commands {

ReadOnlyTree::ReadOnlyTree(std::span<const File> files) {
  for (const auto& [path, content] : files) {
    files_.emplace(std::string(path), content);
    // For "r/a/b/c" this adds "r/a/b", "r/a" and "r". The climb has to stop at "." and "/",
    // because Dir of either gives the same again.
    for (std::string dir = slashpath::Dir(path); dir != "." && dir != "/"; dir = slashpath::Dir(dir))
      dirs_.insert(dir);
  }
}

errors::Result<std::vector<ReadOnlyTree::Entry>> ReadOnlyTree::ReadDir(std::string_view dir) const {
  const std::string d(dir);
  if (!dirs_.contains(d)) return errors::NewPathError("open", d, errors::ErrNotExist);
  // Both sets are in byte order; every entry below d starts with d + "/".
  const std::string prefix = d + "/";
  auto direct = [&prefix](const std::string& path) {
    return path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos;
  };
  // The map merges files and directories into one byte order.
  std::map<std::string, bool> names;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it)
    if (direct(it->first)) names.emplace(it->first.substr(prefix.size()), false);
  for (auto it = dirs_.lower_bound(prefix); it != dirs_.end() && it->starts_with(prefix); ++it)
    if (direct(*it)) names.emplace(it->substr(prefix.size()), true);
  std::vector<Entry> out;
  for (auto& [name, isDir] : names) out.push_back({name, isDir});
  return out;
}

errors::Result<std::string_view> ReadOnlyTree::ReadFile(std::string_view path) const {
  if (auto f = files_.find(path); f != files_.end()) return f->second;
  if (dirs_.contains(path)) return errors::NewPathError("read", std::string(path), errors::New("is a directory"));
  return errors::NewPathError("open", std::string(path), errors::ErrNotExist);
}

const ReadOnlyTree& StacksTemplate() {
  static const ReadOnlyTree tree(stacksTemplateFiles());
  return tree;
}

}  // namespace commands
