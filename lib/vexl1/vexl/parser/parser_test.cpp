/*
 * Feeds short native sources to Parse and compares the tree, comment groups, positions and error
 * texts that come back with values written out by hand. The helpers reduce a source or a node to
 * something easy to compare: a root list, an error text, or key and comment texts. In the expected
 * positions the last three numbers are the byte offset counted from 0, then line and column
 * counted from 1, so an edit to a source string can shift them. The tests share no state.
 */
#include "lib/vexl1/vexl/parser/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexl1::parser {
namespace {

using token::Type;

// A failed parse marks the test as failed and gives an empty list, so a caller can still read
// Items.size() and stop at its own size check.
std::shared_ptr<ast::ObjectList> root(std::string_view src) {
  auto f = Parse(src);
  EXPECT_TRUE(f.ok()) << src << ": " << f.error().Text();
  if (!f.ok()) return std::make_shared<ast::ObjectList>();
  auto list = std::dynamic_pointer_cast<ast::ObjectList>((*f)->Node);
  EXPECT_NE(list, nullptr);
  return list;
}

// Gives the full error text with its position prefix. A source that parses against expectation
// marks the test as failed and gives an empty string.
std::string failure(std::string_view src) {
  auto f = Parse(src);
  EXPECT_FALSE(f.ok()) << src;
  return f.ok() ? std::string() : f.error().Text();
}

// Takes the raw token texts, so a quoted key keeps its quotes and differs from a bare key of the
// same letters.
std::vector<std::string> keyTexts(const ast::ObjectItem& item) {
  std::vector<std::string> out;
  for (const auto& k : item.Keys) out.push_back(k->Token.Text);
  return out;
}

// Joins the comments of one group with a bar, comment signs included. A null group gets a marker
// of its own, so it cannot be mistaken for a group without comments.
std::string commentText(const ast::CommentGroupPtr& g) {
  if (g == nullptr) return "<none>";
  std::string out;
  for (const auto& c : g->List) out += (out.empty() ? "" : "|") + c.Text;
  return out;
}

TEST(Parse, ItemsAndSeparators) {
  EXPECT_TRUE(root("")->Items.empty());
  auto f = Parse("");
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE((*f)->Comments.empty());
  EXPECT_EQ((*f)->Node->Pos(), token::Pos{});  // a list without items has the zero position

  // Comma, blank and newline each separate two items, and a comma after the last item adds no
  // third one.
  for (std::string src : {"a = 1, b = 2", "a = 1 b = 2", "a = 1\nb = 2", "a = 1,\nb = 2,"}) {
    auto list = root(src);
    ASSERT_EQ(list->Items.size(), 2u) << src;
    EXPECT_THAT(keyTexts(*list->Items[1]), ::testing::ElementsAre("b"));
  }
}

TEST(Parse, BlocksAndAssignments) {
  auto block = root("a { b = 1 }");
  auto assigned = root("a = { b = 1 }");
  ASSERT_EQ(block->Items.size(), 1u);
  ASSERT_EQ(assigned->Items.size(), 1u);
  // The two spellings give the same kind of value; only Assign tells them apart, as it keeps the
  // zero position when there is no equals sign.
  EXPECT_EQ(block->Items[0]->Assign, token::Pos{});
  EXPECT_EQ(assigned->Items[0]->Assign, (token::Pos{"", 2, 1, 3}));
  auto blockObj = std::dynamic_pointer_cast<ast::ObjectType>(block->Items[0]->Val);
  auto assignedObj = std::dynamic_pointer_cast<ast::ObjectType>(assigned->Items[0]->Val);
  ASSERT_NE(blockObj, nullptr);
  ASSERT_NE(assignedObj, nullptr);
  // The four blanks are as long as the text before b in the block source, so b stands at offset 4,
  // column 5 in both.
  EXPECT_EQ(ast::Dump(*blockObj->List), ast::Dump(*root("    b = 1")));  // same inner item, same columns

  auto res = root("resource \"x\" \"y\" { }");
  ASSERT_EQ(res->Items.size(), 1u);
  const auto& item = *res->Items[0];
  ASSERT_EQ(item.Keys.size(), 3u);
  EXPECT_EQ(item.Keys[0]->Token.Type, Type::Ident);
  EXPECT_EQ(item.Keys[1]->Token.Type, Type::String);
  EXPECT_EQ(item.Keys[2]->Token.Text, "\"y\"");
  auto obj = std::dynamic_pointer_cast<ast::ObjectType>(item.Val);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->List->Items.empty());
  EXPECT_EQ(obj->Lbrace, (token::Pos{"", 17, 1, 18}));
  EXPECT_EQ(obj->Rbrace, (token::Pos{"", 19, 1, 20}));
}

TEST(Parse, Failures) {
  struct failCase {
    std::string src, want;
  };
  // Reads at the end of input still advance the column. In the source "a", scanning the identifier
  // meets the end at column 2 and the next token meets it again at column 3, hence 1:3. Errors
  // from objects and lists inside a list carry two positions, because the outer message wraps the
  // text of the inner PosError.
  const failCase cases[] = {
      {"a b = 1", "At 1:5: nested object expected: LBRACE got: ASSIGN"},
      {"= 1", "At 1:1: no object keys found!"},
      {"{ }", "At 1:1: expected: IDENT | STRING got: LBRACE"},
      {"a = b", "At 1:5: Unknown token: 1:5 IDENT b"},
      {"a", "At 1:3: key 'a' expected start of object ('{') or assignment ('=')"},
      {"a \"b\" [", "At 1:7: expected: IDENT | STRING | ASSIGN | LBRACE got: LBRACK"},
      {"x { a }", "At 1:7: key 'a' expected start of object ('{') or assignment ('=')"},
      {"x { a = }", "At 1:10: object expected closing RBRACE got: EOF"},
      {"x { a = 1", "At 1:12: object expected closing RBRACE got: EOF"},
      {"a = [1 2]", "At 1:8: error parsing list, expected comma or list end, got: NUMBER"},
      {"a = [b]", "At 1:6: unexpected token while parsing list: IDENT"},
      {"a = [{b}]",
       "At 1:6: error while trying to parse object within list: At 1:8: key 'b' expected start of object ('{') or "
       "assignment ('=')"},
      {"a = [[b]]", "At 1:6: error while trying to parse list within list: At 1:7: unexpected token while parsing list: "
                    "IDENT"},
      {"a = [1", "At 1:8: error parsing list, expected comma or list end, got: EOF"},
      {"a = [", "At 1:6: unexpected token while parsing list: EOF"},
      {"a = \"\\q\"", "At 1:7: illegal char escape"},  // the scanner's report wins over a complete tree
      {"a = 1 @ b = 2", "At 1:7: illegal char"},       // not "illegal character": the report wins
      {"a = 1\nb = 08\nc = \"\\q\"", "At 3:7: illegal char escape"},  // the last report survives
      {"a = \"x\n", "At 1:7: literal not terminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.src), c.want) << c.src;
}

// At the top level, input that ends right after the equals sign is no error: the item begun there
// is left out and the earlier ones stay. Inside an object a missing value does end in a failure,
// as the row "x { a = }" above shows.
TEST(Parse, UnfinishedItemAtTheEndIsDropped) {
  auto list = root("a = 1\nb =");
  ASSERT_EQ(list->Items.size(), 1u);
  EXPECT_THAT(keyTexts(*list->Items[0]), ::testing::ElementsAre("a"));
  EXPECT_TRUE(root("a =")->Items.empty());
}

TEST(Parse, Lists) {
  auto list = root("a = [1, 2,]");
  auto l = std::dynamic_pointer_cast<ast::ListType>(list->Items[0]->Val);
  ASSERT_NE(l, nullptr);
  // The comma before the bracket adds no element, so the list holds just 1 and 2.
  EXPECT_EQ(l->List.size(), 2u);
  EXPECT_EQ(l->Lbrack, (token::Pos{"", 4, 1, 5}));
  EXPECT_EQ(l->Rbrack, (token::Pos{"", 10, 1, 11}));

  // No comma is needed after a nested list.
  l = std::dynamic_pointer_cast<ast::ListType>(root("a = [[1] [2], {b = 1}, \"s\", <<EOF\nh\nEOF\n]")->Items[0]->Val);
  ASSERT_NE(l, nullptr);
  // The heredoc token runs through the newline after its closing EOF line, which is why the
  // closing bracket has to stand on a line of its own.
  ASSERT_EQ(l->List.size(), 5u);
  EXPECT_NE(std::dynamic_pointer_cast<ast::ListType>(l->List[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<ast::ListType>(l->List[1]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<ast::ObjectType>(l->List[2]), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<ast::LiteralType>(l->List[4])->Token.Type, Type::Heredoc);
}

TEST(Parse, Comments) {
  struct commentCase {
    std::string src;
    std::string lead, line;
    size_t groups;
  };
  // The group count covers the whole file, attached or not. In the third row the blank line parts
  // "# lead" from the item, so the item has no lead comment, yet both groups are counted.
  const commentCase cases[] = {
      {"# lead\na = 1 # line\n", "# lead", "# line", 2},
      {"# lead\na = 1 # line", "# lead", "<none>", 2},  // the end of input stands on the comment's line
      {"# lead\n\na = 1 # line\n", "<none>", "# line", 2},
      {"# one\n// two\n/* three */\na = 1\n", "# one|// two|/* three */", "<none>", 1},
      {"/* a\n b */\na = 1", "/* a\n b */", "<none>", 1},
      {"a = 1 # x\n# y\n", "<none>", "# x", 2},
      {"a { # x\n}\n", "<none>", "# x", 1},  // pending until the item ends
  };
  for (const auto& c : cases) {
    auto f = Parse(c.src);
    ASSERT_TRUE(f.ok()) << c.src;
    auto list = std::dynamic_pointer_cast<ast::ObjectList>((*f)->Node);
    ASSERT_EQ(list->Items.size(), 1u) << c.src;
    EXPECT_EQ(commentText(list->Items[0]->LeadComment), c.lead) << c.src;
    EXPECT_EQ(commentText(list->Items[0]->LineComment), c.line) << c.src;
    EXPECT_EQ((*f)->Comments.size(), c.groups) << c.src;
  }

  // Comments inside a list belong to its literals. The one after the comma still goes to the 1
  // before it, not to whatever follows.
  auto list = root("a = [\n  # c\n  1, # d\n]");
  auto l = std::dynamic_pointer_cast<ast::ListType>(list->Items[0]->Val);
  auto lit = std::dynamic_pointer_cast<ast::LiteralType>(l->List.at(0));
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(commentText(lit->LeadComment), "# c");
  EXPECT_EQ(commentText(lit->LineComment), "# d");
}

TEST(Parse, CRLFParsesLikeLF) {
  // A comment, a list broken over two lines and a heredoc are the places where a leftover carriage
  // return could change a token's text or position.
  const std::string lf = "# c\nresource \"x\" {\n  a = [1, # d\n  2]\n  h = <<EOF\nhi\nEOF\n}\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = Parse(lf);
  auto b = Parse(crlf);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok()) << b.error().Text();
  EXPECT_EQ(ast::Dump(**a), ast::Dump(**b));
  // "\r\r\n" loses one carriage return; the one left stays.
  auto h = root("a = <<EOF\nx\r\r\nEOF\n");
  auto lit = std::dynamic_pointer_cast<ast::LiteralType>(h->Items.at(0)->Val);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(std::get<std::string>(*lit->Token.Value()), "x\r\n");
}

TEST(Parse, FilterOverAParsedSource) {
  auto list = root("a \"x\" { }\nA \"y\" { }\nb { }\n");
  // Filter ignores case and strips the matched keys, so both a and A match and keep only their
  // quoted second key.
  auto got = list->Filter({"a"});
  ASSERT_EQ(got->Items.size(), 2u);
  EXPECT_THAT(keyTexts(*got->Items[0]), ::testing::ElementsAre("\"x\""));
  EXPECT_THAT(keyTexts(*got->Items[1]), ::testing::ElementsAre("\"y\""));
  EXPECT_EQ(got->Items[1]->Pos(), (token::Pos{"", 12, 2, 3}));  // the first remaining key
  // The quoted key matches x without its quotes. An item whose keys are all used up stays in the
  // result with no keys left.
  got = list->Filter({"a", "x"});
  ASSERT_EQ(got->Items.size(), 1u);
  EXPECT_TRUE(got->Items[0]->Keys.empty());
  // Three names cannot match an item that has two keys.
  EXPECT_TRUE(list->Filter({"a", "x", "z"})->Items.empty());
}

TEST(Parse, DeepNestingFailsCleanly) {
  std::string objects, lists;
  // The braces and brackets are never closed, so this message, rather than one about a missing
  // closer, shows that the parse stopped at the limit before it reached the end.
  for (int i = 0; i < 100000; ++i) objects += "a {";
  for (int i = 0; i < 100000; ++i) lists += "[";
  EXPECT_THAT(failure(objects), ::testing::HasSubstr("nesting too deep"));
  EXPECT_THAT(failure("a = " + lists), ::testing::HasSubstr("nesting too deep"));

  // Exactly kMaxNesting levels must still parse, because tooDeep compares with greater-than: level
  // 256 passes and level 257 is the first to fail.
  std::string ok;
  for (int i = 0; i < kMaxNesting; ++i) ok += "a {";
  ok += std::string(kMaxNesting, '}');
  EXPECT_EQ(root(ok)->Items.size(), 1u);
}

}  // namespace
}  // namespace vexl1::parser
