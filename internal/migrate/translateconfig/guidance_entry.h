// One follow-up item of a translated configuration: what the user still has
// to do by hand, and the generated file whose guidance comments tell how.
// The translate-config views show File, Subject and Count and encode the
// whole record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/record.h"

namespace translateconfig {

struct GuidanceEntry {
  std::string File;                // the generated file that carries the guidance comments
  std::string Key;                 // the kind of item, stable ("unset_variables", ...)
  std::string Subject;             // one line for the user
  int64_t Count = 0;               // the number of Items
  std::vector<std::string> Items;  // the names concerned
};
JSONAPI_RECORD(GuidanceEntry, "translateconfig.GuidanceEntry", JSONAPI_FIELD(File, .json = "file"),
               JSONAPI_FIELD(Key, .json = "key"), JSONAPI_FIELD(Subject, .json = "subject"),
               JSONAPI_FIELD(Count, .json = "count"), JSONAPI_FIELD(Items, .json = "items,omitempty"));

}  // namespace translateconfig
