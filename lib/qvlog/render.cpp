/*
 * Renders a log entry into the writer's buffer, as plain text or as one JSON object. Both forms
 * join the implied arguments and the call's own into one list, read in twos as key and value, and
 * handle an odd last value first. The plain form then turns a value into text, decides on quotes
 * and escapes it while appending. The JSON form collects members and appends only once marshalling
 * has succeeded, so a failed entry leaves the buffer untouched. Nothing here locks, so callers
 * must not render into the same writer at once.
 */
#include "lib/qvlog/render.h"

#include "lib/qvlog/logger.h"
#include "platform/moment/moment.h"
#include "platform/unicode/utf8.h"

namespace qvlog {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the digits from the highest down: 0x7F with four digits gives 007f. Bits beyond the
// digits asked for are dropped, so the caller must choose a count that fits the rune.
void appendHexRune(std::string& out, const char* lead, unicode::Rune r, int digits) {
  out += lead;
  for (int i = digits - 1; i >= 0; --i) out += kHex[(r >> (4 * i)) & 0xF];
}

}  // namespace

std::string_view levelColor(Level level) {
  switch (level) {
    case Level::Trace: return "92";
    case Level::Debug: return "97";
    case Level::Info: return "94";
    case Level::Warn: return "93";
    case Level::Error: return "91";
    default: return "";
  }
}

std::string sgrWrap(std::string_view s, std::string_view codes) {
  std::string out;
  // The sequences take 7 bytes besides the codes, which leaves 5 for these; the longest used here,
  // "2;1", needs 3.
  out.reserve(s.size() + 12);
  out += "\x1b[";
  out += codes;
  out += 'm';
  out += s;
  out += "\x1b[0m";
  return out;
}

bool needsQuoting(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // Blanks, double quotes, commas and all non-ASCII bytes fall outside the range; '=' and ':'
    // fall inside. An empty string passes as bare, which is why valueText deals with it
    // beforehand.
    if (c < '-' || c > '~') return true;
  }
  return false;
}

void writeEscapedForOutput(std::string& out, std::string_view s, bool escapeQuotes) {
  // Fast path: everything printable (invalid bytes are not) and no quote.
  bool plain = true;
  for (size_t i = 0; i < s.size() && plain;) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // A quote leaves the fast path even if escapeQuotes is false; the slow loop then copies it
      // as it is, so the result is the same.
      if (c < 0x20 || c == 0x7F || c == '"') plain = false;
      ++i;
      continue;
    }
    auto d = unicode::DecodeRune(s.substr(i));
    // The size tells an invalid byte, decoded as RuneError with size 1, from a genuine U+FFFD in
    // the input, which takes three bytes and may be copied.
    if ((d.rune == unicode::RuneError && d.size == 1) || !unicode::IsPrint(d.rune)) plain = false;
    i += d.size;
  }
  if (plain) {
    out.append(s);
    return;
  }
  // Kept per thread so that its capacity is reused from call to call without locking. It must be
  // cleared first, as it still holds the previous text.
  thread_local std::string scratch;
  scratch.clear();
  for (size_t i = 0; i < s.size();) {
    auto d = unicode::DecodeRune(s.substr(i));
    unicode::Rune r = d.rune;
    i += d.size;
    if (r == '"') {
      scratch += escapeQuotes ? "\\\"" : "\"";
      continue;
    }
    if (unicode::IsPrint(r)) {
      unicode::AppendRune(scratch, r);
      continue;
    }
    switch (r) {
      case '\a': scratch += "\\a"; continue;
      case '\b': scratch += "\\b"; continue;
      case '\f': scratch += "\\f"; continue;
      case '\n': scratch += "\\n"; continue;
      case '\r': scratch += "\\r"; continue;
      case '\t': scratch += "\\t"; continue;
      case '\v': scratch += "\\v"; continue;
      default: break;
    }
    if (r < 0x20) appendHexRune(scratch, "\\x", r, 2);
    else if (!unicode::ValidRune(r)) scratch += "\\ufffd";
    else if (r < 0x10000) appendHexRune(scratch, "\\u", r, 4);
    else appendHexRune(scratch, "\\U", r, 8);
  }
  out += scratch;
}

// ---- plain entries ----

namespace {

// The five known tags are padded to seven characters, so names and messages start in the same
// column at any of these levels.
std::string_view levelTag(Level level) {
  switch (level) {
    case Level::Trace: return "[TRACE]";
    case Level::Debug: return "[DEBUG]";
    case Level::Info: return "[INFO] ";
    case Level::Warn: return "[WARN] ";
    case Level::Error: return "[ERROR]";
    default: return "[?????]";
  }
}

// Digits come out lowest first, hence the insertion at the front: 8 in base 8 yields 0, then 1,
// giving "10". Zero is handled apart because the loop would return an empty string. The base may
// not exceed 16, the number of digits in kHex.
std::string unsignedDigits(uint64_t v, int base) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), kHex[v % base]);
    v /= base;
  }
  return s;
}

bool hasBlank(std::string_view s) {
  return s.find_first_of(" \t\n\r") != std::string_view::npos;
}

// The text of a pair value, and whether it is raw (never quoted).
std::string valueText(const Value& v, bool& raw) {
  raw = false;
  switch (v.kind()) {
    case Value::Kind::String:
      if (v.string().empty()) {
        // Marked raw so that the two quotes are printed as they stand and not escaped and quoted
        // again.
        raw = true;
        return "\"\"";
      }
      return v.string();
    case Value::Kind::Int:
      return std::to_string(v.int_value());
    case Value::Kind::Uint:
      return std::to_string(v.uint_value());
    case Value::Kind::Hex:
      // The cast turns a negative number into its two's complement pattern, so -1 prints as
      // sixteen f digits, with no minus sign.
      return "0x" + unsignedDigits(static_cast<uint64_t>(v.int_value()), 16);
    case Value::Kind::Octal:
      return "0" + unsignedDigits(static_cast<uint64_t>(v.int_value()), 8);
    case Value::Kind::Binary:
      return "0b" + unsignedDigits(static_cast<uint64_t>(v.int_value()), 2);
    case Value::Kind::Quote:
      raw = true;
      return text::Quote(v.string());
    case Value::Kind::List: {
      raw = true;
      std::string out = "[";
      bool first = true;
      for (const auto& e : v.list()) {
        if (!first) out += ", ";
        first = false;
        // Strings in a list are always quoted, other elements only if their text contains a blank.
        // The list as a whole is raw, so its own commas and blanks do not bring on outer quotes.
        switch (e.kind()) {
          case Value::Kind::String:
            text::AppendQuoted(out, e.string());
            break;
          case Value::Kind::Int:
          case Value::Kind::Uint:
            out += e.Text();
            break;
          default: {
            std::string t = e.Text();
            if (hasBlank(t)) text::AppendQuoted(out, t);
            else out += t;
          }
        }
      }
      out += "]";
      return out;
    }
    default:
      return v.Text();
  }
}

}  // namespace

void intLogger::logPlain(std::chrono::system_clock::time_point t, std::string_view name, Level level,
                         std::string_view msg, std::span<const Value> args) {
  std::string& b = writer_->b;
  if (!disableTime_) {
    b += moment::Time::FromSystem(t).Local().Format(timeFormat_);
    b += ' ';
  }
  std::string_view tag = levelTag(level);
  if (headerColor_ != ColorOff && !levelColor(level).empty()) b += sgrWrap(tag, levelColor(level));
  else b += tag;
  // The caller cannot be located: callers pass no positions.
  b += ' ';
  if (!name.empty() && !msg.empty()) {
    b += name;
    b += ": ";
    b += msg;
  } else if (!name.empty()) {
    b += name;
  } else {
    b += msg;
  }

  std::vector<const Value*> pairs;
  // The extra slot is for the substitute key of an odd last value. The list holds pointers, so the
  // implied and passed values must stay in place until the entry is finished.
  pairs.reserve(implied_.size() + args.size() + 1);
  for (const auto& v : implied_) pairs.push_back(&v);
  for (const auto& v : args) pairs.push_back(&v);
  std::string stacktrace;
  bool haveStack = false;
  static const Value extraKey("EXTRA_VALUE_AT_END");
  if (!pairs.empty()) {
    if (pairs.size() % 2 == 1) {
      if (pairs.back()->kind() == Value::Kind::Stack) {
        stacktrace = pairs.back()->string();
        haveStack = true;
        pairs.pop_back();
      } else {
        // Inserted before the last element: k, v, lone becomes k, v, EXTRA_VALUE_AT_END, lone. The
        // key is static, so the pointer to it stays valid.
        pairs.insert(pairs.end() - 1, &extraKey);
      }
    }
    b += ':';
    bool fc = fieldColor_ != ColorOff;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const Value& key = *pairs[i];
      const Value& val = *pairs[i + 1];
      // A stack trace inside a pair loses its key and waits until the line is complete. If there
      // are several, the last one replaces the others.
      if (val.kind() == Value::Kind::Stack) {
        stacktrace = val.string();
        haveStack = true;
        continue;
      }
      bool raw = false;
      std::string vt;
      if (val.kind() == Value::Kind::Format) {
        vt = val.Text();
      } else {
        vt = valueText(val, raw);
      }
      std::string kt = key.kind() == Value::Kind::String ? key.string() : text::Sprintf("%s", key.AsArg());
      std::string keyOut = fc ? sgrWrap(kt, "2;1") : kt;
      // Tested before quoting, since a value with a newline gets its own block and no surrounding
      // quotes.
      if (vt.find('\n') != std::string::npos) {
        b += "\n  ";
        b += keyOut;
        b += fc ? sgrWrap("=\n", "2") : "=\n";
        std::string_view rest = vt;
        while (!rest.empty()) {
          size_t nl = rest.find('\n');
          std::string_view line = rest.substr(0, nl);
          b += fc ? sgrWrap("  | ", "2") : "  | ";
          writeEscapedForOutput(b, line, false);
          b += '\n';
          // The last line has no newline, and this stop is essential: npos + 1 wraps to 0, so the
          // rest would never get shorter and the loop would not end. For "a\n\nb" the loop prints
          // three lines, the middle one empty.
          if (nl == std::string_view::npos) break;
          rest = rest.substr(nl + 1);
        }
        b += "  ";
      } else if (!raw && needsQuoting(vt)) {
        b += ' ';
        b += keyOut;
        b += fc ? sgrWrap("=", "2") : "=";
        b += '"';
        writeEscapedForOutput(b, vt, true);
        b += '"';
      } else {
        b += ' ';
        b += keyOut;
        b += fc ? sgrWrap("=", "2") : "=";
        b += vt;
      }
    }
  }
  b += '\n';
  if (haveStack) {
    // Added after the line's newline and without escaping, so the frames keep their own line
    // breaks.
    b += stacktrace;
    b += '\n';
  }
}

// ---- JSON entries ----

namespace {

struct noJSONForm {};

// The JSON form of a pair value; nullopt when the value has none.
std::optional<errors::Result<json::Value>> jsonOf(const Value& v) {
  // There are three outcomes: a value, an error from the conversion, or nullopt for a value
  // without a JSON form. logJSON treats the last two differently.
  switch (v.kind()) {
    case Value::Kind::Nil: return errors::Result<json::Value>(json::Value());
    case Value::Kind::Bool: return errors::Result<json::Value>(json::Value(v.boolean()));
    case Value::Kind::Int:
    case Value::Kind::Hex:
    case Value::Kind::Octal:
    case Value::Kind::Binary:
      // The base matters only for plain text; JSON gets the signed number, so Hex{16} is 16.
      return errors::Result<json::Value>(json::Value(static_cast<long long>(v.int_value())));
    case Value::Kind::Uint: return errors::Result<json::Value>(json::Value(static_cast<unsigned long long>(v.uint_value())));
    case Value::Kind::Float: return errors::Result<json::Value>(json::Value(v.float_value()));
    case Value::Kind::String:
    case Value::Kind::Quote:
    case Value::Kind::Stack: return errors::Result<json::Value>(json::Value(v.string()));
    case Value::Kind::Error: return errors::Result<json::Value>(json::Value(v.error().Text()));
    case Value::Kind::Format: return errors::Result<json::Value>(json::Value(v.Text()));
    case Value::Kind::Json: return errors::Result<json::Value>(v.json());
    case Value::Kind::List: {
      json::Value::Array arr;
      for (const auto& e : v.list()) {
        auto j = jsonOf(e);
        // The first element without a form, or with an error, decides for the whole list; no
        // partial array is returned.
        if (!j) return std::nullopt;
        if (!j->ok()) return j;
        arr.push_back(std::move(j->value()));
      }
      return errors::Result<json::Value>(json::Value(std::move(arr)));
    }
    case Value::Kind::Custom: return v.custom().ToJSON();
  }
  return std::nullopt;
}

std::string_view jsonLevel(Level level) {
  switch (level) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    default: return "all";
  }
}

}  // namespace

void intLogger::logJSON(std::chrono::system_clock::time_point t, std::string_view name, Level level,
                        std::string_view msg, std::span<const Value> args) {
  json::Value::Object builtin;
  builtin.emplace_back("@message", json::Value(msg));
  if (!disableTime_) builtin.emplace_back("@timestamp", json::Value(moment::Time::FromSystem(t).Local().Format(timeFormat_)));
  builtin.emplace_back("@level", json::Value(jsonLevel(level)));
  if (!name.empty()) builtin.emplace_back("@module", json::Value(name));

  std::vector<const Value*> pairs;
  pairs.reserve(implied_.size() + args.size() + 1);
  for (const auto& v : implied_) pairs.push_back(&v);
  for (const auto& v : args) pairs.push_back(&v);
  static const Value extraKey("EXTRA_VALUE_AT_END");
  // A copy, so that the built-in members remain free of pairs for the fallback entry at the end.
  json::Value::Object members = builtin;
  if (pairs.size() % 2 == 1) {
    if (pairs.back()->kind() == Value::Kind::Stack) {
      // Only an odd last stack trace gets this key. One inside a pair keeps the caller's key,
      // unlike in the plain form, which drops it.
      members.emplace_back("stacktrace", json::Value(pairs.back()->string()));
      pairs.pop_back();
    } else {
      pairs.insert(pairs.end() - 1, &extraKey);
    }
  }
  bool noForm = false;
  bool failed = false;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const Value& key = *pairs[i];
    std::string kt = key.kind() == Value::Kind::String ? key.string() : text::Sprintf("%s", key.AsArg());
    auto j = jsonOf(*pairs[i + 1]);
    if (!j) {
      noForm = true;
      break;
    }
    if (!j->ok()) {
      failed = true;
      break;
    }
    // Appended after the built-in members, so a caller's "@message" comes later in the list than
    // the built-in one and takes its place.
    members.emplace_back(std::move(kt), std::move(j->value()));
  }
  // A failed conversion drops the entry altogether, whereas a missing JSON form still leads to the
  // reduced entry below.
  if (failed) return;
  json::MarshalOptions mo;
  mo.escape_html = jsonEscapeEnabled_;
  if (!noForm) {
    auto out = json::Marshal(json::SortedObject(std::move(members)), mo);
    if (!out.ok()) return;  // a non-finite number: nothing is written
    writer_->b += *out;
    writer_->b += '\n';
    return;
  }
  builtin.emplace_back("@warn", json::Value("logging contained values that don't serialize to json"));
  auto out = json::Marshal(json::SortedObject(std::move(builtin)), mo);
  if (!out.ok()) return;
  writer_->b += *out;
  writer_->b += '\n';
}

}  // namespace qvlog
