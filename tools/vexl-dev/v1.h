// The version-1 syntax commands of vexl-dev: v1-lex, v1-parse and v1-json.
#pragma once

#include <string>
#include <string_view>

namespace vexldev {

// Whether cmd names one of the version-1 commands.
bool isV1Command(std::string_view cmd);

// Runs the version-1 command cmd over the source text src and appends what
// it prints to out; gives the exit code: 1 when the scanner reported a
// problem (v1-lex) or the parse failed (v1-parse, v1-json), else 0.
//   v1-lex: the native scanner's tokens up to the end of input, one line
//     each ("line:column TYPE text" with the text quoted), and each report
//     as "report line:column message" where the scanner made it;
//   v1-parse, v1-json: the syntax tree of the native or the JSON form, one
//     node a line, or "error: " and the parse's error.
int runV1Command(std::string_view cmd, std::string_view src, std::string& out);

}  // namespace vexldev
