// Renders service records made of arbitrary bytes through the views that
// show them: a service diagnostic in both human forms and in the JSON
// document, and an action's event lines. The first bytes choose the
// numbers and which parts are present; the rest, split at 0x1F, gives the
// texts. Human text must hold no control byte but tab and line feed (every
// outside text is made visible before it is placed), and every JSON text
// must be valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/format/deployment_action.h"
#include "internal/format/service_diagnostics.h"
#include "platform/json/json.h"
#include "platform/markup/markup.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Keeps what is written, for the checks.
class record : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    text.append(data);
    return {data.size(), {}};
  }
  std::string text;
};

struct header {
  std::string_view in;
  uint8_t byte() {
    if (in.empty()) return 0;
    auto b = static_cast<uint8_t>(in[0]);
    in.remove_prefix(1);
    return b;
  }
  int64_t raw() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    int64_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
  }
};

void noControlBytes(std::string_view what, std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) fail(std::string(what) + " holds a control byte");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  header h{std::string_view(reinterpret_cast<const char*>(data), size)};
  const uint8_t flags = h.byte();
  const int64_t startLine = h.raw(), line = h.raw(), column = h.raw();
  std::vector<std::string> fields;
  for (std::string_view rest = h.in;;) {
    size_t sep = rest.find('\x1f');
    fields.emplace_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  fields.resize(std::max<size_t>(fields.size(), 6));

  client::ConfigurationDiagnostic d;
  d.Severity = fields[0];
  d.Summary = fields[1];
  d.Detail = fields[2];
  if (flags & 1) d.Range = client::ConfigurationDiagnosticRange{fields[3], {line, column, 0}, {column, line, 0}};
  if (flags & 2) {
    d.Snippet = client::ConfigurationDiagnosticSnippet{fields[4], {}, std::nullopt, startLine, 0, 0};
    if (flags & 4) d.Snippet->Context = fields[5];
  }

  // As the view writes it: the marks that keep outside brackets from being
  // taken for tags go just before the write.
  noControlBytes("the plain form", markup::Unescape(format::renderHumanDiagnostic(d, true)));
  noControlBytes("the coloured form", markup::Unescape(format::renderHumanDiagnostic(d, false)));

  auto out = std::make_shared<record>(), err = std::make_shared<record>();
  auto basic = std::make_shared<format::BasicUi>();
  basic->Writer = out;
  basic->ErrorWriter = err;
  auto view = format::NewView(basic, markup::Colorize{});

  format::jsonDiagnosticsView doc{{view, nullptr}, {}, fields[3], fields[4]};
  if (!doc.Render({d}).ok()) fail("a service diagnostic did not encode");
  if (!json::Valid(out->text)) fail("invalid JSON document: " + out->text);

  // The action lines with the texts as identifier, names and message.
  out->text.clear();
  std::vector<std::string> names{fields[0], fields[1]};
  auto human = format::NewDeploymentGroupRerunView({}, view, nullptr, false, fields[2]);
  (void)human->RerunSuccess(names);
  (void)human->RerunFailure(fields[3], names);
  // The program's own colour tags become escape bytes, the only ones
  // allowed (outside text shows its brackets as written), so remove them
  // before checking.
  std::string shown = out->text + err->text;
  std::erase(shown, '\x1b');
  noControlBytes("an action line", shown);

  out->text.clear();
  err->text.clear();
  auto machine = format::NewDeploymentRunsCancelView({}, view, nullptr, true, fields[2]);
  (void)machine->CancelSuccess();
  (void)machine->CancelFailure(fields[3]);
  for (const std::string* lines : {&out->text, &err->text}) {
    for (size_t pos = 0; pos < lines->size();) {
      size_t nl = lines->find('\n', pos);
      if (nl == std::string::npos) fail("a JSON line without its line end");
      std::string_view one = std::string_view(*lines).substr(pos, nl - pos);
      if (!json::Valid(one)) fail("invalid JSON line: " + std::string(one));
      pos = nl + 1;
    }
  }
  return 0;
}
