// The constructors of records.h: each service record made into the small
// record the commands and views read.
#include "internal/client/records.h"

namespace client {

namespace {

// RFC 3339 to the second, in the offset the time carries.
std::string timeText(const moment::Time& t) { return t.Format(moment::kRFC3339); }

// A null p gives a default Pagination, so the collection builders below can pass on the service's
// pointer unchecked.
Pagination pagination(const zve::Pagination* p) {
  Pagination out;
  if (p == nullptr) return out;
  out.CurrentPage = p->CurrentPage;
  out.NextPage = p->NextPage;
  out.PrevPage = p->PreviousPage;
  out.TotalCount = p->TotalCount;
  out.TotalPages = p->TotalPages;
  return out;  // PageSize: the service's record has none
}

// One record per service entry, null entries kept null.
template <class Out, class In, class Make>
std::vector<std::shared_ptr<const Out>> each(const std::vector<std::shared_ptr<In>>& items, Make make) {
  // Out is named by the caller because it appears only in the result type and can't be deduced;
  // make may return a pointer to a mutable record, which becomes pointer-to-const on entry to the
  // list.
  std::vector<std::shared_ptr<const Out>> out;
  out.reserve(items.size());
  // Pushing nullptr instead of skipping keeps positions aligned: entry i of the result stands for
  // items[i]. Readers must check an entry before using it.
  for (const auto& item : items) out.push_back(item ? make(*item) : nullptr);
  return out;
}

// A link's value as plain JSON: an object link becomes {"href", "meta"}.
json::Value linkValue(const jsonapi::LinkValue& v) {
  // Plain JSON passes through untouched. Once this test fails, std::get below needs the value to
  // be a jsonapi::Link and would throw on another alternative.
  if (const auto* plain = std::get_if<json::Value>(&v)) return *plain;
  const auto& link = std::get<jsonapi::Link>(v);
  json::Value obj = json::Value::MakeObject();
  obj.set("href", link.Href);
  // Empty meta is left out altogether, so a link with only an Href of "/a" becomes {"href": "/a"}.
  if (!link.Meta.empty()) {
    json::Value meta = json::Value::MakeObject();
    for (const auto& [k, m] : link.Meta) meta.set(k, m);
    obj.set("meta", std::move(meta));
  }
  return obj;
}

// Range and Snippet are copied independently: a diagnostic may carry both, one or neither, and an
// absent one stays unset in the result.
ConfigurationDiagnostic diagnostic(const zve::StackDiagnosticSummary& d) {
  ConfigurationDiagnostic out;
  out.Severity = d.Severity;
  out.Summary = d.Summary;
  out.Detail = d.Detail;
  out.Origin = d.Origin;
  if (d.Range) {
    // These aggregates are filled by position, so reordering the fields of the position or range
    // record would change what lands where.
    auto pos = [](const zve::DiagnosticPos& p) { return ConfigurationDiagnosticPosition{p.Line, p.Column, p.Byte}; };
    out.Range = ConfigurationDiagnosticRange{d.Range->Filename, pos(d.Range->Start), pos(d.Range->End)};
  }
  if (d.Snippet) {
    const auto& s = *d.Snippet;
    out.Snippet = ConfigurationDiagnosticSnippet{s.Code,      s.Values,           s.Context,
                                                 s.StartLine, s.HighlightEndOffset, s.HighlightStartOffset};
  }
  return out;
}

}  // namespace

// Related records are optional: a stack without a project or latest configuration leaves those
// pointers null.
std::shared_ptr<Stack> NewStack(const zve::Stack& s) {
  auto out = std::make_shared<Stack>();
  out->Id = s.ID;
  out->Name = s.Name;
  out->WorkingDirectory = s.WorkingDirectory;
  out->CreatedAt = timeText(s.CreatedAt);
  out->UpdatedAt = timeText(s.UpdatedAt);
  // Only the project's ID and name are carried over; the latest configuration below is converted
  // in full through NewConfiguration.
  if (s.Project) out->Project = std::make_shared<Project>(Project{s.Project->ID, s.Project->Name});
  if (s.LatestStackConfiguration) out->LatestStackConfiguration = NewConfiguration(*s.LatestStackConfiguration);
  return out;
}

// The status travels as the text of the service's enum, wrapped in the client's own type, and the
// times as RFC 3339 text.
std::shared_ptr<Configuration> NewConfiguration(const zve::StackConfiguration& c) {
  auto out = std::make_shared<Configuration>();
  out->Id = c.ID;
  out->Status = ConfigurationStatus(c.Status.String());
  out->SequenceNumber = c.SequenceNumber;
  out->CreatedAt = timeText(c.CreatedAt);
  out->UpdatedAt = timeText(c.UpdatedAt);
  out->Speculative = c.Speculative;
  // The attributes record is made only when the service sent one, so null tells "no ingress data"
  // apart from a record of empty fields.
  if (c.IngressAttributes) {
    const auto& ia = *c.IngressAttributes;
    auto attrs = std::make_shared<IngressAttributes>();
    attrs->Id = ia.Identifier;  // the repository, not the ingress record
    attrs->CommitMessage = ia.CommitMessage;
    attrs->Branch = ia.Branch;
    attrs->CommitSHA = ia.CommitSHA;
    attrs->CommitURL = ia.CommitURL;
    attrs->OnDefaultBranch = ia.OnDefaultBranch;
    attrs->IsPullRequest = ia.IsPullRequest;
    attrs->PullRequestBody = ia.PullRequestBody;
    attrs->SenderUsername = ia.SenderUsername;
    out->IngressAttributes = std::move(attrs);
  }
  return out;
}

std::shared_ptr<DeploymentGroup> NewDeploymentGroup(const zve::StackDeploymentGroup& g) {
  auto out = std::make_shared<DeploymentGroup>();
  out->Id = g.ID;
  out->Name = g.Name;
  // The group's status sits behind a pointer, unlike the configuration, run and step statuses,
  // which are held by value. It is set here for every group.
  out->Status = std::make_shared<DeploymentGroupStatus>(g.Status.String());
  out->CreatedAt = timeText(g.CreatedAt);
  out->UpdatedAt = timeText(g.UpdatedAt);
  // Just the ID of the related configuration is kept, and it stays at its default when the service
  // did not include the relation.
  if (g.StackConfiguration) out->StackConfigurationId = g.StackConfiguration->ID;
  return out;
}

std::shared_ptr<DeploymentRun> NewDeploymentRun(const zve::StackDeploymentRun& r) {
  auto out = std::make_shared<DeploymentRun>();
  out->Id = r.ID;
  out->Status = DeploymentRunStatus(r.Status.String());
  out->CreatedAt = timeText(r.CreatedAt);
  out->UpdatedAt = timeText(r.UpdatedAt);
  // As with a group and its configuration, the run refers to its group by ID alone.
  if (r.StackDeploymentGroup) out->DeploymentGroupId = r.StackDeploymentGroup->ID;
  return out;
}

std::shared_ptr<DeploymentStep> NewDeploymentStep(const zve::StackDeploymentStep& s) {
  auto out = std::make_shared<DeploymentStep>();
  out->Id = s.ID;
  out->Status = DeploymentStepStatus(s.Status.String());
  out->OperationType = s.OperationType;
  out->CreatedAt = timeText(s.CreatedAt);
  out->UpdatedAt = timeText(s.UpdatedAt);
  // The map is created even when the step has no links, so Links from this constructor is an empty
  // map, not null.
  auto links = std::make_shared<std::map<std::string, json::Value>>();
  for (const auto& [name, v] : s.Links) links->emplace(name, linkValue(v));
  out->Links = std::move(links);
  return out;
}

// The service's stacks and pagination arrive separately. Null stacks stay in the list as null
// entries, and a null p leaves the pagination at its defaults.
std::shared_ptr<StackCollection> NewStackCollection(const zve::Pagination* p,
                                                    const std::vector<std::shared_ptr<zve::Stack>>& items) {
  auto out = std::make_shared<StackCollection>();
  out->Stacks = each<Stack>(items, NewStack);
  out->Pagination = pagination(p);
  return out;
}

std::shared_ptr<ConfigurationCollection> NewConfigurationCollection(const zve::StackConfigurationList& list) {
  auto out = std::make_shared<ConfigurationCollection>();
  out->Configurations = each<Configuration>(list.Items, NewConfiguration);
  // This list holds its own pagination pointer; get() hands it over without taking ownership, null
  // included.
  out->Pagination = pagination(list.Pagination.get());
  return out;
}

std::shared_ptr<DeploymentGroupCollection> NewDeploymentGroupCollection(
    const zve::Pagination* p, const std::vector<std::shared_ptr<zve::StackDeploymentGroup>>& items) {
  auto out = std::make_shared<DeploymentGroupCollection>();
  out->DeploymentGroups = each<DeploymentGroup>(items, NewDeploymentGroup);
  out->Pagination = pagination(p);
  return out;
}

std::shared_ptr<DeploymentRunCollection> NewDeploymentRunCollection(
    const zve::Pagination* p, const std::vector<std::shared_ptr<zve::StackDeploymentRun>>& items) {
  auto out = std::make_shared<DeploymentRunCollection>();
  out->Runs = each<DeploymentRun>(items, NewDeploymentRun);
  out->Pagination = pagination(p);
  return out;
}

std::shared_ptr<DeploymentStepCollection> NewDeploymentStepCollection(
    const zve::Pagination* p, const std::vector<std::shared_ptr<zve::StackDeploymentStep>>& items) {
  auto out = std::make_shared<DeploymentStepCollection>();
  out->Steps = each<DeploymentStep>(items, NewDeploymentStep);
  out->Pagination = pagination(p);
  return out;
}

// Flattens the service's records into one list of diagnostics: two records with 2 and 1 entries
// give 3, in that order. Pagination is copied as received and not recounted after the flattening.
std::shared_ptr<ConfigurationDiagnosticsCollection> NewConfigurationDiagnosticsCollection(
    const std::vector<std::shared_ptr<zve::StackDiagnostic>>& diagnostics, const zve::Pagination* p) {
  auto out = std::make_shared<ConfigurationDiagnosticsCollection>();
  out->Pagination = pagination(p);
  for (const auto& d : diagnostics) {
    // Null records are dropped here, unlike in the other collections, because each record
    // contributes its entries and has no slot of its own.
    if (!d) continue;
    for (const auto& entry : d->Diags) out->Diagnostics.push_back(diagnostic(entry));
  }
  return out;
}

}  // namespace client
