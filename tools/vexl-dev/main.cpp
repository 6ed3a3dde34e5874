// vexl-dev lex [--mode=config|template|ident] FILE
//   Prints the tokens the native syntax scanner makes of FILE, one line
//   each: the token type, its bytes quoted, and its range as
//   "line,column-line,column" followed by the byte offsets "@start-end".
// vexl-dev parse FILE
// vexl-dev parse-expr TEXT
//   Parses FILE as a configuration file, or TEXT as one expression, and
//   prints the diagnostics, one line each, then the syntax tree, one node a
//   line with its range. Exits 1 when a diagnostic is an error.
// vexl-dev json FILE
//   Parses FILE as a JSON configuration file and prints the diagnostics,
//   one line each, then the JSON value tree, one node a line with its
//   range. Exits 1 when a diagnostic is an error.
// vexl-dev fmt FILE
//   Prints FILE in the canonical layout.
// vexl-dev wtree FILE
//   Parses FILE into a writer tree and prints the diagnostics, one line
//   each, then the tree, one node a line with the tokens of each leaf.
//   Exits 1 when a diagnostic is an error.
// vexl-dev module DIR
//   Prints the module summary of DIR as JSON (its diagnostics included).
//   Exits 1 when a diagnostic is an error.
// vexl-dev v1-lex FILE
// vexl-dev v1-parse FILE
// vexl-dev v1-json FILE
//   The version-1 syntax: the native scanner's tokens and reports, or the
//   syntax tree of the native or the JSON form, or the parse's error
//   (tools/vexl-dev/v1.h). Exits 1 on a report or a failed parse.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "lib/vexljson/body.h"
#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/scanner.h"
#include "lib/vexlwrite/dump.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/parser.h"
#include "lib/zvconfig/load.h"
#include "platform/text/format.h"
#include "tools/vexl-dev/v1.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vexl-dev lex [--mode=config|template|ident] FILE\n"
    "       vexl-dev parse FILE\n"
    "       vexl-dev parse-expr TEXT\n"
    "       vexl-dev json FILE\n"
    "       vexl-dev fmt FILE\n"
    "       vexl-dev wtree FILE\n"
    "       vexl-dev module DIR\n"
    "       vexl-dev v1-lex FILE\n"
    "       vexl-dev v1-parse FILE\n"
    "       vexl-dev v1-json FILE\n";

int usage(std::string_view problem) {
  std::cerr << "vexl-dev: " << problem << "\n" << kUsage;
  return 2;
}

bool readFile(const std::string& file, std::string& src) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    std::cerr << "vexl-dev: cannot read " << file << "\n";
    return false;
  }
  src = buf.str();
  return true;
}

int finish(const std::string& out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string rangeText(const std::optional<vexl::Range>& r) {
  if (!r) return "-";
  return text::Sprintf("%d,%d-%d,%d", r->Start.Line, r->Start.Column, r->End.Line, r->End.Column);
}

// The diagnostics, one line each, then the tree.
int report(const vexl::Diagnostics& diags, const vexlsyntax::Node& tree) {
  std::string out;
  for (const auto& d : diags) {
    out += text::Sprintf("%s: %s; %s [subject %s, context %s]\n", d->Severity == vexl::DiagError ? "error" : "warning",
                         d->Summary, d->Detail, rangeText(d->Subject), rangeText(d->Context));
  }
  out += vexlsyntax::DumpTree(tree);
  int rc = finish(out);
  return rc != 0 ? rc : diags.HasErrors() ? 1 : 0;
}

int parseCommand(bool expr, int argc, char** argv) {
  if (argc != 3) return usage(argc < 3 ? (expr ? "no expression given" : "no file given") : "too many arguments");
  if (expr) {
    auto res = vexlsyntax::ParseExpression(argv[2], "<expr>", vexl::Pos{1, 1, 0});
    return report(res.Diags, *res.Expr);
  }
  std::string src;
  if (!readFile(argv[2], src)) return 1;
  auto res = vexlsyntax::ParseConfig(src, argv[2], vexl::Pos{1, 1, 0});
  return report(res.Diags, dynamic_cast<const vexlsyntax::Body&>(*res.File->Body));
}

int jsonCommand(int argc, char** argv) {
  if (argc != 3) return usage(argc < 3 ? "no file given" : "too many arguments");
  std::string src;
  if (!readFile(argv[2], src)) return 1;
  auto res = vexljson::Parse(src, argv[2]);
  std::string out;
  for (const auto& d : res.Diags) {
    out += text::Sprintf("%s: %s; %s [subject %s, context %s]\n", d->Severity == vexl::DiagError ? "error" : "warning",
                         d->Summary, d->Detail, rangeText(d->Subject), rangeText(d->Context));
  }
  out += vexljson::dumpTree(*dynamic_cast<const vexljson::body&>(*res.File->Body).val());
  int rc = finish(out);
  return rc != 0 ? rc : res.Diags.HasErrors() ? 1 : 0;
}

int writerCommand(bool tree, int argc, char** argv) {
  if (argc != 3) return usage(argc < 3 ? "no file given" : "too many arguments");
  std::string src;
  if (!readFile(argv[2], src)) return 1;
  if (!tree) return finish(vexlwrite::Format(src));
  auto res = vexlwrite::ParseConfig(src, argv[2], vexl::Pos{1, 1, 0});
  std::string out;
  for (const auto& d : res.Diags) {
    out += text::Sprintf("%s: %s; %s [subject %s, context %s]\n", d->Severity == vexl::DiagError ? "error" : "warning",
                         d->Summary, d->Detail, rangeText(d->Subject), rangeText(d->Context));
  }
  if (res.File) out += vexlwrite::DumpTree(*res.File);
  int rc = finish(out);
  return rc != 0 ? rc : res.Diags.HasErrors() ? 1 : 0;
}

}  // namespace

int moduleCommand(int argc, char** argv) {
  if (argc != 3) return usage("module takes one directory");
  auto [mod, diags] = zvconfig::LoadModule(argv[2]);
  std::cout << zvconfig::MarshalModule(mod);
  return diags.HasErrors() ? 1 : 0;
}

int v1Command(int argc, char** argv) {
  if (argc != 3) return usage(argc < 3 ? "no file given" : "too many arguments");
  std::string src;
  if (!readFile(argv[2], src)) return 1;
  std::string out;
  int rc = vexldev::runV1Command(argv[1], src, out);
  int wrc = finish(out);
  return wrc != 0 ? wrc : rc;
}

int main(int argc, char** argv) {
  if (argc >= 2 && vexldev::isV1Command(argv[1])) return v1Command(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "module") return moduleCommand(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "fmt") return writerCommand(false, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "wtree") return writerCommand(true, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "parse") return parseCommand(false, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "parse-expr") return parseCommand(true, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "json") return jsonCommand(argc, argv);
  if (argc < 2 || std::string_view(argv[1]) != "lex") return usage(argc < 2 ? "no command" : "unknown command");
  vexlsyntax::ScanMode mode = vexlsyntax::scanNormal;
  std::string file;
  bool haveFile = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--mode=")) {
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

  std::string src;
  if (!readFile(file, src)) return 1;

  std::string out;
  for (const vexlsyntax::Token& t : vexlsyntax::scanTokens(src, file, vexl::Pos{1, 1, 0}, mode)) {
    const vexl::Range& r = t.Range;
    out += text::Sprintf("%s %q %d,%d-%d,%d @%d-%d\n", vexlsyntax::String(t.Type), t.Bytes, r.Start.Line,
                         r.Start.Column, r.End.Line, r.End.Column, r.Start.Byte, r.End.Byte);
  }
  return finish(out);
}
