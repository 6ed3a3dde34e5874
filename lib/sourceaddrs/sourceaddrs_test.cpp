/*
 * Tests the address parsers, printers and resolvers through tables of literal inputs with the
 * exact text expected back, for accepted and refused input alike. Addresses enter through
 * ParseSource or ParseFinalSource, mostly by way of mustParse, and are checked by variant index,
 * canonical text and sub-path. The property tied to most of these checks is the round trip: the
 * canonical text of an address must parse to an equal address. Later tests build on that by
 * joining addresses, using them as map keys and checking that a join which would lose the round
 * trip is refused. The tests share constants and small helpers but no mutable state, so they can
 * run in any order.
 */
#include "lib/sourceaddrs/sourceaddrs.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/zvaddr/provider.h"

namespace sourceaddrs {
// Readable failures.
void PrintTo(const Source& s, std::ostream* os) { *os << String(s); }
// Both overloads have to live in sourceaddrs. Source and FinalSource are aliases of std::variant,
// so argument-dependent lookup reaches this namespace through the variant's type arguments, and
// that is how GoogleTest finds the printers.
void PrintTo(const FinalSource& s, std::ostream* os) { *os << String(s); }
}  // namespace sourceaddrs

namespace {

using sourceaddrs::FinalSource;
using sourceaddrs::Source;

// The common tail of every sub-path error expected below. The tables put different prefixes before
// it, so a change of wording in the parser needs one edit here.
const std::string kSubPathRule = "must be slash-separated relative path without any .. or . segments";

// The host that canonical text gains when a registry or component address names none. Taking it
// from zvaddr keeps the tables right if the default changes: "acme/net" is expected as def() +
// "/acme/net".
std::string def() { return zvaddr::DefaultProviderRegistryHost().ForDisplay(); }

// Parses text that the calling test takes to be valid. A failure is recorded but does not stop the
// caller.
Source mustParse(const std::string& text) {
  // EXPECT is needed here because the ASSERT macros return without a value and so compile only in
  // functions returning void.
  auto s = sourceaddrs::ParseSource(text);
  EXPECT_TRUE(s.ok()) << text << ": " << s.error().Text();
  // After a failure the caller gets a default Source, which holds the first alternative,
  // LocalSource. A std::get for another kind then throws, so the recorded parse failure is the one
  // to read first.
  return s.ok() ? *s : Source();
}

// ParseLocalSource is called directly, so the errors lack the "invalid local source address"
// prefix that ParseSource puts before the same texts.
TEST(ParseLocalSource, Table) {
  // This check comes before the one for the prefix: "c:/x" has no leading ./ either, yet it is
  // reported for its colon with this text.
  const std::string slashes =
      "must be a relative path using forward-slash separators between segments, like in a relative URL";
  // "." and ".." do not get this error. They count as local paths in the wrong form and are told
  // to use "./" and "../", the two forms that keep a trailing slash; "./a/" must lose its own.
  const std::string start = "must start with either ./ or ../ to indicate a local path";
  struct Case {
    std::string in, err;  // err empty: accepted unchanged
  } cases[] = {
      {"./a/b", ""},
      {"./", ""},
      {"../", ""},
      {"../../a", ""},
      {"a/b", start},
      {"/a", start},
      {"", start},
      {"./a/", "relative path must be written in canonical form \"./a\""},
      {"./a/../b", "relative path must be written in canonical form \"./b\""},
      {".", "relative path must be written in canonical form \"./\""},
      {"..", "relative path must be written in canonical form \"../\""},
      {"./../a", "relative path must be written in canonical form \"../a\""},
      {".//a", "relative path must be written in canonical form \"./a\""},
      {"./a\\b", slashes},
      {"./a:b", slashes},
      {"c:/x", slashes},
  };
  for (const auto& c : cases) {
    // A local path is never rewritten. "./a/../b" is refused with "./b" as a hint instead of being
    // cleaned up, which is why accepted rows can be compared with the input itself.
    auto l = sourceaddrs::ParseLocalSource(c.in);
    if (c.err.empty()) {
      ASSERT_TRUE(l.ok()) << c.in << ": " << l.error().Text();
      EXPECT_EQ(l->String(), c.in);
      EXPECT_EQ(l->RelativePath(), c.in);
      EXPECT_FALSE(l->SupportsVersionConstraints());
    } else {
      // Fatal, because reading error() on the next line makes sense only for a failed result. It
      // ends the whole table at the first row that is wrongly accepted.
      ASSERT_FALSE(l.ok()) << c.in;
      EXPECT_EQ(l.error().Text(), c.err) << c.in;
    }
  }
}

// The order must match the alternatives of both Source and FinalSource, since the tests compare
// these values with variant::index(). Local is 0 and Component is 3; reordering either variant
// without this enum breaks the kind checks.
enum Kind { Local, Remote, Registry, Component };

// The kind is decided from the shape of the text. With no host, three segments ("acme/net/aws")
// make a registry address and two ("acme/net") a component address; a leading host with a dot,
// with or without a port, adds one segment to each. The github.com and gitlab.com shorthands
// become remote addresses although they have the same shape.
TEST(ParseSource, KindsAndCanonicalForms) {
  struct Case {
    // For the GitHub shorthand, the two segments after the host name the repository and the rest
    // is the sub-path, even without a "//". "github.com/org/repo/sub?ref=main" gives the
    // repository URL ending in repo.git, then "//sub", then the query, so the sub-path always goes
    // in front of "?ref=main".
    std::string in;
    Kind kind;
    // A query with an archive argument is normalised: "tar.gz" becomes "tgz" and the arguments are
    // sorted, so "b=1&archive=tgz&a=2" turns into "a=2&archive=tgz&b=1". Without that argument the
    // query keeps its order, as the row "x.tgz?b=1&a=2" shows. The scheme and the forced type are
    // put in lower case.
    std::string canonical;
    // The default lets rows without a sub-path leave the field out. Local rows leave it out too,
    // and the loop does not read it for them.
    std::string sub = "";
  } cases[] = {
      {"./a/b", Local, "./a/b"},
      {"../a", Local, "../a"},
      {"github.com/org/repo", Remote, "git::https://github.com/org/repo.git"},
      {"github.com/org/repo.git", Remote, "git::https://github.com/org/repo.git"},
      {"github.com/org/legit", Remote, "git::https://github.com/org/legit"},
      {"github.com/org/repo/sub?ref=main", Remote, "git::https://github.com/org/repo.git//sub?ref=main", "sub"},
      {"github.com/org/repo//sub/dir", Remote, "git::https://github.com/org/repo.git//sub/dir", "sub/dir"},
      {"github.com/org/repo/", Remote, "git::https://github.com/org/repo.git"},
      {"gitlab.com/group/project", Remote, "git::https://gitlab.com/group/project.git"},
      {"git::https://host.example/repo.git//modules/x?ref=main", Remote,
       "git::https://host.example/repo.git//modules/x?ref=main", "modules/x"},
      {"GIT::https://host.example/repo.git", Remote, "git::https://host.example/repo.git"},
      {"git::ssh://host.example/repo.git", Remote, "git::ssh://host.example/repo.git"},
      {"https://host.example/pkg.tgz//x", Remote, "https://host.example/pkg.tgz//x", "x"},
      {"HTTPS://host.example/pkg.tar.gz", Remote, "https://host.example/pkg.tar.gz"},
      {"https://host.example/x?archive=tar.gz", Remote, "https://host.example/x?archive=tgz"},
      {"https://host.example/x?b=1&archive=tgz&a=2", Remote, "https://host.example/x?a=2&archive=tgz&b=1"},
      {"https://host.example/x.tgz?b=1&a=2", Remote, "https://host.example/x.tgz?b=1&a=2"},
      {"http::https://host.example/x.tgz", Remote, "http::https://host.example/x.tgz"},
      // A path written with escapes of its own keeps them.
      {"git::https://host.example/a%2Fb.git//x", Remote, "git::https://host.example/a%2Fb.git//x", "x"},
      // The sub-path is written as given, so that it reads back the same.
      {"https://host.example/x.tgz//mod\u00fcle/a b", Remote, "https://host.example/x.tgz//mod\u00fcle/a b",
       "mod\u00fcle/a b"},
      // Bytes that are not UTF-8 still leave the forced type; the URL
      // escapes them.
      {"git::https://host.example/r\xff.git", Remote, "git::https://host.example/r%FF.git"},
      // An empty authority stays in front of the sub-path.
      {"git::ssh:////sub", Remote, "git::ssh:////sub", "sub"},
      {"acme/net/aws", Registry, def() + "/acme/net/aws"},
      {"acme/net/aws//modules/x", Registry, def() + "/acme/net/aws//modules/x", "modules/x"},
      {"host.example/acme/net/aws", Registry, "host.example/acme/net/aws"},
      {"host.example:8443/acme/net/aws", Registry, "host.example:8443/acme/net/aws"},
      {"b\u00fccher.example/acme/net/aws", Registry, "b\u00fccher.example/acme/net/aws"},
      {"acme/net", Component, def() + "/acme/net"},
      {"acme/net//x/y", Component, def() + "/acme/net//x/y", "x/y"},
      {"host.example/acme/net", Component, "host.example/acme/net"},
      {"host.example:8443/acme/net", Component, "host.example:8443/acme/net"},
  };
  // Each row is checked twice over: once against the expected text, then by parsing that text
  // again. The second step catches a printer and a parser that drift apart even where the table's
  // text looks right.
  for (const auto& c : cases) {
    Source s = mustParse(c.in);
    EXPECT_EQ(static_cast<int>(s.index()), static_cast<int>(c.kind)) << c.in;
    EXPECT_EQ(sourceaddrs::String(s), c.canonical) << c.in;
    EXPECT_EQ(sourceaddrs::SupportsVersionConstraints(s), c.kind == Registry || c.kind == Component) << c.in;
    // SubPath is asked of each alternative separately because a local source has none to compare;
    // for a local row none of the three branches runs.
    if (const auto* r = std::get_if<sourceaddrs::RemoteSource>(&s)) {
      EXPECT_EQ(r->SubPath(), c.sub) << c.in;
    }
    if (const auto* r = std::get_if<sourceaddrs::RegistrySource>(&s)) {
      EXPECT_EQ(r->SubPath(), c.sub) << c.in;
    }
    if (const auto* r = std::get_if<sourceaddrs::ComponentSource>(&s)) {
      EXPECT_EQ(r->SubPath(), c.sub) << c.in;
    }
    // The canonical text reads back as the same address.
    EXPECT_EQ(mustParse(sourceaddrs::String(s)), s) << c.in;
  }
}

// Takes one shorthand address apart to show what belongs to the package and what to the source:
// the query stays with the package, the sub-path does not.
TEST(ParseSource, RemoteParts) {
  auto s = std::get<sourceaddrs::RemoteSource>(mustParse("github.com/org/repo/sub?ref=main"));
  EXPECT_EQ(s.Package().SourceType(), "git");
  // The package text still ends in "?ref=main" after "sub" is gone. Two refs of one repository are
  // therefore different packages.
  EXPECT_EQ(s.Package().String(), "git::https://github.com/org/repo.git?ref=main");
  EXPECT_EQ(s.Package().URL().Host, "github.com");
  EXPECT_EQ(s.Package().URL().RawQuery, "ref=main");
  EXPECT_EQ(s.SubPath(), "sub");
  // SourceAddr is the way back from package to source. It inserts the new sub-path before the
  // query instead of appending it to the text.
  EXPECT_EQ(s.Package().SourceAddr("other/dir").String(), "git::https://github.com/org/repo.git//other/dir?ref=main");
  // An empty sub-path means the package root and adds no "//".
  EXPECT_EQ(s.Package().SourceAddr("").String(), s.Package().String());
  // Equality holds on the normalised URL, so the shorthand with and without ".git" names one
  // package.
  EXPECT_EQ(std::get<sourceaddrs::RemoteSource>(mustParse("github.com/org/repo.git")).Package(),
            std::get<sourceaddrs::RemoteSource>(mustParse("github.com/org/repo")).Package());
}

// The kind named in each message tells which parser took the input. Text that fits no local,
// registry or component shape falls through to the remote parser, so a mistyped registry address
// may be reported as a bad remote one.
TEST(ParseSource, Failures) {
  struct Case {
    // The quoted address is escaped in the message, so a backslash appears doubled, the byte 0xff
    // as \xff and a NUL as \x00. The NUL row passes its length, 27, to the string constructor: 22
    // bytes up to "x", one NUL and four for ".tgz". Without the length the text would end at the
    // NUL and the row would test a different address.
    std::string in, want;
  } cases[] = {
      {" ./a", "source address must not have leading or trailing spaces"},
      {"./a\t", "source address must not have leading or trailing spaces"},
      {"acme/net/aws\u00a0", "source address must not have leading or trailing spaces"},
      {"", "a valid source address is required"},
      {"./a/", "invalid local source address \"./a/\": relative path must be written in canonical form \"./a\""},
      {".", "invalid local source address \".\": relative path must be written in canonical form \"./\""},
      {"./a\\b", "invalid local source address \"./a\\\\b\": must be a relative path using forward-slash separators "
                 "between segments, like in a relative URL"},
      {"github.com/org", "invalid remote source address \"github.com/org\": GitHub shorthand addresses must start with "
                         "github.com/organization/repository"},
      {"gitlab.com/org", "invalid remote source address \"gitlab.com/org\": GitLab shorthand addresses must start with "
                         "gitlab.com/organization/repository"},
      {"ssh://host.example/repo.git",
       "invalid remote source address \"ssh://host.example/repo.git\": unsupported URL scheme \"ssh\""},
      {"git::ssh://git@host.example/repo.git",
       "invalid remote source address \"git::ssh://git@host.example/repo.git\": must not use username or password in "
       "URL portion"},
      {"https://u:p@host.example/x.tgz",
       "invalid remote source address \"https://u:p@host.example/x.tgz\": must not use username or password in URL "
       "portion"},
      {"https::https://host.example/x.tgz",
       "invalid remote source address \"https::https://host.example/x.tgz\": don't specify redundant \"https\" source "
       "type for \"https\" URL"},
      {"http://host.example/x.tgz",
       "invalid remote source address \"http://host.example/x.tgz\": source package addresses may not use unencrypted "
       "HTTP"},
      {"https://host.example/x.zip",
       "invalid remote source address \"https://host.example/x.zip\": a HTTPS URL's path must end with either .tar.gz "
       "or .tgz"},
      {"https://host.example/x.TGZ",
       "invalid remote source address \"https://host.example/x.TGZ\": a HTTPS URL's path must end with either .tar.gz "
       "or .tgz"},
      {"https://host.example/x?archive=zip",
       "invalid remote source address \"https://host.example/x?archive=zip\": the special 'archive' query string "
       "argument must be set to 'tgz' if present"},
      {"https://host.example/x?archive=tgz&archive=tgz",
       "invalid remote source address \"https://host.example/x?archive=tgz&archive=tgz\": a HTTPS URL's query string "
       "may include only one 'archive' argument"},
      {"https://host.example/x.tgz?checksum=abc",
       "invalid remote source address \"https://host.example/x.tgz?checksum=abc\": a HTTPS URL's query string must not "
       "include 'checksum' argument"},
      {"https::git://host.example/x.tgz",
       "invalid remote source address \"https::git://host.example/x.tgz\": invalid scheme \"git\" for https source "
       "type"},
      {"git::https://host.example/repo.git?ref=a&ref=b",
       "invalid remote source address \"git::https://host.example/repo.git?ref=a&ref=b\": a Git repository URL's query "
       "string may include only one 'ref' argument"},
      {"git::https://host.example/repo.git?depth=1",
       "invalid remote source address \"git::https://host.example/repo.git?depth=1\": a Git repository URL's query "
       "string may include only the argument 'ref'"},
      {"git::http://host.example/repo.git",
       "invalid remote source address \"git::http://host.example/repo.git\": a Git repository URL must use either the "
       "https or ssh scheme"},
      {"foo::https://host.example/x",
       "invalid remote source address \"foo::https://host.example/x\": unsupported package source type \"foo\""},
      {"ftp://host.example/x", "invalid remote source address \"ftp://host.example/x\": unsupported URL scheme \"ftp\""},
      {"host.example/x.tgz",
       "invalid remote source address \"host.example/x.tgz\": must contain an absolute URL with a scheme"},
      {"https://host.example/x.tgz//..", "invalid remote source address \"https://host.example/x.tgz//..\": invalid "
                                         "sub-path: " + kSubPathRule},
      {"https://host.example/x.tgz//b/../c", "invalid remote source address \"https://host.example/x.tgz//b/../c\": "
                                             "invalid sub-path: " + kSubPathRule},
      {"https://host.example/x.tgz//a//b", "invalid remote source address \"https://host.example/x.tgz//a//b\": invalid "
                                           "sub-path: " + kSubPathRule},
      {"https://host.example/x.tgz//.", "invalid remote source address \"https://host.example/x.tgz//.\": invalid "
                                        "sub-path: " + kSubPathRule},
      {"https://host.example/x.tgz//bad\xff", "invalid remote source address \"https://host.example/x.tgz//bad\\xff\": "
                                              "invalid sub-path: " + kSubPathRule},
      {"https://host.example/%zz.tgz",
       "invalid remote source address \"https://host.example/%zz.tgz\": invalid URL syntax in "
       "\"https://host.example/%zz.tgz\": parse \"https://host.example/%zz.tgz\": invalid URL escape \"%zz\""},
      {std::string("https://host.example/x\0.tgz", 27),
       "invalid remote source address \"https://host.example/x\\x00.tgz\": invalid URL syntax in "
       "\"https://host.example/x\\x00.tgz\": parse \"https://host.example/x\\x00.tgz\": invalid control character in "
       "URL"},
      // A fragment would read back as part of the sub-path.
      {"https://host.example/x.tgz#frag",
       "invalid remote source address \"https://host.example/x.tgz#frag\": must not use a fragment in URL portion"},
      {"git::ssh://h.example/r/#//sub",
       "invalid remote source address \"git::ssh://h.example/r/#//sub\": must not use a fragment in URL portion"},
      // A component address on the root's dot would print as a local path.
      {".:443/acme/net", "invalid remote source address \".:443/acme/net\": invalid URL syntax in \".:443/acme/net\": "
                         "parse \".:443/acme/net\": first path segment in URL cannot contain colon"},
      {"github.com/org/repo#f//sub",
       "invalid remote source address \"github.com/org/repo#f//sub\": must not use a fragment in URL portion"},
      {"https://host.example/x.tgz?a=%zz",
       "invalid remote source address \"https://host.example/x.tgz?a=%zz\": invalid URL query string syntax in "
       "\"https://host.example/x.tgz?a=%zz\": invalid URL escape \"%zz\""},
      // Not a module address (the sub-directory leads out), not a component
      // address (its host has no dot), so the remote parser refuses it.
      {"acme/net/aws//../x",
       "invalid remote source address \"acme/net/aws//../x\": invalid sub-path: " + kSubPathRule},
      {"acme/net/aws///x",
       "invalid module registry source address \"acme/net/aws///x\": invalid sub-path: " + kSubPathRule},
      {"acme/net//x//y",
       "invalid component registry source address \"acme/net//x//y\": invalid sub-path: " + kSubPathRule},
  };
  for (const auto& c : cases) {
    auto s = sourceaddrs::ParseSource(c.in);
    // The streamed operands are evaluated only when the assertion fails, so *s is not read from a
    // failed result.
    ASSERT_FALSE(s.ok()) << c.in << " gave " << sourceaddrs::String(*s);
    EXPECT_EQ(s.error().Text(), c.want) << c.in;
  }
}

// Matching the text would not show this: the url::Error must stay in the chain of causes, so that
// a caller can find it by type under the wrapping messages.
TEST(ParseSource, WrapsTheCause) {
  auto s = sourceaddrs::ParseSource("https://host.example/%zz.tgz");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(errors::As<url::Error>(s.error()), nullptr);
}

// Very long or non-text input must come back as an ordinary error from both entry points, without
// a crash or a runaway match.
TEST(ParseSource, HostileInputsAreErrors) {
  // 1 << 20 is 1,048,576 bytes, long enough to expose recursion or backtracking that grows with
  // the input.
  const std::string big(1 << 20, 'x');
  // Each entry must be a std::string, because a braced list in a range-for needs one element type;
  // hence the explicit constructor around the last literals. The long URL is refused for lacking
  // an archive ending, not for its size: the same URL with ".tgz" passes below.
  for (const std::string& in : {big, "./" + big + "/..", "https://host.example/" + big, std::string(1 << 20, '/'),
                                std::string(1 << 20, '@'), "acme/net/aws@" + big, std::string(1 << 20, '\0'),
                                std::string("\xff\xfe/x/y"), "git::" + big + "://h/x"}) {
    // Failure messages show the first 40 bytes instead of a megabyte.
    EXPECT_FALSE(sourceaddrs::ParseSource(in).ok()) << in.substr(0, 40);
    EXPECT_FALSE(sourceaddrs::ParseFinalSource(in).ok()) << in.substr(0, 40);
  }
  // The Parts set no size limit: a long but well-formed address is fine.
  EXPECT_TRUE(sourceaddrs::ParseSource("https://host.example/" + big + ".tgz").ok());
}

// These parsers take one kind each, so they report the bare cause without naming the kind or
// quoting the address.
TEST(RegistrySources, Parsers) {
  auto r = sourceaddrs::ParseRegistrySource("acme/net/aws//x");
  ASSERT_TRUE(r.ok());
  // The registry protocol form leaves out the host, unlike String(), which prints it even when it
  // is the default.
  EXPECT_EQ(r->Package().ForRegistryProtocol(), "acme/net/aws");
  EXPECT_EQ(r->SubPath(), "x");
  // Here the sub-path that leads out is reported by the registry parser itself. ParseSource never
  // gets that far with the same text, since it does not take it for a registry address and hands
  // it to the remote parser.
  EXPECT_EQ(sourceaddrs::ParseRegistrySource("acme/net/aws//../x").error().Text(), "invalid sub-path: " + kSubPathRule);
  EXPECT_EQ(sourceaddrs::ParseRegistrySource("acme/net").error().Text(),
            "a module registry source address must have either three or four slash-separated components");
  // A package is a whole unit, so the package parsers refuse a sub-path instead of dropping it.
  // The module registry parser shares its wording with the remote one, while the component parser
  // has its own.
  EXPECT_EQ(sourceaddrs::ParseRegistryPackage("acme/net/aws//x").error().Text(),
            "remote package address may not have a sub-path");
  EXPECT_EQ(sourceaddrs::ParseRegistryPackage("acme/net/aws")->ForRegistryProtocol(), "acme/net/aws");
  EXPECT_EQ(sourceaddrs::ParseComponentPackage("acme/net//x").error().Text(),
            "registry component package address may not have a sub-path");
  EXPECT_EQ(sourceaddrs::ParseComponentPackage("acme/net")->ForRegistryProtocol(), "acme/net");
  EXPECT_EQ(sourceaddrs::ParseRemotePackage("https://host.example/x.tgz//y").error().Text(),
            "remote package address may not have a sub-path");
  EXPECT_EQ(sourceaddrs::ParseRemotePackage("https://host.example/x.tgz")->String(), "https://host.example/x.tgz");
}

TEST(ParseFinalSource, KindsAndCanonicalForms) {
  struct Case {
    std::string in;
    Kind kind;
    std::string canonical;
  } cases[] = {
      {"acme/net/aws@1.2.0", Registry, def() + "/acme/net/aws@1.2.0"},
      {"acme/net/aws@1.2.0//modules/x", Registry, def() + "/acme/net/aws@1.2.0//modules/x"},
      {"host.example:8443/acme/net/aws@1.2.0-beta.1+build.5", Registry,
       "host.example:8443/acme/net/aws@1.2.0-beta.1+build.5"},
      {"b\u00fccher.example/acme/net/aws@2.0.0", Registry, "b\u00fccher.example/acme/net/aws@2.0.0"},
      {"acme/net@1.2.0", Component, def() + "/acme/net@1.2.0"},
      {"host.example/acme/net@1.2.0//x", Component, "host.example/acme/net@1.2.0//x"},
      {"./a/b", Local, "./a/b"},
      {"git::https://host.example/repo.git//x?ref=v1.2.0", Remote, "git::https://host.example/repo.git//x?ref=v1.2.0"},
      {"github.com/org/repo", Remote, "git::https://github.com/org/repo.git"},
  };
  for (const auto& c : cases) {
    auto f = sourceaddrs::ParseFinalSource(c.in);
    ASSERT_TRUE(f.ok()) << c.in << ": " << f.error().Text();
    EXPECT_EQ(static_cast<int>(f->index()), static_cast<int>(c.kind)) << c.in;
    EXPECT_EQ(sourceaddrs::String(*f), c.canonical) << c.in;
    // Parsed by hand because mustParse returns a Source, which cannot hold the versioned
    // alternatives.
    auto again = sourceaddrs::ParseFinalSource(sourceaddrs::String(*f));
    ASSERT_TRUE(again.ok()) << sourceaddrs::String(*f) << ": " << again.error().Text();
    EXPECT_EQ(*again, *f) << c.in;
  }
  // The version "1.2.0-beta.1+build.5" must survive whole, build metadata included, with "beta.1"
  // as its prerelease.
  auto f = std::get<sourceaddrs::RegistrySourceFinal>(*sourceaddrs::ParseFinalSource("acme/net/aws@1.2.0-beta.1+build.5//x"));
  EXPECT_EQ(f.SelectedVersion().String(), "1.2.0-beta.1+build.5");
  EXPECT_EQ(f.SelectedVersion().Prerelease, "beta.1");
  // Unversioned drops the version but keeps the sub-path "x", so Versioned with the same version
  // gives back an equal address further down.
  EXPECT_EQ(f.Unversioned(), *sourceaddrs::ParseRegistrySource("acme/net/aws//x"));
  EXPECT_EQ(f.SubPath(), "x");
  EXPECT_EQ(f.Package().Name, "net");
  EXPECT_EQ(f.Unversioned().Versioned(f.SelectedVersion()), f);
}

// Two stages show in the messages: the pattern picks the kind, then the version and the rest are
// parsed. The pattern is loose about what follows "@", so "~> 1.2" still counts as a registry
// address and gets the version parser's explanation instead of a confusing URL error.
TEST(ParseFinalSource, Failures) {
  struct Case {
    // In the row with the port, the text before the first colon is then read as a URL scheme,
    // which explains the complaint about "host.example".
    std::string in, want;
  } cases[] = {
      {" acme/net/aws@1.2.0", "source address must not have leading or trailing spaces"},
      {"", "a valid source address is required"},
      {"./a/../b", "invalid local source address \"./a/../b\": relative path must be written in canonical form \"./b\""},
      {"acme/net/aws@v1.2.0", "invalid module registry source address \"acme/net/aws@v1.2.0\": invalid version: a \"v\" "
                              "prefix is not allowed in version \"v1.2.0\""},
      {"acme/net/aws@~> 1.2",
       "invalid module registry source address \"acme/net/aws@~> 1.2\": invalid version: malformed version \"~> 1.2\": "
       "must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {"acme/net/aws@1.2.0//a//b", "invalid module registry source address \"acme/net/aws@1.2.0//a//b\": invalid "
                                   "registry source: invalid sub-path: " + kSubPathRule},
      {"acme/net@1.2", "invalid component registry source address \"acme/net@1.2\": invalid version: malformed version "
                       "\"1.2\": must be MAJOR.MINOR.PATCH, optionally followed by -PRERELEASE and +METADATA"},
      {"acme/net@1.2.0//a//b", "invalid component registry source address \"acme/net@1.2.0//a//b\": invalid component "
                               "source: invalid sub-path: " + kSubPathRule},
      // The final patterns match bytes, so a version that is not UTF-8 is
      // still the version parser's to refuse.
      {"acme/net/aws@1.2.\xff", "invalid module registry source address \"acme/net/aws@1.2.\\xff\": invalid version: "
                                "malformed version \"1.2.\\xff\": must be MAJOR.MINOR.PATCH, optionally followed by "
                                "-PRERELEASE and +METADATA"},
      {"acme/net@1.2.\xff", "invalid component registry source address \"acme/net@1.2.\\xff\": invalid version: "
                            "malformed version \"1.2.\\xff\": must be MAJOR.MINOR.PATCH, optionally followed by "
                            "-PRERELEASE and +METADATA"},
      // Without a version a registry address is not final.
      {"acme/net/aws", "invalid remote source address \"acme/net/aws\": must contain an absolute URL with a scheme"},
      // The component pattern has no room for a port.
      {"host.example:8443/acme/net@1.2.0",
       "invalid remote source address \"host.example:8443/acme/net@1.2.0\": unsupported URL scheme \"host.example\""},
  };
  for (const auto& c : cases) {
    auto f = sourceaddrs::ParseFinalSource(c.in);
    ASSERT_FALSE(f.ok()) << c.in << " gave " << sourceaddrs::String(*f);
    EXPECT_EQ(f.error().Text(), c.want) << c.in;
  }
  // The direct parsers, without a match of their pattern.
  EXPECT_EQ(sourceaddrs::ParseFinalRegistrySource("acme/net/aws").error().Text(),
            "invalid version: empty version string");
  // A component address has two segments after an optional host, so of the three in "acme/net/aws"
  // the first is read as the host, and "acme" has no dot.
  EXPECT_EQ(sourceaddrs::ParseFinalComponentSource("acme/net/aws@1.0.0").error().Text(),
            "invalid component source: invalid component registry hostname: must contain at least one dot");
}

// Joins a registry address with the remote address its package resolves to. The remote sub-path
// comes first and the registry one is looked up below it.
TEST(FinalSourceAddr, CombinesSubPaths) {
  auto real_with_sub = std::get<sourceaddrs::RemoteSource>(mustParse("git::https://host.example/r.git//modules?ref=v1"));
  auto real_plain = std::get<sourceaddrs::RemoteSource>(mustParse("https://host.example/x.tgz"));
  auto with_sub = *sourceaddrs::ParseRegistrySource("acme/net/aws//x");
  auto plain = *sourceaddrs::ParseRegistrySource("acme/net/aws");
  // "modules" and "x" join to "modules/x", and "?ref=v1" stays behind the sub-path.
  EXPECT_EQ(with_sub.FinalSourceAddr(real_with_sub).String(), "git::https://host.example/r.git//modules/x?ref=v1");
  EXPECT_EQ(with_sub.FinalSourceAddr(real_plain).String(), "https://host.example/x.tgz//x");
  // With no sub-path of its own, the registry address adds nothing and the remote address comes
  // back equal to what went in.
  EXPECT_EQ(plain.FinalSourceAddr(real_with_sub), real_with_sub);
  EXPECT_EQ(plain.FinalSourceAddr(real_plain), real_plain);
  auto comp = *sourceaddrs::ParseComponentSource("acme/net//y");
  // For a component the join is made on the versioned form. The version plays no part in the
  // result: "modules" and "y" give "modules/y".
  EXPECT_EQ(comp.Versioned(*semver::Parse("1.0.0")).FinalSourceAddr(real_with_sub).SubPath(), "modules/y");
}

// The base counts as a directory, so "../c" from "./a/b" removes "b" and gives "./a/c". A local
// base may climb past its start, as "./a" with "../../x" gives "../x"; for the other kinds the
// path moves inside the package while host, URL and query stay.
TEST(ResolveRelativeSource, Table) {
  struct Case {
    std::string base, rel, want;
  } cases[] = {
      {"./a/b", "../c", "./a/c"},
      {"./a", "./b/c", "./a/b/c"},
      {"./a", "../../x", "../x"},
      {"../a", "../../b", "../../b"},
      // Results stay in canonical form.
      {"./a", "../", "./"},
      {"../a", "../", "../"},
      {"./", "./", "./"},
      {"https://host.example/x.tgz//a/b", "../c", "https://host.example/x.tgz//a/c"},
      {"https://host.example/x.tgz//a", "../", "https://host.example/x.tgz"},
      {"git::https://host.example/r.git//a?ref=main", "./b", "git::https://host.example/r.git//a/b?ref=main"},
      {"acme/net/aws", "./", def() + "/acme/net/aws"},
      {"acme/net/aws//m", "./n", def() + "/acme/net/aws//m/n"},
      {"acme/net//x", "../y", def() + "/acme/net//y"},
      // A relative source that is not local comes back unchanged.
      {"./a", "acme/net/aws", def() + "/acme/net/aws"},
      {"https://host.example/x.tgz", "github.com/org/repo", "git::https://github.com/org/repo.git"},
  };
  for (const auto& c : cases) {
    auto r = sourceaddrs::ResolveRelativeSource(mustParse(c.base), mustParse(c.rel));
    ASSERT_TRUE(r.ok()) << c.base << " + " << c.rel << ": " << r.error().Text();
    EXPECT_EQ(sourceaddrs::String(*r), c.want) << c.base << " + " << c.rel;
    // The text alone could hide a wrong alternative, so the kind is compared with that of the
    // expected address parsed afresh.
    EXPECT_EQ(static_cast<int>(r->index()), static_cast<int>(mustParse(c.want).index()));
    EXPECT_EQ(mustParse(sourceaddrs::String(*r)), *r);
  }
  // "a/b" is two levels deep and "../../../c" climbs three, one above the package root. What lies
  // there is not part of the package, so this is an error.
  auto bad = sourceaddrs::ResolveRelativeSource(mustParse("https://host.example/x.tgz//a/b"), mustParse("../../../c"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(),
            "invalid traversal from https://host.example/x.tgz//a/b: relative path ../../../c traverses up too many "
            "levels from source path a/b");
  // At the package root a single ".." is already too many. The message ends in a space because the
  // source path after it is empty.
  auto bad2 = sourceaddrs::ResolveRelativeSource(mustParse("acme/net/aws"), mustParse("../x"));
  ASSERT_FALSE(bad2.ok());
  EXPECT_EQ(bad2.error().Text(), "invalid traversal from " + def() +
                                     "/acme/net/aws: relative path ../x traverses up too many levels from source path ");
}

// Joins whose canonical text would read back as another address, or as
// none, are refused instead of returned.
TEST(ResolveRelativeSource, RefusesResultsThatDoNotReadBack) {
  // The result field is the text the join would have had, which the error quotes. Base and
  // relative are each valid by themselves; only their combination fails.
  struct Case {
    std::string base, rel, result;
  } cases[] = {
      // The URL's path ends in ":", so the sub-path's "//" makes a second
      // "://" and the text splits elsewhere.
      {"git::https:/n/wetX/s\xCD:", "./hep", "git::https:/n/wetX/s%CD://hep"},
      // A "?" in the sub-path reads back as a query of the package.
      {"https://host.example/x.tgz", "./a?b", "https://host.example/x.tgz//a?b"},
      // After a path ending in "/", the sub-path starts with an empty element.
      {"git::https://host.example/", "./a", "git::https://host.example///a"},
      // A local result that ends in a space has no text that parses.
      {"./ /a", "../", "./ "},
  };
  for (const auto& c : cases) {
    const Source base = mustParse(c.base), rel = mustParse(c.rel);
    auto r = sourceaddrs::ResolveRelativeSource(base, rel);
    ASSERT_FALSE(r.ok()) << c.base << " + " << c.rel << " gave " << sourceaddrs::String(*r);
    // The base appears in canonical form, not as typed: in the first row the byte 0xCD is printed
    // as "%CD". The relative sources are local and canonical already, so c.rel can be used as it
    // is.
    EXPECT_EQ(r.error().Text(), "cannot resolve " + c.rel + " from " + sourceaddrs::String(base) + ": the result \"" +
                                    c.result + "\" does not read back as the same address");
  }
}

// Map keys need an ordering that agrees with equality, so spellings of one address must fall on
// one key and different addresses must stay apart.
TEST(Sources, MapKeys) {
  std::map<sourceaddrs::RemotePackage, int> pkgs;
  pkgs[std::get<sourceaddrs::RemoteSource>(mustParse("github.com/org/repo")).Package()] = 1;
  // Overwrites the entry made just before: the shorthand expands to the same URL, and the sub-path
  // "x" is not part of the package. Three assignments leave two keys.
  pkgs[std::get<sourceaddrs::RemoteSource>(mustParse("git::https://github.com/org/repo.git//x")).Package()] = 2;
  pkgs[std::get<sourceaddrs::RemoteSource>(mustParse("https://host.example/x.tgz")).Package()] = 3;
  EXPECT_EQ(pkgs.size(), 2u);
  std::map<FinalSource, int> finals;
  for (const char* s : {"acme/net/aws@1.0.0", "acme/net/aws@1.0.0+a", "acme/net/aws@1.0.0", "./a", "acme/net@1.0.0"})
    finals[*sourceaddrs::ParseFinalSource(s)]++;
  EXPECT_EQ(finals.size(), 4u);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this one has
// its own suite name.
TEST(RemotePackageDeathTest, SourceAddrNeedsAValidSubPath) {
  auto pkg = std::get<sourceaddrs::RemoteSource>(mustParse("https://host.example/x.tgz")).Package();
  // A valid sub-path is a precondition of SourceAddr: breaking it ends the process instead of
  // returning an error, so text from outside has to be checked before the call. The pattern is a
  // regular expression, hence the escaped dots.
  EXPECT_DEATH((void)pkg.SourceAddr("../x"), "invalid subPath: \\.\\./x");
}

}  // namespace
