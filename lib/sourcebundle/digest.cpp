/*
 * Computes a digest of a package directory's files and derives a directory name from such a
 * digest. PackageDigest hashes each file, then hashes the sorted listing of those sums and names.
 * PackageDirName decodes the base64 text and encodes the same bytes again with the URL alphabet,
 * since the standard one contains '/', which would split a path.
 */
#include "lib/sourcebundle/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace sourcebundle {

namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A tail of one byte gives two characters and a tail of two gives three, with '=' filling the
// group to four when pad is set. A 32-byte sum thus takes 44 characters padded and 43 without.
std::string base64(std::string_view in, const char* alphabet, bool pad) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  size_t rest = in.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

errors::Result<std::string> unbase64Std(std::string_view in) {
  if (in.size() % 4 != 0) return errors::New("illegal base64 data: bad length");
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32_t v = 0;
    int pads = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = in[i + k];
      // Padding is accepted only in the last two places of the final group, and nothing but more
      // padding may follow it. "TQ==" counts two pads and yields the single byte 'M'.
      if (c == '=' && i + 4 == in.size() && k >= 2) {
        ++pads;
        v <<= 6;
        continue;
      }
      // The search stops at 64 to leave out the terminating NUL, so a zero byte in the input is
      // rejected.
      const char* p = std::find(kStd, kStd + 64, c);
      if (p == kStd + 64 || pads > 0) return text::Errorf("illegal base64 data at input byte %d", int(i + k));
      v = (v << 6) | uint32_t(p - kStd);
    }
    out += char((v >> 16) & 0xff);
    if (pads < 2) out += char((v >> 8) & 0xff);
    if (pads < 1) out += char(v & 0xff);
  }
  return out;
}

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void Update(std::string_view data) { EVP_DigestUpdate(ctx_.get(), data.data(), data.size()); }
  // Finalises the context, so call it once and after the last Update.
  std::string Sum() {
    std::array<unsigned char, 32> out;
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out.data(), &n);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

errors::Result<std::string> fileSum(const std::string& path) {
  // A FIFO, socket or device in the package is refused, never waited on.
  auto f = osfs::OpenRegular(path);
  if (!f.ok()) return f.error() == osfs::ErrNotRegular ? errors::NewPathError("read", path, f.error()) : f.error();
  Sha256 h;
  static constexpr size_t kChunk = 128 * 1024;
  auto buf = std::make_unique<char[]>(kChunk);
  while (true) {
    auto r = f->Read(buf.get(), kChunk);
    // Hashed before the error is examined, so bytes delivered together with EOF still count.
    h.Update(std::string_view(buf.get(), r.n));
    if (r.err == errors::ErrEOF) return h.Sum();
    if (!r.err.ok()) return errors::NewPathError("read", path, r.err);
  }
}

}  // namespace

errors::Result<std::string> PackageDigest(const std::string& dir) {
  std::vector<std::string> files;
  errors::Error err = osfs::Walk(dir, [&](const std::string& path, const osfs::FileInfo* info,
                                          const errors::Error& e) -> errors::Error {
    // Must come before info is used; returning the error ends the digest with it.
    if (!e.ok()) return e;
    if (info->IsDir()) return nullptr;
    auto rel = slashpath::Rel(dir, path);
    if (!rel.ok()) return rel.error();
    files.push_back(*rel);
    return nullptr;
  });
  if (!err.ok()) return err;
  // Makes the digest independent of the order in which the walk visits files.
  std::sort(files.begin(), files.end());
  Sha256 h;
  for (const auto& file : files) {
    // A newline ends each entry of the hashed listing, so a name containing one would make the
    // listing ambiguous.
    if (file.find('\n') != std::string::npos) return errors::New("dirhash: filenames with newlines are not supported");
    auto sum = fileSum(slashpath::Join({dir, file}));
    if (!sum.ok()) return sum.error();
    h.Update(strings::EncodeHex(*sum) + "  " + file + "\n");
  }
  return "h1:" + base64(h.Sum(), kStd, true);
}

errors::Result<std::string> PackageDirName(std::string_view digest) {
  if (digest.starts_with("h1:")) digest.remove_prefix(3);
  auto raw = unbase64Std(digest);
  if (!raw.ok()) return raw.error();
  return base64(*raw, kURL, false);
}

}  // namespace sourcebundle

namespace sourcebundle {

std::string sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return strings::EncodeHex(h.Sum());
}

}  // namespace sourcebundle
