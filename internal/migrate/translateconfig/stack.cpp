/*
 * Writes a module out as a stack: a copy of its source under the component's name, a version pin,
 * and the two generated configuration files. WriteStack first checks that nothing in the way would
 * be overwritten, then copies the tree, places the pin and writes the generated files last. During
 * the copy, provider blocks are cut from configuration files, and files directly in the module's
 * root also get configuration aliases. The text-editing functions return a text with a flag, and a
 * false flag means the input came back unchanged. ValidateComponentName and ComponentSourceRef are
 * separate checks that WriteStack does not call.
 */
#include "internal/migrate/translateconfig/stack.h"

#include <algorithm>
#include <vector>

#include "internal/migrate/files/files.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/node.h"
#include "lib/vexlwrite/parser.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translateconfig {

using vexlsyntax::TokenType;
using vexlwrite::NewToken;

namespace {

bool isNotExist(const errors::Error& err) { return errors::Is(err, errors::ErrNotExist); }

// True for an empty text as well, which is what stripProviderBlocksJSON returns when `provider`
// was the only key.
bool onlyWhiteSpace(std::string_view s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// The real path of p: its nearest existing ancestor with links resolved,
// the elements below it appended. Empty when nothing resolves.
std::string realPathOf(const std::string& absPath) {
  std::string head = absPath;
  std::vector<std::string> tail;
  while (true) {
    // Climbs one element at a time until something resolves. If /a is a link to /x and /a/b does
    // not exist, /a/b/c fails, /a/b fails, /a gives /x, and the result is /x/b/c.
    if (auto real = osfs::EvalSymlinks(head); real.ok()) {
      std::vector<std::string> parts{*real};
      // The tail was collected from the deepest element upwards, so it is appended in reverse.
      parts.insert(parts.end(), tail.rbegin(), tail.rend());
      return slashpath::Join(parts);
    }
    std::string parent = slashpath::Dir(head);
    // The parent of the top directory is itself; without this test the loop would not end.
    if (parent == head) return "";
    tail.push_back(slashpath::Base(head));
    head = parent;
  }
}

// Refuses the same path and an output inside the source, where the walk could meet its own copies.
// A source inside the output is allowed. Messages show the paths as the caller gave them, not the
// resolved ones.
errors::Error checkDistinct(const std::string& absSource, const std::string& absOutput, const std::string& sourceDir,
                            const std::string& outputDir) {
  if (absSource == absOutput) {
    return text::Errorf("output path %q must be different from source path %q", outputDir, sourceDir);
  }
  if (isNestedPath(absSource, absOutput)) {
    return text::Errorf("output path %q must not be inside source path %q", outputDir, sourceDir);
  }
  return nullptr;
}

// A link counts as what is there, also when it leads nowhere: a write
// would not go through it.
errors::Error preflightPath(const std::string& path, const char* exists, const char* failed) {
  auto st = osfs::Lstat(path);
  if (st.ok()) return text::Errorf(exists, path);
  // Only a definite "does not exist" lets the path pass; a failure such as a denied permission
  // stops the run. The exists format takes the path alone, the failed format the path and the
  // error.
  if (!isNotExist(st.error())) return text::Errorf(failed, path, st.error());
  return nullptr;
}

// Looks at the output paths without writing, so a refusal here leaves the output directory as it
// was.
errors::Result<StackPaths> preflight(const std::string& outputDir, const std::string& componentName,
                                     const std::string& sourceDir) {
  if (auto err = preflightPath(slashpath::Join({outputDir, componentName}), "refusing to overwrite existing directory %s",
                               "failed to inspect component output directory %s: %w"); !err.ok()) {
    return err;
  }
  StackPaths paths{slashpath::Join({outputDir, kComponentFileName}), slashpath::Join({outputDir, kDeploymentFileName})};
  for (const auto* p : {&paths.ComponentFile, &paths.DeploymentFile}) {
    if (auto err = preflightPath(*p, "refusing to overwrite existing file %s", "failed to inspect output file %s: %w"); !err.ok()) {
      return err;
    }
  }
  // The output's pin is protected only if the source has a pin to copy over it. Without one, an
  // existing output pin may be replaced by the state version later.
  if (osfs::Stat(slashpath::Join({sourceDir, kVersionPinName})).ok()) {
    if (auto err = preflightPath(slashpath::Join({outputDir, kVersionPinName}), "refusing to overwrite existing file %s",
                                 "failed to inspect output file %s: %w"); !err.ok()) {
      return err;
    }
  }
  return paths;
}

// The copy is made new and never replaces a file; it takes its name only
// once it is whole.
errors::Error copyFile(const std::string& source, const std::string& target, unsigned mode) {
  auto in = osfs::OpenRegular(source);
  if (!in.ok()) return text::Errorf("failed to open source file %s: %w", source, in.error());
  auto out = osfs::PendingFile::BeginNew(target, mode);
  if (!out.ok()) return text::Errorf("failed to create destination file %s: %w", target, out.error());
  std::vector<char> buf(256 * 1024);
  while (true) {
    auto r = in->Read(buf.data(), buf.size());
    // Bytes are written before the error is looked at, because one read may deliver its last data
    // together with the end of the file.
    if (r.n > 0) {
      if (auto w = out->Write(std::string_view(buf.data(), r.n)); !w.err.ok())
        return text::Errorf("failed to copy %s to %s: %w", source, target, w.err);
    }
    if (r.err == errors::ErrEOF) break;
    if (!r.err.ok()) return text::Errorf("failed to copy %s to %s: %w", source, target, r.err);
  }
  // Only this call gives the target its name; the error returns above leave without it.
  return out->Commit();
}

// The visitor for the tree walk, called for each path under sourceDir. It maps a path to the same
// relative place under destRoot and decides whether to link, create, edit, copy or leave out.
struct copyWalk {
  std::string sourceDir;
  std::string absSource;
  std::string destRoot;
  // Held by reference, so the map must outlive the walk; WriteStack passes either its caller's map
  // or a static empty one.
  const AliasMap& aliases;

  errors::Error operator()(const std::string& path, const osfs::FileInfo* info, const errors::Error& walkErr) const {
    if (!walkErr.ok()) return text::Errorf("failed to read source path %s: %w", path, walkErr);
    auto rel = slashpath::Rel(sourceDir, path);
    if (!rel.ok()) return text::Errorf("failed to resolve source-relative path for %s: %w", path, rel.error());
    // The root comes before the ignore test, so a module whose own directory has an ignored name
    // is still copied.
    if (*rel == ".") return osfs::MkdirAll(destRoot, 0755);
    // SkipDir keeps the walk out of an ignored directory's contents; for an ignored file, success
    // simply moves on to the next entry.
    if (files::IsIgnored(slashpath::Base(path))) return info->IsDir() ? osfs::SkipDir : errors::Error();
    std::string target = slashpath::Join({destRoot, *rel});
    // Links are settled before the type and suffix tests, so a link named like a configuration
    // file is recreated as a link and its target's text is not edited.
    if (info->IsSymlink()) return copyLink(path, target);
    if (info->IsDir()) return osfs::MkdirAll(target, 0755);
    // FIFOs, sockets and devices are no part of a module; opening a FIFO
    // would wait for a writer.
    if (!info->IsRegular()) return nullptr;
    if (auto err = osfs::MkdirAll(slashpath::Dir(target), 0755); !err.ok()) {
      return text::Errorf("failed to create destination directory for %s: %w", target, err);
    }
    // A name ending in ".zv.json" does not end in ".zv", so the two suffixes never overlap and the
    // flag alone picks the editing function.
    const bool json = path.ends_with(".zv.json");
    if (json || path.ends_with(".zv")) return copyConfigFile(path, *rel, target, json, info->Perm());
    return copyFile(path, target, info->Perm());
  }

  errors::Error copyLink(const std::string& path, const std::string& target) const {
    auto linkText = osfs::Readlink(path);
    if (!linkText.ok()) return text::Errorf("failed to read symlink %s: %w", path, linkText.error());
    // A relative link text counts from the link's own directory: a link at m/a/l with the text
    // ../b resolves to m/b.
    std::string resolved =
        slashpath::IsAbs(*linkText) ? slashpath::Clean(*linkText) : slashpath::Join({slashpath::Dir(path), *linkText});
    auto abs = osfs::Abs(resolved);
    // isNestedPath is false for equal paths, so a link to the module's root is dropped too, as is
    // one whose path cannot be made absolute.
    if (!abs.ok() || !isNestedPath(absSource, *abs)) return nullptr;  // leaves the module: dropped
    // The text is written as it was read, not in its resolved form, so the ../b of the example
    // leads to the copied b.
    return osfs::Symlink(*linkText, target);
  }

  errors::Error copyConfigFile(const std::string& path, const std::string& rel, const std::string& target, bool json,
                               unsigned perm) const {
    auto data = osfs::ReadUserFile(path);
    if (!data.ok()) return text::Errorf("failed to read source file %s: %w", path, data.error());
    std::pair<std::string, bool> out;
    if (json) {
      out = stripProviderBlocksJSON(*data);
    } else {
      out = stripProviderBlocks(*data, path);
      // The parent of "main.zv" is "." and that of "sub/main.zv" is "sub", so only files directly
      // in the root get aliases.
      if (slashpath::Dir(rel) == ".") {
        // Works on the stripped text if stripping changed something, else on the original. The
        // result replaces out only when it changed, so a strip without an injection is kept.
        auto injected = injectConfigurationAliases(out.second ? out.first : *data, path, aliases);
        if (injected.second) out = std::move(injected);
      }
    }
    // With no edit made the file is copied byte for byte instead of being written back from the
    // parsed form.
    if (!out.second) return copyFile(path, target, perm);
    // A file that held nothing but provider configuration would be blank now, so it gets no copy
    // at all.
    if (onlyWhiteSpace(out.first)) return nullptr;
    return osfs::CreateNew(target, out.first, perm);
  }
};

errors::Error copyComponentSource(const std::string& sourceDir, const std::string& outputDir,
                                  const std::string& componentName, const AliasMap& aliases) {
  std::string destRoot = slashpath::Join({outputDir, componentName});
  auto absSource = osfs::Abs(sourceDir);
  if (!absSource.ok()) return text::Errorf("failed to resolve source directory %s: %w", sourceDir, absSource.error());
  copyWalk walker{sourceDir, *absSource, destRoot, aliases};
  return osfs::Walk(sourceDir, std::ref(walker));
}

errors::Error copyOrCreateZorvathVersion(const std::string& sourceDir, const std::string& outputDir,
                                         const std::string& version) {
  std::string sourcePin = slashpath::Join({sourceDir, kVersionPinName});
  auto st = osfs::Stat(sourcePin);
  // A missing source pin is a normal case handled below; other failures to look at it end the run.
  if (!st.ok() && !isNotExist(st.error())) {
    return text::Errorf("failed to read source .zorvath-version %s: %w", sourcePin, st.error());
  }
  if (!st.ok() && version.empty()) return nullptr;
  if (auto err = osfs::MkdirAll(outputDir, 0755); !err.ok()) {
    return text::Errorf("failed to create output directory %s: %w", outputDir, err);
  }
  // The source's own pin wins over the state version. Its copy gets mode 0600, whatever the source
  // file's permissions are.
  if (st.ok()) return copyFile(sourcePin, slashpath::Join({outputDir, kVersionPinName}), 0600);
  // The one replacement: a pin of the state version over an output pin the
  // source does not have.
  auto root = osfs::Root::Open(outputDir);
  if (!root.ok()) return root.error();
  return root->Replace(kVersionPinName, version + "\n", {.NewMode = 0600});
}

errors::Error writeConfigFiles(const StackPaths& paths, std::string_view componentFile,
                               std::string_view deploymentFile) {
  // Both generated files lie directly in the output directory, so creating the component file's
  // parent serves the two of them.
  if (auto err = osfs::MkdirAll(slashpath::Dir(paths.ComponentFile), 0755); !err.ok()) {
    return text::Errorf("failed to create output directory: %w", err);
  }
  if (auto err = osfs::CreateNew(paths.ComponentFile, componentFile, 0600); !err.ok()) {
    return text::Errorf("failed to write component file %s: %w", paths.ComponentFile, err);
  }
  if (auto err = osfs::CreateNew(paths.DeploymentFile, deploymentFile, 0600); !err.ok()) {
    return text::Errorf("failed to write deployment file %s: %w", paths.DeploymentFile, err);
  }
  return nullptr;
}

// The members of a JSON object text, each value as its raw text; none when
// the text is no object. The text must be valid JSON.
std::optional<std::vector<std::pair<std::string, std::string>>> rawObjectMembers(std::string_view text) {
  // One pass with a cursor that cuts out raw slices, so numbers and nested layout keep their
  // spelling. From {"a": [1, {"b": 2}], "c": 3} it gives a with [1, {"b": 2}] and c with 3. Bounds
  // are not tested at each step, which is why the text must be valid beforehand.
  size_t i = 0;
  auto skipWS = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) i++;
  };
  auto skipString = [&] {  // at the opening quote
    for (i++; i < text.size() && text[i] != '"'; i++) {
      if (text[i] == '\\') i++;
    }
    i++;
  };
  skipWS();
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  i++;
  std::vector<std::pair<std::string, std::string>> out;
  while (true) {
    skipWS();
    if (i >= text.size() || text[i] == '}') break;
    if (text[i] == ',') {
      i++;
      continue;
    }
    size_t keyStart = i;
    skipString();
    auto key = json::Parse(text.substr(keyStart, i - keyStart));
    if (!key.ok() || !key->is_string()) return std::nullopt;
    skipWS();
    i++;  // ':'
    skipWS();
    size_t valStart = i;
    int depth = 0;
    while (i < text.size()) {
      char c = text[i];
      // Strings are skipped whole, so brackets and commas inside them do not count. At depth 0 the
      // string is itself the value and ends it.
      if (c == '"') {
        skipString();
        if (depth == 0) break;
        continue;
      }
      if (c == '{' || c == '[') depth++;
      if (c == '}' || c == ']') {
        // A closing bracket at depth 0 belongs to the enclosing object, as after the 1 in {"a":1}.
        // It stays unread for the outer loop, which ends on it.
        if (depth == 0) break;
        depth--;
        i++;
        // The bracket that brings the depth back to 0 closes the value and has already been taken
        // into the slice.
        if (depth == 0) break;
        continue;
      }
      // Ends numbers, true, false and null, which have no closing mark of their own.
      if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) break;
      i++;
    }
    out.emplace_back(key->as_string(), std::string(text.substr(valStart, i - valStart)));
  }
  return out;
}

// "<", ">" and "&" inside the strings of a JSON text as \u escapes.
std::string escapeHTMLInStrings(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool inString = false;
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    // An escape is copied as a pair, so an escaped quote does not flip inString and an escaped
    // backslash does not hide the quote after it.
    if (inString && c == '\\' && i + 1 < raw.size()) {
      out += c;
      out += raw[++i];
      continue;
    }
    if (c == '"') inString = !inString;
    if (inString && c == '<') {
      out += "\\u003c";
    } else if (inString && c == '>') {
      out += "\\u003e";
    } else if (inString && c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool isNestedPath(std::string_view base, std::string_view target) {
  auto rel = slashpath::Rel(base, target);
  if (!rel.ok() || *rel == ".") return false;
  // Compares with "../" and not just "..", so a child whose name merely begins with two dots, such
  // as "..data", still counts as nested.
  return *rel != ".." && !rel->starts_with("../");
}

errors::Error ValidateComponentName(std::string_view name) {
  if (name.empty()) return text::Errorf("component name must not be empty");
  // These names and those with separators would fail the identifier test below as well; testing
  // them first gives the more exact message.
  if (name == "." || name == "..") return text::Errorf("component name %q must not be a relative path reference", name);
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return text::Errorf("component name %q must not contain path separators", name);
  }
  // The name is a block label and the root of every output's reference
  // (component.<name>.<output>): it must read back as one identifier.
  if (!vexlsyntax::ValidIdentifier(name)) {
    return text::Errorf(
        "component name %q is not a valid identifier: a name begins with a letter or an underscore and holds only "
        "letters, digits, underscores and hyphens",
        name);
  }
  return nullptr;
}

errors::Result<std::string> ComponentSourceRef(const std::string& sourceDir, const std::string& outputDir,
                                               std::string_view name) {
  auto absSource = osfs::Abs(sourceDir);
  if (!absSource.ok()) return text::Errorf("failed to resolve source path %q: %w", sourceDir, absSource.error());
  auto absOutput = osfs::Abs(outputDir);
  if (!absOutput.ok()) return text::Errorf("failed to resolve output path %q: %w", outputDir, absOutput.error());
  if (auto err = checkDistinct(*absSource, *absOutput, sourceDir, outputDir); !err.ok()) return err;
  // An output reached through a link into the source is inside it too.
  std::string realSource = realPathOf(*absSource);
  std::string realOutput = realPathOf(*absOutput);
  // An empty result means nothing of that path resolved; then the comparison of the absolute paths
  // above stands alone.
  if (!realSource.empty() && !realOutput.empty()) {
    if (auto err = checkDistinct(realSource, realOutput, sourceDir, outputDir); !err.ok()) return err;
  }
  // The reference is relative to the output directory, where the copy lies under the component's
  // name: "net" gives "./net". The name itself is not checked here.
  return "./" + std::string(name);
}

errors::Result<StackPaths> WriteStack(const std::string& outputDir, const std::string& componentName,
                                      const std::string& sourceDir, std::string_view componentFile,
                                      std::string_view deploymentFile, const std::optional<AliasMap>& aliases,
                                      const std::string& version) {
  // Must stay ahead of the writing steps below, so that a refusal does not leave half a stack
  // behind.
  auto paths = preflight(outputDir, componentName, sourceDir);
  if (!paths.ok()) return paths.error();
  // The source's pin must be a file that can be copied, and the one file
  // that may be replaced, a pin of the state version where the source has
  // none, must take the write: both are known before anything is written.
  const std::string sourcePin = slashpath::Join({sourceDir, kVersionPinName});
  // Stat follows links, so a pin that is a link to a regular file is accepted, while a directory
  // is refused here.
  if (auto st = osfs::Stat(sourcePin); st.ok() && !st->IsRegular()) {
    return text::Errorf("failed to read source .zorvath-version %s: %w", sourcePin, osfs::ErrNotRegular);
  } else if (!st.ok() && isNotExist(st.error()) && !version.empty()) {
    const std::string pin = slashpath::Join({outputDir, kVersionPinName});
    if (auto err = osfs::CheckReplace(pin); !err.ok()) return text::Errorf("failed to inspect output file %s: %w", pin, err);
  }
  // A named static map makes both sides of the conditional the same kind of object, so the
  // walker's reference binds without a copy or a temporary.
  static const AliasMap noAliases;
  if (auto err = copyComponentSource(sourceDir, outputDir, componentName, aliases.has_value() ? *aliases : noAliases); !err.ok()) {
    return err;
  }
  if (auto err = copyOrCreateZorvathVersion(sourceDir, outputDir, version); !err.ok()) return err;
  // Written last, so the generated files do not appear when copying the source or placing the pin
  // has failed.
  if (auto err = writeConfigFiles(*paths, componentFile, deploymentFile); !err.ok()) return err;
  return *paths;
}

std::string collapseBlankLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int run = 0;
  for (char c : text) {
    if (c == '\n') {
      // Two line feeds in a row are one blank line, the most that is kept: "a\n\n\n\nb" becomes
      // "a\n\nb". Any other character, a space included, starts the count again.
      if (++run > 2) continue;
    } else {
      run = 0;
    }
    out += c;
  }
  return out;
}

std::pair<std::string, bool> stripProviderBlocks(std::string_view text, const std::string& filename) {
  auto parsed = vexlwrite::ParseConfig(text, filename, vexl::Pos{1, 1, 0});
  // A text that does not parse goes back untouched with false, so copyConfigFile copies the file
  // as it is instead of failing the run.
  if (parsed.Diags.HasErrors() || parsed.File == nullptr) return {std::string(text), false};
  auto body = parsed.File->Body();
  // Blocks are gathered first and removed afterwards, so the body does not change while its blocks
  // are being read. Only top-level blocks are looked at.
  std::vector<std::shared_ptr<vexlwrite::Block>> providers;
  for (const auto& b : body->Blocks()) {
    if (b->Type() == "provider") providers.push_back(b);
  }
  if (providers.empty()) return {std::string(text), false};
  for (const auto& b : providers) body->RemoveBlock(b);
  // Removing a block can leave the blank lines from before and after it side by side; collapsing
  // closes that gap.
  return {collapseBlankLines(parsed.File->Bytes()), true};
}

std::pair<std::string, bool> stripProviderBlocksJSON(std::string_view text) {
  auto unchanged = std::pair<std::string, bool>{std::string(text), false};
  // Has to come before rawObjectMembers, whose scan relies on valid JSON.
  if (!json::Valid(text)) return unchanged;
  auto members = rawObjectMembers(text);
  if (!members.has_value()) return unchanged;
  // Of a repeated key the last one counts; keys in ascending order.
  std::map<std::string, std::string> byKey;
  for (auto& [k, v] : *members) byKey[k] = std::move(v);
  // Without a `provider` key the text keeps its own layout and key order; only an object that
  // loses the key is laid out anew. {"b": 1, "provider": {}, "a": 2} comes out with a before b,
  // one member per line.
  if (byKey.erase("provider") == 0) return unchanged;
  // The empty text with true tells copyConfigFile that the content changed and nothing is left to
  // write.
  if (byKey.empty()) return {"", true};
  std::string out = "{\n";
  size_t n = 0;
  for (const auto& [k, raw] : byKey) {
    auto indented = json::Indent(escapeHTMLInStrings(raw), "  ", "  ");
    if (!indented.ok()) return unchanged;
    out += "  " + json::Quote(k, true) + ": " + *indented;
    // n counts the members written so far, so the last one gets no comma, which JSON would not
    // accept before the closing brace.
    out += ++n < byKey.size() ? ",\n" : "\n";
  }
  out += "}\n";
  return {out, true};
}

std::pair<std::string, bool> injectConfigurationAliases(std::string_view text, const std::string& filename,
                                                        const AliasMap& aliases) {
  auto unchanged = std::pair<std::string, bool>{std::string(text), false};
  if (aliases.empty()) return unchanged;
  auto parsed = vexlwrite::ParseConfig(text, filename, vexl::Pos{1, 1, 0});
  if (parsed.Diags.HasErrors() || parsed.File == nullptr) return unchanged;
  bool changed = false;
  for (const auto& settings : parsed.File->Body()->Blocks()) {
    if (settings->Type() != "zorvath") continue;
    for (const auto& req : settings->Body()->Blocks()) {
      if (req->Type() != "required_providers") continue;
      for (const auto& [provider, list] : aliases) {
        // A provider without aliases is passed over, so no empty list is written into its entry.
        if (list.empty()) continue;
        auto attr = req->Body()->GetAttribute(provider);
        // Only entries that are already there are extended; a provider named in aliases but not
        // required by this block is not added.
        if (attr == nullptr || attr->Expr() == nullptr) continue;
        auto updated = addConfigurationAliases(attr->Expr()->BuildTokens({}), provider, list);
        // No value means the entry is not an object or already has configuration_aliases; either
        // way it stays as written.
        if (!updated.has_value()) continue;
        req->Body()->SetAttributeRaw(provider, *updated);
        changed = true;
      }
    }
  }
  if (!changed) return unchanged;
  return {parsed.File->Bytes(), true};
}

// Finds the outer braces of a provider's entry and inserts the alias list just before the closing
// one. For provider p with aliases east and west the new item is configuration_aliases = [p.east,
// p.west]. The other tokens are kept in their order.
std::optional<vexlwrite::Tokens> addConfigurationAliases(const vexlwrite::Tokens& tokens, const std::string& provider,
                                                         const std::vector<std::string>& aliases) {
  int depth = 0;
  std::optional<size_t> open, close;
  for (size_t i = 0; i < tokens.size(); i++) {
    const auto& t = *tokens[i];
    if (t.Type == TokenType::TokenOBrace) {
      if (depth == 0 && !open.has_value()) open = i;
      depth++;
    } else if (t.Type == TokenType::TokenCBrace) {
      // At depth 1 this brace closes the outer object. Nested objects close at depth 2 or more and
      // do not set it.
      if (depth == 1) close = i;
      depth--;
    } else if (t.Type == TokenType::TokenIdent && depth == 1 && t.Bytes == "configuration_aliases") {
      return std::nullopt;
    }
  }
  // An entry that is just a string, such as p = "1.0", has no braces and so no place for the list.
  if (!open.has_value() || !close.has_value() || *close <= *open) return std::nullopt;
  vexlwrite::Tokens out;
  out.insert(out.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(*close));
  // An object's items need a separator between them, so a one-line entry such as { source = "a" }
  // gets a line break first. If a line feed already stands there, a second one would leave a blank
  // line.
  if (*close == 0 || tokens[*close - 1]->Type != TokenType::TokenNewline) {
    out.push_back(NewToken(TokenType::TokenNewline, "\n"));
  }
  out.push_back(NewToken(TokenType::TokenIdent, "configuration_aliases"));
  out.push_back(NewToken(TokenType::TokenEqual, "="));
  out.push_back(NewToken(TokenType::TokenOBrack, "["));
  for (size_t i = 0; i < aliases.size(); i++) {
    if (i > 0) out.push_back(NewToken(TokenType::TokenComma, ","));
    out.push_back(NewToken(TokenType::TokenIdent, provider));
    out.push_back(NewToken(TokenType::TokenDot, "."));
    out.push_back(NewToken(TokenType::TokenIdent, aliases[i]));
  }
  out.push_back(NewToken(TokenType::TokenCBrack, "]"));
  // Ends the new item so that the closing brace, the first token of the part appended next, stands
  // on its own line.
  out.push_back(NewToken(TokenType::TokenNewline, "\n"));
  out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(*close), tokens.end());
  return out;
}

}  // namespace translateconfig
