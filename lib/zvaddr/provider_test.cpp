/*
 * Pins down how provider addresses are parsed, validated, ordered, printed and marshalled, down to
 * the exact error texts. Most tests run a table of rows through one function and name the failing
 * source in the message. Errors pass through the parserError helper, which recovers the
 * ParserError so that summary and detail can be compared apart. The last suite covers the calls
 * that must abort on an address they cannot handle.
 */
#include "lib/zvaddr/provider.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Dereferences the result unchecked, so pass only host names known to be valid.
svchost::Hostname host(const char* s) { return *svchost::ForComparison(s); }

// The returned reference points at the object that err holds, so it must not be used after that
// error is gone.
const zvaddr::ParserError& parserError(const errors::Error& err) {
  const auto* pe = errors::As<zvaddr::ParserError>(err);
  if (pe == nullptr) ADD_FAILURE() << "not a ParserError: " << err.Text();
  // Stands in when the cast fails: the test is already marked as failed, and the caller's
  // comparisons then run on empty strings instead of a null pointer. It is static because a
  // reference to it is returned.
  static const zvaddr::ParserError none("", "");
  return pe ? *pe : none;
}

TEST(ParseProviderSource, Accepts) {
  const auto& def = zvaddr::DefaultProviderRegistryHost();
  // The rows cover one to three parts, case folding, a port, Unicode in host and type, and the
  // legacy namespace. The columns display and full differ only for the default host, which
  // ForDisplay leaves out. "zorvath-widget" passes because a lone type is not held to the prefix
  // rule.
  struct Case {
    std::string source;
    std::string type, ns;
    svchost::Hostname host;
    std::string display, full;
  } cases[] = {
      {"Widget", "widget", "?", def, "?/widget", def.ForDisplay() + "/?/widget"},
      {"acme/widget", "widget", "acme", def, "acme/widget", def.ForDisplay() + "/acme/widget"},
      {def.String() + "/acme/widget", "widget", "acme", def, "acme/widget", def.ForDisplay() + "/acme/widget"},
      {"ACME/Widget", "widget", "acme", def, "acme/widget", def.ForDisplay() + "/acme/widget"},
      {"host.example:8443/ns/type", "type", "ns", host("host.example:8443"), "host.example:8443/ns/type",
       "host.example:8443/ns/type"},
      {"bücher.example/ns/type", "type", "ns", host("bücher.example"), "bücher.example/ns/type",
       "bücher.example/ns/type"},
      {"-/type", "type", "-", def, "-/type", def.ForDisplay() + "/-/type"},
      {"acme/grüße", "grüße", "acme", def, "acme/grüße", def.ForDisplay() + "/acme/grüße"},
      {"zorvath-widget", "zorvath-widget", "?", def, "?/zorvath-widget", def.ForDisplay() + "/?/zorvath-widget"},
  };
  for (const auto& c : cases) {
    auto p = zvaddr::ParseProviderSource(c.source);
    // ASSERT rather than EXPECT, because the lines below dereference p.
    ASSERT_TRUE(p.ok()) << c.source << ": " << p.error().Text();
    EXPECT_EQ(p->Type, c.type) << c.source;
    EXPECT_EQ(p->Namespace, c.ns) << c.source;
    EXPECT_EQ(p->Hostname, c.host) << c.source;
    EXPECT_EQ(p->ForDisplay(), c.display) << c.source;
    EXPECT_EQ(p->String(), c.full) << c.source;
    // The full form reads back as the same address (an unknown namespace
    // has no written form of its own).
    if (p->HasKnownNamespace()) {
      // String() writes the host in display form, so this also shows that "bücher.example" is
      // accepted again as input and gives an equal Hostname.
      auto again = zvaddr::ParseProviderSource(p->String());
      ASSERT_TRUE(again.ok()) << p->String() << ": " << again.error().Text();
      EXPECT_EQ(*again, *p) << c.source;
    }
  }
  // Leaving the host out and writing the default host must give equal addresses, not just similar
  // text.
  EXPECT_EQ(*zvaddr::ParseProviderSource("acme/widget"),
            *zvaddr::ParseProviderSource(zvaddr::DefaultProviderRegistryHost().String() + "/acme/widget"));
}

TEST(ParseProviderSource, Failures) {
  const std::string format = "The \"source\" attribute must be in the format \"[hostname/][namespace/]name\"";
  // The wording that ParseProviderPart uses for every ToUnicode failure: a leading or trailing
  // dash, an underscore and a broken byte all end up here.
  const std::string parts_msg =
      "must contain only letters, digits, and dashes, and may not use leading or trailing dashes";
  const std::string def = zvaddr::DefaultProviderRegistryHost().ForDisplay();
  // Each row breaks one rule, roughly in the order in which ParseProviderSource checks them.
  // "acme/zorvath-provider-" gets the general part message and no suggestion, because its trailing
  // dash fails before the prefix rule is reached. In the last row the byte 0xff is not valid
  // UTF-8, and %q prints it as the four characters \xff.
  struct Case {
    std::string source, summary, detail;
  } cases[] = {
      {"", "Invalid provider source string", format},
      {"a/b/c/d", "Invalid provider source string", format},
      {"/acme/widget", "Invalid provider source string", format},
      {"acme/widget/", "Invalid provider source string", format},
      {"acme//widget", "Invalid provider source string", format},
      {"acme/wid.get", "Invalid provider type",
       "Invalid provider type \"wid.get\" in source \"acme/wid.get\": dots are not allowed\""},
      {"acme/wid--get", "Invalid provider type",
       "Invalid provider type \"wid--get\" in source \"acme/wid--get\": cannot use multiple consecutive dashes\""},
      {"acme/-widget", "Invalid provider type",
       "Invalid provider type \"-widget\" in source \"acme/-widget\": " + parts_msg + "\""},
      {"acme/widget-", "Invalid provider type",
       "Invalid provider type \"widget-\" in source \"acme/widget-\": " + parts_msg + "\""},
      {"ac_me/widget", "Invalid provider namespace",
       "Invalid provider namespace \"ac_me\" in source \"ac_me/widget\": " + parts_msg + "\""},
      {"a.b/widget", "Invalid provider namespace",
       "Invalid provider namespace \"a.b\" in source \"a.b/widget\": dots are not allowed\""},
      // Mapping must not smuggle in a dot or a double dash.
      {"a\u3002b/widget", "Invalid provider namespace",
       "Invalid provider namespace \"a\u3002b\" in source \"a\u3002b/widget\": dots are not allowed\""},
      {"acme/a\uff0d\uff0db", "Invalid provider type",
       "Invalid provider type \"a\uff0d\uff0db\" in source \"acme/a\uff0d\uff0db\": cannot use multiple consecutive dashes\""},
      {"host..example/acme/widget", "Invalid provider source hostname",
       "Invalid provider source hostname namespace \"host..example\" in source \"host..example/acme/widget\": hostname "
       "contains empty label (two consecutive periods)\""},
      {"host.example/-/widget", "Invalid provider namespace",
       "The legacy provider namespace \"-\" can be used only with hostname " + def + "."},
      {"acme/zorvath-provider-widget", "Invalid provider type",
       "Provider source \"acme/zorvath-provider-widget\" has a type with the prefix \"zorvath-provider-\", which isn't "
       "valid. Although that prefix is often used in the names of version control repositories for Zorvath providers, "
       "provider source strings should not include it.\n\nDid you mean \"acme/widget\"?"},
      {"host.example/acme/zorvath-provider-widget", "Invalid provider type",
       "Provider source \"host.example/acme/zorvath-provider-widget\" has a type with the prefix \"zorvath-provider-\", "
       "which isn't valid. Although that prefix is often used in the names of version control repositories for Zorvath "
       "providers, provider source strings should not include it.\n\nDid you mean \"host.example/acme/widget\"?"},
      {"acme/zorvath-widget", "Invalid provider type",
       "Provider source \"" + def + "/acme/zorvath-widget\" has a type with the prefix \"zorvath-\", which isn't "
       "allowed because it would be redundant to name a Zorvath provider with that prefix. If you are the author of "
       "this provider, rename it to not include the prefix."},
      {"acme/zorvath-provider-", "Invalid provider type",
       "Invalid provider type \"zorvath-provider-\" in source \"acme/zorvath-provider-\": " + parts_msg + "\""},
      {"bad\xff/widget", "Invalid provider namespace",
       "Invalid provider namespace \"bad\\xff\" in source \"bad\\xff/widget\": " + parts_msg + "\""},
  };
  for (const auto& c : cases) {
    auto p = zvaddr::ParseProviderSource(c.source);
    ASSERT_FALSE(p.ok()) << c.source;
    const auto& pe = parserError(p.error());
    EXPECT_EQ(pe.Summary, c.summary) << c.source;
    EXPECT_EQ(pe.Detail, c.detail) << c.source;
    // Text() must stay the summary and the detail joined by ": ", for callers that print the error
    // as a single string.
    EXPECT_EQ(p.error().Text(), c.summary + ": " + c.detail);
  }
}

// Called directly, ParseProviderPart gives its bare message, without the title and the quoted
// source seen in the table above.
TEST(ParseProviderPart, Messages) {
  EXPECT_EQ(zvaddr::ParseProviderPart("").error().Text(), "must have at least one character");
  EXPECT_EQ(*zvaddr::ParseProviderPart("AbC"), "abc");
  // One dash after "xn" is not the Punycode prefix "xn--", so the text is kept as it is. The real
  // prefix could not get this far, as its double dash is refused first.
  EXPECT_EQ(*zvaddr::ParseProviderPart("xn-bcher"), "xn-bcher");
  // The normalised part keeps the same rules: fullwidth stops and dashes
  // map to "." and "-".
  EXPECT_EQ(zvaddr::ParseProviderPart("a\uff0eb").error().Text(), "dots are not allowed");
  EXPECT_EQ(zvaddr::ParseProviderPart("a\uff0d\uff0db").error().Text(), "cannot use multiple consecutive dashes");
  // A single fullwidth dash is fine: it maps to "-" and stands between two letters.
  EXPECT_EQ(*zvaddr::ParseProviderPart("a\uff0db"), "a-b");
  // U+00AD, the soft hyphen, is dropped by the mapping. The input is not empty but its normalised
  // form is, which only the second emptiness check can catch.
  EXPECT_EQ(zvaddr::ParseProviderPart("\u00ad").error().Text(), "must have at least one character");
}

TEST(Validate, Checks) {
  const auto& def = zvaddr::DefaultProviderRegistryHost();
  const std::string fqn = "Expected FQN in the format \"hostname/namespace/name\"";
  struct Case {
    // Filled in the order Type, Namespace, Hostname. After the zero address, each row has a single
    // defect, so the expected message can come from one check only.
    zvaddr::Provider p;
    std::string summary, detail;
  } cases[] = {
      {{}, "Empty provider address", "Expected address composed of hostname, provider namespace and name"},
      {{"t", "n", {}}, "Unknown hostname", "Expected hostname in the provider address to be set"},
      {{"t", "", def}, "Unknown provider namespace", "Expected provider namespace to be set"},
      {{"", "n", def}, "Unknown provider type", "Expected provider type to be set"},
      {{"t", "?", def}, "Unknown provider namespace", fqn},
      {{"t", "-", def}, "Invalid legacy provider namespace", fqn},
  };
  for (const auto& c : cases) {
    auto err = c.p.Validate();
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(parserError(err).Summary, c.summary);
    EXPECT_EQ(parserError(err).Detail, c.detail);
  }
  EXPECT_TRUE(zvaddr::ParseProviderSource("acme/widget")->Validate().ok());
  // Parsing accepts a bare type, but validation does not: its "?" namespace means that the address
  // is not yet fully qualified.
  auto only_type = *zvaddr::ParseProviderSource("Widget");
  EXPECT_EQ(parserError(only_type.Validate()).Detail, fqn);
  EXPECT_FALSE(only_type.HasKnownNamespace());
}

TEST(Provider, Predicates) {
  auto legacy = *zvaddr::ParseProviderSource("-/widget");
  EXPECT_TRUE(legacy.IsLegacy());
  EXPECT_EQ(legacy.LegacyString(), "widget");
  // Built by hand, as IsBuiltIn needs both the built-in host and the "builtin" namespace.
  zvaddr::Provider builtin{"zorvath", "builtin", zvaddr::BuiltInProviderHost()};
  EXPECT_TRUE(builtin.IsBuiltIn());
  EXPECT_FALSE(builtin.IsLegacy());
  EXPECT_EQ(builtin.LegacyString(), "zorvath");
  // The same namespace on another host is not built in, yet LegacyString still works, since it
  // looks at the namespace alone.
  zvaddr::Provider elsewhere{"zorvath", "builtin", zvaddr::DefaultProviderRegistryHost()};
  EXPECT_FALSE(elsewhere.IsBuiltIn());
  EXPECT_EQ(elsewhere.LegacyString(), "zorvath");
  EXPECT_TRUE(zvaddr::Provider().IsZero());
  EXPECT_NE(zvaddr::DefaultProviderRegistryHost(), zvaddr::BuiltInProviderHost());
}

TEST(Provider, Ordering) {
  // The names are chosen so that a lower field would give the opposite answer: a has the largest
  // namespace and type, and only its host puts it first. In the same way d has a smaller type than
  // c, but its namespace "ab" places it after c.
  auto a = *zvaddr::ParseProviderSource("a.example/zz/zz");
  auto b = *zvaddr::ParseProviderSource("b.example/aa/aa");
  auto c = *zvaddr::ParseProviderSource("b.example/aa/ab");
  auto d = *zvaddr::ParseProviderSource("b.example/ab/aa");
  EXPECT_TRUE(a.LessThan(b));  // the host decides first
  EXPECT_TRUE(b.LessThan(c));  // equal host and namespace: the type
  EXPECT_TRUE(c.LessThan(d));
  // An address must not be less than itself, or std::map could not recognise equal keys.
  EXPECT_FALSE(b.LessThan(b));
  EXPECT_FALSE(d.LessThan(a));
  // Upper case and the default HTTPS port 443 vanish in normalisation, so both spellings are one
  // address.
  EXPECT_TRUE(b.Equals(*zvaddr::ParseProviderSource("B.EXAMPLE:443/AA/AA")));
  // Inserted out of order, with each value giving the expected rank. The loop then has to see 1,
  // 2, 3, 4.
  std::map<zvaddr::Provider, int> m{{d, 4}, {a, 1}, {c, 3}, {b, 2}};
  int want = 1;
  for (const auto& [k, v] : m) EXPECT_EQ(v, want++);
}

TEST(ParseProviderSource, HostileInputsAreErrors) {
  std::string big(1 << 20, 'a');
  // The NUL byte must count as a bad character. Code that stopped at it would see "acme/" and 1000
  // letters, which is a valid source, and the test would fail.
  big[1000] = '\0';
  auto p = zvaddr::ParseProviderSource("acme/" + big);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(parserError(p.error()).Summary, "Invalid provider type");
  // About a million slashes, so the splitting has to cope with as many empty parts before the
  // format error is reported.
  EXPECT_EQ(parserError(zvaddr::ParseProviderSource(std::string(1 << 20, '/')).error()).Summary,
            "Invalid provider source string");
  // No length limit of its own: a long valid type is a type.
  EXPECT_TRUE(zvaddr::ParseProviderSource("acme/" + std::string(1 << 20, 'a')).ok());
}

TEST(Provider, TextMarshalling) {
  auto p = *zvaddr::ParseProviderSource("host.example/acme/widget");
  auto text = p.MarshalText();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "host.example/acme/widget");
  // The "?" namespace parses but cannot be marshalled, because MarshalText validates first.
  EXPECT_EQ(parserError(zvaddr::ParseProviderSource("widget")->MarshalText().error()).Summary,
            "Unknown provider namespace");

  zvaddr::Provider q = p;
  EXPECT_TRUE(q.UnmarshalText("other.example/x/y").ok());
  EXPECT_EQ(q.String(), "other.example/x/y");
  // q holds a good address at this point, so the IsZero check below proves that a failed parse
  // clears the old value.
  auto err = q.UnmarshalText("a/b/c/d");
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(parserError(err).Summary, "Invalid provider source string");
  EXPECT_TRUE(q.IsZero());
}

// EXPECT_DEATH runs each call in a child process and matches its stderr against a regular
// expression, which is why the parentheses of "IsLegacy()" are escaped. The cast to void discards
// the unused result.
TEST(ProviderDeathTest, PreconditionsOfTheZeroProvider) {
  zvaddr::Provider zero;
  EXPECT_DEATH((void)zero.String(), "called String on zero-value addrs.Provider");
  EXPECT_DEATH((void)zero.ForDisplay(), "called ForDisplay on zero-value addrs.Provider");
  EXPECT_DEATH((void)zero.LegacyString(), "called LegacyString on zero-value addrs.Provider");
  EXPECT_DEATH((void)zero.IsLegacy(), "called IsLegacy\\(\\) on zero-value addrs.Provider");
  // Not a zero address: this one aborts because "acme" is neither the legacy nor the built-in
  // namespace.
  auto p = *zvaddr::ParseProviderSource("host.example/acme/widget");
  EXPECT_DEATH((void)p.LegacyString(), "host.example/acme/widget cannot be represented as a legacy string");
}

}  // namespace
