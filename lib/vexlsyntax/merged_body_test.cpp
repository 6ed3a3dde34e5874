// Merged bodies over native bodies.
#include <gtest/gtest.h>

#include "lib/vexl/body.h"
#include "lib/vexl/pos_test_util.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace {

using vexlsyntax::testutil::TreeBuilder;

// A body of one source: "name = N" definitions and empty "type {}" blocks.
struct Member {
  // Must stay declared before body: members are initialized in declaration order, and body's
  // initializer calls b.FlatBody.
  TreeBuilder b;
  std::shared_ptr<const vexlsyntax::Body> body;

  // attrs and blocks name the items that source defines; the tests below list every one, so the
  // tree matches the text.
  Member(const char* file, const char* source, std::vector<std::string> attrs, std::vector<std::string> blocks)
      : b(file, source), body(b.FlatBody(attrs, blocks)) {}
};

// Joins summary and detail in the order reported, so one comparison checks count, order and
// wording. Ranges are dropped; a test that cares about them compares Subject itself.
std::vector<std::string> texts(const vexl::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary + " / " + d->Detail);
  return out;
}

TEST(MergeBodies, Shapes) {
  Member a("a.vexl", "x = 1\n", {"x"}, {});
  Member b("b.vexl", "y = 1\n", {"y"}, {});
  Member c("c.vexl", "z = 1\n", {"z"}, {});

  // Equality here is of pointers: merging nothing gives the one shared empty body, not a fresh
  // body that merely has no items.
  EXPECT_EQ(vexl::MergeBodies({}), vexl::EmptyBody());
  auto one = vexl::MergeBodies({a.body});
  EXPECT_NE(one, a.body) << "one body is still wrapped";
  EXPECT_EQ(one->MissingItemRange(), a.body->MissingItemRange());
  // Empty members do not count towards the merge, so with only those the result is again the
  // shared empty body.
  EXPECT_EQ(vexl::MergeBodies({vexl::EmptyBody(), vexl::EmptyBody()}), vexl::EmptyBody());

  // Nested merged bodies are flattened in order.
  auto nested = vexl::MergeBodies({vexl::MergeBodies({a.body, b.body}), c.body});
  auto [attrs, diags] = nested->JustAttributes();
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(attrs.size(), 3u);
  // The schema names x alone, so a's only argument is consumed, while y and z stay behind for the
  // remainder to report.
  auto partial = nested->PartialContent({{{"x"}}, {}});
  // Three members give three remainders; each reports its own leftovers.
  auto [rest, restDiags] = partial.Remain->Content({});
  EXPECT_EQ(texts(restDiags), (std::vector<std::string>{
                                  "Unsupported argument / An argument named \"y\" is not expected here.",
                                  "Unsupported argument / An argument named \"z\" is not expected here.",
                              }));
  // The remainder of a has nothing left to decode but keeps its place, so the range still comes
  // from a.vexl.
  EXPECT_EQ(partial.Remain->MissingItemRange().Filename, "a.vexl") << "the first remainder comes first";
}

TEST(MergeBodies, EmptyBody) {
  auto empty = vexl::MergeBodies({});
  // The true marks the argument as required; an empty body must still report it missing.
  auto [content, diags] = empty->Content({{{"name", true}}, {}});
  EXPECT_TRUE(content->Attributes.empty());
  EXPECT_TRUE(content->Blocks.empty());
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary, "Missing required argument");
  EXPECT_EQ(diags[0]->Detail, "The argument \"name\" is required, but was not set.");
  // With no source behind the body there is no range to point at, so both stay unset.
  EXPECT_FALSE(diags[0]->Subject);
  EXPECT_FALSE(diags[0]->Context);
  auto [attrs, none] = empty->JustAttributes();
  EXPECT_TRUE(attrs.empty());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(empty->MissingItemRange(), (vexl::Range{"<empty>", {}, {}}));
  EXPECT_EQ(empty->PartialContent({}).Remain, vexl::EmptyBody());
}

TEST(MergeBodies, ArgumentsAcrossMembers) {
  Member a("a.vexl", "x = 1\nonly = 1\nsvc {}\n", {"x", "only"}, {"svc"});
  Member b("b.vexl", "\n\nx = 1\nsecond = 1\nsvc {}\n", {"x", "second"}, {"svc"});
  auto merged = vexl::MergeBodies({a.body, b.body});

  // second is required but set in b.vexl alone, and absent is set nowhere. Only absent may be
  // reported, so the required check has to look at all members together, not at each one.
  vexl::BodySchema schema{{{"x"}, {"only"}, {"second", true}, {"absent", true}}, {{"svc"}}};
  auto [content, diags] = merged->Content(schema);
  EXPECT_EQ(texts(diags), (std::vector<std::string>{
                              "Duplicate argument / Argument \"x\" was already set at a.vexl:1,1-2",
                              "Missing required argument / The argument \"absent\" is required, but was not set.",
                          }));
  EXPECT_EQ(diags[0]->Subject, b.b.RangeOf("x")) << "the later definition's name";
  EXPECT_EQ(content->Attributes.at("x")->NameRange, a.b.RangeOf("x")) << "the first definition stays";
  // x counted once, only and second; the missing absent adds no entry.
  EXPECT_EQ(content->Attributes.size(), 3u);
  ASSERT_EQ(content->Blocks.size(), 2u);
  EXPECT_EQ(content->Blocks[0]->TypeRange.Filename, "a.vexl");
  EXPECT_EQ(content->Blocks[1]->TypeRange.Filename, "b.vexl");
  EXPECT_EQ(content->MissingItemRange, vexl::Range{}) << "a merged decoding carries the zero range";
  // Unlike the decoded content, the merged body itself answers with its first member's range.
  EXPECT_EQ(merged->MissingItemRange(), a.body->MissingItemRange());

  // Members report their own unexpected items against the whole schema.
  auto [c2, d2] = merged->Content({{{"x"}}, {}});
  // Two from a (only, svc), two from b (second, svc) and one for the duplicate x.
  EXPECT_EQ(texts(d2).size(), 5u) << ::testing::PrintToString(texts(d2));

  // Each member's block complaint comes first, then the duplicate; the attributes are still
  // returned despite the errors.
  auto [attrs, dupes] = merged->JustAttributes();
  EXPECT_EQ(texts(dupes), (std::vector<std::string>{
                              "Unexpected \"svc\" block / Blocks are not allowed here.",
                              "Unexpected \"svc\" block / Blocks are not allowed here.",
                              "Duplicate argument / Argument \"x\" was already set at a.vexl:1,1-2",
                          }));
  EXPECT_EQ(attrs.at("x")->NameRange.Filename, "a.vexl");
}

TEST(MergeBodies, PartialDecodingKeepsRemainders) {
  Member a("a.vexl", "x = 1\n", {"x"}, {});
  Member b("b.vexl", "y = 1\n", {"y"}, {});
  auto merged = vexl::MergeBodies({a.body, b.body});
  auto partial = merged->PartialContent({{{"x"}, {"y"}}, {}});
  EXPECT_TRUE(partial.Diags.empty());
  EXPECT_EQ(partial.Content->Attributes.size(), 2u);
  // The remainders hold nothing visible, but they are still two members.
  ASSERT_NE(partial.Remain, vexl::EmptyBody());
  // x was consumed by the partial decoding, so the remainder hides it and a required x counts as
  // missing. Two members remain, yet it is reported once.
  auto [rest, diags] = partial.Remain->Content({{{"x", true}}, {}});
  EXPECT_EQ(texts(diags), std::vector<std::string>{
                              "Missing required argument / The argument \"x\" is required, but was not set."});
  EXPECT_EQ(partial.Remain->MissingItemRange(), a.body->MissingItemRange());
}

TEST(Blocks, OfTypeAndByType) {
  // svc2 begins with svc, so a lookup by prefix would find two blocks below instead of one.
  Member m("a.vexl", "svc {}\nother {}\nsvc2 {}\n", {}, {"svc", "other", "svc2"});
  auto [content, diags] = m.body->Content({{}, {{"svc"}, {"other"}, {"svc2"}}});
  ASSERT_TRUE(diags.empty());
  EXPECT_TRUE(content->Blocks.OfType("nothing").empty());
  EXPECT_TRUE(content->Blocks.OfType("SVC").empty()) << "case-sensitive";
  auto svc = content->Blocks.OfType("svc");
  ASSERT_EQ(svc.size(), 1u);
  EXPECT_EQ(svc[0]->Type, "svc");
  auto by = content->Blocks.ByType();
  EXPECT_EQ(by.size(), 3u);
  EXPECT_EQ(by["other"].size(), 1u);
  EXPECT_TRUE(vexl::Blocks{}.ByType().empty());
}

}  // namespace
