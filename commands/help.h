// Pieces shared by the commands' help texts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace commands {

// The global options block that ends a leaf command's help.
inline constexpr std::string_view kGlobalOptionsHelp =
    "Global Options:\n"
    "\n"
    " -chdir             Overwrite the current directory as the target for the \n"
    "                    root configuration.\n"
    "\n"
    " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    " -stacks-version    An alias for the \"version\" subcommand.\n"
    " \n"
    " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.\n";

// The same block without trailing blanks, as the "configuration" group and
// "diagnostics" show it.
inline constexpr std::string_view kGroupGlobalOptionsHelp =
    "Global Options:\n"
    "\n"
    " -chdir             Overwrite the current directory as the target for the\n"
    "                    root configuration.\n"
    "\n"
    " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    " -stacks-version    An alias for the \"version\" subcommand.\n"
    "\n"
    " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.\n";

// The global options block of the migrate commands' help, indented one
// blank further.
inline constexpr std::string_view kMigrateGlobalOptionsHelp =
    "Global Options:\n"
    "\n"
    "  -chdir             Overwrite the current directory as the target for the\n"
    "                     root configuration.\n"
    "\n"
    "  -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
    "\n"
    "  -stacks-version    An alias for the \"version\" subcommand.\n"
    "\n"
    "  -no-color=BOOL     Disable color output. Must be explicitly set to true or false.\n";

// The lines after the global options in a group command's help.
// The usage line of the -json flag of the commands that have it.
inline constexpr const char kDisplayTypeUsage[] =
    "The display type of the command output. If set to true, the output will be in JSON format.";

inline constexpr std::string_view kUsageHelp =
    "\n"
    "Usage help:\n"
    "\n"
    "  -usage            Show usage output.\n";

// A help text made of its parts, trimmed as every command's Help returns it.
std::string helpText(std::initializer_list<std::string_view> parts);

}  // namespace commands
