/*
 * Checks the path of a provider body from source text to generated text: which references refuse
 * it, how they are spelled, and what the copy keeps. The helper runs parseProviderConfig and
 * copyProviderBody in turn and formats the result, so the copy tests compare whole texts. The
 * failure tests call copySyntaxBody directly, since only there can a body be paired with bytes it
 * was not parsed from.
 */
#include "internal/migrate/translateconfig/provider_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/migrate/translateconfig/tokens.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/node.h"

namespace translateconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The body copied into a fresh file's top level, laid out.
std::string copied(std::string_view src) {
  auto [parsed, refs] = parseProviderConfig(src);
  EXPECT_THAT(refs, IsEmpty());
  // GoogleTest's fatal ASSERT macros need a function that returns void, so the failure is recorded
  // here and an empty text returned before parsed is dereferenced.
  if (!parsed.has_value()) {
    ADD_FAILURE() << "no parsed body for " << src;
    return "";
  }
  auto file = vexlwrite::File::NewEmptyFile();
  auto err = copyProviderBody(*file->Body(), *parsed);
  EXPECT_TRUE(err.ok()) << err.Text();
  return vexlwrite::Format(file->Bytes());
}

TEST(ParseProviderConfig, OnlyVariableReferencesPass) {
  // A case expects references, a body, or neither; parsed is false with empty refs where the
  // source is empty or broken.
  struct Case {
    const char* src;
    std::vector<std::string> refs;
    bool parsed;
  };
  const Case cases[] = {
      {"region = local.region\nassume_role {\n  role_arn = data.x.y[0].arn\n}\n",
       {"data.x.y[...].arn", "local.region"},
       false},
      // Sorted, each once; splats and calls are looked into too.
      {"a = local.b\nb = lower(local.b)\nc = module.m[*].id\nd = var.ok\n", {"local.b", "module.m"}, false},
      // The provider's own alias is never a problem, at the top level only.
      {"alias = local.name\nregion = var.region\n", {}, true},
      {"nested {\n  alias = local.name\n}\n", {"local.name"}, false},
      {"region = var.region\ntags = { for k, v in var.tags : k => v }\n", {}, true},
      // Empty and broken bodies give neither a body nor references.
      {"", {}, false},
      {"region = \n", {}, false},
  };
  for (const auto& c : cases) {
    auto [parsed, refs] = parseProviderConfig(c.src);
    // The order of refs matters too: "data.x.y[...].arn" comes before "local.region" although the
    // source names it second.
    EXPECT_EQ(refs, c.refs) << c.src;
    EXPECT_EQ(parsed.has_value(), c.parsed) << c.src;
  }
}

TEST(TraversalString, IndexAndSplatStepsAreMasked) {
  auto t = vexlsyntax::ParseTraversalAbs("data.x.y[0].arn", "t", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(t.Diags.HasErrors());
  EXPECT_EQ(traversalString(t.Traversal), "data.x.y[...].arn");
  // The splat traversal is put together by hand, step by step, rather than parsed from text as the
  // index one above is.
  vexl::Traversal splat{std::make_shared<vexl::TraverseRoot>("a", vexl::Range{}),
                        std::make_shared<vexl::TraverseSplat>(nullptr, vexl::Range{}),
                        std::make_shared<vexl::TraverseAttr>("id", vexl::Range{})};
  EXPECT_EQ(traversalString(splat), "a[*].id");
}

// The source mixes arguments and blocks, so a copy that wrote all arguments first would fail. The
// inner `alias` must survive while the outer one goes, and both comments must vanish.
TEST(CopySyntaxBody, KeepsSourceOrderAndDropsOnlyTheTopLevelAlias) {
  EXPECT_EQ(copied("zone = var.zone\n"
                   "alias = \"east\"\n"
                   "assume_role {\n"
                   "  role_arn = var.role # not copied\n"
                   "  alias    = \"inner\"\n"
                   "}\n"
                   "# between\n"
                   "access_key = var.key\n"
                   "endpoints \"s3\" \"x\" {\n"
                   "  url = \"https://${var.host}\"\n"
                   "}\n"
                   "region = var.region\n"),
            "zone = var.zone\n"
            "assume_role {\n"
            "  role_arn = var.role\n"
            "  alias    = \"inner\"\n"
            "}\n"
            "access_key = var.key\n"
            "endpoints \"s3\" \"x\" {\n"
            "  url = \"https://${var.host}\"\n"
            "}\n"
            "region = var.region\n");
  // A heredoc that closes the body still reads back: the inspection
  // trimmed the line feed after its marker.
  EXPECT_EQ(copied("region = var.region\npolicy = <<EOT\n{\"a\": 1}\nEOT"),
            "region = var.region\npolicy = <<EOT\n{\"a\": 1}\nEOT\n");
  // Multi-line expressions keep their own text.
  EXPECT_EQ(copied("tags = {\n  a = var.a\n  b = [1,\n 2]\n}\n"), "tags = {\n  a = var.a\n  b = [1,\n  2]\n}\n");
}

TEST(CopySyntaxBody, AnExpressionThatDoesNotReadBackFails) {
  auto parsed = vexlsyntax::ParseConfig("region = var.region\n", "p", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(parsed.Diags.HasErrors());
  auto body = std::dynamic_pointer_cast<const vexlsyntax::Body>(parsed.File->Body);
  auto file = vexlwrite::File::NewEmptyFile();
  // Bytes other than those parsed: the expression's range cuts "(" out of them.
  auto err = copySyntaxBody(*file->Body(), *body, "region = (((((((\n", true);
  EXPECT_THAT(err.Text(), ::testing::StartsWith("attribute \"region\": re-parse of previously valid expression "
                                                "failed: "));
  // One level down, the expression begins at byte 15: 4 bytes for the block's opening line and 11
  // for the indented name and equals sign.
  auto nested = vexlsyntax::ParseConfig("b {\n  region = var.region\n}\n", "p", vexl::Pos{1, 1, 0});
  auto nbody = std::dynamic_pointer_cast<const vexlsyntax::Body>(nested.File->Body);
  // The destination can be used again because the first copy failed before it set its attribute;
  // only the error text is compared here.
  err = copySyntaxBody(*file->Body(), *nbody, "b {\n  region = (((((\n", true);
  EXPECT_THAT(err.Text(), ::testing::StartsWith("block \"b\": attribute \"region\": re-parse"));
}

TEST(TokensForExprBytes, TokensOfOneExpression) {
  auto toks = tokensForExprBytes("[1, var.a]");
  ASSERT_TRUE(toks.ok());
  // The first token carries a space before it, which is why the bytes differ from the input by one
  // leading blank.
  EXPECT_EQ(toks->Bytes(), " [1, var.a]");
  // An unclosed brace must come back as an error, the failure copySyntaxBody passes on with the
  // attribute's name.
  EXPECT_FALSE(tokensForExprBytes("{").ok());
}

}  // namespace
}  // namespace translateconfig
