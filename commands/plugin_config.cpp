/*
 * Turns the request metadata into a typed configuration. Every field is looked up through
 * firstVal, which makes a missing key an empty string; the two terminal fields are then parsed and
 * keep a fallback when the text is unusable.
 */
#include "commands/plugin_config.h"

#include <limits>
#include <optional>

namespace commands {

namespace {

// A decimal integer with an optional sign; nothing on any other text or on
// overflow.
std::optional<int64_t> parseDecimal(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // A negative number may be one larger in magnitude than a positive one.
  const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                             : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    unsigned d = unsigned(s[i] - '0');
    // Tests v * 10 + d against the limit without overflowing. For 9223372036854775808, the last
    // step has v = 922337203685477580 and d = 8: the positive bound is 922337203685477579, so it
    // is refused, while with a minus sign it is 922337203685477580 and passes.
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (!neg) return int64_t(v);
  // This magnitude does not fit in int64_t, so it cannot be converted and then negated.
  if (v == uint64_t(std::numeric_limits<int64_t>::max()) + 1) return std::numeric_limits<int64_t>::min();
  return -int64_t(v);
}

}  // namespace

std::string firstVal(const Metadata& md, const std::string& key) {
  auto it = md.find(key);
  if (it == md.end() || it->second.empty()) return "";
  return it->second.front();
}

ZorvathPluginConfig NewZorvathPluginConfig(const Metadata& md) {
  ZorvathPluginConfig c;
  c.Address = firstVal(md, "zvc-address");
  c.BasePath = firstVal(md, "zvc-base-path");
  c.DisplayHostname = firstVal(md, "zvc-display-hostname");
  c.Token = firstVal(md, "zvc-token");
  c.ZorvathBinaryPath = firstVal(md, "zorvath-binary-path");
  c.TerminalWidth = parseDecimal(firstVal(md, "terminal-width")).value_or(80);
  if (std::string out = firstVal(md, "terminal-output"); out == "true" || out == "false") c.TerminalOutput = out == "true";
  c.OrganizationName = firstVal(md, "zvc-organization");
  c.ProjectName = firstVal(md, "zvc-project");
  c.StackName = firstVal(md, "zvc-stack");
  return c;
}

}  // namespace commands
