/*
 * Runs one version-1 command over text already in memory and collects its output in a string.
 * Lexing loops over the scanner until Eof; the other two commands share one path from parse result
 * to error line or tree dump.
 */
#include "tools/vexl-dev/v1.h"

#include "lib/vexl1/json/parser/parser.h"
#include "lib/vexl1/vexl/ast/ast.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "lib/vexl1/vexl/scanner/scanner.h"
#include "platform/text/format.h"

namespace vexldev {

bool isV1Command(std::string_view cmd) { return cmd == "v1-lex" || cmd == "v1-parse" || cmd == "v1-json"; }

int runV1Command(std::string_view cmd, std::string_view src, std::string& out) {
  if (cmd == "v1-lex") {
    vexl1::scanner::Scanner s(src);
    // Scan calls this while still working on a token, so a report precedes that token's own line
    // in out.
    s.Error = [&](const vexl1::token::Pos& pos, const std::string& msg) {
      out += text::Sprintf("report %s %s\n", pos.String(), msg);
    };
    for (;;) {
      vexl1::token::Token t = s.Scan();
      out += text::Sprintf("%s %s %q\n", t.Pos.String(), vexl1::token::String(t.Type), t.Text);
      if (t.Type == vexl1::token::Type::Eof) break;
    }
    return s.ErrorCount > 0 ? 1 : 0;
  }
  auto file = cmd == "v1-json" ? vexl1::json::parser::Parse(src) : vexl1::parser::Parse(src);
  if (!file.ok()) {
    out += "error: " + file.error().Text() + "\n";
    return 1;
  }
  out += vexl1::ast::Dump(**file);
  return 0;
}

}  // namespace vexldev
