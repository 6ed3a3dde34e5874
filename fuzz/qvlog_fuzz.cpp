// Logs arbitrary bytes as message, key and value, in both formats: the
// logger must never crash, and each JSON entry must be valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/qvlog/logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  auto out = std::make_shared<io::Buffer>();
  for (bool asJSON : {false, true}) {
    qvlog::LoggerOptions o;
    o.Output = out;
    o.JSONFormat = asJSON;
    o.DisableTime = true;
    auto log = qvlog::New(o);
    log->Info(s, s, s, "list", std::vector<std::string>{s, s});
    if (asJSON) {
      std::string line = out->str();
      if (!line.empty() && !json::Valid(std::string_view(line).substr(0, line.size() - 1))) std::abort();
    }
    out->clear();
  }
  return 0;
}
