// The `required_providers` blocks of stack files.
#include <optional>
#include <string>

#include "lib/vexl/decode.h"
#include "lib/vexl/static_analysis.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "zorvath/configs/parser.h"

namespace configs {

namespace {

// Makes the errors that can point at a place in a file. The failure to read a directory in
// FindProviders is built differently, as it has no such place.
vexl::Diagnostic errorAt(std::string summary, std::string detail, const vexl::Range& subject) {
  return vexl::Diagnostic{
      .Severity = vexl::DiagError, .Summary = std::move(summary), .Detail = std::move(detail), .Subject = subject};
}

// Naming just this one block type lets PartialContent pick it out of a stack file and leave the
// component and stack blocks beside it alone. The schema is built on first use and shared from
// then on.
const vexl::BodySchema& providersFileSchema() {
  static const vexl::BodySchema s{.Blocks = {{"required_providers"}}};
  return s;
}

}  // namespace

// Handles each local name in two steps: the loop over the object's keys fills req and notes which
// values were good, and the checks after it decide whether req is stored. An error does not end
// the call, so one run reports the problems of all the names.
std::pair<RequiredProviders, vexl::Diagnostics> parseRequiredProviders(const vexl::Body& body) {
  RequiredProviders out;
  auto [attrs, diags] = body.JustAttributes();
  // attrs is a map: the local names come in byte order.
  for (const auto& [name, attr] : attrs) {
    auto [pairs, mapDiags] = vexl::ExprMap(attr->Expr);
    diags.Extend(mapDiags);
    RequiredProvider req;
    req.Range = attr->NameRange;
    bool hasSource = false, hasVersion = false;
    for (const auto& kv : pairs) {
      // A key that is neither of the two words matches no branch and is passed over without a
      // diagnostic, as with `other = 1`.
      const std::string key = vexl::ExprAsKeyword(kv.Key);
      const vexl::Range keyRange = kv.Key->Range();
      if (key == "source") {
        // The test comes before the value is decoded, so a second source is not even looked at and
        // the first one stays in place.
        if (hasSource) {
          diags.Append(errorAt("Duplicate attribute",
                               text::Sprintf("The attribute %q was already defined at %s.", name, req.SourceRange.String()),
                               keyRange));
          continue;
        }
        std::string value;
        auto decoded = vexl::DecodeExpression(*kv.Value, nullptr, &value);
        diags.Extend(decoded);
        if (decoded.HasErrors()) continue;
        auto provider = zvaddr::ParseProviderSource(value);
        if (!provider.ok()) {
          diags.Append(errorAt("Invalid source attribute",
                               text::Sprintf("The source attribute %s could not be parsed: %s", value,
                                             provider.error().Text()),
                               kv.Value->Range()));
          continue;
        }
        req.Source = *provider;
        req.SourceRange = keyRange;
        // Set only once the value has parsed. After an invalid source the flag is still clear, so
        // a later valid one in the same object is accepted and not called a duplicate.
        hasSource = true;
      } else if (key == "version") {
        if (hasVersion) {
          diags.Append(errorAt(
              "Duplicate attribute",
              text::Sprintf("The attribute %q was already defined at %s.", name, req.ConstraintsRange.String()),
              keyRange));
        }
        std::string value;
        auto decoded = vexl::DecodeExpression(*kv.Value, nullptr, &value);
        diags.Extend(decoded);
        if (decoded.HasErrors()) continue;
        auto cs = semver::ParseConstraints(value);
        if (!cs.ok()) {
          diags.Append(errorAt(
              "Invalid version attribute",
              text::Sprintf("The version attribute %s could not be parsed: %s", value, cs.error().Text()),
              kv.Value->Range()));
          continue;
        }
        req.Constraints = *cs;
        req.ConstraintsRange = keyRange;
        // A value that fails to parse never gets here, so a lone bad version is reported twice:
        // once as invalid and once as missing by the check below.
        hasVersion = true;
      }
    }
    // The source is checked first because IsBuiltIn means something only for a source that was
    // read. A requirement lacking both therefore gets one error, about the source.
    if (!hasSource) {
      diags.Append(errorAt("Missing required attribute", "The \"source\" attribute is required but was missing.",
                           attr->NameRange));
    } else if (!req.Source.IsBuiltIn() && !hasVersion) {
      diags.Append(errorAt("Missing required attribute",
                           "The \"version\" attribute is required for non-built-in providers.", attr->NameRange));
    } else {
      out[name] = std::move(req);
    }
  }
  return {std::move(out), std::move(diags)};
}

// The callback gets the good requirements of a block even when others in it had errors, and only
// after the whole block was read.
diagnostics::Diagnostics FindProvidersInFile(const File& file, const ProviderCallback& fn) {
  auto content = file.Config->Body->PartialContent(providersFileSchema());
  diagnostics::Diagnostics diags = diagnostics::Diagnostics().Append(content.Diags);
  for (const auto& block : content.Content->Blocks) {
    auto [reqs, reqDiags] = parseRequiredProviders(*block->Body);
    diags = diags.Append(reqDiags);
    for (const auto& [name, req] : reqs) fn(name, req);
  }
  return diags;
}

diagnostics::Diagnostics FindProviders(const std::string& dir, Files& files, const ProviderCallback& fn) {
  diagnostics::Diagnostics diags;
  auto names = osfs::ReadDirNames(dir);
  if (!names.ok()) {
    return diags.Append(diagnostics::SourceAttachable(diagnostics::Error, "Failed to open configuration directory",
                                                      names.error().Text()));
  }
  for (const auto& name : *names) {
    if (!name.ends_with(".zvcomponent.vexl") && !name.ends_with(".zvcomponent.json")) continue;
    const std::string path = slashpath::Join({dir, name});
    auto info = osfs::Lstat(path);
    // Lstat does not follow links, so a link to a directory is not skipped here. A failed Lstat is
    // not reported either; in both cases the path goes on to files.Get, whose diagnostics are
    // kept.
    if (info.ok() && info->IsDir()) continue;
    auto [file, fileDiags] = files.Get(path);
    diags = diags.Append(fileDiags);
    // A file can come back together with diagnostics and is then still searched; only a null one
    // is passed over.
    if (file) diags = diags.Append(FindProvidersInFile(*file, fn));
  }
  return diags;
}

std::pair<RequiredProviders, diagnostics::Diagnostics> BuildRequiredProviders(const std::string& dir, Files& files) {
  RequiredProviders out;
  vexl::Diagnostics dups;
  auto diags = FindProviders(dir, files, [&](const std::string& name, const RequiredProvider& req) {
    // emplace leaves an existing entry untouched, so the first definition in file name order stays
    // and its range can be quoted in the error about the later one.
    auto [it, added] = out.emplace(name, req);
    if (added) return;
    dups.Append(errorAt("Duplicate provider definitions",
                        text::Sprintf("The provider %q has alrady been defined at %s", name, it->second.Range.String()),
                        req.Range));
  });
  // The duplicates were gathered apart from the walk, so they come after all of its diagnostics,
  // whichever file they were found in.
  return {std::move(out), diags.Append(dups)};
}

}  // namespace configs
