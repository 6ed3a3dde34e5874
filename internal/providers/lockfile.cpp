#include "internal/providers/lockfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "lib/vexl/decode.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/generate.h"
#include "lib/vexlwrite/node.h"
#include "platform/dynval/value.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace providers {

namespace {

constexpr std::string_view kHeader1 = "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n";
constexpr std::string_view kHeader2 = "# Manual edits may be lost in future updates.\n";

const vexl::BodySchema& lockFileSchema() {
  static const vexl::BodySchema s{.Blocks = {{"provider", {"address"}}}};
  return s;
}

vexl::Diagnostic invalidLocks(std::string detail, const vexl::Range& subject) {
  return vexl::Diagnostic{
      .Severity = vexl::DiagError, .Summary = "Invalid locks file", .Detail = std::move(detail), .Subject = subject};
}

// One provider block, or nothing when it is faulty (the reason is in diags).
ProviderHashesPtr decodeProviderBlock(const vexl::Block& block, const std::string& label, vexl::Diagnostics& diags) {
  auto [attrs, attrDiags] = block.Body->JustAttributes();
  diags.Extend(attrDiags);
  auto version = attrs.find("version");
  if (version == attrs.end()) {
    diags.Append(invalidLocks(
        text::Sprintf("The current lock file is invalid; provider %q is missing a version attribute.", label),
        block.DefRange));
    return nullptr;
  }
  auto entry = std::make_shared<ProviderHashes>();
  std::string versionText;
  auto versionDiags = vexl::DecodeExpression(*version->second->Expr, nullptr, &versionText);
  diags.Extend(versionDiags);
  if (versionDiags.HasErrors()) return nullptr;
  if (!versionText.empty()) {
    auto v = semver::ParseExact(versionText);
    if (!v.ok()) {
      diags.Append(invalidLocks(text::Sprintf("The current lock file is invalid; provider %q has an invalid version "
                                              "%q: %s",
                                              label, versionText, v.error().Text()),
                                block.DefRange));
      return nullptr;
    }
    entry->Version = *v;
  }
  if (auto hashes = attrs.find("hashes"); hashes != attrs.end()) {
    std::vector<std::string> list;
    auto hashDiags = vexl::DecodeExpression(*hashes->second->Expr, nullptr, &list);
    diags.Extend(hashDiags);
    if (hashDiags.HasErrors()) return nullptr;
    std::sort(list.begin(), list.end());  // duplicates stay: only AddHash merges
    entry->Hashes = std::move(list);
  }
  return entry;
}

diagnostics::Diagnostics writeFailure(std::string detail) {
  return diagnostics::Diagnostics().Append(
      diagnostics::Sourceless(diagnostics::Error, "Failed to write locks", std::move(detail)));
}

}  // namespace

void ProviderHashes::AddHash(const std::vector<std::string>& hashes) {
  for (const auto& h : hashes) {
    auto it = std::lower_bound(Hashes.begin(), Hashes.end(), h);
    if (it == Hashes.end() || *it != h) Hashes.insert(it, h);
  }
}

LoadResult LoadLockFile(const std::string& dir, const std::string& file, configs::Files& files) {
  const std::string path = slashpath::Join({dir, file});
  auto [parsed, fileDiags] = files.Get(path);
  LoadResult out;
  out.Diags = fileDiags;
  if (out.Diags.HasErrors()) return out;
  auto locks = std::make_shared<LockFile>();
  if (!parsed) {
    out.Locks = std::move(locks);
    return out;
  }
  auto content = parsed->Config->Body->Content(lockFileSchema());
  vexl::Diagnostics diags = content.Diags;
  for (const auto& block : content.Content->Blocks) {
    if (block->Type != "provider" || block->Labels.empty()) continue;
    const std::string& label = block->Labels[0];
    // Shorter forms take the defaults of the provider source syntax, as in
    // required_providers: a bare type is keyed as that syntax gives it.
    auto addr = zvaddr::ParseProviderSource(label);
    if (!addr.ok()) {
      diags.Append(
          invalidLocks(text::Sprintf("The current lock file is invalid; provider %q has an invalid address: %s", label,
                                     addr.error().Text()),
                       block->DefRange));
      continue;
    }
    if (auto entry = decodeProviderBlock(*block, label, diags)) (*locks)[*addr] = std::move(entry);
  }
  out.Diags = out.Diags.Append(diags);
  if (!out.Diags.HasErrors()) out.Locks = std::move(locks);
  return out;
}

vexlwrite::Tokens encodeHashSetTokens(const std::vector<std::string>& hashes) {
  using vexlwrite::NewToken;
  vexlwrite::Tokens toks;
  toks.push_back(NewToken(vexlsyntax::TokenOBrack, "["));
  toks.push_back(NewToken(vexlsyntax::TokenNewline, "\n"));
  for (const auto& h : hashes) {
    auto s = vexlwrite::TokensForValue(dynval::StringVal(h));
    toks.insert(toks.end(), s.begin(), s.end());
    toks.push_back(NewToken(vexlsyntax::TokenComma, ","));
    toks.push_back(NewToken(vexlsyntax::TokenNewline, "\n"));
  }
  toks.push_back(NewToken(vexlsyntax::TokenCBrack, "]"));
  return toks;
}

std::string LockFile::Bytes() const {
  using vexlwrite::NewToken;
  auto f = vexlwrite::File::NewEmptyFile();
  auto body = f->Body();
  body->AppendUnstructuredTokens({
      NewToken(vexlsyntax::TokenComment, std::string(kHeader1)),
      NewToken(vexlsyntax::TokenComment, std::string(kHeader2)),
  });
  // The map's order is the file's: host as stored, namespace, type.
  for (const auto& [addr, entry] : *this) {
    body->AppendNewline();
    // A bare type (read from a one-part label or source) has no namespace
    // that the full form could carry and read back: it is written as it
    // was given, so the next read finds the same entry.
    auto block = body->AppendNewBlock("provider", {addr.HasKnownNamespace() ? addr.String() : addr.Type});
    block->Body()->SetAttributeValue("version", dynval::StringVal(entry->Version.String()));
    if (!entry->Hashes.empty()) block->Body()->SetAttributeRaw("hashes", encodeHashSetTokens(entry->Hashes));
  }
  return vexlwrite::Format(f->Bytes());
}

diagnostics::Diagnostics LockFile::Save(const std::string& dir, const std::string& file) const {
  return replaceLockFile(slashpath::Join({dir, file}), Bytes(), systemReplaceOps());
}

replaceOps systemReplaceOps() {
  return replaceOps{
      .status = [](const std::string& path) { return osfs::Lstat(path); },
      .write = [](const std::string& path, std::string_view data, const osfs::WriteOptions& opts) {
        return osfs::Replace(path, data, opts);
      },
      .remove = [](const std::string& path) -> errors::Error {
        if (::unlink(path.c_str()) != 0) return errors::PathErrno("remove", path, errno);
        return nullptr;
      },
  };
}

diagnostics::Diagnostics replaceLockFile(const std::string& path, std::string_view bytes, const replaceOps& ops) {
  // 1. Whether there is an old file to keep.
  auto info = ops.status(path);
  if (!info.ok() && !errors::Is(info.error(), errors::ErrNotExist))
    return writeFailure("The status of the existing lock file could not be retrieved: " + info.error().Text());

  // 2. Its bytes, with its mode, under the backup name (replacing any older
  // backup). The old file itself stays where it is.
  const std::string backup = path + ".backup";
  std::optional<std::string> old;
  if (info.ok()) {
    auto kept = osfs::ReadUserFile(path);
    errors::Error err = kept.ok() ? errors::Error() : kept.error();
    if (err.ok()) {
      auto st = osfs::Stat(path);
      const unsigned perm = st.ok() ? st->Perm() : 0600;
      err = ops.write(backup, *kept, {.NewMode = perm, .Mode = perm});
    }
    if (!err.ok()) return writeFailure("Failed to create backup of existing lock file: " + err.Text());
    old = std::move(*kept);
  }

  // 3. The new bytes replace the file; a failed replacement leaves the old
  // one whole, and only if it did not is the backup kept and named.
  if (auto err = ops.write(path, bytes, {.NewMode = 0777}); !err.ok()) {
    std::string detail = "Failed to write new lock file: " + err.Text();
    if (old.has_value()) {
      auto now = osfs::ReadUserFile(path);
      if (now.ok() && *now == *old) {
        (void)ops.remove(backup);  // the old file is the one to keep; the failure at hand is the one to tell
      } else {
        detail += text::Sprintf("\n\nThe previous lock file has been preserved at %s.backup.", path);
      }
    }
    return writeFailure(detail);
  }

  // 4. The backup is not needed any more.
  if (old.has_value()) {
    if (auto err = ops.remove(backup); !err.ok()) {
      return diagnostics::Diagnostics().Append(diagnostics::Sourcelessf(
          diagnostics::Warning, "Failed to remove previous locks",
          "Failed to remove %s.backup after the new lock file was created: %s", path, err.Text()));
    }
  }
  return {};
}

}  // namespace providers
