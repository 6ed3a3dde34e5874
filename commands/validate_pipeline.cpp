/*
 * Checks a stack configuration in stages, first by local reads and then through the Zorvath RPC
 * API. The local part compares versions, opens the source bundle and parses the stack. The second
 * part opens four handles, each by a function that returns the handle, its diagnostics and a
 * function to close it, and then asks for the validation with three of them. A stage with errors
 * ends the run with the diagnostics gathered so far, except for the version check. Opened handles
 * are closed on the way out, and failures of that go to a sink of their own, not into the result.
 */
#include "commands/validate_pipeline.h"

#include <vector>

#include "internal/version/version.h"
#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/bundle.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "zorvath/configs/parser.h"
#include "zorvath/version.h"

namespace commands {

namespace {

namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

// Here what is the noun phrase that completes the sentence "failed to close ...", so it has to
// carry its own article.
void closeFailed(const DiagnosticsSink& sink, const char* summary, const char* what, const errors::Error& err) {
  sink(diagnostics::SourcelessError(summary, text::Sprintf("The Zorvath RPC API failed to close %s: %s.\n\nThis is a bug in the "
                                       "program, please report it!",
                                       what, err.Text())));
}

// Shared by the lock file and the provider cache, whose failed opening is explained with the same
// hint.
std::string lockFileHelp(const errors::Error& err) {
  return text::Sprintf(
      "This could be because `zorvath stacks providers-lock` wasn't executed. The Zorvath API returned the "
      "following error: %s.",
      err.Text());
}

// Only these four parts count. 1.5.0 and 1.5.0-rc1 differ, while build metadata, which semantic
// versioning leaves out of precedence, plays no part.
bool sameRelease(const semver::Version& a, const semver::Version& b) {
  return a.Major == b.Major && a.Minor == b.Minor && a.Patch == b.Patch && a.Prerelease == b.Prerelease;
}

// Stage 1: the pin and, when there is one, the installed version.
diagnostics::Diagnostics checkVersionPin(const context::Context& ctx, const std::string& binaryPath) {
  auto [pinned, diags] = version::Ensure(".", "/.zorvath-version");
  // A version equal to the default value means there is no pin to compare. The diagnostics of
  // reading it are still passed on, and the installed binary isn't asked for its version.
  if (pinned == semver::Version{}) return diags;
  auto installed = zorvath::Version(ctx, binaryPath);
  // Both findings about the installed version are warnings, so neither of them can turn the
  // command's exit code to 1.
  if (!installed.ok()) {
    return diags.Append(diagnostics::Sourcelessf(
        diagnostics::Warning, "Failed to get installed Zorvath version",
        "zorvath stacks could not determine the installed version of Zorvath: %s.\n\nThe following diagnostics may "
        "be incomplete due to a version mismatch between your installed Zorvath version and the version specified "
        "in your .zorvath-version file (%s).",
        installed.error().Text(), pinned.String()));
  }
  if (!sameRelease(*installed, pinned)) {
    return diags.Append(diagnostics::Sourcelessf(
        diagnostics::Warning, "Zorvath version mismatch",
        "The installed version of Zorvath (%s) does not match the version specified in your .zorvath-version file "
        "(%s).\n\nThe following diagnostics may be incomplete due to a version mismatch between your installed "
        "Zorvath version and the version specified in your .zorvath-version file.",
        installed->String(), pinned.String()));
  }
  return diags;
}

// Closes every registered handle in reverse order of opening when the
// pipeline returns, on every path.
class closeOnExit {
 public:
  // Keeps only a reference, so the sink has to outlive this object.
  explicit closeOnExit(const DiagnosticsSink& sink) : sink_(sink) {}
  ~closeOnExit() {
    // The configuration and the locks are opened with the source bundle's handle, so going
    // backwards closes them before the bundle they rest on.
    for (auto it = closes_.rbegin(); it != closes_.rend(); ++it) (*it)(sink_);
  }
  // A copy would run the same close functions a second time.
  closeOnExit(const closeOnExit&) = delete;
  closeOnExit& operator=(const closeOnExit&) = delete;
  void add(const CloseFunc& f) {
    // When OpenSourceBundle or OpenStacksConfiguration fails, Close is left unset. Such a value is
    // dropped here, so the destructor can call what it holds without a test.
    if (f) closes_.push_back(f);
  }

 private:
  const DiagnosticsSink& sink_;
  std::vector<CloseFunc> closes_;
};

}  // namespace

// Joins the -chdir directory and a file name into a path for the engine. "" and "x" give "./x",
// "." and "x" give "./x", "a/b" and "x" give "./a/b/x", and "/srv/app" and "x" give "/srv/app/x".
// An empty file names the directory itself: "." gives "./" and "a/b" gives "./a/b".
std::string pathResolver(std::string_view dir, std::string_view file) {
  if (dir.empty()) return "./" + std::string(file);
  std::vector<std::string> parts;
  // The split keeps empty parts, and the cases below depend on them: "/srv" becomes "" and "srv",
  // where the empty first part marks an absolute path, and "app/" becomes "app" and "".
  for (size_t i = 0;;) {
    size_t j = dir.find('/', i);
    parts.emplace_back(dir.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  if (parts.size() == 1 || (parts.size() == 2 && !parts[0].empty() && parts[1].empty()))
    return parts[0] + "/" + std::string(file);
  // Adding an empty file would only put a slash at the end of the joined path.
  if (!file.empty()) parts.emplace_back(file);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? "" : "/") + parts[i];
  // Returned as joined, so that a leading "./" or "../" stays in the path.
  if (parts[0] == "." || parts[0] == "..") return joined;
  // An absolute directory names the same place from the host's working
  // directory: it stays absolute, only cleaned.
  if (parts[0].empty()) return slashpath::Clean(joined);
  return "./" + slashpath::Clean(joined);
}

OpenedHandle OpenSourceBundle(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client) {
  OpenedHandle out;
  auto svc = client.Dependencies();
  deps::OpenSourceBundle_Request req;
  req.set_local_path(pathResolver(chdir, ".zorvath/modules"));
  auto resp = svc->OpenSourceBundle(ctx, req);
  if (!resp.ok()) {
    out.Diags = diagnostics::SourcelessError("Failed to open source bundle",
                         text::Sprintf("Error returned by Zorvath API: %s.", resp.error().Text()));
    return out;
  }
  out.Handle = resp->source_bundle_handle();
  // The close function holds the service client and the handle by value, because it runs after
  // this function has returned.
  out.Close = [svc, handle = out.Handle](const DiagnosticsSink& sink) {
    deps::CloseSourceBundle_Request close;
    close.set_source_bundle_handle(handle);
    // Uses a fresh context, so the handle is still released when the command's own context has
    // been cancelled.
    auto done = svc->CloseSourceBundle(context::Context::Background(), close);
    if (!done.ok())
      closeFailed(sink, "Failed to close source bundle handle", "the configuration source bundle", done.error());
  };
  return out;
}

OpenedHandle OpenStacksConfiguration(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client,
                                     int64_t sourceBundle) {
  OpenedHandle out;
  auto svc = client.Stacks();
  stacks::OpenStackConfiguration_Request req;
  req.set_source_bundle_handle(sourceBundle);
  // The empty file name makes this the address of the configuration directory itself.
  req.mutable_source_address()->set_source(pathResolver(chdir, ""));
  auto resp = svc->OpenStackConfiguration(ctx, req);
  if (!resp.ok()) {
    out.Diags = diagnostics::SourcelessError("Failed to open configuration",
                         text::Sprintf("Error returned by Zorvath API: %s.", resp.error().Text()));
    return out;
  }
  out.Handle = resp->stack_config_handle();
  // The response may carry errors although the handle was opened. Handle and Close are set in that
  // case too, so a caller has to take over Close before it looks at the diagnostics.
  out.Diags = out.Diags.Append(resp->diagnostics());
  // This close runs under the command's context, as opened.
  out.Close = [svc, ctx, handle = out.Handle](const DiagnosticsSink& sink) {
    stacks::CloseStackConfiguration_Request close;
    close.set_stack_config_handle(handle);
    auto done = svc->CloseStackConfiguration(ctx, close);
    if (!done.ok())
      closeFailed(sink, "Failed to close stacks configuration handle", "the stacks configuration", done.error());
  };
  return out;
}

OpenedHandle OpenDependencyLockFile(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client,
                                    int64_t sourceBundle) {
  OpenedHandle out;
  // A Close that does nothing stands in until there is a handle, so the result can be closed even
  // after a failed opening.
  out.Close = [](const DiagnosticsSink&) {};
  auto svc = client.Dependencies();
  deps::OpenDependencyLockFile_Request req;
  req.set_source_bundle_handle(sourceBundle);
  req.mutable_source_address()->set_source(pathResolver(chdir, ".zorvath.lock.vexl"));
  auto resp = svc->OpenDependencyLockFile(ctx, req);
  if (!resp.ok()) {
    out.Diags = diagnostics::SourcelessError("Failed to open lock file", lockFileHelp(resp.error()));
    return out;
  }
  out.Handle = resp->dependency_locks_handle();
  // As with the configuration, these may be errors that come along with an open handle.
  out.Diags = out.Diags.Append(resp->diagnostics());
  out.Close = [svc, handle = out.Handle](const DiagnosticsSink& sink) {
    deps::CloseDependencyLocks_Request close;
    close.set_dependency_locks_handle(handle);
    auto done = svc->CloseDependencyLocks(context::Context::Background(), close);
    if (!done.ok()) closeFailed(sink, "Failed to close dependency locks handle", "the dependency locks", done.error());
  };
  return out;
}

OpenedHandle OpenProviderCache(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client) {
  OpenedHandle out;
  // Replaced further down once the cache is open; a failed opening keeps this empty action.
  out.Close = [](const DiagnosticsSink&) {};
  auto svc = client.Dependencies();
  deps::OpenProviderPluginCache_Request req;
  req.set_cache_dir(pathResolver(chdir, ".zorvath/providers"));
  auto resp = svc->OpenProviderPluginCache(ctx, req);
  if (!resp.ok()) {
    out.Diags = diagnostics::SourcelessError("Failed to open provider cache", lockFileHelp(resp.error()));
    return out;
  }
  // Unlike the configuration and the locks, this stage adds no diagnostics of the response. Only a
  // failed call gives an error here.
  out.Handle = resp->provider_cache_handle();
  out.Close = [svc, handle = out.Handle](const DiagnosticsSink& sink) {
    deps::CloseProviderPluginCache_Request close;
    close.set_provider_cache_handle(handle);
    auto done = svc->CloseProviderPluginCache(context::Context::Background(), close);
    if (!done.ok()) closeFailed(sink, "Failed to close provider cache handle", "the provider cache", done.error());
  };
  return out;
}

diagnostics::Diagnostics validateStackConfiguration(const context::Context& ctx, const std::string& chdir,
                                       const std::shared_ptr<rpcapi::Client>& client,
                                       const std::shared_ptr<configs::Files>& files,
                                       const std::string& zorvathBinaryPath, const DiagnosticsSink& closeSink) {
  // 1. The version pin; never a stop.
  diagnostics::Diagnostics diags = checkVersionPin(ctx, zorvathBinaryPath);

  // 2. The working directory.
  auto wd = osfs::Abs(".");
  // The parser below needs the absolute directory, so the run can't go on without it.
  if (!wd.ok()) {
    return diags.Append(diagnostics::SourcelessError("Failed to get working directory",
                                 text::Sprintf("Failed to get working directory: %s", wd.error().Text())));
  }

  // 3. The local source bundle.
  auto bundle = sourcebundle::OpenDir(".zorvath/modules");
  // This opens the bundle relative to the process's working directory, as the other local stages
  // do. The paths sent to the engine have chdir put in front by pathResolver instead.
  if (!bundle.ok()) {
    return diags.Append(diagnostics::SourcelessError("Failed to open source bundle",
                                 text::Sprintf("Failed to open source bundle: %s. You may need to run `zorvath "
                                               "stacks init`.",
                                               bundle.error().Text())));
  }

  // 4. The root source.
  auto root = sourceaddrs::ParseLocalSource("./");
  if (!root.ok()) {
    return diags.Append(diagnostics::SourcelessError("Failed to parse local source",
                                 text::Sprintf("Failed to parse local source: %s. This is a bug in zorvath stacks; "
                                               "please report it.",
                                               root.error().Text())));
  }

  // 5. The local read; the stack itself is not needed further.
  {
    configs::Parser parser(*bundle, files, *wd, *wd);
    auto read = parser.ParseStack(sourceaddrs::FinalSource(*root));
    diags = diags.Append(read.Diags);
    // Looks at the parser's diagnostics alone. An error from the version pin stays in diags and
    // counts in the end, but doesn't stop the run at this point.
    if (read.Diags.HasErrors()) return diags;
  }

  // 6 to 10 through the engine; the guard closes what was opened.
  closeOnExit closes(closeSink);

  auto sourceBundle = OpenSourceBundle(ctx, chdir, *client);
  diags = diags.Append(sourceBundle.Diags);
  // Registered before the error test, here and in the next three stages, because a handle can be
  // open even though its diagnostics hold errors. With the test first, such a handle would not be
  // closed.
  closes.add(sourceBundle.Close);
  if (sourceBundle.Diags.HasErrors()) return diags;

  auto config = OpenStacksConfiguration(ctx, chdir, *client, sourceBundle.Handle);
  diags = diags.Append(config.Diags);
  closes.add(config.Close);
  if (config.Diags.HasErrors()) return diags;

  // Takes the source bundle's handle, not the configuration's, so it relies only on the first of
  // the engine stages.
  auto locks = OpenDependencyLockFile(ctx, chdir, *client, sourceBundle.Handle);
  diags = diags.Append(locks.Diags);
  closes.add(locks.Close);
  if (locks.Diags.HasErrors()) return diags;

  auto cache = OpenProviderCache(ctx, chdir, *client);
  diags = diags.Append(cache.Diags);
  closes.add(cache.Close);
  if (cache.Diags.HasErrors()) return diags;

  // The source bundle's handle is not part of the request, but it stays open until the guard runs
  // at the end.
  stacks::ValidateStackConfiguration_Request req;
  req.set_stack_config_handle(config.Handle);
  req.set_dependency_locks_handle(locks.Handle);
  req.set_provider_cache_handle(cache.Handle);
  auto resp = client->Stacks()->ValidateStackConfiguration(ctx, req);
  if (!resp.ok()) {
    return diags.Append(diagnostics::SourcelessError("Failed to validate stack configuration",
                                 text::Sprintf("Error returned by Zorvath API: %s.", resp.error().Text())));
  }
  // The result is built before the guard's destructor runs, so the handles are still open during
  // the validation, and a failure to close one can't get into the returned diagnostics.
  return diags.Append(resp->diagnostics());
}

}  // namespace commands
