/*
 * Folds a list of changes into the two maps of a snapshot message, and turns such a message into
 * bytes and back. The functions share no state. Both directions of the encoding refuse more than
 * INT_MAX bytes.
 */
#include "zorvath/rpcapi/zorvath1/stacks/snapshot.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <climits>

#include "platform/text/format.h"

namespace zorvath1::stacks {

StateSnapshot NewStateSnapshot(const AppliedChange& change) {
  StateSnapshot snapshot;
  snapshot.set_format_version(kStateSnapshotFormatVersion);
  auto& raw = *snapshot.mutable_raw();
  for (const auto& entry : change.raw()) {
    if (entry.key().empty()) continue;
    if (entry.has_value()) {
      raw[entry.key()] = entry.value();
    } else {
      // Undoes an earlier entry with the same key; erasing an absent key does nothing.
      raw.erase(entry.key());
    }
  }
  auto& descriptions = *snapshot.mutable_descriptions();
  for (const auto& entry : change.descriptions()) {
    if (entry.key().empty()) continue;
    switch (entry.description_case()) {
      case AppliedChange_ChangeDescription::kDeleted:
      case AppliedChange_ChangeDescription::kMoved:
        descriptions.erase(entry.key());
        break;
      // Also takes a description with no kind set, so only deletion and move keep a key out.
      default:
        descriptions[entry.key()] = entry;
        break;
    }
  }
  return snapshot;
}

errors::Result<std::string> MarshalStateSnapshot(const StateSnapshot& snapshot) {
  size_t size = snapshot.ByteSizeLong();
  if (size > static_cast<size_t>(INT_MAX)) {
    return text::Errorf("state snapshot of %d bytes exceeds the 2 GiB encoding limit", size);
  }
  std::string out;
  out.reserve(size);
  bool ok;
  {
    // Both streams must be destroyed before out is returned: the string is grown ahead of the
    // writing, and the coded stream's destructor gives the unused tail back.
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    ok = snapshot.SerializeToCodedStream(&coded) && !coded.HadError();
  }
  if (!ok) return errors::New("failed to encode state snapshot");
  return out;
}

errors::Result<StateSnapshot> UnmarshalStateSnapshot(std::string_view data) {
  StateSnapshot snapshot;
  // The size test comes first so that the cast to int cannot overflow.
  if (data.size() > static_cast<size_t>(INT_MAX) ||
      !snapshot.ParseFromArray(data.data(), static_cast<int>(data.size()))) {
    return text::Errorf("cannot decode state snapshot of %d bytes: truncated or malformed data", data.size());
  }
  return snapshot;
}

}  // namespace zorvath1::stacks
