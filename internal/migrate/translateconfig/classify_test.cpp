/*
 * Checks how manifest inputs are sorted against a module's declared variables, with inspections
 * and deployments built in memory. Small builders make the variables, inputs and deployments; a
 * table case runs through Classify, is flattened to prefixed text lines and compared with the
 * expected lines and warnings in exact order. Defaulted variables used by copied provider
 * configurations get a test of their own, because the flattened form leaves them out. The last
 * test covers the key sorting helper alone.
 */
#include "internal/migrate/translateconfig/classify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

#include "internal/migrate/translateconfig/translateconfig_test_util.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::Texts;

using Deployments = std::vector<std::shared_ptr<client::MigrateManifestDeployment>>;

// The defaults describe a required, plain variable without a type, so var("a") with no input must
// come out as unset.
Variable var(std::string name, bool hasDefault = false, bool sensitive = false, std::string type = "") {
  Variable v;
  v.Name = std::move(name);
  v.HasDefault = hasDefault;
  v.Sensitive = sensitive;
  v.Type = std::move(type);
  return v;
}

// A value of nullopt stands for an input whose value is null. Only the category "env" is set
// apart: the cases also pass "zorvath", "" and "other", and all three set their variable.
std::shared_ptr<client::MigrateManifestInput> in(std::string key, std::optional<std::string> value,
                                                 bool sensitive = false, std::string category = "zorvath",
                                                 bool vexl = false) {
  auto i = std::make_shared<client::MigrateManifestInput>();
  i->Key = std::move(key);
  i->Value = std::move(value);
  i->Sensitive = sensitive;
  i->Category = std::move(category);
  i->VEXL = vexl;
  return i;
}

// Null entries in the input list are passed on as they are, so a case can show that they are
// skipped.
std::shared_ptr<client::MigrateManifestDeployment> dep(std::string name,
                                                       std::vector<std::shared_ptr<client::MigrateManifestInput>> ins) {
  auto d = std::make_shared<client::MigrateManifestDeployment>();
  d->Name = std::move(name);
  d->Inputs = std::move(ins);
  return d;
}

// The classification as one line per list: "R: a(prod=1,dev=2)", "S: b", ...
std::vector<std::string> lines(const Classification& c) {
  // ProviderVariables is not rendered, so a test that cares about that list must look at it
  // directly.
  std::vector<std::string> out;
  for (const auto& r : c.Resolved) {
    std::string l = "R: " + r.Name + "(";
    for (size_t i = 0; i < r.DeploymentValues.size(); i++) {
      const auto& v = r.DeploymentValues[i];
      // A value that is expression source gets a trailing "!": prod with the expression a and dev
      // with the plain text b give "prod=a!,dev=b".
      l += (i > 0 ? "," : "") + v.DeploymentName + "=" + v.Value + (v.VEXL ? "!" : "");
    }
    // The type lets a case tell two declarations of one name apart: "R: v(a=1):number" shows that
    // the second v was taken.
    out.push_back(l + ")" + (r.Variable.Type.empty() ? "" : ":" + r.Variable.Type));
  }
  for (const auto& s : c.Sensitive) out.push_back("S: " + s.Name);
  for (const auto& e : c.EnvironmentOnly) out.push_back("E: " + e.Name);
  for (const auto& u : c.Undeclared) out.push_back("D: " + u.Name);
  for (const auto& u : c.Unset) out.push_back("U: " + u.Name + (u.Variable.Type.empty() ? "" : ":" + u.Variable.Type));
  return out;
}

// The deployments come from a function, so a run builds its own inputs and the shared table holds
// no shared pointers.
struct ClassifyCase {
  const char* name;
  std::vector<Variable> vars;
  std::function<Deployments()> deployments;
  std::vector<std::string> want;
  std::vector<std::string> warnings;
};

// GoogleTest finds this by argument lookup and prints the case name in failures in place of the
// struct's bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, Sorts) {
  const ClassifyCase& c = GetParam();
  Inspection insp;
  insp.Variables = c.vars;
  auto [cls, diags] = Classify(insp, c.deployments());
  // Both comparisons are of whole vectors, so an extra entry, a missing one or a wrong order fails
  // the case.
  EXPECT_EQ(lines(cls), c.want);
  EXPECT_EQ(Texts(diags), c.warnings);
}

const char* declaredSensitive =
    "W: Sensitivity mismatch: Variable \"k\" is declared sensitive in the root module but the manifest input is not "
    "marked sensitive. The generated configuration will treat it as sensitive.";
const char* markedSensitive =
    "W: Sensitivity mismatch: Variable \"m\" is marked sensitive in the manifest inputs but not in the variable "
    "declaration. Consider adding `sensitive = true` to the variable block.";

const ClassifyCase classifyCases[] = {
    {"NoDeploymentsLeaveEveryRequiredVariableUnset",
     {var("b"), var("a"), var("opt", true)},
     [] { return Deployments{}; },
     {"U: a", "U: b"},
     {}},
    {"ValuesOfTwoDeploymentsInManifestOrder",
     {var("region")},
     [] {
       // The null deployment between the two and the null input before region must vanish without
       // leaving a gap in the values.
       return Deployments{dep("prod", {in("region", "a", false, "zorvath", true)}), nullptr,
                          dep("dev", {nullptr, in("region", "b")})};
     },
     {"R: region(prod=a!,dev=b)"},
     {}},
    {"ANullValueStillResolvesItsVariable",
     {var("x")},
     [] { return Deployments{dep("prod", {in("x", std::nullopt, false, "")})}; },
     {"R: x()"},
     {}},
    {"TheFirstInputSeenDecidesSensitivity",
     {var("first"), var("later")},
     [] {
       // For "later", deployment a's plain input comes first, so b's mark raises no mismatch
       // warning. For "first", a's sensitive mark wins although its value is null.
       return Deployments{dep("a", {in("first", std::nullopt, true), in("later", "1")}),
                          dep("b", {in("first", "2"), in("later", "secret", true)})};
     },
     // first: sensitive though b holds it plainly; later: plain, b's sensitive value dropped.
     {"R: later(a=1)", "S: first"},
     {"W: Sensitivity mismatch: Variable \"first\" is marked sensitive in the manifest inputs but not in the variable "
      "declaration. Consider adding `sensitive = true` to the variable block."}},
    {"AnEnvironmentInputDoesNotSetAVariable",
     {var("TOKEN")},
     [] { return Deployments{dep("a", {in("TOKEN", "x", false, "env")})}; },
     {"E: TOKEN", "U: TOKEN"},
     {}},
    {"AKeyCanBeEnvInOneDeploymentAndAnInputInAnother",
     {var("k", true)},
     [] { return Deployments{dep("a", {in("k", "1", false, "env")}), dep("b", {in("k", "2", false, "other")})}; },
     {"R: k(b=2)", "E: k"},
     {}},
    {"BothSensitivityWarnings",
     {var("k", false, true), var("m"), var("both", false, true)},
     [] { return Deployments{dep("a", {in("m", std::nullopt, true), in("k", "1"), in("both", std::nullopt, true)})}; },
     {"S: both", "S: k", "S: m"},
     {declaredSensitive, markedSensitive}},
    {"AVariableWithADefaultAndNoInputIsInNoList",
     {var("opt", true), var("req")},
     [] { return Deployments{dep("a", {in("undeclared", "1")})}; },
     {"D: undeclared", "U: req"},
     {}},
    {"ARepeatedVariableCountsOnceAsItsLaterDeclaration",
     {var("v", false, false, "string"), var("v", false, false, "number"), var("w", false, false, "bool"),
      var("w", false, false, "any")},
     [] { return Deployments{dep("a", {in("v", "1")})}; },
     {"R: v(a=1):number", "U: w:any"},
     {}},
    {"EveryListInByteOrder",
     {var("b"), var("B"), var("a"), var("_")},
     [] {
       // Upper case letters come before "_" and lower case ones in bytes (B is 0x42, _ is 0x5F, a
       // is 0x61), so the unset B precedes _ and the undeclared Zz precedes zz.
       return Deployments{dep("d", {in("b", "1"), in("a", "1"), in("Z", "1", false, "env"), in("y", "1", false, "env"),
                                    in("zz", "1"), in("Zz", "1")})};
     },
     {"R: a(d=1)", "R: b(d=1)", "E: Z", "E: y", "D: Zz", "D: zz", "U: B", "U: _"},
     {}},
};

TEST(Classify, DefaultedVariablesTheCopiedProviderSettingsUseAreDeclaredToo) {
  Inspection insp;
  // Each variable stands for one outcome: need is required, region is set by an input, role_arn
  // and tags have defaults and are referenced, unused is referenced nowhere, and other_only just
  // by a provider that is not required.
  insp.Variables = {var("role_arn", true), var("tags", true, true), var("region", true), var("need"),
                    var("unused", true), var("other_only", true)};
  RequiredProvider aws;
  aws.Name = "aws";
  insp.RequiredProviders = {aws};
  ProviderConfig copied, notRequired;
  copied.Name = "aws";
  copied.VariableRefs = {"need", "region", "role_arn", "tags", "undeclared"};
  notRequired.Name = "google";  // gets no provider block in the stack
  notRequired.VariableRefs = {"other_only"};
  insp.ProviderConfigs = {copied, notRequired};
  // The list comes from the references alone, so "undeclared" appears although no variable has
  // that name; the names checked below show that Classify drops it.
  EXPECT_THAT(providerConfigVariables(insp), ElementsAre("need", "region", "role_arn", "tags", "undeclared"));
  // An input still resolves its variable; a required one stays unset; a
  // sensitive one with a default is declared like the others.
  auto [cls, diags] = Classify(insp, {dep("prod", {in("region", "eu")})});
  EXPECT_THAT(lines(cls), ElementsAre("R: region(prod=eu)", "U: need"));
  std::vector<std::string> names;
  for (const auto& p : cls.ProviderVariables) names.push_back(p.Name + (p.Variable.Sensitive ? "!" : ""));
  // region has an input and need has no default, so neither may show up a second time here.
  EXPECT_THAT(names, ElementsAre("role_arn", "tags!"));
  EXPECT_THAT(Texts(diags), IsEmpty());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyTable, ::testing::ValuesIn(classifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SortedMapKeys, ByteOrderWhateverTheMap) {
  // std::string compares bytes as unsigned, so the character that starts with 0xC3 sorts after the
  // ASCII letters even where char is signed. An unordered map has no order of its own, so the
  // result must come from the sort.
  std::unordered_map<std::string, int> m{{"b", 1}, {"\xC3\xA9", 1}, {"B", 1}, {"a", 1}};
  EXPECT_THAT(sortedMapKeys(m), ElementsAre("B", "a", "b", "\xC3\xA9"));
  EXPECT_THAT(sortedMapKeys(std::map<std::string, int>{}), IsEmpty());
}

}  // namespace
}  // namespace translateconfig
