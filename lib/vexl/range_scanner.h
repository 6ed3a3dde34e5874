// A cursor that walks a source buffer unit by unit (lines, as the program
// uses it), keeping lines and columns the way the native scanner counts them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/vexl/pos.h"
#include "platform/errors/errors.h"

namespace vexl {

// What a split function gives: how many bytes to advance, the unit's bytes
// (none at all, or possibly empty), and an error.
struct SplitResult {
  size_t Advance = 0;
  std::optional<std::string_view> Token;
  errors::Error Err;
};

// A split function gets the remaining data and whether that is all of it. It
// must not advance beyond the data it was given, and must advance at least
// one byte whenever it returns a unit; breaking either rule is a programming
// error that stops the program.
using SplitFunc = std::function<SplitResult(std::string_view data, bool atEOF)>;

// Splits into lines: each unit is one line without its line feed and without
// a carriage return just before it; the advance covers the line feed too.
SplitResult ScanLines(std::string_view data, bool atEOF);

class RangeScanner {
 public:
  // A scanner at line 1, column 1, byte 0 of buf. buf must outlive it.
  RangeScanner(std::string_view buf, SourceName filename, SplitFunc split);
  // A scanner over a fragment of a larger source that begins at start.
  RangeScanner(std::string_view buf, SourceName filename, const Pos& start, SplitFunc split);

  // Moves to the next unit; true when there is one.
  bool Scan();
  // The current unit's range and bytes (after a true Scan).
  const vexl::Range& Range() const { return cur_; }
  std::string_view Bytes() const { return tok_; }
  // The split function's error, when that ended the scan.
  const errors::Error& Err() const { return err_; }

 private:
  SourceName filename_;
  std::string_view buf_;
  SplitFunc split_;
  Pos pos_;            // next position to read
  size_t offset_ = 0;  // index in buf_ of pos_ (pos_.Byte less the fragment's start)
  vexl::Range cur_;
  std::string_view tok_;
  errors::Error err_;
};

inline RangeScanner NewRangeScanner(std::string_view buf, SourceName filename, SplitFunc split) {
  return RangeScanner(buf, std::move(filename), std::move(split));
}
inline RangeScanner NewRangeScannerFragment(std::string_view buf, SourceName filename, const Pos& start,
                                            SplitFunc split) {
  return RangeScanner(buf, std::move(filename), start, std::move(split));
}

}  // namespace vexl
