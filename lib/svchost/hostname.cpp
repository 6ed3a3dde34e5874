#include "lib/svchost/hostname.h"

#include <cstdio>
#include <cstdlib>

#include "platform/idna/idna.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace svchost {

namespace {

// The port part: empty, or ":" and decimal digits. The default port 443 is
// dropped; others are written without leading zeros.
errors::Result<std::string> normalizePortPortion(std::string_view port) {
  if (port.empty()) return std::string();
  if (port[0] != ':') return errors::New("port portion is missing its initial colon");
  std::string_view digits = port.substr(1);
  if (digits.empty()) return errors::New("port portion contains non-digit characters");
  for (char c : digits)
    if (c < '0' || c > '9') return errors::New("port portion contains non-digit characters");
  uint32_t n = 0;
  for (char c : digits) {
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > 65535) return errors::New("port number is greater than 65535");
  }
  if (n == 443) return std::string();
  return ":" + std::to_string(n);
}

// Walks the labels between "." bytes. A single trailing dot, or a trailing
// pair of dots, ends the walk without an empty label.
errors::Error checkLabels(std::string_view host, bool refuse_punycode) {
  size_t start = 0;
  while (start < host.size()) {
    if (start == host.size() - 1 && host[start] == '.') break;
    size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    std::string_view label = host.substr(start, end - start);
    if (label.empty()) return errors::New("hostname contains empty label (two consecutive periods)");
    if (refuse_punycode && label.substr(0, 4) == "xn--")
      return text::Errorf("hostname label %q specified in punycode format; service hostnames must be given in unicode",
                          label);
    start = end + 1;
  }
  return nullptr;
}

}  // namespace

errors::Result<Hostname> ForComparison(std::string_view given) {
  const size_t colon = given.find(':');
  const std::string_view host = given.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? std::string_view() : given.substr(colon);
  auto norm_port = normalizePortPortion(port);
  if (!norm_port.ok()) {
    const std::string scheme = strings::ToLowerASCII(host);
    if (scheme == "https" || scheme == "http")
      return errors::New("need just a hostname and optional port number, not a full URL");
    return norm_port.error();
  }
  if (host.empty()) return errors::New("empty string is not a valid hostname");
  if (auto err = checkLabels(host, true); !err.ok()) return err;
  auto ascii = idna::ToASCII(host);
  if (!ascii.ok()) return ascii.error();
  // Mapping drops ignored characters such as the soft hyphen; a host made
  // only of them, or of the root's dot alone, is as empty as no host at all.
  if (ascii->empty() || *ascii == ".") return errors::New("empty string is not a valid hostname");
  // Mapping turns ideographic and fullwidth full stops into "."; the result
  // must not gain empty labels the given text did not show.
  if (auto err = checkLabels(*ascii, false); !err.ok()) return err;
  return Hostname(*ascii + *norm_port);
}

Hostname Hostname::Constant(std::string_view normal_form) {
  auto h = ForComparison(normal_form);
  if (!h.ok() || h->String() != normal_form) {
    fprintf(stderr, "svchost: host name constant %s is not in normal form\n", std::string(normal_form).c_str());
    std::abort();
  }
  return *h;
}

std::string Hostname::ForDisplay() const {
  const size_t colon = s_.find(':');
  const std::string_view host = std::string_view(s_).substr(0, colon);
  const std::string_view port = colon == std::string::npos ? std::string_view() : std::string_view(s_).substr(colon);
  auto uni = idna::ToUnicode(host);
  if (!uni.ok()) {
    fprintf(stderr, "%s\n", text::Sprintf("ForDisplay called on invalid Hostname: %s", uni.error()).c_str());
    std::abort();
  }
  return *uni + std::string(port);
}

std::string Hostname::GoString() const { return text::Sprintf("svchost.Hostname(%q)", s_); }

}  // namespace svchost
