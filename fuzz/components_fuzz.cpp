// Feeds arbitrary bytes to the two readers of component registry answers:
// the paging record of a version list (the whole input) and the download
// location of an "x-zorvath-get" value (the input's first line), resolved
// against a fixed download URL. Neither may crash; a location that parses
// must give a source whose text parses again to the same source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/sourcebundle/components/components.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)components::parsePaginationMeta(in);

  static const zvaddr::ComponentPackage pkg{svchost::Hostname::Constant("registry.example.com"), "acme", "net"};
  static const url::URL final =
      *url::Parse("https://registry.example.com/api/registry/components/v3/acme/net/1.0.0/download");
  const std::string value(in.substr(0, in.find('\n')));
  auto src = components::parseLocation(pkg, "1.0.0", value, final);
  if (src.ok()) {
    auto again = sourceaddrs::ParseRemoteSource(src->String());
    if (!again.ok() || !(*again == *src)) std::abort();
  }
  return 0;
}
