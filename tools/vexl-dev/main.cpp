// vexl-dev lex --mode=config|template|ident FILE
//
// Prints the tokens the native syntax scanner makes of FILE, one line each:
// the token type, its bytes quoted, and its range as
// "line,column-line,column" followed by the byte offsets "@start-end".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "lib/vexlsyntax/scanner.h"
#include "platform/text/format.h"

namespace {

constexpr std::string_view kUsage = "usage: vexl-dev lex [--mode=config|template|ident] FILE\n";

int usage(std::string_view problem) {
  std::cerr << "vexl-dev: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "lex") return usage(argc < 2 ? "no command" : "unknown command");
  vexlsyntax::ScanMode mode = vexlsyntax::scanNormal;
  std::string file;
  bool haveFile = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.rfind("--mode=", 0) == 0) {
      std::string_view m = arg.substr(7);
      if (m == "config") {
        mode = vexlsyntax::scanNormal;
      } else if (m == "template") {
        mode = vexlsyntax::scanTemplate;
      } else if (m == "ident") {
        mode = vexlsyntax::scanIdentOnly;
      } else {
        return usage(text::Sprintf("unknown mode %q", m));
      }
    } else if (haveFile || (arg.size() > 1 && arg[0] == '-')) {
      return usage(text::Sprintf("unexpected argument %q", arg));
    } else {
      file = arg;
      haveFile = true;
    }
  }
  if (!haveFile) return usage("no file given");

  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    std::cerr << "vexl-dev: cannot read " << file << "\n";
    return 1;
  }
  std::string src = buf.str();

  std::string out;
  for (const vexlsyntax::Token& t : vexlsyntax::scanTokens(src, file, vexl::Pos{1, 1, 0}, mode)) {
    const vexl::Range& r = t.Range;
    out += text::Sprintf("%s %q %d,%d-%d,%d @%d-%d\n", vexlsyntax::String(t.Type), t.Bytes, r.Start.Line,
                         r.Start.Column, r.End.Line, r.End.Column, r.Start.Byte, r.End.Byte);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
