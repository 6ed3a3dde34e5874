// The starter configuration that `create -with-template` writes, carried
// inside the program as a read-only directory tree. The files come from the
// repository's commands/embed/stacks-template, turned into C++ at build
// time (cmake/embed.cmake); the program sees them under the root
// "embed/stacks-template".
//
// Example:
//   const ReadOnlyTree& t = StacksTemplate();
//   auto entries = t.ReadDir("embed/stacks-template");  // ".zorvath-version", ...
//   auto text = t.ReadFile("embed/stacks-template/example/main.zv");
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace commands {

// A directory tree of files held in memory, which nothing changes. Its
// directories are those the file paths name.
class ReadOnlyTree {
 public:
  // (path, content): a slash path without empty, "." or ".." elements.
  using File = std::pair<std::string_view, std::string_view>;

  // The strings of files must outlive the tree; their order does not
  // matter.
  explicit ReadOnlyTree(std::span<const File> files);

  struct Entry {
    std::string Name;
    bool IsDir = false;
  };
  // The entries of the directory dir, in ascending byte order of their
  // names. Failure: "open <dir>: file does not exist" where the tree has no
  // directory dir.
  errors::Result<std::vector<Entry>> ReadDir(std::string_view dir) const;
  // The content of the file at path. Failures: "open <path>: file does not
  // exist", "read <path>: is a directory".
  errors::Result<std::string_view> ReadFile(std::string_view path) const;

 private:
  std::map<std::string, std::string_view, std::less<>> files_;
  std::set<std::string, std::less<>> dirs_;
};

// The root of the template tree.
inline constexpr std::string_view kStacksTemplateRoot = "embed/stacks-template";

// The embedded template tree.
const ReadOnlyTree& StacksTemplate();

// The generated table of the template tree's files (cmake/embed.cmake).
std::span<const std::pair<std::string_view, std::string_view>> stacksTemplateFiles();

}  // namespace commands
