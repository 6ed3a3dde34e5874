/*
 * Checks parsing and execution together through their results: rendered text for valid templates,
 * and complete error messages, with name and line, for invalid ones. One constant set of fields
 * serves the tests that execute a template. Unknown fields are tested separately because they pass
 * parsing and fail only on execution.
 */
#include "platform/texttemplate/texttemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const texttemplate::Fields kData = {{"StackName", "web"}, {"ZorvathVersion", "1.11.0"}};

TEST(TextTemplate, RendersLiteralTextAndFields) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The rows cover the edges of the scan: empty text, adjacent literals and actions, and white
  // space within braces. In "{{.StackName}}}}" the first "}}" closes the action and the second is
  // copied, giving "web}}".
  for (const Case& c : std::initializer_list<Case>{
           {"", ""},
           {"no actions at all\n", "no actions at all\n"},
           {"{{.ZorvathVersion}}\n", "1.11.0\n"},
           {"{{ .StackName }}/{{.StackName}}", "web/web"},
           {"{{\t.StackName\n}}", "web"},
           {"a }} b } { c {", "a }} b } { c {"},  // closing braces alone are text
           {"{{.StackName}}}}", "web}}"},
           {"x{{.StackName}}y{{.ZorvathVersion}}z", "xweby1.11.0z"},
       }) {
    auto t = texttemplate::Parse("t", c.text);
    // ASSERT leaves the test on failure, so t is not dereferenced below when it holds an error.
    ASSERT_TRUE(t.ok()) << c.text << ": " << t.error().Text();
    auto out = t->Execute(kData);
    ASSERT_TRUE(out.ok()) << c.text << ": " << out.error().Text();
    EXPECT_EQ(*out, c.want) << c.text;
  }
}

TEST(TextTemplate, EverythingButAFieldIsAParseError) {
  struct Case {
    const char* text;
    const char* want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"{{", "template: f/a.md:1: unclosed action"},
           {"one\ntwo {{.StackName", "template: f/a.md:2: unclosed action"},
           {"{{.StackName}} {{ .ZorvathVersion", "template: f/a.md:1: unclosed action"},
           {"{{}}", "template: f/a.md:1: unsupported action \"{{}}\""},
           {"{{.}}", "template: f/a.md:1: unsupported action \"{{.}}\""},
           {"\n\n{{ StackName }}", "template: f/a.md:3: unsupported action \"{{ StackName }}\""},
           {"{{.Stack.Name}}", "template: f/a.md:1: unsupported action \"{{.Stack.Name}}\""},
           {"{{.1x}}", "template: f/a.md:1: unsupported action \"{{.1x}}\""},
           {"{{- .StackName -}}", "template: f/a.md:1: unsupported action \"{{- .StackName -}}\""},
           {"{{/* note */}}", "template: f/a.md:1: unsupported action \"{{/* note */}}\""},
           {"{{if .StackName}}x{{end}}", "template: f/a.md:1: unsupported action \"{{if .StackName}}\""},
           {"{{.StackName | printf}}", "template: f/a.md:1: unsupported action \"{{.StackName | printf}}\""},
           {"{{\n.StackName}}\n{{.}}", "template: f/a.md:3: unsupported action \"{{.}}\""},
       }) {
    auto t = texttemplate::Parse("f/a.md", c.text);
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_EQ(t.error().Text(), c.want);
  }
}

TEST(TextTemplate, AnUnknownFieldFailsTheExecution) {
  // Parse sees no data, so "Missing" is accepted here. The valid field before it does not rescue
  // the execution: the result is an error, not partial text.
  auto t = texttemplate::Parse("f/b", "ok {{.StackName}}\n{{.Missing}} later {{.ZorvathVersion}}");
  ASSERT_TRUE(t.ok()) << t.error().Text();
  EXPECT_EQ(t->Name(), "f/b");
  auto out = t->Execute(kData);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().Text(), "template: f/b:2: no field \"Missing\" in the data");
  // Field names are matched exactly.
  auto lower = texttemplate::Parse("f/c", "{{.stackName}}");
  // Parsing succeeds because "stackName" is a well-formed name; the lookup then fails on the case
  // of its first letter.
  ASSERT_TRUE(lower.ok());
  EXPECT_FALSE(lower->Execute(kData).ok());
}

}  // namespace
