/*
 * Handles slash-separated paths purely as text, without asking a file system, so links are not
 * followed. Join, Dir and Rel bring their text into one form with Clean, and Rel then compares two
 * cleaned paths element by element; Base and SplitAll take the path as given.
 */
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"

namespace slashpath {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> out;
  size_t dotdots = 0;  // leading ".." elements of a relative result
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // Leading ".." elements cannot be cancelled: "../../a/.." drops only "a". At the top of a
      // rooted path ".." vanishes, so "/../a" becomes "/a".
      if (out.size() > dotdots) {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);
        ++dotdots;
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string result = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  return result.empty() ? "." : result;
}

namespace {
template <class It>
std::string join(It begin, It end) {
  std::string joined;
  bool any = false;
  for (It it = begin; it != end; ++it) {
    std::string_view e = *it;
    // Skipping empty elements keeps "" and "a" from joining into the rooted "/a".
    if (e.empty()) continue;
    if (any) joined += '/';
    joined += e;
    any = true;
  }
  // Nothing to join gives "", where Clean would give ".".
  return any ? Clean(joined) : std::string();
}

// Expects text from Clean. The views point into the caller's string, which must outlive them.
std::vector<std::string_view> elements(std::string_view cleaned) {
  if (cleaned == "." || cleaned == "/") return {};
  if (!cleaned.empty() && cleaned[0] == '/') cleaned.remove_prefix(1);
  return strings::Split(cleaned, '/');
}
}  // namespace

std::string Join(std::initializer_list<std::string_view> elems) { return join(elems.begin(), elems.end()); }

std::string Join(const std::vector<std::string>& elems) { return join(elems.begin(), elems.end()); }

std::vector<std::string_view> SplitAll(std::string_view path) { return strings::Split(path, '/'); }

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

errors::Result<std::string> Rel(std::string_view base, std::string_view target) {
  const std::string b = Clean(base);
  const std::string t = Clean(target);
  if (b == t) return std::string(".");
  auto fail = [&] {
    return errors::New("can't make " + std::string(target) + " relative to " + std::string(base));
  };
  if (IsAbs(b) != IsAbs(t)) return fail();
  const auto be = elements(b);
  const auto te = elements(t);
  size_t common = 0;
  while (common < be.size() && common < te.size() && be[common] == te[common]) ++common;
  // Going up from base must not need to know what a ".." stands for.
  for (size_t k = common; k < be.size(); ++k)
    if (be[k] == "..") return fail();
  // One ".." for each base element past the common part, then the rest of target: from "a/b" to
  // "a/c/d" is "../c/d".
  std::string out;
  for (size_t k = common; k < be.size(); ++k) {
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (size_t k = common; k < te.size(); ++k) {
    if (!out.empty()) out += '/';
    out += te[k];
  }
  return out.empty() ? std::string(".") : out;
}

std::string Dir(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeps the slash, so "/a" gives "/"; without it the empty rest would become ".".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // A path made only of slashes has been cut down to one by now.
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace slashpath
