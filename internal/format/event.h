// The JSON output lines of every JSON view: the keys they share, the time
// they carry, their one encoding, and the event lines built on them.
//
// Every JSON line is one compact object whose keys, nested ones included,
// are in ascending byte order, with "<", ">" and "&" escaped and invalid
// UTF-8 replaced by U+FFFD. It goes out with View::OutputJSON, never
// through the colour markup.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/json/json.h"
#include "platform/timing/timing.h"

namespace format {

inline constexpr std::string_view kUIModule = "zorvath.stacks.ui";  // "@module" of every line
inline constexpr std::string_view kFormatVersion = "1.0";           // "format_version"

// The entries a view adds to each of its lines; keys are unique.
using JSONContext = std::map<std::string, json::Value, std::less<>>;

// clock's time in the process's local zone as RFC 3339 with up to nine
// fraction digits, trailing zeros and a bare "." dropped:
// "2026-03-04T09:05:00.12Z", "2026-03-04T14:35:00+05:30".
std::string Timestamp(const timing::Clock& clock);

// The compact encoding of v with every object's keys in ascending byte
// order (of equal keys the later wins).
errors::Result<std::string> MarshalLine(const json::Value& v);

// The keys every line of a JSON view but a document has: "@level",
// "@message", "@module" and "@timestamp".
JSONContext CommonKeys(const timing::Clock& clock, std::string_view level, std::string_view message);

// One event line: the common keys, "type", and the view's own keys.
//
// Example:
//   auto line = format::EventLine(clock, "error", "Failed to fetch the stack", "stack_fetch_failure")
//                   .FormatVersion()
//                   .Error(err.Text())
//                   .Set("stack_id", id);
//   auto text = line.Marshal();
//   if (!text.ok()) { view.ErrorJSON(text::Sprintf("{\"error\": \"Failed to marshal event: %s\"}", JSONEscaped(text.error().Text()))); return;
//   } view.OutputJSON(*text);
class EventLine {
 public:
  // level is "info" or "error", type the event's name in lower case.
  EventLine(const timing::Clock& clock, std::string_view level, std::string_view message, std::string_view type);

  // "format_version": "1.0".
  EventLine& FormatVersion();
  // "@error": the failure's text (failure events only).
  EventLine& Error(std::string text);
  // Any key; one that is set already takes the new value.
  EventLine& Set(std::string key, json::Value value);
  // Each entry as by Set.
  EventLine& Merge(const JSONContext& entries);

  const JSONContext& Keys() const { return keys_; }
  // The line's text, as MarshalLine makes it.
  errors::Result<std::string> Marshal() const;

 private:
  JSONContext keys_;
};

// The object of a key map, keys in ascending byte order.
json::Value ObjectOf(const JSONContext& keys);

}  // namespace format
