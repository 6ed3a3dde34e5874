/*
 * Turns diagnostics into readable text and sends each one to the view's error output. The
 * colorizer's Disable flag picks the form: coloured text goes through frameLines with pieces
 * chosen by severity, plain text gets no frame. Both forms show the source snippet if there is
 * one, else a note of the location if the diagnostic has a subject, else neither. Text taken from
 * diagnostics and sources goes through Literal or LiteralLine, and only fixed tags are given to
 * Color.
 */
#include "internal/format/human.h"

#include "internal/format/snippet.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

namespace {

struct frame {
  std::string top, prefix, bottom, header;
};

frame frameFor(diagnostics::Severity sev, const markup::Colorize& c) {
  switch (sev) {
    case diagnostics::Error:
      return {c.Color("[red]╷[reset]\n"), c.Color("[red]│[reset] "), c.Color("[red]╵[reset]"),
              c.Color("[red][bold]Error: [reset]")};
    case diagnostics::Warning:
      return {c.Color("[yellow]╷[reset]\n"), c.Color("[yellow]│[reset] "), c.Color("[yellow]╵[reset]"),
              c.Color("[yellow][bold]Warning: [reset]")};
    // Other severities get no bar and no label, just a newline on top with an empty prefix and
    // bottom.
    default:
      return {"\n", "", "", c.Color("[reset]")};
  }
}

std::string onLine(const vexl::Range& subject, const std::optional<std::string>& context) {
  std::string in = context ? ", in " + LiteralLine(*context) : "";
  return text::Sprintf("  on %s line %d%s:\n", LiteralLine(subject.Filename.str()), subject.Start.Line, in);
}

std::string unavailable(const vexl::Range& subject) {
  return text::Sprintf("  on %s line %d:\n  (source code not available)\n", LiteralLine(subject.Filename.str()),
                       subject.Start.Line);
}

}  // namespace

void humanView::Diagnostics(const diagnostics::Diagnostics& diags) const {
  const bool plain = View->Colorizer().Disable;
  for (const auto& d : diags) View->Error(plain ? plainDiagnostic(*d) : diagnostic(*d));
}

std::string humanView::diagnostic(const diagnostics::Diagnostic& diag) const {
  const markup::Colorize& c = View->Colorizer();
  const frame f = frameFor(diag.Severity(), c);
  auto subject = diag.Subject();
  auto snip = Snippet(diag, files.get());

  std::string body = f.header;
  body += c.Color("[bold]") + Literal(diag.Summary()) + c.Color("[reset]") + "\n\n";
  if (snip) {
    // Dereferencing subject here relies on Snippet giving a result only for a diagnostic that has
    // one.
    body += onLine(*subject, snip->Context);
    std::string_view code = snip->Code;
    const size_t hs = snip->HighlightStartOffset, he = snip->HighlightEndOffset;
    // The offsets count bytes of the raw code, so it is cut first and each piece goes through
    // Literal afterwards. With code "a = b + c", hs 4 and he 5, the pieces are "a = ", the
    // underlined "b" and " + c". This needs hs <= he <= code.size(), since substr throws for a
    // start past the end and a negative length would wrap around.
    std::string marked = Literal(code.substr(0, hs)) + c.Color("[underline]") +
                         Literal(code.substr(hs, he - hs)) + c.Color("[reset]") + Literal(code.substr(he));
    body += NumberedLines(marked, snip->StartLine);
    body += "\n";
  } else if (subject) {
    body += unavailable(*subject);
  }
  if (std::string detail = diag.Detail(); !detail.empty()) body += Literal(detail) + "\n";
  return frameLines(strings::Lines(body), f.top, f.prefix, f.bottom);
}

std::string humanView::plainDiagnostic(const diagnostics::Diagnostic& diag) const {
  std::string out;
  switch (diag.Severity()) {
    case diagnostics::Error:
      out = "\nError: ";
      break;
    case diagnostics::Warning:
      out = "\nWarning: ";
      break;
    default:
      out = "\n";
  }
  out += Literal(diag.Summary()) + "\n\n";
  auto subject = diag.Subject();
  if (auto snip = Snippet(diag, files.get())) {
    out += onLine(*subject, snip->Context);
    out += NumberedLines(Literal(snip->Code), snip->StartLine);
    out += "\n";
  } else if (subject) {
    out += unavailable(*subject);
  }
  // No newline is added after the detail, because View->Error ends the line itself.
  out += Literal(diag.Detail());
  return out;
}

}  // namespace format
