/*
 * Checks the help and synopsis texts that users see, and the lookup that picks a help text from
 * the arguments. Table builds a real command table on in-memory writers, and most checks create a
 * command through its factory and compare its Help() text without running it. Whitespace counts
 * here: trailing blanks, tabs and blank lines are part of the expected strings. The last test uses
 * a hand-made map instead, so that it can include a factory that fails.
 */
#include <gtest/gtest.h>

#include "commands/harness_test_util.h"
#include "commands/help.h"
#include "commands/table.h"
#include "platform/strings/strings.h"

namespace {

using Lines = std::vector<std::string>;

// Puts sep between elements only, so {"a", "b"} with "\n" gives "a\nb" with no newline at the end,
// which matches the trimmed help texts. An empty list gives an empty string.
std::string join(const Lines& lines, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? sep : "") + lines[i];
  return out;
}

// A command table together with the Meta it was built from. The migrate argument decides whether
// the experimental migrate commands are enabled.
struct Table {
  std::shared_ptr<commands::Meta> meta;
  cli::CommandMap table;
  explicit Table(bool migrate) {
    meta = commands::NewMeta({}, {}, std::make_shared<commands::testutil::Messages>(), std::make_shared<commands::testutil::Messages>(),
                             commands::Flags{});
    // The flag has to be set before initCommands, because the number of entries in the table
    // depends on it.
    meta->Env.MigrateExperimental = migrate;
    table = commands::initCommands(meta);
  }
  // Calls the factory, unwraps its result and returns the text by value, so the temporary command
  // can go away afterwards. The key must be in the table, as at() throws std::out_of_range for an
  // unknown one, and its factory must succeed, since the result is not checked here.
  std::string help(const std::string& key) { return (*table.at(key)())->Help(); }
};

TEST(CommandTable, EveryKeyWithItsHelpAndSynopsis) {
  // The migrate flag accounts for five entries: 29 without it, 34 with it. A command added to or
  // removed from the table means changing these counts.
  EXPECT_EQ(Table(false).table.size(), 29u);
  Table t(true);
  ASSERT_EQ(t.table.size(), 34u);
  for (const auto& [key, factory] : t.table) {
    auto cmd = factory();
    // A fatal check, because the lines below dereference the result.
    ASSERT_TRUE(cmd.ok()) << key;
    std::string help = (*cmd)->Help();
    // Trimming a text that is already trimmed changes nothing, so equality shows there is no
    // whitespace at either end.
    EXPECT_EQ(help, strings::TrimSpace(help)) << key;
    const std::string usage = "Usage: zorvath stacks [global options] " + key;
    // rfind with position 0 can match only at the very start, which makes this a prefix test that
    // does not search the rest of the text.
    EXPECT_EQ(help.rfind(usage, 0), 0u) << key;
    // The key must end where the usage line's command ends: for "init", a line that read
    // "initialize" would pass the prefix test but fail here. The size comparison comes first so
    // that the index stays inside the text.
    EXPECT_TRUE(help.size() > usage.size() && (help[usage.size()] == ' ' || help[usage.size()] == '\n')) << key;
    EXPECT_EQ(help.find("{{"), std::string::npos) << key;
    std::string synopsis = (*cmd)->Synopsis();
    EXPECT_FALSE(synopsis.empty()) << key;
    // A synopsis takes one row in the command list, so a newline would break the layout.
    EXPECT_EQ(synopsis.find('\n'), std::string::npos) << key;
    // a fresh command on every call
    EXPECT_NE(cmd->get(), factory()->get()) << key;
  }
}

// Compares the whole text, so the blanks at the end of some lines and the line holding a single
// blank must stay. An editor that strips trailing whitespace from the help sources would make this
// fail.
TEST(CommandHelp, InitLineByLine) {
  Table t(false);
  EXPECT_EQ(t.help("init"),
            join({"Usage: zorvath stacks [global options] init",
                  "",
                  "  Initialize the Zorvath Stacks configuration by downloading the configuration",
                  "  dependencies. This command will create a .zorvath directory, and populate it",
                  "  with any remote modules or substacks. You should not include this directory in",
                  "  version control. This command will also download any provider dependencies and",
                  "  create a .zorvath.lock.vexl file.",
                  "",
                  "Options:",
                  "",
                  " -upgrade           Install the latest module and provider versions",
                  "                    allowed within configured constraints, overriding the",
                  "                    default behavior of selecting exactly the version",
                  "                    recorded in the dependency lockfile.",
                  "",
                  " -json              Output results in JSON format instead of the default ",
                  "                    human-readable text format.",
                  "",
                  "Global Options:",
                  "",
                  " -chdir             Overwrite the current directory as the target for the ",
                  "                    root configuration.",
                  "",
                  " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.",
                  "",
                  " -stacks-version    An alias for the \"version\" subcommand.",
                  " ",
                  " -no-color=BOOL     Disable color output. Must be explicitly set to true or false."},
                 "\n"));
}

// The seven blanks and the four tabs are built with std::string so that they can be seen and
// counted. The line after "Global Options:" holds one blank here, while kGlobalOptionsHelp has an
// empty line there, so swapping in that shared block would change this text.
TEST(CommandHelp, ProvidersLockKeepsTabsAndBlankLines) {
  Table t(false);
  EXPECT_EQ(t.help("providers-lock"),
            join({"Usage: zorvath stacks [global options] providers-lock [options]",
                  "",
                  "  Create or update the dependency lock file (.zorvath.lock.vexl) for the ",
                  "  current Zorvath stacks configuration.",
                  "",
                  "Options:",
                  "",
                  " -platform=os_arch Choose a target platform to request package checksums for.",
                  std::string(7, ' '),
                  "                   By default Zorvath will request package checksums suitable",
                  "                   for execution within QCP Zorvath (linux_amd64) and your",
                  "                   current machine. Use this option multiple times to include ",
                  "                   checksums for multiple target systems.",
                  "",
                  " -json             Output results in JSON format instead of the default",
                  std::string(4, '\t') + "   human-readable text format.",
                  "",
                  "Global Options:",
                  " ",
                  " -chdir             Overwrite the current directory as the target for the ",
                  "                    root configuration.",
                  "",
                  " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.",
                  "",
                  " -stacks-version    An alias for the \"version\" subcommand.",
                  " ",
                  " -no-color=BOOL     Disable color output. Must be explicitly set to true or false."},
                 "\n"));
}

TEST(CommandHelp, MigrateParagraphs) {
  // The table is built with the flag on, unlike in the other exact-text tests.
  Table t(true);
  // Each element is a paragraph rather than a line. Joining with "\n\n" puts the blank lines
  // between them, while a wrapped option keeps its single newline inside the element.
  const Lines global = {
      "Global Options:",
      "  -chdir             Overwrite the current directory as the target for the\n"
      "                     root configuration.",
      "  -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.",
      "  -stacks-version    An alias for the \"version\" subcommand.",
      "  -no-color=BOOL     Disable color output. Must be explicitly set to true or false.",
  };
  Lines validate = {
      "Usage: zorvath stacks [global options] migrate validate-manifest <options>",
      "  Validate a migrate manifest and its expected filesystem layout.",
      "Options:",
      "  -migrate-manifest   The path to the migrate manifest to validate.\n"
      "                      Defaults to \"migrate-manifest.json\".",
      "  -json               Output results in JSON format.",
  };
  // The shared option paragraphs go last, so the expected text ends without a newline, as the
  // trimmed help does.
  validate.insert(validate.end(), global.begin(), global.end());
  EXPECT_EQ(t.help("migrate validate-manifest"), join(validate, "\n\n"));

  Lines state = {
      "Usage: zorvath stacks [global options] migrate translate-state <options>",
      "  Translate traditional .zvstate files into local Zorvath Stacks\n"
      "  state artifacts using the original configuration and a translated\n"
      "  stacks configuration.",
      "  By default, the command reads a migration manifest to translate state\n"
      "  for all deployments. Use the explicit flags below for ad-hoc\n"
      "  single-deployment translation without a manifest.",
      "Options:",
      "  -migrate-manifest      The path to the migration manifest.\n"
      "                         Defaults to \"migrate-manifest.json\".",
      "  -zvstate               The path to the traditional .zvstate file to\n"
      "                         translate.",
      "  -source-config         The directory containing the original Zorvath root\n"
      "                         module that produced the state.",
      "  -stack-config          The directory containing the translated stacks\n"
      "                         component and deployment configuration that should\n"
      "                         receive the migrated state.",
      "  -output                The path where the translated stacks state artifact\n"
      "                         should be written.",
      "  -json                  Output results in JSON format.",
  };
  state.insert(state.end(), global.begin(), global.end());
  EXPECT_EQ(t.help("migrate translate-state"), join(state, "\n\n"));

  const std::string migrate = t.help("migrate");
  // Only this stretch of the group's help is compared. It fixes the order, with the environment
  // section following the usage help after one blank line.
  EXPECT_NE(migrate.find("\n\nUsage help:\n\n  -usage            Show usage output.\n\nEnvironment:\n\n"
                         "  ZV_STACKS_MIGRATE_EXPERIMENTAL=true  Enable the migrate command group."),
            std::string::npos);
}

TEST(CommandHelp, GroupAndDiagnosticsBlocks) {
  Table t(false);
  const std::string configuration = t.help("configuration");
  // Searching for "for the\n" tells the two global blocks apart: kGlobalOptionsHelp has a blank
  // before that newline and would not match. The tabs in the "show" row are matched exactly as
  // well.
  EXPECT_NE(configuration.find("  show\t\t\t   \t  Show details of a configuration.\n\nGlobal Options:\n\n"
                               " -chdir             Overwrite the current directory as the target for the\n"),
            std::string::npos);
  // The separator before -no-color must be an empty line; in kGlobalOptionsHelp it holds one
  // blank.
  EXPECT_NE(configuration.find("subcommand.\n\n -no-color=BOOL"), std::string::npos);
  const std::string usageTail = "true or false.\n\nUsage help:\n\n  -usage            Show usage output.";
  // Compares the end of the text, so nothing may follow the usage block, not even its own newline,
  // which helpText trims. If the help were shorter than the tail, the subtraction would wrap and
  // substr would throw, which also fails the test.
  EXPECT_EQ(configuration.substr(configuration.size() - usageTail.size()), usageTail);

  const std::string diagnostics = t.help("diagnostics");
  // diagnostics shares the global block with the configuration group but leaves out the usage
  // block.
  EXPECT_EQ(diagnostics.find("Usage help:"), std::string::npos);
  EXPECT_NE(diagnostics.find(" -json              Output results in JSON format.\n\nGlobal Options:\n\n"
                             " -chdir             Overwrite the current directory as the target for the\n"),
            std::string::npos);

  // the two leaves whose global block follows their last option line directly
  EXPECT_NE(t.help("deployment-run show").find("human-readable text format.\nGlobal Options:"), std::string::npos);
  EXPECT_NE(t.help("deployment-step show").find("human-readable text format.\nGlobal Options:"), std::string::npos);
}

// commandHelp picks the longest run of arguments, counted from the first, that forms a key in the
// table.
TEST(CommandHelp, LongestLeadingRunWins) {
  Table t(false);
  const std::string group = t.help("deployment-run");
  const std::string leaf = t.help("deployment-run list");
  // "deployment-run list extra" is no key but "deployment-run list" is, so the leaf's help is
  // returned and the extra word is ignored.
  EXPECT_EQ(commands::commandHelp({"deployment-run", "list", "extra"}, t.table), leaf);
  // The run stops at "extra"; the later "list" is not joined to the group across the gap.
  EXPECT_EQ(commands::commandHelp({"deployment-run", "extra", "list"}, t.table), group);
  // With no arguments, or with a first argument that starts no key, the top-level help is the
  // fallback.
  EXPECT_EQ(commands::commandHelp({}, t.table), commands::topLevelHelp(t.table));
  EXPECT_EQ(commands::commandHelp({"-json"}, t.table), commands::topLevelHelp(t.table));
}

TEST(CommandHelp, ListCommandsPadsAndSkipsFailures) {
  cli::CommandMap m;
  // The return type is spelled out so that the shared pointer converts to a CommandResult, the
  // type this table's factories return.
  m["ok"] = []() -> commands::CommandResult {
    auto c = std::make_shared<cli::MockCommand>();
    c->SynopsisText = "fine";
    return std::shared_ptr<cli::Command>(c);
  };
  m["bad"] = []() -> commands::CommandResult { return errors::New("no"); };
  // "bad" has a failing factory and "missing" is not in the map; both are left out without an
  // error. "ok" is padded to width 5 with three blanks, and the two-blank gap makes five before
  // "fine".
  EXPECT_EQ(commands::listCommands(m, {"bad", "ok", "missing"}, 5), "  ok     fine\n");
  // A name longer than the width is not cut; only the two-blank gap remains.
  EXPECT_EQ(commands::listCommands(m, {"ok"}, 1), "  ok  fine\n");
}

}  // namespace
