// The records the stack service client hands out: small copies of the
// service's records, with times as RFC 3339 text, relations reduced to
// identifiers, and statuses as typed strings that classify and display
// themselves.
//
// The list, show and watch renderers meet every record through StackItem
// (one row) and ItemStatus (its status); Timestamps gives the elapsed
// times and Pagination the paging hints.
//
// Example:
//   client::DeploymentRun run;
//   run.Status = client::DeploymentRunStatus("deploying_pending_operator");
//   run.Status.ToString();  // "Pending Operator"
//   run.Status.IsFinal();   // false
//
// Records are plain values: built once, then only read. Nothing here locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/deployments.h"
#include "lib/zve/response.h"
#include "lib/zve/stackrecords.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"

namespace client {

// ---- statuses ----

// A status that can classify and display itself.
class ItemStatus {
 public:
  virtual ~ItemStatus() = default;
  // Membership of the status text in its type's bad, final or good set,
  // byte for byte; a text outside every set (the empty one too) is none.
  virtual bool IsBad() const = 0;
  virtual bool IsFinal() const = 0;
  virtual bool IsGood() const = 0;
  // The display text: the status title-cased ("failed" gives "Failed").
  virtual std::string ToString() const = 0;
};

// A stack configuration's status: good "completed", bad "failed". Title-
// cased as it is, "_" included.
class ConfigurationStatus : public ItemStatus {
 public:
  ConfigurationStatus() = default;
  explicit ConfigurationStatus(std::string value) : Value(std::move(value)) {}
  bool IsBad() const override;
  bool IsFinal() const override;
  bool IsGood() const override;
  std::string ToString() const override;

  std::string Value;  // as the service sends it
};

// The three deployment statuses also say whether they are neutral (still
// on their way) and what kind of item they belong to.
class DeploymentGroupStatus : public ItemStatus {
 public:
  DeploymentGroupStatus() = default;
  explicit DeploymentGroupStatus(std::string value) : Value(std::move(value)) {}
  bool IsBad() const override;
  bool IsFinal() const override;
  bool IsGood() const override;
  // Every "_" becomes a space, then title case: "pre_deploying" reads
  // "Pre Deploying".
  std::string ToString() const override;
  bool IsNeutral() const;
  std::string Label() const { return "Deployment Group"; }

  std::string Value;
};

class DeploymentRunStatus : public ItemStatus {
 public:
  DeploymentRunStatus() = default;
  explicit DeploymentRunStatus(std::string value) : Value(std::move(value)) {}
  bool IsBad() const override;
  bool IsFinal() const override;
  bool IsGood() const override;
  // As the group's, after "pre_deploying_pending_operator" and
  // "deploying_pending_operator" became "pending_operator" and
  // "acquiring_state_lock" became "acquiring_lock".
  std::string ToString() const override;
  bool IsNeutral() const;
  std::string Label() const { return "Deployment Run"; }

  std::string Value;
};

class DeploymentStepStatus : public ItemStatus {
 public:
  DeploymentStepStatus() = default;
  explicit DeploymentStepStatus(std::string value) : Value(std::move(value)) {}
  bool IsBad() const override;
  bool IsFinal() const override;
  bool IsGood() const override;
  // As the group's.
  std::string ToString() const override;
  bool IsNeutral() const;
  std::string Label() const { return "Deployment Step"; }

  std::string Value;
};

// The greatest byte length of ToString over the full value set of steps,
// runs and groups; LongestStatusLength is the greatest of the three (16:
// "Pending Operator", "Pending Capacity"). Pure.
size_t LongestStepStatusLength();
size_t LongestRunStatusLength();
size_t LongestGroupStatusLength();
size_t LongestStatusLength();

// ---- what the renderers read ----

// The parsed times of an item; a limit is absent when its text is not
// RFC 3339.
struct Timestamps {
  std::optional<moment::Time> LowerLimit;  // created
  std::optional<moment::Time> UpperLimit;  // last updated
};

// Paging of one page of a list. NextPage and PrevPage are 0 when there is
// no such page; PageSize is never filled.
struct Pagination {
  int64_t CurrentPage = 0;
  int64_t NextPage = 0;
  int64_t PrevPage = 0;
  int64_t PageSize = 0;
  int64_t TotalCount = 0;
  int64_t TotalPages = 0;

  bool HasNextPage() const { return NextPage > 0; }
  bool HasPrevPage() const { return PrevPage > 0; }

  // Whether a loop over every page goes on after page n, which held items
  // records: only when the page held some and names a next page after n.
  // A service that keeps naming a next page while sending empty pages, or
  // names the page just read again, ends the list there.
  bool HasPageAfter(int64_t n, size_t items) const { return items > 0 && NextPage > n; }
};

// Anything that can stand in a row of a list.
class StackItem {
 public:
  virtual ~StackItem() = default;
  virtual std::string ExternalId() const = 0;
  // The name a person knows the item by. (Written so: one letter short.)
  virtual std::string Identifer() const = 0;
  // Null when the item has no status (a stack). Lives as long as the item.
  virtual const client::ItemStatus* ItemStatus() const = 0;
  // What an item of this kind is called ("Deployment Run").
  virtual std::string Label() const = 0;
  virtual client::Timestamps Timestamps() const = 0;
};

// What a list, show or watch renderer draws: items and what they are called.
struct StackItemCollection {
  std::vector<std::shared_ptr<const StackItem>> Items;
  std::string Label;
};

// ---- records ----

struct Project {
  std::string Id;
  std::string Name;
};

// Where a configuration came from in version control.
struct IngressAttributes {
  std::string Id;  // the repository's identifier, not the ingress record's
  std::string CommitMessage;
  std::string Branch;
  std::string CommitSHA;
  std::string CommitURL;
  bool OnDefaultBranch = false;
  bool IsPullRequest = false;
  std::string PullRequestBody;
  std::string SenderUsername;
};

struct Configuration : StackItem {
  std::string Id;
  int64_t SequenceNumber = 0;
  std::string CreatedAt;
  std::string UpdatedAt;
  ConfigurationStatus Status;
  bool Speculative = false;
  std::shared_ptr<const client::IngressAttributes> IngressAttributes;  // absent when the service sent none

  std::string ExternalId() const override { return std::to_string(SequenceNumber); }
  std::string Identifer() const override { return Id; }
  const client::ItemStatus* ItemStatus() const override { return &Status; }
  std::string Label() const override { return "Configuration"; }
  client::Timestamps Timestamps() const override;
};

struct Stack : StackItem {
  std::string Id;
  std::string Name;
  std::string Description;  // never filled, never read
  std::string WorkingDirectory;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::shared_ptr<const client::Project> Project;
  std::shared_ptr<const Configuration> LatestStackConfiguration;

  std::string ExternalId() const override { return Id; }
  std::string Identifer() const override { return Name; }
  const client::ItemStatus* ItemStatus() const override { return nullptr; }
  std::string Label() const override { return "Stack"; }
  client::Timestamps Timestamps() const override;
};

struct DeploymentGroup : StackItem {
  std::string Id;
  std::string Name;
  // Holds a DeploymentGroupStatus; never null on records built from the
  // service.
  std::shared_ptr<const client::ItemStatus> Status;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string StackConfigurationId;

  std::string ExternalId() const override { return Id; }
  std::string Identifer() const override { return Name; }
  const client::ItemStatus* ItemStatus() const override { return Status.get(); }
  std::string Label() const override { return "Deployment Group"; }
  client::Timestamps Timestamps() const override;
};

struct DeploymentRun : StackItem {
  std::string Id;
  DeploymentRunStatus Status;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string DeploymentGroupId;

  std::string ExternalId() const override { return Id; }
  std::string Identifer() const override { return Id; }
  const client::ItemStatus* ItemStatus() const override { return &Status; }
  std::string Label() const override { return "Deployment Run"; }
  client::Timestamps Timestamps() const override;
};

struct DeploymentStep : StackItem {
  std::string Id;
  DeploymentStepStatus Status;
  std::string OperationType;  // as the service names it: "plan", "apply"
  std::string CreatedAt;
  std::string UpdatedAt;
  // The artifact links by name, shared with the service's record; may be
  // absent.
  std::shared_ptr<const std::map<std::string, json::Value>> Links;

  std::string ExternalId() const override { return Id; }
  std::string Identifer() const override { return Id; }
  const client::ItemStatus* ItemStatus() const override { return &Status; }
  std::string Label() const override { return "Deployment Step"; }
  client::Timestamps Timestamps() const override;
};

// ---- collections: one page of a list each ----

struct StackCollection {
  std::vector<std::shared_ptr<const Stack>> Stacks;
  client::Pagination Pagination;
  // The records as rows, in order, absent entries left out.
  std::vector<std::shared_ptr<const StackItem>> ToStackItems() const;
};

struct ConfigurationCollection {
  std::vector<std::shared_ptr<const Configuration>> Configurations;
  client::Pagination Pagination;
  std::vector<std::shared_ptr<const StackItem>> ToStackItems() const;
};

struct DeploymentGroupCollection {
  std::vector<std::shared_ptr<const DeploymentGroup>> DeploymentGroups;
  client::Pagination Pagination;
  std::vector<std::shared_ptr<const StackItem>> ToStackItems() const;
};

struct DeploymentRunCollection {
  std::vector<std::shared_ptr<const DeploymentRun>> Runs;
  client::Pagination Pagination;
  std::vector<std::shared_ptr<const StackItem>> ToStackItems() const;
};

struct DeploymentStepCollection {
  std::vector<std::shared_ptr<const DeploymentStep>> Steps;
  client::Pagination Pagination;
  std::vector<std::shared_ptr<const StackItem>> ToStackItems() const;
};

// ---- service diagnostics ----

struct ConfigurationDiagnosticPosition {
  int64_t Line = 0;
  int64_t Column = 0;
  int64_t Byte = 0;
};

struct ConfigurationDiagnosticRange {
  std::string Filename;
  ConfigurationDiagnosticPosition Start;
  ConfigurationDiagnosticPosition End;
};

struct ConfigurationDiagnosticSnippet {
  std::string Code;
  std::vector<std::string> Values;
  std::optional<std::string> Context;
  int64_t StartLine = 0;
  int64_t HighlightEndOffset = 0;
  int64_t HighlightStartOffset = 0;
};

// One diagnostic the service produced for a configuration or a step.
struct ConfigurationDiagnostic {
  std::string Severity;  // as the service sent it ("error", "warning")
  std::string Summary;
  std::string Detail;
  std::optional<ConfigurationDiagnosticRange> Range;
  std::optional<ConfigurationDiagnosticSnippet> Snippet;
  std::string Origin;
};

struct ConfigurationDiagnosticsCollection {
  std::vector<ConfigurationDiagnostic> Diagnostics;  // empty, never absent, when there are none
  client::Pagination Pagination;
};

// Counts over a configuration's diagnostics; TotalCount also counts other
// severities.
struct DiagnosticsSummary {
  int64_t TotalCount = 0;
  int64_t ErrorCount = 0;
  int64_t WarningCount = 0;
};

// ---- constructors: the service's records made small ----
//
// Times become RFC 3339 text to the second in the offset the service sent
// ("Z" at offset 0); an unset time reads "0001-01-01T00:00:00Z". A missing
// relation leaves its identifier empty. A null entry of a service list
// stays a null entry of the collection (ToStackItems leaves it out).

std::shared_ptr<Stack> NewStack(const zve::Stack& s);
std::shared_ptr<Configuration> NewConfiguration(const zve::StackConfiguration& c);
std::shared_ptr<DeploymentGroup> NewDeploymentGroup(const zve::StackDeploymentGroup& g);
std::shared_ptr<DeploymentRun> NewDeploymentRun(const zve::StackDeploymentRun& r);
std::shared_ptr<DeploymentStep> NewDeploymentStep(const zve::StackDeploymentStep& s);

// pagination may be null: every paging number is then 0.
std::shared_ptr<StackCollection> NewStackCollection(const zve::Pagination* pagination,
                                                    const std::vector<std::shared_ptr<zve::Stack>>& items);
std::shared_ptr<ConfigurationCollection> NewConfigurationCollection(const zve::StackConfigurationList& list);
std::shared_ptr<DeploymentGroupCollection> NewDeploymentGroupCollection(
    const zve::Pagination* pagination, const std::vector<std::shared_ptr<zve::StackDeploymentGroup>>& items);
std::shared_ptr<DeploymentRunCollection> NewDeploymentRunCollection(
    const zve::Pagination* pagination, const std::vector<std::shared_ptr<zve::StackDeploymentRun>>& items);
std::shared_ptr<DeploymentStepCollection> NewDeploymentStepCollection(
    const zve::Pagination* pagination, const std::vector<std::shared_ptr<zve::StackDeploymentStep>>& items);

// The nested entries ("diags") of every service diagnostic, in order; a
// service diagnostic without nested entries adds nothing here.
std::shared_ptr<ConfigurationDiagnosticsCollection> NewConfigurationDiagnosticsCollection(
    const std::vector<std::shared_ptr<zve::StackDiagnostic>>& diagnostics, const zve::Pagination* pagination);

}  // namespace client
