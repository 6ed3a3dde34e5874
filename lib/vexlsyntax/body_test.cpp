/*
 * Checks how a native body is decoded against a schema, searched by position and asked for its
 * ranges. Trees are put together by hand from a source text, so expected ranges come from
 * searching that same text and decoding is tested without the parser; only the navigation test at
 * the end runs the parser, over generated text. Decoding is followed through its hand-over: a
 * partial decoding returns content, diagnostics and a remaining body, and the next decoding is run
 * on that remainder. The tests pin what the remainder hides, and that the body decoded first stays
 * as it was.
 */
#include "lib/vexlsyntax/body.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/vexl/pos_test_util.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace {

using vexl::BodySchema;
using vexlsyntax::testutil::TreeBuilder;

// A file with root arguments around a labelled block that holds an
// argument and a nested block.
const char* kSource =
    "a = 1\n"
    "b = 2\n"
    "svc \"web\" {\n"
    "  x = 3\n"
    "  inner {\n"
    "    y = 4\n"
    "  }\n"
    "}\n"
    "c = 5\n"
    "two \"p\" \"q\" {}\n";

// Builds the tree of kSource by hand. Offsets are found by searching for text, so an edit to
// kSource must keep each searched string's first occurrence at the intended item.
struct BodyFixture {
  TreeBuilder b{"main.vexl", kSource};
  // Finds the argument by the first "name = " in the source and reads its value as one digit,
  // three bytes past the name. For "a" the match is at 0, so the digit is at 4, the value is 1 and
  // the literal covers 4 to 5. A longer number would be cut to its first digit, and a name that
  // ends an earlier argument's name would match there instead.
  std::shared_ptr<const vexlsyntax::Attribute> attr(const char* name) {
    int64_t at = b.Find(std::string(name) + " = ");
    int64_t v = at + static_cast<int64_t>(std::strlen(name)) + 3;
    return b.Attr(name, at, b.Lit(dynval::NumberIntVal(b.Source()[static_cast<size_t>(v)] - '0'), v, v + 1));
  }
  std::shared_ptr<const vexlsyntax::Block> inner() {
    // The match starts at 34 and "inner " is six bytes long, which puts the opening brace at 40.
    int64_t open = b.Find("inner {") + 6;
    // The two spaces are part of the search so that the indented brace at 54 is found; adding 2
    // steps over them to the brace itself.
    int64_t close = b.Find("  }\n") + 2;
    return b.BlockAt("inner", b.Find("inner"), {}, open, close, b.InnerBody({attr("y")}, {}, open, close));
  }
  std::shared_ptr<const vexlsyntax::Block> svc() {
    // The first brace in the source is the one that opens svc, so this block has to stay ahead of
    // the others that have braces.
    int64_t open = b.Find("{");
    // Looking for the brace together with the following "c" tells the outer brace, at 56, from the
    // inner one, which is followed by another brace. The argument c must therefore stay directly
    // after this block.
    int64_t close = b.Find("}\nc");
    return b.BlockAt("svc", b.Find("svc"), {{"web", b.Find("\"web\"")}}, open, close,
                     b.InnerBody({attr("x")}, {inner()}, open, close));
  }
  std::shared_ptr<const vexlsyntax::Block> two() {
    // The braces are adjacent, so the closing one is at open + 1, here 76 and 77.
    int64_t open = b.Find("{}");
    return b.BlockAt("two", b.Find("two"), {{"p", b.Find("\"p\"")}, {"q", b.Find("\"q\"")}}, open, open + 1,
                     b.InnerBody({}, {}, open, open + 1));
  }
  std::shared_ptr<const vexlsyntax::Body> root() {
    // Arguments and blocks go in as separate lists, so c comes after b here although svc stands
    // between them in the text. The body spans the whole source, including the last newline.
    return b.BodyOf({attr("a"), attr("b"), attr("c")}, {svc(), two()}, 0, static_cast<int64_t>(b.Source().size()));
  }
};

// Flattens diagnostics to "Summary / Detail" strings in their order, so that one comparison checks
// the count, the order and the wording together.
std::vector<std::string> summaries(const vexl::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary + " / " + d->Detail);
  return out;
}

TEST(NativeBody, RequiredArguments) {
  BodyFixture f;
  auto body = f.root();
  // Both a and z are required but only z is absent, so one diagnostic is expected, and a, b and c
  // are still decoded beside it.
  auto [content, diags] = body->Content({{{"a", true}, {"z", true}, {"b"}, {"c"}}, {{"svc", {"name"}}, {"two", {"x", "y"}}}});
  ASSERT_EQ(diags.size(), 1u) << diags.Error();
  EXPECT_EQ(diags[0]->Summary, "Missing required argument");
  EXPECT_EQ(diags[0]->Detail, "The argument \"z\" is required, but no definition was found.");
  EXPECT_EQ(diags[0]->Subject, f.b.R(0, 0)) << "zero-length at the start of the body";
  EXPECT_EQ(content->Attributes.size(), 3u);
  EXPECT_EQ(content->Attributes.at("a")->NameRange, f.b.R(0, 1));
  // The argument's range ends after its value, at 5, and leaves out the newline.
  EXPECT_EQ(content->Attributes.at("a")->Range, f.b.R(0, 5));
  EXPECT_EQ(content->MissingItemRange, f.b.R(0, 0));
  ASSERT_EQ(content->Blocks.size(), 2u);
  EXPECT_EQ(content->Blocks[0]->Type, "svc");
  EXPECT_EQ(content->Blocks[0]->Labels, std::vector<std::string>{"web"});
  // A definition range runs from the type to the end of the last label, 12 to 21 here, without the
  // space and brace that follow.
  EXPECT_EQ(content->Blocks[0]->DefRange, f.b.RangeOf("svc \"web\""));
  EXPECT_EQ(content->Blocks[1]->DefRange, f.b.RangeOf("two \"p\" \"q\""));

  // An argument an earlier partial decoding consumed is missing for the next.
  auto first = body->PartialContent({{{"a"}}, {}});
  // Marking a as required is what makes its absence visible: with an optional listing, the
  // remaining body would just leave it out.
  auto again = first.Remain->PartialContent({{{"a", true}}, {}}).Diags;
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->Detail, "The argument \"a\" is required, but no definition was found.");

  // A name listed twice is consumed by its first listing.
  auto twice = body->PartialContent({{{"a"}, {"a", true}}, {}});
  // The first listing is optional and takes the argument, so the second, required one finds
  // nothing and reports it missing, even though the content does hold a.
  EXPECT_EQ(summaries(twice.Diags),
            std::vector<std::string>{"Missing required argument / The argument \"a\" is required, but no definition was found."});
  EXPECT_EQ(twice.Content->Attributes.count("a"), 1u);
}

TEST(NativeBody, LabelCounts) {
  BodyFixture f;
  auto body = f.root();
  struct Case {
    const char* name;
    vexl::BlockHeaderSchema schema;
    std::string summary;
    std::string detail;
    vexl::Range subject;
    vexl::Range context;
  };
  // The context runs from the block type through the opening brace, bytes 12 to 23 for svc.
  vexl::Range svcContext = vexl::RangeBetween(f.b.RangeOf("svc"), f.b.RangeOf("{"));
  // Built from offsets because a search for "{" alone would stop at the brace of svc. The end is
  // one past the opening brace of two, so the closing brace is left out.
  vexl::Range twoContext = f.b.R(f.b.Find("two"), f.b.Find("{}") + 1);
  // With too few labels the subject is the opening brace, where the missing label would go. With
  // too many it is the first surplus label: "q" when one is expected, "p" when none are.
  const Case cases[] = {
      {"one label where two are expected", {"svc", {"type", "name"}}, "Missing name for svc",
       "All svc blocks must have 2 labels (type, name).", f.b.RangeOf("{"), svcContext},
      {"two labels where one is expected", {"two", {"name"}}, "Extraneous label for two",
       "Only 1 labels (name) are expected for two blocks.", f.b.RangeOf("\"q\""), twoContext},
      {"labels where none are expected", {"two", {}}, "Extraneous label for two",
       "No labels are expected for two blocks.", f.b.RangeOf("\"p\""), twoContext},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The schema names a single block type, so the other block and the root arguments stay in the
    // remainder without a diagnostic.
    auto partial = body->PartialContent({{}, {c.schema}});
    ASSERT_EQ(partial.Diags.size(), 1u);
    const auto& d = *partial.Diags[0];
    EXPECT_EQ(d.Summary, c.summary);
    EXPECT_EQ(d.Detail, c.detail);
    EXPECT_EQ(d.Subject, c.subject);
    EXPECT_EQ(d.Context, c.context);
    EXPECT_TRUE(partial.Content->Blocks.empty()) << "a block with a label error is not decoded";
    // Nor is it reported again by a full decoding of what is left.
    auto [rest, restDiags] = partial.Remain->Content({{{"a"}, {"b"}, {"c"}}, {{"svc", {"n"}}, {"two", {"x", "y"}}}});
    EXPECT_TRUE(restDiags.empty()) << restDiags.Error();
  }
  // A schema listing a type twice: the later listing's labels apply.
  auto later = body->PartialContent({{}, {{"svc", {}}, {"svc", {"name"}}}});
  // Under the first listing alone the label "web" would be extraneous, so the absence of
  // diagnostics shows that the second listing decided.
  EXPECT_TRUE(later.Diags.empty()) << later.Diags.Error();
  EXPECT_EQ(later.Content->Blocks.size(), 1u);
}

TEST(NativeBody, UnsupportedItemsAndHints) {
  // The attrs and blocks lists tell FlatBody which names in source to build as arguments and which
  // as blocks, so they must agree with the text. Each want entry has the form that summaries
  // produces.
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> attrs;
    std::vector<std::string> blocks;
    BodySchema schema;
    std::vector<std::string> want;
  };
  // A hint depends on what the schema offers and what the body already holds: "name" is suggested
  // for "nmae" only while the body does not set it. An exact match of the other kind gives a hint
  // about the syntax instead. For "svx", both "svc" and "svx2" are one edit away, and the expected
  // suggestion is the one listed first.
  const Case cases[] = {
      {"misspelt argument", "nmae = 1\n", {"nmae"}, {}, {{{"name"}}, {}},
       {"Unsupported argument / An argument named \"nmae\" is not expected here. Did you mean \"name\"?"}},
      {"the close name is set already", "nmae = 1\nname = 1\n", {"nmae", "name"}, {}, {{{"name"}}, {}},
       {"Unsupported argument / An argument named \"nmae\" is not expected here."}},
      {"argument named like a block type", "svc = 1\n", {"svc"}, {}, {{}, {{"svc"}}},
       {"Unsupported argument / An argument named \"svc\" is not expected here. Did you mean to define a block of "
        "type \"svc\"?"}},
      {"block typed like an argument", "source {}\n", {}, {"source"}, {{{"source"}}, {}},
       {"Unsupported block type / Blocks of type \"source\" are not expected here. Did you mean to define argument "
        "\"source\"? If so, use the equals sign to assign it a value."}},
      {"misspelt block type", "svx {}\n", {}, {"svx"}, {{}, {{"svc"}, {"svx2"}}},
       {"Unsupported block type / Blocks of type \"svx\" are not expected here. Did you mean \"svc\"?"}},
      {"nothing close", "zzz = 1\nqqq {}\n", {"zzz"}, {"qqq"}, {{{"name"}}, {{"svc"}}},
       {"Unsupported argument / An argument named \"zzz\" is not expected here.",
        "Unsupported block type / Blocks of type \"qqq\" are not expected here."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBuilder b("t.vexl", c.source);
    auto body = b.FlatBody(c.attrs, c.blocks);
    auto [content, diags] = body->Content(c.schema);
    EXPECT_EQ(summaries(diags), c.want);
  }
  TreeBuilder b("t.vexl", "nmae = 1\n");
  auto [content, diags] = b.FlatBody({"nmae"}, {})->Content({{{"name"}}, {}});
  ASSERT_EQ(diags.size(), 1u);
  // The subject is the name alone, bytes 0 to 4, and not the whole argument.
  EXPECT_EQ(diags[0]->Subject, b.RangeOf("nmae"));
}

TEST(NativeBody, IncrementalDecoding) {
  BodyFixture f;
  auto body = f.root();
  // This takes a, b and svc, and leaves c and two for the next decoding.
  auto first = body->PartialContent({{{"a"}, {"b"}}, {{"svc", {"name"}}}});
  EXPECT_TRUE(first.Diags.empty());
  EXPECT_EQ(first.Content->Attributes.size(), 2u);
  EXPECT_EQ(first.Content->Blocks.size(), 1u);

  // The remaining body reports only what neither schema named.
  auto [rest, diags] = first.Remain->Content({{{"c"}}, {}});
  // Only two is reported: a, b and svc are absent from this second schema as well, but the first
  // decoding already hid them.
  EXPECT_EQ(summaries(diags), std::vector<std::string>{"Unsupported block type / Blocks of type \"two\" are not expected here."});
  EXPECT_EQ(rest->Attributes.size(), 1u);

  // The body decoded first is unchanged: it still holds everything.
  auto [all, allDiags] = body->Content({{{"a"}, {"b"}, {"c"}}, {{"svc", {"name"}}, {"two", {"x", "y"}}}});
  // Decoding the original body again proves that hidden names belong to the remainder and not to
  // shared state; otherwise a, b and svc would be gone here.
  EXPECT_TRUE(allDiags.empty()) << allDiags.Error();
  EXPECT_EQ(all->Attributes.size(), 3u);
  EXPECT_EQ(all->Blocks.size(), 2u);

  // A schema naming a type hides it even when no block of it was found.
  auto hidden = body->PartialContent({{}, {{"absent"}}});
  auto [c2, d2] = hidden.Remain->Content({{{"a"}, {"b"}, {"c"}}, {{"svc", {"name"}}, {"two", {"x", "y"}}}});
  EXPECT_TRUE(d2.empty()) << d2.Error();
}

TEST(NativeBody, JustAttributes) {
  BodyFixture f;
  auto body = f.root();
  auto [attrs, diags] = body->JustAttributes();
  // The body holds two blocks, yet one diagnostic is expected, for the first of them.
  EXPECT_EQ(summaries(diags), std::vector<std::string>{"Unexpected \"svc\" block / Blocks are not allowed here."});
  EXPECT_EQ(diags[0]->Subject, f.b.RangeOf("svc"));
  EXPECT_EQ(attrs.size(), 3u) << "the arguments come back despite the error";

  // Blocks an earlier partial decoding consumed still count; consumed
  // arguments are hidden.
  auto partial = body->PartialContent({{{"a"}}, {{"svc", {"name"}}, {"two", {"x", "y"}}}});
  // The partial schema consumed both block types, so the expected error shows that this call
  // ignores the hidden blocks, while a stays hidden and leaves b and c.
  auto [rest, restDiags] = partial.Remain->JustAttributes();
  EXPECT_EQ(summaries(restDiags), std::vector<std::string>{"Unexpected \"svc\" block / Blocks are not allowed here."});
  EXPECT_EQ(rest.size(), 2u);
  EXPECT_FALSE(rest.count("a"));

  TreeBuilder b("t.vexl", "a = 1\n");
  auto [plain, none] = b.FlatBody({"a"}, {})->JustAttributes();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(plain.at("a")->Range, b.R(0, 5));
}

TEST(NativeBody, PositionLookups) {
  BodyFixture f;
  vexl::File file = f.b.FileOf(f.root());
  auto at = [&](int64_t off) { return f.b.PosAt(off); };

  // The offset of the digit 4, byte 50. Subtracting 4 from it gives the name y, still in the same
  // argument but outside its expression.
  int64_t inY = f.b.Find("y = 4") + 4;
  auto blocks = file.BlocksAtPos(at(inY));
  // Blocks come back from the outside in, so the first entry matches OutermostBlockAtPos and the
  // last InnermostBlockAtPos.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->Type, "svc");
  EXPECT_EQ(blocks[1]->Type, "inner");
  EXPECT_EQ(file.InnermostBlockAtPos(at(inY))->Type, "inner");
  EXPECT_EQ(file.OutermostBlockAtPos(at(inY))->Type, "svc");
  EXPECT_EQ(file.AttributeAtPos(at(inY))->Name, "y");
  ASSERT_TRUE(file.OutermostExprAtPos(at(inY)));
  EXPECT_EQ(file.OutermostExprAtPos(at(inY))->Range(), f.b.RangeOf("4"));
  EXPECT_FALSE(file.OutermostExprAtPos(at(inY - 4))) << "on the name, not the expression";
  EXPECT_EQ(file.AttributeAtPos(at(inY - 4))->Name, "y");

  // The closing brace of the inner block is inside it; the byte after it is not.
  int64_t innerClose = f.b.Find("  }\n") + 2;
  EXPECT_EQ(file.BlocksAtPos(at(innerClose)).size(), 2u);
  // Byte 55 is the newline after the inner brace: still in svc, no longer in inner.
  EXPECT_EQ(file.BlocksAtPos(at(innerClose + 1)).size(), 1u);
  int64_t svcClose = f.b.Find("}\nc");
  EXPECT_EQ(file.BlocksAtPos(at(svcClose)).size(), 1u);
  EXPECT_TRUE(file.BlocksAtPos(at(svcClose + 1)).empty());
  EXPECT_FALSE(file.InnermostBlockAtPos(at(svcClose + 1)));

  // x lives in svc's body; c is a root argument between the blocks.
  EXPECT_EQ(file.AttributeAtPos(at(f.b.Find("x = 3")))->Name, "x");
  EXPECT_EQ(file.AttributeAtPos(at(f.b.Find("c = 5")))->Name, "c");
  // The header of a nested block lies in svc's body but belongs to no argument, so the lookup
  // gives null.
  EXPECT_FALSE(file.AttributeAtPos(at(f.b.Find("inner {"))));

  // Nav is reached through its interfaces, and these take plain byte offsets where the file
  // lookups take positions.
  auto nav = std::dynamic_pointer_cast<const vexl::ContextStringer>(file.Nav);
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->ContextString(inY), "svc \"web\"") << "the top-level block only";
  EXPECT_EQ(nav->ContextString(f.b.Find("c = 5")), "");
  // The offset is that of the opening brace, which shows that the context covers the block itself
  // and not just its header labels.
  EXPECT_EQ(nav->ContextString(f.b.Find("{}")), "two \"p\" \"q\"");
  auto defs = std::dynamic_pointer_cast<const vexl::ContextDefRanger>(file.Nav);
  EXPECT_EQ(defs->ContextDefRange(inY), f.b.RangeOf("svc \"web\""));
  // Offset 0 is in a root argument, outside the blocks, and gives an empty range.
  EXPECT_EQ(defs->ContextDefRange(0), vexl::Range{});

  // Wrapping the same body with MergeBodies makes all five lookups come back empty or null, even
  // for one body and unchanged source. Callers that handle merged files must allow for that.
  vexl::File merged{vexl::MergeBodies({f.root()}), kSource};
  EXPECT_TRUE(merged.BlocksAtPos(at(inY)).empty());
  EXPECT_FALSE(merged.InnermostBlockAtPos(at(inY)));
  EXPECT_FALSE(merged.OutermostBlockAtPos(at(inY)));
  EXPECT_FALSE(merged.AttributeAtPos(at(inY)));
  EXPECT_FALSE(merged.OutermostExprAtPos(at(inY)));
}

TEST(NativeBody, Ranges) {
  BodyFixture f;
  auto body = f.root();
  EXPECT_EQ(body->Range(), f.b.R(0, static_cast<int64_t>(std::strlen(kSource))));
  EXPECT_EQ(body->MissingItemRange(), f.b.R(0, 0));
  auto svc = (*body->Blocks)[0];
  // The end is exclusive, hence the 1 added to reach past the closing brace: 12 to 57.
  EXPECT_EQ(svc->Range(), f.b.R(f.b.Find("svc"), f.b.Find("}\nc") + 1));
  // Without labels the definition range is just the block type.
  EXPECT_EQ((*body->Blocks)[0]->Body->Blocks->front()->DefRange(), f.b.RangeOf("inner"));
  // The range of a block list is that of its first block and does not stretch to the last one.
  EXPECT_EQ(body->Blocks->Range(), svc->Range());

  vexlsyntax::Attributes noAttrs;
  vexlsyntax::Blocks noBlocks;
  // An empty list has no item to take a range from, so it gives a placeholder file name with zero
  // positions.
  EXPECT_EQ(noAttrs.Range(), (vexl::Range{"<unknown>", {}, {}}));
  EXPECT_EQ(noBlocks.Range(), (vexl::Range{"<unknown>", {}, {}}));
  EXPECT_EQ(vexlsyntax::AsVEXLAttribute(nullptr), nullptr);
  EXPECT_EQ(vexlsyntax::AsVEXLBlock(nullptr), nullptr);
  auto converted = vexlsyntax::AsVEXLBlock(svc.get());
  // This compares pointers: the conversion shares the body and does not copy it.
  EXPECT_EQ(converted->Body, svc->Body) << "the converted block's body is the native body itself";
}

// An argument gives back the exact positions it was made with: those of
// text as people write it, and those too far from the name or otherwise
// out of the ordinary.
TEST(NativeBody, ArgumentPositionsReadBackExactly) {
  using vexl::Pos;
  using vexl::Range;
  auto in = [](Pos start, Pos end) { return Range{"m.vexl", start, end}; };
  // Positions are line, column and byte. The unusual cases put the end 32767 lines below the name
  // or at column 5000, the equals sign 70000 bytes after the name or ahead of it, and stretch the
  // equals range over 300 bytes. Each must read back unchanged.
  struct Case {
    const char* what;
    Range name;
    Pos srcEnd;
    Range equals;
  } cases[] = {
      {"an ordinary definition", in({3, 3, 30}, {3, 7, 34}), {3, 15, 42}, in({3, 9, 36}, {3, 10, 37})},
      {"a definition of many lines", in({3, 3, 30}, {3, 7, 34}), {900, 2, 40000}, in({3, 8, 35}, {3, 9, 36})},
      {"no positions at all", Range{}, {}, Range{}},
      {"a definition past the line field", in({1, 1, 0}, {1, 2, 1}), {1 << 15, 2, 900000}, in({1, 3, 2}, {1, 4, 3})},
      {"an end at a wide column", in({1, 1, 0}, {1, 2, 1}), {1, 5000, 4999}, in({1, 3, 2}, {1, 4, 3})},
      {"an equals sign far from the name", in({1, 1, 0}, {1, 2, 1}), {1, 9, 70008}, in({1, 3, 70000}, {1, 4, 70001})},
      {"an equals sign before the name", in({2, 5, 20}, {2, 6, 21}), {2, 9, 25}, in({1, 1, 0}, {1, 2, 1})},
      {"an end before the name", in({2, 5, 20}, {2, 6, 21}), {1, 1, 0}, in({2, 7, 22}, {2, 8, 23})},
      {"a long equals range", in({2, 5, 20}, {2, 6, 21}), {2, 9, 400}, in({2, 7, 22}, {2, 300, 322})},
  };
  for (const auto& c : cases) {
    auto expr = std::make_shared<const vexlsyntax::LiteralValueExpr>(dynval::Value(), c.name);
    // Only the end of the definition is passed in; its start and file name are taken from the name
    // range, as the expected ranges below are.
    vexlsyntax::Attribute a("a", expr, c.name, c.srcEnd, c.equals);
    EXPECT_EQ(vexl::Range(a.NameRange), c.name) << c.what;
    EXPECT_EQ(a.SrcRange(), (Range{c.name.Filename, c.name.Start, c.srcEnd})) << c.what;
    EXPECT_EQ(a.EqualsRange(), (Range{c.name.Filename, c.equals.Start, c.equals.End})) << c.what;
    EXPECT_EQ(a.Range(), a.SrcRange()) << c.what;
  }
}

}  // namespace

#include "lib/vexlsyntax/parse.h"

namespace {

// Every byte of a file of many blocks, with arguments and comments between
// them, is named after the block that holds it, exactly as a walk over all
// blocks would name it.
TEST(NativeNavigation, EveryOffsetFindsItsTopLevelBlock) {
  std::string src;
  // The first block takes bytes 0 to 18. Its newline, the argument a0 and the comment fill 19 to
  // 36, where no block is expected, and b1 starts at 37. Blocks without a gap argument are
  // separated by a single newline, so both wide and narrow gaps are covered.
  for (int i = 0; i < 40; ++i) {
    src += "b" + std::to_string(i) + " \"l" + std::to_string(i) + "\" {\n  x = " + std::to_string(i) + "\n}\n";
    if (i % 3 == 0) src += "a" + std::to_string(i) + " = 1\n# between\n";
  }
  auto res = vexlsyntax::ParseConfig(src, "nav.vexl", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(res.Diags.HasErrors());
  auto nav = std::dynamic_pointer_cast<const vexl::ContextStringer>(res.File->Nav);
  ASSERT_TRUE(nav);
  auto body = std::dynamic_pointer_cast<const vexlsyntax::Body>(res.File->Body);
  ASSERT_TRUE(body);
  // The loop starts before the file and ends past it, so offsets outside the text must give an
  // empty string too.
  for (int64_t off = -1; off <= static_cast<int64_t>(src.size()) + 1; ++off) {
    std::string want;
    // A plain walk over the blocks serves as the reference answer. Top-level blocks do not
    // overlap, so the first match decides, and want stays empty in the gaps.
    for (const auto& b : *body->Blocks) {
      if (b->Range().ContainsOffset(off)) {
        want = std::string(b->Type()) + " \"" + std::string(b->Labels()[0]) + "\"";
        break;
      }
    }
    ASSERT_EQ(nav->ContextString(off), want) << "offset " << off;
  }
}

}  // namespace
