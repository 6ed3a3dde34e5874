/*
 * Turns an argument list into one command call or one help text. Parsing happens once, on the
 * first call of Run or of an accessor: init fills in defaults, builds the tree of trimmed keys
 * with their parents, and then lets processArgs split the arguments into subcommand, its arguments
 * and leading flags. Run then only reads that state and picks the first outcome that applies. The
 * public fields must therefore be set before the first such call; later changes to Args or
 * Commands are not parsed again.
 */
#include "lib/cli/cli.h"

#include <algorithm>

#include "lib/cli/multierror/multierror.h"
#include "platform/stdlog/stdlog.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace cli {

namespace {

bool hasSpace(const std::string& s) { return s.find(' ') != std::string::npos; }

// The longest key that is a prefix of s.
const std::string* longestPrefix(const std::map<std::string, CommandFactory>& tree, const std::string& s) {
  // Tries exact lookups from the whole of s down to the empty string. Starting at size() + 1 lets
  // the decrement in the condition yield size() first and 0 last without the unsigned counter
  // wrapping inside the loop. The pointer returned refers to the key inside the tree.
  for (size_t n = s.size() + 1; n-- > 0;) {
    auto it = tree.find(s.substr(0, n));
    if (it != tree.end()) return &it->first;
  }
  return nullptr;
}

// Shell completion is never installed by this program: no shell start-up
// file is written.
class noInstaller : public AutocompleteInstaller {
 public:
  errors::Error Install(const std::string& name) override { return failure("install", name); }
  errors::Error Uninstall(const std::string& name) override { return failure("uninstall", name); }

 private:
  static errors::Error failure(const char* op, const std::string& name) {
    return multierror::Append(
        {}, {text::Errorf("cannot %s shell completion for %s: not supported by this program", op, name)});
  }
};

std::shared_ptr<io::Writer> processStderr() {
  static const auto w = std::make_shared<io::FdWriter>(2);
  return w;
}

}  // namespace

// The column width counts every key, also those whose factory fails below and which get no line:
// with "alpha" and a failing "zz-broken", "alpha" is padded to 9 characters before the 4 blanks of
// the gap.
HelpFunc BasicHelpFunc(std::string app) {
  return [app](const CommandMap& commands) {
    std::string out = text::Sprintf("Usage: %s [--version] [--help] <command> [<args>]\n\n", app);
    out += "Available commands are:\n";
    size_t width = 0;
    for (const auto& [key, _] : commands) width = std::max(width, key.size());
    for (const auto& [key, factory] : commands) {
      auto cmd = factory();
      if (!cmd.ok()) {
        // One failing factory is logged and left out; the other commands are still listed.
        stdlog::Printf("[ERR] cli: Command '%s' failed to load: %s", key, cmd.error());
        continue;
      }
      out += "    " + key + std::string(width - key.size(), ' ') + "    " + (*cmd)->Synopsis() + "\n";
    }
    return out;
  };
}

bool CLI::IsHelp() {
  std::call_once(once_, [this] { init(); });
  return isHelp_;
}

bool CLI::IsVersion() {
  std::call_once(once_, [this] { init(); });
  return isVersion_;
}

std::string CLI::Subcommand() {
  std::call_once(once_, [this] { init(); });
  return subcommand_;
}

std::vector<std::string> CLI::SubcommandArgs() {
  std::call_once(once_, [this] { init(); });
  return subcommandArgs_;
}

void CLI::init() {
  if (!HelpFunc) HelpFunc = BasicHelpFunc(Name.empty() ? "app" : Name);
  // Has to be settled before ErrorWriter, which falls back to it.
  if (!HelpWriter) HelpWriter = processStderr();
  if (!ErrorWriter) ErrorWriter = HelpWriter;

  // Hidden names are compared with the trimmed keys as they stand, so they must be written without
  // surrounding blanks.
  commandHidden_ = std::set<std::string>(HiddenCommands.begin(), HiddenCommands.end());

  for (const auto& [key, factory] : Commands) {
    std::string k = std::string(strings::TrimSpace(key));
    // Keys that are equal after trimming share one entry, and the later one in map order wins.
    commandTree_[k] = factory;
    if (hasSpace(k)) commandNested_ = true;
  }

  // Every nested key needs its parents; the missing ones get a stand-in
  // that only points to its subcommands.
  if (commandNested_) {
    // Collected first and added afterwards, so the loop walks only the given keys. "group sub
    // leaf" alone yields "group sub" and then "group". The climb may stop at a parent that exists,
    // because that parent is a key too and gets its own turn.
    std::set<std::string> missing;
    for (const auto& [key, _] : commandTree_) {
      std::string k = key;
      for (;;) {
        auto idx = k.rfind(' ');
        if (idx == std::string::npos) break;
        k.resize(idx);
        if (commandTree_.count(k)) break;
        missing.insert(k);
      }
    }
    for (const auto& k : missing) {
      commandTree_[k] = []() -> errors::Result<std::shared_ptr<Command>> {
        auto mock = std::make_shared<MockCommand>();
        mock->HelpText = "This command is accessed by using one of the subcommands below.";
        mock->RunResult = RunResultHelp;
        return std::shared_ptr<Command>(mock);
      };
    }
  }

  if (Autocomplete) {
    if (AutocompleteInstall.empty()) AutocompleteInstall = "autocomplete-install";
    if (AutocompleteUninstall.empty()) AutocompleteUninstall = "autocomplete-uninstall";
    if (!autocompleteInstaller_) autocompleteInstaller_ = std::make_shared<noInstaller>();
  }

  // Comes last, as it reads the tree, the nesting flag and the completion flag names set above.
  processArgs();
}

void CLI::processArgs() {
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (arg == "--") break;

    // Also recognised behind the subcommand, up to a "--". The flag stays in subcommandArgs_ as
    // well, but Run prints help instead of running the command.
    if (arg == "-h" || arg == "-help" || arg == "--help") {
      isHelp_ = true;
      continue;
    }

    if (Autocomplete) {
      if (arg == "-" + AutocompleteInstall || arg == "--" + AutocompleteInstall) {
        isAutocompleteInstall_ = true;
        continue;
      }
      if (arg == "-" + AutocompleteUninstall || arg == "--" + AutocompleteUninstall) {
        isAutocompleteUninstall_ = true;
        continue;
      }
    }

    // From here on only arguments before the subcommand count; the later ones have already been
    // copied to subcommandArgs_.
    if (!subcommand_.empty()) continue;

    if (arg == "-v" || arg == "-version" || arg == "--version") {
      isVersion_ = true;
      continue;
    }
    if (!arg.empty() && arg[0] == '-') {
      topFlags_.push_back(arg);
      continue;
    }
    if (arg.empty()) continue;

    // The first argument that is no flag names the subcommand.
    subcommand_ = arg;
    size_t last = i;  // the last argument that belongs to the key
    if (commandNested_) {
      // An argument with a space is always an argument, never a key.
      if (hasSpace(arg)) {
        subcommand_.clear();
        return;
      }
      size_t end = i;
      std::string search;
      // Joins the words that could form a key: {"deployment-run", "list", "-json", "x"} gives
      // "deployment-run list". An empty argument, one with a space or a flag ends the run.
      while (end < Args.size() && !Args[end].empty() && !hasSpace(Args[end]) && Args[end][0] != '-') {
        if (end > i) search += ' ';
        search += Args[end];
        ++end;
      }
      if (const std::string* k = longestPrefix(commandTree_, search)) {
        // The key must end at a word boundary: "listx" is not "list".
        if (!k->empty() && (search.size() == k->size() || search[k->size()] == ' ')) {
          subcommand_ = *k;
          // A key has one blank fewer than it has words: "deployment-run list" found at index 0
          // gives last = 1, so its arguments start at index 2.
          last = i + static_cast<size_t>(std::count(k->begin(), k->end(), ' '));
        }
      }
    }
    subcommandArgs_.assign(Args.begin() + static_cast<std::ptrdiff_t>(last) + 1, Args.end());
    // The rest is only looked at for help (and completion) flags.
    i = last;
  }

  // With a default command, the flags before it are its arguments.
  if (subcommand_.empty() && Commands.count("")) {
    std::vector<std::string> args = topFlags_;
    args.insert(args.end(), subcommandArgs_.begin(), subcommandArgs_.end());
    // Has to be emptied, or Run would refuse these flags as standing before a subcommand.
    topFlags_.clear();
    subcommandArgs_ = std::move(args);
  }
}

std::string CLI::subcommandParent() const {
  std::string sub = subcommand_;
  if (sub.empty()) return sub;
  while (!sub.empty() && sub.back() == ' ') sub.pop_back();
  auto idx = sub.rfind(' ');
  return idx == std::string::npos ? std::string() : sub.substr(0, idx);
}

CommandMap CLI::helpCommands(std::string prefix) const {
  // The added blank keeps siblings apart: "list " matches "list sub" but not "listx". An empty
  // prefix stays empty and selects the top level.
  if (!prefix.empty() && prefix.back() != ' ') prefix += ' ';
  CommandMap result;
  for (auto it = commandTree_.lower_bound(prefix); it != commandTree_.end(); ++it) {
    const std::string& k = it->first;
    // Keys that share a prefix are neighbours in the sorted map, so the first mismatch ends the
    // search.
    if (!k.starts_with(prefix)) break;
    // Another blank after the prefix marks a grandchild, which is not listed.
    if (k.find(' ', prefix.size()) != std::string::npos) continue;
    if (commandHidden_.count(k)) continue;
    result[k] = it->second;
  }
  return result;
}

void CLI::commandHelp(io::Writer& out, Command& command) {
  std::string text = command.Help();
  if (commandNested_) {
    CommandMap subs = helpCommands(subcommand_);
    size_t longest = 0;
    for (const auto& [k, _] : subs) longest = std::max(longest, k.size());
    std::string lines;
    for (const auto& [k, factory] : subs) {
      auto sub = factory();
      if (!sub.ok()) {
        ErrorWriter->Write(text::Sprintf("Error instantiating %q: %s", k, sub.error()));
        continue;
      }
      auto idx = k.rfind(' ');
      std::string name = idx == std::string::npos ? k : k.substr(idx + 1);
      // Padding by whole key lengths still aligns the last words, since all these keys start with
      // the same parent text.
      lines += "\n    " + name + std::string(longest - k.size(), ' ') + "    " + (*sub)->Synopsis();
    }
    if (!subs.empty()) text += "\n\nSubcommands:" + lines;
  }
  text += "\n";
  out.Write(text);
}

// The order of the checks decides which request wins: version text, then top-level help, then
// completion, and only then the lookup of a command.
RunResult CLI::Run() {
  std::call_once(once_, [this] { init(); });

  if (isVersion_ && !Version.empty()) {
    HelpWriter->Write(Version + "\n");
    return {0, {}};
  }

  if (isHelp_ && subcommand_.empty()) {
    HelpWriter->Write(HelpFunc(helpCommands(subcommand_)) + "\n");
    return {0, {}};
  }

  if (Autocomplete) {
    // Needed for every command once completion is on, not just for the two completion flags.
    if (Name.empty()) return {1, errors::New("internal error: CLI.Name must be specified for autocomplete to work")};
    if (isAutocompleteInstall_ && isAutocompleteUninstall_)
      return {1, errors::New("Either the autocomplete install or uninstall flag may be specified, but not both.")};
    if (isAutocompleteInstall_) {
      if (auto err = autocompleteInstaller_->Install(Name); !err.ok()) return {1, err};
      return {0, {}};
    }
    if (isAutocompleteUninstall_) {
      if (auto err = autocompleteInstaller_->Uninstall(Name); !err.ok()) return {1, err};
      return {0, {}};
    }
  }

  // An empty subcommand finds the default command if the tree has an empty key; otherwise it ends
  // in the branch below with 127.
  auto it = commandTree_.find(subcommand_);
  if (it == commandTree_.end()) {
    ErrorWriter->Write(HelpFunc(helpCommands(subcommandParent())) + "\n");
    return {127, {}};
  }

  auto made = it->second();
  if (!made.ok()) return {1, made.error()};
  // The reference relies on made, which holds the command's shared pointer until Run returns.
  Command& command = **made;

  if (isHelp_) {
    commandHelp(*HelpWriter, command);
    return {0, {}};
  }

  if (!topFlags_.empty()) {
    ErrorWriter->Write(
        "Invalid flags before the subcommand. If these flags are for\n"
        "the subcommand, please put them after the subcommand.\n\n");
    commandHelp(*ErrorWriter, command);
    return {1, {}};
  }

  int code = command.Run(subcommandArgs_);
  // The reserved value is turned into 1 here and does not leave Run as an exit code.
  if (code == RunResultHelp) {
    commandHelp(*ErrorWriter, command);
    return {1, {}};
  }
  return {code, {}};
}

}  // namespace cli
