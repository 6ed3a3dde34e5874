/*
 * Reads configuration files, parses them as JSON or native syntax, and quotes source lines back
 * out of them. Files turns a key into a path, reads and parses the bytes there, and keeps the
 * resulting File in a map under the key, not the path. A File holds the raw bytes and an index of
 * line starts, which CodeString searches by byte offset. Parsing is given the key as the file
 * name, and that is what lets CodeString match a range to its file.
 */
#include "zorvath/configs/configs.h"

#include <algorithm>
#include <cstring>

#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/range_scanner.h"
#include "lib/vexl/stop.h"
#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/parse.h"
#include "platform/errors/errors.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace configs {

namespace {

// The byte offset must start at 0, since CodeString compares range bytes directly with offsets
// into the raw text.
constexpr vexl::Pos kFileStart{1, 1, 0};

// The text from the last "." after the last "/"; empty without one.
std::string_view extension(std::string_view key) {
  // The directory part is cut off first so that its dots do not count: "dir.json/file" gives an
  // empty extension, "dir.vexl/file.json" gives ".json".
  size_t slash = key.rfind('/');
  std::string_view base = slash == std::string_view::npos ? key : key.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot);
}

// File's constructor passes its raw_ member, not the moved-from parameter, so raw_ must stay
// declared before lineStarts_.
std::vector<size_t> indexLines(std::string_view raw) {
  std::vector<size_t> starts;
  if (raw.empty()) return starts;
  starts.push_back(0);
  const char* base = raw.data();
  const char* end = base + raw.size();
  for (const char* p = base; p < end;) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    // A line feed at the very end opens no further line: "a\nb\n" gives the starts 0 and 2.
    if (p < end) starts.push_back(static_cast<size_t>(p - base));
  }
  return starts;
}

}  // namespace

// ---- File ----

File::File(std::string filepath, std::string raw, std::shared_ptr<const vexl::File> config)
    : Config(std::move(config)), filepath_(std::move(filepath)), raw_(std::move(raw)), lineStarts_(indexLines(raw_)) {}

size_t File::lineEnd(size_t line) const {
  size_t start = lineStarts_[line];
  size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] - 1 : raw_.size() - (raw_.back() == '\n' ? 1 : 0);
  if (end > start && raw_[end - 1] == '\r') --end;
  return end;
}

CodeLines File::CodeString(const vexl::Range& rng) const {
  if (rng.Filename != filepath_ || rng.Empty() || lineStarts_.empty()) return {};
  const int64_t a = rng.Start.Byte;
  const int64_t b = rng.End.Byte;
  auto start = [&](size_t i) { return static_cast<int64_t>(lineStarts_[i]); };
  auto end = [&](size_t i) { return static_cast<int64_t>(lineEnd(i)); };
  // The last line starting at or before x, or -1.
  auto lineAtOrBefore = [&](int64_t x) -> int64_t {
    if (x < 0) return -1;
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), static_cast<size_t>(x));
    return static_cast<int64_t>(it - lineStarts_.begin()) - 1;
  };

  std::vector<size_t> picked;
  if (a < b) {
    // A non-blank line [s,e) overlaps [a,b) exactly when s <= b and e >= a.
    int64_t lo = lineAtOrBefore(a);
    if (lo < 0) {
      lo = 0;
    } else if (end(static_cast<size_t>(lo)) < a) {
      ++lo;
    }
    // A negative end gives -1 here, and a start past the file can put lo after the last line;
    // either way the loop picks nothing.
    int64_t hi = lineAtOrBefore(b);
    for (int64_t i = lo; i <= hi; ++i) picked.push_back(static_cast<size_t>(i));
  } else {
    // Start after end: no line lies inside, only the lines holding b and a.
    for (int64_t x : {b, a}) {
      int64_t i = lineAtOrBefore(x);
      if (i < 0 || x >= end(static_cast<size_t>(i))) continue;
      // The smaller offset, b, is looked up first, so the lines come out in file order and a line
      // holding both ends is seen twice in a row and kept once.
      if (picked.empty() || picked.back() != static_cast<size_t>(i)) picked.push_back(static_cast<size_t>(i));
    }
  }

  CodeLines out;
  bool first = true;
  for (size_t i : picked) {
    int64_t s = start(i), e = end(i);
    if (e <= s) continue;  // a blank line has an empty range and overlaps nothing
    if (first) {
      out.StartByte = s;
      first = false;
    } else {
      out.Code += '\n';
    }
    out.Code.append(raw_, static_cast<size_t>(s), static_cast<size_t>(e - s));
  }
  return out;
}

CodeLines codeStringByScan(const File& file, const vexl::Range& rng) {
  CodeLines out;
  bool first = true;
  auto sc = vexl::NewRangeScanner(file.raw(), file.filepath(), vexl::ScanLines);
  while (sc.Scan()) {
    if (!sc.Range().Overlaps(rng)) continue;
    if (first) {
      out.StartByte = sc.Range().Start.Byte;
      first = false;
    } else {
      out.Code += '\n';
    }
    out.Code += sc.Range().SliceBytes(file.raw());
  }
  return out;
}

// ---- Files ----

std::string Files::pathFor(const std::string& key) const {
  if (!bundle_) return key;
  auto src = sourceaddrs::ParseFinalSource(key);
  if (!src.ok()) return key;
  auto local = bundle_->LocalPathForSource(*src);
  if (local.ok()) return *local;
  // Without the package in the bundle a remote source is read from its
  // sub-path in the working directory.
  if (auto* remote = std::get_if<sourceaddrs::RemoteSource>(&*src)) return remote->SubPath();
  return key;
}

GetResult Files::Get(const std::string& key) {
  // A hit carries no diagnostics, so they are reported once per key.
  if (auto it = cache_.find(key); it != cache_.end()) return {it->second, {}};

  GetResult out;
  const std::string path = pathFor(key);
  auto raw = osfs::ReadUserFile(path, vexl::MaxSourceBytes);
  if (!raw.ok()) {
    if (errors::Is(raw.error(), errors::ErrNotExist)) return out;
    if (auto big = errors::As<osfs::TooLargeError>(raw.error())) {
      out.Diags = out.Diags.Append(vexl::SourceTooLarge(big->Size, key, kFileStart));
      return out;
    }
    out.Diags = out.Diags.Append(
        diagnostics::SourceAttachable(diagnostics::Error, "Failed to open configuration file", raw.error().Text()));
    return out;
  }

  std::shared_ptr<const vexl::File> parsed;
  vexl::Diagnostics diags;
  if (extension(key) == ".json") {
    auto res = vexljson::ParseWithStartPos(*raw, key, kFileStart);
    parsed = res.File;
    diags = std::move(res.Diags);
  } else {
    auto res = vexlsyntax::ParseConfig(*raw, key, kFileStart);
    parsed = res.File;
    diags = std::move(res.Diags);
  }
  out.Diags = out.Diags.Append(diags);
  // Without a parsed file nothing is cached, so the next call reads and parses again.
  if (!parsed) return out;

  // The bytes may be moved only now, after the parser has read them.
  out.File = std::make_shared<const File>(key, std::move(*raw), std::move(parsed));
  cache_.emplace(key, out.File);
  return out;
}

AddResult Files::AddVexlFile(const std::string& key, std::string_view src) {
  // Checked before parsing because emplace would silently keep the old entry.
  if (cache_.contains(key)) vexl::Stop(text::Sprintf("filepath %s already exists", key).c_str());
  auto res = vexlsyntax::ParseConfig(src, key, kFileStart);
  AddResult out{nullptr, std::move(res.Diags)};
  if (!res.File) return out;
  out.File = std::make_shared<const File>(key, std::string(src), std::move(res.File));
  cache_.emplace(key, out.File);
  return out;
}

}  // namespace configs
