/*
 * Checks whole invocations of the command root: exit codes, the exact messages on each stream, and
 * which rule wins when several apply. Most tests run the command inside the test process and
 * compare lists of messages, so how the output is split into writes is part of what is checked.
 * Cases where the root ends the process run in a child instead. The long help constants are the
 * expected output byte for byte, including tabs and trailing spaces. Constants built from others
 * depend on definition order, since initialisation within a file runs from top to bottom.
 */
#include "commands/root.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/harness_test_util.h"
#include "tests/testutil/env.h"
#include "internal/format/version.h"

namespace {

using commands::testutil::Msgs;


// Asked from the code itself so the expected text fits the machine running the tests; one literal
// check below covers linux_amd64.
const std::string kPlatform = format::Platform();
const std::string kVersionLine = "Zorvath Stacks Plugin version: v1.4.0\non " + kPlatform;
// The JSON form has the bare number 1.4.0, while the human line puts a v before it. Both change
// together when the plugin version does.
const std::string kVersionJSON =
    "{\"platform\":\"" + kPlatform + "\",\"zorvath_stacks_plugin_version\":\"1.4.0\"}";

// Takes the name as it should appear between the quotes, so a caller with special characters
// passes them already escaped.
std::string noSuchSubcommand(const std::string& name) {
  return "zorvath stacks has no subcommand named \"" + name +
         "\".\n\nTo see all stacks subcommands, run:\n  zorvath stacks -usage\n\n";
}

// Has no line break at the end. Tests that expect one add it themselves, which shows which path
// printed the help.
const std::string kVersionHelp =
    "Usage: zorvath stacks [global options] version\n"
    "\n"
    "  Displays the version of the Stacks Plugin.\n"
    "\n"
    "Options:\n"
    "\n"
    " -json              Output results in JSON format instead of the default \n"
    "                    human-readable text format.\n"
    "\n"
    "Global Options:\n"
    "\n"
    " -chdir             Overwrite the current directory as the target for the \n"
    "                    root configuration.\n"
    "\n"
    " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    " -stacks-version    An alias for the \"version\" subcommand.\n"
    " \n"
    " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.";

// The tab in the -stacks-version row is part of the expected output. This and kPrimary must stay
// above kTopLevelHelp, which is put together from them.
const std::string kHelpTail =
    "Global options (use these before the subcommand, if any):\n"
    "  -chdir=DIR              Switch to a different working directory before executing the\n"
    "                          given subcommand.\n"
    "  -plugin-cache-dir=DIR   Override the default directory where the stack plugin binary is cached.\n"
    "  -stacks-version      \t  An alias for the \"version\" subcommand.\n"
    "  -no-color=BOOL          Disable color output. Must be explicitly set to true or false.\n"
    "\n"
    "Usage help:\n"
    "  -usage                  Show this usage output or the usage for a specified subcommand.\n"
    "                          Use after the command: zorvath stacks <command> -usage";

// Ends right after the "Sub-commands:" heading, so it serves as a common start for the short list
// from the dispatcher and for the full one that includes two-word commands.
const std::string kPrimary =
    "Usage: zorvath stacks [global options] <command> [args]\n"
    "\n"
    "The available commands for execution are listed below.\n"
    "\n"
    "Primary Commands:\n"
    "  init              Prepare the configuration directory for further commands\n"
    "  providers-lock    Write out dependency locks for the configured providers\n"
    "  validate          Check whether the configuration is valid\n"
    "  create            Create a stack\n"
    "  list              List stacks for a given organization and/or project.\n"
    "  version           Show the current Stacks Plugin version\n"
    "  fmt               Reformat your Zorvath Stacks configuration to a canonical format\n"
    "\n"
    "\n"
    "Sub-commands:\n";

// The top-level help as the dispatcher prints it: only one-word keys.
const std::string kTopLevelHelp = kPrimary +
                                  "  configuration     Manage stack configuration\n"
                                  "  deployment-group  Manage deployment groups\n"
                                  "  deployment-run    Manage deployment runs\n"
                                  "  deployment-step   Manage deployment steps\n"
                                  "  diagnostics       Show diagnostics for a stack configuration or deployment step\n"
                                  "\n"
                                  "\n" +
                                  kHelpTail;

// Covers the alias from plain use to its clashes with usage options, bad flags and an unknown
// subcommand.
TEST(Root, VersionAlias) {
  auto r = commands::testutil::Run({"-stacks-version"});
  EXPECT_EQ(r.code, 0);
  // The text and its line break are two separate writes, hence two messages.
  EXPECT_EQ(r.out, (Msgs{kVersionLine, "\n"}));
  EXPECT_TRUE(r.err.empty());
#if defined(__linux__) && defined(__x86_64__)
  // kVersionLine takes its platform from the code under test, so a wrong value there would go
  // unnoticed without this literal.
  EXPECT_EQ(r.out[0], "Zorvath Stacks Plugin version: v1.4.0\non linux_amd64");
#endif

  // every occurrence is removed, the version command runs once, with the rest
  r = commands::testutil::Run({"-stacks-version", "-json", "-stacks-version"});
  // A leftover alias would reach the version command as an argument; JSON output shows that -json
  // alone got through.
  EXPECT_EQ(r.out, (Msgs{kVersionJSON, "\n"}));

  // with a usage option anywhere: the version help, untouched, no line break
  for (const char* u : {"-usage", "-help", "--help"}) {
    r = commands::testutil::Run({u, "-stacks-version"});
    EXPECT_EQ(r.code, 0);
    // A single message without a line break shows that this came from the root's own usage branch
    // and not from the dispatcher.
    EXPECT_EQ(r.out, (Msgs{kVersionHelp}));
  }

  // the version command's own result does not count
  r = commands::testutil::Run({"-stacks-version", "-nope"});
  EXPECT_EQ(r.code, 0);
  // The flag error still reaches the error stream although the status is 0.
  EXPECT_EQ(r.err, (Msgs{"invalid arguments: flag provided but not defined: -nope\n", "\n"}));
  EXPECT_TRUE(r.out.empty());

  // the subcommand check comes first
  r = commands::testutil::Run({"foo", "-stacks-version"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (Msgs{noSuchSubcommand("foo")}));
}

// Unlike the alias, the command run by its name passes its own failure on: a bad boolean gives 1.
TEST(Root, VersionCommand) {
  auto r = commands::testutil::Run({"version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, (Msgs{kVersionLine, "\n"}));
  r = commands::testutil::Run({"version", "-json"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, (Msgs{kVersionJSON, "\n"}));
  // Two dashes work like one, and an explicit false selects the human-readable form.
  r = commands::testutil::Run({"version", "--json=false"});
  EXPECT_EQ(r.out, (Msgs{kVersionLine, "\n"}));
  r = commands::testutil::Run({"version", "-json=maybe"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (Msgs{"invalid arguments: invalid boolean value \"maybe\" for -json: parse error\n", "\n"}));
  r = commands::testutil::Run({"version", "-usage"});
  EXPECT_EQ(r.out, (Msgs{kVersionHelp}));
}

// Usage options are taken out before dispatch, so these runs have no subcommand left and the
// dispatcher answers with help on the error stream.
TEST(Root, NoSubcommandGivesTopLevelHelpAnd127) {
  // In the last case "version" comes after "--" and is not taken as a subcommand.
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-usage"}, {"-help", "--help"}, {"--", "version"}}) {
    auto r = commands::testutil::Run(args);
    EXPECT_EQ(r.code, 127);
    EXPECT_EQ(r.err, (Msgs{kTopLevelHelp + "\n"}));
    EXPECT_TRUE(r.out.empty());
  }
  // -h reaches the dispatcher: the same help on standard output, 0
  auto r = commands::testutil::Run({"-h"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, (Msgs{kTopLevelHelp + "\n"}));
}

// -json is not a global option, so it stays in the arguments. That makes the list non-empty with
// no subcommand in it, and the root's usage branch prints the full table on standard output with
// status 0, in place of the dispatcher's 127.
TEST(Root, UsageWithoutACommandListsTheWholeTable) {
  auto r = commands::testutil::Run({"-json", "-usage"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.out.size(), 1u);
  const std::string& help = r.out[0];
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind(kPrimary, 0), 0u);
  EXPECT_EQ(help.substr(help.size() - kHelpTail.size()), kHelpTail);
  // Synopses line up two columns past the longest key: "deployment-group approve-all-plans" has 34
  // characters, so each one starts 36 characters after the key does.
  const char* lines[] = {
      "  configuration                       Manage stack configuration\n",
      "  configuration fetch                 Fetch the latest configuration VCS\n",
      "  deployment-group approve-all-plans  Approve all plans for a deployment group.\n",
      "  deployment-step show                Show details of a deployment step\n",
      "  diagnostics                         Show diagnostics for a stack configuration or deployment step\n",
  };
  // Each search starts where the last line was found, so the lines must also appear in this order.
  size_t at = 0;
  for (const char* l : lines) {
    auto pos = help.find(l, at);
    EXPECT_NE(pos, std::string::npos) << l;
    at = pos;
  }
  // The first padded version row has to be the one with the synopsis from the primary list.
  EXPECT_EQ(help.find("  version  "), help.find("  version           Show"));
}

// The name is checked before usage is looked at, so adding -usage to an unknown name still gives
// the error and status 1.
TEST(Root, UnknownSubcommand) {
  auto r = commands::testutil::Run({"foo"});
  EXPECT_EQ(r.code, 1);
  // Written out in full once, so that noSuchSubcommand itself is held against a literal.
  EXPECT_EQ(r.err, (Msgs{"zorvath stacks has no subcommand named \"foo\".\n\nTo see all stacks subcommands, run:\n  "
                         "zorvath stacks -usage\n\n"}));
  EXPECT_TRUE(r.out.empty());
  r = commands::testutil::Run({"nosuch", "-usage"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (Msgs{noSuchSubcommand("nosuch")}));
  // %q quoting of an odd name
  r = commands::testutil::Run({"a\"b\n"});
  // The quote and the line break in the name come out as backslash escapes, which keeps the odd
  // name on one line of the message.
  EXPECT_EQ(r.err, (Msgs{noSuchSubcommand("a\\\"b\\n")}));
  // "listx" is not "list" with an argument
  r = commands::testutil::Run({"listx", "list"});
  EXPECT_EQ(r.err, (Msgs{noSuchSubcommand("listx")}));
}

// Option rows here are padded wider than the global options below them, and some lines end in a
// space. An editor that trims or realigns text would break the comparison.
const std::string kDeploymentRunListHelp =
    "Usage: zorvath stacks [global options] deployment-run list <options>\n"
    "\n"
    "   List the deployment runs of a deployment group. This command will display\n"
    "   the ids of each deployment run, as well as their timestamps.\n"
    "\n"
    "   Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with "
    "-organization-name, -project-name, and -stack-name must be provided.\n"
    "   If name args are used, the deployment group associated with the latest configuration for the specified stack "
    "will be targeted.\n"
    "\n"
    "Options:\n"
    "\n"
    " -organization-name      The name of the organization to target. Overrides the ENV VAR "
    "'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
    "\n"
    " -project-name           The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' "
    "if provided.\n"
    "\n"
    " -stack-name             The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if "
    "provided.\n"
    "\n"
    " -deployment-group-name  The name of the deployment group to list the deployment runs of within the latest "
    "configuration of the stack specified in -stack-name. \n"
    "                         Requires the args -organization-name, -project-name, and -stack-name to be "
    "provided.\n"
    "\n"
    " -deployment-group-id    The id of the deployment group to list the deployment runs of. Has precedence over "
    "-deployment-group-name.\n"
    "\n"
    " -json                   Output results in JSON format instead of the default \n"
    "                         human-readable text format.\n"
    "\n"
    "Global Options:\n"
    "\n"
    " -chdir             Overwrite the current directory as the target for the \n"
    "                    root configuration.\n"
    "\n"
    " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    " -stacks-version    An alias for the \"version\" subcommand.\n"
    " \n"
    " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.";

// Wording and order differ from the list that the dispatcher builds from synopses, so the two must
// not be merged. The show row holds literal tabs.
const std::string kDeploymentRunHelp =
    "Usage: zorvath stacks [global options] deployment-run <subcommand> \n"
    "\n"
    "Subcommands:\n"
    "  list                List all deployment runs in the current configuration.\n"
    "  approve-all-plans   Approve all pending deployment runs in the current configuration.\n"
    "  cancel              Cancel a deployment run in the current configuration.\n"
    "  watch               Watch a deployment run in the current configuration.\n"
    "  show\t\t\t   \t  Show details of a deployment run in the current configuration.\n"
    "\n"
    "Global Options:\n"
    "\n"
    " -chdir             Overwrite the current directory as the target for the \n"
    "                    root configuration.\n"
    "\n"
    " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    " -stacks-version    An alias for the \"version\" subcommand.\n"
    " \n"
    " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.\n"
    "\n"
    "Usage help:\n"
    "\n"
    "  -usage            Show usage output.";

// Sets the two ways of asking for help side by side: -usage is answered by the root and printed
// untouched, while -h goes through to the dispatcher, which adds to it.
TEST(Root, CommandHelpPaths) {
  // -usage: the command's own help, untouched, on standard output
  auto r = commands::testutil::Run({"deployment-run", "list", "-usage"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, (Msgs{kDeploymentRunListHelp}));
  r = commands::testutil::Run({"deployment-run", "nosuch", "-usage"});
  // The unknown second word is treated as an argument of the group, so the group's help is shown
  // and no error is raised.
  EXPECT_EQ(r.out, (Msgs{kDeploymentRunHelp}));

  // -h: the dispatcher's help, with the direct children and aligned synopses
  r = commands::testutil::Run({"deployment-run", "-h"});
  EXPECT_EQ(r.code, 0);
  // The appended list is in alphabetical order, with four spaces after the longest name,
  // approve-all-plans. It follows the group's own list, so the subcommands appear twice in this
  // output.
  EXPECT_EQ(r.out, (Msgs{kDeploymentRunHelp +
                         "\n\nSubcommands:\n"
                         "    approve-all-plans    Approve all plans for a deployment run.\n"
                         "    cancel               Cancel a deployment run in progress.\n"
                         "    list                 List deployment runs of a deployment group\n"
                         "    show                 Show details of a deployment run\n"
                         "    watch                Watch the progress of a deployment run\n"}));
  r = commands::testutil::Run({"deployment-run", "list", "-h"});
  // A command without children gets no extra list, only the line break that the -usage form lacks.
  EXPECT_EQ(r.out, (Msgs{kDeploymentRunListHelp + "\n"}));
}

// A group has nothing to do by itself: its help goes to standard output, yet the status is 1 so
// that scripts notice the missing subcommand.
TEST(Root, GroupAloneShowsItsHelpAndFails) {
  auto r = commands::testutil::Run({"deployment-run"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, (Msgs{kDeploymentRunHelp, "\n"}));
  r = commands::testutil::Run({"deployment-run", "anything", "else"});
  EXPECT_EQ(r.code, 1);
  r = commands::testutil::Run({"deployment-run", "-x"});
  EXPECT_EQ(r.code, 1);
  // A flag error replaces the help: the group parses its flags before its body runs.
  EXPECT_EQ(r.err, (Msgs{"invalid arguments: flag provided but not defined: -x\n", "\n"}));
}

// An option that is not global is refused when placed before the subcommand. The dispatcher
// explains why and then shows the help of the command named after it.
TEST(Root, FlagsBeforeTheSubcommand) {
  auto r = commands::testutil::Run({"-json", "version"});
  EXPECT_EQ(r.code, 1);
  // Stops the test here on a wrong count, because both elements are indexed below.
  ASSERT_EQ(r.err.size(), 2u);
  EXPECT_EQ(r.err[0],
            "Invalid flags before the subcommand. If these flags are for\n"
            "the subcommand, please put them after the subcommand.\n\n");
  EXPECT_EQ(r.err[1], kVersionHelp + "\n");
}

// The variable is compared as it stands, with no change of case and no trimming. Any other value
// leaves migrate out of the table, so it fails like an unknown name.
TEST(Root, MigrateOnlyWhenExactlyTrue) {
  for (const char* v : {"TRUE", "1", "True", " true", ""}) {
    testutil::ScopedEnv env("ZV_STACKS_MIGRATE_EXPERIMENTAL", v);
    auto r = commands::testutil::Run({"migrate"});
    EXPECT_EQ(r.code, 1) << v;
    EXPECT_EQ(r.err, (Msgs{noSuchSubcommand("migrate")})) << v;
  }
  // Lives until the end of the test, so the help run and the top-level listing below both see
  // migrate switched on.
  testutil::ScopedEnv env("ZV_STACKS_MIGRATE_EXPERIMENTAL", "true");
  auto r = commands::testutil::Run({"migrate", "translate-state", "-usage"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0].rfind("Usage: zorvath stacks [global options] migrate translate-state <options>", 0), 0u);
  r = commands::testutil::Run({});
  // With no arguments the top-level help goes to the error stream, which is why errText is
  // searched. The migrate row uses the same column as the other one-word commands.
  EXPECT_NE(r.errText().find("  migrate           Tools for migrating to stacks\n"), std::string::npos);
}

// Mixes a bare -no-color, a value given as the next word and one given after "=". Had any of them
// stayed in, the version command would have met a flag it does not define.
TEST(Root, GlobalOptionsAreTakenOutBeforeDispatch) {
  auto r = commands::testutil::Run({"version", "-no-color", "-organization-name", "org", "-json", "-stack-name=s"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, (Msgs{kVersionJSON, "\n"}));
}

TEST(Root, ChdirAroundTheCommand) {
  // Remembered so that each later check can show that the process is back where it began.
  const std::string before = std::filesystem::current_path().string();
  auto r = commands::testutil::Run({"-chdir", "/nonexistent-zv-dir", "version"});
  EXPECT_EQ(r.code, 1);
  // The switch fails before the version command prints anything. The message names both
  // directories and then the system's reason.
  EXPECT_EQ(r.err, (Msgs{"failed to change working directory from " + before +
                             " to /nonexistent-zv-dir: chdir /nonexistent-zv-dir: no such file or directory",
                         "\n"}));
  // Works after the subcommand too, since global options are collected from anywhere in the
  // arguments.
  r = commands::testutil::Run({"version", "-chdir=/"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(std::filesystem::current_path().string(), before);

  // A body that fails runs in the directory too, and the directory is
  // restored after it; the trace lines show the switch before the body.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvroot-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer. An ASSERT
  // is used because the rest of the test needs the directory.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  // Symbolic links in the temporary path are resolved, so the same real path is given to -chdir
  // and looked for in the trace line.
  const std::string dir = std::filesystem::canonical(tmpl).string();
  {
    testutil::ScopedEnv trace("ZVSTACKS_LOG_LEVEL", "trace");
    // The group alone always fails with 1, which gives a failing body without any configuration
    // files. The scope limits trace logging to this one run.
    r = commands::testutil::Run({"deployment-run", "-chdir", dir});
  }
  // remove deletes a directory only if it is empty, which it is, as this command writes nothing
  // there.
  std::filesystem::remove(dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::filesystem::current_path().string(), before);
  const std::string out = r.outText();
  const auto switched = out.find("Switching to requested working directory: from=" + before + " to=" + dir);
  const auto body = out.find("Executing `zorvath stacks deployment-run`");
  EXPECT_NE(switched, std::string::npos) << out;
  EXPECT_NE(body, std::string::npos) << out;
  // Comparing the two offsets proves the order: the directory had changed before the body began.
  EXPECT_LT(switched, body);
}

// The root leaves through _exit in these cases, which would take the whole test program with it,
// so each one runs in a child process.
TEST(Root, ProcessEndsOnBadGlobalOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // The first case ends before a value is given. The second repeats an option in both spellings,
  // on either side of the subcommand, and still counts as a duplicate.
  const Case cases[] = {
      {{"version", "-chdir"}, "invalid argument: missing value for -chdir\n"},
      {{"-stack-name=a", "version", "-stack-name", "b"}, "duplicate argument: duplicate values for -stack-name\n"},
      {{"-no-color=maybe", "version"}, "invalid argument: value for -no-color must be \"true\" or \"false\"\n"},
  };
  for (const auto& c : cases) {
    auto r = commands::testutil::RunInChild(c.args);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, c.output);
  }
  // several errors: each on its own line
  auto r = commands::testutil::RunInChild({"-chdir", "-no-color=x"});
  // -chdir does not swallow the next word when that is itself an option, so both mistakes are
  // reported. They are searched for separately, leaving their order open.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("invalid argument: missing value for -chdir\n"), std::string::npos);
  EXPECT_NE(r.output.find("invalid argument: value for -no-color must be \"true\" or \"false\"\n"),
            std::string::npos);
}

TEST(Root, ProcessEndsWhenTheServiceClientCannotBeMade) {
  // Refused before anything is sent: the token would travel in the clear.
  auto r = commands::testutil::RunInChild({"version"},
                                          {{"zvc-token", {"t0ken"}}, {"zvc-address", {"http://zv.example.com"}}});
  // Even version, which prints only local facts, does not run: the client is made before any
  // command is dispatched.
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "invalid address: plain http is only allowed to a loopback host\n");
  // without a token the call runs as usual
  auto ok = commands::testutil::Run({"version"}, {{"zvc-token", {""}}, {"terminal-width", {"wide"}}});
  // A terminal width that is not a number does not make the call fail either.
  EXPECT_EQ(ok.code, 0);
}

}  // namespace
