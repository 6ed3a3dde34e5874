// The counts and names of one written stack state artifact, as the
// translate-state progress views show and encode them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/record.h"

namespace translatestate {

// The number of resource instances of one resource type.
struct ResourceTypeCount {
  std::string Type;
  int64_t Count = 0;
};
JSONAPI_RECORD(ResourceTypeCount, "translatestate.ResourceTypeCount", JSONAPI_FIELD(Type, .json = "type"),
               JSONAPI_FIELD(Count, .json = "count"));

// The first six keys are always encoded, zeros included; the four lists are
// left out when empty. Lists are sorted in ascending byte order.
struct StateSummary {
  std::string OutputPath;  // the artifact's absolute path
  int64_t FormatVersion = 0;
  int64_t RawEntryCount = 0;
  int64_t ComponentInstanceCount = 0;
  int64_t ResourceInstanceCount = 0;
  int64_t OutputValueCount = 0;
  std::vector<std::string> ComponentInstanceAddrs;
  std::vector<ResourceTypeCount> ResourceTypes;  // by type
  std::vector<std::string> ProviderAddresses;
  std::vector<std::string> OutputNames;
};
JSONAPI_RECORD(StateSummary, "translatestate.StateSummary", JSONAPI_FIELD(OutputPath, .json = "output_path"),
               JSONAPI_FIELD(FormatVersion, .json = "format_version"),
               JSONAPI_FIELD(RawEntryCount, .json = "raw_entry_count"),
               JSONAPI_FIELD(ComponentInstanceCount, .json = "component_instance_count"),
               JSONAPI_FIELD(ResourceInstanceCount, .json = "resource_instance_count"),
               JSONAPI_FIELD(OutputValueCount, .json = "output_value_count"),
               JSONAPI_FIELD(ComponentInstanceAddrs, .json = "component_instance_addrs,omitempty"),
               JSONAPI_FIELD(ResourceTypes, .json = "resource_types,omitempty"),
               JSONAPI_FIELD(ProviderAddresses, .json = "provider_addresses,omitempty"),
               JSONAPI_FIELD(OutputNames, .json = "output_names,omitempty"));

}  // namespace translatestate
