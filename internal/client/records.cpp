/*
 * Classifies and displays the statuses of service records, and turns the records into times and
 * list rows. Each status class looks its raw text up in literal sets, while the display text is
 * made separately and never feeds back into that lookup. The width functions run the same ToString
 * over constant value lists, so they follow any change in display. Those lists and the sets in the
 * methods are independent, so a new status has to be entered in both.
 */
#include "internal/client/records.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/unicode/case.h"

namespace client {

namespace {

// Compares whole texts exactly, so "Failed" does not match "failed".
bool in(std::string_view v, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// Every "_" as a space, then title case.
std::string spacedTitle(std::string v) {
  // The blanks go in before the casing so that ToTitle meets separate words: "pre_deploying"
  // becomes "pre deploying", then "Pre Deploying".
  std::replace(v.begin(), v.end(), '_', ' ');
  return unicode::ToTitle(v);
}

// The full value sets, in the order the longest-length rule walks them.
constexpr std::array<std::string_view, 8> kStepStatuses = {
    "blocked", "abandoned", "queued", "running", "pending_operator", "succeeded", "failed", "completed"};
// These are the neutral and the final run statuses together, six and three. The list serves only
// the width calculation; classification does not consult it.
constexpr std::array<std::string_view, 9> kRunStatuses = {
    "pre_deploying",    "pre_deploying_pending_operator", "acquiring_state_lock",
    "pending_capacity", "deploying",                      "deploying_pending_operator",
    "succeeded",        "failed",                         "abandoned"};
constexpr std::array<std::string_view, 6> kGroupStatuses = {"pending",   "pre_deploying", "deploying",
                                                            "succeeded", "failed",        "abandoned"};

// Measures the display text and not the raw one: "pre_deploying_pending_operator" has 30 bytes but
// counts as the 16 of "Pending Operator".
template <class Status, size_t N>
size_t longest(const std::array<std::string_view, N>& values) {
  size_t n = 0;
  for (auto v : values) n = std::max(n, Status(std::string(v)).ToString().size());
  return n;
}

// Callers cannot tell an unreadable text from an unset time. "0001-01-01T00:00:00Z" parses well
// but is the zero time, so it too gives nothing.
std::optional<moment::Time> parseTime(std::string_view text) {
  auto t = moment::ParseRFC3339(text);
  if (!t.ok()) return std::nullopt;  // an unreadable time is only absent
  // The zero time is how the service's records say "not set" (a time the
  // service left out): absent too, so that no elapsed time is made of it.
  if (t->IsZero()) return std::nullopt;
  return *t;
}

// The limits are parsed independently, so one can be present without the other.
Timestamps timestamps(const std::string& created, const std::string& updated) {
  return Timestamps{parseTime(created), parseTime(updated)};
}

// The rows share ownership with the records, nothing is copied. Skipped nulls make the result
// shorter than the input, so row indexes need not match record indexes.
template <class T>
std::vector<std::shared_ptr<const StackItem>> items(const std::vector<std::shared_ptr<const T>>& records) {
  std::vector<std::shared_ptr<const StackItem>> out;
  for (const auto& r : records) {
    if (r) out.push_back(r);
  }
  return out;
}

}  // namespace

// ---- statuses ----

bool ConfigurationStatus::IsBad() const { return Value == "failed"; }
bool ConfigurationStatus::IsFinal() const { return in(Value, {"completed", "failed"}); }
bool ConfigurationStatus::IsGood() const { return Value == "completed"; }
// Skips the underscore replacement that the deployment statuses use.
std::string ConfigurationStatus::ToString() const { return unicode::ToTitle(Value); }

bool DeploymentGroupStatus::IsBad() const { return in(Value, {"failed", "abandoned"}); }
bool DeploymentGroupStatus::IsFinal() const { return in(Value, {"succeeded", "failed", "abandoned"}); }
bool DeploymentGroupStatus::IsGood() const { return Value == "succeeded"; }
// Not the opposite of IsFinal: a text outside the known values is neither neutral nor final.
bool DeploymentGroupStatus::IsNeutral() const { return in(Value, {"pending", "pre_deploying", "deploying"}); }
std::string DeploymentGroupStatus::ToString() const { return spacedTitle(Value); }

bool DeploymentRunStatus::IsBad() const { return in(Value, {"failed", "abandoned"}); }
bool DeploymentRunStatus::IsFinal() const { return in(Value, {"succeeded", "failed", "abandoned"}); }
bool DeploymentRunStatus::IsGood() const { return Value == "succeeded"; }
bool DeploymentRunStatus::IsNeutral() const {
  return in(Value, {"pre_deploying", "pre_deploying_pending_operator", "acquiring_state_lock", "pending_capacity",
                    "deploying", "deploying_pending_operator"});
}
std::string DeploymentRunStatus::ToString() const {
  // Shortens a copy, because the classification methods still need the full text in Value. Both
  // operator waits then read the same, and the phase is no longer visible.
  std::string v = Value;
  if (v == "pre_deploying_pending_operator" || v == "deploying_pending_operator") {
    v = "pending_operator";
  } else if (v == "acquiring_state_lock") {
    v = "acquiring_lock";
  }
  return spacedTitle(std::move(v));
}

bool DeploymentStepStatus::IsBad() const { return in(Value, {"abandoned", "failed"}); }
bool DeploymentStepStatus::IsFinal() const { return in(Value, {"succeeded", "failed", "abandoned", "completed"}); }
// Steps have two good endings; for groups and runs "completed" is not a known value.
bool DeploymentStepStatus::IsGood() const { return in(Value, {"succeeded", "completed"}); }
bool DeploymentStepStatus::IsNeutral() const { return in(Value, {"queued", "running", "pending_operator", "blocked"}); }
std::string DeploymentStepStatus::ToString() const { return spacedTitle(Value); }

size_t LongestStepStatusLength() { return longest<DeploymentStepStatus>(kStepStatuses); }
size_t LongestRunStatusLength() { return longest<DeploymentRunStatus>(kRunStatuses); }
size_t LongestGroupStatusLength() { return longest<DeploymentGroupStatus>(kGroupStatuses); }
// Steps and runs both reach 16 and groups 13 ("Pre Deploying"), so the result is 16. It is worked
// out anew on each call.
size_t LongestStatusLength() {
  return std::max({LongestStepStatusLength(), LongestRunStatusLength(), LongestGroupStatusLength()});
}

// ---- items ----

Timestamps Configuration::Timestamps() const { return timestamps(CreatedAt, UpdatedAt); }
// Inside the class the name Timestamps means this method, so the body calls the lower-case helper.
Timestamps Stack::Timestamps() const { return timestamps(CreatedAt, UpdatedAt); }
Timestamps DeploymentGroup::Timestamps() const { return timestamps(CreatedAt, UpdatedAt); }
Timestamps DeploymentRun::Timestamps() const { return timestamps(CreatedAt, UpdatedAt); }
Timestamps DeploymentStep::Timestamps() const { return timestamps(CreatedAt, UpdatedAt); }

// Only the records go into the rows; the paging numbers stay with the collection.
std::vector<std::shared_ptr<const StackItem>> StackCollection::ToStackItems() const { return items(Stacks); }
std::vector<std::shared_ptr<const StackItem>> ConfigurationCollection::ToStackItems() const {
  return items(Configurations);
}
std::vector<std::shared_ptr<const StackItem>> DeploymentGroupCollection::ToStackItems() const {
  return items(DeploymentGroups);
}
std::vector<std::shared_ptr<const StackItem>> DeploymentRunCollection::ToStackItems() const { return items(Runs); }
std::vector<std::shared_ptr<const StackItem>> DeploymentStepCollection::ToStackItems() const { return items(Steps); }

}  // namespace client
