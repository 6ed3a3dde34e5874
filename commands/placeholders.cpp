// Commands whose subsystems are not part of this build yet. Each stands in
// the command table with its own synopsis and help text; running one says
// that it is not available.
//
// To build one of them for real: define its command type in its own file,
// move its Meta factory (at the end of this file) there, making the type
// with makeCommand<YourType>(shared_from_this()), and delete its row from
// the table below.
#include <string_view>
#include <vector>

#include "commands/help.h"
#include "commands/meta.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// The texts of one unavailable command. The views own nothing; the rows below point them at string
// literals and the shared global options text, which outlive the table.
struct notBuiltTexts {
  // The words that follow "zorvath stacks" on the command line. It is both the lookup key and part
  // of the error message, so it must match the string in the command's factory exactly.
  std::string_view key;
  std::string_view synopsis;
  // Each row has two parts: its own text, which is one literal because adjacent literals fuse, and
  // the global options. A comma slipped between the lines would only add parts, since joining puts
  // nothing between them.
  std::vector<std::string_view> help;  // joined and trimmed
};

// Built on the first call and kept until the program exits; C++ makes that first initialization
// thread-safe. The vector is const and returned by reference, so its rows never move and commands
// can hold references to them. Returning a copy would leave those references dangling.
const std::vector<notBuiltTexts>& notBuiltTable() {
  static const std::vector<notBuiltTexts> table = {
    {"configuration fetch", "Fetch the latest configuration VCS",
     {
      "\n"
      "Usage: zorvath stacks [global options] configuration fetch <options>\n"
      "\n"
      "  Fetch the latest configuration VCS. \n"
      "\n"
      "  Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to fetch for. Has precedence over the -stack-name.\n"
      "\n"
      " -json              Output results in JSON format.\n"
      "\n",
      kGlobalOptionsHelp,
     }},
    {"configuration list", "List stack configurations associated with a given stack.",
     {
      "\n"
      "Usage: zorvath stacks [global options] configuration list <options>\n"
      "\n"
      "   List stack configurations associated with a given stack.\n"
      "\n"
      "   Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to list configurations for. Has precedence over the -stack-name.\n"
      "\n"
      " -json              Output results in JSON format instead of the default human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
     }},
    {"configuration show", "Show the details of a configuration",
     {
      "\n"
      "Usage: zorvath stacks [global options] configuration show <options>\n"
      "\n"
      "   Show the details of a configuration. This command will display the current\n"
      "   status of the configuration, including its deployment groups.\n"
      "\n"
      "   Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the latest configuration for the specified stack will be shown.\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -configuration-id  The ID of the configuration to show. Has precedence over the latest configuration of the stack provided in named args.\n"
      "\n"
      " -json              Output results in JSON format instead of the default human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
     }},
    {"configuration upload", "Upload the configuration in the current directory",
     {
      "\n"
      "Usage: zorvath stacks [global options] configuration upload <options>\n"
      "\n"
      "  Upload the configuration in the current directory\n"
      "\n"
      "  Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to upload to. Has precedence over the -stack-name.\n"
      "\n"
      " -speculative       If given, the upload will be speculative and will not trigger any deployments.\n"
      "\n"
      " -json              Output results in JSON format.\n"
      "\n",
      kGlobalOptionsHelp,
     }},
    {"configuration watch", "Watch the progress of a configuration",
     {
      "\n"
      "Usage: zorvath stacks [global options] configuration watch <options>\n"
      "\n"
      "   Watch the progress of a configuration. This command will display the current\n"
      "   status of the configuration, including its deployment groups.\n"
      "\n"
      "   Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the latest configuration for the specified stack will be watched.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -configuration-id  The ID of the configuration to watch. Has precedence over the latest configuration of the stack provided in named args. \n"
      "\n",
      kGlobalOptionsHelp,
     }},
  };
  return table;
}

// One class serves every row: the commands differ only in their texts. It implements the same
// interface as a working command, so help and synopsis can be shown although running it fails.
class notBuiltCommand : public cli::Command {
 public:
  // Stores a reference to the texts, not a copy, so the caller must pass a row of the static table
  // or something else that outlives the command.
  notBuiltCommand(std::shared_ptr<commands::Meta> meta, const notBuiltTexts& texts)
      : Meta(std::move(meta)), texts_(texts) {}

  // Joins the parts without a separator, so each part has to bring its own newlines. For
  // "configuration fetch" the leading newline is trimmed and the text starts at "Usage:", while
  // the blank line that ends the first part stays and sets off the global options.
  std::string Help() override {
    std::string all;
    for (auto part : texts_.help) all.append(part);
    return trimSpace(all);
  }
  std::string Synopsis() override { return std::string(texts_.synopsis); }
  // The arguments are neither parsed nor checked, so the outcome is the same whatever flags are
  // given. The error goes straight to Meta's view, and the 1 lets scripts see that nothing was
  // done.
  int Run(std::vector<std::string>) override {
    // For the key "configuration fetch" the message names "zorvath stacks configuration fetch".
    // The key is turned into a string first because a string_view cannot simply be added to a
    // literal.
    Meta->View->Error(text::Sprintf("The command %q is not available in this build.",
                                    "zorvath stacks " + std::string(texts_.key)));
    return 1;
  }

  // The member has the same name as its type and hides it inside the class, which is why the type
  // is written with its namespace. Sharing ownership keeps Meta alive as long as the command.
  std::shared_ptr<commands::Meta> Meta;

 private:
  // Refers to a row of the static table; see the constructor for the lifetime this needs.
  const notBuiltTexts& texts_;
};

// Finds the row for key by a linear scan and wraps it in a command. Keys are compared exactly,
// including case and spaces, and the first match wins, so a duplicate row further down would never
// be used.
CommandResult notBuilt(std::shared_ptr<Meta> meta, std::string_view key) {
  // The row is bound by reference because the command keeps pointing at it; a copy made by the
  // loop would die with the iteration. Moving meta inside the loop is fine, since it happens only
  // on the match, which returns at once.
  for (const auto& t : notBuiltTable())
    if (t.key == key) return std::shared_ptr<cli::Command>(std::make_shared<notBuiltCommand>(std::move(meta), t));
  // Reached when a factory asks for a key that has no row, for example when a row was deleted but
  // its factory was left here. The caller gets an error result instead of a command.
  return text::Errorf("no texts for the command %q", key);
}

}  // namespace

// These factories and the table rows go in pairs: each key below must be spelled as in its row,
// and a row and its factory should be removed together. shared_from_this requires that Meta is
// already owned by a shared_ptr.
CommandResult Meta::ConfigurationFetch() { return notBuilt(shared_from_this(), "configuration fetch"); }
CommandResult Meta::ConfigurationList() { return notBuilt(shared_from_this(), "configuration list"); }
CommandResult Meta::ConfigurationShow() { return notBuilt(shared_from_this(), "configuration show"); }
CommandResult Meta::ConfigurationUpload() { return notBuilt(shared_from_this(), "configuration upload"); }
CommandResult Meta::ConfigurationWatch() { return notBuilt(shared_from_this(), "configuration watch"); }

}  // namespace commands
