/*
 * Turns an applied change into a snapshot, encodes it and writes it to a new file. WriteArtifact
 * encodes first, then makes the directory, and only then opens a pending file, which Commit puts
 * in place. Each failure returns at once with a text naming the step that failed.
 */
#include "internal/migrate/translatestate/write.h"

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translatestate {

namespace stacks = zorvath1::stacks;

namespace {

const char kNoState[] = "no translated stack state was produced";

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
  // marshalStateSnapshot() would refuse null too, but its error would get the marshal prefix here;
  // this check keeps the plain text.
  if (snapshot == nullptr) return errors::New(kNoState);
  // Encoding comes before any change on disk, so a snapshot that can't be encoded leaves no new
  // directories behind.
  auto bytes = marshalStateSnapshot(snapshot);
  if (!bytes.ok()) return text::Errorf("failed to marshal translated stack state artifact: %w", bytes.error());

  const std::string dir = slashpath::Dir(path);
  if (auto err = osfs::MkdirAll(dir, 0755); !err.ok())
    return text::Errorf("failed to create output directory for %s: %w", path, err);
  // Lstat doesn't follow links, so a dangling symbolic link counts as an existing file. This is
  // only an early answer: a file can still appear afterwards, which is why BeginNew and Commit are
  // checked for ErrExist as well.
  if (osfs::Lstat(path).ok()) return text::Errorf("refusing to overwrite existing file %s", path);

  // Mode 0600 whatever the mask; the artifact takes its name only once it
  // is whole and flushed, and never replaces a file that appeared meanwhile.
  auto out = osfs::PendingFile::BeginNew(path, 0600, {.Mode = 0600});
  if (!out.ok()) {
    if (errors::Is(out.error(), errors::ErrExist)) return text::Errorf("refusing to overwrite existing file %s", path);
    return text::Errorf("failed to create translated stack state artifact %s: %w", path, out.error());
  }
  if (auto w = out->Write(*bytes); !w.err.ok())
    return text::Errorf("failed to write translated stack state artifact %s: %w", path, w.err);
  if (auto err = out->Commit(); !err.ok()) {
    if (errors::Is(err, errors::ErrExist)) return text::Errorf("refusing to overwrite existing file %s", path);
    return text::Errorf("failed to create translated stack state artifact %s: %w", path, err);
  }
  return nullptr;
}

}  // namespace translatestate
