// zvhost: runs one command of the plugin as the host tool would.
//
//   zvhost [options] -- ARGS...
//
// It starts the plugin, connects to it, announces the engine's services on
// the broker for each call, calls Execute with ARGS and prints what comes
// back: standard output on its standard output, standard error on its
// standard error. It exits with the command's exit code, after shutting
// the plugin down through its controller; with 125 when the host itself
// failed (the plugin did not start, the connection was refused, the call
// ended without an exit code).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/format.h"
#include "tools/zvhost/host.h"
#include "tests/fakeengine/model.h"
#include "tools/zvhost/script.h"

namespace {

// The exit status for the host's own failures. A command that itself exits with 125 gives the same
// status, so only the message on standard error tells the two apart.
constexpr int kHostFailure = 125;

const char kUsage[] =
    "Usage: zvhost [options] -- ARGS...\n"
    "\n"
    "Runs `zorvath stacks ARGS...` in the plugin, as the host tool would.\n"
    "\n"
    "Options:\n"
    "  -plugin PATH          the plugin executable (default: zvstacks of the build)\n"
    "  -tls                  automatic mutual TLS\n"
    "  -mux                  gRPC multiplexing over one connection to the plugin\n"
    "  -client-cert KIND     with -tls, the certificate shown: host (default), other, none\n"
    "  -env KEY=VALUE        add to the plugin's environment (repeatable)\n"
    "  -md KEY=VALUE         request metadata of the call (repeatable); \"terminal-output\" is\n"
    "                        \"true\" or \"false\" as standard output is a terminal unless given\n"
    "  -log                  show the plugin's log lines on standard error\n"
    "  -v                    tell what the host does, on standard error\n"
    "  -raw                  print each response as a line: stdout \"...\", stderr \"...\", exit N\n"
    "  -parallel N           run N calls at once (their outputs follow one another)\n"
    "  -announce WHEN        engine announcements: before (default), never, or a delay like 2s or 500ms\n"
    "  -network NET          network of the announcements (default unix)\n"
    "  -interrupts N         send N interrupt signals to the plugin before the call\n"
    "  -shutdown-after DUR   shut the plugin down DUR after the call started\n"
    "  -stdio-bytes N        after the calls, wait until N bytes came through the plugin's standard\n"
    "                        streams before shutting it down (default: until they are quiet for 100ms)\n"
    "  -cancel-after DUR     cancel the (first) call DUR after it started, as a host whose user gives up\n"
    "  -calls N              make the call N times, one after another, on the same plugin; the exit\n"
    "                        status is the last call's\n"
    "  -engine-script FILE   the engine calls expected, in order, and their replies (a JSON array);\n"
    "                        any departure is reported on standard error and the exit status is 125\n"
    "  -engine-calls FILE    write one JSON line per engine call received to FILE\n"
    "  -engine-model         serve a working model of the engine objects state translation uses (a\n"
    "                        script's steps still come first); a handle left open or closed twice is\n"
    "                        reported on standard error and the exit status is 125\n"
    "  -engine-model-warn METHOD=SUMMARY\n"
    "                        with -engine-model, every answer of METHOD carries this warning (repeatable)\n"
    "  -engine-model-cancel-on METHOD\n"
    "                        with -engine-model, METHOD never answers and the host cancels the call when\n"
    "                        it arrives, then waits for the handles to be closed\n";

// The parsed command line; main reads it from several threads but does not change it after
// parseFlags. The optional members keep "not given" apart from zero: -stdio-bytes 0 still takes
// the byte-counting wait at the end of main, while leaving it out takes the wait for quiet. The
// metadata is a multimap, so a key given twice keeps both values.
struct Flags {
  zvhost::Options host;
  std::multimap<std::string, std::string> md;
  bool log = false, verbose = false, raw = false;
  int parallel = 1;
  std::string announce = "before";
  std::string network = "unix";
  int interrupts = 0;
  std::optional<std::chrono::milliseconds> shutdownAfter;
  std::optional<std::chrono::milliseconds> cancelAfter;
  std::optional<size_t> stdioBytes;
  int calls = 1;
  std::string engineScript, engineCalls;
  bool engineModel = false;
  std::vector<std::pair<std::string, std::string>> modelWarnings;
  std::string modelCancelOn;
  std::vector<std::string> args;
};

// Reads a number and takes the rest of the text as the unit, which must be exactly "ms" or "s".
// Fractions are cut to whole milliseconds: "1.5s" gives 1500 and "2.9ms" gives 2. A bare "10", or
// "1m", gives nullopt because the unit does not match.
std::optional<std::chrono::milliseconds> parseDuration(const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  std::string unit = end ? end : "";
  // strtod leaves end at the start when it read no number, which refuses "ms" or an empty text.
  if (end == s.c_str() || v < 0) return std::nullopt;
  if (unit == "ms") return std::chrono::milliseconds(static_cast<long>(v));
  if (unit == "s") return std::chrono::milliseconds(static_cast<long>(v * 1000));
  return std::nullopt;
}

// Splits at the first '=', so the value may hold more of them: "A=b=c" gives "A" and "b=c". An
// empty key passes. Without any '=' it returns false and leaves out untouched.
bool splitKV(const std::string& s, std::pair<std::string, std::string>* out) {
  auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  *out = {s.substr(0, eq), s.substr(eq + 1)};
  return true;
}

// A non-empty ZV_BUILD_DIR wins. Otherwise the plugin is looked for three levels above the host's
// own executable: /b/tools/zvhost/zvhost leads to /b/zvstacks. When the link cannot be read, the
// bare name is what remains.
std::string defaultPlugin() {
  if (const char* b = std::getenv("ZV_BUILD_DIR"); b != nullptr && *b != '\0') return std::string(b) + "/zvstacks";
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "zvstacks";
  return (self.parent_path().parent_path().parent_path() / "zvstacks").string();
}

// Does not return, which is why parseFlags can call it in the middle of a branch and go on as if
// the value were good. Status 2 keeps a wrong command line apart from kHostFailure.
[[noreturn]] void usageError(const std::string& msg) {
  std::fprintf(stderr, "zvhost: %s\n\n%s", msg.c_str(), kUsage);
  std::exit(2);
}

// Flags are read up to "--" or the first argument that is not a flag; what follows goes to the
// command untouched. So "-v plan -x" sets verbose and passes "plan" and "-x" on.
Flags parseFlags(int argc, char** argv) {
  Flags f;
  f.host.plugin = defaultPlugin();
  int i = 1;
  // Moves the shared index onto the value, so that the loop's own increment then steps past it.
  // The value is taken as it stands, even when it starts with a dash: "-network --" makes "--" the
  // network.
  auto value = [&](const std::string& name) -> std::string {
    if (i + 1 >= argc) usageError("flag needs an argument: " + name);
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    // Ends the flags without consuming the argument, which becomes the first of args. A lone "-"
    // does start with a dash and so ends as an unknown flag.
    if (a.empty() || a[0] != '-') break;
    if (a == "-h" || a == "-help" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "-plugin") {
      f.host.plugin = value(a);
    } else if (a == "-tls" || a == "--tls") {
      f.host.tls = true;
    } else if (a == "-mux" || a == "--mux") {
      f.host.mux = true;
    } else if (a == "-client-cert") {
      std::string k = value(a);
      if (k == "host") f.host.client_cert = zvhost::ClientCert::Host;
      else if (k == "other") f.host.client_cert = zvhost::ClientCert::Other;
      else if (k == "none") f.host.client_cert = zvhost::ClientCert::None;
      else usageError("unknown -client-cert " + k);
    } else if (a == "-env" || a == "-md") {
      std::pair<std::string, std::string> kv;
      if (!splitKV(value(a), &kv)) usageError(a + " needs KEY=VALUE");
      if (a == "-env") f.host.env.push_back(kv);
      else f.md.insert(kv);
    } else if (a == "-engine-script") {
      f.engineScript = value(a);
    } else if (a == "-engine-calls") {
      f.engineCalls = value(a);
    } else if (a == "-engine-model") {
      f.engineModel = true;
    } else if (a == "-engine-model-warn") {
      std::pair<std::string, std::string> kv;
      if (!splitKV(value(a), &kv)) usageError(a + " needs METHOD=SUMMARY");
      f.modelWarnings.push_back(kv);
    } else if (a == "-engine-model-cancel-on") {
      f.modelCancelOn = value(a);
    } else if (a == "-log") {
      f.log = true;
    } else if (a == "-v") {
      f.verbose = true;
    } else if (a == "-raw") {
      f.raw = true;
    } else if (a == "-parallel") {
      f.parallel = std::atoi(value(a).c_str());
      // atoi gives 0 for text that is not a number, so this test refuses that too. main relies on
      // at least one call when it sizes the results.
      if (f.parallel < 1) usageError("-parallel needs a positive number");
    } else if (a == "-announce") {
      f.announce = value(a);
      // A delay is checked here, where a usage error can still be given; main later dereferences
      // the result of parseDuration for the same text without testing it.
      if (f.announce != "before" && f.announce != "never" && !parseDuration(f.announce)) {
        usageError("unknown -announce " + f.announce);
      }
    } else if (a == "-network") {
      f.network = value(a);
    } else if (a == "-interrupts") {
      f.interrupts = std::atoi(value(a).c_str());
    } else if (a == "-stdio-bytes") {
      // Read as a signed number so that a negative one can be refused before the conversion to
      // size_t, which would turn -1 into a huge count.
      const long n = std::atol(value(a).c_str());
      if (n < 0) usageError("-stdio-bytes needs a number of bytes");
      f.stdioBytes = static_cast<size_t>(n);
    } else if (a == "-shutdown-after") {
      f.shutdownAfter = parseDuration(value(a));
      if (!f.shutdownAfter) usageError("-shutdown-after needs a duration like 500ms");
    } else if (a == "-cancel-after") {
      f.cancelAfter = parseDuration(value(a));
      if (!f.cancelAfter) usageError("-cancel-after needs a duration like 1s");
    } else if (a == "-calls") {
      f.calls = std::atoi(value(a).c_str());
      if (f.calls < 1) usageError("-calls needs a positive number");
    } else {
      usageError("unknown flag " + a);
    }
  }
  for (; i < argc; ++i) f.args.push_back(argv[i]);
  return f;
}

// Held for a whole string and shared by both descriptors, so that texts from the call, timer and
// announcer threads do not cut into one another.
std::mutex outMu;

// A write may take only part of the data: if 4 of 10 bytes went out, the next round goes on at
// offset 4. On an error the rest is dropped without a report.
void writeFd(int fd, const std::string& s) {
  std::lock_guard<std::mutex> lock(outMu);
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// The form of a response under -raw. The exit code gets a line of its own here, and a response
// with no data set shows as "empty" rather than vanishing.
std::string rawLine(const stacksproto1::CommandResponse& r) {
  switch (r.data_case()) {
    case stacksproto1::CommandResponse::kExitCode:
      return text::Sprintf("exit %d\n", r.exitcode());
    case stacksproto1::CommandResponse::kStdout:
      return text::Sprintf("stdout %q\n", r.stdout());
    case stacksproto1::CommandResponse::kStderr:
      return text::Sprintf("stderr %q\n", r.stderr());
    default:
      return "empty\n";
  }
}

// With -raw each response goes to standard output, the command's standard error included, so that
// their order can be seen in one stream. Without it the bytes pass through unchanged, the prefix
// is not used, and an exit code prints nothing because main turns it into the exit status.
void print(const Flags& f, const stacksproto1::CommandResponse& r, const std::string& prefix) {
  if (f.raw) {
    writeFd(1, prefix + rawLine(r));
  } else if (r.data_case() == stacksproto1::CommandResponse::kStdout) {
    writeFd(1, r.stdout());
  } else if (r.data_case() == stacksproto1::CommandResponse::kStderr) {
    writeFd(2, r.stderr());
  }
}

// The signals that end the host: blocked in every thread from the start and
// taken by the one thread of endOnSignal.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  // main's mask and the sigwait in endOnSignal both use this one list. They have to agree: sigwait
  // needs its signals blocked, and a signal blocked but not waited for would stay pending.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// When one of the ending signals arrives, the plugin is killed, the host's
// directory removed, and the host ends by that signal as it would have
// without this. (A way out that runs no code, SIGKILL or a crash, still
// ends the plugin through its death signal.)
//
// The killed plugin fails the call, and the main thread would then end
// the host with the call's failure before the signal is raised again: once
// a signal is taken, exit waits for it instead (the one piece of process
// state here, set once and never cleared).
std::atomic<bool> endingBySignal{false};

void endOnSignal(pid_t plugin, std::string dir) {
  // Runs in the thread that is ending the process, usually main's. pause can return after a
  // handled signal, hence the loop; it holds that thread until the raise below ends the process.
  std::atexit([] {
    while (endingBySignal.load()) ::pause();
  });
  // The thread is detached and may still be waiting when main resets its Host, so it takes the
  // process id and the directory by value and does not touch the Host.
  std::thread([plugin, dir = std::move(dir)] {
    const sigset_t set = endingSignals();
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) return;
    // Set before the kill: the kill is what makes the call fail and main return, and by then the
    // exit handler must already see true.
    endingBySignal.store(true);
    ::kill(plugin, SIGKILL);
    ::waitpid(plugin, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ::signal(sig, SIG_DFL);
    // Only the signal that was taken is unblocked, and only in this thread. raise sends it to the
    // calling thread, where the restored default action then ends the process.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  // A new thread inherits the mask of the one that creates it, so this has to come before
  // Host::Start or anything else that may start threads. Otherwise a signal could be delivered to
  // such a thread and end the host without the cleanup.
  const sigset_t ending = endingSignals();
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  Flags f = parseFlags(argc, argv);
  // Goes to standard error, which keeps standard output to what the plugin sent.
  auto say = [&](const std::string& s) {
    if (f.verbose) writeFd(2, "zvhost: " + s + "\n");
  };
  if (f.log) {
    f.host.on_log_line = [](const std::string& l) { writeFd(2, l + "\n"); };
  }
  // Carries what the plugin writes to its own standard streams, as opposed to the responses of a
  // call. Under -raw the word "stdio" in front tells such a line from the "stdout" and "stderr"
  // lines of rawLine. The callbacks must be in place before Start, which receives the options.
  f.host.on_stdio = [&f](plugin::StdioData::Channel ch, const std::string& data) {
    const char* name = ch == plugin::StdioData::STDOUT ? "stdout" : "stderr";
    if (f.raw) {
      writeFd(1, text::Sprintf("stdio %s %q\n", name, data));
    } else {
      writeFd(ch == plugin::StdioData::STDOUT ? 1 : 2, data);
    }
  };

  auto started = zvhost::Host::Start(f.host);
  if (!started.ok()) {
    writeFd(2, "zvhost: " + started.error().Text() + "\n");
    return kHostFailure;
  }
  std::unique_ptr<zvhost::Host> host = std::move(*started);
  // Can only run once there is a process to kill. A signal that came while the plugin was starting
  // has stayed pending, being blocked, and is taken by this thread now.
  endOnSignal(host->pid(), host->dir());
  say("handshake " + host->handshake().line);

  // Stays a failure until the calls have been made, so a refused connection needs no assignment of
  // its own.
  int result = kHostFailure;
  bool connected = false;
  if (auto err = host->Connect(); !err.ok()) {
    writeFd(2, "zvhost: connecting to the plugin: " + err.Text() + "\n");
  } else {
    connected = true;
    say("health \"\" SERVING, \"plugin\" SERVING");
    // The expected steps must be known to the engine before the first call, since the plugin may
    // call the engine as soon as Execute runs.
    if (!f.engineScript.empty()) {
      if (auto err = zvhost::LoadEngineScript(*host->engine(), f.engineScript); !err.ok()) {
        writeFd(2, "zvhost: " + err.Text() + "\n");
        return kHostFailure;
      }
    }
    // Shared because the handler registered for -engine-model-cancel-on keeps a copy, besides the
    // one main uses for its checks at the end.
    std::shared_ptr<fakeengine::Model> model;
    if (f.engineModel) {
      model = fakeengine::Model::Install(*host->engine());
      for (const auto& [method, summary] : f.modelWarnings) {
        std::string path = zvhost::EngineMethodPath(method);
        // An empty path means that no engine service has such a method. A misspelt name is refused
        // here instead of setting a warning that no answer would carry.
        if (path.empty()) {
          writeFd(2, "zvhost: -engine-model-warn: unknown method " + method + "\n");
          return kHostFailure;
        }
        model->AddDiagnostic(path, zorvath1::Diagnostic::WARNING, summary);
      }
      if (!f.modelCancelOn.empty()) {
        std::string path = zvhost::EngineMethodPath(f.modelCancelOn);
        if (path.empty()) {
          writeFd(2, "zvhost: -engine-model-cancel-on: unknown method " + f.modelCancelOn + "\n");
          return kHostFailure;
        }
        // The call hangs until the plugin gives it up, which it does once
        // the host has cancelled the command.
        model->Hang(path);
        zvhost::Host* h = host.get();
        // Cancels first and answers second: the answer is the one made to hang above, so a cancel
        // placed after it could come too late to release the call.
        host->engine()->Handle(path, [model, h](const fakeengine::Call& call) {
          h->CancelCalls();
          return model->Answer(call);
        });
      }
    }
    // One signal at a time, each awaited in the log by its count. Pending signals of the same kind
    // merge into one, so sending three in a row could be seen as fewer. An interrupt that is not
    // logged within 10s is reported but does not change the exit status.
    for (int k = 1; k <= f.interrupts; ++k) {
      host->Interrupt();
      if (!host->WaitForLogLine({"plugin received interrupt signal, ignoring", text::Sprintf("\"count\":%d", k)},
                                std::chrono::seconds(10))) {
        writeFd(2, text::Sprintf("zvhost: interrupt %d was not logged\n", k));
      }
    }

    // Declared outside the condition because it has to outlive the rounds and is joined after
    // them. The delay runs from here, just before the first round.
    std::thread shutdownTimer;
    if (f.shutdownAfter) {
      shutdownTimer = std::thread([&] {
        std::this_thread::sleep_for(*f.shutdownAfter);
        say("shutting the plugin down while the call runs");
        host->Shutdown();
      });
    }

    // Holds one round at a time. After the loop only the last round is left for the exit status;
    // what went wrong earlier survives in earlierFailed.
    std::vector<zvhost::CallResult> results;
    bool earlierFailed = false;  // a call of an earlier round failed
    for (int round = 0; round < f.calls; ++round) {
      // Sized before the threads start. Each thread then writes its own element without a lock,
      // which holds only as long as the vector does not grow while they run.
      results.assign(static_cast<size_t>(f.parallel), zvhost::CallResult{});
      // The first round's calls are cancelled after -cancel-after, unless
      // they have ended before.
      std::mutex cancelMu;
      std::condition_variable cancelCv;
      bool roundOver = false;
      std::thread cancelTimer;
      if (round == 0 && f.cancelAfter) {
        cancelTimer = std::thread([&] {
          std::unique_lock<std::mutex> lock(cancelMu);
          // True means that the round ended first and there is nothing to cancel. With
          // -cancel-after 1s and a round over after 300ms, the timer returns at 300ms; if the
          // second passes, the wait gives false and the calls are cancelled.
          if (cancelCv.wait_for(lock, *f.cancelAfter, [&] { return roundOver; })) return;
          say("cancelling the call");
          host->CancelCalls();
        });
      }
      // As a host on a terminal does: the plugin learns whether what it
      // writes reaches a terminal (its live views need one).
      std::multimap<std::string, std::string> md = f.md;
      if (md.count("terminal-output") == 0) md.insert({"terminal-output", ::isatty(STDOUT_FILENO) == 1 ? "true" : "false"});
      std::vector<std::thread> calls;
      std::vector<std::thread> announcers;
      for (int c = 0; c < f.parallel; ++c) {
        // Each call gets ids of its own, so that the announcements made for parallel calls belong
        // to the right one.
        zvhost::EngineIds ids = host->NextIds();
        if (f.announce == "before") {
          // Made on this thread, so it is finished before the thread that runs Execute exists. A
          // failed announcement is only told with -v and the call still goes ahead, which shows
          // how the plugin copes without the engine.
          if (auto err = host->AnnounceEngine(ids, f.network); !err.ok()) say("announcing: " + err.Text());
        } else if (f.announce != "never") {
          auto delay = *parseDuration(f.announce);
          // The ids and the delay are copied because they are locals of this loop pass and are
          // gone when the sleep ends. The rest may be referenced, since the announcers are joined
          // before the round ends.
          announcers.emplace_back([&, ids, delay] {
            std::this_thread::sleep_for(delay);
            say("announcing the engine now");
            if (auto err = host->AnnounceEngine(ids, f.network); !err.ok()) say("announcing: " + err.Text());
          });
        }
        calls.emplace_back([&, c, ids] {
          std::function<void(const stacksproto1::CommandResponse&)> onResponse;
          // A single call is printed while it runs. With several, the responses are kept in the
          // results and printed call by call afterwards, so that their outputs do not mix.
          if (f.parallel == 1) onResponse = [&](const stacksproto1::CommandResponse& r) { print(f, r, ""); };
          results[static_cast<size_t>(c)] = host->Execute(f.args, md, ids, onResponse);
        });
      }
      for (auto& t : calls) t.join();
      // A late announcement prolongs the round: with -announce 2s and a call that ends after 1s,
      // the round still lasts 2s.
      for (auto& t : announcers) t.join();
      if (cancelTimer.joinable()) {
        {
          // Changed under the lock so that the timer cannot test the flag, find it false and then
          // miss the notification before it starts to wait.
          std::lock_guard<std::mutex> lock(cancelMu);
          roundOver = true;
        }
        cancelCv.notify_all();
        cancelTimer.join();
      }
      if (round + 1 < f.calls) {
        for (const auto& r : results) {
          // Being cancelled is what -cancel-after asked for, so in an earlier round it is no
          // failure and the next round shows whether the plugin still works. When the first round
          // is also the last, the loop below treats the cancelled call as failed and the status is
          // 125.
          if (r.status.error_code() == grpc::StatusCode::CANCELLED && round == 0 && f.cancelAfter) {
            say("the call ended cancelled");
          } else if (!r.status.ok() || !r.exit_code) {
            earlierFailed = true;
            writeFd(2, text::Sprintf("zvhost: call %d of %d failed: %s\n", round + 1, f.calls,
                                     r.status.ok() ? std::string("no exit code") : r.status.error_message()));
          }
        }
      }
    }
    // A cancelled command closes its handles after its call has ended.
    if (model != nullptr && !f.modelCancelOn.empty()) (void)model->WaitUntilClosed(std::chrono::seconds(10));

    result = earlierFailed ? kHostFailure : 0;
    for (size_t c = 0; c < results.size(); ++c) {
      const auto& r = results[c];
      std::string prefix = f.parallel > 1 ? text::Sprintf("call %d: ", static_cast<int>(c)) : "";
      if (f.parallel > 1) {
        for (const auto& resp : r.responses) print(f, resp, prefix);
      }
      if (!r.status.ok()) {
        writeFd(2, text::Sprintf("zvhost: %sExecute failed: %s\n", prefix, r.status.error_message()));
        result = kHostFailure;
      } else if (!r.exit_code) {
        writeFd(2, text::Sprintf("zvhost: %sExecute ended without an exit code\n", prefix));
        result = kHostFailure;
      } else if (result != kHostFailure && (c == 0 || *r.exit_code != 0)) {
        result = *r.exit_code;
      }
    }
    if (shutdownTimer.joinable()) shutdownTimer.join();
    // Written after the last round, so the file covers the engine calls of every round.
    if (!f.engineCalls.empty()) {
      if (auto err = zvhost::WriteEngineCalls(*host->engine(), f.engineCalls); !err.ok()) {
        writeFd(2, "zvhost: " + err.Text() + "\n");
        result = kHostFailure;
      }
    }
    // Verify returns a description of what is wrong, empty when nothing is. A handle left open
    // outweighs the command's own exit code, even when that was 0.
    if (model != nullptr) {
      if (std::string open = model->Verify(); !open.empty()) {
        writeFd(2, "zvhost: the engine model's handles were not closed once each:\n" + open);
        result = kHostFailure;
      }
    }
    if (!f.engineScript.empty() || model != nullptr) {
      if (std::string unmet = host->engine()->Verify(); !unmet.empty()) {
        writeFd(2, "zvhost: the engine script was not met:\n" + unmet);
        result = kHostFailure;
      }
    }
  }

  std::error_code ec;
  // Both ways out below use the socket's path before they reset the host.
  const std::string& socket = host->handshake().address;
  if (!connected) {
    // Without a connection there is no controller to call.
    say("killing the plugin: no connection");
    host->Kill();
    host->WaitExit(std::chrono::seconds(10));
    std::filesystem::remove(socket, ec);
    host.reset();
    // The result is still kHostFailure here, as only the connected branch changes it.
    return result;
  }

  // The host's shutdown: the controller, then some time for the plugin to
  // go. A plugin exits within milliseconds; the wait is long so that a
  // loaded machine running sanitized builds does not fail a healthy one.
  if (f.stdioBytes) {
    // Done while the plugin is still running, because Shutdown would end it with output possibly
    // still on its way. Too few bytes within 60s count as a failure of the host.
    if (!host->WaitStdioBytes(*f.stdioBytes, std::chrono::seconds(60))) {
      writeFd(2, text::Sprintf("zvhost: fewer than %d bytes came through the standard streams\n", *f.stdioBytes));
      result = kHostFailure;
    }
  } else {
    host->DrainStdio(std::chrono::milliseconds(100), std::chrono::seconds(2));
  }
  host->Shutdown();
  // An empty status means that the plugin was still running after 10s. Its exit status, when there
  // is one, is only told with -v and does not affect the result.
  auto status = host->WaitExit(std::chrono::seconds(10));
  if (!status) {
    writeFd(2, "zvhost: the plugin did not exit within 10s of the shutdown; killing it\n");
    host->Kill();
    host->WaitExit(std::chrono::seconds(10));
    result = kHostFailure;
  } else {
    say(text::Sprintf("plugin exited with status %d", *status));
  }
  // symlink_status does not follow links, so even a dangling link counts as still there. A file
  // left behind is removed for the next run but still makes the status 125.
  if (std::filesystem::exists(std::filesystem::symlink_status(socket, ec))) {
    writeFd(2, "zvhost: the plugin's socket file " + socket + " is still there\n");
    std::filesystem::remove(socket, ec);
    result = kHostFailure;
  } else {
    say("socket file removed");
  }
  host.reset();
  return result;
}
