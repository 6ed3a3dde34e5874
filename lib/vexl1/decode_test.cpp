/*
 * Checks the decoder from source text to filled records, with error texts compared word for word.
 * The records at the top declare the field types and tag options that the cases need; tree parses
 * a source, failure decodes one that must be refused and returns its message, and show turns a
 * generic value into text that a table can hold. Some cases build or pick tree nodes by hand to
 * reach states that a whole parsed source does not give. Targets keep what earlier decoding left
 * in them, so the tables make a new one for each row.
 */
#include "lib/vexl1/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/vexl1/parse.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "platform/text/format.h"

namespace vexl1 {

// Records the tests decode into.
struct Scalars {
  std::string S;
  int64_t I = 0;
  int32_t I32 = 0;
  double D = 0;
  float F = 0;
  bool B = false;
};
// An empty tag makes the declared name the key, in any letter case, so s in a source fills S.
VEXL1_RECORD(Scalars, VEXL1_FIELD(S, ""), VEXL1_FIELD(I, ""), VEXL1_FIELD(I32, ""), VEXL1_FIELD(D, ""),
             VEXL1_FIELD(F, ""), VEXL1_FIELD(B, ""));

struct Named {
  std::string Version;
  std::string Z;
  std::string A;
  std::vector<std::string> Fields;
};
// Z is declared before A, so the fields are read in the order Version, Z, A and a list that was
// not sorted would show.
VEXL1_RECORD(Named, VEXL1_FIELD(Version, "required_version"), VEXL1_FIELD(Z, ""), VEXL1_FIELD(A, ""),
             VEXL1_FIELD(Fields, ",decodedFields"));

struct Generic {
  Value V;
  std::vector<std::string> L;
  std::map<std::string, std::vector<std::string>> M;
  ast::NodePtr N;
};
// V and N both have kind Interface for the decoder, but V is filled with decoded values while N
// keeps the node.
VEXL1_RECORD(Generic, VEXL1_FIELD(V, ""), VEXL1_FIELD(L, ""), VEXL1_FIELD(M, ""), VEXL1_FIELD(N, ""));

struct Leaf {
  int64_t N = 0;
};
VEXL1_RECORD(Leaf, VEXL1_FIELD(N, ""));

struct Labelled {
  std::string Key;
  std::unique_ptr<Leaf> B;
};
// Key takes the first key of the item being decoded, so this record decodes from an item and fails
// on a bare list.
VEXL1_RECORD(Labelled, VEXL1_FIELD(Key, ",key"), VEXL1_FIELD(B, "b"));

struct Lists {
  std::vector<Labelled> Item;
  std::vector<std::unique_ptr<Labelled>> Ref;
  std::map<std::string, Leaf> ByName;
  std::map<std::string, std::map<std::string, Leaf>> Nested;
};
// The first two fields differ in holding the record directly or through a pointer, the two forms
// that expandObject looks for. The maps take blocks with one label and with two.
VEXL1_RECORD(Lists, VEXL1_FIELD(Item, "item"), VEXL1_FIELD(Ref, "ref"), VEXL1_FIELD(ByName, "by"),
             VEXL1_FIELD(Nested, "nested"));

struct Base {
  std::string A;
};
VEXL1_RECORD(Base, VEXL1_FIELD(A, ""));

// Squashed and Kept have the same type, so the key a can mean either, depending on where it
// stands. The initial texts of the last two fields show whether decoding has touched them.
struct Outer {
  Base Squashed;
  Base Kept;
  std::string C;
  std::string Skipped = "kept";
  std::string Unused = "untouched";
};
VEXL1_RECORD(Outer, VEXL1_EMBEDDED(Squashed, ",squash"), VEXL1_EMBEDDED(Kept, ""), VEXL1_FIELD(C, ""),
             VEXL1_FIELD(Skipped, "-"), VEXL1_FIELD(Unused, ",unusedKeys"));

struct BadEmbed {
  std::string Name;
};
// The embedded field is a string, and embedding is accepted for records alone.
VEXL1_RECORD(BadEmbed, VEXL1_EMBEDDED(Name, ""));

struct Refused {
  int8_t A = 0;
  uint16_t B = 0;
  std::array<int64_t, 2> C{};
  std::map<int32_t, std::string> D;
};
// The first three kinds have no case in decode; the map is refused for its int32 keys.
VEXL1_RECORD(Refused, VEXL1_FIELD(A, ""), VEXL1_FIELD(B, ""), VEXL1_FIELD(C, ""), VEXL1_FIELD(D, ""));

namespace {

// A generic value as text: maps {k:v}, lists [..], lists of maps maps[..],
// doubles with a "d" so that they never read as integers.
std::string show(const Value& v) {
  // std::visit compiles only if there is an overload for every alternative, so a new alternative
  // in Value needs one here.
  struct visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return text::Sprintf("%vd", d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    // Quoting keeps the string "1" apart from the integer 1.
    std::string operator()(const std::string& s) const { return text::Sprintf("%q", s); }
    std::string operator()(const Value::Map& m) const {
      // A length above 1 means that an entry follows the opening brace, so a comma is due. The
      // list of maps compares with 5, the length of "maps[".
      std::string out = "{";
      for (const auto& [k, e] : m) out += (out.size() > 1 ? "," : "") + k + ":" + show(e);
      return out + "}";
    }
    std::string operator()(const Value::List& l) const {
      std::string out = "[";
      for (const auto& e : l) out += (out.size() > 1 ? "," : "") + show(e);
      return out + "]";
    }
    std::string operator()(const Value::MapList& l) const {
      std::string out = "maps[";
      for (const auto& m : l) out += (out.size() > 5 ? "," : "") + show(Value{m});
      return out + "]";
    }
  };
  return std::visit(visitor{}, v.v);
}

// A source that does not parse is recorded as a test failure, and an empty list is returned so
// that the caller still has a node to decode.
ast::NodePtr tree(std::string_view src) {
  auto f = Parse(src);
  EXPECT_TRUE(f.ok()) << src << ": " << f.error().Text();
  return f.ok() ? ast::NodePtr(*f) : ast::NodePtr(std::make_shared<ast::ObjectList>());
}

template <class T>
std::string failure(std::string_view src, T& out) {
  // out belongs to the caller and keeps whatever was filled before the error. EXPECT is used
  // because ASSERT needs a function that returns void.
  auto err = DecodeObject(&out, tree(src));
  EXPECT_FALSE(err.ok()) << src;
  return err.Text();
}

TEST(Decode, Scalars) {
  Scalars s;
  // Each line pairs a field with a spelling that is not the plainest one where possible:
  // hexadecimal text into a string, a quoted number into an integer, a whole number into a double.
  ASSERT_TRUE(DecodeObject(&s, tree("s = 0x1F\ni = \"42\"\ni32 = -7\nd = 2\nf = 1.5\nb = true")).ok());
  EXPECT_EQ(s.S, "0x1F");  // a number keeps its text
  EXPECT_EQ(s.I, 42);      // a string of digits reads as a number
  EXPECT_EQ(s.I32, -7);
  EXPECT_EQ(s.D, 2.0);
  EXPECT_EQ(s.F, 1.5f);
  EXPECT_TRUE(s.B);

  Scalars h;
  // The first i has to decode as well, since an error there would end the call before the 3 is
  // reached.
  ASSERT_TRUE(DecodeObject(&h, tree("s = <<EOF\nline\nEOF\ni = \"0x10\"\ni = 3")).ok());
  EXPECT_EQ(h.S, "line\n");
  EXPECT_EQ(h.I, 3);  // the second one wins

  Scalars big;
  // A double too large for a float is stored as infinity, while integers out of range are errors.
  ASSERT_TRUE(DecodeObject(&big, tree("f = 1e300")).ok());
  EXPECT_EQ(big.F, std::numeric_limits<float>::infinity());
}

TEST(Decode, ScalarFailures) {
  struct tc {
    const char* src;
    const char* want;
  };
  // In "s = 1.5" the value starts at column 5, hence At 1:5. Of the two range errors, the twenty
  // nines are refused by ParseInt, while 4294967296 fits an int64 and is refused when it is stored
  // in the int32. The empty block prints "-" because its list has no item to take a position from.
  // The text "\400" parses as a token and fails later, when its value is taken.
  for (const auto& c : std::vector<tc>{
           {"s = 1.5", "At 1:5: root.S: unknown type for string *ast.LiteralType"},
           {"s = true", "At 1:5: root.S: unknown type for string *ast.LiteralType"},
           {"s = [\"a\"]", "At 1:5: root.S: unknown type for string *ast.ListType"},
           {"i = 1.5", "At 1:5: root.I: unknown type *ast.LiteralType"},
           {"i = \"abc\"", "parsing \"abc\": invalid syntax"},  // the number reader's error is plain
           {"i = 99999999999999999999", "parsing \"99999999999999999999\": value out of range"},
           {"i32 = 4294967296", "parsing \"4294967296\": value out of range"},
           {"d = \"1\"", "At 1:5: root.D: unknown type *ast.LiteralType"},
           {"d = 0x1F", "parsing \"0x1F\": invalid syntax"},
           {"b = 1", "At 1:5: root.B: unknown type *ast.LiteralType"},
           {"b { }", "At -: root.B: unknown type *ast.ObjectList"},
           // A token whose value fails ends the decoding with an error.
           {"s = \"\\400\"", "At 1:5: root.S: unquote \"\\400\" err: invalid syntax"},
           {"i = \"\\400\"", "At 1:5: root.I: unquote \"\\400\" err: invalid syntax"},
       }) {
    Scalars s;
    EXPECT_EQ(failure(c.src, s), c.want) << c.src;
  }
}

TEST(Decode, KeysMatchInAnyCaseAndDecodedFieldsAreSorted) {
  Named n;
  // other matches no field; that is no error, and the name does not appear in Fields.
  ASSERT_TRUE(DecodeObject(&n, tree("REQUIRED_Version = \"1\"\nz = \"z\"\nA = \"a\"\nother = 1")).ok());
  EXPECT_EQ(n.Version, "1");
  EXPECT_EQ(n.A, "a");
  EXPECT_THAT(n.Fields, ::testing::ElementsAre("A", "Version", "Z"));  // the declared names, sorted

  Named some;
  ASSERT_TRUE(DecodeObject(&some, tree("z = \"z\"")).ok());
  EXPECT_THAT(some.Fields, ::testing::ElementsAre("Z"));  // only fields that matched
}

TEST(Decode, GenericValues) {
  struct tc {
    const char* src;
    const char* want;
  };
  // Two rules explain the table: directly in a list an object is one map, under a field or a map
  // key it is a list with one map per item. For the last row, the items labelled x and y become
  // two maps, each with its label as key and the block's content below it.
  for (const auto& c : std::vector<tc>{
           // An object in a field: a list of one-entry maps, one per item.
           {"v = { a = 1\n b = \"x\" }", "maps[{a:1},{b:\"x\"}]"},
           {"v { a = 1 }", "maps[{a:1}]"},
           // A list of objects: a list of maps.
           {"v = [{ a = 1 }, { b = 2.5 }]", "[{a:1},{b:2.5d}]"},
           {"v = [1, \"two\", true, 0x10]", "[1,\"two\",true,16]"},
           {"v = [[1], []]", "[[1],[]]"},
           // Nested objects are lists of maps again, except directly in a list.
           {"v = { a = { b = 1 } }", "maps[{a:maps[{b:1}]}]"},
           {"v = [{ a = { b = 1 } }]", "[{a:maps[{b:1}]}]"},
           {"v = <<EOF\nx\nEOF\n", "\"x\\n\""},
           // Given twice: scalars are replaced, lists grow.
           {"v = \"a\"\nv = \"b\"", "\"b\""},
           {"v = [1]\nv = [2]", "[1,2]"},
           {"v { a = 1 }\nv { b = 2 }", "maps[{a:1},{b:2}]"},
           // Prefix matches: the labels become the maps' keys.
           {"v \"x\" { a = 1 }\nv \"y\" { a = 2 }", "maps[{x:maps[{a:1}]},{y:maps[{a:2}]}]"},
       }) {
    // Must be new for each row, since a value that already holds something is decoded as that
    // kind.
    Generic g;
    auto err = DecodeObject(&g, tree(c.src));
    ASSERT_TRUE(err.ok()) << c.src << ": " << err.Text();
    EXPECT_EQ(show(g.V), c.want) << c.src;
  }

  // Nothing encloses the root, so both items go into one map; b then lies inside a map and is a
  // list again.
  Value root;  // at the root an object is one map
  ASSERT_TRUE(DecodeObject(&root, tree("a = 1\nb { c = 2 }")).ok());
  EXPECT_EQ(show(root), "{a:1,b:maps[{c:2}]}");

  // The same rules hold for JSON input, where null arrives as an empty string.
  Value json;
  ASSERT_TRUE(DecodeObject(&json, tree(R"({"a": [1, 2.5], "b": {"c": "d"}, "n": null})")).ok());
  EXPECT_EQ(show(json), "{a:[1,2.5d],b:maps[{c:\"d\"}],n:\"\"}");
}

TEST(Decode, GenericFailures) {
  // V is a list after [1]. The block's item a = 1 then becomes a list element of its own, and a
  // bare item is no shape that a generic value takes. The index is 0 because it counts within the
  // block.
  Generic g;
  // A list that is already there cannot take the items of an object.
  EXPECT_EQ(failure("v = [1]\nv { a = 1 }", g), "root.V[0]: cannot decode into interface: *ast.ObjectItem");
  Generic h;
  EXPECT_EQ(failure("v = 1\nv = \"x\"", h), "parsing \"x\": invalid syntax");  // it holds an integer now

  // One value serves the three calls, as these errors return before anything is stored in it.
  Value v;
  auto lit = std::make_shared<ast::LiteralType>(token::Token{token::Type::Ident, {"", 0, 2, 3}, "x"});
  EXPECT_EQ(DecodeObject(&v, lit).Text(), "At 2:3: root: cannot decode into interface: *ast.LiteralType");
  EXPECT_EQ(DecodeObject(&v, std::make_shared<ast::ObjectKey>(token::Token{})).Text(),
            "root: cannot decode into interface: *ast.ObjectKey");
  EXPECT_EQ(DecodeObject(&v, nullptr).Text(), "root: cannot decode into interface: <nil>");
}

TEST(Decode, ListsMapsAndNodes) {
  Generic g;
  ASSERT_TRUE(DecodeObject(&g, tree("l = [\"a\"]\nl = [\"b\", 3]\nm { a = [\"x\"] }\nm { a = [\"y\"]\n b = [] }\n"
                                    "n = { k = 1 }"))
                  .ok());
  EXPECT_THAT(g.L, ::testing::ElementsAre("a", "b", "3"));
  EXPECT_THAT(g.M["a"], ::testing::ElementsAre("x", "y"));  // a map entry decodes on top of the earlier one
  // count looks without inserting, whereas M["b"] would create the entry and prove nothing.
  EXPECT_TRUE(g.M.count("b"));
  ASSERT_NE(g.N, nullptr);
  // A node target keeps the node itself: an object's list, as a field reads it.
  EXPECT_EQ(g.N->kind(), ast::NodeKind::ObjectList);
  EXPECT_EQ(&findNodeType(), &TypeOf<ast::NodePtr>());

  Lists l;
  // With one label the items a and b are separate entries. With two, both blocks share x, and q
  // would be missing if the second item were skipped without having been read in the group.
  ASSERT_TRUE(DecodeObject(&l, tree("by \"a\" { n = 1 }\nby \"b\" { n = 2 }\n"
                                    "nested \"x\" \"p\" { n = 3 }\nnested \"x\" \"q\" { n = 4 }"))
                  .ok());
  EXPECT_EQ(l.ByName["a"].N, 1);
  EXPECT_EQ(l.ByName["b"].N, 2);
  EXPECT_EQ(l.Nested["x"]["p"].N, 3);  // items with more keys are read as one group
  EXPECT_EQ(l.Nested["x"]["q"].N, 4);
}

TEST(Decode, TwoKeyListElementsIntoRecordsAreExpanded) {
  Lists l;
  // After item is matched, the keys a and b remain. Expansion makes that a holding b { n = 1 }, so
  // Key becomes "a" and B reads the block.
  ASSERT_TRUE(DecodeObject(&l, tree("item \"a\" \"b\" { n = 1 }\nitem \"c\" \"b\" { n = 2 }\nref \"d\" \"b\" { n = 3 }"))
                  .ok());
  ASSERT_EQ(l.Item.size(), 2u);
  EXPECT_EQ(l.Item[0].Key, "a");
  ASSERT_NE(l.Item[0].B, nullptr);
  EXPECT_EQ(l.Item[0].B->N, 1);
  EXPECT_EQ(l.Item[1].Key, "c");
  EXPECT_EQ(l.Item[1].B->N, 2);
  ASSERT_EQ(l.Ref.size(), 1u);  // a reference to a record too
  EXPECT_EQ(l.Ref[0]->Key, "d");
  EXPECT_EQ(l.Ref[0]->B->N, 3);

  // Into anything else the item stays as it is.
  auto item = std::static_pointer_cast<ast::ObjectList>(std::static_pointer_cast<ast::File>(tree("x \"a\" { }"))->Node)
                  ->Items[0];
  // This call has to come before the one for Leaf, which takes a key away from the same item.
  EXPECT_EQ(expandObject(item, TypeOf<Value>()), item);
  EXPECT_EQ(item->Keys.size(), 2u);
  auto expanded = expandObject(item, TypeOf<Leaf>());
  ASSERT_NE(expanded, item);
  EXPECT_EQ(item->Keys.size(), 1u);  // the item lost its first key to the new one
  EXPECT_EQ(ast::as<ast::ObjectItem>(expanded.get())->Keys[0]->Token.Text, "x");
}

TEST(Decode, RecordOptions) {
  Outer o;
  // The outer a goes to Squashed.A, and the a inside kept to Kept.A. The last two keys are present
  // in the source, so their fields stay as they were because of the tags and not for want of
  // input.
  ASSERT_TRUE(DecodeObject(&o, tree("a = \"sq\"\nkept { a = \"k\" }\nc = \"c\"\nskipped = \"no\"\nunused = \"no\"")).ok());
  EXPECT_EQ(o.Squashed.A, "sq");  // squashed: read as the outer record's own field
  EXPECT_EQ(o.Kept.A, "k");       // embedded without squash: read under its name
  EXPECT_EQ(o.C, "c");
  EXPECT_EQ(o.Skipped, "kept");
  EXPECT_EQ(o.Unused, "untouched");

  // "key": the first key of the item being decoded.
  auto root = std::static_pointer_cast<ast::ObjectList>(std::static_pointer_cast<ast::File>(tree("x \"lbl\" { }"))->Node);
  Labelled l;
  // The item itself is passed rather than the file, which gives the "key" option something to
  // read. Its block is empty, so B stays null.
  ASSERT_TRUE(DecodeObject(&l, root->Items[0]).ok());
  EXPECT_EQ(l.Key, "x");
  Labelled none;
  // Key is declared before B, so the call fails before the block is looked at.
  EXPECT_EQ(failure("b { n = 1 }", none), "At 1:1: root: Key asked for 'key', impossible");

  BadEmbed bad;
  // The refusal comes while the fields are gathered, before any key is looked up, so the valid
  // value for name makes no difference.
  EXPECT_EQ(failure("name = \"x\"", bad), "At 1:1: Name: unsupported type to struct: string");
}

TEST(Decode, RefusedKindsAndShapes) {
  struct tc {
    const char* src;
    const char* want;
  };
  // The map in the last row is refused before its items are read, at the position of its content.
  for (const auto& c : std::vector<tc>{
           {"a = 1", "At 1:5: root.A: unknown kind to decode into: int8"},
           {"b = 1", "At 1:5: root.B: unknown kind to decode into: uint16"},
           {"c = [1, 2]", "At 1:5: root.C: unknown kind to decode into: array"},
           {"d { x = \"y\" }", "At 1:5: root.D: map must have string keys"},
       }) {
    Refused r;
    EXPECT_EQ(failure(c.src, r), c.want) << c.src;
  }
  // The list error has no path, unlike the two map errors beside it. In the last row it is the key
  // whose value cannot be taken.
  for (const auto& c : std::vector<tc>{
           {"m = 1", "At 1:5: root.M: not an object type for map (*ast.LiteralType)"},
           {"l = 1", "At 1:5: unknown slice type: *ast.LiteralType"},
           {"m { \"\\400\" = [] }", "At 1:5: root.M: unquote \"\\400\" err: invalid syntax"},
       }) {
    Generic g;
    EXPECT_EQ(failure(c.src, g), c.want) << c.src;
  }
  Lists l;
  EXPECT_EQ(failure("by = [1]", l), "At 1:6: root.by: not an object type for map (*ast.ListType)");
  Lists s;
  // The path grows by one part per level, root.by.a, and column 12 is where the inner list begins.
  EXPECT_EQ(failure("by = { a = [1] }", s), "At 1:12: root.by.a: not an object type for struct (*ast.ListType)");

  // Keyless items cannot be map entries.
  auto list = std::make_shared<ast::ObjectList>();
  auto item = std::make_shared<ast::ObjectItem>();
  // A value is needed here: decodeMap skips items without one before it looks at their keys.
  item->Val = std::make_shared<ast::ListType>();
  list->Add(item);
  std::map<std::string, Value> m;
  EXPECT_EQ(DecodeObject(&m, list).Text(), "At -: root: map must have string keys");
}

TEST(Decode, ResultMustBeAPointer) {
  EXPECT_EQ(DecodeObject(Target{}, tree("a = 1")).Text(), "result must be a pointer");
  // The cast gives the template its T, which a bare nullptr would not.
  EXPECT_EQ(DecodeObject(static_cast<Scalars*>(nullptr), tree("a = 1")).Text(), "result must be a pointer");
}

TEST(Decode, ErrorsAtNodesArePositioned) {
  Scalars s;
  auto err = DecodeObject(&s, tree("\n\n  s = 1.5"));
  const auto* pe = errors::As<parser::PosError>(err);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Pos.Line, 3);
  EXPECT_EQ(pe->Pos.Column, 7);
  // A number that does not parse gives an error with no position, so As finds no PosError.
  EXPECT_EQ(errors::As<parser::PosError>(DecodeObject(&s, tree("i = \"x\""))), nullptr);
}

}  // namespace
}  // namespace vexl1
