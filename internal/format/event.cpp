/*
 * Builds JSON lines from a key map. An EventLine starts from the common keys plus "type", its
 * setters write into the same map and return the line for chaining, and Marshal turns the map into
 * an object and encodes it through MarshalLine. The map orders only the top level, so MarshalLine
 * rebuilds the value recursively to order nested objects as well.
 */
#include "internal/format/event.h"

#include "platform/moment/moment.h"

namespace format {

namespace {

// Arrays are walked too, because an object inside one also needs its keys ordered; the elements
// keep their positions. {"b":[{"d":1,"c":2}],"a":3} becomes {"a":3,"b":[{"c":2,"d":1}]}.
json::Value sortedDeep(const json::Value& v) {
  if (v.is_array()) {
    json::Value::Array out;
    out.reserve(v.size());
    for (const auto& e : v.array()) out.push_back(sortedDeep(e));
    return json::Value(std::move(out));
  }
  if (v.is_object()) {
    json::Value::Object members;
    members.reserve(v.size());
    for (const auto& [k, e] : v.object()) members.emplace_back(k, sortedDeep(e));
    return json::SortedObject(std::move(members));
  }
  return v;
}

}  // namespace

std::string Timestamp(const timing::Clock& clock) {
  return moment::Time::FromSystem(clock.Now()).Local().Format(moment::kRFC3339Nano);
}

errors::Result<std::string> MarshalLine(const json::Value& v) { return json::Marshal(sortedDeep(v)); }

JSONContext CommonKeys(const timing::Clock& clock, std::string_view level, std::string_view message) {
  return JSONContext{
      {"@level", json::Value(level)},
      {"@message", json::Value(message)},
      {"@module", json::Value(kUIModule)},
      {"@timestamp", json::Value(Timestamp(clock))},
  };
}

json::Value ObjectOf(const JSONContext& keys) {
  json::Value::Object members;
  members.reserve(keys.size());
  for (const auto& [k, v] : keys) members.emplace_back(k, v);
  return json::Value(std::move(members));  // the map is in byte order already
}

EventLine::EventLine(const timing::Clock& clock, std::string_view level, std::string_view message,
                     std::string_view type)
    : keys_(CommonKeys(clock, level, message)) {
  keys_["type"] = json::Value(type);
}

EventLine& EventLine::FormatVersion() { return Set("format_version", json::Value(kFormatVersion)); }

EventLine& EventLine::Error(std::string text) { return Set("@error", json::Value(std::move(text))); }

EventLine& EventLine::Set(std::string key, json::Value value) {
  keys_.insert_or_assign(std::move(key), std::move(value));
  return *this;
}

EventLine& EventLine::Merge(const JSONContext& entries) {
  // A plain insert would keep the value already there; this way an entry named "type" or "@level"
  // replaces the one the constructor set.
  for (const auto& [k, v] : entries) keys_.insert_or_assign(k, v);
  return *this;
}

errors::Result<std::string> EventLine::Marshal() const { return MarshalLine(ObjectOf(keys_)); }

}  // namespace format
