#include "internal/migrate/translatestate/write.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translatestate {

namespace stacks = zorvath1::stacks;

namespace {

const char kNoState[] = "no translated stack state was produced";

// Gives the name to path without replacing anything there: EEXIST when the
// name is taken. Where the file system cannot rename without replacing, a
// hard link and the removal of the old name do the same.
int publishNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  (void)::unlink(from.c_str());  // the file is in place under its name; the other name only goes
  return 0;
}

// Makes what a directory holds durable; a failure is not reported, as the
// file is in place by then.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::unique_ptr<stacks::StateSnapshot> buildStateSnapshot(const stacks::AppliedChange* change) {
  if (change == nullptr) return nullptr;
  return std::make_unique<stacks::StateSnapshot>(stacks::NewStateSnapshot(*change));
}

errors::Result<std::string> marshalStateSnapshot(const stacks::StateSnapshot* snapshot) {
  if (snapshot == nullptr) return errors::New(kNoState);
  auto bytes = stacks::MarshalStateSnapshot(*snapshot);
  if (!bytes.ok()) return text::Errorf("marshal translated stack state snapshot: %w", bytes.error());
  return bytes;
}

errors::Error WriteArtifact(const std::string& path, const stacks::StateSnapshot* snapshot) {
  if (snapshot == nullptr) return errors::New(kNoState);
  auto bytes = marshalStateSnapshot(snapshot);
  if (!bytes.ok()) return text::Errorf("failed to marshal translated stack state artifact: %w", bytes.error());

  const std::string dir = slashpath::Dir(path);
  if (auto err = osfs::MkdirAll(dir, 0755); !err.ok())
    return text::Errorf("failed to create output directory for %s: %w", path, err);
  if (osfs::Lstat(path).ok()) return text::Errorf("refusing to overwrite existing file %s", path);

  // mkstemp makes the file with mode 0600, whatever the mask.
  std::string tmp = slashpath::Join({dir, "." + slashpath::Base(path) + ".tmp-XXXXXX"});
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    return text::Errorf("failed to create translated stack state artifact %s: %w", path,
                        errors::PathErrno("open", tmp, errno));
  }
  osfs::OutFile out(fd, tmp);
  auto fail = [&](errors::Error err) {
    (void)out.Close();  // the file goes anyway
    (void)::unlink(tmp.c_str());
    return err;
  };

  if (auto w = out.Write(*bytes); !w.err.ok())
    return fail(text::Errorf("failed to write translated stack state artifact %s: %w", path, w.err));
  if (::fsync(fd) != 0) {
    return fail(text::Errorf("failed to write translated stack state artifact %s: %w", path,
                             errors::PathErrno("fsync", tmp, errno)));
  }
  if (auto err = out.Close(); !err.ok())
    return fail(text::Errorf("failed to close translated stack state artifact %s: %w", path, err));
  if (int code = publishNoReplace(tmp, path); code != 0) {
    if (code == EEXIST) return fail(text::Errorf("refusing to overwrite existing file %s", path));
    return fail(text::Errorf("failed to create translated stack state artifact %s: %w", path,
                             errors::PathErrno("rename", path, code)));
  }
  syncDir(dir);
  return {};
}

}  // namespace translatestate
