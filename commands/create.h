// The create command: creates a stack in a project of an organization in
// the hosted service, optionally with a working directory, and with
// -with-template also writes the starter stack configuration (the embedded
// template tree, create_embed.h) into a directory named after the stack.
// The three names come from the call's execution context (global options
// or request metadata), not from flags of this command.
//
// Example:
//   auto create = std::make_shared<commands::Create>(meta);
//   int code = create->Run({"-with-template", "-working-directory=infra"});
//
// The stack stays created when the template cannot be written; nothing is
// undone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/create_embed.h"
#include "commands/meta.h"
#include "lib/cli/command.h"
#include "platform/errors/errors.h"
#include "platform/texttemplate/texttemplate.h"

namespace commands {

struct CreateCmdFlags {
  bool json = false;
  bool withTemplate = false;
  std::string workingDirectory;  // sent only when not empty
};

// The data the template files are rendered with.
struct StackConfigTemplateVars {
  std::string StackName;
  std::string ZorvathVersion;  // the host's version

  // The fields by their names, "StackName" and "ZorvathVersion".
  texttemplate::Fields Fields() const;
};

class Create : public cli::Command {
 public:
  explicit Create(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // Exit code 0 when the stack was created (and, with -with-template, the
  // example configuration written), else 1.
  int Run(std::vector<std::string> args) override;

  // Writes the template tree into the directory stackName (made with its
  // parents, mode 0777 before the mask, when nothing is there), rendered
  // with stackName and version. Failure: "failed to read stacks template
  // files: %w", or those of writeFiles.
  errors::Error WriteExampleStacksConfiguration(const std::string& stackName, const std::string& version);

  std::shared_ptr<commands::Meta> Meta;
  // The tree the templates are read from; never null. Tests hand in others.
  const ReadOnlyTree* Templates = &StacksTemplate();

  // ---- the step of WriteExampleStacksConfiguration, used by the tests ----
  // Writes entries (of the template directory templateDir) into outDir, in
  // their order, directories with their contents: "<outDir>/<name>" gets
  // the rendering of "<templateDir>/<name>". Each file is written whole
  // into a new file in its directory (mode 0666 before the mask) that is
  // renamed over the name, so a failed write leaves what was there, and a
  // link at the name is replaced, not followed. The first failure ends the
  // writing; files already written stay. Failures: a directory that cannot
  // be made or a template that cannot be read, unchanged; "failed to read
  // stacks template files: %w", "failed to parse template file %s: %w",
  // "failed to execute template %s: %w" (the template path) and "failed to
  // create output file %s: %w" (the output path).
  errors::Error writeFiles(const std::string& outDir, const std::string& templateDir,
                           const StackConfigTemplateVars& data, const std::vector<ReadOnlyTree::Entry>& entries);
  // What writeFiles would meet, looked at before it writes anything: a
  // directory where a file goes or anything but a directory where one
  // goes ("failed to create output file %s: %w"), a file the caller may
  // not write. Names that are missing or cannot be looked at are left to
  // the write.
  errors::Error checkTargets(const std::string& outDir, const std::string& templateDir,
                             const std::vector<ReadOnlyTree::Entry>& entries) const;

 private:
  int body(context::Context ctx, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
           std::shared_ptr<configs::Files> files, const CreateCmdFlags& flags);
};

// Whether stackName can name the directory of the example configuration: a
// relative path without ".." elements that does not clean to ".". Others
// would write over the working directory's own files or outside it.
bool safeTemplateDirectory(std::string_view stackName);

}  // namespace commands
