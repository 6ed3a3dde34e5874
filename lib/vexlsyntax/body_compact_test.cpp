// Argument names, block types and labels as the parser keeps them in its
// memory: every reader gets the texts and ranges that were written, in
// order, whatever their length and however often a text recurs; they stay
// readable once the rest of their tree is gone; and nodes built by hand
// hold copies of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/vexlsyntax/parser_test_util.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace vexlsyntax {
namespace {

using testutil::parseConfig;
using testutil::rng;

// Names short and long (past the length up to which the parser shares a
// text), written once and again and again, and labels bare, quoted with
// escapes, non-ASCII, empty and long.
const char* kNamesSource =
    "zone = 1\n"
    "a_name_longer_than_the_short_form_of_a_string = 2\n"
    "svc web \"q\\\"$${x}\" \"\u00e9\" \"\" {\n"
    "  zone = 3\n"
    "  svc a_label_longer_than_thirty_two_bytes_in_all {\n"
    "    zone = 4\n"
    "  }\n"
    "}\n"
    "svc \"web\" {}\n";

std::vector<std::string> labelsOf(const Block& b) { return {b.Labels().begin(), b.Labels().end()}; }

std::vector<std::string> labelRangesOf(const Block& b) {
  std::vector<std::string> out;
  for (const srcRange& r : b.LabelRanges()) out.push_back(rng(r));
  return out;
}

std::vector<std::string> namesOf(const Body& b) {
  std::vector<std::string> out;
  for (const auto& [name, attr] : *b.Attributes) {
    EXPECT_EQ(name, attr->Name());
    out.emplace_back(name);
  }
  return out;
}

TEST(CompactNames, ParsedNamesTypesAndLabelsReadAsWritten) {
  auto res = parseConfig(kNamesSource);
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  const Body& root = *res.Root;
  EXPECT_EQ(namesOf(root), (std::vector<std::string>{"a_name_longer_than_the_short_form_of_a_string", "zone"}));
  ASSERT_EQ(root.Blocks->size(), 2u);

  const Block& svc = *root.Blocks->at(0);
  EXPECT_EQ(svc.Type(), "svc");
  EXPECT_EQ(labelsOf(svc), (std::vector<std::string>{"web", "q\"${x}", "\u00e9", ""}));
  EXPECT_EQ(labelRangesOf(svc), (std::vector<std::string>{"3,5-3,8", "3,9-3,19", "3,20-3,23", "3,24-3,26"}));
  EXPECT_EQ(rng(svc.DefRange()), "3,1-3,26");
  EXPECT_EQ(namesOf(*svc.Body), std::vector<std::string>{"zone"});

  const Block& inner = *svc.Body->Blocks->at(0);
  EXPECT_EQ(inner.Type(), "svc");
  EXPECT_EQ(labelsOf(inner), std::vector<std::string>{"a_label_longer_than_thirty_two_bytes_in_all"});
  EXPECT_EQ(labelRangesOf(inner), std::vector<std::string>{"5,7-5,50"});
  EXPECT_EQ(namesOf(*inner.Body), std::vector<std::string>{"zone"});

  const Block& again = *root.Blocks->at(1);
  EXPECT_EQ(again.Type(), "svc");
  EXPECT_EQ(labelsOf(again), std::vector<std::string>{"web"});
  EXPECT_EQ(labelRangesOf(again), std::vector<std::string>{"9,5-9,10"});
  EXPECT_EQ(again.Labels().back(), "web");
}

TEST(CompactNames, DecodedBlocksAndReportsCarryTheLabels) {
  auto res = parseConfig(kNamesSource);
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  // Four labels fit the first block; the second has one of them.
  auto partial = res.Root->PartialContent({{{"zone"}}, {{"svc", {"a", "b", "c", "d"}}}});
  ASSERT_EQ(partial.Content->Blocks.size(), 1u);
  const vexl::Block& got = *partial.Content->Blocks[0];
  EXPECT_EQ(got.Type, "svc");
  EXPECT_EQ(got.Labels, (std::vector<std::string>{"web", "q\"${x}", "\u00e9", ""}));
  std::vector<std::string> ranges;
  for (const auto& r : got.LabelRanges) ranges.push_back(rng(r));
  EXPECT_EQ(ranges, (std::vector<std::string>{"3,5-3,8", "3,9-3,19", "3,20-3,23", "3,24-3,26"}));
  EXPECT_EQ(rng(got.DefRange), "3,1-3,26");
  ASSERT_TRUE(partial.Content->Attributes.count("zone"));
  EXPECT_EQ(partial.Content->Attributes.at("zone")->Name, "zone");
  EXPECT_EQ(testutil::diagString(partial.Diags), "Missing b for svc@9,11-9,12/9,1-9,12");

  // One label where none is expected: the report's subject is the first.
  auto none = res.Root->PartialContent({{}, {{"svc", {}}}});
  ASSERT_EQ(none.Diags.size(), 2u);
  EXPECT_EQ(none.Diags[0]->Detail, "No labels are expected for svc blocks.");
  EXPECT_EQ(rng(none.Diags[0]->Subject), "3,5-3,8");
  EXPECT_EQ(rng(none.Diags[1]->Subject), "9,5-9,10");

  // The argument of a longer name is unexpected, by its name.
  auto [content, diags] = res.Root->Content({{{"zone"}}, {{"svc", {"a", "b", "c", "d"}}}});
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[1]->Detail,
            "An argument named \"a_name_longer_than_the_short_form_of_a_string\" is not expected here.");
}

TEST(CompactNames, NamesAndLabelsKeptAfterTheirTreeReadOnAnotherThread) {
  std::shared_ptr<const Block> inner;
  std::shared_ptr<const Attribute> zone;
  {
    auto res = parseConfig(kNamesSource);
    ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
    inner = res.Root->Blocks->at(0)->Body->Blocks->at(0);
    zone = inner->Body->Attributes->at("zone");
  }
  std::vector<std::string> got;
  std::thread t([&] {
    got.emplace_back(inner->Type());
    for (std::string_view l : inner->Labels()) got.emplace_back(l);
    got.push_back(rng(inner->LabelRanges()[0]));
    got.emplace_back(zone->Name());
    inner.reset();
    got.emplace_back(zone->Name());
    zone.reset();  // the parse's memory goes here
  });
  t.join();
  EXPECT_EQ(got, (std::vector<std::string>{"svc", "a_label_longer_than_thirty_two_bytes_in_all", "5,7-5,50", "zone",
                                           "zone"}));
}

TEST(CompactNames, NodesBuiltByHandHoldTheirOwnTexts) {
  const std::string src = "a_name_longer_than_a_short_string = 1\nblk \"a label longer than a short string\" \"\" {}\n";
  testutil::TreeBuilder b("t.vexl", src);
  // The builder's strings go once the nodes are made.
  auto attr = b.Attr("a_name_longer_than_a_short_string", 0, b.Lit(dynval::NumberIntVal(1), 36, 37));
  int64_t open = b.Find("{"), close = b.Find("}");
  auto blk =
      b.BlockAt("blk", b.Find("blk"), {{"a label longer than a short string", b.Find("\"a")}, {"", b.Find("\"\"")}},
                open, close, b.InnerBody({}, {}, open, close));
  EXPECT_EQ(attr->Name(), "a_name_longer_than_a_short_string");
  EXPECT_EQ(blk->Type(), "blk");
  EXPECT_EQ(labelsOf(*blk), (std::vector<std::string>{"a label longer than a short string", ""}));
  EXPECT_EQ(labelRangesOf(*blk), (std::vector<std::string>{"2,5-2,41", "2,42-2,44"}));

  // Read as the parser's tree of the same source reads.
  auto res = parseConfig(src);
  const Block& parsed = *res.Root->Blocks->at(0);
  EXPECT_EQ(labelsOf(parsed), labelsOf(*blk));
  EXPECT_EQ(labelRangesOf(parsed), labelRangesOf(*blk));
  EXPECT_EQ(res.Root->Attributes->begin()->first, attr->Name());
  EXPECT_EQ(rng(res.Root->Attributes->begin()->second->NameRange), rng(attr->NameRange));
}

}  // namespace
}  // namespace vexlsyntax
