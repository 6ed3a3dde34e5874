/*
 * Checks the decoding of state documents into addresses and diagnostics, chiefly through
 * decodeStateResourceInstances, with parseStateModuleAddress and vexlQuotedString also called
 * directly. Small JSON texts go in, and the resulting order, address parts and messages are
 * compared, many of them word for word, so a changed wording fails here just as a changed result
 * does. Damaged, very deep and duplicate-laden documents are covered too. The tests share helper
 * functions but no state, so they can run in any order.
 */
#include "internal/migrate/translatestate/mapping_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"

namespace translatestate {
namespace {

using testutil::AllSourceless;
using testutil::Summaries;
using testutil::Texts;
using Strings = std::vector<std::string>;

// A state with one managed resource aws_instance.web of the given module
// and one instance with the given "index_key" text (none when empty).
std::string oneInstance(const std::string& module, const std::string& indexKey) {
  // The key text is pasted in as raw JSON, so a case can pass any kind of value. Empty text gives
  // an instance without the member, which differs from one whose key is null.
  std::string instance = indexKey.empty() ? "{}" : R"({"index_key": )" + indexKey + "}";
  // The module is pasted between quotes without escaping, so an address holding quotes would have
  // to arrive already escaped for JSON.
  return R"({"version": 4, "resources": [{"module": ")" + module +
         R"(", "mode": "managed", "type": "aws_instance", "name": "web", "instances": [)" + instance + "]}]}";
}

// Keeps the order of the input, so comparing the result with a list checks the sorting as well.
std::vector<std::string> addresses(const std::vector<stateResourceInstance>& instances) {
  std::vector<std::string> out;
  for (const auto& i : instances) out.push_back(i.SourceAddress);
  return out;
}

// The resources and index keys are written out of order to show the sorting, and the nested
// outputs, tags and provider are there to be walked past without a trace in the result.
TEST(DecodeState, InstancesCarryTheirModulePathsKeysAndSortedAddresses) {
  // The backslashes survive the raw literal and are JSON escapes, so the decoded module reads
  // module.network.module.subnets["a"].
  const std::string state = R"({
  "version": 4,
  "serial": 3,
  "outputs": {"x": {"value": [1, 2, {"deep": true}]}},
  "resources": [
    {"module": "module.network.module.subnets[\"a\"]", "mode": "managed", "type": "aws_subnet", "name": "this",
     "provider": "provider[\"registry/aws\"]",
     "instances": [{"index_key": 1, "attributes": {"id": "s-1", "tags": {"a": "b"}}},
                   {"index_key": 0, "attributes": {"id": "s-0"}}]},
    {"mode": "data", "type": "aws_ami", "name": "base", "instances": [{"attributes": {}}]},
    {"module": "", "mode": "managed", "type": "aws_instance", "name": "web", "instances": [{}]}
  ]
})";
  auto [instances, diags] = decodeStateResourceInstances("state.zvstate", state);
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  // In byte order "aws_" comes before "data." and "data." before "module.", and this[0] before
  // this[1] although the file lists key 1 first.
  EXPECT_EQ(addresses(instances), (Strings{"aws_instance.web", "data.aws_ami.base",
                                           "module.network.module.subnets[\"a\"].aws_subnet.this[0]",
                                           "module.network.module.subnets[\"a\"].aws_subnet.this[1]"}));
  // Third after sorting, hence the instance with key 0, which is the second one in the file.
  const auto& sub = instances[2];
  EXPECT_EQ(sub.ModuleNames, (Strings{"network", "subnets"}));
  EXPECT_EQ(sub.RawModuleSteps, (Strings{"module.network", "module.subnets[\"a\"]"}));
  EXPECT_EQ(sub.ResourceKey, "aws_subnet.this");
  EXPECT_EQ(sub.InstanceSuffix, "[0]");
  EXPECT_EQ(instances[1].ResourceKey, "data.aws_ami.base");
  // This resource has an empty "module" and the data resource has none; both lie in the root
  // module.
  EXPECT_TRUE(instances[0].ModuleNames.empty());
}

// Runs each key through a whole document, so that the number kinds are those the JSON parser
// really reports, not hand-built stateIndexKey values.
TEST(DecodeState, InstanceKeys) {
  struct Case {
    std::string json;
    std::string suffix;  // when the key is taken
    std::string error;   // the detail otherwise
  };
  // The 64-bit limits are tried at both ends: 9223372036854775807 and -9223372036854775808 are
  // taken, while 9223372036854775808 and 9.3e18 are refused. Refused floats appear in their
  // shortest form, so 1e300 is expected as 1e+300. The last case shows that a captured object
  // loses its blanks but keeps its members, nested values and their order.
  const Case cases[] = {
      {"", "", ""},
      {"null", "", ""},
      {"0", "[0]", ""},
      {"2.0", "[2]", ""},
      {"-1", "[-1]", ""},
      {"9223372036854775807", "[9223372036854775807]", ""},
      {"-9223372036854775808", "[-9223372036854775808]", ""},
      {R"("a")", R"(["a"])", ""},
      {R"("say \"hi\"")", R"(["say \"hi\""])", ""},
      {R"("${x} %{y}")", R"(["$${x} %%{y}"])", ""},
      {R"("tab\there")", R"(["tab\there"])", ""},
      {"\"e\\u0301\"", "[\"\xc3\xa9\"]", ""},  // normalised to NFC
      {"1.5", "", "Zorvath state instance key 1.5 is not an integer or string."},
      {"1e300", "", "Zorvath state instance key 1e+300 is not an integer or string."},
      {"9223372036854775808", "", "Zorvath state instance key 9223372036854775808 is not an integer or string."},
      {"9.3e18", "", "Zorvath state instance key 9.3e+18 is not an integer or string."},
      {"true", "", "Zorvath state instance key true has unsupported type bool."},
      {"{}", "", "Zorvath state instance key {} has unsupported type object."},
      {"[]", "", "Zorvath state instance key [] has unsupported type array."},
      {R"({"a": [1, "x", null], "b": {}})", "",
       R"(Zorvath state instance key {"a":[1,"x",null],"b":{}} has unsupported type object.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto [instances, diags] = decodeStateResourceInstances("s.zvstate", oneInstance("", c.json));
    // An empty error marks the cases that succeed; an empty suffix cannot serve for that, as it is
    // also the right result for a missing or null key.
    if (c.error.empty()) {
      EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
      // Stops the test here on a wrong count, because the next lines read the first element.
      ASSERT_EQ(instances.size(), 1u);
      EXPECT_EQ(instances[0].InstanceSuffix, c.suffix);
      EXPECT_EQ(instances[0].SourceAddress, "aws_instance.web" + c.suffix);
    } else {
      EXPECT_TRUE(instances.empty());
      // Comparing the whole list also proves that a refused key is reported just once.
      EXPECT_EQ(Texts(diags), (Strings{"E: Unsupported Zorvath state instance key: " + c.error}));
      EXPECT_TRUE(AllSourceless(diags));
    }
  }
}

TEST(DecodeState, ModuleAddresses) {
  // The common start of most expected texts; the quoted address and the reason follow it.
  const std::string invalid = "E: Invalid Zorvath state module address: Zorvath state module address ";
  struct Case {
    std::string address;
    Strings names, steps;
    std::string error;  // a prefix of the one diagnostic's text
  };
  // Prefixes suffice where the end of a message belongs to the traversal parser or repeats what
  // another case covers. The step errors come in two sorts: a missing name, as in "module", and a
  // missing separator, as in "module.a.b".
  const Case cases[] = {
      {"", {}, {}, ""},
      {"module.a[0].module.b", {"a", "b"}, {"module.a[0]", "module.b"}, ""},
      {"module.a[\"k\"]", {"a"}, {"module.a[\"k\"]"}, ""},
      {"module.a[7]", {"a"}, {"module.a[7]"}, ""},
      {"data.x", {}, {}, invalid + "\"data.x\" does not begin with a module traversal."},
      {"module", {}, {}, invalid + "\"module\" has an unexpected traversal step where a module name was required."},
      {"module.a.b", {}, {}, invalid + "\"module.a.b\" has an unexpected traversal step where a nested module separator"},
      {"module.a[0][1]", {}, {}, invalid + "\"module.a[0][1]\" has an unexpected traversal step where a nested module separator"},
      {"module.a.module", {}, {}, invalid + "\"module.a.module\" has an unexpected traversal step where a module name was required."},
      {"module.a[0", {}, {}, invalid + "\"module.a[0\" is not a valid absolute traversal: zorvath.zvstate:1,"},
      {"module.a[1.5]", {}, {}, "E: Unsupported Zorvath state module instance key: Zorvath state module instance key "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto got = parseStateModuleAddress(c.address);
    // Failing cases expect empty lists. That matters for "module.a.b", where the step a has
    // already been gathered when the error is met.
    EXPECT_EQ(got.ModuleNames, c.names);
    EXPECT_EQ(got.RawSteps, c.steps);
    if (c.error.empty()) {
      EXPECT_TRUE(got.Diags.empty()) << testing::PrintToString(Texts(got.Diags));
    } else {
      // The count is asserted before the first text is read.
      ASSERT_EQ(got.Diags.size(), 1u);
      EXPECT_TRUE(Texts(got.Diags)[0].starts_with(c.error)) << Texts(got.Diags)[0];
      EXPECT_TRUE(AllSourceless(got.Diags));
    }
  }
  // The whole message for a fractional key, checked apart because the number is worded by
  // DebugString, which the test calls itself rather than fixing its form.
  EXPECT_EQ(Texts(parseStateModuleAddress("module.a[1.5]").Diags),
            (Strings{"E: Unsupported Zorvath state module instance key: Zorvath state module instance key " +
                     dynval::NumberFloatVal(1.5).DebugString() + " is not an integer."}));
}

// Puts an error at each of the three levels, mode, module address and index key, into one document
// with good entries, to show how far each error reaches.
TEST(DecodeState, ResourceProblemsSkipOnlyTheirResourceAndAreAllReported) {
  const std::string state = R"({"resources": [
    {"mode": "other", "type": "t", "name": "n", "instances": [{}]},
    {"module": "data.x", "mode": "managed", "type": "t", "name": "m", "instances": [{}]},
    {"mode": "managed", "type": "t", "name": "k", "instances": [{"index_key": 1.5}, {"index_key": 3}, {"index_key": true}]},
    {"mode": "managed", "type": "t", "name": "ok", "instances": [{}]}
  ]})";
  auto [instances, diags] = decodeStateResourceInstances("s", state);
  // A bad mode or module loses the whole resource, while for k just the keys 1.5 and true are lost
  // and 3 stays.
  EXPECT_EQ(addresses(instances), (Strings{"t.k[3]", "t.ok"}));
  // Diagnostics keep file order and are not sorted like the instances. The last two come from the
  // two bad keys of resource k.
  EXPECT_EQ(Summaries(diags), (Strings{"Unsupported Zorvath state resource mode", "Invalid Zorvath state module address",
                                       "Unsupported Zorvath state instance key",
                                       "Unsupported Zorvath state instance key"}));
  EXPECT_EQ(Texts(diags)[0],
            "E: Unsupported Zorvath state resource mode: Zorvath state resource \"t\".\"n\" uses mode \"other\", but "
            "translate-state currently supports only managed and data resources.");
}

// A missing, null or empty list is no error at either level. The resource cases carry a valid
// mode, since one without it would bring a diagnostic even with no instances.
TEST(DecodeState, NoResourcesIsNoInstancesAndNoDiagnostics) {
  for (const char* state : {R"({"version": 4})", R"({"version": 4, "resources": null})",
                            R"({"version": 4, "resources": []})", R"({"resources": [{"mode": "managed",
                              "type": "t", "name": "n", "instances": null}]})",
                            // An instance that is null is no instance.
                            R"({"resources": [{"mode": "managed", "type": "t", "name": "n", "instances": [null]}]})"}) {
    auto [instances, diags] = decodeStateResourceInstances("s", state);
    EXPECT_TRUE(instances.empty()) << state;
    EXPECT_TRUE(diags.empty()) << state << testing::PrintToString(Texts(diags));
  }
}

// If null elements counted as instances without a key, the bare address t.n would turn up in the
// list.
TEST(DecodeState, ANullInstanceBesideRealOnesAddsNothing) {
  auto [instances, diags] = decodeStateResourceInstances(
      "s", R"({"resources": [{"mode": "managed", "type": "t", "name": "n",
               "instances": [null, {"index_key": 1}, null, {"index_key": 0}]}]})");
  EXPECT_TRUE(diags.empty()) << testing::PrintToString(Texts(diags));
  // Hides the helper function of the same name for the rest of this test.
  std::vector<std::string> addresses;
  for (const auto& i : instances) addresses.push_back(i.SourceAddress);
  EXPECT_EQ(addresses, (Strings{"t.n[0]", "t.n[1]"}));
}

// Covers broken syntax, wrong types in the kept places and very deep nesting; each failing
// document must give exactly one diagnostic and no instances.
TEST(DecodeState, BadBytesAreOneParseError) {
  // The 100000 levels would exhaust the call stack of a reader that recursed per level. Here they
  // sit under a member that is skipped, and in the next document under "index_key", where they are
  // captured.
  std::string deep = R"({"resources": [], "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string deepKey = oneInstance("", std::string(100000, '[') + std::string(100000, ']'));
  // The first bracket already makes the document a top-level array, so this one is refused for its
  // type before its missing ends matter.
  std::string deepOpen = std::string(100000, '[');
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Syntax errors and type errors stand side by side, since both end in the same summary. The
  // cases with text after a complete document depend on strict parsing, and the invalid UTF-8 is
  // tried both in a skipped value and in a kept field.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", R"({"resources": [{"mode": "man)"},
      {"trailing text", R"({"resources": []} x)"},
      {"second document", R"({"resources": []} {})"},
      {"resources an object", R"({"resources": {}})"},
      {"resources a string", R"({"resources": "x"})"},
      {"resources a number", R"({"resources": 1})"},
      {"resource a number", R"({"resources": [1]})"},
      {"mode a number", R"({"resources": [{"mode": 1}]})"},
      {"module an object", R"({"resources": [{"module": {}}]})"},
      {"instances an object", R"({"resources": [{"instances": {}}]})"},
      {"instance a string", R"({"resources": [{"instances": ["x"]}]})"},
      {"top level array", "[]"},
      {"top level string", "\"x\""},
      {"invalid UTF-8", "{\"resources\": [], \"x\": \"\xff\xfe\"}"},
      {"invalid UTF-8 in a kept field", "{\"resources\": [{\"type\": \"\xc3\x28\"}]}"},
      {"deeply nested open", deepOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [instances, diags] = decodeStateResourceInstances("/tmp/s.zvstate", c.bytes);
    EXPECT_TRUE(instances.empty());
    // Asserted, not just expected, because the checks below read the first diagnostic.
    ASSERT_EQ(Summaries(diags), (Strings{"Failed to parse Zorvath state file"}));
    EXPECT_TRUE(diags[0]->Detail().starts_with("Failed to parse Zorvath state file \"/tmp/s.zvstate\": "))
        << diags[0]->Detail();
    // The compared string is the message with no reason in it, so a longer detail proves that a
    // reason was given.
    EXPECT_GT(diags[0]->Detail().size(), std::string("Failed to parse Zorvath state file \"/tmp/s.zvstate\": .").size());
    EXPECT_TRUE(AllSourceless(diags));
  }
  // One style of text, the JSON reader's, never a piece of the file.
  struct Worded {
    const char* bytes;
    const char* why;
  };
  // The first three are syntax errors and take the words of the second JSON reader; the other
  // three are type errors worded by the handler. The syntax cases hold string values ahead of the
  // error, and the exact comparison below would fail if any of them were quoted back.
  for (const auto& w : {Worded{R"({"resources": [{"type": "secret-value", tru)",
                               "invalid character 't' looking for beginning of object key string"},
                        Worded{R"({"resources": [{"type": "secret-value")", "unexpected end of JSON input"},
                        Worded{R"({"password": "hunter2" x})", "invalid character 'x' after object key:value pair"},
                        Worded{R"({"resources": {}})", "cannot decode an object into \"resources\""},
                        Worded{R"({"resources": [true]})", "cannot decode a boolean into a resource"},
                        Worded{R"({"resources": [{"instances": ["x"]}]})", "cannot decode a string into an instance"}}) {
    auto [none, diags] = decodeStateResourceInstances("/tmp/s.zvstate", w.bytes);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Detail(), std::string("Failed to parse Zorvath state file \"/tmp/s.zvstate\": ") + w.why + ".");
  }
  // Deep nesting that is valid JSON is only walked past.
  auto ok = decodeStateResourceInstances("s", deep);
  EXPECT_TRUE(ok.second.empty()) << testing::PrintToString(Texts(ok.second));
  auto key = decodeStateResourceInstances("s", deepKey);
  // The document parses and the key is captured whole, then refused for being an array. The
  // summary is compared alone, as the detail would repeat all 200000 brackets.
  EXPECT_EQ(Summaries(key.second), (Strings{"Unsupported Zorvath state instance key"}));
}

// Duplicates are tried at three levels at once: the list of resources, a kept field, and the index
// key of an instance.
TEST(DecodeState, LaterDuplicateKeysReplaceEarlierOnes) {
  const std::string state = R"({"resources": [{"mode": "managed", "type": "t", "name": "n",
    "instances": [{"index_key": 1}]}],
    "resources": [{"mode": "managed", "type": "t", "name": "m", "name": "z",
      "instances": [{"index_key": 1, "index_key": "k"}]}]})";
  auto [instances, diags] = decodeStateResourceInstances("s", state);
  EXPECT_TRUE(diags.empty());
  // One address settles all three: t.n from the first list is gone, the name z has replaced m, and
  // the key "k" has replaced 1.
  EXPECT_EQ(addresses(instances), (Strings{"t.z[\"k\"]"}));
}

TEST(QuotedString, UsesTheWritersEscapes) {
  EXPECT_EQ(vexlQuotedString("a"), "\"a\"");
  // The input holds one backslash and one newline, and the literal must spell each as a
  // two-character escape.
  EXPECT_EQ(vexlQuotedString("back\\slash\nline"), "\"back\\\\slash\\nline\"");
  // The letter e with a combining acute accent, U+0301, comes out as the single character U+00E9.
  EXPECT_EQ(vexlQuotedString("e\xcc\x81"), "\"\xc3\xa9\"");
}

}  // namespace
}  // namespace translatestate
