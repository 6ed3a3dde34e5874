/*
 * Runs the version-1 reading over in-memory directories, both directly through
 * loadModuleLegacyVEXL and through LoadModuleFromFilesystem, which picks between it and the
 * current syntax. A problem in what a file declares yields no module at all, while a failed
 * listing, read or parse yields the part gathered so far with one error; either way the loader
 * keeps the current reading. When the fallback succeeds, its module is returned without
 * diagnostics. The key unwrapping and the position conversion are also called on their own with
 * small inputs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lib/vexl1/parse.h"
#include "lib/zvconfig/load.h"

namespace zvconfig {
namespace {

// A file only the version-1 syntax reads: the current syntax refuses two
// arguments on one line, so the directory goes to the fallback.
constexpr const char* kLegacyOnly = "variable \"legacy\" { default = 1 description = \"x\" }\n";

// The fallback fails on each of these directories, so the current syntax's
// reading stands, with its diagnostics.
TEST(Version1, WhereTheFallbackFailsTheCurrentReadingIsKept) {
  // fallbackError is compared with the whole Summary, so the positions inside it depend on the
  // exact spacing of the source texts.
  struct tc {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* fallbackError;
  };
  // Block positions are those of the first label, not of the keyword: in the module case the label
  // starts at column 8 and the list at column 23, hence "1:8" and "1:23". The octal escape \400 is
  // 256, more than one byte holds, so unquoting fails. The repeated resource is written once with
  // quoted and once with bare labels, and both give the key a_b.c. In the JSON case
  // required_providers may sit among the item's keys, which zorvath() wraps back into a body
  // before decoding.
  for (const auto& c : std::vector<tc>{
           {"required_providers in zorvath",
            {{"main.zv", kLegacyOnly}, {"versions.zv", "zorvath { required_providers { aws = \"1.0\" } }\n"}},
            "zorvath.required_providers must not exist"},
           {"required_providers in JSON",
            {{"main.zv", kLegacyOnly}, {"v.zv.json", R"({"zorvath": {"required_providers": {"aws": {"source": "x"}}}})"}},
            "zorvath.required_providers must not exist"},
           {"a variable twice",
            {{"main.zv", kLegacyOnly}, {"override.zv", "variable \"legacy\" { default = 2 }\n"}},
            "duplicate variable block for \"legacy\""},
           {"an output twice",
            {{"main.zv", kLegacyOnly}, {"a.zv", "output \"o\" {}\n"}, {"a_override.zv", "output \"o\" {}\n"}},
            "duplicate output block for \"o\""},
           {"a resource twice",
            {{"main.zv", kLegacyOnly}, {"r.zv", "resource \"a_b\" \"c\" {}\n"}, {"override.zv", "resource a_b c {}\n"}},
            "duplicate resource block for \"a_b.c\""},
           {"a label that does not unquote",
            {{"main.zv", "variable \"\\400\" { default = 1 description = \"x\" }\n"}},
            "invalid variable block at 1:10: unquote \"\\400\" err: invalid syntax"},
           {"a resource label that does not unquote",
            {{"main.zv", kLegacyOnly}, {"r.zv", "resource \"a\" \"\\400\" {}\n"}},
            "invalid resource block at 1:10: unquote \"\\400\" err: invalid syntax"},
           {"a body that does not decode",
            {{"main.zv", kLegacyOnly}, {"m.zv", "module \"m\" { source = [\"x\"] }\n"}},
            "module block at 1:8: At 1:23: root.Source: unknown type for string *ast.ListType"},
           {"a resource with one label", {{"main.zv", kLegacyOnly}, {"r.zv", "resource \"a\" {}\n"}},
            "resource block at 1:10 has wrong label count"},
       }) {
    MemFS fs;
    for (const auto& [name, src] : c.files) fs.AddFile(std::string("mod/") + name, src);

    // All these files parse, so the error comes from fileReader::read, and that path returns
    // nullopt instead of a partly filled module.
    auto [legacy, legacyDiags] = loadModuleLegacyVEXL(fs, "mod");
    EXPECT_FALSE(legacy.has_value()) << c.name;
    ASSERT_EQ(legacyDiags.size(), 1u) << c.name;
    EXPECT_EQ(legacyDiags[0].Summary, c.fallbackError) << c.name;
    EXPECT_EQ(legacyDiags[0].Severity, DiagSeverity::Error);

    auto current = loadModule(fs, "mod");
    auto [mod, diags] = LoadModuleFromFilesystem(fs, "mod");
    EXPECT_TRUE(diags.HasErrors()) << c.name;
    EXPECT_EQ(diags.size(), diagnosticsVEXL(current.second).size()) << c.name;
    // The current reading with the final pass: what the call gave.
    Module want = current.first;
    // A resource implies a requirement on its provider even when none is written. try_emplace adds
    // an empty entry for a new name and leaves the constraints of an existing one untouched.
    for (const auto* rs : {&want.ManagedResources, &want.DataResources}) {
      for (const auto& [_, r] : *rs) want.RequiredProviders.try_emplace(r.Provider.Name);
    }
    // The diagnostics are taken from the result itself, so the comparison below turns on the other
    // facts; their number was already checked against the current reading.
    want.Diagnostics = diags;
    EXPECT_EQ(MarshalModule(mod), MarshalModule(want)) << c.name;
  }
}

TEST(Version1, ReadAndParseFailuresGiveThePartModule) {
  MemFS fs;
  fs.AddFile("mod/a.zv", kLegacyOnly);
  fs.AddFile("mod/b.zv", "variable \"b\" {}\n");
  // The file stays in the listing and only reading it fails, so the loop has already stored a.zv's
  // variable in the module when it stops.
  fs.FailReadFile("mod/b.zv");
  auto [mod, diags] = loadModuleLegacyVEXL(fs, "mod");
  ASSERT_TRUE(mod.has_value());
  EXPECT_EQ(mod->Variables.count("legacy"), 1u);  // a.zv was read before b.zv failed
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_THAT(diags[0].Summary, ::testing::StartsWith("Error reading mod/b.zv: "));

  MemFS bad;
  bad.AddFile("mod/a.zv", kLegacyOnly);
  bad.AddFile("mod/b.zv", "variable \"b\" { default = [1, 2 }\n");
  bad.AddFile("mod/c.zv", "variable \"c\" {}\n");
  auto [partial, parseDiags] = loadModuleLegacyVEXL(bad, "mod");
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->Variables.count("legacy"), 1u);
  EXPECT_EQ(partial->Variables.count("c"), 0u);  // nothing after the failure is read
  ASSERT_EQ(parseDiags.size(), 1u);
  EXPECT_THAT(parseDiags[0].Summary, ::testing::StartsWith("Error parsing mod/b.zv: At 2:1: "));

  // LoadModuleFromFilesystem drops both: the current reading stands.
  auto [kept, keptDiags] = LoadModuleFromFilesystem(bad, "mod");
  EXPECT_TRUE(keptDiags.HasErrors());
  // The current syntax carries on after a broken file, so c.zv is present here although the
  // fallback never got to it.
  EXPECT_EQ(kept.Variables.count("c"), 1u);

  // The module is created before the directory is listed, so a failed listing still returns a
  // value, with nothing read into it.
  MemFS unlisted;
  unlisted.FailReadDir("mod");
  auto [none, dirDiags] = loadModuleLegacyVEXL(unlisted, "mod");
  ASSERT_TRUE(none.has_value());
  ASSERT_EQ(dirDiags.size(), 1u);
  EXPECT_EQ(dirDiags[0].Summary, "Failed to read directory");
}

TEST(Version1, JSONFlatteningIsUndoneDownToTheLabels) {
  auto file = vexl1::Parse(R"({"resource": {"a_b": {"c": {"d": {"e": {"f": 1}}}}}})");
  ASSERT_TRUE(file.ok());
  auto root = std::static_pointer_cast<vexl1::ast::ObjectList>((*file)->Node);
  auto item = root->Filter({"resource"})->Items.at(0);
  // Filter has removed the "resource" keyword. The object holding f stays as the item's value,
  // because f's own value is not an object.
  ASSERT_EQ(item->Keys.size(), 4u);  // a_b c d e: flattened
  // Keys are peeled from the back: the first pass wraps { f = 1 } under e, the second wraps that
  // under d, and the loop ends with a_b and c left. Peeling from the front would reverse the
  // nesting.
  unwrapLegacyVEXLObjectKeysFromJSON(*item, 2);
  ASSERT_EQ(item->Keys.size(), 2u);
  // The keys after the labels are nested objects again: d { e { f = 1 } }.
  const vexl1::ast::Node* val = item->Val.get();
  for (const char* key : {"d", "e"}) {
    const auto* obj = vexl1::ast::as<vexl1::ast::ObjectType>(val);
    ASSERT_NE(obj, nullptr) << key;
    ASSERT_EQ(obj->List->Items.size(), 1u) << key;
    ASSERT_EQ(obj->List->Items[0]->Keys.size(), 1u) << key;
    EXPECT_EQ(obj->List->Items[0]->Keys[0]->Token.Text, std::string("\"") + key + "\"");
    val = obj->List->Items[0]->Val.get();
  }
  const auto* last = vexl1::ast::as<vexl1::ast::ObjectType>(val);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->List->Items[0]->Keys[0]->Token.Text, "\"f\"");

  // Three labels in native syntax are a real mistake rather than flattening. Leaving them alone
  // lets readBlock see 3 keys where 2 are expected and report the wrong label count.
  auto native = vexl1::Parse("resource \"a\" \"b\" \"c\" {}");
  ASSERT_TRUE(native.ok());
  auto nitem = std::static_pointer_cast<vexl1::ast::ObjectList>((*native)->Node)->Filter({"resource"})->Items.at(0);
  unwrapLegacyVEXLObjectKeysFromJSON(*nitem, 2);
  EXPECT_EQ(nitem->Keys.size(), 3u);  // only the JSON form is unwrapped
}

TEST(Version1, SourcePositions) {
  // Only the line survives the conversion: of 10, 3 and 4 the result keeps 3. The path passed in
  // fills the empty file name.
  EXPECT_EQ(sourcePosLegacyVEXL(vexl1::token::Pos{"", 10, 3, 4}, "mod/main.zv"), (SourcePos{"mod/main.zv", 3}));
  EXPECT_EQ(sourcePosLegacyVEXL(vexl1::token::Pos{}, "mod/a.zv.json"), (SourcePos{"mod/a.zv.json", 0}));
  // A file name already in the position wins over the path argument.
  EXPECT_EQ(sourcePosLegacyVEXL(vexl1::token::Pos{"other.zv", 0, 2, 1}, "mod/main.zv"), (SourcePos{"other.zv", 2}));
}

TEST(Version1, DefaultsKeepIntegersAndMergeObjects) {
  MemFS fs;
  // Two arguments on one line in "a" send the whole directory to the fallback, which is also what
  // lets "b" repeat its default.
  fs.AddFile("main.zv", "variable \"a\" { default = 7 type = \"number\" }\n"
                        "variable \"b\" {\n  default = { x = 1 }\n  default = { y = [2.5] }\n}\n");
  auto [mod, diags] = LoadModuleFromFilesystem(fs, ".");
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(mod.Variables["a"].Default, Value{int64_t{7}});
  EXPECT_EQ(mod.Variables["a"].Type, "number");
  // The two defaults arrive as a list of two maps, {x: 1} and {y: [2.5]}, which version1Default
  // folds into one. The keys differ here; with equal keys the later entry would win.
  EXPECT_EQ(mod.Variables["b"].Default,
            (Value{Value::Map{{"x", Value{int64_t{1}}}, {"y", Value{Value::List{Value{2.5}}}}}}));
  // Required is derived from the merged default being null, so a default given in pieces still
  // makes the variable optional.
  EXPECT_FALSE(mod.Variables["b"].Required);
}

}  // namespace
}  // namespace zvconfig

namespace zvconfig {
namespace {

// The parsers bound nesting, so the decoder's recursion is bounded too:
// the deepest trees they accept decode without exhausting the stack.
TEST(Version1, TheDeepestTreesDecode) {
  // Each source nests this many levels. Decoding and fromLegacy both recurse once or more per
  // level, so raising a parser's bound also raises the stack they need.
  constexpr int kDepth = 250;
  std::string lists(kDepth, '['), objects, json = R"({"variable": {"x": {"default": )";
  lists += std::string(kDepth, ']');
  for (int i = 0; i < kDepth; ++i) objects += "{ a = ";
  objects += "1" + std::string(kDepth, '}');
  for (int i = 0; i < kDepth; ++i) json += R"({"a": )";
  // The first kDepth braces close the "a" objects and the last three close x, variable and the
  // root. The words after them are not JSON, yet the load must still end without diagnostics.
  json += "1" + std::string(kDepth, '}') + "}}} and text";
  for (const auto& [name, src] : std::vector<std::pair<std::string, std::string>>{
           {"main.zv", "variable \"x\" { default = " + lists + " description = \"d\" }\n"},
           {"main.zv", "variable \"x\" { default = " + objects + " description = \"d\" }\n"},
           {"main.zv.json", json},
       }) {
    MemFS fs;
    fs.AddFile(name, src);
    auto [mod, diags] = LoadModuleFromFilesystem(fs, ".");
    EXPECT_TRUE(diags.empty()) << src.substr(0, 40) << ": " << (diags.empty() ? "" : diags[0].Summary);
    // Without this check a default lost on the way would pass, since a variable with no default
    // also loads without diagnostics.
    EXPECT_FALSE(mod.Variables["x"].Default.IsNull());
  }
}

}  // namespace
}  // namespace zvconfig
