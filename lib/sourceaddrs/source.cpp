/*
 * Decides which kind of address a text is, and resolves local addresses against a base address.
 * Both parse functions run checkGiven, then test for local, module registry and component registry
 * in turn, and leave the rest to the remote parser. The first test that accepts the text settles
 * the kind: if its parser then fails, the error names that kind and no other is tried.
 * ResolveRelativeSource joins the paths according to the kind of base, then parses the result's
 * own text as a check.
 */
#include "lib/sourceaddrs/sourceaddrs.h"

#include "lib/sourceaddrs/subpath.h"
#include "lib/zvaddr/packages.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace sourceaddrs {

namespace {

bool hasSurroundingSpace(std::string_view text) {
  // Empty text has no first or last rune to test; returning false lets checkGiven give it the
  // "required" message instead.
  if (text.empty()) return false;
  return unicode::IsSpace(unicode::DecodeRune(text).rune) || unicode::IsSpace(unicode::DecodeLastRune(text).rune);
}

// The checks ParseSource and ParseFinalSource make before deciding the kind.
errors::Error checkGiven(std::string_view text) {
  if (hasSurroundingSpace(text)) return errors::New("source address must not have leading or trailing spaces");
  if (text.empty()) return errors::New("a valid source address is required");
  return nullptr;
}

// Result is a parameter because the same error has to convert to the result type of either parse
// function.
template <class Result>
Result wrapped(const char* what, std::string_view text, const errors::Error& err) {
  return text::Errorf("invalid %s source address %q: %w", what, text, err);
}

// Puts the result of a lexical join of local paths back into canonical form.
std::string canonicalLocal(std::string joined) {
  // Follows the same prefix rules as ParseLocalSource. Joining "./a" with "../b" yields "b", which
  // must become "./b" to count as local again.
  if (joined == ".") return "./";
  if (joined == "..") return "../";
  if (joined.starts_with("./") || joined.starts_with("../")) return joined;
  return "./" + joined;
}

}  // namespace

std::string String(const Source& s) {
  return std::visit([](const auto& v) { return std::string(v.String()); }, s);
}

std::string String(const FinalSource& s) {
  return std::visit([](const auto& v) { return std::string(v.String()); }, s);
}

bool SupportsVersionConstraints(const Source& s) {
  return std::visit([](const auto& v) { return v.SupportsVersionConstraints(); }, s);
}

errors::Result<Source> ParseSource(std::string_view text) {
  using R = errors::Result<Source>;
  if (auto err = checkGiven(text); !err.ok()) return err;
  if (looksLikeLocal(text)) {
    auto local = ParseLocalSource(text);
    if (!local.ok()) return wrapped<R>("local", text, local.error());
    return Source(std::move(*local));
  }
  // The module form is tested before the component form, so text that both would accept becomes a
  // module source.
  if (zvaddr::ParseModuleSource(text).ok()) {
    auto reg = ParseRegistrySource(text);
    if (!reg.ok()) return wrapped<R>("module registry", text, reg.error());
    return Source(std::move(*reg));
  }
  if (zvaddr::ParseComponentSource(text).ok()) {
    auto comp = ParseComponentSource(text);
    if (!comp.ok()) return wrapped<R>("component registry", text, comp.error());
    return Source(std::move(*comp));
  }
  // Text that no earlier test claimed ends up here, so a mistyped registry address is reported as
  // an invalid remote one.
  auto remote = ParseRemoteSource(text);
  if (!remote.ok()) return wrapped<R>("remote", text, remote.error());
  return Source(std::move(*remote));
}

errors::Result<FinalSource> ParseFinalSource(std::string_view text) {
  using R = errors::Result<FinalSource>;
  if (auto err = checkGiven(text); !err.ok()) return err;
  if (looksLikeLocal(text)) {
    auto local = ParseLocalSource(text);
    if (!local.ok()) return wrapped<R>("local", text, local.error());
    return FinalSource(std::move(*local));
  }
  // Both final tests need an "@version" part. A registry address without one passes neither and
  // goes on to the remote parser.
  if (looksLikeFinalRegistrySource(text)) {
    auto reg = ParseFinalRegistrySource(text);
    if (!reg.ok()) return wrapped<R>("module registry", text, reg.error());
    return FinalSource(std::move(*reg));
  }
  if (looksLikeFinalComponentSource(text)) {
    auto comp = ParseFinalComponentSource(text);
    if (!comp.ok()) return wrapped<R>("component registry", text, comp.error());
    return FinalSource(std::move(*comp));
  }
  auto remote = ParseRemoteSource(text);
  if (!remote.ok()) return wrapped<R>("remote", text, remote.error());
  return FinalSource(std::move(*remote));
}

namespace {

// The address that a relative local source names inside the package at
// base, before any check that it can be written out.
errors::Result<Source> resolveJoin(const Source& base, const LocalSource& rel) {
  const std::string& rel_path = rel.RelativePath();

  // A local base has no package root to stay within, so this join cannot fail: "./a" with
  // "../../b" gives "../b".
  if (const auto* local = std::get_if<LocalSource>(&base))
    return Source(access::local(canonicalLocal(slashpath::Join({local->RelativePath(), rel_path}))));

  // For the other kinds the path is joined inside the package by joinSubPath, which can fail; the
  // error then names the base. The package itself is carried over unchanged.
  auto join = [&](const std::string& sub) -> errors::Result<std::string> {
    auto joined = joinSubPath(sub, rel_path);
    if (!joined.ok()) return text::Errorf("invalid traversal from %s: %w", String(base), joined.error());
    return joined;
  };
  if (const auto* remote = std::get_if<RemoteSource>(&base)) {
    auto sub = join(remote->SubPath());
    if (!sub.ok()) return sub.error();
    return Source(access::remote(remote->Package(), std::move(*sub)));
  }
  if (const auto* reg = std::get_if<RegistrySource>(&base)) {
    auto sub = join(reg->SubPath());
    if (!sub.ok()) return sub.error();
    return Source(access::registry(reg->Package(), std::move(*sub)));
  }
  // The last remaining kind: std::get throws if base holds anything else, so a new alternative in
  // Source needs its own branch above.
  const auto& comp = std::get<ComponentSource>(base);
  auto sub = join(comp.SubPath());
  if (!sub.ok()) return sub.error();
  return Source(access::component(comp.Package(), std::move(*sub)));
}

}  // namespace

errors::Result<Source> ResolveRelativeSource(const Source& base, const Source& relative) {
  const auto* rel = std::get_if<LocalSource>(&relative);
  // An address that is not local stands on its own, so it is returned as it is and base plays no
  // part.
  if (rel == nullptr) return relative;
  auto resolved = resolveJoin(base, *rel);
  if (!resolved.ok()) return resolved;
  // Addresses travel as their canonical text (a bundle manifest holds
  // nothing else), so a join whose text reads back as another address, or
  // as none, would name the wrong package later: refuse it here.
  auto again = ParseSource(String(*resolved));
  // Parsing successfully is not enough: the text could read back as another kind, or with a
  // different package or sub-path, and the comparison catches that.
  if (!again.ok() || !(*again == *resolved))
    return text::Errorf("cannot resolve %s from %s: the result %q does not read back as the same address",
                        String(relative), String(base), String(*resolved));
  return resolved;
}

}  // namespace sourceaddrs
