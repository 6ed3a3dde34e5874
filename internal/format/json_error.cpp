/*
 * Both functions lean on the JSON quoter, the second stripping the quotes that the first keeps
 * around the message.
 */
#include "internal/format/json_error.h"

#include "platform/json/json.h"

namespace format {

std::string JSONErrorText(std::string_view message) {
  return "{\"error\": " + json::Quote(message, /*escape_html=*/false) + "}";
}

std::string JSONEscaped(std::string_view text) {
  std::string quoted = json::Quote(text, /*escape_html=*/false);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace format
