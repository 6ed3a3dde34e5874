/*
 * Encodes tar entries and compresses byte streams, each on top of an io::Writer, so a TarWriter
 * can write into a GzipWriter. An entry is one WriteHeader followed by Write calls that add up to
 * its Size; the next WriteHeader or Close supplies the padding. When stacked, the tar side must be
 * closed before the gzip side, because its last blocks still have to be compressed. Failures of
 * the sink are remembered in both classes and returned by later calls.
 */
#include "lib/slug/archive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace slug {

// ---- gzip ----

namespace {
constexpr size_t kOutChunk = 64 * 1024;
}

GzipWriter::GzipWriter(io::Writer& sink) : sink_(sink) {
  out_.resize(kOutChunk);
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of a zlib one. ok_ is set
  // only after this succeeds, so the destructor never ends a stream that was not started.
  if (deflateInit2(&zs_, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    err_ = errors::New("gzip: cannot start the compressor");
    return;
  }
  ok_ = true;
  header_.os = 255;
  header_.time = 0;
  // zlib keeps this pointer and reads it when the first deflate call writes the header, so header_
  // has to be a member and must be set before any data.
  if (deflateSetHeader(&zs_, &header_) != Z_OK) err_ = errors::New("gzip: cannot set the header");
  zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
  zs_.avail_out = static_cast<uInt>(out_.size());
}

// Releases zlib's state only. Compressed bytes still waiting in out_ reach the sink through Close,
// not from here.
GzipWriter::~GzipWriter() {
  if (ok_) deflateEnd(&zs_);
}

// Runs deflate until the input is used up or, with Z_FINISH, until the stream ends. The sink
// receives a chunk only when the buffer is full or the stream is finished, so a small Write may
// send nothing on.
errors::Error GzipWriter::pump(int flush) {
  while (true) {
    int rc = deflate(&zs_, flush);
    if (rc == Z_STREAM_ERROR) return errors::New("gzip: compressor failed");
    bool full = zs_.avail_out == 0;
    // A full buffer can hide output that zlib still holds, so the loop goes round again even with
    // no input left. That extra call may report Z_BUF_ERROR, which is harmless and not treated as
    // a failure.
    bool done = flush == Z_FINISH ? rc == Z_STREAM_END : (zs_.avail_in == 0 && !full);
    if (full || (done && flush == Z_FINISH)) {
      size_t n = out_.size() - zs_.avail_out;
      if (n > 0) {
        auto w = sink_.Write(std::string_view(out_.data(), n));
        if (!w.err.ok()) return w.err;
        if (w.n != n) return errors::New("short write");
      }
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
      zs_.avail_out = static_cast<uInt>(out_.size());
    }
    if (done) return nullptr;
  }
}

io::WriteResult GzipWriter::Write(std::string_view data) {
  if (!err_.ok()) return {0, err_};
  if (closed_) return {0, errors::New("gzip: write after close")};
  size_t done = 0;
  while (done < data.size()) {
    // zlib counts input in a 32-bit uInt, so larger data is fed in pieces of at most 1 GiB.
    size_t n = std::min<size_t>(data.size() - done, 1u << 30);
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + done));
    zs_.avail_in = static_cast<uInt>(n);
    err_ = pump(Z_NO_FLUSH);
    if (!err_.ok()) return {done, err_};
    done += n;
  }
  return {done, nullptr};
}

errors::Error GzipWriter::Close() {
  if (!err_.ok()) return err_;
  if (closed_) return nullptr;
  // Set before the final pump so that a repeated Close does not finish the stream twice; it
  // returns the stored error or success.
  closed_ = true;
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  err_ = pump(Z_FINISH);
  return err_;
}

// ---- tar ----

namespace {

constexpr size_t kBlock = 512;

using Block = std::array<char, kBlock>;

// NUL counts as unfit too, because it ends a text field in a tar header.
bool isASCII(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c == 0) return false;
  return true;
}

std::string toASCII(std::string_view s) {
  std::string out;
  for (unsigned char c : s)
    if (c < 0x80 && c != 0) out += static_cast<char>(c);
  return out;
}

// Copies s into the field, with a NUL after it when there is room. A
// text cut at the field's end that would leave a trailing "/" loses it.
void putString(char* field, size_t size, std::string_view s) {
  size_t n = std::min(size, s.size());
  std::memcpy(field, s.data(), n);
  if (s.size() < size) field[s.size()] = '\0';
  if (s.size() > size && field[size - 1] == '/') {
    std::string_view head = s.substr(0, size - 1);
    while (!head.empty() && head.back() == '/') head.remove_suffix(1);
    // With a 5-byte field and "abc//x", the copy leaves "abc//"; the NUL then goes to index 3 and
    // the field reads "abc".
    field[head.size()] = '\0';
  }
}

// One byte is kept for the NUL and each other byte holds 3 bits. A 12-byte field has 11 digits, or
// 33 bits, so its largest value is 8589934591. From 22 bytes on, every non-negative int64 fits and
// the shift, which would overflow, is skipped.
bool fitsOctal(size_t size, int64_t x) {
  unsigned bits = static_cast<unsigned>(size - 1) * 3;
  return x >= 0 && (size >= 22 || x < (int64_t(1) << bits));
}

// Octal digits with leading zeros and a final NUL; 0 when x does not fit.
void putOctal(char* field, size_t size, int64_t x) {
  if (!fitsOctal(size, x)) x = 0;
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + (x & 7)));
    x >>= 3;
  } while (x > 0);
  // Mode 0644 in an 8-byte field gives "644", then four zeros in front, so "0000644" and a NUL.
  if (s.size() + 1 < size) s.insert(0, size - s.size() - 1, '0');
  putString(field, size, s);
}

// Must run after all other fields are filled, since the checksum covers the whole block. Its own 8
// bytes count as spaces in the sum and are then stored as six digits, a NUL and a space. The
// largest possible sum, 512 * 255 = 130560, fits six octal digits.
void setFormat(Block& b) {
  std::memcpy(b.data() + 257, "ustar\0", 6);
  std::memcpy(b.data() + 263, "00", 2);
  int64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(b[i]);
  putOctal(b.data() + 148, 7, sum);
  b[155] = ' ';
}

// The ustar form of a long name: a prefix (up to 155 bytes) and a name (up
// to 100 bytes) split at a "/".
bool splitUSTARPath(std::string_view s, std::string_view& prefix, std::string_view& name) {
  size_t length = s.size();
  if (length <= 100 || !isASCII(s)) return false;
  // Limiting the search to 156 bytes keeps the slash at index 155 or below, so the prefix fits its
  // field. The other branch skips a directory's final slash, which would leave an empty name. A
  // 60-byte directory, a slash and an 80-byte file split at index 60.
  if (length > 156) {
    length = 156;
  } else if (s[length - 1] == '/') {
    --length;
  }
  size_t i = s.substr(0, length).rfind('/');
  if (i == std::string_view::npos || i == 0) return false;
  size_t nlen = s.size() - i - 1;
  if (nlen > 100 || nlen == 0 || i > 155) return false;
  prefix = s.substr(0, i);
  name = s.substr(i + 1);
  return true;
}

// Leaves the magic and checksum to setFormat. A size or time too large for its field becomes 0
// here, and the PAX record carries the real value.
void fillMain(Block& b, const TarHeader& h, std::string_view name, std::string_view link) {
  putString(b.data() + 0, 100, name);
  putOctal(b.data() + 100, 8, h.Mode);
  putOctal(b.data() + 108, 8, 0);
  putOctal(b.data() + 116, 8, 0);
  putOctal(b.data() + 124, 12, h.Size);
  putOctal(b.data() + 136, 12, h.ModTime);
  b[156] = h.Typeflag;
  putString(b.data() + 157, 100, link);
  putString(b.data() + 265, 32, "");
  putString(b.data() + 297, 32, "");
  putOctal(b.data() + 329, 8, 0);
  putOctal(b.data() + 337, 8, 0);
}

// The length at the front counts its own digits, which can push it over a power of ten. For "path"
// with a 91-byte value, 98 plus 2 digits gives 100, but the record then measures 101 bytes, so it
// is rebuilt with 101.
std::string paxRecord(const std::string& k, const std::string& v) {
  size_t size = k.size() + v.size() + 3;
  size += std::to_string(size).size();
  std::string rec = std::to_string(size) + " " + k + "=" + v + "\n";
  if (rec.size() != size) rec = std::to_string(rec.size()) + " " + k + "=" + v + "\n";
  return rec;
}

std::string paxHeaderName(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::string n = toASCII(slashpath::Join({dir, "PaxHeaders.0", file}));
  if (n.size() > 100) n.resize(100);
  while (!n.empty() && n.back() == '/') n.pop_back();
  return n;
}

std::string blockText(const Block& b) { return std::string(b.data(), b.size()); }

}  // namespace

std::string EncodeTarHeader(const TarHeader& h) {
  std::map<std::string, std::string> pax;
  bool ustar = true;
  std::string_view prefix, shortName;
  bool split = false;
  if (!isASCII(h.Name) || h.Name.size() > 100) {
    // Recorded even when the name can be split, because another field may still force the PAX
    // form. If none does, the map is dropped unused.
    pax["path"] = h.Name;
    split = splitUSTARPath(h.Name, prefix, shortName);
    if (!split) ustar = false;
  }
  if (!isASCII(h.Linkname) || h.Linkname.size() > 100) {
    pax["linkpath"] = h.Linkname;
    ustar = false;
  }
  if (!fitsOctal(12, h.Size)) {
    pax["size"] = std::to_string(h.Size);
    ustar = false;
  }
  if (!fitsOctal(12, h.ModTime)) {
    pax["mtime"] = std::to_string(h.ModTime);
    ustar = false;
  }
  Block b{};
  if (ustar) {
    fillMain(b, h, split ? shortName : std::string_view(h.Name), h.Linkname);
    if (split) putString(b.data() + 345, 155, prefix);
    setFormat(b);
    return blockText(b);
  }
  std::string records;
  // The map iterates in key order, so equal headers give identical bytes.
  for (const auto& [k, v] : pax) records += paxRecord(k, v);
  Block x{};
  x[156] = 'x';
  putString(x.data(), 100, paxHeaderName(h.Name));
  putOctal(x.data() + 100, 8, 0);
  putOctal(x.data() + 108, 8, 0);
  putOctal(x.data() + 116, 8, 0);
  putOctal(x.data() + 124, 12, static_cast<int64_t>(records.size()));
  putOctal(x.data() + 136, 12, 0);
  setFormat(x);
  std::string out = blockText(x) + records;
  // The outer remainder makes the padding 0 when the records already fill whole blocks.
  out.append((kBlock - records.size() % kBlock) % kBlock, '\0');
  fillMain(b, h, toASCII(h.Name), toASCII(h.Linkname));
  setFormat(b);
  return out + blockText(b);
}

// Every failed or short write is stored in err_, since the archive is then cut at an unknown point
// and later calls must not continue it.
errors::Error TarWriter::put(std::string_view data) {
  auto w = out_.Write(data);
  if (!w.err.ok()) return err_ = w.err;
  if (w.n != data.size()) return err_ = errors::New("short write");
  return nullptr;
}

// Ends the current entry. Missing content is an error that sticks; otherwise zeros fill the last
// block.
errors::Error TarWriter::flush() {
  if (!err_.ok()) return err_;
  if (remaining_ > 0) return err_ = text::Errorf("archive/tar: missed writing %d bytes", remaining_);
  if (pad_ > 0) {
    static const char zeros[kBlock] = {};
    if (auto e = put(std::string_view(zeros, static_cast<size_t>(pad_))); !e.ok()) return e;
    pad_ = 0;
  }
  return nullptr;
}

errors::Error TarWriter::WriteHeader(const TarHeader& h) {
  if (auto e = flush(); !e.ok()) return e;
  // Not stored in err_: nothing of this entry was written, so the caller may go on with another
  // header.
  if (h.Size < 0) return errors::New("archive/tar: negative size");
  if (auto e = put(EncodeTarHeader(h)); !e.ok()) return e;
  remaining_ = h.Size;
  // A size of 1000 leaves 488 bytes in its last block and needs 24 of padding; 1024 needs none.
  pad_ = (static_cast<int64_t>(kBlock) - h.Size % static_cast<int64_t>(kBlock)) % static_cast<int64_t>(kBlock);
  return nullptr;
}

errors::Error TarWriter::Write(std::string_view data) {
  if (!err_.ok()) return err_;
  if (static_cast<int64_t>(data.size()) > remaining_) return errors::New("archive/tar: write too long");
  if (auto e = put(data); !e.ok()) return e;
  remaining_ -= static_cast<int64_t>(data.size());
  return nullptr;
}

errors::Error TarWriter::Close() {
  if (auto e = flush(); !e.ok()) return e;
  static const char zeros[2 * kBlock] = {};
  return put(std::string_view(zeros, sizeof zeros));
}

}  // namespace slug
