// The engine schema as it is registered, and the bytes its messages take on
// the wire.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakeengine/fakeengine.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/packages/packages.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/state_snapshot.pb.h"

namespace {

namespace pb = google::protobuf;
namespace dep = zorvath1::dependencies;
namespace pkg = zorvath1::packages;
namespace stk = zorvath1::stacks;

// Renders each byte as two lowercase hex digits with one space between bytes and none at the ends,
// the layout used by the expected strings in WireTable. The three bytes of field 1 holding "c"
// come out as "0a 01 63"; empty input gives an empty string.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that byte ff shifts to 15. Where plain char is signed it
  // would be -1, and c >> 4 would index before the start of the table.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Makes sure every generated file is linked in and registered.
const pb::DescriptorPool* Pool() {
  (void)zorvath1::Diagnostic::descriptor();
  (void)dep::OpenSourceBundle::descriptor();
  (void)pkg::FetchModulePackage::descriptor();
  (void)stk::OpenStackConfiguration::descriptor();
  (void)stk::StateSnapshot::descriptor();
  return pb::DescriptorPool::generated_pool();
}

// Looks files up under bare names without a directory, although their headers are included by full
// path. The import lists use the same bare names, so moving a file to a path-qualified name
// changes both its own entry and the entries of the files importing it.
TEST(Schema, FilesAreRegisteredByTheirNames) {
  struct FileCase {
    std::string name, package;
    std::vector<std::string> imports;
  };
  const std::vector<FileCase> files = {
      {"zorvath1.proto", "zorvath1", {}},
      {"dependencies.proto", "zorvath1.dependencies", {"zorvath1.proto"}},
      {"packages.proto", "zorvath1.packages", {"zorvath1.proto"}},
      {"stacks.proto", "zorvath1.stacks", {"google/protobuf/any.proto", "zorvath1.proto"}},
      {"state_snapshot.proto", "zorvath1.stacks", {"google/protobuf/any.proto", "stacks.proto"}},
  };
  for (const auto& fc : files) {
    SCOPED_TRACE(fc.name);
    const pb::FileDescriptor* f = Pool()->FindFileByName(fc.name);
    // A missing file ends the whole test here, because the checks below read through f.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->package(), fc.package);
    EXPECT_EQ(f->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
    // Imports are collected in declaration order and compared as whole vectors, so a missing,
    // extra or reordered import fails.
    std::vector<std::string> imports;
    for (int i = 0; i < f->dependency_count(); i++) imports.push_back(f->dependency(i)->name());
    EXPECT_EQ(imports, fc.imports);
    // An options message with nothing set serializes to zero bytes, so a single file-level option
    // in one of these files makes the size non-zero.
    EXPECT_EQ(f->options().ByteSizeLong(), 0u) << "no file sets options";
  }
}

TEST(Schema, ServicesAndMethodsInOrder) {
  struct MethodCase {
    std::string name, input, output;
    bool server_streaming = false;
  };
  struct ServiceCase {
    std::string file, name;
    std::vector<MethodCase> methods;
  };
  // Builds the case for an operation whose messages are nested types named Request and Response:
  // unary(d, "OpenSourceBundle") expects the input
  // "zorvath1.dependencies.OpenSourceBundle.Request". MigrateZorvathState is spelled out by hand
  // in the table because it streams Event messages instead.
  auto unary = [](std::string pkgname, std::string op) {
    return MethodCase{op, pkgname + "." + op + ".Request", pkgname + "." + op + ".Response", false};
  };
  const std::string d = "zorvath1.dependencies", p = "zorvath1.packages", s = "zorvath1.stacks";
  const std::vector<ServiceCase> services = {
      {"dependencies.proto",
       "zorvath1.dependencies.Dependencies",
       {unary(d, "OpenSourceBundle"), unary(d, "CloseSourceBundle"), unary(d, "OpenDependencyLockFile"),
        unary(d, "CloseDependencyLocks"), unary(d, "OpenProviderPluginCache"), unary(d, "CloseProviderPluginCache")}},
      {"packages.proto",
       "zorvath1.packages.Packages",
       {unary(p, "ProviderPackageVersions"), unary(p, "FetchProviderPackage"), unary(p, "ModulePackageVersions"),
        unary(p, "ModulePackageSourceAddr"), unary(p, "FetchModulePackage")}},
      {"stacks.proto",
       "zorvath1.stacks.Stacks",
       {unary(s, "OpenStackConfiguration"), unary(s, "CloseStackConfiguration"),
        unary(s, "ValidateStackConfiguration"), unary(s, "OpenZorvathState"), unary(s, "CloseZorvathState"),
        {"MigrateZorvathState", s + ".MigrateZorvathState.Request", s + ".MigrateZorvathState.Event", true}}},
  };
  for (const auto& sc : services) {
    SCOPED_TRACE(sc.name);
    const pb::ServiceDescriptor* svc = Pool()->FindServiceByName(sc.name);
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(svc->file()->name(), sc.file);
    // The counts must agree before the loop starts, since it indexes sc.methods by the service's
    // own method positions.
    ASSERT_EQ(svc->method_count(), static_cast<int>(sc.methods.size()));
    for (int i = 0; i < svc->method_count(); i++) {
      const pb::MethodDescriptor* m = svc->method(i);
      // Matching by position pins the declaration order too: a method inserted in the middle of a
      // service shifts the ones after it away from their cases.
      const MethodCase& want = sc.methods[i];
      EXPECT_EQ(m->name(), want.name);
      EXPECT_EQ(m->input_type()->full_name(), want.input);
      EXPECT_EQ(m->output_type()->full_name(), want.output);
      EXPECT_FALSE(m->client_streaming()) << want.name;
      EXPECT_EQ(m->server_streaming(), want.server_streaming) << want.name;
    }
  }
  // No file but the three service files declares a service.
  EXPECT_EQ(Pool()->FindFileByName("zorvath1.proto")->service_count(), 0);
  EXPECT_EQ(Pool()->FindFileByName("state_snapshot.proto")->service_count(), 0);
}

// Ties the fake engine's path constants to the registered services. The table is written by hand,
// with one entry for each of the 17 methods listed in the previous test, so a new method needs an
// entry in both.
TEST(Schema, FakeEngineMethodPathsMatchTheServices) {
  const std::vector<std::pair<std::string_view, std::string>> paths = {
      {fakeengine::kOpenSourceBundle, "zorvath1.dependencies.Dependencies.OpenSourceBundle"},
      {fakeengine::kCloseSourceBundle, "zorvath1.dependencies.Dependencies.CloseSourceBundle"},
      {fakeengine::kOpenDependencyLockFile, "zorvath1.dependencies.Dependencies.OpenDependencyLockFile"},
      {fakeengine::kCloseDependencyLocks, "zorvath1.dependencies.Dependencies.CloseDependencyLocks"},
      {fakeengine::kOpenProviderPluginCache, "zorvath1.dependencies.Dependencies.OpenProviderPluginCache"},
      {fakeengine::kCloseProviderPluginCache, "zorvath1.dependencies.Dependencies.CloseProviderPluginCache"},
      {fakeengine::kProviderPackageVersions, "zorvath1.packages.Packages.ProviderPackageVersions"},
      {fakeengine::kFetchProviderPackage, "zorvath1.packages.Packages.FetchProviderPackage"},
      {fakeengine::kModulePackageVersions, "zorvath1.packages.Packages.ModulePackageVersions"},
      {fakeengine::kModulePackageSourceAddr, "zorvath1.packages.Packages.ModulePackageSourceAddr"},
      {fakeengine::kFetchModulePackage, "zorvath1.packages.Packages.FetchModulePackage"},
      {fakeengine::kOpenStackConfiguration, "zorvath1.stacks.Stacks.OpenStackConfiguration"},
      {fakeengine::kCloseStackConfiguration, "zorvath1.stacks.Stacks.CloseStackConfiguration"},
      {fakeengine::kValidateStackConfiguration, "zorvath1.stacks.Stacks.ValidateStackConfiguration"},
      {fakeengine::kOpenZorvathState, "zorvath1.stacks.Stacks.OpenZorvathState"},
      {fakeengine::kCloseZorvathState, "zorvath1.stacks.Stacks.CloseZorvathState"},
      {fakeengine::kMigrateZorvathState, "zorvath1.stacks.Stacks.MigrateZorvathState"},
  };
  for (const auto& [path, full] : paths) {
    const pb::MethodDescriptor* m = Pool()->FindMethodByName(full);
    ASSERT_NE(m, nullptr) << full;
    // A gRPC path separates service and method with a slash, while the descriptor's full name uses
    // a dot. So "zorvath1.stacks.Stacks.OpenZorvathState" must correspond to
    // "/zorvath1.stacks.Stacks/OpenZorvathState".
    EXPECT_EQ(path, "/" + m->service()->full_name() + "/" + m->name());
  }
}

// Checks number to name through the _Name functions and name to number through _Parse.
TEST(Schema, EnumsKeepBothDirectionsOfTheirNames) {
  EXPECT_EQ(zorvath1::Diagnostic_Severity_Name(zorvath1::Diagnostic::INVALID), "INVALID");
  EXPECT_EQ(zorvath1::Diagnostic_Severity_Name(zorvath1::Diagnostic::ERROR), "ERROR");
  EXPECT_EQ(zorvath1::Diagnostic_Severity_Name(zorvath1::Diagnostic::WARNING), "WARNING");
  // Starts from another value, so the check for 2 holds only if the parse really wrote to mode.
  // The same 2 appears on the wire as "20 02" in the ResourceInstance case of WireTable.
  stk::ResourceMode mode = stk::UNKNOWN;
  ASSERT_TRUE(stk::ResourceMode_Parse("DATA", &mode));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(stk::PlanMode_Name(stk::REFRESH_ONLY), "REFRESH_ONLY");
  EXPECT_EQ(stk::ChangeType_Name(stk::FORGET), "FORGET");
  // The descriptor counts declared values only, without the sentinel values that generated C++
  // adds to proto3 enums. Declaring another change type therefore fails this line.
  EXPECT_EQ(stk::ChangeType_descriptor()->value_count(), 6);
}

// Messages built by hand against the bytes their field tables give.
TEST(Schema, WireTable) {
  // One serialized message and its expected hex. To read the hex, take each tag as field number *
  // 8 + wire type, where type 0 is a varint and type 2 is a length followed by that many bytes: 08
  // is field 1 as a varint, 0a is field 1 with a length, and 12 is field 2 with a length.
  struct WireCase {
    std::string name;
    std::string bytes;
    std::string want;
  };
  std::vector<WireCase> cases;
  // Serializes at once and keeps only the bytes, so a block may go on changing the same message
  // and add it again as a further case.
  auto add = [&](std::string name, const pb::Message& m, std::string want) {
    cases.push_back({std::move(name), m.SerializeAsString(), std::move(want)});
  };

  {
    dep::OpenProviderPluginCache::Request m;
    m.set_cache_dir("c");  // override_platform left empty: not on the wire
    add("OpenProviderPluginCache.Request", m, "0a 01 63");
  }
  {
    dep::OpenSourceBundle::Response m;
    // A plain varint carries the 64-bit two's complement seven bits at a time: nine bytes of ff
    // hold 63 one-bits and the last 01 holds the top bit. A zigzag (sint64) field would give one
    // byte instead, so this case pins the field type as well.
    m.set_source_bundle_handle(-1);
    add("handle -1 is a 10-byte varint", m, "08 ff ff ff ff ff ff ff ff ff 01");
  }
  {
    dep::OpenSourceBundle::Request m;
    m.set_local_path("b");
    add("OpenSourceBundle.Request", m, "0a 01 62");
  }
  {
    dep::OpenDependencyLockFile::Request m;
    m.set_source_bundle_handle(5);
    // The nested address is wrapped as "12 05": field 2, then the five bytes "0a 03 2e 2f 78" of
    // the inner message. Its unset versions string adds nothing.
    m.mutable_source_address()->set_source("./x");
    add("OpenDependencyLockFile.Request without versions", m, "08 05 12 05 0a 03 2e 2f 78");
  }
  {
    dep::OpenDependencyLockFile::Response m;
    m.set_dependency_locks_handle(3);
    m.add_diagnostics()->set_severity(zorvath1::Diagnostic::ERROR);
    add("OpenDependencyLockFile.Response", m, "08 03 12 02 08 01");
  }
  {
    dep::CloseDependencyLocks::Request m;
    // A proto3 scalar without presence is skipped at its default, so a receiver cannot tell handle
    // 0 from a handle that was never set.
    m.set_dependency_locks_handle(0);
    add("handle 0 is left off", m, "");
  }
  add("CloseSourceBundle.Response has no fields", dep::CloseSourceBundle::Response(), "");
  {
    zorvath1::SourceAddress m;
    m.set_source("s");
    m.set_versions("v");
    add("SourceAddress", m, "0a 01 73 12 01 76");
  }
  {
    zorvath1::Diagnostic m;
    m.set_severity(zorvath1::Diagnostic::WARNING);
    m.set_summary("s");
    m.set_detail("d");
    auto* subject = m.mutable_subject();
    subject->set_source_addr("a");
    // The three numbers differ so that swapped byte, line and column fields would show: they give
    // "08 01 10 02 18 03".
    subject->mutable_start()->set_byte(1);
    subject->mutable_start()->set_line(2);
    subject->mutable_start()->set_column(3);
    // Calling the mutable accessor is enough to mark a sub-message present, so the empty end
    // position still takes "1a 00". The subject's length 0d is 13: 3 bytes of address, 8 of start
    // and 2 of end.
    subject->mutable_end();
    m.mutable_context()->set_source_addr("c");
    add("Diagnostic", m, "08 02 12 01 73 1a 01 64 22 0d 0a 01 61 12 06 08 01 10 02 18 03 1a 00 2a 03 0a 01 63");
  }
  {
    zorvath1::ProviderPackage m;
    m.set_source_addr("s");
    m.set_version("v");
    m.add_hashes("h1");
    // A repeated string writes its tag again for each element, in the order added.
    m.add_hashes("h2");
    add("ProviderPackage", m, "0a 01 73 12 01 76 1a 02 68 31 1a 02 68 32");
  }
  {
    pkg::ProviderPackageVersions::Request m;
    m.set_source_addr("p");
    add("ProviderPackageVersions.Request", m, "0a 01 70");
  }
  {
    pkg::ProviderPackageVersions::Response m;
    m.add_versions("1.0");
    // An added element counts even when it has no content, which gives "12 00" where an empty list
    // would give nothing.
    m.add_diagnostics();
    add("ProviderPackageVersions.Response", m, "0a 03 31 2e 30 12 00");
  }
  {
    pkg::FetchProviderPackage::Request m;
    m.set_cache_dir("c");
    m.set_source_addr("s");
    m.set_version("v");
    m.add_platforms("p");
    add("FetchProviderPackage.Request without hashes", m, "0a 01 63 12 01 73 1a 01 76 22 01 70");
    // Continues with the message already recorded above; the hash appends field 5, "2a 01 68", and
    // leaves the earlier bytes as they were.
    m.add_hashes("h");
    add("FetchProviderPackage.Request with a hash", m, "0a 01 63 12 01 73 1a 01 76 22 01 70 2a 01 68");
  }
  {
    pkg::FetchProviderPackage::Response m;
    auto* r = m.add_results();
    r->mutable_provider()->set_source_addr("s");
    r->mutable_provider()->set_version("v");
    r->mutable_provider()->add_hashes("h");
    // Diagnostics occur at two levels. This one sits inside the result as its field 2, so the
    // result is 11 bytes of provider plus 5 of diagnostic, length 10 in hex; the one added next
    // belongs to the response itself.
    r->add_diagnostics()->set_summary("x");
    m.add_diagnostics()->set_severity(zorvath1::Diagnostic::ERROR);
    add("FetchProviderPackage.Response", m, "0a 10 0a 09 0a 01 73 12 01 76 1a 01 68 12 03 12 01 78 12 02 08 01");
  }
  {
    pkg::ModulePackageVersions::Request m;
    // The tag 12 is the point of this case: the address is field 2 here, but field 1 in
    // ProviderPackageVersions.Request.
    m.set_source_addr("hello");
    add("ModulePackageVersions.Request uses field 2", m, "12 05 68 65 6c 6c 6f");
  }
  {
    pkg::ModulePackageVersions::Response m;
    m.add_versions("2");
    add("ModulePackageVersions.Response", m, "0a 01 32");
  }
  {
    pkg::ModulePackageSourceAddr::Request m;
    m.set_source_addr("a");
    m.set_version("1");
    add("ModulePackageSourceAddr.Request", m, "0a 01 61 12 01 31");
  }
  {
    pkg::ModulePackageSourceAddr::Response m;
    m.set_url("u");
    m.add_diagnostics()->set_detail("d");
    add("ModulePackageSourceAddr.Response", m, "0a 01 75 12 03 1a 01 64");
  }
  {
    pkg::FetchModulePackage::Request m;
    m.set_cache_dir("c");
    m.set_url("git::u");
    add("FetchModulePackage.Request", m, "0a 01 63 12 06 67 69 74 3a 3a 75");
  }
  {
    pkg::FetchModulePackage::Response m;
    m.add_diagnostics()->set_severity(zorvath1::Diagnostic::ERROR);
    add("FetchModulePackage.Response diagnostics are field 1", m, "0a 02 08 01");
  }
  {
    stk::OpenStackConfiguration::Request m;
    m.set_source_bundle_handle(1);
    m.mutable_source_address()->set_source("./s");
    add("OpenStackConfiguration.Request", m, "08 01 12 05 0a 03 2e 2f 73");
  }
  {
    stk::OpenStackConfiguration::Response m;
    m.set_stack_config_handle(9);
    m.add_diagnostics();
    add("OpenStackConfiguration.Response", m, "08 09 12 00");
  }
  {
    stk::ValidateStackConfiguration::Request m;
    // Distinct values make an exchange of two handle fields visible, which equal ones would hide.
    m.set_stack_config_handle(1);
    m.set_dependency_locks_handle(2);
    m.set_provider_cache_handle(3);
    add("ValidateStackConfiguration.Request", m, "08 01 10 02 18 03");
  }
  {
    stk::ValidateStackConfiguration::Response m;
    m.add_diagnostics()->set_severity(zorvath1::Diagnostic::WARNING);
    add("ValidateStackConfiguration.Response diagnostics are field 1", m, "0a 02 08 02");
  }
  {
    stk::OpenZorvathState::Request m;
    m.set_raw("");
    add("OpenZorvathState.Request with an empty state keeps the one-of", m, "12 00");
    // Setting another member of the one-of clears raw, so the second case holds config_path alone
    // and no trailing "12 00".
    m.set_config_path("p");
    add("OpenZorvathState.Request config_path", m, "0a 01 70");
  }
  {
    stk::OpenZorvathState::Response m;
    m.set_state_handle(4);
    add("OpenZorvathState.Response", m, "08 04");
  }
  {
    stk::CloseZorvathState::Request m;
    m.set_state_handle(4);
    add("CloseZorvathState.Request", m, "08 04");
  }
  {
    stk::MigrateZorvathState::Request m;
    m.set_state_handle(1);
    m.set_config_handle(2);
    m.set_dependency_locks_handle(3);
    m.set_provider_cache_handle(4);
    m.mutable_simple();
    add("MigrateZorvathState.Request with empty maps carries field 5", m, "08 01 10 02 18 03 20 04 2a 00");
    (*m.mutable_simple()->mutable_resource_address_map())["a"] = "b";
    (*m.mutable_simple()->mutable_module_address_map())["m"] = "n";
    // A map travels as repeated entries with the key in field 1 and the value in field 2, so "a"
    // to "b" is "0a 01 61 12 01 62". Each map gets a single entry because the wire order of
    // several is not defined, and the expected bytes would not be stable. Two entries of 8 bytes
    // with their headers make the length 10 in hex.
    add("MigrateZorvathState.Request mapping", m,
        "08 01 10 02 18 03 20 04 2a 10 0a 06 0a 01 61 12 01 62 12 06 0a 01 6d 12 01 6e");
  }
  {
    stk::MigrateZorvathState::Event m;
    m.mutable_diagnostic();
    add("MigrateZorvathState.Event diagnostic", m, "0a 00");
    // Choosing applied_change drops the diagnostic set above, so only field 2 remains.
    m.mutable_applied_change();
    add("MigrateZorvathState.Event applied_change", m, "12 00");
  }
  {
    stk::AppliedChange m;
    auto* raw = m.add_raw();
    raw->set_key("k");
    // The raw value is an Any: type_url is field 1 and value is field 2, 6 bytes together. With
    // the key and the headers the raw entry comes to 0b, 11 bytes.
    raw->mutable_value()->set_type_url("t");
    raw->mutable_value()->set_value("v");
    m.add_descriptions()->set_key("d");
    add("AppliedChange", m, "0a 0b 0a 01 6b 12 06 0a 01 74 12 01 76 12 03 0a 01 64");
  }
  {
    stk::AppliedChange::ChangeDescription m;
    m.set_key("k");
    // Each accessor below replaces the member chosen before it while the key stays, so every case
    // shows one description tag after "0a 01 6b". The tags 12, 1a, 22, 2a and 32 are fields 2 to
    // 6.
    m.mutable_deleted();
    add("ChangeDescription deleted", m, "0a 01 6b 22 00");
    m.mutable_moved();
    add("ChangeDescription moved", m, "0a 01 6b 32 00");
    m.mutable_resource_instance();
    add("ChangeDescription resource_instance", m, "0a 01 6b 12 00");
    m.mutable_output_value();
    add("ChangeDescription output_value", m, "0a 01 6b 1a 00");
    m.mutable_component_instance();
    add("ChangeDescription component_instance", m, "0a 01 6b 2a 00");
  }
  {
    stk::AppliedChange::ResourceInstance m;
    m.mutable_addr()->set_component_instance_addr("c");
    m.mutable_addr()->set_resource_instance_addr("r");
    m.mutable_addr()->set_deposed_key("d");
    m.mutable_new_value()->set_msgpack("\x01");
    // A path is a list of steps, and each step sets one selector: attribute name in field 1,
    // string key in field 2, integer key in field 3. The steps take 5, 5 and 4 bytes, hence the
    // path length 0e.
    auto* path = m.mutable_new_value()->add_sensitive();
    path->add_steps()->set_attribute_name("a");
    path->add_steps()->set_element_key_string("b");
    path->add_steps()->set_element_key_int(0);  // a one-of member is written even when zero
    m.set_resource_mode(stk::DATA);
    m.set_resource_type("t");
    m.set_provider_addr("p");
    // Set last but written third, as "18 01", because the serializer goes by field number and not
    // by the order of the calls.
    m.set_interim(true);
    add("ResourceInstance, fields by number", m,
        "0a 09 0a 01 63 12 01 72 1a 01 64 "
        "12 13 0a 01 01 12 0e 0a 03 0a 01 61 0a 03 12 01 62 0a 02 18 00 "
        "18 01 20 02 2a 01 74 32 01 70");
  }
  {
    stk::AppliedChange::ComponentInstance m;
    m.set_component_addr("a");
    m.set_component_instance_addr("i");
    (*m.mutable_output_values())["o"];
    // Indexing the map above inserted "o" with an empty value, which is written as "12 00" inside
    // the entry. The instance address is field 1 and the component address field 3, so they come
    // out in the opposite order to the setters.
    add("ComponentInstance", m, "0a 01 69 12 05 0a 01 6f 12 00 1a 01 61");
  }
  {
    stk::AppliedChange::OutputValue m;
    m.set_name("n");
    m.mutable_new_value();
    add("OutputValue", m, "0a 01 6e 12 00");
  }

  // Comparing after all cases are built, with EXPECT, reports every mismatch in one run under its
  // case name.
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.want) << c.name;
}

TEST(Schema, ReservedDescriptionFieldIsNotAField) {
  const pb::Descriptor* d = stk::AppliedChange::ChangeDescription::descriptor();
  ASSERT_EQ(d->reserved_range_count(), 1);
  EXPECT_EQ(d->reserved_range(0)->start, 20000);
  // The end of a reserved range in a message descriptor is exclusive, so 20000 to 20001 reserves
  // the single number 20000.
  EXPECT_EQ(d->reserved_range(0)->end, 20001);
  // This count would also include the synthetic one-of that a proto3 optional field creates, so
  // adding such a field fails here too.
  EXPECT_EQ(d->oneof_decl_count(), 1);
  EXPECT_EQ(d->oneof_decl(0)->name(), "description");
  // The five members are the ones WireTable selects in turn for ChangeDescription.
  EXPECT_EQ(d->oneof_decl(0)->field_count(), 5);
}

}  // namespace
