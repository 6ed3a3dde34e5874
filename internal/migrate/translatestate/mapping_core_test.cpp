/*
 * Checks which component each state resource is given to and the exact address or error that
 * results. The helpers build module trees in memory and write state as JSON text, which then goes
 * through decodeStateResourceInstances, so names, steps and keys are split as they are for a real
 * state. No files are read. The table test calls chooseResourceTarget for one instance at a time,
 * and the tests around it cover whole mappings and the small path helpers.
 */
#include "internal/migrate/translatestate/mapping_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"

namespace translatestate {
namespace {

using testutil::AllSourceless;
using testutil::Summaries;
using testutil::Texts;
using Strings = std::vector<std::string>;

// A tree holding resources, with local children by name and mode.
struct treeSpec {
  Strings resources;
  // Each child is a call name, the mode of that call (single, count or for_each in these tests)
  // and the tree below it.
  std::vector<std::tuple<std::string, std::string, std::shared_ptr<moduleIdentityTree>>> children{};
  Strings remote{};
};
std::shared_ptr<moduleIdentityTree> tree(const treeSpec& spec) {
  auto t = std::make_shared<moduleIdentityTree>();
  t->Resources.insert(spec.resources.begin(), spec.resources.end());
  for (const auto& [name, mode, child] : spec.children) {
    t->LocalChildren[name] = child;
    // The mode is stored beside the child under the same name. It decides whether a step with an
    // instance key may lead into that child.
    t->ChildModuleCallModes[name] = mode;
  }
  // Every remote child gets the same source and no version, as only its name matters to these
  // tests.
  for (const auto& name : spec.remote) t->RemoteChildren[name] = remoteChildRef{"acme/x/aws", ""};
  return t;
}

stackComponentTarget target(std::string name, std::string path, moduleIdentityTreePtr t) {
  return stackComponentTarget{std::move(name), std::move(path), "./" + name, std::move(t)};
}

std::vector<stateResourceInstance> decode(const std::string& state) {
  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After
  // a failure the test goes on with whatever was decoded.
  auto [instances, diags] = decodeStateResourceInstances("s.zvstate", state);
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  return instances;
}

// indexKey is raw JSON: 0 gives a number and "\"k\"" a string, quotes included. Left empty, the
// instance has no index_key at all.
std::string resource(const std::string& module, const std::string& mode, const std::string& type,
                     const std::string& name, const std::string& indexKey = "") {
  std::string instance = indexKey.empty() ? "{}" : R"({"index_key": )" + indexKey + "}";
  std::string escaped;
  // Only quotes are escaped, which is enough for module keys such as module.subnets["a"] to stand
  // inside a JSON string.
  for (char c : module) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  return R"({"module": ")" + escaped + R"(", "mode": ")" + mode + R"(", "type": ")" + type + R"(", "name": ")" +
         name + R"(", "instances": [)" + instance + "]}";
}

std::string state(const Strings& resources) {
  std::string out = R"({"version": 4, "resources": [)";
  for (size_t i = 0; i < resources.size(); i++) out += (i > 0 ? "," : "") + resources[i];
  return out + "]}";
}

// app comes from the root module, so its empty path fits every instance. Its tree has no network
// child, however, which leaves net as the only owner of the subnet. The for_each key "a" lies
// below the component and stays in the new address, as does the index 0.
TEST(AddressMapping, TheWorkedExample) {
  auto net = tree({{}, {{"subnets", "for_each", tree({{"aws_subnet.this"}})}}});
  auto app = tree({{"aws_instance.web", "data.aws_ami.base"}});
  std::vector<stackComponentTarget> targets = {target("app", "", app), target("net", "module.network", net)};
  auto instances = decode(state({resource("module.network.module.subnets[\"a\"]", "managed", "aws_subnet", "this", "0"),
                                 resource("", "managed", "aws_instance", "web"),
                                 resource("", "data", "aws_ami", "base")}));
  auto [mapping, diags] = deriveAddressMappingFromInputs(targets, instances);
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  ASSERT_TRUE(mapping.has_value());
  EXPECT_EQ(mapping->ResourceAddressMap,
            (std::map<std::string, std::string>{
                {"module.network.module.subnets[\"a\"].aws_subnet.this[0]",
                 "component.net.module.subnets[\"a\"].aws_subnet.this[0]"},
                {"aws_instance.web", "component.app.aws_instance.web"},
                {"data.aws_ami.base", "component.app.data.aws_ami.base"}}));
  EXPECT_TRUE(mapping->ModuleAddressMap.empty());

  // Had the state said module.network[0], net would be blocked.
  auto counted = decode(state({resource("module.network[0].module.subnets[\"a\"]", "managed", "aws_subnet", "this", "0")}));
  auto [none, blocked] = deriveAddressMappingFromInputs(targets, counted);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(Texts(blocked),
            (Strings{"E: Unsupported component module instances: Resource "
                     "\"module.network[0].module.subnets[\\\"a\\\"].aws_subnet.this[0]\" is nested beneath counted or "
                     "for_each module instances that would need to be moved into component(s) net. Translate-state "
                     "cannot yet preserve those module instance keys when promoting modules into standalone "
                     "components."}));
}

TEST(AddressMapping, OwnershipDecisions) {
  // The trees are nested: inner is a child of networkCopy, which is a child of rootCopy. The same
  // resource can therefore be claimed at several levels.
  auto inner = tree({{"aws_vpc.main"}});
  auto networkCopy = tree({{"aws_vpc.edge"}, {{"inner", "single", inner}}});
  auto rootCopy = tree({{}, {{"network", "single", networkCopy}}});
  struct Case {
    const char* name;
    std::vector<stackComponentTarget> targets;
    std::string resource;
    // Just one of address and error is filled in each case. An empty error means that the instance
    // must be mapped.
    std::string address;  // when mapped
    std::string error;    // the one diagnostic's text otherwise
  };
  // In the case of one candidate against a blocked target, inner replaces both network and inner
  // and would lose the key "x", while other starts at the root and keeps it, so other wins. With y
  // and z both replacing those steps no candidate is left, and both are named. A keyed step into a
  // child called as single is not a block but no match at all. Below a remote call or in an opaque
  // tree, any deeper path is accepted.
  const Case cases[] = {
      {"two owners, names sorted",
       {target("root", "", rootCopy), target("Net", "module.network", networkCopy)},
       resource("module.network", "managed", "aws_vpc", "edge"),
       "",
       "E: Ambiguous resource ownership: Resource \"module.network.aws_vpc.edge\" could be assigned to multiple stack "
       "components: Net, root. Each translated resource must have exactly one qualified owner."},
      {"two components of one module",
       {target("b", "module.network", networkCopy), target("a", "module.network", networkCopy)},
       resource("module.network.module.inner", "managed", "aws_vpc", "main"),
       "",
       "E: Ambiguous resource ownership: Resource \"module.network.module.inner.aws_vpc.main\" could be assigned to "
       "multiple stack components: a, b. Each translated resource must have exactly one qualified owner."},
      {"one candidate beats a blocked target",
       {target("inner", "module.network.module.inner", inner), target("other", "", tree({{}, {{"network", "for_each",
                                                                 tree({{}, {{"inner", "single", inner}}})}}}))},
       resource("module.network[\"x\"].module.inner", "managed", "aws_vpc", "main"),
       "component.other.module.network[\"x\"].module.inner.aws_vpc.main",
       ""},
      {"blocked below a keyed module on the way down",
       {target("z", "module.network.module.inner", inner), target("y", "module.network.module.inner", inner)},
       resource("module.network[\"x\"].module.inner", "managed", "aws_vpc", "main"),
       "",
       "E: Unsupported component module instances: Resource "
       "\"module.network[\\\"x\\\"].module.inner.aws_vpc.main\" is nested beneath counted or for_each module "
       "instances that would need to be moved into component(s) y, z. Translate-state cannot yet preserve those "
       "module instance keys when promoting modules into standalone components."},
      {"counted child below the component keeps its key",
       {target("net", "module.network", tree({{}, {{"inner", "count", inner}}}))},
       resource("module.network.module.inner[2]", "managed", "aws_vpc", "main", "\"k\""),
       "component.net.module.inner[2].aws_vpc.main[\"k\"]",
       ""},
      {"a counted key where the child is single",
       {target("net", "module.network", networkCopy)},
       resource("module.network.module.inner[2]", "managed", "aws_vpc", "main"),
       "",
       "E: Unable to map resource into stack components: Resource \"module.network.module.inner[2].aws_vpc.main\" "
       "could not be assigned to any stack component."},
      {"below a remote call",
       {target("app", "", tree({{}, {}, {"ext"}}))},
       resource("module.ext.module.deep[0]", "data", "x", "y"),
       "component.app.module.ext.module.deep[0].data.x.y",
       ""},
      {"an opaque remote component",
       {target("vpc", "module.vpc", opaqueComponentTree())},
       resource("module.vpc.module.sub", "managed", "aws_vpc", "this", "1"),
       "component.vpc.module.sub.aws_vpc.this[1]",
       ""},
      {"a module outside every component",
       {target("net", "module.network", networkCopy)},
       resource("module.other", "managed", "aws_vpc", "edge"),
       "",
       "E: Unable to map resource into stack components: Resource \"module.other.aws_vpc.edge\" could not be assigned "
       "to any stack component."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto instances = decode(state({c.resource}));
    // The table holds one resource with one instance per case, and instances[0] is read next.
    ASSERT_EQ(instances.size(), 1u);
    auto [address, diags] = chooseResourceTarget(instances[0], c.targets);
    // The mapped branch also demands that there are no diagnostics, so a warning would fail it
    // too.
    if (c.error.empty()) {
      EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
      EXPECT_EQ(address, c.address);
    } else {
      EXPECT_EQ(Texts(diags), (Strings{c.error}));
      EXPECT_TRUE(AllSourceless(diags));
    }
  }
}

// The first instance can be mapped, but the other two fail: t.a is not in the tree and module.m is
// not one of its children. The good entry must not come back as a partial map.
TEST(AddressMapping, EveryUnmappableInstanceIsReportedAndNoMappingGiven) {
  std::vector<stackComponentTarget> targets = {target("app", "", tree({{"t.ok"}}))};
  auto instances = decode(state({resource("", "managed", "t", "ok"), resource("", "managed", "t", "a"),
                                 resource("module.m", "managed", "t", "b")}));
  auto [mapping, diags] = deriveAddressMappingFromInputs(targets, instances);
  EXPECT_FALSE(mapping.has_value());
  // Two errors are expected, one for each failed instance, which shows that the loop does not stop
  // at the first.
  EXPECT_EQ(Summaries(diags), (Strings{"Unable to map resource into stack components",
                                       "Unable to map resource into stack components"}));

  // A null resource list decodes to no instances. The result is then a map that is present but
  // empty, which callers can tell from the missing map of a failure.
  auto [empty, none] = deriveAddressMappingFromInputs(targets, decode(R"({"resources": null})"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(empty->ResourceAddressMap.empty());
  EXPECT_TRUE(empty->ModuleAddressMap.empty());
}

// An empty path means the root module and gives no names. A prefix must fit from the first name
// on, in order, and one longer than the path never fits.
TEST(AddressMapping, Pieces) {
  EXPECT_EQ(splitModulePath(""), Strings{});
  EXPECT_EQ(splitModulePath("module.a"), (Strings{"a"}));
  EXPECT_EQ(splitModulePath("module.network.module.subnets"), (Strings{"network", "subnets"}));
  EXPECT_TRUE(hasModuleNamePrefix({"a", "b"}, {}));
  EXPECT_TRUE(hasModuleNamePrefix({"a", "b"}, {"a"}));
  EXPECT_FALSE(hasModuleNamePrefix({"a"}, {"a", "b"}));
  EXPECT_FALSE(hasModuleNamePrefix({"b", "a"}, {"a"}));
  // The key is on the second step, so a count of 2 includes it and a count of 1 stops before it.
  EXPECT_TRUE(componentBoundaryHasModuleInstances({"module.a", "module.b[0]"}, 2));
  EXPECT_FALSE(componentBoundaryHasModuleInstances({"module.a", "module.b[0]"}, 1));
}

}  // namespace
}  // namespace translatestate
