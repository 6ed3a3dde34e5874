/*
 * Parses short JSON sources and checks what their bodies decode to: attributes, blocks, source
 * ranges and diagnostics. Most tests go from parse through Content, PartialContent or
 * JustAttributes and compare compact text renderings, so a moved column or a changed order shows
 * up as a plain string difference. Expected positions are written as line and column with an
 * exclusive end, which ties them to the exact spacing of the source literals. The last test covers
 * the navigation path for a byte offset.
 */
#include "lib/vexljson/body.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexljson/parse.h"
#include "lib/vexljson/test_util.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

using testutil::where;
using testutil::render;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A parse problem is recorded as a non-fatal failure because the fatal ASSERT macros need a
// function returning void. The file is returned either way. The name "t.json" reappears in the
// details that quote an earlier definition.
std::shared_ptr<const vexl::File> parse(std::string_view src) {
  ParseResult r = Parse(src, "t.json");
  EXPECT_TRUE(r.Diags.empty()) << r.Diags.Error();
  return r.File;
}

// Each block as "type[label,label] def=1,1-1,2 type=... labels=..." .
std::vector<std::string> renderBlocks(const vexl::Blocks& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) {
    std::string s = b->Type + "[";
    for (size_t i = 0; i < b->Labels.size(); ++i) s += (i ? "," : "") + b->Labels[i];
    s += "] def=" + where(b->DefRange) + " type=" + where(b->TypeRange);
    for (const auto& r : b->LabelRanges) s += " label=" + where(r);
    out.push_back(s);
  }
  return out;
}

// The block types take zero, one and two labels, which covers each depth of unpacking the tests
// need. Neither argument is required; otherwise the many sources without them would give extra
// diagnostics.
const vexl::BodySchema kSchema{
    .Attributes = {{"name", false}, {"count", false}},
    .Blocks = {{"plain", {}}, {"one", {"name"}}, {"resource", {"kind", "name"}}},
};

TEST(Body, AttributesAndTheirRanges) {
  auto f = parse("{\"name\": \"x\",\n \"count\": [1,\n 2]}");
  vexl::ContentResult c = f->Body->Content(kSchema);
  EXPECT_THAT(render(c.Diags), IsEmpty());
  ASSERT_EQ(c.Content->Attributes.size(), 2U);
  const auto& count = c.Content->Attributes.at("count");
  EXPECT_EQ(count->Name, "count");
  // The second line starts with a space, so the quoted name begins at column 2 and its seven
  // characters end before column 9. The attribute then runs on to 3,4, just after the closing
  // bracket, where the object's own closing brace begins.
  EXPECT_EQ(where(count->NameRange), "2,2-2,9");
  EXPECT_EQ(where(count->Range), "2,2-3,4");
  EXPECT_EQ(count->Range.Filename, "t.json");
  EXPECT_EQ(where(count->Expr->Range()), "2,11-3,4");
  EXPECT_EQ(where(count->Expr->StartRange()), "2,11-2,12");
  EXPECT_EQ(where(c.Content->MissingItemRange), "3,4-3,5");
}

TEST(Body, CommentPropertyAtBodyLevelAndAtLabelLevel) {
  auto f = parse(R"({"//": "about this file", "name": "x", "one": {"//": {}}})");
  vexl::ContentResult c = f->Body->Content(kSchema);
  EXPECT_THAT(render(c.Diags), IsEmpty());
  EXPECT_EQ(c.Content->Attributes.count("//"), 0U);
  // The outer "//" is ignored as a comment, but the one inside "one" sits where a label is
  // expected and becomes the label of a block.
  EXPECT_THAT(renderBlocks(c.Content->Blocks), ElementsAre("one[//] def=1,54-1,55 type=1,40-1,45 label=1,48-1,52"));
}

// PartialContent gives "//" no special treatment: it matches nothing in the schema, so it is
// neither consumed nor reported.
TEST(Body, CommentPropertyIsLeftOverByPartialContent) {
  auto f = parse(R"({"//": 1})");
  vexl::PartialContentResult p = f->Body->PartialContent(kSchema);
  EXPECT_THAT(render(p.Diags), IsEmpty());
  // The remaining body still has it; JustAttributes skips it too.
  vexl::AttributesResult a = p.Remain->JustAttributes();
  EXPECT_THAT(render(a.Diags), IsEmpty());
  EXPECT_THAT(a.Attributes, IsEmpty());
}

// Repeating an argument across the merged objects is an error, while repeating a block type simply
// gives another block, in source order.
TEST(Body, ArrayRootMergesItsObjects) {
  auto f = parse(R"([{"name": "a", "plain": {}}, {"name": "b", "plain": {}}])");
  vexl::ContentResult c = f->Body->Content(kSchema);
  EXPECT_THAT(render(c.Diags), ElementsAre("Duplicate argument @1,31-1,37"));
  EXPECT_EQ(c.Diags[0]->Detail, R"(The argument "name" was already set at t.json:1,3-14.)");
  EXPECT_EQ(where(*c.Diags[0]->Context), "1,31-1,37");
  // The value from the first object is the one kept. With no context the string is evaluated as
  // plain text.
  auto [first, d] = c.Content->Attributes.at("name")->Expr->Value(nullptr);
  EXPECT_EQ(first.AsString(), "a");
  EXPECT_THAT(renderBlocks(c.Content->Blocks),
              ElementsAre("plain[] def=1,25-1,26 type=1,16-1,23", "plain[] def=1,53-1,54 type=1,44-1,51"));
}

TEST(Body, ArrayRootElementThatIsNoObject) {
  auto f = parse(R"([{"name": "a"}, 5, null])");
  // Content walks the array twice, once through PartialContent and once for leftover names, yet
  // each bad element must be reported once. The second round shows that decoding leaves the body
  // unchanged.
  for (int round = 0; round < 2; ++round) {
    vexl::ContentResult c = f->Body->Content(kSchema);
    EXPECT_THAT(render(c.Diags), ElementsAre("Incorrect JSON value type @1,17-1,18",
                                             "Incorrect JSON value type @1,20-1,24"));
    EXPECT_EQ(c.Diags[0]->Detail, "A JSON object is required here, to define arguments and child blocks.");
    EXPECT_EQ(c.Content->Attributes.size(), 1U);
  }
}

// The value starts at column 11 in each source. Both blocks of "[{}, {}]" therefore have the same
// definition range, the opening bracket at 1,11, and the same type range. A null and an empty
// array mean no blocks and are no errors.
TEST(Body, BlocksWithoutLabels) {
  struct Case {
    std::string value;
    std::vector<std::string> blocks;
    std::vector<std::string> diags;
  };
  const Case cases[] = {
      {"{}", {"plain[] def=1,11-1,12 type=1,2-1,9"}, {}},
      {"[{}, {}]", {"plain[] def=1,11-1,12 type=1,2-1,9", "plain[] def=1,11-1,12 type=1,2-1,9"}, {}},
      {"null", {}, {}},
      {"[]", {}, {}},
      {R"("x")", {}, {"Incorrect JSON value type @1,11-1,14"}},
      // A non-object element is a block whose body fails when decoded.
      {"[1]", {"plain[] def=1,11-1,12 type=1,2-1,9"}, {}},
  };
  for (const Case& c : cases) {
    auto f = parse(R"({"plain": )" + c.value + "}");
    vexl::ContentResult r = f->Body->Content(kSchema);
    EXPECT_THAT(renderBlocks(r.Content->Blocks), ::testing::ElementsAreArray(c.blocks)) << c.value;
    EXPECT_THAT(render(r.Diags), ::testing::ElementsAreArray(c.diags)) << c.value;
    if (!r.Diags.empty()) {
      EXPECT_EQ(r.Diags[0]->Detail,
                R"(Either a JSON object or a JSON array is required, representing the contents of one or more "plain" blocks.)");
    }
  }
  // The block made from 7 is decoded in turn, and the error appears at that point, at the
  // element's own position.
  auto f = parse(R"({"plain": [7]})");
  auto blocks = f->Body->Content(kSchema).Content->Blocks;
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_THAT(render(blocks[0]->Body->Content(kSchema).Diags), ElementsAre("Incorrect JSON value type @1,12-1,13"));
}

// One property yields four blocks. "net" gives one for "a" and two for the array under "b"; the
// array under "disk" sits at a label level, so its objects are merged and offer the labels "c" and
// "d". The null under "d" then gives no block, which leaves "c" alone.
TEST(Body, BlockLabels) {
  auto f = parse(R"({"resource": {"net": {"a": {}, "b": [{}, {}]}, "disk": [{"c": {}}, {"d": null}]}})");
  vexl::ContentResult c = f->Body->Content(kSchema);
  EXPECT_THAT(render(c.Diags), IsEmpty());
  EXPECT_THAT(renderBlocks(c.Content->Blocks),
              ElementsAre("resource[net,a] def=1,28-1,29 type=1,2-1,12 label=1,15-1,20 label=1,23-1,26",
                          "resource[net,b] def=1,37-1,38 type=1,2-1,12 label=1,15-1,20 label=1,32-1,35",
                          "resource[net,b] def=1,37-1,38 type=1,2-1,12 label=1,15-1,20 label=1,32-1,35",
                          "resource[disk,c] def=1,63-1,64 type=1,2-1,12 label=1,48-1,54 label=1,58-1,61"));
}

TEST(Body, MissingBlockLabels) {
  struct Case {
    std::string value;
    std::vector<std::string> diags;
  };
  // An empty object and a null lack a label but have an acceptable type, so they give one
  // diagnostic. A wrong type is reported first and the missing label after it, as no property
  // could be collected.
  const Case cases[] = {
      {"{}", {"Missing block label @1,9-1,10"}},
      {"null", {"Missing block label @1,9-1,13"}},
      {"[3]", {"Incorrect JSON value type @1,10-1,11", "Missing block label @1,9-1,10"}},
      {"5", {"Incorrect JSON value type @1,9-1,10", "Missing block label @1,9-1,10"}},
  };
  for (const Case& c : cases) {
    auto f = parse(R"({"one": )" + c.value + "}");
    vexl::ContentResult r = f->Body->Content(kSchema);
    EXPECT_THAT(render(r.Diags), ::testing::ElementsAreArray(c.diags)) << c.value;
    EXPECT_THAT(r.Content->Blocks, IsEmpty());
    // The missing label comes last in each case, so this one check of the text holds for all four
    // values.
    const auto& last = *r.Diags.back();
    EXPECT_EQ(last.Detail, "At least one object property is required, whose name represents the one block's name.");
  }
  auto f = parse(R"({"one": [3]})");
  vexl::Diagnostics d = f->Body->Content(kSchema).Diags;
  EXPECT_EQ(d[0]->Detail, "A JSON object is required here, to specify name labels for this block.");
  f = parse(R"({"one": 5})");
  d = f->Body->Content(kSchema).Diags;
  // The wording depends on where the wrong value stands: inside an array an object is asked for,
  // in place of the whole value an object or an array of objects.
  EXPECT_EQ(d[0]->Detail,
            "Either a JSON object or JSON array of objects is required here, to specify name labels for this block.");
}

TEST(Body, MissingRequiredArgument) {
  const vexl::BodySchema schema{.Attributes = {{"name", true}, {"other", true}}};
  struct Case {
    std::string src;
    std::string at;
  };
  const Case cases[] = {
      {"{\n}", "2,1-2,2"},      // the closing brace
      {" [{}, {}]", "1,2-1,3"},  // the opening bracket
  };
  for (const Case& c : cases) {
    auto f = parse(c.src);
    vexl::ContentResult r = f->Body->Content(schema);
    // Both missing arguments are reported at the same place, one diagnostic for each, because the
    // body has a single range for missing items.
    EXPECT_THAT(render(r.Diags), ElementsAre("Missing required argument @" + c.at, "Missing required argument @" + c.at))
        << c.src;
    EXPECT_EQ(r.Diags[0]->Detail, R"(The argument "name" is required, but no definition was found.)");
    EXPECT_FALSE(r.Diags[0]->Context.has_value());
  }
  // A source that does not parse still gives a file whose body can be decoded. Its missing
  // arguments are then reported with the zero range, as is MissingItemRange.
  ParseResult bad = Parse("[", "t.json");
  vexl::ContentResult r = bad.File->Body->Content(schema);
  ASSERT_EQ(r.Diags.size(), 2U);
  EXPECT_EQ(*r.Diags[0]->Subject, (vexl::Range{}));
  EXPECT_EQ(bad.File->Body->MissingItemRange(), (vexl::Range{}));
}

// The first decoding takes "name" and "plain" and leaves "count" and "extra". Decoding the rest
// with a schema for "count" must complain about "extra" alone; if the hidden names came back, they
// would be reported as extraneous too.
TEST(Body, PartialContentThenContent) {
  auto f = parse(R"({"name": "x", "plain": {}, "count": 1, "extra": true})");
  vexl::PartialContentResult p = f->Body->PartialContent(vexl::BodySchema{.Attributes = {{"name"}}, .Blocks = {{"plain"}}});
  EXPECT_THAT(render(p.Diags), IsEmpty());
  EXPECT_EQ(p.Content->Attributes.size(), 1U);
  EXPECT_EQ(p.Content->Blocks.size(), 1U);
  // A later decoding of the rest sees neither the argument nor the block.
  vexl::ContentResult c = p.Remain->Content(vexl::BodySchema{.Attributes = {{"count"}}});
  EXPECT_THAT(render(c.Diags), ElementsAre("Extraneous JSON object property @1,40-1,47"));
  EXPECT_EQ(c.Diags[0]->Detail, R"(No argument or block type is named "extra".)");
  EXPECT_EQ(c.Content->Attributes.count("name"), 0U);
  EXPECT_EQ(c.Content->Attributes.count("count"), 1U);
  // The original body is unchanged.
  EXPECT_EQ(f->Body->PartialContent(kSchema).Content->Attributes.size(), 2U);
  // Hidden names are skipped by JustAttributes as well.
  auto rest = p.Remain->JustAttributes();
  // Both "count" and "extra" are still there: the Content call on this body consumed "count" in a
  // new body of its own, not in p.Remain.
  EXPECT_EQ(rest.Attributes.size(), 2U);
  EXPECT_EQ(rest.Attributes.count("name"), 0U);
}

TEST(Body, ExtraneousPropertySuggestions) {
  struct Case {
    std::string src;
    std::string detail;
  };
  // "nam" is as close to "name" as "nmae" is, but gets no suggestion because "name" was already
  // consumed. "plain" is offered even though a block of that type exists.
  const Case cases[] = {
      {R"({"nmae": 1})", R"(No argument or block type is named "nmae". Did you mean "name"?)"},
      // An argument already set is not suggested; a block type always is.
      {R"({"name": 1, "nam": 2})", R"(No argument or block type is named "nam".)"},
      {R"({"plain": {}, "plan": {}})", R"(No argument or block type is named "plan". Did you mean "plain"?)"},
      {R"({"xyzzy": 1})", R"(No argument or block type is named "xyzzy".)"},
  };
  for (const Case& c : cases) {
    auto f = parse(c.src);
    vexl::ContentResult r = f->Body->Content(kSchema);
    ASSERT_EQ(r.Diags.size(), 1U) << c.src;
    EXPECT_EQ(r.Diags[0]->Summary, "Extraneous JSON object property");
    EXPECT_EQ(r.Diags[0]->Detail, c.detail);
    EXPECT_EQ(r.Diags[0]->Subject, r.Diags[0]->Context);
  }
}

TEST(Body, JustAttributes) {
  auto f = parse(R"({"a": 1, "//": 2, "b": {"c": 3}, "a": 4})");
  vexl::AttributesResult r = f->Body->JustAttributes();
  EXPECT_THAT(render(r.Diags), ElementsAre("Duplicate attribute definition @1,34-1,37"));
  EXPECT_EQ(r.Diags[0]->Detail, R"(The argument "a" was already set at t.json:1,2-8.)");
  EXPECT_FALSE(r.Diags[0]->Context.has_value());
  // The two attributes are "a" and "b". Without a schema the object under "b" is an ordinary value
  // and not a block, "//" is skipped, and the second "a" is dropped in favour of the first, whose
  // value is 1.
  EXPECT_EQ(r.Attributes.size(), 2U);
  EXPECT_EQ(r.Attributes.at("a")->Expr->Value(nullptr).first.AsNumber().Int64(), 1);

  // Content merges an array of objects, but JustAttributes requires an object, so even this array
  // is refused.
  auto arr = parse("[{}]");
  r = arr->Body->JustAttributes();
  EXPECT_THAT(render(r.Diags), ElementsAre("Incorrect JSON value type @1,1-1,2"));
  EXPECT_EQ(r.Diags[0]->Detail, "A JSON object is required here, setting the arguments for this block.");
  EXPECT_THAT(r.Attributes, IsEmpty());
}

TEST(Body, DiagnosticOrder) {
  // The collection's first, then each property's, then missing arguments.
  auto f = parse(R"([1, {"one": {}, "name": 1}, {"name": 2}])");
  const vexl::BodySchema schema{.Attributes = {{"name"}, {"need", true}}, .Blocks = {{"one", {"x"}}}};
  // The whole array is collected before any property is matched, so the wrong element comes first.
  // The middle two follow source order: "one" lacks its label at 1,13, and only then does the
  // second "name" clash with the first. "need" is checked last and placed at the array's opening
  // bracket.
  EXPECT_THAT(render(f->Body->PartialContent(schema).Diags),
              ElementsAre("Incorrect JSON value type @1,2-1,3", "Missing block label @1,13-1,14",
                          "Duplicate argument @1,30-1,36", "Missing required argument @1,1-1,2"));
}

TEST(Navigation, ContextString) {
  const std::string src = R"({"a": [1, {}, {"b": {"c": "here"}}], "d": {"e": 5}})";
  auto f = parse(src);
  // ContextString comes from a separate interface that the navigation object also implements,
  // hence the cast from the pointer held by the file.
  const auto* nav = dynamic_cast<const vexl::ContextStringer*>(f->Nav.get());
  ASSERT_NE(nav, nullptr);
  // find gives the first match, so each needle must first occur at the spot meant.
  auto at = [&](std::string_view needle) { return static_cast<int64_t>(src.find(needle)); };
  // The path names the innermost object or array, not the scalar under the offset: "here" lies in
  // the object at a[2].b, and c is left out. The key "b" belongs to the enclosing object, so its
  // path is a[2]. The number 1 gives "a" and not "a[0]".
  EXPECT_EQ(nav->ContextString(at("here")), "a[2].b");
  EXPECT_EQ(nav->ContextString(at("\"b\"")), "a[2]");
  EXPECT_EQ(nav->ContextString(at("1,")), "a");
  EXPECT_EQ(nav->ContextString(at("5")), "d");
  // Offset 0 lies on the root's own brace, which has no name. An offset beyond the end of the
  // source also gives an empty path instead of failing.
  EXPECT_EQ(nav->ContextString(0), "");
  EXPECT_EQ(nav->ContextString(static_cast<int64_t>(src.size()) + 10), "");
}

}  // namespace
}  // namespace vexljson
