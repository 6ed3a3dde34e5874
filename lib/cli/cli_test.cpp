/*
 * Checks the dispatcher through tables of mock commands. A Table hands its factories to a
 * dispatcher and keeps the same mocks, so a test can see afterwards which one ran and with what
 * arguments. Most tests go through dispatch, which catches help and error output in two buffers
 * and returns them with the exit code; those about parsing, hidden commands or completion set up a
 * dispatcher themselves. Each dispatcher parses its arguments only once, so every input gets a new
 * one.
 */
#include "lib/cli/cli.h"

#include <gtest/gtest.h>

#include "lib/cli/multierror/multierror.h"

namespace {

// A table of mock commands; each factory hands out the same mock so a test
// can look at what ran.
struct Table {
  // Indexed by the key as given to add, untrimmed, even where the dispatcher trims it.
  std::map<std::string, std::shared_ptr<cli::MockCommand>> mocks;
  cli::CommandMap commands;

  void add(const std::string& key, int result = 0) {
    auto m = std::make_shared<cli::MockCommand>();
    m->HelpText = "help of " + key;
    m->SynopsisText = "synopsis of " + key;
    m->RunResult = result;
    mocks[key] = m;
    // The factory captures the shared pointer by value, so copies of the command map still lead to
    // the mock stored above.
    commands[key] = [m]() -> errors::Result<std::shared_ptr<cli::Command>> { return std::shared_ptr<cli::Command>(m); };
  }
};

struct Outcome {
  int code;
  errors::Error err;
  std::string help, error;
};

// Passing the table by reference to const is enough: the map is copied, while the mocks behind the
// factories are shared and record the run.
Outcome dispatch(const Table& t, std::vector<std::string> args, const std::string& version = "") {
  auto help = std::make_shared<io::Buffer>();
  auto error = std::make_shared<io::Buffer>();
  cli::CLI c;
  c.Args = std::move(args);
  c.Commands = t.commands;
  c.Name = "prog";
  c.Version = version;
  c.HelpWriter = help;
  c.ErrorWriter = error;
  // Prints just the keys it receives, so a test can see which commands were chosen for the
  // listing, as in "TOP<init><list>". Run adds the line feed.
  c.HelpFunc = [](const cli::CommandMap& m) {
    std::string keys;
    for (const auto& [k, _] : m) keys += "<" + k + ">";
    return "TOP" + keys;
  };
  auto r = c.Run();
  return {r.ExitCode, r.Err, help->str(), error->str()};
}

// The results 3 and 5 differ from the codes the dispatcher makes itself (0, 1 and 127), so they
// prove that the command ran. "listx" beside "list" puts the word boundary to the test.
Table nestedTable() {
  Table t;
  t.add("init", 3);
  t.add("list");
  t.add("listx");
  t.add("deployment-run");
  t.add("deployment-run list", 5);
  t.add("deployment-run approve-all-plans");
  t.add("deployment-run show");
  return t;
}

TEST(CLI, SelectsTheLongestKeyAtAWordBoundary) {
  struct Case {
    std::vector<std::string> args;
    std::string sub;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{"deployment-run", "list", "-json", "x"}, "deployment-run list", {"-json", "x"}},
      {{"deployment-run", "foo"}, "deployment-run", {"foo"}},
      {{"deployment-run", "list", "extra"}, "deployment-run list", {"extra"}},
      // a flag ends the words that may form the key
      {{"deployment-run", "-x", "list"}, "deployment-run", {"-x", "list"}},
      // "listx" is a key of its own; "list" does not swallow it
      {{"listx", "list"}, "listx", {"list"}},
      {{"listy"}, "listy", {}},
      {{"list", "a b"}, "list", {"a b"}},
      // an argument with a space can never be a key
      {{"a b", "list"}, "", {}},
      {{"", "list", "q"}, "list", {"q"}},
      {{"-v", "init", "-v"}, "init", {"-v"}},
      {{"--", "init"}, "", {}},
      {{"init", "--", "-h"}, "init", {"--", "-h"}},
  };
  for (const auto& c : cases) {
    Table t = nestedTable();
    cli::CLI d;
    d.Args = c.args;
    d.Commands = t.commands;
    // Reading the subcommand triggers the parsing; no command is run. Using args[0] as the label
    // requires each case to have at least one argument.
    EXPECT_EQ(d.Subcommand(), c.sub) << c.args[0];
    EXPECT_EQ(d.SubcommandArgs(), c.rest) << c.args[0];
  }
}

TEST(CLI, RunsTheCommandWithItsArguments) {
  Table t = nestedTable();
  auto o = dispatch(t, {"deployment-run", "list", "-json"});
  EXPECT_EQ(o.code, 5);
  EXPECT_TRUE(o.err.ok());
  EXPECT_TRUE(t.mocks["deployment-run list"]->RunCalled);
  EXPECT_EQ(t.mocks["deployment-run list"]->RunArgs, (std::vector<std::string>{"-json"}));
  EXPECT_EQ(o.help + o.error, "");

  // after the subcommand "--" passes through, and a "-h" behind it is no help
  o = dispatch(t, {"init", "--", "-h"});
  // A new dispatcher with the same mocks: RunArgs now holds the arguments of this run.
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(t.mocks["init"]->RunArgs, (std::vector<std::string>{"--", "-h"}));
}

// Five ways to match no command: no arguments, a version flag without a version text, a "--" that
// ends parsing early, an argument with a space, and an unknown word. Each ends in the failed
// lookup, so the listing goes to the error writer with 127, and nested keys are left out of it.
TEST(CLI, NoSubcommandPrintsTopLevelHelpOnTheErrorWriter) {
  for (auto args : std::vector<std::vector<std::string>>{{}, {"-v"}, {"--", "init"}, {"a b"}, {"nosuch"}}) {
    Table t = nestedTable();
    auto o = dispatch(t, args);
    EXPECT_EQ(o.code, 127);
    EXPECT_EQ(o.error, "TOP<deployment-run><init><list><listx>\n");
    EXPECT_EQ(o.help, "");
  }
  // an unknown nested word gets the help of its parent's children
  Table t;
  // Only the nested key is given, so "a" exists because the dispatcher adds missing parents. "a c"
  // then matches "a" at a word boundary and leaves "c" as an argument.
  t.add("a b");
  cli::CLI c;
  c.Args = {"a", "c"};
  c.Commands = t.commands;
  EXPECT_EQ(c.Subcommand(), "a");
}

// Help without a subcommand prints the listing; with one, before or after the flag, it prints that
// command's own help. All of it goes to the help writer with code 0.
TEST(CLI, HelpFlags) {
  Table t = nestedTable();
  auto o = dispatch(t, {"-h"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.help, "TOP<deployment-run><init><list><listx>\n");

  o = dispatch(t, {"init", "-h"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.help, "help of init\n");
  EXPECT_FALSE(t.mocks["init"]->RunCalled);

  o = dispatch(t, {"--help", "init"});
  EXPECT_EQ(o.help, "help of init\n");
}

// The longest child, "approve-all-plans", has 17 characters, so "list" gets 13 blanks of padding
// and then the gap of 4.
TEST(CLI, GroupHelpListsChildrenWithAlignedSynopses) {
  Table t = nestedTable();
  t.add("deployment-run list sub");  // grandchildren are not listed
  auto o = dispatch(t, {"deployment-run", "-h"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.help,
            "help of deployment-run\n\nSubcommands:\n"
            "    approve-all-plans    synopsis of deployment-run approve-all-plans\n"
            "    list                 synopsis of deployment-run list\n"
            "    show                 synopsis of deployment-run show\n");
  // a leaf has no subcommand section
  o = dispatch(t, {"deployment-run", "show", "-h"});
  EXPECT_EQ(o.help, "help of deployment-run show\n");
}

// Hiding affects only the listing; the key stays in the tree that Run searches.
TEST(CLI, HiddenCommandsStayOutOfListings) {
  Table t = nestedTable();
  auto help = std::make_shared<io::Buffer>();
  cli::CLI c;
  c.Args = {"deployment-run", "-h"};
  c.Commands = t.commands;
  c.HiddenCommands = {"deployment-run show"};
  c.HelpWriter = help;
  c.Run();
  EXPECT_EQ(help->str().find("show"), std::string::npos);
  EXPECT_NE(help->str().find("approve-all-plans"), std::string::npos);
}

// The flag is collected before "list" is found, so the command is known and its help can follow
// the message, but it is not run.
TEST(CLI, FlagsBeforeTheSubcommand) {
  Table t = nestedTable();
  auto o = dispatch(t, {"-json", "list"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.error,
            "Invalid flags before the subcommand. If these flags are for\n"
            "the subcommand, please put them after the subcommand.\n\n"
            "help of list\n");
  EXPECT_FALSE(t.mocks["list"]->RunCalled);
}

TEST(CLI, VersionFlags) {
  Table t = nestedTable();
  // without a version text they are skipped
  auto o = dispatch(t, {"-v", "init"});
  // The flag is recognised, yet with an empty version text Run goes on to "init", whose mock
  // returns 3.
  EXPECT_EQ(o.code, 3);
  o = dispatch(t, {"--version"}, "1.2.3");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.help, "1.2.3\n");
  // after the subcommand they belong to the command
  o = dispatch(t, {"init", "-version"}, "1.2.3");
  EXPECT_EQ(o.code, 3);
}

TEST(CLI, MissingParentsGetAStandIn) {
  Table t;
  t.add("group sub");
  t.add("group sub leaf");
  auto o = dispatch(t, {"group"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.error,
            "This command is accessed by using one of the subcommands below.\n\nSubcommands:\n"
            "    sub    synopsis of group sub\n");
}

// Two failures with code 1 that differ in how they are reported: a command asking for help has it
// printed, while a factory's error comes back in the result with its text unchanged.
TEST(CLI, HelpResultAndFactoryErrors) {
  Table t;
  t.add("asks", cli::RunResultHelp);
  auto o = dispatch(t, {"asks"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.error, "help of asks\n");

  Table broken;
  broken.commands["bad"] = []() -> errors::Result<std::shared_ptr<cli::Command>> { return errors::New("boom"); };
  o = dispatch(broken, {"bad"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err.Text(), "boom");
}

// The command is found by its trimmed name, while the mock is looked up under the original key.
TEST(CLI, KeysAreTrimmed) {
  Table t;
  t.add(" spaced ");
  auto o = dispatch(t, {"spaced"});
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(t.mocks[" spaced "]->RunCalled);
}

// No word follows the flags, so the empty key is chosen and both flags are handed to it instead of
// being refused.
TEST(CLI, DefaultCommandTakesTheLeadingFlags) {
  Table t;
  t.add("");
  t.add("other");
  auto o = dispatch(t, {"-x", "-y"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(t.mocks[""]->RunArgs, (std::vector<std::string>{"-x", "-y"}));
}

TEST(CLI, BasicHelpFunc) {
  Table t;
  t.add("b");
  t.add("alpha");
  // Gets no line of its own, but its 9 characters still set the column width.
  t.commands["zz-broken"] = []() -> errors::Result<std::shared_ptr<cli::Command>> { return errors::New("no"); };
  EXPECT_EQ(cli::BasicHelpFunc("app")(t.commands),
            "Usage: app [--version] [--help] <command> [<args>]\n\n"
            "Available commands are:\n"
            "    alpha        synopsis of alpha\n"
            "    b            synopsis of b\n");
}

// Success and failure in one double: Install notes the name and succeeds, Uninstall fails, so both
// ways out of Run can be checked.
class recordingInstaller : public cli::AutocompleteInstaller {
 public:
  errors::Error Install(const std::string& name) override {
    installed = name;
    return nullptr;
  }
  errors::Error Uninstall(const std::string&) override { return errors::New("cannot uninstall"); }
  std::string installed;
};

TEST(CLI, AutocompleteFlags) {
  Table t = nestedTable();
  auto run = [&](std::vector<std::string> args, std::string name, std::shared_ptr<cli::AutocompleteInstaller> inst) {
    cli::CLI c;
    c.Args = std::move(args);
    c.Commands = t.commands;
    c.Name = std::move(name);
    c.Autocomplete = true;
    c.HelpWriter = std::make_shared<io::Buffer>();
    // With a null pointer the setter is not called, and the dispatcher falls back to its built-in
    // installer.
    if (inst) c.SetAutocompleteInstaller(inst);
    return c.Run();
  };
  auto inst = std::make_shared<recordingInstaller>();
  auto r = run({"-autocomplete-install"}, "prog", inst);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(inst->installed, "prog");
  r = run({"--autocomplete-uninstall"}, "prog", inst);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err.Text(), "cannot uninstall");
  // Both flags together are refused before the installer is asked for anything.
  r = run({"-autocomplete-install", "-autocomplete-uninstall"}, "prog", inst);
  EXPECT_EQ(r.Err.Text(), "Either the autocomplete install or uninstall flag may be specified, but not both.");
  // The missing name is reported even though "init" is an ordinary command, as the check comes
  // before the lookup.
  r = run({"init"}, "", inst);
  EXPECT_EQ(r.Err.Text(), "internal error: CLI.Name must be specified for autocomplete to work");
  // the built-in installer touches no shell start-up file and says so
  r = run({"-autocomplete-install"}, "prog", nullptr);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(errors::As<multierror::Error>(r.Err), nullptr);
  // with completion off the flags are plain flags
  auto o = dispatch(t, {"-autocomplete-install"});
  // The flag is collected as a leading flag, but without a subcommand the lookup fails first,
  // hence 127 and not 1.
  EXPECT_EQ(o.code, 127);
}

}  // namespace
