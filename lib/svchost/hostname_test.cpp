/*
 * Runs tables of host names through ForComparison, then checks the way back to Unicode, use as a
 * map key and the abort on a bad constant. Error texts in the tables are compared whole, those
 * from the IDNA step included, so rewording a message means changing it here too.
 */
#include "lib/svchost/hostname.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Ports are compared as numbers: "0443" is read as 443 and dropped, while "000" becomes 0 and is
// kept. For "a.." the label walk takes "a", goes on at index 2, finds the last dot there and
// stops, so it sees no empty label.
TEST(ForComparison, Normalises) {
  struct Case {
    std::string given, want;
  } cases[] = {
      {"Host.EXAMPLE", "host.example"},
      {"host.example", "host.example"},
      {"host.example:443", "host.example"},
      {"host.example:0443", "host.example"},
      {"host.example:08080", "host.example:8080"},
      {"host.example:65535", "host.example:65535"},
      {"host.example:0", "host.example:0"},
      {"host.example:000", "host.example:0"},
      {"bücher.example", "xn--bcher-kva.example"},
      {"BÜCHER.example:8443", "xn--bcher-kva.example:8443"},
      {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},  // only lower-case xn-- is refused
      {"a.", "a."},
      {"a..", "a.."},
      {"localhost", "localhost"},
  };
  for (const auto& c : cases) {
    auto h = svchost::ForComparison(c.given);
    // ASSERT ends the test on failure, since the next line dereferences the result and needs a
    // value in it.
    ASSERT_TRUE(h.ok()) << c.given << ": " << h.error().Text();
    EXPECT_EQ(h->String(), c.want) << c.given;
  }
}

TEST(ForComparison, Failures) {
  const std::string url_msg = "need just a hostname and optional port number, not a full URL";
  const std::string digits = "port portion contains non-digit characters";
  const std::string empty_host = "empty string is not a valid hostname";
  const std::string empty_label = "hostname contains empty label (two consecutive periods)";
  struct Case {
    // A std::string rather than a C string, so that the entry with an embedded NUL keeps all its
    // 12 bytes.
    std::string given, want;
  } cases[] = {
      {"host.example:65536", "port number is greater than 65535"},
      {"host.example:99999999999999999999999", "port number is greater than 65535"},
      {"host.example:", digits},
      {"host.example:+443", digits},
      {"host.example:-1", digits},
      {"host.example:44a", digits},
      {"host.example:443:1", digits},
      {"https://host.example", url_msg},
      {"HTTP://host.example/x", url_msg},
      {"HTTPS://x", url_msg},
      {"ftp://host.example", digits},
      {"[::1]:8080", digits},
      {"", empty_host},
      {":8080", empty_host},
      {"\u00ad", empty_host},  // the soft hyphen maps to nothing
      {"\u00ad:8080", empty_host},
      {"\u00ad.a", empty_label},
      {".", empty_host},  // the root alone names no host
      {".:443", empty_host},
      {"\u3002", empty_host},
      {"a..b", empty_label},
      {".a", empty_label},
      {"a...", empty_label},
      {"xn--bcher-kva.example",
       "hostname label \"xn--bcher-kva\" specified in punycode format; service hostnames must be given in unicode"},
      {"www.xn--bcher-kva.example",
       "hostname label \"xn--bcher-kva\" specified in punycode format; service hostnames must be given in unicode"},
      // Ideographic full stops map to "."; the mapped name may not gain
      // empty labels either.
      {"a\u3002\u3002b", empty_label},
      {"under_score.example", "idna: disallowed character"},
      {"-lead.example", "idna: label begins with a hyphen"},
      {"bad\xff.example", "idna: disallowed character"},
      {std::string("nul\0.example", 12), "idna: disallowed character"},
  };
  for (const auto& c : cases) {
    auto h = svchost::ForComparison(c.given);
    ASSERT_FALSE(h.ok()) << c.given << " gave " << h->String();
    EXPECT_EQ(h.error().Text(), c.want) << c.given;
  }
}

TEST(ForComparison, LargeInputsAreErrors) {
  std::string big(1 << 20, 'a');
  // The port is refused before the long label reaches any host check.
  big += ":70000";
  EXPECT_EQ(svchost::ForComparison(big).error().Text(), "port number is greater than 65535");
  std::string dots(1 << 20, '.');
  EXPECT_EQ(svchost::ForComparison(dots).error().Text(), "hostname contains empty label (two consecutive periods)");
}

TEST(ForDisplay, UnicodeFormAndPortKept) {
  auto h = *svchost::ForComparison("bücher.example:08080");
  EXPECT_EQ(h.String(), "xn--bcher-kva.example:8080");
  EXPECT_EQ(h.ForDisplay(), "bücher.example:8080");
  EXPECT_EQ(h.GoString(), "svchost.Hostname(\"xn--bcher-kva.example:8080\")");
  EXPECT_EQ(svchost::Hostname().ForDisplay(), "");
  EXPECT_EQ(svchost::Hostname().GoString(), "svchost.Hostname(\"\")");
}

// The display form must be accepted as fresh input, so it has to show Unicode labels:
// ForComparison refuses those starting with "xn--".
TEST(ForDisplay, ComparisonOfDisplayFormGivesTheSameHostname) {
  for (const char* given : {"host.example", "Host.EXAMPLE:8443", "bücher.example", "straße.example", "ÉCOLE.example:0",
                            "παράδειγμα.δοκιμή", "例え.テスト", "a.", "a..", "\uff21.example"}) {
    auto h = svchost::ForComparison(given);
    ASSERT_TRUE(h.ok()) << given << ": " << h.error().Text();
    auto again = svchost::ForComparison(h->ForDisplay());
    ASSERT_TRUE(again.ok()) << h->ForDisplay() << ": " << again.error().Text();
    EXPECT_EQ(*again, *h) << given;
  }
}

TEST(Hostname, MapKey) {
  std::map<svchost::Hostname, int> m;
  // Both spellings normalise to "host.example", so the second assignment overwrites the first.
  m[*svchost::ForComparison("HOST.example:443")] = 1;
  m[*svchost::ForComparison("host.example")] = 2;
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.begin()->second, 2);
}

TEST(HostnameDeathTest, ConstantMustBeInNormalForm) {
  EXPECT_EQ(svchost::Hostname::Constant("host.example").String(), "host.example");
  // ForComparison accepts this text but returns it in lower case, and that difference causes the
  // abort. EXPECT_DEATH runs the call in a child process, so the test program itself goes on.
  EXPECT_DEATH(svchost::Hostname::Constant("Host.example"), "host name constant Host.example is not in normal form");
}

}  // namespace
