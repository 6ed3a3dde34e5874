/*
 * Turns the OIDC credentials found in a migration manifest into written instructions for the user.
 * BuildOIDCGuidance reduces the deployments to distinct configurations and resolves tags to
 * provider aliases; appendOIDCGuidance then renders the result as one comment block. For a known
 * family, the text between the fixed introduction and closing note is a header plus three steps,
 * whose examples are built as real syntax trees and formatted before they become comment lines.
 * The family table drives matching, naming and default audiences, and the steps share one derived
 * name, so the token, the inputs and the variables refer to each other correctly.
 */
#include "internal/migrate/translateconfig/oidc_guidance.h"

#include <algorithm>
#include <set>

#include "internal/migrate/translateconfig/tokens.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/generate.h"
#include "platform/dynval/value.h"
#include "platform/text/format.h"
#include "platform/unicode/case.h"
#include "platform/unicode/utf8.h"

namespace translateconfig {

namespace {

// Changes ASCII letters only, independent of the locale. It turns an argument name into a
// placeholder: "role_arn" becomes "ROLE_ARN".
std::string upper(std::string s) {
  for (auto& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

vexl::Traversal varRef(const std::string& name) { return traversalOfNames({"var", name}); }

dynval::Value str(std::string_view s) { return dynval::StringVal(s); }

}  // namespace

// Built once on first use and keyed by the family string. An identityField becomes the suffix of
// an input and a variable, and appendOIDCProviderConfig spells out the same suffixes, so the two
// must change together. The gcp entry accepts aliases of both google and google-beta, but its
// example is written for google.
const std::map<std::string, oidcFamilySpec>& oidcFamilySpecs() {
  static const std::map<std::string, oidcFamilySpec> specs = {
      {"aws", {"aws", {"aws"}, "role_arn", "aws.workload.identity"}},
      {"azure", {"azurerm", {"azurerm"}, "client_id", "api://AzureADTokenExchange"}},
      {"gcp", {"google", {"google", "google-beta"}, "service_account_email", ""}},
      {"qcp", {"qcp", {"qcp"}, "provider_resource_name", ""}},
      {"kubernetes", {"kubernetes", {"kubernetes", "helm"}, "", ""}},
      {"tencentcloud", {"tencentcloud", {"tencentcloud"}, "role_arn", "tencentcloud.workload.identity"}},
  };
  return specs;
}

// Makes the comparison of tags and aliases ignore case and surrounding blanks: " Prod" and "prod"
// both give "prod".
std::string normalizeOIDCTag(const std::string& tag) { return unicode::ToLower(unicode::TrimSpace(tag)); }

// The first match in the order of the inspected provider configurations wins. The alias is
// returned as the source spells it, not normalized, because it becomes the provider's label in the
// example: tag " prod" with alias "PROD" returns "PROD".
std::optional<std::string> matchProviderAlias(const Inspection* insp, const std::vector<std::string>& names,
                                              const std::string& tag) {
  if (insp == nullptr) return std::nullopt;
  std::string want = normalizeOIDCTag(tag);
  for (const auto& pc : insp->ProviderConfigs) {
    if (pc.Alias.empty()) continue;
    if (std::find(names.begin(), names.end(), pc.Name) == names.end()) continue;
    if (normalizeOIDCTag(pc.Alias) == want) return pc.Alias;
  }
  return std::nullopt;
}

std::pair<std::vector<OIDCGuidanceConfig>, diagnostics::Diagnostics> BuildOIDCGuidance(
    const Inspection* insp, const std::vector<std::shared_ptr<client::MigrateManifestDeployment>>& deployments) {
  std::vector<OIDCGuidanceConfig> configs;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& d : deployments) {
    if (d == nullptr || d->OIDC == nullptr) continue;
    for (const auto& p : d->OIDC->Providers) {
      if (p == nullptr) continue;
      // The audience is not part of the key. If aws without a tag appears first with audience
      // "first" and later with "second", only "first" is kept.
      if (!seen.insert({p->Family, p->Tag}).second) continue;
      configs.push_back({.Family = oidc::Family(p->Family), .Tag = p->Tag, .Audience = p->Audience});
    }
  }
  // Family and tag are unique by now, so this order is total and does not depend on the manifest's
  // order. An empty tag sorts first within its family.
  std::stable_sort(configs.begin(), configs.end(), [](const OIDCGuidanceConfig& a, const OIDCGuidanceConfig& b) {
    if (a.Family != b.Family) return a.Family < b.Family;
    return a.Tag < b.Tag;
  });
  diagnostics::Diagnostics diags;
  const auto& specs = oidcFamilySpecs();
  for (auto& c : configs) {
    // An untagged configuration belongs to the default provider configuration, so there is no
    // alias to look for.
    if (c.Tag.empty()) continue;
    auto spec = specs.find(c.Family);
    // An unknown family has no provider names to match against. It stays in the list without a
    // warning and later yields a single sentence.
    if (spec == specs.end()) continue;
    if (auto alias = matchProviderAlias(insp, spec->second.providerNames, c.Tag); alias.has_value()) {
      c.ProviderAlias = *alias;
      continue;
    }
    // The flag makes oidcGuidanceHeader ask for manual mapping; ProviderAlias stays empty, so the
    // example falls back to the derived name.
    c.Ambiguous = true;
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Warning, "Tagged dynamic provider credentials need manual mapping",
        "Detected %s dynamic provider credentials for the tag %q, but no source provider alias matched that tag. Map "
        "the generated identity token to the correct provider configuration manually.",
        c.Family.Label(), c.Tag));
  }
  return {std::move(configs), diags};
}

// Comments are neither attributes nor blocks, so they enter the body as raw tokens.
void appendCommentBlock(vexlwrite::Body& body, const std::vector<std::string>& lines) {
  body.AppendUnstructuredTokens(commentLineTokens(lines, true));
}

void appendOIDCGuidance(vexlwrite::Body& body, const std::vector<OIDCGuidanceConfig>& configs) {
  if (configs.empty()) return;
  std::vector<std::string> lines = {
      "Dynamic provider credentials (OIDC) were detected on the source",
      "workspace. Zorvath Stacks issues workload identity tokens through",
      "identity_token blocks instead of the workspace ZVC_* environment",
      "variables, so the following providers must be configured manually.",
  };
  for (const auto& c : configs) {
    // An empty line sets each configuration apart from the text before it.
    lines.emplace_back();
    auto more = oidcGuidanceLines(c);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  for (const char* l : {"",
                        "In every case, update the provider-side trust configuration to trust",
                        "the stack identity subject instead of the workspace run-phase subject:",
                        "",
                        "  organization:<ORG>:project:<PROJECT>:stack:<STACK>:deployment:<DEPLOYMENT>:operation:<OPERATION>",
                        "",
                        "The subject is limited to 127 characters; keep organization, project,",
                        "stack, and deployment names short enough to fit (this matters most for",
                        "GCP, which enforces the limit on google.subject)."}) {
    lines.emplace_back(l);
  }
  appendCommentBlock(body, lines);
  // The last comment already ends its own line, so this newline leaves a blank line after the
  // block.
  body.AppendNewline();
}

// The order of the checks matters: an empty tag means the default configuration, and the last case
// relies on BuildOIDCGuidance having set an alias for each tagged configuration of a known family
// that is not ambiguous.
std::vector<std::string> oidcGuidanceHeader(const OIDCGuidanceConfig& config) {
  std::string label = config.Family.Label();
  if (config.Tag.empty()) return {text::Sprintf("%s (default provider configuration):", label)};
  if (config.Ambiguous) {
    return {text::Sprintf("%s (tag %q):", label, config.Tag),
            "No source provider alias matched this tag. Map the generated",
            "identity token to the correct provider configuration manually."};
  }
  return {text::Sprintf("%s (provider alias %q):", label, config.ProviderAlias)};
}

std::vector<std::string> oidcGuidanceLines(const OIDCGuidanceConfig& config) {
  const auto& specs = oidcFamilySpecs();
  auto it = specs.find(config.Family);
  if (it == specs.end()) return {text::Sprintf("%s dynamic provider credentials were detected.", std::string(config.Family))};
  const oidcFamilySpec& spec = it->second;
  const std::string family = config.Family;
  // The base of the generated names: untagged aws gives "aws", and aws with the tag " Prod" gives
  // "aws_prod". The token block, the inputs and the component's variables are all derived from it.
  const std::string name = config.Tag.empty() ? family : family + "_" + normalizeOIDCTag(config.Tag);
  std::string audience = config.Audience;
  if (audience.empty()) audience = spec.defaultAudience;
  // Reached when neither the manifest nor the family supplies an audience, as for gcp without one;
  // aws would already have "aws.workload.identity".
  if (audience.empty()) audience = "<AUDIENCE>";
  // The label of the example's provider block: the matched alias, else the derived name for an
  // unmatched tag, else "this" for the default configuration.
  std::string target = !config.ProviderAlias.empty() ? config.ProviderAlias : !config.Tag.empty() ? name : "this";

  std::vector<std::string> lines = oidcGuidanceHeader(config);
  auto add = [&lines](std::vector<std::string> more) { lines.insert(lines.end(), more.begin(), more.end()); };
  add({"", "  1. Declare an identity token in this deployment file:", ""});
  add(renderVEXLExample([&](vexlwrite::Body& b) {
    auto block = b.AppendNewBlock("identity_token", {name});
    // The token block takes a list, so "aud" is written as ["aud"], while the gcp provider example
    // uses the same audience as a plain string.
    block->Body()->SetAttributeValue("audience", dynval::ListVal({str(audience)}).value());
  }));
  add({"", "  2. Pass the identity token to each deployment's inputs:", ""});
  add(renderVEXLExample([&](vexlwrite::Body& b) {
    // The entries are given as tokens because they mix a reference, such as
    // identity_token.aws_prod.jwt, with a quoted placeholder. Their keys must equal the variable
    // names that appendOIDCComponentExample declares.
    std::vector<vexlwrite::ObjectAttrTokens> entries;
    entries.push_back({vexlwrite::TokensForIdentifier(name + "_identity_token"),
                       vexlwrite::TokensForTraversal(traversalOfNames({"identity_token", name, "jwt"}))});
    // For kubernetes the token is the only input. For aws this adds aws_role_arn = "<ROLE_ARN>".
    if (!spec.identityField.empty()) {
      entries.push_back({vexlwrite::TokensForIdentifier(name + "_" + spec.identityField),
                         vexlwrite::TokensForValue(str("<" + upper(spec.identityField) + ">"))});
    }
    b.SetAttributeRaw("inputs", vexlwrite::TokensForObject(entries));
  }));
  add({"", "  3. In the generated component file (the .zvcomponent.vexl file in the",
       "     stack configuration), declare the inputs and wire the ephemeral",
       "     token into the provider configuration, for example:", ""});
  add(renderVEXLExample(
      [&](vexlwrite::Body& b) { appendOIDCComponentExample(b, family, spec, name, target, audience); }));
  return lines;
}

std::vector<std::string> renderVEXLExample(const std::function<void(vexlwrite::Body&)>& build) {
  auto file = vexlwrite::File::NewEmptyFile();
  build(*file->Body());
  std::string text = vexlwrite::Format(file->Bytes());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> lines;
  // A view into text, which must stay unchanged during the loop; each line is copied out.
  std::string_view rest = text;
  while (true) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Empty lines get no indent, so they end up as a bare "#" without trailing blanks.
    lines.push_back(line.empty() ? std::string() : "       " + std::string(line));
    // The last piece has no line feed after it. It is stored before the loop ends, so an empty
    // body yields one empty line.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

void appendOIDCComponentExample(vexlwrite::Body& body, const std::string& family, const oidcFamilySpec& spec,
                                const std::string& name, const std::string& target, const std::string& audience) {
  if (!spec.identityField.empty()) {
    auto v = body.AppendNewBlock("variable", {name + "_" + spec.identityField});
    // The type is a bare keyword, type = string, hence a one-name traversal and not a string
    // value.
    v->Body()->SetAttributeTraversal("type", traversalOfNames({"string"}));
    body.AppendNewline();
  }
  auto tok = body.AppendNewBlock("variable", {name + "_identity_token"});
  tok->Body()->SetAttributeTraversal("type", traversalOfNames({"string"}));
  tok->Body()->SetAttributeValue("ephemeral", dynval::True());
  body.AppendNewline();
  auto provider = body.AppendNewBlock("provider", {spec.providerName, target});
  auto config = provider->Body()->AppendNewBlock("config", {});
  appendOIDCProviderConfig(*config->Body(), family, name, audience);
}

// Expects the variables declared by appendOIDCComponentExample and refers to them by name. A
// family without a branch here gets an empty config block, so a new entry in oidcFamilySpecs needs
// a branch too. Values in angle brackets are for the user to fill in.
void appendOIDCProviderConfig(vexlwrite::Body& body, const std::string& family, const std::string& name,
                              const std::string& audience) {
  const auto token = varRef(name + "_identity_token");
  if (family == "aws") {
    body.SetAttributeValue("region", str("<REGION>"));
    auto b = body.AppendNewBlock("assume_role_with_web_identity", {})->Body();
    b->SetAttributeTraversal("role_arn", varRef(name + "_role_arn"));
    b->SetAttributeTraversal("web_identity_token", token);
  } else if (family == "azure") {
    // The azurerm provider requires a features block, even an empty one.
    body.AppendNewBlock("features", {});
    body.SetAttributeValue("use_oidc", dynval::True());
    body.SetAttributeTraversal("client_id", varRef(name + "_client_id"));
    body.SetAttributeValue("subscription_id", str("<SUBSCRIPTION_ID>"));
    body.SetAttributeValue("tenant_id", str("<TENANT_ID>"));
    body.SetAttributeTraversal("oidc_token", token);
  } else if (family == "gcp") {
    body.SetAttributeValue("project", str("<PROJECT>"));
    body.SetAttributeValue("region", str("<REGION>"));
    auto b = body.AppendNewBlock("external_credentials", {})->Body();
    // Among these branches only gcp repeats the audience in the provider configuration; the others
    // use it just in the identity token.
    b->SetAttributeValue("audience", str(audience));
    b->SetAttributeTraversal("service_account_email", varRef(name + "_service_account_email"));
    b->SetAttributeTraversal("identity_token", token);
  } else if (family == "qcp") {
    auto b = body.AppendNewBlock("workload_identity", {})->Body();
    b->SetAttributeTraversal("resource_name", varRef(name + "_provider_resource_name"));
    b->SetAttributeTraversal("token", token);
  } else if (family == "kubernetes") {
    body.SetAttributeValue("host", str("<CLUSTER_HOST>"));
    body.SetAttributeValue("cluster_ca_certificate", str("<CA_CERTIFICATE>"));
    // The token is passed directly as the credential, with no role or account beside it, which is
    // why this family has no identityField.
    body.SetAttributeTraversal("token", token);
  } else if (family == "tencentcloud") {
    body.SetAttributeValue("region", str("<REGION>"));
    auto b = body.AppendNewBlock("assume_role_with_web_identity", {})->Body();
    b->SetAttributeValue("provider_id", str("<PROVIDER_ID>"));
    b->SetAttributeTraversal("role_arn", varRef(name + "_role_arn"));
    b->SetAttributeTraversal("web_identity_token", token);
  }
}

}  // namespace translateconfig
