/*
 * Runs the artifact writer on real files in a directory made for each test, and checks the summary
 * built from the same sample change. The tests cover permissions, refusal to overwrite, missing
 * input, a write that fails midway, and equal bytes for reordered input. Most of them start from
 * sampleChange(), so its counts reappear as expected numbers further down, and changing it means
 * changing those too.
 */
#include "internal/migrate/translatestate/write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/migrate/translatestate/result.h"
#include "internal/migrate/translatestate/translatestate_test_util.h"
#include "lib/zve/jsonapi/plain.h"
#include "platform/io/io.h"
#include "platform/json/json.h"

namespace translatestate {
namespace {

namespace fs = std::filesystem;
namespace stacks = zorvath1::stacks;

using testutil::ModeOf;
using testutil::ScopedUmask;

// The order is whatever the directory iteration gives, so callers with more than one entry have to
// sort.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

stacks::AppliedChange::ChangeDescription writtenResource(const std::string& key, const std::string& type,
                                                  const std::string& provider) {
  stacks::AppliedChange::ChangeDescription d;
  d.set_key(key);
  d.mutable_resource_instance()->set_resource_type(type);
  d.mutable_resource_instance()->set_provider_addr(provider);
  return d;
}

// A change of two raw entries and resource instances of types a (twice)
// and b, one component instance, and the entries the snapshot drops.
stacks::AppliedChange sampleChange() {
  stacks::AppliedChange c;
  auto* raw = c.add_raw();
  raw->set_key("RSRCone");
  raw->mutable_value()->set_type_url("t/x");
  raw->mutable_value()->set_value("1");
  raw = c.add_raw();
  raw->set_key("RSRCtwo");
  raw->mutable_value()->set_type_url("t/x");
  raw->mutable_value()->set_value("2");
  c.add_raw()->set_key("RSRCgone");  // no value: never written
  *c.add_descriptions() = writtenResource("r1", "a", "p/one");
  *c.add_descriptions() = writtenResource("r2", "a", "p/one");
  *c.add_descriptions() = writtenResource("r3", "b", "");
  auto* comp = c.add_descriptions();
  comp->set_key("c1");
  comp->mutable_component_instance()->set_component_instance_addr("component.app");
  // The moved entry is one of the dropped ones: five descriptions go in, and four are expected in
  // the snapshot.
  auto* moved = c.add_descriptions();
  moved->set_key("m1");
  moved->mutable_moved();
  return c;
}

std::unique_ptr<stacks::StateSnapshot> snapshotOf(const stacks::AppliedChange& c) { return buildStateSnapshot(&c); }

using Artifact = testutil::TreeTest;

TEST_F(Artifact, WritesANewPrivateFileBelowNewDirectories) {
  // Two masks show that the file mode doesn't depend on the mask, while directory modes do.
  for (mode_t mask : {mode_t(022), mode_t(077)}) {
    ScopedUmask m(mask);
    const std::string dir = path(mask == 022 ? "a022" : "a077");
    const std::string out = dir + "/deep/er/out.zvstackstate";
    auto snapshot = snapshotOf(sampleChange());
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(WriteArtifact(out, snapshot.get()).ok());
    EXPECT_EQ(ModeOf(out), 0600u);
    // Mask 022 takes nothing from 0755, so the exact mode can be checked. Mask 077 would cut it to
    // 0700, so directories aren't compared there.
    if (mask == 022) {
      EXPECT_EQ(ModeOf(dir + "/deep"), 0755u);
      EXPECT_EQ(ModeOf(dir + "/deep/er"), 0755u);
    }
    EXPECT_EQ(names(dir + "/deep/er"), std::vector<std::string>{"out.zvstackstate"});  // no temporary file left

    // Reads the file back through the decoder, so what is checked is the stored content and not
    // the snapshot in memory.
    auto back = stacks::UnmarshalStateSnapshot(io::ReadFile(out).value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->format_version(), 1);
    EXPECT_EQ(back->raw_size(), 2);
    EXPECT_EQ(back->raw().count("RSRCgone"), 0u);
    EXPECT_EQ(back->descriptions_size(), 4);
    EXPECT_EQ(back->descriptions().count("m1"), 0u);
  }
}

TEST_F(Artifact, NeverReplacesAFile) {
  file("out", "precious");
  // A link to a missing target: a check that followed links would find nothing there and go on to
  // write.
  link("dangling", path("nowhere"));
  auto snapshot = snapshotOf(sampleChange());
  for (const char* name : {"out", "dangling"}) {
    auto err = WriteArtifact(path(name), snapshot.get());
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Text(), "refusing to overwrite existing file " + path(name));
  }
  EXPECT_EQ(io::ReadFile(path("out")).value(), "precious");
  // Nothing may have been created through the link either.
  EXPECT_FALSE(fs::exists(path("nowhere")));
  std::vector<std::string> left = names(root_);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling", "out"}));
}

TEST_F(Artifact, NothingToWrite) {
  EXPECT_EQ(buildStateSnapshot(nullptr), nullptr);
  EXPECT_EQ(WriteArtifact(path("out"), nullptr).Text(), "no translated stack state was produced");
  EXPECT_EQ(marshalStateSnapshot(nullptr).error().Text(), "no translated stack state was produced");
  EXPECT_FALSE(fs::exists(path("out")));

  // A change without entries is the format version alone.
  auto empty = snapshotOf(stacks::AppliedChange());
  // In protobuf encoding 0x08 is the tag of field 1 as a varint (1 << 3 | 0), and 0x01 is its
  // value.
  EXPECT_EQ(marshalStateSnapshot(empty.get()).value(), std::string("\x08\x01", 2));
}

TEST_F(Artifact, AFailedWriteLeavesNoFile) {
  const std::string dir = path("limited");
  ASSERT_TRUE(fs::create_directory(dir));
  auto snapshot = snapshotOf(sampleChange());
  // The limit is set in a child process because it holds for the whole process, and a lowered hard
  // limit can't be raised again without privilege.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child writes under a file size limit of 8 bytes: the write fails
    // with EFBIG instead of a signal.
    ::signal(SIGXFSZ, SIG_IGN);
    // Sets soft and hard limit alike. Eight bytes are fewer than the encoded sample needs, as its
    // two kept raw keys alone have 14.
    struct rlimit lim {8, 8};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The exit code carries the result to the parent: 0 for the expected write error, 10 if the
    // write succeeded, 11 for another error. _exit skips exit handlers and destructors, so the
    // child doesn't run the test framework's cleanup or remove the parent's tree.
    auto err = WriteArtifact(dir + "/out", snapshot.get());
    ::_exit(err.ok() ? 10 : err.Text().starts_with("failed to write translated stack state artifact " + dir + "/out: ")
                             ? 0
                             : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Checked before the exit code, which means nothing if a signal ended the child.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // An empty listing rules out a leftover temporary file as well as the final name.
  EXPECT_TRUE(names(dir).empty());
}

TEST_F(Artifact, EqualSnapshotsGiveEqualBytes) {
  stacks::AppliedChange forward = sampleChange();
  stacks::AppliedChange backward;
  // Adds the same entries in reverse order. As their keys differ, the order of arrival is the sole
  // difference between the two changes and must not show in the bytes.
  for (int i = forward.raw_size() - 1; i >= 0; --i) *backward.add_raw() = forward.raw(i);
  for (int i = forward.descriptions_size() - 1; i >= 0; --i) *backward.add_descriptions() = forward.descriptions(i);
  // The temporary unique_ptr lives until the end of the full expression, so the raw pointer stays
  // valid throughout the call.
  ASSERT_TRUE(WriteArtifact(path("one"), buildStateSnapshot(&forward).get()).ok());
  ASSERT_TRUE(WriteArtifact(path("two"), buildStateSnapshot(&backward).get()).ok());
  EXPECT_EQ(io::ReadFile(path("one")).value(), io::ReadFile(path("two")).value());
}

TEST(Summary, CountsAndSortedNames) {
  Result r{"/abs/out", snapshotOf(sampleChange())};
  StateSummary s = r.StateSummary();
  EXPECT_EQ(s.OutputPath, "/abs/out");
  EXPECT_EQ(s.FormatVersion, 1);
  EXPECT_EQ(s.RawEntryCount, 2);
  EXPECT_EQ(s.ComponentInstanceCount, 1);
  // Counts instances, not types: r1 and r2 share type a and r3 has type b, which gives the counts
  // 2 and 1 in the encoded text below.
  EXPECT_EQ(s.ResourceInstanceCount, 3);
  EXPECT_EQ(s.OutputValueCount, 0);
  // The provider list holds p/one once although two resources name it, and the empty provider of
  // r3 adds no entry. With no outputs, the output_names key is left out.
  auto encoded = json::Marshal(jsonapi::ToJSON(s).value()).value();
  EXPECT_EQ(encoded,
            R"({"output_path":"/abs/out","format_version":1,"raw_entry_count":2,"component_instance_count":1,)"
            R"("resource_instance_count":3,"output_value_count":0,"component_instance_addrs":["component.app"],)"
            R"("resource_types":[{"type":"a","count":2},{"type":"b","count":1}],"provider_addresses":["p/one"]})");

  // A result without a snapshot still gives a summary: the path is kept, the numbers are zero and
  // the empty lists vanish from the encoding.
  Result none{"/abs/none", nullptr};
  EXPECT_EQ(json::Marshal(jsonapi::ToJSON(none.StateSummary()).value()).value(),
            R"({"output_path":"/abs/none","format_version":0,"raw_entry_count":0,"component_instance_count":0,)"
            R"("resource_instance_count":0,"output_value_count":0})");
}

}  // namespace
}  // namespace translatestate
