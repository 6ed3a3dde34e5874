// The writers under the packer: a gzip stream at the fastest level with a
// fixed header, and a tar writer that lays headers out in the POSIX ustar
// form, adding a PAX extended header for what ustar cannot hold.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace slug {

// Compresses into a sink: level 1, no file name or comment, modification
// time 0, operating system byte 255 (the header bytes 1f 8b 08 00 00 00 00
// 00 04 ff).
class GzipWriter : public io::Writer {
 public:
  explicit GzipWriter(io::Writer& sink);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  io::WriteResult Write(std::string_view data) override;
  // Finishes the stream and writes the trailer.
  errors::Error Close();

 private:
  errors::Error pump(int flush);
  io::Writer& sink_;
  z_stream zs_{};
  gz_header header_{};
  bool ok_ = false;
  bool closed_ = false;
  errors::Error err_;
  std::string out_;
};

// One entry of a tar archive. User and group are always 0 with empty
// names, device numbers 0.
struct TarHeader {
  char Typeflag = '0';  // '0' file, '2' symbolic link, '5' directory
  std::string Name;
  std::string Linkname;
  uint32_t Mode = 0;  // permission bits
  int64_t Size = 0;
  int64_t ModTime = 0;  // seconds since the epoch
};

class TarWriter {
 public:
  explicit TarWriter(io::Writer& out) : out_(out) {}

  // Pads the previous entry's content and writes the header (a PAX
  // extended header first when one is needed).
  errors::Error WriteHeader(const TarHeader& h);
  // Content of the current entry; no more than its Size in total.
  errors::Error Write(std::string_view data);
  // Pads the last entry and writes the two closing zero blocks.
  errors::Error Close();

 private:
  errors::Error flush();
  errors::Error put(std::string_view data);
  io::Writer& out_;
  int64_t remaining_ = 0;
  int64_t pad_ = 0;
  errors::Error err_;
};

// The header block (or blocks, with a PAX extended header and its records)
// for one entry, as TarWriter writes them.
std::string EncodeTarHeader(const TarHeader& h);

}  // namespace slug
