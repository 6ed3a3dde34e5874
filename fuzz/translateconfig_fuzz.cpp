// The provider body copy of the configuration translation on any input: a
// body that parses and refers only to input variables copies into a
// generated block that parses again, with the same arguments and blocks;
// ExprTokens gives back either nothing or tokens that read as one
// expression.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/migrate/translateconfig/provider_config.h"
#include "internal/migrate/translateconfig/tokens.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/node.h"

namespace {

void check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "translateconfig property broken: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The names of the arguments and the types of the blocks, nested ones
// included, in a fixed order.
std::string shape(const vexlsyntax::Body& body, bool topLevel) {
  std::string out = "{";
  for (const auto& [name, _] : *body.Attributes) {
    if (topLevel && name == "alias") continue;
    out += std::string(name) + ";";
  }
  for (const auto& b : *body.Blocks) out += std::string(b->Type()) + shape(*b->Body, false);
  return out + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 << 10) return 0;
  std::string_view src(reinterpret_cast<const char*>(data), size);

  auto [parsed, refs] = translateconfig::parseProviderConfig(src);
  if (parsed.has_value()) {
    auto file = vexlwrite::File::NewEmptyFile();
    auto err = translateconfig::copyProviderBody(*file->Body(), *parsed);
    check(err.ok(), "a parsed body does not copy", err.Text());
    std::string out = vexlwrite::Format(file->Bytes());
    auto again = vexlsyntax::ParseConfig(out, "copy.vexl", vexl::Pos{1, 1, 0});
    check(!again.Diags.HasErrors(), "the copy does not parse", out);
    auto body = std::dynamic_pointer_cast<const vexlsyntax::Body>(again.File->Body);
    check(body != nullptr && shape(*body, false) == shape(*parsed->body, true), "the copy has another shape", out);
  }

  if (auto toks = translateconfig::ExprTokens(src)) {
    std::string text = toks->Bytes();
    check(translateconfig::ExprTokens(text).has_value(), "expression tokens do not read back", text);
  }
  return 0;
}
