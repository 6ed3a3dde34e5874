/*
 * Turns lines written by a standard logger into entries of a qvlog logger. Write trims the line's
 * end, settles the level by force, by a leading tag or as Info, and passes the remaining text to
 * the logger's method for that level. The text is handled as views into the caller's data, so no
 * copy is made here.
 */
#include "lib/qvlog/stdlog_adapter.h"

#include "platform/strings/strings.h"

namespace qvlog {

namespace {

// The leading time stamp: digits, white space, and "+" through "T" and "Z".
std::string_view stripTimestamp(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    bool in = (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
              c == 'Z' || (c >= '+' && c <= 'T');
    if (!in) break;
    ++i;
  }
  return s.substr(i);
}

}  // namespace

std::pair<Level, std::string_view> pickLevel(std::string_view text) {
  struct Tag {
    std::string_view prefix;
    Level level;
  };
  // The closing bracket belongs to the prefix, so "[ERR]" cannot match "[ERROR]" and the order of
  // the entries does not matter.
  static constexpr Tag tags[] = {
      {"[DEBUG]", Level::Debug}, {"[TRACE]", Level::Trace}, {"[INFO]", Level::Info},
      {"[WARN]", Level::Warn},   {"[ERROR]", Level::Error}, {"[ERR]", Level::Error},
  };
  for (const auto& t : tags)
    if (text.starts_with(t.prefix)) return {t.level, strings::TrimSpace(text.substr(t.prefix.size()))};
  return {Level::Info, text};
}

io::WriteResult stdlogAdapter::Write(std::string_view data) {
  std::string_view text = data;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  if (forceLevel_ != Level::NoLevel) {
    dispatch(forceLevel_, pickLevel(text).second);
  } else if (inferLevels_) {
    // Must come before pickLevel, which finds tags only at the very start; the stripping stops at
    // '['.
    if (inferLevelsWithTimestamp_) text = stripTimestamp(text);
    auto [level, rest] = pickLevel(text);
    dispatch(level, rest);
  } else {
    log_->Info(text);
  }
  // Reports the whole input as written, though tag and trailing blanks were removed.
  return {data.size(), {}};
}

void stdlogAdapter::dispatch(Level level, std::string_view msg) {
  switch (level) {
    case Level::Trace: log_->Trace(msg); break;
    case Level::Debug: log_->Debug(msg); break;
    case Level::Warn: log_->Warn(msg); break;
    case Level::Error: log_->Error(msg); break;
    default: log_->Info(msg); break;
  }
}

}  // namespace qvlog
