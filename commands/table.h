// The command table and the help texts that list the commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

// The keys the top-level help shows first, in this order.
extern const std::vector<std::string> primaryCommands;

// Every command key with a factory that makes the command around meta. The
// migrate keys are there only when ZV_STACKS_MIGRATE_EXPERIMENTAL is exactly
// "true".
cli::CommandMap initCommands(const std::shared_ptr<Meta>& meta);

// The help of the command named by the longest leading run of args that is
// a key; the top-level help when none is.
std::string commandHelp(const std::vector<std::string>& args, const cli::CommandMap& commands);

// The primary commands, then every other key of the given table, each with
// its synopsis; trimmed.
std::string topLevelHelp(const cli::CommandMap& commands);

// One line "  <key padded to width>  <synopsis>\n" per key.
std::string listCommands(const cli::CommandMap& commands, const std::vector<std::string>& keys, size_t width);

}  // namespace commands
