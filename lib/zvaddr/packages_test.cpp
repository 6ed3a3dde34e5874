/*
 * Checks the address splitter and both registry parsers through their public functions, mostly
 * with tables of input and expected result. The failure tables compare whole error messages, so
 * they fix both the wording and which check answers first when an address could fail several. The
 * accepting tests look at the parsed package, its printed forms and the cleaned sub-directory. A
 * last test feeds megabyte-long parts to see where length is limited and where it is not.
 */
#include "lib/zvaddr/packages.h"

#include <gtest/gtest.h>

#include "lib/zvaddr/provider.h"

namespace {

// Repeated here because the parsers' own copy has internal linkage; a change of wording there must
// be made here too.
const std::string kNameRule =
    "must be between one and 64 characters, including ASCII letters, digits, dashes, and underscores, where dashes and "
    "underscores may not be the prefix or suffix";

// The rows cover a scheme's "//", a query moved back onto the package, a "//" inside a query,
// which does not split, and a trailing "//", which gives an empty sub-path.
TEST(SplitSubPath, Table) {
  struct Case {
    std::string in, pkg, sub;
  } cases[] = {
      {"acme/net/aws", "acme/net/aws", ""},
      {"acme/net/aws//modules/x", "acme/net/aws", "modules/x"},
      {"https://host.example/x.tgz//sub", "https://host.example/x.tgz", "sub"},
      {"git::https://host.example/r.git//sub?ref=main", "git::https://host.example/r.git?ref=main", "sub"},
      {"https://host.example/x?u=https://other//y", "https://host.example/x?u=https://other//y", ""},
      {"acme/net/aws//", "acme/net/aws", ""},
  };
  for (const auto& c : cases) {
    auto [pkg, sub] = zvaddr::SplitSubPath(c.in);
    EXPECT_EQ(pkg, c.pkg) << c.in;
    EXPECT_EQ(sub, c.sub) << c.in;
  }
}

TEST(ParseModuleSource, Accepts) {
  // Taken from the provider code rather than spelled out, so the test holds whatever the default
  // host is.
  const auto& def = zvaddr::DefaultProviderRegistryHost();
  auto r = zvaddr::ParseModuleSource("acme/net/aws");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->first, (zvaddr::ModulePackage{def, "acme", "net", "aws"}));
  EXPECT_EQ(r->second, "");
  EXPECT_EQ(r->first.ForDisplay(), "acme/net/aws");
  EXPECT_EQ(r->first.ForRegistryProtocol(), "acme/net/aws");
  // String() names the host even when it is the default one, while ForDisplay() above leaves it
  // out.
  EXPECT_EQ(r->first.String(), def.ForDisplay() + "/acme/net/aws");

  // Four parts, so the first is the host. Its port is not dropped, and both the stored and the
  // displayed form show it.
  auto p = *zvaddr::ParseModuleSource("host.example:8443/acme/net/aws");
  EXPECT_EQ(p.first.Host.String(), "host.example:8443");
  EXPECT_EQ(p.first.ForDisplay(), "host.example:8443/acme/net/aws");

  // The GitLab host is reserved only for components.
  EXPECT_TRUE(zvaddr::ParseModuleSource("gitlab.com/acme/net/aws").ok());

  // Cleaning removes the "." step and the trailing slash.
  auto sub = *zvaddr::ParseModuleSource("acme/net/aws//modules/./x/");
  EXPECT_EQ(sub.second, "modules/x");

  // Case is kept: these are different packages.
  EXPECT_NE(zvaddr::ParseModuleSource("Acme/Net/aws")->first, zvaddr::ParseModuleSource("acme/net/aws")->first);

  // 64 is the longest name allowed; the failure table has the matching 65-character case.
  const std::string n64(64, 'n');
  EXPECT_TRUE(zvaddr::ParseModuleSource("acme/" + n64 + "/aws").ok());
  // Dashes and underscores are fine inside a name, and the target system has the same upper limit
  // of 64.
  EXPECT_TRUE(zvaddr::ParseModuleSource("a_b/n-x/" + std::string(64, 'a')).ok());

  // The host is held in its ASCII form, but the package's String() prints the Unicode form, which
  // is also the form an address must be written in.
  auto idn = *zvaddr::ParseModuleSource("bücher.example/acme/net/aws");
  EXPECT_EQ(idn.first.Host.String(), "xn--bcher-kva.example");
  EXPECT_EQ(idn.first.String(), "bücher.example/acme/net/aws");
}

// Several rows depend on how parts are counted. "/acme/net/aws" has four parts with an empty first
// one, so it fails as a hostname, while "host.example/acme/net" has three, so its host is read as
// a namespace. The row with a zero byte passes the length 12 explicitly, as the string would
// otherwise end at "acme/n".
TEST(ParseModuleSource, Failures) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"acme/net/aws//a/../..", "subdirectory path \"..\" leads outside of the module package"},
      {"acme/net/aws//../x", "subdirectory path \"../x\" leads outside of the module package"},
      {"acme/net", "a module registry source address must have either three or four slash-separated components"},
      {"a/b/c/d/e", "a module registry source address must have either three or four slash-separated components"},
      {"", "a module registry source address must have either three or four slash-separated components"},
      {"localhost/acme/net/aws", "invalid module registry hostname: must contain at least one dot"},
      {"xn--bcher-kva.example/acme/net/aws",
       "invalid module registry hostname \"xn--bcher-kva.example\"; internationalized domain names must be given as "
       "direct unicode characters, not in punycode"},
      {"bad_host.example/acme/net/aws", "invalid module registry hostname \"bad_host.example\""},
      {"/acme/net/aws", "invalid module registry hostname \"\""},
      {"github.com/acme/net/aws",
       "can't use \"github.com\" as a module registry host, because it's reserved for installing directly from version "
       "control repositories"},
      {"GITHUB.COM:443/acme/net/aws",
       "can't use \"github.com\" as a module registry host, because it's reserved for installing directly from version "
       "control repositories"},
      {"bitbucket.org/acme/net/aws",
       "can't use \"bitbucket.org\" as a module registry host, because it's reserved for installing directly from "
       "version control repositories"},
      {"host.example/acme/net",
       "source address must have three more components after the hostname: the namespace, the name, and the target "
       "system"},
      {"-acme/net/aws", "invalid namespace \"-acme\": " + kNameRule},
      {"acme/net_/aws", "invalid module name \"net_\": " + kNameRule},
      {"acme/" + std::string(65, 'n') + "/aws", "invalid module name \"" + std::string(65, 'n') + "\": " + kNameRule},
      {"acme/net/AWS", "invalid target system \"AWS\": must be between one and 64 ASCII letters or digits"},
      {"acme/net/" + std::string(65, 'a'),
       "invalid target system \"" + std::string(65, 'a') + "\": must be between one and 64 ASCII letters or digits"},
      {"acme/net/aws?ref=main", "module registry addresses may not include a query string portion"},
      {"acme/net/aws//x?ref=main", "module registry addresses may not include a query string portion"},
      {"acme/nét/aws", "invalid module name \"nét\": " + kNameRule},
      {"acme/net/aws\n", "invalid target system \"aws\\n\": must be between one and 64 ASCII letters or digits"},
      {std::string("acme/n\0t/aws", 12), "invalid module name \"n\\x00t\": " + kNameRule},
  };
  for (const auto& c : cases) {
    auto r = zvaddr::ParseModuleSource(c.in);
    // A row that parses has no error to read, so the test stops here instead of going on to
    // error().
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().Text(), c.want) << c.in;
  }
}

TEST(ParseComponentSource, Accepts) {
  const auto& def = zvaddr::DefaultProviderRegistryHost();
  auto r = *zvaddr::ParseComponentSource("acme/net");
  EXPECT_EQ(r.first, (zvaddr::ComponentPackage{def, "acme", "net"}));
  EXPECT_EQ(r.first.ForDisplay(), "acme/net");
  EXPECT_EQ(r.first.String(), def.ForDisplay() + "/acme/net");
  // Three parts include a host here, whereas a module address of three parts has none.
  auto h = *zvaddr::ParseComponentSource("host.example/acme/net//x");
  EXPECT_EQ(h.first.String(), "host.example/acme/net");
  EXPECT_EQ(h.first.ForDisplay(), "host.example/acme/net");
  EXPECT_EQ(h.second, "x");
}

TEST(ParseComponentSource, Failures) {
  // The shared tail of the three reserved-host messages; each row adds the quoted host in front.
  const std::string reserved =
      " as a component registry host, because it's reserved for installing directly from version control repositories";
  // The gitlab.com row has no counterpart among the module failures, since modules accept that
  // host. The query row is reported from the name, the last part of a component address.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"acme/net//..", "subdirectory path \"..\" leads outside of the component package"},
      {"acme", "a component registry source address must have either two or three slash-separated segments"},
      {"a/b/c/d", "a component registry source address must have either two or three slash-separated segments"},
      {"localhost/acme/net", "invalid component registry hostname: must contain at least one dot"},
      {"xn--bcher-kva.example/acme/net",
       "invalid component registry hostname \"xn--bcher-kva.example\"; internationalized domain names must be given as "
       "direct unicode characters, not in punycode"},
      {"bad_host.example/acme/net", "invalid component registry hostname \"bad_host.example\""},
      {"github.com/acme/net", "can't use \"github.com\"" + reserved},
      {"gitlab.com/acme/net", "can't use \"gitlab.com\"" + reserved},
      {"bitbucket.org/acme/net", "can't use \"bitbucket.org\"" + reserved},
      {"host.example/net", "source address must have two more components after the hostname: the namespace and the name"},
      {"ac!me/net", "invalid namespace \"ac!me\": " + kNameRule},
      {"acme/net?ref=x", "component registry addresses may not include a query string portion"},
      {"acme/-net", "invalid component name \"-net\": " + kNameRule},
  };
  for (const auto& c : cases) {
    auto r = zvaddr::ParseComponentSource(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().Text(), c.want) << c.in;
  }
}

TEST(Packages, LargeInputsAreErrors) {
  // 1 << 20 is 1,048,576 characters.
  const std::string big(1 << 20, 'a');
  // Without a slash the text is a single part, so the part count refuses it before any name is
  // checked.
  EXPECT_FALSE(zvaddr::ParseModuleSource(big).ok());
  // Here the count is right and the target system's limit of 64 refuses it.
  EXPECT_FALSE(zvaddr::ParseModuleSource("acme/net/" + big).ok());
  // No DNS length limits: a huge host label is still a host.
  EXPECT_TRUE(zvaddr::ParseComponentSource(big + ".example/acme/net//" + big).ok());
}

}  // namespace
