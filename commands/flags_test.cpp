/*
 * Checks how global options are split off an argument list, how plug-in metadata turns into a
 * configuration record, and how missing names and the log level are handled. The option cases
 * share one helper, which runs InitFlags and compares the parsed fields, the leftover arguments
 * and the error texts with an expected record. The other tests call their functions directly,
 * several of them over a table of inputs and results. The logger test is the one that depends on
 * the process environment, so it sets the variable before it reads the environment back.
 */
#include "commands/flags.h"

#include <gtest/gtest.h>

#include "commands/env.h"
#include "commands/execution_context.h"
#include "commands/harness_test_util.h"
#include "commands/plugin_config.h"
#include "tests/testutil/env.h"

namespace {

using Strings = std::vector<std::string>;
using Errs = std::map<std::string, std::string>;

// The expected result of one InitFlags call. The defaults are what an empty argument list gives,
// so a case names just the fields that differ. Designated initializers must follow the order of
// declaration, so a new field goes where the existing cases still compile.
struct Want {
  std::string chdir = ".";
  bool noColor = false;
  bool usage = false;
  std::string org = {};
  std::string project = {};
  std::string stack = {};
  Strings rest = {};
  Errs errs = {};
};

// Compares the whole result, so a field that a case leaves out is still checked against its
// default. The label shows the arguments in brackets, as in "[-chdir][dir]", which keeps an empty
// argument or one with spaces visible in a failure.
void check(const Strings& args, const Want& w) {
  std::string label;
  for (const auto& a : args) label += "[" + a + "]";
  auto r = commands::InitFlags(args);
  EXPECT_EQ(r.Flags.chdir, w.chdir) << label;
  EXPECT_EQ(r.Flags.noColor, w.noColor) << label;
  EXPECT_EQ(r.Flags.usage, w.usage) << label;
  EXPECT_EQ(r.Flags.orgName, w.org) << label;
  EXPECT_EQ(r.Flags.projectName, w.project) << label;
  EXPECT_EQ(r.Flags.stackName, w.stack) << label;
  EXPECT_EQ(r.Args, w.rest) << label;
  // Turned into plain texts by key, so that one comparison catches a missing error, an extra one
  // and a changed message.
  Errs got;
  for (const auto& [k, e] : r.Errors) got[k] = e.Text();
  EXPECT_EQ(got, w.errs) << label;
}

TEST(InitFlags, ValueOptions) {
  check({}, {});
  check({"-chdir=dir"}, {.chdir = "dir"});
  check({"-chdir", "dir"}, {.chdir = "dir"});
  // The value starts after the first "=" and may hold more of them.
  check({"-chdir=a=b"}, {.chdir = "a=b"});
  // a prefix match counts as the option
  check({"-chdirx", "dir"}, {.chdir = "dir"});
  // the next argument is the value whatever it is
  check({"-chdir", "list"}, {.chdir = "list"});
  // An empty value is no error and leaves chdir at ".", whereas "-chdir" as the last argument is
  // reported as missing its value.
  check({"-chdir="}, {});
  // The form with a space takes two arguments out and the form with "=" takes one. What remains
  // keeps its order.
  check({"list", "-organization-name", "org", "-project-name=p", "-stack-name", "s", "x"},
        {.org = "org", .project = "p", .stack = "s", .rest = {"list", "x"}});
  // options after the subcommand are taken out too
  check({"deployment-run", "list", "-organization-name", "org"},
        {.org = "org", .rest = {"deployment-run", "list"}});
}

TEST(InitFlags, ValueOptionErrors) {
  // An option without its value stays among the leftover arguments as well as being reported.
  check({"-chdir"}, {.rest = {"-chdir"}, .errs = {{"chdir", "invalid argument: missing value for -chdir"}}});
  // The error key is the option's own name, while the message quotes the argument as it was
  // written.
  check({"-chdirx"}, {.rest = {"-chdirx"}, .errs = {{"chdir", "invalid argument: missing value for -chdirx"}}});
  // the later occurrence wins, the earlier one is the duplicate
  check({"-chdir=a", "-chdir", "b"},
        {.chdir = "b", .errs = {{"chdir", "duplicate argument: duplicate values for -chdir"}}});
  // The three name options are keyed with their leading dash, unlike "chdir" and "no-color".
  check({"-stack-name", "a", "-stack-name=b"},
        {.stack = "b", .errs = {{"-stack-name", "duplicate argument: duplicate values for -stack-name"}}});
  check({"-organization-name=a", "-organization-name=b"},
        {.org = "b", .errs = {{"-organization-name", "duplicate argument: duplicate values for -organization-name"}}});
  check({"-project-name=a", "-project-name=b"},
        {.project = "b", .errs = {{"-project-name", "duplicate argument: duplicate values for -project-name"}}});
  // an option written after another is taken out first, so it is no value
  check({"-stack-name", "-no-color"},
        {.noColor = true,
         .rest = {"-stack-name"},
         .errs = {{"-stack-name", "invalid argument: missing value for -stack-name"}}});
  // a later error of the same option (further left) replaces the earlier one
  check({"-chdir=a", "-chdir=b", "-chdir"},
        {.chdir = "b",
         .rest = {"-chdir"},
         .errs = {{"chdir", "duplicate argument: duplicate values for -chdir"}}});
}

TEST(InitFlags, NoColor) {
  check({"-no-color"}, {.noColor = true});
  // A following "true" or "false" belongs to the option and is taken out with it.
  check({"-no-color", "false"}, {.noColor = false});
  check({"-no-color", "true", "list"}, {.noColor = true, .rest = {"list"}});
  // Any other word is left as an argument, and the bare option means true. With "=" the same word
  // is an error.
  check({"-no-color", "maybe"}, {.noColor = true, .rest = {"maybe"}});
  check({"-no-color=T"}, {.noColor = true});
  check({"-no-color=False"}, {.noColor = false});
  // The bad value leaves noColor false, and the argument is taken out all the same.
  check({"-no-color=maybe"},
        {.errs = {{"no-color", "invalid argument: value for -no-color must be \"true\" or \"false\""}}});
  // An empty value is refused here, although "-chdir=" is accepted.
  check({"-no-color="},
        {.errs = {{"no-color", "invalid argument: value for -no-color must be \"true\" or \"false\""}}});
  // false twice is no duplicate; true twice is
  check({"-no-color=false", "-no-color=false"}, {});
  check({"-no-color", "-no-color"},
        {.noColor = true, .errs = {{"no-color", "duplicate argument: duplicate values for -no-color"}}});
}

TEST(InitFlags, UsageOption) {
  check({"-usage"}, {.usage = true});
  // Several spellings together set usage once and raise no duplicate error.
  check({"list", "-help", "--help", "-usage"}, {.usage = true, .rest = {"list"}});
  check({"-helpful"}, {.usage = true});
  // -h is left to the dispatcher, -stacks-version to the root
  check({"-h", "-stacks-version"}, {.rest = {"-h", "-stacks-version"}});
  // Two dashes work for "--help" but not for chdir: the argument is passed on untouched.
  check({"--chdir=x"}, {.rest = {"--chdir=x"}});
}

// Set appends instead of replacing, so repeating an option collects its values in order.
TEST(StringSlice, AppendsAndPrints) {
  commands::stringSlice s;
  EXPECT_EQ(s.String(), "[]");
  EXPECT_TRUE(s.Set("linux_amd64").ok());
  EXPECT_TRUE(s.Set("darwin_arm64").ok());
  EXPECT_EQ(s.String(), "[linux_amd64 darwin_arm64]");
}

// Where a key has several values the first one counts. Keys are compared with their case, so
// "ZVC-STACK" does not disturb "zvc-stack".
TEST(PluginConfig, ReadsFirstValues) {
  commands::Metadata md = {
      {"zvc-address", {"https://a.example", "https://b.example"}},
      {"zvc-base-path", {"/api/v2/"}},
      {"zvc-display-hostname", {"a.example"}},
      {"zvc-token", {"tok"}},
      {"zorvath-binary-path", {"/usr/bin/zorvath"}},
      {"terminal-width", {"120"}},
      {"zvc-organization", {"org"}},
      {"zvc-project", {"proj"}},
      {"zvc-stack", {"stack"}},
      {"ZVC-STACK", {"other"}},
  };
  auto c = commands::NewZorvathPluginConfig(md);
  EXPECT_EQ(c.Address, "https://a.example");
  EXPECT_EQ(c.BasePath, "/api/v2/");
  EXPECT_EQ(c.DisplayHostname, "a.example");
  EXPECT_EQ(c.Token, "tok");
  EXPECT_EQ(c.ZorvathBinaryPath, "/usr/bin/zorvath");
  EXPECT_EQ(c.TerminalWidth, 120);
  EXPECT_EQ(c.OrganizationName, "org");
  EXPECT_EQ(c.ProjectName, "proj");
  EXPECT_EQ(c.StackName, "stack");

  // missing keys, and a key without values, give ""
  auto empty = commands::NewZorvathPluginConfig({{"zvc-token", {}}});
  EXPECT_EQ(empty.Token, "");
  EXPECT_EQ(empty.Address, "");
  // A missing width becomes 80 and not 0.
  EXPECT_EQ(empty.TerminalWidth, 80);
}

// The whole text must be one decimal number that fits a signed 64-bit integer, with an optional
// sign. Anything else, such as a leading space, a unit or a value one past the maximum, gives 80.
// Zero and negative numbers are passed through as they are.
TEST(PluginConfig, TerminalWidth) {
  const std::pair<std::string, int64_t> cases[] = {
      {"120", 120},   {"+120", 120},  {"-5", -5},        {"0", 0},
      {"wide", 80},   {"", 80},       {" 120", 80},      {"120px", 80},
      {"0x10", 80},   {"1_000", 80},  {"+", 80},         {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", 80},    {"-9223372036854775808", INT64_MIN}, {"99999999999999999999", 80},
  };
  for (const auto& [v, want] : cases)
    EXPECT_EQ(commands::NewZorvathPluginConfig({{"terminal-width", {v}}}).TerminalWidth, want) << v;
}

TEST(ExecutionContext, MissingNames) {
  auto ctx = commands::NewExecutionContext({}, nullptr, "", "", "");
  EXPECT_TRUE(ctx.HasEmptyContext());
  // One line for each missing name, in the order organization, project, stack, with no line feed
  // at the end.
  EXPECT_EQ(ctx.ValidateArgs().Text(),
            "Missing flag '-organization-name'. Alternatively, provide the ENV var 'ZV_STACKS_ORGANIZATION_NAME'\n"
            "Missing flag '-project-name'. Alternatively, provide the ENV var 'ZV_STACKS_PROJECT_NAME'\n"
            "Missing flag '-stack-name'. Alternatively, provide the ENV var 'ZV_STACKS_STACK_NAME'");

  ctx.OrganizationName = "org";
  // One name is enough to make the context not empty, though validation still fails for the other
  // two.
  EXPECT_FALSE(ctx.HasEmptyContext());
  // Passing the stack's description neither hides the missing project nor lists the stack twice.
  EXPECT_EQ(ctx.ValidateArgs({commands::stackNameDescription}).Text(),
            "Missing flag '-project-name'. Alternatively, provide the ENV var 'ZV_STACKS_PROJECT_NAME'\n"
            "Missing flag '-stack-name'. Alternatively, provide the ENV var 'ZV_STACKS_STACK_NAME'");

  auto onlyStack = commands::NewExecutionContext({}, nullptr, "", "", "s");
  EXPECT_EQ(onlyStack.ValidateArgs().Text(),
            "Missing flag '-organization-name'. Alternatively, provide the ENV var 'ZV_STACKS_ORGANIZATION_NAME'\n"
            "Missing flag '-project-name'. Alternatively, provide the ENV var 'ZV_STACKS_PROJECT_NAME'");

  EXPECT_TRUE(commands::NewExecutionContext({}, nullptr, "o", "p", "s").ValidateArgs().ok());
  EXPECT_TRUE(commands::missingContextError({}).ok());
}

// The level name is matched without regard to case or surrounding spaces. Unset, empty and unknown
// values all end up as Warn.
TEST(CommandLogger, LevelFromTheEnvironment) {
  auto out = std::make_shared<commands::testutil::Messages>();
  auto basic = std::make_shared<format::BasicUi>();
  basic->Writer = out;
  format::View view(basic, markup::Colorize{});
  commands::Flags flags;
  const std::pair<std::optional<std::string>, qvlog::Level> cases[] = {
      {std::nullopt, qvlog::Level::Warn}, {"", qvlog::Level::Warn},          {" Debug ", qvlog::Level::Debug},
      {"TRACE", qvlog::Level::Trace},     {"verbose", qvlog::Level::Warn},   {"off", qvlog::Level::Off},
  };
  for (const auto& [env, want] : cases) {
    // Must be set before EnvFromProcess runs in the same pass, and lasts until the end of that
    // pass.
    testutil::ScopedEnv e("ZVSTACKS_LOG_LEVEL", env);
    auto logger = flags.Logger(view, commands::EnvFromProcess().LogLevel);
    EXPECT_EQ(logger->GetLevel(), want) << env.value_or("<unset>");
    EXPECT_EQ(logger->Name(), "zorvath stacks");
  }
  // An empty level means Warn, so a warning is just high enough to be written.
  flags.Logger(view, "")->Warn("careful", "k", "v");
  auto lines = out->list();
  // The loggers made in the loop wrote nothing, so this is the sole message. The assertion also
  // guards the index below.
  ASSERT_EQ(lines.size(), 1u);
  // A search instead of an equality, so whatever stands before the level is left open.
  EXPECT_NE(lines[0].find("[WARN]  zorvath stacks: careful: k=v\n"), std::string::npos) << lines[0];
}

}  // namespace
