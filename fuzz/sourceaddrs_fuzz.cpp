// Feeds arbitrary bytes to the address parsers: host names, provider,
// module and component addresses, source addresses and final source
// addresses. None may crash, and every accepted address must print a
// canonical text that parses back to the same value. A newline splits the
// input into a base and a relative source for ResolveRelativeSource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/svchost/hostname.h"
#include "lib/zvaddr/packages.h"
#include "lib/zvaddr/provider.h"

namespace {

void hostname(std::string_view in) {
  auto h = svchost::ForComparison(in);
  if (!h.ok()) return;
  auto again = svchost::ForComparison(h->ForDisplay());
  if (!again.ok() || !(*again == *h)) std::abort();
}

void provider(std::string_view in) {
  auto p = zvaddr::ParseProviderSource(in);
  if (!p.ok()) return;
  (void)p->ForDisplay();
  if (!p->HasKnownNamespace()) return;  // "?" has no three-part text
  auto again = zvaddr::ParseProviderSource(p->String());
  if (!again.ok() || !(*again == *p)) std::abort();
}

template <class Result>
void package(std::string_view in, Result (*parse)(std::string_view)) {
  auto p = parse(in);
  if (!p.ok()) return;
  auto again = parse(p->first.String());
  if (!again.ok() || !(again->first == p->first) || !again->second.empty()) std::abort();
}

auto parseModule(std::string_view in) { return zvaddr::ParseModuleSource(in); }
auto parseComponent(std::string_view in) { return zvaddr::ParseComponentSource(in); }

void source(std::string_view in) {
  auto s = sourceaddrs::ParseSource(in);
  if (!s.ok()) return;
  auto again = sourceaddrs::ParseSource(sourceaddrs::String(*s));
  if (!again.ok() || !(*again == *s)) std::abort();
}

void finalSource(std::string_view in) {
  auto f = sourceaddrs::ParseFinalSource(in);
  if (!f.ok()) return;
  auto again = sourceaddrs::ParseFinalSource(sourceaddrs::String(*f));
  if (!again.ok() || !(*again == *f)) std::abort();
}

void resolve(std::string_view base_text, std::string_view rel_text) {
  auto base = sourceaddrs::ParseSource(base_text);
  auto rel = sourceaddrs::ParseSource(rel_text);
  if (!base.ok() || !rel.ok()) return;
  auto r = sourceaddrs::ResolveRelativeSource(*base, *rel);
  if (!r.ok()) return;
  // Every address it returns reads back as itself.
  auto again = sourceaddrs::ParseSource(sourceaddrs::String(*r));
  if (!again.ok() || !(*again == *r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  hostname(in);
  provider(in);
  package(in, &parseModule);
  package(in, &parseComponent);
  source(in);
  finalSource(in);
  if (size_t nl = in.find('\n'); nl != std::string_view::npos) resolve(in.substr(0, nl), in.substr(nl + 1));
  return 0;
}
