// The small part of the engine's diagnostics library that the program
// meets: its diagnostic interface, severities and source ranges. The program
// makes no values of these kinds; they only arrive to be appended to a
// diagnostics::Diagnostics list.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"

namespace zvdiags {

// A diagnostic's severity code.
enum Severity : int32_t {
  Error = 'E',
  Warning = 'W',
};

// "Error", "Warning", or "Severity(<code>)" for any other code.
std::string String(Severity s);
// %s and %v print String; %d the code.
std::string FormatValue(Severity s, const text::Spec& spec);
// The configuration-language severity. Any code but 'E' and 'W' stops the
// program with "unknown diagnostic severity <String>".
vexl::DiagnosticSeverity ToVEXL(Severity s);

struct SourcePos {
  int64_t Line = 0;
  int64_t Column = 0;
  int64_t Byte = 0;
};

struct SourceRange {
  std::string Filename;
  SourcePos Start;
  SourcePos End;

  // The same range in the configuration language's terms.
  vexl::Range ToVEXL() const;
  // "<file>:<start line>,<start column>", the file name made relative to
  // the working directory where both can be determined, else as it is.
  std::string StartString() const;
};

struct Description {
  std::string Address;
  std::string Summary;
  std::string Detail;
};

// The expression a diagnostic came from and the context it was evaluated in.
struct FromExpr {
  std::shared_ptr<const vexl::Expression> Expression;
  std::shared_ptr<const vexl::EvalContext> EvalContext;
};

struct Source {
  std::optional<SourceRange> Subject;
  std::optional<SourceRange> Context;
};

class Diagnostic {
 public:
  virtual ~Diagnostic() = default;
  virtual zvdiags::Description Description() const = 0;
  virtual std::any ExtraInfo() const = 0;
  virtual std::optional<zvdiags::FromExpr> FromExpr() const = 0;
  virtual zvdiags::Severity Severity() const = 0;
  virtual zvdiags::Source Source() const = 0;
};

using Diagnostics = std::vector<std::shared_ptr<const Diagnostic>>;

// A diagnostic in plain fields, as it travels between processes: no
// address, expression or extra information.
class rpcFriendlyDiag : public Diagnostic {
 public:
  zvdiags::Severity Severity_ = Error;
  std::string Summary_;
  std::string Detail_;
  std::optional<SourceRange> Subject_;
  std::optional<SourceRange> Context_;

  zvdiags::Description Description() const override { return {"", Summary_, Detail_}; }
  std::any ExtraInfo() const override { return {}; }
  std::optional<zvdiags::FromExpr> FromExpr() const override { return std::nullopt; }
  zvdiags::Severity Severity() const override { return Severity_; }
  zvdiags::Source Source() const override { return {Subject_, Context_}; }
};

}  // namespace zvdiags
