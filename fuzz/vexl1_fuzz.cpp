// Runs arbitrary bytes through the version-1 syntax: the native scanner to
// the final end of input, both parsers, the value of every name, string and
// heredoc token, and the key filter over both trees by a key taken from the
// input. Nothing may crash or hang, and the scanner's promises must hold:
// every token's text is the source slice at its offset, and each token but
// the final end of input takes at least one byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "lib/vexl1/json/parser/parser.h"
#include "lib/vexl1/vexl/ast/ast.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "lib/vexl1/vexl/scanner/scanner.h"

namespace {

using vexl1::token::Type;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Scans src to its final end of input; gives the value of the first name
// or string token, the key to filter by.
std::string scanAll(std::string_view src) {
  vexl1::scanner::Scanner s(src);
  s.Error = [](const vexl1::token::Pos&, const std::string&) {};
  std::string key;
  bool haveKey = false;
  for (size_t count = 0;; ++count) {
    vexl1::token::Token t = s.Scan();
    if (t.Type == Type::Eof && t.Pos.Offset == static_cast<int64_t>(src.size())) break;
    if (count >= src.size()) fail("more tokens than bytes before the end of input");
    if (t.Pos.Offset < 0 || static_cast<size_t>(t.Pos.Offset) + t.Text.size() > src.size() ||
        src.substr(static_cast<size_t>(t.Pos.Offset), t.Text.size()) != t.Text) {
      fail("token text is not the source slice at its offset: " + t.String());
    }
    if (t.Type == Type::Ident || t.Type == Type::String || t.Type == Type::Heredoc) {
      auto v = t.Value();
      if (v.ok() && !haveKey && t.Type != Type::Heredoc) {
        key = std::get<std::string>(*v);
        haveKey = true;
      }
    }
  }
  return key;
}

void filter(const std::shared_ptr<vexl1::ast::File>& f, std::string_view key) {
  auto root = std::dynamic_pointer_cast<vexl1::ast::ObjectList>(f->Node);
  if (root == nullptr) fail("the root is no object list");
  auto got = root->Filter({key});
  got->Children();
  got->Elem();
  root->Filter({key, key});
  vexl1::ast::Dump(*f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  std::string key = scanAll(src);
  if (auto f = vexl1::parser::Parse(src); f.ok()) filter(*f, key);
  if (auto f = vexl1::json::parser::Parse(src); f.ok()) filter(*f, key);
  return 0;
}
