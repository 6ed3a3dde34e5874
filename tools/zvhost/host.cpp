/*
 * Runs a plugin as a child process and plays its host over gRPC on a Unix socket. Start builds the
 * environment, spawns the child and checks its handshake line; Connect then opens the channel,
 * checks health, starts the engine and opens the broker and standard-stream calls, and Execute
 * needs that channel. Background threads read the child's output and the long-lived streams, and
 * each group of shared state has its own mutex. With multiplexing, one socket carries everything:
 * answerKnock records the ids it acknowledges and acceptMuxStreams pairs incoming streams with
 * them. Teardown cancels the calls, joins their threads, ends the child, then removes the
 * directory.
 */
#include "tools/zvhost/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <grpcpp/impl/codegen/client_unary_call.h>
#include <grpcpp/impl/codegen/rpc_method.h>
#include <grpcpp/support/byte_buffer.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lib/plugin/internal/plugin/grpc_controller.pb.h"
#include "lib/streammux/stream.h"
#include "lib/plugin/internal/plugin/services.h"
#include "lib/plugin/tls.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"
#include "plugin/handshake.h"
#include "tests/fakeengine/fakeengine.h"

extern char** environ;

namespace zvhost {

namespace {

// Full method names, because these calls go through grpc::internal::RpcMethod and not through a
// generated stub.
constexpr char kExecuteMethod[] = "/stacksproto1.CommandService/Execute";
constexpr char kHealthCheckMethod[] = "/grpc.health.v1.Health/Check";

// Accepts input with or without its padding. EVP_DecodeBlock wants whole groups of four and counts
// the padded positions as output bytes, so they are cut off afterwards: "TQ" becomes "TQ==",
// decodes to 3 bytes, and loses 2 to leave "M". Input that does not decode gives an empty string.
std::string base64Decode(std::string in) {
  while (in.size() % 4 != 0) in += '=';
  std::string out(in.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return "";
  size_t pad = 0;
  for (size_t i = in.size(); i > 0 && in[i - 1] == '='; --i) ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// The protobuf encoding of grpc.health.v1.HealthCheckRequest{service}.
grpc::ByteBuffer healthRequest(const std::string& service) {
  std::string bytes;
  if (!service.empty()) {
    // Tag of field 1, length-delimited; the length follows as a varint, low seven bits first.
    // "plugin" gives 0a 06 and six letters, and a length of 300 would be written as ac 02.
    bytes += '\x0a';
    size_t n = service.size();
    while (n >= 0x80) {
      bytes += static_cast<char>((n & 0x7f) | 0x80);
      n >>= 7;
    }
    bytes += static_cast<char>(n);
    bytes += service;
  }
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

// The status of grpc.health.v1.HealthCheckResponse.
std::string healthStatus(const grpc::ByteBuffer& resp) {
  grpc::Slice slice;
  std::string bytes;
  // The cheap way works when the message lies in one slice; otherwise the slices are joined into
  // one first.
  if (resp.TrySingleSlice(&slice).ok()) {
    bytes.assign(reinterpret_cast<const char*>(slice.begin()), slice.size());
  } else if (resp.DumpToSingleSlice(&slice).ok()) {
    bytes.assign(reinterpret_cast<const char*>(slice.begin()), slice.size());
  }
  int status = 0;
  // 08 is the tag of field 1 as a varint, so the bytes 08 01 mean SERVING. Protobuf leaves out a
  // field that is zero, so an empty message keeps status 0 and reads as UNKNOWN.
  if (bytes.size() >= 2 && bytes[0] == '\x08') status = static_cast<unsigned char>(bytes[1]);
  switch (status) {
    case 1:
      return "SERVING";
    case 2:
      return "NOT_SERVING";
    case 3:
      return "SERVICE_UNKNOWN";
    default:
      return "UNKNOWN";
  }
}

std::string statusText(const grpc::Status& st) {
  return text::Sprintf("rpc error: code = %d desc = %s", static_cast<int>(st.error_code()), st.error_message());
}

}  // namespace

errors::Result<std::string> certPEMFromHandshake(const std::string& base64) {
  std::string der = base64Decode(base64);
  // d2i_X509 moves the pointer it is given past what it parsed, so it gets a separate one and not
  // the string's own. Text that failed to decode arrives here empty and ends in the parse error
  // below.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return errors::New("the plugin's certificate does not parse");
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(out, &data);
  // The memory belongs to the BIO, so it is copied before the BIO is freed.
  std::string pem(data, static_cast<size_t>(n));
  BIO_free_all(out);
  X509_free(cert);
  return pem;
}

errors::Result<Handshake> parseHandshake(const std::string& line) {
  Handshake h;
  h.line = line;
  std::vector<std::string> fields;
  for (std::string_view field : strings::Split(line, '|')) fields.emplace_back(field);
  // The certificate field must be present even without TLS; Start decides whether it may be empty.
  // Fields after the sixth are ignored.
  if (fields.size() < 6) return text::Errorf("malformed handshake line %q", line);
  // atoi gives 0 for text that is no number, which the version checks below then refuse.
  h.core_version = std::atoi(fields[0].c_str());
  h.app_version = std::atoi(fields[1].c_str());
  h.network = fields[2];
  h.address = fields[3];
  h.protocol = fields[4];
  h.cert_base64 = fields[5];
  if (h.core_version != 1) return text::Errorf("unsupported core protocol version in handshake line %q", line);
  if (h.app_version != 1) return text::Errorf("unsupported plugin protocol version in handshake line %q", line);
  if (h.network != "unix") return text::Errorf("unsupported network in handshake line %q", line);
  if (h.protocol != "grpc") return text::Errorf("unsupported protocol in handshake line %q", line);
  return h;
}

namespace {

// Starts the plugin with its standard output and error on out and err, as a
// child that the system kills when the thread that started it ends (the
// host's process included, however it ends: a signal, an abort), so that
// no way out of the host leaves the plugin running. The child starts with
// no signal blocked, whatever the host blocks for itself.
errors::Result<pid_t> spawnPlugin(const std::string& path, char* const argv[], char* const envp[], int out, int err) {
  // Both ends close on exec, which is how the parent tells the outcomes apart: a successful execve
  // closes the child's end and the parent reads end of file, a failed one leaves an int with the
  // errno.
  int report[2];  // the child's errno when it could not start the program
  if (::pipe2(report, O_CLOEXEC) != 0) return errors::FromErrno(errno);
  // Taken before the fork so that the child can compare. A death signal set after the parent has
  // gone would never be sent, and a changed parent pid reveals that case.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    int e = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      e = errno;
    } else if (::getppid() != parent) {
      ::_exit(127);  // the host ended before the death signal was set
    } else if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      e = errno;
    } else {
      ::execve(path.c_str(), argv, envp);
      e = errno;
    }
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  // Saved because the close that follows may change errno. The parent must also drop its own write
  // end before reading, or the read below would never see end of file.
  const int forkErrno = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return errors::FromErrno(forkErrno);
  }
  int e = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &e, sizeof e);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A full int means the program did not start. The child is reaped here because the caller gets
  // no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof e)) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return errors::FromErrno(e);
  }
  return pid;
}

// gRPC stops the process on a metadata value it refuses: a text value must
// be printable ASCII (a key ending in "-bin" carries bytes).
bool metadataValueAllowed(const std::string& key, const std::string& value) {
  if (key.size() >= 4 && key.compare(key.size() - 4, 4, "-bin") == 0) return true;
  // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where it
  // is unsigned they fail the second. An empty value passes.
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

// Every early return destroys the half-built Host, so its destructor does the cleanup for whatever
// was set up by then: the directory once dir_ is set, the child once pid_ is set, and the threads
// once started.
errors::Result<std::unique_ptr<Host>> Host::Start(Options opts) {
  std::unique_ptr<Host> host(new Host());
  host->opts_ = std::move(opts);

  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  host->tmpDir_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string tmpl = host->tmpDir_ + "/zvhost.XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return errors::PathErrno("mkdtemp", tmpl, errno);
  // mkdtemp has replaced the X's in place. dir_ is set only after it succeeds, so the destructor
  // does not try to remove a directory that was not made.
  host->dir_ = tmpl;

  // A map keeps one value per name, so the order of the steps below is the precedence: the host's
  // environment, then the protocol's variables, then the caller's entries.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env[plugin::kMagicCookieKey] = plugin::kMagicCookieValue;
  env["PLUGIN_PROTOCOL_VERSIONS"] = "1";
  if (host->opts_.tls) {
    auto cert = plugin::generateCert();
    if (!cert.ok()) return cert.error();
    host->hostCertPEM_ = cert->CertPEM;
    host->hostKeyPEM_ = cert->KeyPEM;
    env["PLUGIN_CLIENT_CERT"] = cert->CertPEM;
  }
  if (host->opts_.mux) env["PLUGIN_MULTIPLEX_GRPC"] = "true";
  // Assignment overrides what is there, the protocol's own variables included; the emplace for the
  // socket directory further down only fills a gap.
  for (const auto& [k, v] : host->opts_.env) env[k] = v;
  // The plugin's sockets go into the host's own directory, which goes on
  // every way out of the host that runs its destructor, unless the caller
  // chose another place.
  env.emplace("PLUGIN_UNIX_SOCKET_DIR", host->dir_);
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  // The pointers go into the strings of envStrings, so that vector must be complete first and stay
  // untouched until the spawn: growing it would move the strings. Building it all here also spares
  // the child from allocating between fork and exec.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Close-on-exec keeps these descriptors out of the plugin; the copies that dup2 makes on 1 and 2
  // do not carry the flag and stay open.
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return errors::FromErrno(errno);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return errors::FromErrno(errno);
  }
  // execve does not search PATH, so this has to be a real path to the executable. It also serves
  // as argv[0].
  std::string path = host->opts_.plugin;
  char* argv[] = {path.data(), nullptr};
  // The parent closes its write ends right after this, whether or not the start worked. While it
  // held them, the readers would never reach end of file when the plugin exits.
  auto pid = spawnPlugin(path, argv, envp.data(), outPipe[1], errPipe[1]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (!pid.ok()) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return text::Errorf("starting the plugin %s: %s", path, pid.error());
  }
  host->pid_ = *pid;
  // Started before the wait for the handshake, so that a plugin that logs a lot at startup does
  // not block on a full pipe. The raw pointer stays valid when the unique_ptr is returned, since
  // the Host itself does not move.
  host->stderrReader_ = std::thread([h = host.get(), fd = errPipe[0]] { h->readStderr(fd); });

  // The handshake line: the first line on the plugin's standard output.
  std::string line;
  // One deadline for the whole line. The time left is worked out anew on each turn, so partial
  // reads and interrupted calls do not extend it.
  auto deadline = std::chrono::steady_clock::now() + host->opts_.handshake_timeout;
  bool eof = false;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{outPipe[0], POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[4096];
    ssize_t got = ::read(outPipe[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      eof = true;
      break;
    }
    line.append(buf, static_cast<size_t>(got));
  }
  auto nl = line.find('\n');
  // End of file means that the plugin closed its standard output, so its exit status is collected
  // for the message, with -1 when none comes in time. After a timeout the plugin may still run,
  // and the destructor kills it.
  if (nl == std::string::npos) {
    ::close(outPipe[0]);
    if (eof) {
      auto status = host->WaitExit(std::chrono::seconds(10));
      return text::Errorf("the plugin exited before its handshake line (status %d)", status ? *status : -1);
    }
    return errors::New("timeout waiting for the plugin's handshake line");
  }
  // A read can bring more than the first line; what follows the line feed is handed to the drain
  // thread so that it is not lost.
  std::string rest = line.substr(nl + 1);
  line.resize(nl);
  // Whatever else the plugin writes to its real standard output.
  host->stdoutDrain_ = std::thread([fd = outPipe[0], rest] {
    std::string extra = rest;
    char buf[4096];
    // Reading goes on until the plugin's end closes, since an unread pipe would fill and block the
    // plugin's writes. The collected text is printed once, at the end.
    for (;;) {
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      extra.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (!extra.empty()) std::fprintf(stderr, "zvhost: the plugin wrote to its standard output: %s\n", extra.c_str());
  });

  auto parsed = parseHandshake(line);
  if (!parsed.ok()) return parsed.error();
  host->handshake_ = std::move(*parsed);
  if (host->opts_.tls) {
    // Connect uses this certificate as its only trust root, so TLS cannot go on without it.
    if (host->handshake_.cert_base64.empty()) return errors::New("the plugin sent no certificate for mutual TLS");
    auto pem = certPEMFromHandshake(host->handshake_.cert_base64);
    if (!pem.ok()) return pem.error();
    host->pluginCertPEM_ = *pem;
  }
  return host;
}

Host::~Host() {
  // A plugin still running is asked to go first, so that it removes what it
  // made (its sockets, the multiplexer's directory); killed, it cannot.
  if (pid_ > 0 && !exitStatus_ && channel_) {
    Shutdown();
    WaitExit(std::chrono::seconds(5));
  }
  // Repeats harmlessly after Shutdown and does the work when Shutdown was skipped. The calls must
  // end before the channel and the multiplexer under them go.
  stopCalls();
  channel_.reset();
  if (bridge_) bridge_->Close();
  if (mux_) (void)mux_->Close();  // a destructor: nobody to tell
  // Closing the session makes AcceptStream fail, which ends this thread; joining before the close
  // would hang.
  if (muxAcceptor_.joinable()) muxAcceptor_.join();
  // Reached when the host never connected or the plugin outlasted the polite request.
  if (pid_ > 0 && !exitStatus_) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(10));
  }
  // The output readers end at end of file, which comes when the plugin's ends of the pipes are
  // closed, so they are joined only after the plugin has been dealt with.
  if (stderrReader_.joinable()) stderrReader_.join();
  if (stdoutDrain_.joinable()) stdoutDrain_.join();
  channel_.reset();
  engine_.reset();
  std::error_code ec;
  // Last, since the engine's socket lies in this directory. The error_code form keeps a failed
  // removal from throwing out of the destructor.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void Host::addLogLine(std::string line) {
  // Called without the lock, so the callback may itself call LogLines. It also runs before the
  // line is stored, so a line found by WaitForLogLine has already been through the callback.
  if (opts_.on_log_line) opts_.on_log_line(line);
  std::lock_guard<std::mutex> lock(logMu_);
  logLines_.push_back(std::move(line));
  logCv_.notify_all();
}

void Host::readStderr(int fd) {
  // Holds the unfinished line between reads: "a\nb" followed by "c\n" yields "a" and then "bc".
  // Text left without a line feed at end of file is passed on as a last line.
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buf, static_cast<size_t>(got));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string l = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      addLogLine(std::move(l));
    }
  }
  if (!pending.empty()) {
    addLogLine(std::move(pending));
  }
  ::close(fd);
}

errors::Error Host::Connect() {
  std::shared_ptr<grpc::ChannelCredentials> creds = grpc::InsecureChannelCredentials();
  grpc::ChannelArguments args;
  // -1 lifts gRPC's limit on the size of a received message.
  args.SetMaxReceiveMessageSize(-1);
  if (opts_.tls) {
    grpc::SslCredentialsOptions o;
    // The plugin's certificate is the only root, so a server showing an unrelated one is refused.
    o.pem_root_certs = pluginCertPEM_;
    // With ClientCert::None neither branch runs and no client certificate is set.
    if (opts_.client_cert == ClientCert::Host) {
      o.pem_cert_chain = hostCertPEM_;
      o.pem_private_key = hostKeyPEM_;
    } else if (opts_.client_cert == ClientCert::Other) {
      auto other = plugin::generateCert();
      if (!other.ok()) return other.error();
      o.pem_cert_chain = other->CertPEM;
      o.pem_private_key = other->KeyPEM;
    }
    creds = grpc::SslCredentials(o);
    // The target is a socket path and not a host name, so the name to check against the
    // certificate is given here.
    args.SetSslTargetNameOverride("localhost");
  }
  if (opts_.mux) {
    // Must come before the channel is created, because it fills in muxTarget_.
    if (auto err = connectMux(); !err.ok()) return err;
    channel_ = grpc::CreateCustomChannel(muxTarget_.target, creds, args);
  } else {
    channel_ = grpc::CreateCustomChannel("unix:" + handshake_.address, creds, args);
  }

  // A gRPC channel connects lazily, so a bad socket or a failed TLS handshake first shows up in
  // these calls and not when the channel is created.
  for (const std::string service : {"", "plugin"}) {
    auto st = Health(service);
    if (!st.ok()) return text::Errorf("health check of %q: %w", service, st.error());
    if (*st != "SERVING") return text::Errorf("health check of %q: %s", service, *st);
  }

  // The engine the broker announces, reachable over mutual TLS when the
  // plugin connection uses it.
  fakeengine::Options eo;
  // AnnounceEngine and acceptMuxStreams build this same path themselves; the three must agree.
  eo.unix_sockets = {dir_ + "/engine.sock"};
  if (opts_.tls) {
    grpc::SslServerCredentialsOptions so(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
    // The engine demands a client certificate and checks it against the plugin's, while showing
    // the one the plugin received in PLUGIN_CLIENT_CERT.
    so.pem_root_certs = pluginCertPEM_;
    so.pem_key_cert_pairs.push_back({hostKeyPEM_, hostCertPEM_});
    eo.credentials = grpc::SslServerCredentials(so);
  }
  auto engine = fakeengine::Engine::Start(eo);
  if (!engine.ok()) return text::Errorf("starting the engine: %w", engine.error());
  engine_ = std::move(*engine);

  // A ClientContext serves a single call and must outlive it, hence a member and not a local.
  brokerCtx_ = std::make_unique<grpc::ClientContext>();
  broker_.reset(grpc::internal::ClientReaderWriterFactory<plugin::ConnInfo, plugin::ConnInfo>::Create(
      channel_.get(), grpc::internal::RpcMethod(plugin::kStartStreamMethod, grpc::internal::RpcMethod::BIDI_STREAMING),
      brokerCtx_.get()));
  // A multiplexed plugin knocks before each stream it opens to the engine.
  brokerReader_ = std::thread([this] {
    plugin::ConnInfo msg;
    // Reads take no lock, so Announce can write in the meantime; gRPC allows one reader and one
    // writer at once. The loop ends when the stream does, or when stopCalls cancels it.
    while (broker_->Read(&msg)) {
      if (opts_.mux && msg.has_knock() && msg.knock().knock() && !msg.knock().ack()) answerKnock(msg.service_id());
    }
  });

  stdioCtx_ = std::make_unique<grpc::ClientContext>();
  stdioReader_ = std::thread([this] {
    google::protobuf::Empty req;
    std::unique_ptr<grpc::ClientReader<plugin::StdioData>> reader(
        grpc::internal::ClientReaderFactory<plugin::StdioData>::Create(
            channel_.get(),
            grpc::internal::RpcMethod(plugin::kStreamStdioMethod, grpc::internal::RpcMethod::SERVER_STREAMING),
            stdioCtx_.get(), req));
    plugin::StdioData chunk;
    while (reader->Read(&chunk)) {
      // The callback comes before the count, so once WaitStdioBytes returns true those bytes have
      // been through on_stdio.
      if (opts_.on_stdio) opts_.on_stdio(chunk.channel(), chunk.data());
      {
        std::lock_guard<std::mutex> lock(stdioMu_);
        lastChunk_ = std::chrono::steady_clock::now();
        stdioBytes_ += chunk.data().size();
      }
      stdioCv_.notify_all();
    }
    reader->Finish();
  });
  return nullptr;
}

errors::Result<std::string> Host::Health(const std::string& service) {
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  grpc::ByteBuffer resp;
  // Request and response are raw ByteBuffers, encoded and decoded by healthRequest and
  // healthStatus, so no generated health classes are needed.
  grpc::Status st = grpc::internal::BlockingUnaryCall<grpc::ByteBuffer, grpc::ByteBuffer>(
      channel_.get(), grpc::internal::RpcMethod(kHealthCheckMethod, grpc::internal::RpcMethod::NORMAL_RPC), &ctx,
      healthRequest(service), &resp);
  if (!st.ok()) return errors::New(statusText(st));
  return healthStatus(resp);
}

// ---- multiplexing ----

errors::Error Host::connectMux() {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errors::FromErrno(errno);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // The terminating zero must fit too, since the memcpy below copies size() + 1 bytes. With
  // Linux's 108-byte sun_path the longest address is 107.
  if (handshake_.address.size() >= sizeof sa.sun_path) {
    ::close(fd);
    return errors::New("the plugin's socket path is too long");
  }
  std::memcpy(sa.sun_path, handshake_.address.c_str(), handshake_.address.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int e = errno;
    ::close(fd);
    return text::Errorf("connecting to %s: %w", handshake_.address, errors::FromErrno(e));
  }
  auto cfg = streammux::DefaultConfig();
  // The host side's own connection notes (a frame still queued when the
  // plugin closes the socket at shutdown fails with a broken pipe) are not
  // the command's output: they stay off the standard error the tests read.
  struct dropWriter : io::Writer {
    io::WriteResult Write(std::string_view data) override { return {data.size(), {}}; }
  };
  cfg->LogOutput = std::make_shared<dropWriter>();
  auto session = streammux::Client(std::make_shared<streammux::FdConn>(fd), cfg);
  if (!session.ok()) return session.error();
  mux_ = *session;
  // The channel dials a target and cannot be given the session directly. The bridge supplies such
  // a target and has a new stream opened on the session for each connection made to it.
  auto bridge = grpcmux::DialBridge::New(dir_);
  if (!bridge.ok()) return bridge.error();
  bridge_ = std::move(*bridge);
  // Each connection of the host's channel is a new stream (odd ids).
  auto served = bridge_->Serve([mux = mux_](const context::Context&) { return mux->Open(); });
  if (!served.ok()) return served.error();
  muxTarget_ = std::move(*served);
  // Started last, since the thread uses mux_ from its first step.
  muxAcceptor_ = std::thread([this] { acceptMuxStreams(); });
  return nullptr;
}

void Host::answerKnock(uint32_t id) {
  plugin::ConnInfo ack;
  // The offset changes the answer but not what is remembered: with an offset of 1, a knock for 4
  // records "knock 4", queues 4 and answers with 5.
  ack.set_service_id(id + opts_.knock_answer_offset);
  ack.mutable_knock()->set_knock(true);
  ack.mutable_knock()->set_ack(true);
  {
    // Recorded before the answer is written, because the plugin may open its stream as soon as the
    // answer arrives and acceptMuxStreams must find the id by then. This lock is released before
    // brokerMu_ is taken, so the two never nest here.
    std::lock_guard<std::mutex> lock(muxMu_);
    muxEvents_.push_back(text::Sprintf("knock %d", id));
    acked_.push_back(id);
    muxEvents_.push_back(text::Sprintf("ack %d", ack.service_id()));
  }
  // gRPC allows one write at a time on a stream, and Announce writes to the same one from other
  // threads. The lock also guards against stopCalls resetting broker_.
  std::lock_guard<std::mutex> lock(brokerMu_);
  if (broker_) broker_->Write(ack);
}

void Host::acceptMuxStreams() {
  for (;;) {
    auto stream = mux_->AcceptStream();
    // Fails once the session is closed, which is how the destructor ends this thread.
    if (!stream.ok()) return;
    {
      std::lock_guard<std::mutex> lock(muxMu_);
      uint32_t id = 0;
      // Streams are matched to answered knocks in order, oldest first. A stream that no waiting
      // knock explains is recorded for id 0.
      if (!acked_.empty()) {
        id = acked_.front();
        acked_.pop_front();
      }
      muxEvents_.push_back(text::Sprintf("stream %d for %d", (*stream)->StreamID(), id));
    }
    // The stream belongs to the engine, which serves on its socket.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::string path = dir_ + "/engine.sock";
    // Copies at most one byte less than the array holds; with the structure zeroed above, the path
    // stays terminated.
    std::memcpy(sa.sun_path, path.c_str(), std::min(path.size() + 1, sizeof sa.sun_path - 1));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (fd >= 0) ::close(fd);
      (void)(*stream)->Close();  // the stream is refused; the pump goes on with the next
      continue;
    }
    grpcmux::Pump(std::move(*stream), fd);
  }
}

std::vector<std::string> Host::MuxEvents() const {
  std::lock_guard<std::mutex> lock(muxMu_);
  return muxEvents_;
}

void Host::CloseConnection() {
  if (mux_) (void)mux_->Close();  // the test asked for a broken connection; how it closes does not matter
}

EngineIds Host::NextIds() {
  std::lock_guard<std::mutex> lock(brokerMu_);
  // nextId_ is the last id handed out: the first call gives 1, 2 and 3 for dependencies, packages
  // and stacks, the next 4, 5 and 6.
  EngineIds ids{nextId_ + 1, nextId_ + 2, nextId_ + 3};
  nextId_ += 3;
  return ids;
}

errors::Error Host::Announce(uint32_t id, const std::string& network, const std::string& address) {
  std::lock_guard<std::mutex> lock(brokerMu_);
  if (!broker_) return errors::New("not connected");
  plugin::ConnInfo info;
  info.set_service_id(id);
  info.set_network(network);
  info.set_address(address);
  // Success means that gRPC took the message for sending, not that the plugin has read it.
  if (!broker_->Write(info)) return errors::New("the broker stream has ended");
  return nullptr;
}

errors::Error Host::AnnounceEngine(const EngineIds& ids, const std::string& network) {
  // A multiplexed plugin knocks instead; there is no socket to announce.
  if (opts_.mux) return nullptr;
  std::string address = dir_ + "/engine.sock";
  // One socket serves all three ids. The first failure stops the loop, and ids announced before it
  // stay announced.
  for (uint32_t id : {ids.stacks, ids.packages, ids.dependencies}) {
    if (auto err = Announce(id, network, address); !err.ok()) return err;
  }
  return nullptr;
}

// Blocks until the stream ends and runs on_response on the calling thread. It needs the channel
// that Connect makes.
CallResult Host::Execute(const std::vector<std::string>& args, const std::multimap<std::string, std::string>& md,
                         const EngineIds& ids,
                         const std::function<void(const stacksproto1::CommandResponse&)>& on_response) {
  CallResult out;
  stacksproto1::CommandRequest req;
  for (const auto& a : args) req.add_args(a);
  req.set_dependencies_server(ids.dependencies);
  req.set_packages_server(ids.packages);
  req.set_stacks_server(ids.stacks);
  grpc::ClientContext ctx;
  for (const auto& [k, v] : md) {
    // Checked before the call is made, so a refused value comes back as a status, with no
    // responses and no exit code.
    if (!metadataValueAllowed(k, v)) {
      out.status = grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                text::Sprintf("metadata %s: gRPC takes only printable ASCII in a text value", k));
      return out;
    }
    ctx.AddMetadata(k, v);
  }
  {
    std::lock_guard<std::mutex> lock(callsMu_);
    calls_.insert(&ctx);
  }
  // Declared after ctx and so destroyed before it: the pointer leaves calls_ on every return while
  // the context is still alive. Taking the lock keeps CancelCalls from using a context that is
  // going away.
  struct forget {
    Host* host;
    grpc::ClientContext* ctx;
    ~forget() {
      std::lock_guard<std::mutex> lock(host->callsMu_);
      host->calls_.erase(ctx);
    }
  } forgetOnReturn{this, &ctx};
  std::unique_ptr<grpc::ClientReader<stacksproto1::CommandResponse>> reader(
      grpc::internal::ClientReaderFactory<stacksproto1::CommandResponse>::Create(
          channel_.get(), grpc::internal::RpcMethod(kExecuteMethod, grpc::internal::RpcMethod::SERVER_STREAMING), &ctx,
          req));
  stacksproto1::CommandResponse resp;
  while (reader->Read(&resp)) {
    if (on_response) on_response(resp);
    out.responses.push_back(resp);
  }
  // Finish gives the call's final status, and is called only once Read has returned false.
  out.status = reader->Finish();
  // An exit code counts only as the last message, so a call cut off earlier leaves exit_code
  // empty.
  if (!out.responses.empty() && out.responses.back().data_case() == stacksproto1::CommandResponse::kExitCode) {
    out.exit_code = out.responses.back().exitcode();
  }
  return out;
}

void Host::CancelCalls() {
  // Held for the whole loop, so no Execute can return and destroy its context in the middle of it.
  std::lock_guard<std::mutex> lock(callsMu_);
  for (grpc::ClientContext* ctx : calls_) ctx->TryCancel();
}

void Host::DrainStdio(std::chrono::milliseconds quiet, std::chrono::milliseconds max) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last;
    {
      std::lock_guard<std::mutex> lock(stdioMu_);
      // Quiet is counted from the last chunk or from this call, whichever is later, so old silence
      // does not count. With quiet at 100 ms and a last chunk 60 ms after the start, it returns at
      // about 160 ms, or earlier if max runs out.
      last = std::max(lastChunk_, start);
    }
    if (now - last >= quiet || now - start >= max) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Host::WaitStdioBytes(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(stdioMu_);
  // The count runs from Connect and is never reset, so for a later command n must include the
  // bytes of the earlier ones.
  return stdioCv_.wait_for(lock, timeout, [&] { return stdioBytes_ >= n; });
}

void Host::Shutdown() {
  if (channel_) {
    grpc::ClientContext ctx;
    // Keeps a plugin that exits without answering from holding up the host. Waiting for the
    // process itself is left to WaitExit.
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(2));
    plugin::Empty req, resp;
    (void)grpc::internal::BlockingUnaryCall<plugin::Empty, plugin::Empty>(
        channel_.get(), grpc::internal::RpcMethod(plugin::kShutdownMethod, grpc::internal::RpcMethod::NORMAL_RPC),
        &ctx, req, &resp);
  }
  stopCalls();
}

// Safe to repeat: each step checks for a null pointer or a thread already joined. Cancelling makes
// the blocked Read return false, so each cancel must precede its join.
void Host::stopCalls() {
  if (stdioCtx_) stdioCtx_->TryCancel();
  if (stdioReader_.joinable()) stdioReader_.join();
  {
    std::lock_guard<std::mutex> lock(brokerMu_);
    if (brokerCtx_) brokerCtx_->TryCancel();
  }
  // Joined without brokerMu_ held, because the reader may be in answerKnock waiting for that lock;
  // holding it here would deadlock. Only then is the stream finished and dropped.
  if (brokerReader_.joinable()) brokerReader_.join();
  {
    std::lock_guard<std::mutex> lock(brokerMu_);
    if (broker_) broker_->Finish();
    broker_.reset();
  }
}

std::optional<int> Host::WaitExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so the status is kept and later calls return it without
  // another waitpid.
  if (exitStatus_) return exitStatus_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An exit with code 3 gives 3; death by SIGKILL, signal 9, gives 137.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitStatus_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    // Checked after waitpid, so a zero timeout still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Host::Interrupt() {
  // The pid stays reserved until WaitExit reaps the child; after that the system may give it to
  // another process, so no signal is sent.
  if (pid_ > 0 && !exitStatus_) ::kill(pid_, SIGINT);
}

void Host::Kill() {
  if (pid_ > 0 && !exitStatus_) ::kill(pid_, SIGKILL);
}

std::vector<std::string> Host::LogLines() const {
  std::lock_guard<std::mutex> lock(logMu_);
  return logLines_;
}

bool Host::WaitForLogLine(const std::vector<std::string>& texts, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(logMu_);
  // The texts must all be in the same line, in any order. Lines logged before the call count too,
  // since each check goes through the whole list.
  return logCv_.wait_for(lock, timeout, [&] {
    for (const auto& l : logLines_) {
      bool all = true;
      for (const auto& t : texts) all = all && l.find(t) != std::string::npos;
      if (all) return true;
    }
    return false;
  });
}

}  // namespace zvhost
