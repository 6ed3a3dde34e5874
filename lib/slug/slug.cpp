/*
 * Packs a directory tree as one tar stream, compressed with gzip on its way to the caller's sink.
 * Packer::Pack builds a packRun for one call; run settles the source path and the rules, then walk
 * and visit go down the tree depth first, and entry hands a kept path to header, content or link
 * according to its type. A link that leaves the tree ends the run with an error or, with
 * dereference_ on, is followed to its end and packed in its place, a directory by another walk.
 * Nested walks share the root, the rules, the result and the active_ stack.
 */
#include "lib/slug/slug.h"

#include <memory>

#include "lib/slug/archive.h"
#include "lib/slug/internal/escapingfs/escapingfs.h"
#include "lib/slug/internal/ignorefiles/ignorefiles.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace slug {

namespace {

// Chains of links longer than this are taken for cycles.
constexpr int kMaxLinkHops = 40;

// Cuts at the last slash without cleaning: "a/b" gives "a", "/b" gives "/" and a bare "b" gives
// ".".
std::string dirOf(const std::string& path) {
  size_t i = path.rfind('/');
  if (i == std::string::npos) return ".";
  if (i == 0) return "/";
  return path.substr(0, i);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The check for a slash after dir keeps "/a/b" from counting as above "/a/bc". It compares text
// alone, so both paths must be resolved ones. The root has its own case because its slash is
// already part of dir.
bool ancestorOrSelf(const std::string& dir, const std::string& path) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// Rounds half a second up: 1700000000 s and 600000000 ns give 1700000001, while 400000000 ns adds
// nothing.
int64_t roundedSeconds(const osfs::FileInfo& fi) { return fi.ModSec + (fi.ModNsec >= 500000000 ? 1 : 0); }

void warn(const std::string& line) {
  io::FdWriter err(2);
  (void)err.Write(line);
}

// The rules of the directory being packed; problems are warnings and the
// built-in rules apply.
std::shared_ptr<const ignorefiles::Ruleset> parseIgnoreFile(const std::string& dir) {
  auto root = osfs::Root::Open(dir);
  if (!root.ok()) {
    warn(text::Sprintf("Error opening root directory %q, default exclusions will apply: %v \n", dir, root.error()));
    return ignorefiles::DefaultRuleset();
  }
  auto file = root->OpenFile(ignorefiles::kIgnoreFileName);
  if (!file.ok()) {
    if (!errors::Is(file.error(), errors::ErrNotExist))
      warn(text::Sprintf("Error reading .zorvathignore, default exclusions will apply: %v \n", file.error()));
    return ignorefiles::DefaultRuleset();
  }
  auto rules = ignorefiles::ReadRules(*file);
  if (!rules.ok()) {
    warn(text::Sprintf("Error reading .zorvathignore, default exclusions will apply: %v \n", rules.error()));
    return ignorefiles::DefaultRuleset();
  }
  return *rules;
}

// The end of a chain of links.
struct externalSymlink {
  std::string absTarget;  // the final, non-link target
  std::string target;     // the last link's own target text
  osfs::FileInfo info;    // the final target's information
};

}  // namespace

// One packing: the writers, the result so far and the directories being
// walked through replaced links.
class packRun {
 public:
  packRun(const Packer& p, io::Writer& sink) : p_(p), gz_(sink), tw_(gz_) {}

  errors::Result<Meta> run(const std::string& src);

 private:
  errors::Error walk(const std::string& src, const std::string& dst);
  errors::Error visit(const std::string& path, const osfs::FileInfo& info, const std::string& src,
                      const std::string& dst);
  errors::Error entry(const std::string& path, const osfs::FileInfo& info, const std::string& name,
                      const std::string& mapped);
  errors::Error link(const std::string& path, const osfs::FileInfo& info, const std::string& name,
                     const std::string& mapped);
  errors::Error header(const std::string& path, const TarHeader& h);
  errors::Error content(const std::string& path, int64_t size);
  errors::Error validSymlink(const std::string& path, const std::string& target) const;
  errors::Result<externalSymlink> resolveExternalLink(const std::string& path) const;

  const Packer& p_;
  // Must stay above tw_: members are built in the order of declaration, and tw_ is built on gz_.
  GzipWriter gz_;
  TarWriter tw_;
  Meta meta_;
  // Absolute path of the packed directory. Entry names are relative to it even in a walk of a
  // linked directory.
  std::string root_;
  // Read once, from the packed directory; an ignore file inside a linked directory adds no rules.
  std::shared_ptr<const ignorefiles::Ruleset> rules_;
  // Real paths of the root and of the directories holding the replaced
  // links whose targets are being walked.
  std::vector<std::string> active_;
};

errors::Result<Meta> packRun::run(const std::string& source) {
  std::string src = source;
  // A source that is itself a link has to be followed here: visit writes no entry for its starting
  // path and doesn't descend into a link, so the archive would come out empty. Forty links are
  // followed; one more is an error.
  for (int hops = 0;; ++hops) {
    auto info = osfs::Lstat(src);
    if (!info.ok()) return info.error();
    if (!info->IsSymlink()) break;
    if (hops == kMaxLinkHops)
      return text::Errorf("failed to resolve symlink %q: too many levels of symbolic links", source);
    auto target = osfs::Readlink(src);
    if (!target.ok()) return target.error();
    src = slashpath::IsAbs(*target) ? *target : slashpath::Join({dirOf(src), *target});
  }
  rules_ = p_.applyZorvathIgnore_ ? parseIgnoreFile(src) : std::make_shared<const ignorefiles::Ruleset>();
  auto abs = osfs::Abs(src);
  if (!abs.ok()) return text::Errorf("failed to read absolute path for source: %w", abs.error());
  root_ = *abs;
  auto real = osfs::EvalSymlinks(root_);
  // The bottom of the stack is the real root, so a replaced link to a directory above it is caught
  // as a cycle.
  if (real.ok()) active_.push_back(*real);
  if (auto err = walk(root_, root_); !err.ok()) return err;
  // Order matters: closing the tar writer still puts out the end blocks, which have to pass
  // through gz_ before it is closed.
  if (auto err = tw_.Close(); !err.ok()) return text::Errorf("failed to close the tar archive: %w", err);
  if (auto err = gz_.Close(); !err.ok()) return text::Errorf("failed to close the gzip writer: %w", err);
  return std::move(meta_);
}

// src is where files are read and dst where they appear. They are equal for the root; a link
// /t/src/od to /t/outside gives walk("/t/outside", "/t/src/od").
errors::Error packRun::walk(const std::string& src, const std::string& dst) {
  auto info = osfs::Lstat(src);
  if (!info.ok()) return info.error();
  return visit(src, *info, src, dst);
}

// Rules see the path relative to src, while entry names are relative to root_. With src /t/outside
// and dst /t/src/od, the file /t/outside/sub/f is matched as sub/f, its suffix /sub/f makes mapped
// /t/src/od/sub/f, and the entry is named od/sub/f.
errors::Error packRun::visit(const std::string& path, const osfs::FileInfo& info, const std::string& src,
                             const std::string& dst) {
  auto rel = slashpath::Rel(src, path);
  if (!rel.ok()) return text::Errorf("failed to get relative path for file %q: %w", path, rel.error());
  if (*rel != ".") {
    bool write = true;
    if (rules_->ExcludesIgnoringErrors(*rel).Excluded) {
      write = false;
    } else if (info.IsDir()) {
      // Only a Final verdict on the form with "/" prunes the subtree. Otherwise an excluded
      // directory loses just its own entry and its children are still judged one by one, so an
      // entry can appear without its parent.
      auto v = rules_->ExcludesIgnoringErrors(*rel + "/");
      if (v.Excluded && v.Final) return nullptr;
      if (v.Excluded) write = false;
    }
    if (write) {
      std::string suffix = path.substr(src.size());
      if (!suffix.empty() && suffix[0] != '/') suffix.insert(0, "/");  // src given with a trailing "/"
      std::string mapped = dst + suffix;
      auto name = slashpath::Rel(root_, mapped);
      if (!name.ok()) return text::Errorf("failed to get relative path for file %q: %w", path, name.error());
      if (*name != ".") {
        if (auto err = entry(path, info, *name, mapped); !err.ok()) return err;
      }
    }
  }
  if (!info.IsDir()) return nullptr;
  auto names = osfs::ReadDirNames(path);
  if (!names.ok()) return names.error();
  for (const auto& n : *names) {
    std::string child = joinPath(path, n);
    auto ci = osfs::Lstat(child);
    if (!ci.ok()) return ci.error();
    if (auto err = visit(child, *ci, src, dst); !err.ok()) return err;
  }
  return nullptr;
}

errors::Error packRun::header(const std::string& path, const TarHeader& h) {
  if (auto err = tw_.WriteHeader(h); !err.ok()) return text::Errorf("failed writing archive header for file %q: %w", path, err);
  meta_.Files.push_back(h.Name);
  return nullptr;
}

errors::Error packRun::content(const std::string& path, int64_t size) {
  auto f = osfs::OpenRegular(path);  // never waits, whatever took the file's place since the walk
  if (!f.ok()) return text::Errorf("failed opening file %q for archiving: %w", path, f.error());
  static constexpr size_t kChunk = 128 * 1024;
  auto buf = std::make_unique<char[]>(kChunk);
  int64_t copied = 0;
  while (true) {
    auto r = f->Read(buf.get(), kChunk);
    if (r.n > 0) {
      if (auto err = tw_.Write(std::string_view(buf.get(), r.n)); !err.ok())
        return text::Errorf("failed copying file %q to archive: %w", path, err);
      copied += static_cast<int64_t>(r.n);
    }
    if (r.err == errors::ErrEOF) break;
    if (!r.err.ok()) return text::Errorf("failed copying file %q to archive: %w", path, r.err);
  }
  // The header already promised size bytes. A file that shrank since then is caught here, one that
  // grew by the tar writer, which refuses bytes beyond the size.
  if (copied != size) return text::Errorf("failed copying file %q to archive: %w", path, errors::New("unexpected EOF"));
  meta_.Size += copied;
  return nullptr;
}

errors::Error packRun::entry(const std::string& path, const osfs::FileInfo& info, const std::string& name,
                             const std::string& mapped) {
  if (info.IsDir()) {
    return header(path, TarHeader{'5', name + "/", "", info.Perm(), 0, roundedSeconds(info)});
  }
  if (info.IsRegular()) {
    if (auto err = header(path, TarHeader{'0', name, "", info.Perm(), info.Size, roundedSeconds(info)}); !err.ok()) return err;
    return content(path, info.Size);
  }
  if (info.IsSymlink()) return link(path, info, name, mapped);
  return nullptr;  // named pipes, sockets, devices
}

errors::Error packRun::link(const std::string& path, const osfs::FileInfo& info, const std::string& name,
                            const std::string& mapped) {
  auto target = osfs::Readlink(path);
  if (!target.ok()) return text::Errorf("failed to read symlink %q: %w", path, target.error());
  errors::Error check = validSymlink(path, *target);
  // A link that stays inside keeps its target text unchanged, absolute or not.
  if (check.ok()) return header(path, TarHeader{'2', name, *target, info.Perm(), 0, roundedSeconds(info)});
  if (!p_.dereference_) return check;
  auto ext = resolveExternalLink(path);
  if (!ext.ok()) return ext.error();
  if (ext->info.IsDir()) {
    auto realTarget = osfs::EvalSymlinks(ext->absTarget);
    if (!realTarget.ok()) return text::Errorf("failed to resolve symlink %q: %w", path, realTarget.error());
    auto linkDir = osfs::EvalSymlinks(dirOf(path));
    if (!linkDir.ok()) return text::Errorf("failed to resolve symlink %q: %w", path, linkDir.error());
    // The link's own directory goes on the stack before the check, so a link to the directory that
    // holds it is caught at once. Each return below pops it again.
    active_.push_back(*linkDir);
    for (const auto& dir : active_) {
      // A target equal to or above an active directory would lead the walk back into itself. One
      // below it passes.
      if (ancestorOrSelf(*realTarget, dir)) {
        active_.pop_back();
        return text::Errorf("symlink %q leads back to directory %q, which is being archived", path, *realTarget);
      }
    }
    errors::Error err = walk(ext->absTarget, mapped);
    active_.pop_back();
    return err;
  }
  // A link to anything but a regular file (a pipe, a device) is skipped
  // like the special files of the walk: reading it may never end.
  if (!ext->info.IsRegular()) return nullptr;
  TarHeader h{'0', name, "", ext->info.Perm(), ext->info.Size, roundedSeconds(ext->info)};
  if (auto err = header(path, h); !err.ok()) return err;
  return content(path, ext->info.Size);
}

errors::Error packRun::validSymlink(const std::string& path, const std::string& target) const {
  auto absRoot = osfs::Abs(root_);
  if (!absRoot.ok()) return text::Errorf("failed making path %q absolute: %w", root_, absRoot.error());
  std::string linkPath = slashpath::IsAbs(path) ? path : slashpath::Join({*absRoot, path});
  // A relative target counts from where the link is read, not from its place in the archive. A
  // link alias to secret inside a linked /t/outside therefore means /t/outside/secret, which is
  // external too, and is replaced in its turn.
  std::string tgt = slashpath::IsAbs(target) ? slashpath::Clean(target) : slashpath::Join({dirOf(linkPath), target});
  auto within = escapingfs::TargetWithinRoot(*absRoot, tgt);
  if (!within.ok()) return within.error();
  if (*within) return nullptr;
  for (const auto& allowed : p_.allowSymlinkTargets_) {
    std::string a = slashpath::IsAbs(allowed) ? slashpath::Clean(allowed) : slashpath::Join({*absRoot, allowed});
    if (tgt == a) return nullptr;
    auto in = escapingfs::TargetWithinRoot(a, tgt);
    if (!in.ok()) return in.error();
    if (*in) return nullptr;
  }
  return errors::Error(std::make_shared<IllegalSlugError>(
      text::Errorf("invalid symlink (%q -> %q) has external target", path, target)));
}

// Follows the chain one link at a time: out to ../outside/alias to secret ends with absTarget
// /t/outside/secret and target "secret". A missing target fails at Lstat, a chain of more than
// forty links after the loop.
errors::Result<externalSymlink> packRun::resolveExternalLink(const std::string& path) const {
  std::string cur = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    auto target = osfs::Readlink(cur);
    if (!target.ok()) return text::Errorf("failed to read symlink %q: %w", cur, target.error());
    std::string abs = *target;
    if (!slashpath::IsAbs(abs)) {
      abs = slashpath::Join({dirOf(cur), abs});
      if (!slashpath::IsAbs(abs)) abs = slashpath::Join({root_, abs});
    }
    auto info = osfs::Lstat(abs);
    if (!info.ok()) return text::Errorf("failed to get file info from file %q: %w", *target, info.error());
    if (!info->IsSymlink()) return externalSymlink{abs, *target, *info};
    cur = abs;
  }
  return text::Errorf("failed to resolve symlink %q: too many levels of symbolic links", path);
}

errors::Result<Meta> Packer::Pack(const std::string& src, io::Writer& w) const {
  packRun run(*this, w);
  return run.run(src);
}

PackerOption DereferenceSymlinks() {
  return [](Packer& p) -> errors::Error {
    p.dereference_ = true;
    return nullptr;
  };
}

errors::Result<Packer> NewPacker(const std::vector<PackerOption>& options) {
  Packer p;
  for (const auto& opt : options) {
    if (auto err = opt(p); !err.ok()) return text::Errorf("option failed: %w", err);
  }
  return p;
}

// Unlike a packer from NewPacker with DereferenceSymlinks alone, this one applies the ignore
// rules.
errors::Result<Meta> Pack(const std::string& src, io::Writer& w, bool dereference) {
  Packer p;
  p.dereference_ = dereference;
  p.applyZorvathIgnore_ = true;
  return p.Pack(src, w);
}

}  // namespace slug
