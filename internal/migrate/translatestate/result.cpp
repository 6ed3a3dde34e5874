/*
 * Condenses a snapshot into a summary in one pass over its descriptions, counting by kind and
 * gathering names on the side. The names go through ordered containers first, so the lists come
 * out sorted and without repeats whatever order the protobuf map yields its entries in.
 */
#include "internal/migrate/translatestate/result.h"

#include <map>
#include <set>

namespace translatestate {

namespace stacks = zorvath1::stacks;

::translatestate::StateSummary Result::StateSummary() const {
  ::translatestate::StateSummary s;
  s.OutputPath = OutputPath;
  // Without a snapshot the counts keep their defaults and the lists stay empty.
  if (Snapshot == nullptr) return s;
  s.FormatVersion = Snapshot->format_version();
  s.RawEntryCount = static_cast<int64_t>(Snapshot->raw_size());

  std::set<std::string> components, providers, outputs;
  std::map<std::string, int64_t> types;
  for (const auto& [key, d] : Snapshot->descriptions()) {
    switch (d.description_case()) {
      case stacks::AppliedChange::ChangeDescription::kResourceInstance: {
        ++s.ResourceInstanceCount;
        const auto& r = d.resource_instance();
        // An instance without a type still counts in the total, so the per-type counts can add up
        // to less than ResourceInstanceCount.
        if (!r.resource_type().empty()) ++types[r.resource_type()];
        if (!r.provider_addr().empty()) providers.insert(r.provider_addr());
        break;
      }
      case stacks::AppliedChange::ChangeDescription::kOutputValue:
        ++s.OutputValueCount;
        if (!d.output_value().name().empty()) outputs.insert(d.output_value().name());
        break;
      case stacks::AppliedChange::ChangeDescription::kComponentInstance:
        ++s.ComponentInstanceCount;
        // Repeated addresses collapse in the set while the counter above goes up per description.
        if (!d.component_instance().component_instance_addr().empty())
          components.insert(d.component_instance().component_instance_addr());
        break;
      default:
        break;
    }
  }
  s.ComponentInstanceAddrs.assign(components.begin(), components.end());
  s.ProviderAddresses.assign(providers.begin(), providers.end());
  s.OutputNames.assign(outputs.begin(), outputs.end());
  for (const auto& [type, count] : types) s.ResourceTypes.push_back(ResourceTypeCount{type, count});
  return s;
}

}  // namespace translatestate
