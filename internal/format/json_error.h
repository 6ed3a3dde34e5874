// The small JSON objects a JSON view returns as its error text when it
// cannot write what it was asked for: {"error": "..."}.
#pragma once

#include <string>
#include <string_view>

namespace format {

// {"error": "<message>"} with the message escaped as a JSON string must be
// (quotes, backslashes and control characters; "<", ">" and "&" stay as
// they are), so that an error text from outside, such as a transport
// error `Get "https://…": …`, still makes a valid object.
//
// Example:
//   return errors::New(format::JSONErrorText("Failed to fetch stacks: " + err.Text()));
std::string JSONErrorText(std::string_view message);

// The text escaped as the inside of a JSON string, by the same rules, for
// the fixed {"error": "... %s"} texts whose placeholder takes an error's
// text.
//
// Example:
//   view.ErrorJSON(text::Sprintf("{\"error\": \"Failed to marshal summary: %s\"}", JSONEscaped(err.Text())));
std::string JSONEscaped(std::string_view text);

}  // namespace format
