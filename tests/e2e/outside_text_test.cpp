// Text from outside the program through the real plugin: a service's
// error message, file names and paths, a user's arguments. Wherever it
// lands (an error line, a diagnostic, an action's failure), a bracketed
// word in it prints as written, with -no-color and in colour alike, while
// the program's own colour tags around it keep working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_test_util.h"
#include "tests/e2e/service_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A message of the service, a name and a path, each with tags in it.
const char kMessage[] = "[red]boom[reset] [bold]now";
// Cases write a file of this name into the working directory, where `fmt` without arguments finds
// it, so the name reaches the output through the program's own search and not through an argument.
const char kBadFile[] = "[red]bad.zvdeploy.vexl";
// No case creates this file. It is given to `fmt` as an argument, and the failed stat puts the
// name into the output twice: once in quotes and once in the stat error after it.
const char kMissingFile[] = "no[reset]such.zvdeploy.vexl";

// The program's own tags as colour mode writes them.
const char kRedBox[] = "\x1b[31m╷\x1b[0m\n";
// Red (31) and bold (1) add up, and the single reset ends both, so the words after it, such as "
// Could not list stacks", are expected without colour.
const char kFailure[] = "\x1b[31m\x1b[1mFailure!\x1b[0m";

// Adds a temporary working directory to the service fixture, whose svc member is the fake that
// call() points the plugin at. GoogleTest builds one fixture object for the whole table below, so
// the directory is shared by the cases while the service is set up anew for each run.
class E2EOutsideText : public e2e::testutil::ServiceFixture {
 protected:
  // zvhost against the fake, the migrate commands on, in the temporary
  // working directory; colour off with noColor.
  e2e::testutil::Ran call(const std::vector<std::string>& args, bool noColor) {
    // What stands before "--" is for zvhost, what follows it is for the plugin. The address is
    // read from svc at this moment, so call() has to come after the SetUp() that made the service.
    std::vector<std::string> a = {"-md",  "zvc-address=" + svc->URL(), "-md", "zvc-token=t",
                                  "-env", "ZV_STACKS_MIGRATE_EXPERIMENTAL=true", "--"};
    if (noColor) a.push_back("-no-color");
    a.insert(a.end(), args.begin(), args.end());
    return e2e::testutil::zvhost(a, {"ZVE_ADDRESS=", "ZVE_TOKEN=", "ZVE_HOSTNAME="});
  }

  // {wd} in an expected text is the working directory.
  std::string placed(std::string s) const {
    const std::string dir = wd_.Path().string();
    // The search resumes behind the inserted path, so a path that itself held "{wd}" could not
    // make the loop run for ever. With "open {wd}/x" and the directory "/tmp/a", the mark is found
    // at 5, its 4 characters are replaced by 6, and the next search starts at 11.
    for (size_t at = s.find("{wd}"); at != std::string::npos; at = s.find("{wd}", at + dir.size()))
      s.replace(at, 4, dir);
    return s;
  }

  // Lives as long as the test, not as long as one case: files that a case writes are still there
  // for the cases after it, so a new case must not count on an empty directory.
  testutil::ScopedWorkDir wd_{"zve2eoutside"};
};

// Each case runs twice. Under -no-color the chosen stream must match in full, which also rules out
// a stray escape sequence. In colour just selected pieces are looked for, and then the sequences
// that the outside text's tags would have turned into must be absent.
TEST_F(E2EOutsideText, ShowsOutsideTextAsWrittenAndKeepsTheProgramsOwnTags) {
  struct Case {
    std::string name;
    // May be empty: cases that need neither a service reply nor a file give nullptr, which the
    // loop tests before the call.
    std::function<void(fakezve::Service&, const testutil::ScopedWorkDir&)> setup;
    std::vector<std::string> args;
    int status;
    bool onOutput;              // the stream looked at: standard output, else standard error
    std::string plain;          // that stream, whole, under -no-color
    // Pieces from a diagnostic's body stay within one line, because in colour a box edge stands in
    // front of its lines.
    std::vector<std::string> coloured;  // pieces of it in colour: the outside text as written, the own tags expanded
  };
  // The configuration itself is found and only the request for its deployment groups fails, with
  // status 500. The message therefore surfaces late, and the command repeats it in two error
  // lines.
  auto failingConfiguration = [](fakezve::Service& svc, const testutil::ScopedWorkDir&) {
    svc.AddResource("stacks/st-1/stack-configurations",
                       fakezve::ConfigurationResource("stc-1", "completed", 1, "st-1"));
    svc.Script("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups",
                  {fakezve::ErrorDocument(500, {kMessage})});
  };
  const std::vector<Case> cases = {
      {"a service message in the lines of a failed show",
       failingConfiguration,
       {"configuration", "show", "-configuration-id", "stc-1"},
       1,
       false,
       "Error fetching deployment groups: [red]boom[reset] [bold]now\n"
       "Error showing configuration: [red]boom[reset] [bold]now\n",
       {"Error fetching deployment groups: [red]boom[reset] [bold]now\n"}},
      {"a service message in a diagnostic",
       [](fakezve::Service& svc, const testutil::ScopedWorkDir&) {
         svc.Script("GET /api/v2/organizations/org/stacks", {fakezve::ErrorDocument(500, {kMessage})});
       },
       {"list", "-organization-name", "org"},
       1,
       false,
       "\nError: Failed to list stacks\n\n"
       "Error: error fetching stacks: failed to list stacks: [red]boom[reset] [bold]now\n"
       "Failure! Could not list stacks\n",
       {kRedBox, "Error: error fetching stacks: failed to list stacks: [red]boom[reset] [bold]now\n",
        std::string(kFailure) + " Could not list stacks\n"}},
      {"a service message in an action's failure",
       [](fakezve::Service& svc, const testutil::ScopedWorkDir&) {
         svc.Script("POST /api/v2/stack-deployment-runs/sdr-1/cancel", {fakezve::ErrorDocument(500, {kMessage})});
       },
       {"deployment-run", "cancel", "-deployment-run-id", "sdr-1"},
       1,
       false,
       "Error: [red]boom[reset] [bold]now\n",
       {"Error: [red]boom[reset] [bold]now\n"}},
      {"a service message while a watch reads its page",
       [](fakezve::Service& svc, const testutil::ScopedWorkDir&) {
         svc.Script("GET /api/v2/stack-deployment-runs/sdr-1", {fakezve::ErrorDocument(500, {kMessage})});
       },
       {"deployment-run", "watch", "-deployment-run-id", "sdr-1"},
       1,
       false,
       "Error fetching deployment run: [red]boom[reset] [bold]now\n"
       "Error watching deployment run: error fetching deployment run watch config:\n [red]boom[reset] [bold]now\n",
       {"Error fetching deployment run: [red]boom[reset] [bold]now\n",
        "watch config:\n [red]boom[reset] [bold]now\n"}},
      {"a name of the user's in a diagnostic, before the watch's own failure line",
       [](fakezve::Service& svc, const testutil::ScopedWorkDir&) {
         // The stack exists but no deployment group is added to it, so the group lookup is what
         // fails, and the name given by the user is quoted in the diagnostic.
         svc.AddResource("organizations/org/stacks",
                            fakezve::StackResource({.id = "st-1", .name = "web", .project = "prj-1",
                                                    .latestConfiguration = "stc-1"}));
       },
       {"deployment-group", "watch", "-deployment-group-name", "[red]g", "-organization-name", "org",
        "-project-name", "prj", "-stack-name", "web"},
       1,
       false,
       "\nError: Failed to resolve deployment group\n\n"
       "Failed to get deployment group '[red]g' in stack 'web': failed to get deployment group: resource not "
       "found\n"
       "Error watching deployment group: Failure! Could not watch deployment group\n",
       {"\x1b[0m Failed to get deployment group '[red]g' in stack 'web'",
        std::string("Error watching deployment group: ") + kFailure + " Could not watch deployment group\n"}},
      {"a file name in fmt's diagnostic",
       [](fakezve::Service&, const testutil::ScopedWorkDir& wd) { wd.Write(kBadFile, "component \"db\" {\n  x = \n}\n"); },
       {"fmt"},
       1,
       false,
       "\nError: Invalid expression\n\n"
       "  on [red]bad.zvdeploy.vexl line 2, in component \"db\":\n"
       "   2:   x = \n"
       "   3: }\n\n"
       "Expected the start of an expression, but found an invalid expression token.\n",
       {kRedBox, "on [red]bad.zvdeploy.vexl line 2"}},
      {"a path in fmt's diagnostic",
       nullptr,
       {"fmt", kMissingFile},
       1,
       false,
       "\nError: Failed to stat path\n\n"
       "Failed to stat path \"no[reset]such.zvdeploy.vexl\": stat no[reset]such.zvdeploy.vexl: no such file or "
       "directory\n",
       {kRedBox, "\"no[reset]such.zvdeploy.vexl\": stat no[reset]such.zvdeploy.vexl: no such"}},
      {"the -chdir path in validate's first line",
       [](fakezve::Service&, const testutil::ScopedWorkDir& wd) { wd.Write("d[bold]x/main.zvcomponent.vexl", ""); },
       {"-chdir=d[bold]x", "validate"},
       1,
       true,
       "d[bold]x\n"
       "Failure! Zorvath Stacks configuration is not valid, please check and fix the errors printed above.\n",
       {"d[bold]x\n", kFailure}},
      {"the -chdir path in validate's diagnostic",
       [](fakezve::Service&, const testutil::ScopedWorkDir& wd) { wd.Write("d[bold]x/main.zvcomponent.vexl", ""); },
       {"-chdir=d[bold]x", "validate"},
       1,
       false,
       "\nError: Missing .zorvath-version file\n\n"
       "Zorvath Stacks requires a .zorvath-version file alongside the root .zvcomponent.vexl files.\n"
       "\nError: Failed to open source bundle\n\n"
       "Failed to open source bundle: cannot open bundle root directory \"{wd}/d[bold]x/.zorvath/modules\": open "
       "{wd}/d[bold]x/.zorvath/modules: no such file or directory. You may need to run `zorvath stacks init`.\n",
       {kRedBox, "\"{wd}/d[bold]x/.zorvath/modules\": open {wd}/d[bold]x/.zorvath/modules: no such"}},
      {"a -chdir path that does not exist",
       nullptr,
       {"-chdir=no[red]pe", "validate"},
       1,
       false,
       "failed to change working directory from {wd} to {wd}/no[red]pe: chdir {wd}/no[red]pe: no such file or "
       "directory\n",
       {"to {wd}/no[red]pe: chdir {wd}/no[red]pe: no such"}},
      {"a flag value the command refuses",
       nullptr,
       {"validate", "-json=[red]"},
       1,
       false,
       "invalid arguments: invalid boolean value \"[red]\" for -json: parse error\n\n",
       {"invalid boolean value \"[red]\" for -json"}},
      {"translate-config's refusal of a component name",
       nullptr,
       {"migrate", "translate-config", "-root-component-name", "[red]x"},
       1,
       false,
       "\nError: Invalid component name\n\n"
       "component name \"[red]x\" is not a valid identifier: a name begins with a letter or an underscore and holds "
       "only letters, digits, underscores and hyphens\n",
       {kRedBox, "component name \"[red]x\" is not a valid identifier"}},
  };
  for (const auto& c : cases) {
    for (bool noColor : {true, false}) {
      SCOPED_TRACE(c.name + (noColor ? ", -no-color" : ", colour"));
      // GoogleTest has already called SetUp() once for the test. Calling it again here drops the
      // replies and resources of the run before, so the second run of a case meets the same
      // service as the first.
      ServiceFixture::SetUp();  // a fresh service for every call
      if (c.setup) c.setup(*svc, wd_);
      auto r = call(c.args, noColor);
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      const std::string& got = c.onOutput ? r.out : r.err;
      if (noColor) {
        EXPECT_EQ(got, placed(c.plain));
        continue;
      }
      // Placed like the plain text, since a piece may name the working directory. The list after
      // this loop is the counter-check: had "[red]boom" been taken for markup, the stream would
      // hold the red code 31 directly before "boom", and kMissingFile would show a reset between
      // "no" and "such".
      for (const auto& piece : c.coloured) EXPECT_THAT(got, HasSubstr(placed(piece)));
      // The tags of the outside text never became escape sequences.
      for (const char* expanded : {"\x1b[31mboom", "\x1b[31mbad", "no\x1b[0msuch", "d\x1b[1mx", "no\x1b[31mpe",
                                   "\"\x1b[31m", "'\x1b[31mg"})
        EXPECT_THAT(got, Not(HasSubstr(expanded)));
    }
  }
}

}  // namespace
