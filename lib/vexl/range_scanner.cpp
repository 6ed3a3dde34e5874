#include "lib/vexl/range_scanner.h"

#include <cstdio>
#include <cstdlib>

#include "platform/unicode/grapheme.h"

namespace vexl {

namespace {

[[noreturn]] void fail(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::abort();
}

std::string_view dropCR(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

SplitResult ScanLines(std::string_view data, bool atEOF) {
  if (atEOF && data.empty()) return {};
  size_t nl = data.find('\n');
  if (nl != std::string_view::npos) return {nl + 1, dropCR(data.substr(0, nl)), {}};
  if (atEOF) return {data.size(), dropCR(data), {}};
  return {};  // ask for more data
}

RangeScanner::RangeScanner(std::string_view buf, SourceName filename, SplitFunc split)
    : RangeScanner(buf, std::move(filename), Pos{1, 1, 0}, std::move(split)) {}

RangeScanner::RangeScanner(std::string_view buf, SourceName filename, const Pos& start, SplitFunc split)
    : filename_(std::move(filename)), buf_(buf), split_(std::move(split)), pos_(start) {}

bool RangeScanner::Scan() {
  // The byte offsets of a fragment's positions count from the start of the
  // larger source, so the place in the buffer is tracked on its own.
  if (offset_ >= buf_.size() || !err_.ok()) return false;

  std::string_view rest = buf_.substr(offset_);
  SplitResult r = split_(rest, true);
  if (!r.Err.ok()) {
    err_ = r.Err;
    cur_ = vexl::Range{filename_, pos_, pos_};
    tok_ = {};
    return false;
  }
  if (r.Advance > rest.size()) fail("vexl.RangeScanner: split function advanced beyond its input");
  if (!r.Token && r.Advance == 0) return false;  // the end
  if (r.Advance == 0) fail("vexl.RangeScanner: split function returned a unit without advancing");
  // Positions past the largest source the readers take do not fit a Pos;
  // the scan ends there.
  if (static_cast<int64_t>(r.Advance) > MaxSourceBytes - pos_.Byte) return false;

  std::string_view unit = r.Token.value_or(std::string_view());
  tok_ = unit;
  Pos start = pos_;
  Pos end = pos_;
  Pos run = pos_;
  size_t walked = 0;
  for (std::string_view cluster : unicode::GraphemeClusters(rest.substr(0, r.Advance))) {
    run.Byte += static_cast<int>(cluster.size());
    run.Column++;
    if (cluster[0] == '\r' || cluster[0] == '\n') {
      run.Column = 1;
      run.Line++;
    }
    if (walked < unit.size()) end = run;
    walked += cluster.size();
  }
  cur_ = vexl::Range{filename_, start, end};
  pos_ = run;
  offset_ += r.Advance;
  return true;
}

}  // namespace vexl
