// The source archive packer: a directory as one gzip-compressed tar
// archive, leaving out what the directory's ignore rules exclude, with
// symbolic links that stay inside the directory kept as links and those
// that leave it refused or replaced by what they point to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace slug {

// The result of packing.
struct Meta {
  std::vector<std::string> Files;  // every entry's name, in order; directories end in "/"
  int64_t Size = 0;                // content bytes copied into the archive
};

// A link whose target leaves the packed directory.
class IllegalSlugError : public errors::ErrorImpl {
 public:
  explicit IllegalSlugError(errors::Error err) : Err(std::move(err)) {}
  std::string Text() const override { return "illegal slug error: " + Err.Text(); }
  errors::Error Unwrap() const override { return Err; }
  std::string TypeName() const override { return "*slug.IllegalSlugError"; }

  errors::Error Err;
};

class Packer;
// Adjusts a new packer; may fail.
using PackerOption = std::function<errors::Error(Packer&)>;

// Replace links that leave the directory by what they point to.
PackerOption DereferenceSymlinks();

class Packer {
 public:
  // Packs the directory src into the sink. On a failure the sink may hold
  // part of an archive.
  errors::Result<Meta> Pack(const std::string& src, io::Writer& w) const;

 private:
  friend PackerOption DereferenceSymlinks();
  friend errors::Result<Meta> Pack(const std::string& src, io::Writer& w, bool dereference);
  friend class packRun;

  bool dereference_ = false;
  bool applyZorvathIgnore_ = false;
  std::vector<std::string> allowSymlinkTargets_;
};

// A packer with every setting off, then each option in order; the first
// failing one stops it with "option failed: %w".
errors::Result<Packer> NewPacker(const std::vector<PackerOption>& options = {});

// Packs src with its ignore rules applied, replacing outside links when
// dereference is set.
errors::Result<Meta> Pack(const std::string& src, io::Writer& w, bool dereference);

}  // namespace slug
