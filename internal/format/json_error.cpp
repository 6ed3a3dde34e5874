#include "internal/format/json_error.h"

#include "platform/json/json.h"

namespace format {

std::string JSONErrorText(std::string_view message) {
  return "{\"error\": " + json::Quote(message, /*escape_html=*/false) + "}";
}

}  // namespace format
