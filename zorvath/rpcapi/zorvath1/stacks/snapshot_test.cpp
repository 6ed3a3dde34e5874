/*
 * Checks the snapshot encoding byte by byte, the folding of a change into a snapshot, and the
 * reading back of whole and cut encodings. Most tests fill a snapshot by hand, encode it through
 * Marshal and compare the Hex text, so a change in the wire format shows up as a readable
 * difference. The last test hands an encoded file to an external protoc, which checks the bytes
 * independently of this library's own reader.
 */
#include "zorvath/rpcapi/zorvath1/stacks/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace zorvath1::stacks {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes above 7f positive, so the shift gives a valid index: c3 gives
  // digits 12 and 3, "c3".
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Marshal(const StateSnapshot& s) {
  auto r = MarshalStateSnapshot(s);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  // A failed encoding is recorded but does not stop the test; the caller goes on with an empty
  // string.
  return r.ok() ? *r : std::string();
}

google::protobuf::Any AnyOf(std::string type_url, std::string value) {
  google::protobuf::Any a;
  a.set_type_url(std::move(type_url));
  a.set_value(std::move(value));
  return a;
}

TEST(StateSnapshot, EmptySnapshotIsFormatVersionAlone) {
  // 08 is the tag of field 1 as a varint and 01 its value; empty maps add no bytes.
  EXPECT_EQ(Hex(Marshal(NewStateSnapshot(AppliedChange()))), "08 01");
}

TEST(StateSnapshot, EntriesComeOutInKeyByteOrder) {
  // "B" < "a" < "ab" < "b" < "é" (c3 a9) by bytes.
  const std::vector<std::string> keys = {"b", "B", "a", "ab", "\xc3\xa9"};
  // The two snapshots get the same entries in opposite key order, and with the two maps filled in
  // the opposite sequence, so equal bytes can only come from sorting at encoding time.
  StateSnapshot forward, backward;
  forward.set_format_version(1);
  backward.set_format_version(1);
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    (*forward.mutable_raw())[*it] = AnyOf("t", "");
    (*forward.mutable_descriptions())[*it].set_key(*it);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    (*backward.mutable_descriptions())[*it].set_key(*it);
    (*backward.mutable_raw())[*it] = AnyOf("t", "");
  }
  std::string bytes = Marshal(forward);
  EXPECT_EQ(bytes, Marshal(backward));
  // Each raw entry: key (0a len key), value (12 03 0a 01 74); each
  // description entry: key, value (12 len 0a len key).
  EXPECT_EQ(Hex(bytes),
            "08 01 "
            "12 08 0a 01 42 12 03 0a 01 74 "
            "12 08 0a 01 61 12 03 0a 01 74 "
            "12 09 0a 02 61 62 12 03 0a 01 74 "
            "12 08 0a 01 62 12 03 0a 01 74 "
            "12 09 0a 02 c3 a9 12 03 0a 01 74 "
            "1a 08 0a 01 42 12 03 0a 01 42 "
            "1a 08 0a 01 61 12 03 0a 01 61 "
            "1a 0a 0a 02 61 62 12 04 0a 02 61 62 "
            "1a 08 0a 01 62 12 03 0a 01 62 "
            "1a 0a 0a 02 c3 a9 12 04 0a 02 c3 a9");
}

// Map entries write key and value even when both are empty, unlike ordinary proto3 fields. The
// entry is 4 bytes long: 0a 00 for the key, 12 00 for the value. The map is filled directly
// because NewStateSnapshot would skip the empty key.
TEST(StateSnapshot, EmptyKeyAndValueOfAnEntryAreStillWritten) {
  StateSnapshot s;
  s.set_format_version(1);
  (*s.mutable_raw())[""] = google::protobuf::Any();
  EXPECT_EQ(Hex(Marshal(s)), "08 01 12 04 0a 00 12 00");
}

TEST(StateSnapshot, BuiltFromAMergedChange) {
  AppliedChange change;
  // Without a value the field stays unset, which has_value() tells apart from a value that is
  // present but empty.
  auto raw = [&](std::string key, std::optional<std::string> value) {
    auto* r = change.add_raw();
    r->set_key(std::move(key));
    if (value) *r->mutable_value() = AnyOf("t", *value);
  };
  raw("", "skipped: no key");
  raw("gone", "first");
  raw("gone", std::nullopt);  // no value: no entry
  raw("kept", "v");
  auto* ri = change.add_descriptions();
  ri->set_key("res");
  ri->mutable_resource_instance()->set_resource_type("t");
  auto* moved = change.add_descriptions();
  moved->set_key("old");
  // Calling the mutable accessor is enough to select this kind; the message inside stays empty.
  moved->mutable_moved();
  auto* deleted = change.add_descriptions();
  deleted->set_key("del");
  deleted->mutable_deleted();
  auto* bare = change.add_descriptions();
  bare->set_key("bare");  // no kind at all: kept
  change.add_descriptions()->mutable_output_value();  // empty key: skipped

  StateSnapshot s = NewStateSnapshot(change);
  EXPECT_EQ(s.format_version(), 1);
  std::set<std::string> raw_keys, desc_keys;
  for (const auto& [k, v] : s.raw()) raw_keys.insert(k);
  for (const auto& [k, v] : s.descriptions()) desc_keys.insert(k);
  EXPECT_EQ(raw_keys, (std::set<std::string>{"kept"}));
  // "old" and "del" are missing because their kinds erase the key, even though nothing was stored
  // under it before.
  EXPECT_EQ(desc_keys, (std::set<std::string>{"bare", "res"}));
  EXPECT_EQ(s.raw().at("kept").value(), "v");
  // The description is kept whole, its key included.
  EXPECT_EQ(s.descriptions().at("res").key(), "res");
  EXPECT_EQ(s.descriptions().at("res").resource_instance().resource_type(), "t");
}

TEST(StateSnapshot, UnknownFieldsAreKeptAfterKnownOnes) {
  // A description carrying field 99 (varint 5), which this schema lacks,
  // before its known key.
  AppliedChange::ChangeDescription d;
  // The tag of field 99 is 99 * 8 + 0 = 792, written as the varint 98 06, and 05 is its value. The
  // key follows as 0a 01 6b. In the output the two swap places: the description's 6 bytes begin
  // with the key and end with 98 06 05.
  ASSERT_TRUE(d.ParseFromString(std::string("\x98\x06\x05\x0a\x01k", 6)));
  StateSnapshot s;
  s.set_format_version(1);
  (*s.mutable_descriptions())["k"] = d;
  EXPECT_EQ(Hex(Marshal(s)), "08 01 1a 0b 0a 01 6b 12 06 0a 01 6b 98 06 05");
}

TEST(StateSnapshot, TruncatedBytesAreAnError) {
  StateSnapshot s;
  s.set_format_version(1);
  (*s.mutable_raw())["k"] = AnyOf("t", "v");
  std::string bytes = Marshal(s);  // 08 01 | 12 0b 0a 01 6b 12 06 0a 01 74 12 01 76
  // The cut positions below hold only for this exact layout: 2 bytes of version, 2 of entry header
  // and 11 of entry.
  ASSERT_EQ(bytes.size(), 15u);
  for (size_t n = 0; n < bytes.size(); n++) {
    auto r = UnmarshalStateSnapshot(std::string_view(bytes).substr(0, n));
    // Cutting after the version (n == 2) or before anything leaves a valid
    // shorter message; every other cut falls inside a field.
    if (n == 0 || n == 2) {
      EXPECT_TRUE(r.ok()) << n;
    } else {
      EXPECT_FALSE(r.ok()) << n;
    }
  }
  auto back = UnmarshalStateSnapshot(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->raw().at("k").value(), "v");
}

// protoc reads an artifact back with the schema alone.
TEST(StateSnapshot, ProtocDecodesTheArtifact) {
  namespace fs = std::filesystem;
  // The macro comes from the build and names the directory that holds state_snapshot.proto.
  const fs::path stacks_dir = ZV_STACKS_PROTO_DIR;
  const fs::path zorvath1_dir = stacks_dir.parent_path();
  StateSnapshot s;
  s.set_format_version(1);
  (*s.mutable_raw())["component.a"] = AnyOf("type.example/x", "\x01\x02");
  auto& d = (*s.mutable_descriptions())["component.a"];
  d.set_key("component.a");
  d.mutable_component_instance()->set_component_addr("component.a");

  std::string dir_tmpl = (std::filesystem::temp_directory_path() / "zvsnapshotXXXXXX").string();
  // mkdtemp replaces the X's in place, so the path is copied to dir only after this call.
  ASSERT_NE(mkdtemp(dir_tmpl.data()), nullptr);
  const fs::path dir = dir_tmpl;
  const fs::path artifact = dir / "state.zvstackstate";
  {
    // The inner block closes the file, and so flushes it, before protoc opens it.
    std::ofstream out(artifact, std::ios::binary);
    out << Marshal(s);
  }
  // Standard error is merged into the output so that protoc's own message appears when a check
  // below fails.
  std::string cmd = std::string(ZV_PROTOC) + " --decode=zorvath1.stacks.StateSnapshot -I '" + stacks_dir.string() + "' -I '" +
                    zorvath1_dir.string() + "' state_snapshot.proto < '" + artifact.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose waits for protoc and returns its status. The directory is removed before the status is
  // checked, because a failing ASSERT leaves the test at once.
  int rc = pclose(p);
  fs::remove_all(dir);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("format_version: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("type_url: \"type.example/x\""), std::string::npos) << out;
  EXPECT_NE(out.find("component_addr: \"component.a\""), std::string::npos) << out;
}

}  // namespace
}  // namespace zorvath1::stacks
