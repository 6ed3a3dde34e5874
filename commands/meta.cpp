#include "commands/meta.h"

#include <mutex>

#include "lib/sourcebundle/bundle.h"
#include "platform/markup/markup.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"
#include "zorvath/configs/configs.h"

namespace commands {

namespace {

// Where init leaves the bundle of the configuration's sources.
constexpr const char* kLocalBundleDir = ".zorvath/modules";

// The working directory belongs to the whole process: one command body at a
// time switches it, runs and switches back, so no two calls write files in
// each other's directory.
std::mutex& workingDirectoryLock() {
  static std::mutex mu;
  return mu;
}

// Runs the restore operation however the body is left.
struct restoreOnExit {
  std::function<void()> restore;
  ~restoreOnExit() {
    if (restore) restore();
  }
};

}  // namespace

std::shared_ptr<Meta> NewMeta(context::Context ctx, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
                              std::shared_ptr<io::Writer> stderr_w, commands::Flags flags) {
  auto basic = std::make_shared<format::BasicUi>();
  basic->Writer = std::move(stdout_w);
  basic->ErrorWriter = std::move(stderr_w);
  auto ui = std::make_shared<format::ConcurrentUi>(basic);

  markup::Colorize colorize;
  colorize.Disable = flags.noColor;
  colorize.Reset = false;

  auto meta = std::make_shared<Meta>();
  meta->ZorvathPluginConfig = NewZorvathPluginConfig(md);
  meta->View = format::NewView(ui, std::move(colorize));
  meta->View->OutputTerminal = meta->ZorvathPluginConfig.TerminalOutput;
  meta->Flags = std::move(flags);
  meta->Env = EnvFromProcess();
  meta->Context = std::move(ctx);
  return meta;
}

int Meta::Execute(const std::vector<std::string>& args, const Body& body) {
  if (auto err = Flags.FlagSet.Parse(args); !err.ok()) {
    View->Error("invalid arguments: %s\n", err);
    return 1;
  }
  auto logger = Flags.Logger(*View, Env.LogLevel);

  std::lock_guard<std::mutex> lock(workingDirectoryLock());
  if (auto here = osfs::Abs("."); here.ok()) StartDirectory = *here;
  auto restore = Flags.Chdir(logger, Env.Pwd);
  if (!restore.ok()) {
    View->Error(restore.error());
    return 1;
  }
  restoreOnExit guard{std::move(*restore)};

  // The local source bundle, when there is a readable one; the body's
  // files are read through it.
  std::shared_ptr<const sourcebundle::Bundle> bundle;
  if (auto opened = sourcebundle::OpenDir(kLocalBundleDir); opened.ok()) bundle = *opened;
  auto files = std::make_shared<configs::Files>(std::move(bundle));
  return body(Context, logger, View, files);
}

}  // namespace commands
