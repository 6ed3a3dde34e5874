// The one validation pipeline: the version pin, the local read of the
// stack configuration through the source bundle, then the engine's
// validation through four engine objects held by handles.
//
// Example:
//   auto diags = validateStackConfiguration(ctx, meta->Flags.chdir, meta->Client, files,
//                                           meta->ZorvathPluginConfig.ZorvathBinaryPath,
//                                           [&](const diagnostics::Diagnostics& d) { view->Diagnostics(d); });
//   // every handle opened is closed by now; failed closes went to the sink.
//
// Handles live only inside one run: each opened one is closed before the
// pipeline returns, on every path, in reverse order of opening. The engine
// resolves the paths it is sent from the host's working directory, not from
// the -chdir directory this process switched to, so they are formed by
// pathResolver from the -chdir value as the user gave it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/diagnostics/diagnostics.h"
#include "platform/context/context.h"
#include "zorvath/configs/configs.h"
#include "zorvath/rpcapi/client.h"

namespace commands {

// Receives diagnostics at once, while the pipeline runs.
using DiagnosticsSink = std::function<void(const diagnostics::Diagnostics&)>;
// Closes one handle; calls the sink only when closing fails.
using CloseFunc = std::function<void(const DiagnosticsSink&)>;

// An engine object as opened: Handle -1 and an empty or do-nothing Close
// when there is nothing to close.
struct OpenedHandle {
  int64_t Handle = -1;
  diagnostics::Diagnostics Diags;
  CloseFunc Close;
};

// Opens the source bundle at pathResolver(chdir, ".zorvath/modules"). An
// RPC failure is "Failed to open source bundle", without a close.
OpenedHandle OpenSourceBundle(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client);
// Opens the stack configuration pathResolver(chdir, "") of the bundle; the
// engine's diagnostics are returned. Its close uses ctx.
OpenedHandle OpenStacksConfiguration(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client,
                                     int64_t sourceBundle);
// Opens the lock file pathResolver(chdir, ".zorvath.lock.vexl").
OpenedHandle OpenDependencyLockFile(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client,
                                    int64_t sourceBundle);
// Opens the provider cache pathResolver(chdir, ".zorvath/providers").
OpenedHandle OpenProviderCache(const context::Context& ctx, const std::string& chdir, rpcapi::Client& client);

// The path sent to the engine for file in the -chdir directory dir: "./"
// and file for an empty dir; dir, "/" and file for a single name, with or
// without a trailing "/"; else the parts (file appended when not empty)
// joined as they are when the first is "." or "..", cleaned when dir is
// absolute, otherwise cleaned after "./".
std::string pathResolver(std::string_view dir, std::string_view file);

// Runs the pipeline in the -chdir directory (the working directory): the
// result holds every diagnostic in the order of the stages. Failed closes
// go to closeSink only.
diagnostics::Diagnostics validateStackConfiguration(const context::Context& ctx, const std::string& chdir,
                                                    const std::shared_ptr<rpcapi::Client>& client,
                                                    const std::shared_ptr<configs::Files>& files,
                                                    const std::string& zorvathBinaryPath,
                                                    const DiagnosticsSink& closeSink);

}  // namespace commands
