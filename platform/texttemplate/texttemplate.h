// Text templates of the smallest useful kind: literal text and field
// actions "{{.Field}}" (white space may stand inside the braces), nothing
// else. A template is parsed once and executed against a set of named text
// fields; each action prints its field's text, the literal text around the
// actions is copied as it stands ("}}" outside an action is literal too).
//
// Example:
//   auto t = texttemplate::Parse("pin", "{{.ZorvathVersion}}\n");
//   if (!t.ok()) return t.error();       // "template: pin:1: unclosed action"
//   auto out = t->Execute({{"ZorvathVersion", "1.11.0"}});
//   if (!out.ok()) return out.error();   // a field the data does not have
//
// Failures of Parse, all "template: <name>:<line>: ..." with the line of
// the action's "{{": "unclosed action" for a "{{" without its "}}", and
// "unsupported action %q" for anything between the braces that is not one
// field name (the pipeline, comments, "{{.}}", trim markers, ...).
// Execute fails with "template: <name>:<line>: no field %q in the data".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace texttemplate {

// The data of an execution: field name -> its text.
using Fields = std::map<std::string, std::string, std::less<>>;

class Template {
 public:
  const std::string& Name() const { return name_; }
  // The text with every action replaced by its field's text.
  errors::Result<std::string> Execute(const Fields& data) const;

 private:
  friend errors::Result<Template> Parse(std::string name, std::string_view text);
  struct piece {
    std::string text;  // literal text, or the field name of an action
    bool field = false;
    int line = 0;      // of an action's "{{"
  };
  std::string name_;
  std::vector<piece> pieces_;
};

// Parses text as the template called name (the name only appears in
// errors).
errors::Result<Template> Parse(std::string name, std::string_view text);

}  // namespace texttemplate
