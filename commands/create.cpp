/*
 * Creates a stack in the hosted service and, when asked, writes a rendered copy of the embedded
 * template tree into a directory named after the stack. Run binds the flags and hands over to
 * body, which checks the names, looks up the project, creates the stack and only then touches the
 * disk. The template tree is walked twice: checkTargets looks at the targets without changing
 * them, then writeFiles renders and writes. Both walks keep the output path and the template path
 * in step as they recurse. Since nothing is undone, missing names are refused before the stack
 * exists, and blocked targets before the first file is written.
 */
#include "commands/create.h"

#include "commands/help.h"
#include "internal/client/records.h"
#include "internal/format/create.h"
#include "lib/zve/stackrecords.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "zorvath/version.h"

namespace commands {

namespace {

// The permission bits of what the template writes, before the mask.
constexpr unsigned kDirMode = 0777;
constexpr unsigned kFileMode = 0666;

struct missingName {
  std::string summary;
  std::string detail;
};

// The error carries no source position, because a missing name comes from an option or the
// environment and not from a place in a configuration file.
diagnostics::DiagnosticPtr missing(const missingName& m) {
  return diagnostics::Sourceless(diagnostics::Error, m.summary, m.detail);
}

const missingName kNoOrganization = {
    "Missing required flag `-organization-name`",
    "Please provide the `-organization-name` flag with the name of the target organization.\nAlternatively, set the "
    "ENV VAR 'ZV_STACKS_ORGANIZATION_NAME'."};
const missingName kNoProject = {
    "Missing required flag `-project-name`",
    "Please provide the `-project-name` flag with the name of the target project.\nAlternatively, set the ENV VAR "
    "'ZV_STACKS_PROJECT_NAME'."};
const missingName kNoStack = {
    "Missing required flag `-stack-name`",
    "Please provide the `-stack-name` flag with the name for the new stack.\nAlternatively, set the ENV VAR "
    "'ZV_STACKS_STACK_NAME'."};

}  // namespace

// The keys are the names a template writes after the dot, so {{.ZorvathVersion}} gives the
// version. A name that is not listed here makes Execute fail, so a new template field has to be
// added here as well.
texttemplate::Fields StackConfigTemplateVars::Fields() const {
  return {{"StackName", StackName}, {"ZorvathVersion", ZorvathVersion}};
}

// The elements are examined before any cleaning, so "a/../b" is refused although it cleans to the
// harmless looking "b". Only whole elements count: "..s" passes.
bool safeTemplateDirectory(std::string_view stackName) {
  if (slashpath::IsAbs(stackName)) return false;
  for (auto element : slashpath::SplitAll(stackName))
    if (element == "..") return false;
  // Catches names without ".." that still mean the working directory itself, such as "./.". The
  // empty name cleans to "." too and is refused here.
  return slashpath::Clean(stackName) != ".";
}

std::string Create::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] create <options>\n"
      "\n"
      "  Create a Zorvath Stack.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name  The name of the organization to target. Overrides the ENV VAR "
      "'ZV_STACKS_ORGANIZATION_NAME' if provided. (required)\n"
      "\n"
      " -project-name       The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if "
      "provided. (required)\n"
      "\n"
      " -stack-name         The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if "
      "provided. (required)\n"
      "\n"
      " -working-directory  The directory within the configuration that contains the stack to be deployed. Defaults "
      "to the root of the configuration.\n"
      "\n"
      " -with-template      Generate boilerplate configuration\n"
      "\n"
      " -json               Output results in JSON format instead of the default\n"
      "                     human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string Create::Synopsis() { return "Create a stack"; }

// The flag set keeps pointers into flags and the lambda refers to it, so flags has to live until
// Execute returns; as a local of this call it does.
int Create::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  CreateCmdFlags flags;
  fs.BoolVar(&flags.json, "json", false,
             "The display type of the command output. If set to true, the output will be in JSON format.");
  fs.BoolVar(&flags.withTemplate, "with-template", false,
             "Generate boilerplate configuration files in the current directory.");
  fs.StringVar(&flags.workingDirectory, "working-directory", "",
               "The directory within the configuration that contains the stack to be deployed.");
  return Meta->Execute(args, [this, &flags](context::Context ctx, qvlog::LoggerPtr logger,
                                            std::shared_ptr<format::View> v, std::shared_ptr<configs::Files> files) {
    return body(std::move(ctx), std::move(logger), std::move(v), std::move(files), flags);
  });
}

int Create::body(context::Context ctx, qvlog::LoggerPtr logger, std::shared_ptr<format::View> v,
                 std::shared_ptr<configs::Files> files, const CreateCmdFlags& flags) {
  // 1.
  logger->Trace("Executing `zorvath stacks create`");

  // 2. The names, each missing one an error. A stack name that cannot name
  // the template's directory is refused here too, so no stack is created
  // for a template that could not be written.
  const ExecutionContext& names = Meta->CommandContext;
  diagnostics::Diagnostics diags;
  // The checks do not return early, so a call that lacks all three names reports three errors at
  // once.
  if (names.OrganizationName.empty()) diags = diags.Append(missing(kNoOrganization));
  if (names.ProjectName.empty()) diags = diags.Append(missing(kNoProject));
  if (names.StackName.empty()) diags = diags.Append(missing(kNoStack));
  // The test for an empty name keeps a missing stack name from being reported twice, since
  // safeTemplateDirectory refuses "" as well. Without -with-template the name never becomes a path
  // here, so this rule does not apply.
  if (flags.withTemplate && !names.StackName.empty() && !safeTemplateDirectory(names.StackName)) {
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Invalid stack name for `-with-template`",
        "The stack name %q cannot name the directory of the example configuration: it must be a relative path that "
        "stays inside the working directory.",
        names.StackName));
  }

  // 3. The view. Its errors are JSON texts in JSON form, which go out as
  // they are.
  std::unique_ptr<format::CreateView> view;
  if (flags.json) {
    view = std::make_unique<format::jsonCreateView>(format::jsonView{v, files}, ctx, names.StackName,
                                                    flags.withTemplate);
  } else {
    view = std::make_unique<format::humanCreateView>(format::humanView{v, files}, ctx, names.StackName,
                                                     flags.withTemplate);
  }
  auto writeError = [&flags, &v](const errors::Error& err) {
    if (flags.json) {
      v->ErrorJSON(err.Text());
    } else {
      v->Error(err);
    }
  };

  // 4. and 5.
  if (auto err = view->Diags(diags); !err.ok()) {
    writeError(err);
    return 1;
  }
  if (auto err = view->CreateInProgress(); !err.ok()) {
    writeError(err);
    return 1;
  }
  // Returns 1 whether or not the view can show the failure, so callers can return its result
  // directly. An error of the view is written in addition and does not change the exit code.
  auto fail = [&](const errors::Error& cause) {
    if (auto err = view->CreateFailure(cause.Text()); !err.ok()) writeError(err);
    return 1;
  };

  // 6. to 8.
  auto project = names.Client->GetProjectByName(ctx, names.ProjectName, names.OrganizationName);
  if (!project.ok()) return fail(project.error());
  zve::StackCreateOptions options;
  options.Name = names.StackName;
  // Only the ID is filled in; this is why the project had to be looked up by its name first.
  options.Project = std::make_shared<zve::Project>();
  options.Project->ID = (*project)->Id;
  // The option stays unset when the flag is empty, which leaves the default that the help text
  // names, the root of the configuration.
  if (!flags.workingDirectory.empty()) options.WorkingDirectory = flags.workingDirectory;
  auto created = names.Client->CreateStack(ctx, options);
  if (!created.ok()) return fail(created.error());

  // 9.
  if (auto err = view->CreateSuccess(*client::NewStack(**created)); !err.ok()) writeError(err);

  // 10. and 11. The view's errors are dropped from here on: the stack
  // exists, and the exit code tells the rest.
  if (!flags.withTemplate) return 0;
  (void)view->CreateExampleStacksConfigurationInProgress();  // the outcome below is what counts
  // The version goes into the rendered files, so it is asked for before anything is written. If
  // that fails, the command ends with 1, the stack exists and no directory has been made.
  auto version = zorvath::Version(ctx, Meta->ZorvathPluginConfig.ZorvathBinaryPath);
  if (!version.ok()) {
    v->Error(version.error());
    return 1;
  }
  // The stack name doubles as the output directory, relative to the working directory. It is
  // usable as a path here only because step 2 has already passed it through safeTemplateDirectory.
  if (auto err = WriteExampleStacksConfiguration(names.StackName, version->String()); !err.ok()) {
    (void)view->CreateExampleStacksConfigurationFailure(err.Text());  // the exit code reports it
    return 1;
  }
  (void)view->CreateExampleStacksConfigurationSuccess();  // the files are written either way
  return 0;
}

// The template root is not part of the output: for the stack "shop", the template
// "example/main.zv" below the root ends up as "shop/example/main.zv".
errors::Error Create::WriteExampleStacksConfiguration(const std::string& stackName, const std::string& version) {
  // 1. The directory, unless something is there already (or cannot be
  // looked at; writing then tells what is wrong).
  if (auto info = osfs::Lstat(stackName); !info.ok() && errors::Is(info.error(), errors::ErrNotExist)) {
    // Reached only when the name does not exist at all. Lstat looks at a link itself, so a link at
    // this name counts as something there, even when its target is missing.
    if (auto err = osfs::MkdirAll(stackName, kDirMode); !err.ok()) return err;
  }
  // 2. and 3.
  const std::string root(kStacksTemplateRoot);
  auto entries = Templates->ReadDir(root);
  if (!entries.ok()) return text::Errorf("failed to read stacks template files: %w", entries.error());
  // The whole tree is checked first, because a blocked target found halfway through writeFiles
  // would leave the earlier files behind. This only looks ahead; writeFiles still reports failures
  // of its own.
  if (auto err = checkTargets(stackName, root, *entries); !err.ok()) return err;
  return writeFiles(stackName, root, StackConfigTemplateVars{stackName, version}, *entries);
}

errors::Error Create::checkTargets(const std::string& outDir, const std::string& templateDir,
                                   const std::vector<ReadOnlyTree::Entry>& entries) const {
  // Visits the entries in the same order as writeFiles and joins the paths the same way, so both
  // talk about the same targets. A directory that is missing on disk is skipped with all that lies
  // below it, as nothing there can be in the way.
  for (const auto& entry : entries) {
    const std::string outPath = text::Sprintf("%s/%s", outDir, entry.Name);
    // A directory is made as MkdirAll makes it, through links; a file's
    // link is replaced, never followed.
    auto info = entry.IsDir ? osfs::Stat(outPath) : osfs::Lstat(outPath);
    // Nothing there, or nothing that can be looked at: the write says what
    // is wrong, at the first file, before any other is written.
    if (!info.ok()) continue;
    if (entry.IsDir) {
      // Stat has followed links, so a link to a directory passes and a link to a file does not.
      if (!info->IsDir()) return errors::PathErrno("mkdir", outPath, ENOTDIR);  // as MkdirAll would say
      auto inner = Templates->ReadDir(text::Sprintf("%s/%s", templateDir, entry.Name));
      if (!inner.ok()) return text::Errorf("failed to read stacks template files: %w", inner.error());
      if (auto err = checkTargets(outPath, text::Sprintf("%s/%s", templateDir, entry.Name), *inner); !err.ok())
        return err;
      continue;
    }
    // err starts out ok and stays so for anything that is neither a directory nor a regular file.
    // A link is such a case: the write replaces the link, so what it points to does not matter.
    errors::Error err;
    if (info->IsDir()) err = errors::PathErrno("open", outPath, EISDIR);
    else if (info->IsRegular()) err = osfs::CheckReplace(outPath);
    if (!err.ok()) return text::Errorf("failed to create output file %s: %w", outPath, err);
  }
  return nullptr;
}

errors::Error Create::writeFiles(const std::string& outDir, const std::string& templateDir,
                                 const StackConfigTemplateVars& data,
                                 const std::vector<ReadOnlyTree::Entry>& entries) {
  // The output directory, opened for the first file written into it.
  std::optional<osfs::Root> dir;
  for (const auto& entry : entries) {
    // 1.
    const std::string outPath = text::Sprintf("%s/%s", outDir, entry.Name);
    const std::string templatePath = text::Sprintf("%s/%s", templateDir, entry.Name);
    // 2.
    if (entry.IsDir) {
      // The directory is made before its contents are rendered, so a template that fails inside it
      // can leave an empty directory behind. One that exists already is kept.
      if (auto err = osfs::MkdirAll(outPath, kDirMode); !err.ok()) return err;
      auto inner = Templates->ReadDir(templatePath);
      if (!inner.ok()) return text::Errorf("failed to read stacks template files: %w", inner.error());
      if (auto err = writeFiles(outPath, templatePath, data, *inner); !err.ok()) return err;
      continue;
    }
    // 3. The whole text is made before anything is written.
    auto content = Templates->ReadFile(templatePath);
    if (!content.ok()) return content.error();
    auto tmpl = texttemplate::Parse(templatePath, *content);
    if (!tmpl.ok()) return text::Errorf("failed to parse template file %s: %w", templatePath, tmpl.error());
    // An action that names an unknown field fails here, before Replace is reached, so a file
    // already at outPath keeps its content.
    auto rendered = tmpl->Execute(data.Fields());
    if (!rendered.ok()) return text::Errorf("failed to execute template %s: %w", templatePath, rendered.error());
    // Opened on demand: a directory that holds only subdirectories never needs the handle, and the
    // files of one directory share it. Each recursive call has its own, so a handle always belongs
    // to the outDir of its call.
    if (!dir.has_value()) {
      auto opened = osfs::Root::Open(outDir);
      if (!opened.ok()) return text::Errorf("failed to create output file %s: %w", outPath, opened.error());
      dir = std::move(*opened);
    }
    // The name is relative to the opened directory, so it must be the bare entry name and not
    // outPath. The message around the error adds the full path.
    if (auto err = dir->Replace(entry.Name, *rendered, {.NewMode = kFileMode}); !err.ok())
      return text::Errorf("failed to create output file %s: %w", outPath, err);
  }
  return nullptr;
}

CommandResult Meta::Create() { return makeCommand<commands::Create>(shared_from_this()); }

}  // namespace commands
