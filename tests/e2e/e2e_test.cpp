// End-to-end tests: the built plugin runs as a real child process, started
// by the test host (the zvhost program, or its Host library for the checks
// that need a hand on the connection).
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/rpc_method.h>
#include <grpcpp/support/byte_buffer.h>

#include "platform/text/format.h"
#include "plugin/handshake.h"
#include "tests/e2e/e2e_test_util.h"
#include "tests/testutil/workdir.h"
#include "tools/zvhost/host.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using e2e::testutil::buildDir;
using e2e::testutil::muxEnv;
using e2e::testutil::muxOn;
using e2e::testutil::testPlugin;
using e2e::testutil::zvhostBin;
using e2e::testutil::zvstacks;

// Starting options for the tests that use the Host library directly. mux follows muxOn(), so one
// test body serves both modes; a test adds its own env, tls or timing settings to the copy it
// gets, before Host::Start.
zvhost::Options hostOptions() {
  zvhost::Options o;
  o.plugin = zvstacks();
  o.mux = muxOn();
  return o;
}

using e2e::testutil::lines;
using e2e::testutil::Ran;
using e2e::testutil::run;
using e2e::testutil::withEnv;
using e2e::testutil::zvhost;

// A directory of the test's own, for sockets.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's inside the buffer itself, so t must be a writable string and is
    // read again only after the call. If the directory can't be made, path_ stays empty.
    std::string t = ::testing::TempDir() + "e2e.XXXXXX";
    path_ = ::mkdtemp(t.data()) ? t : "";
  }
  ~TempDir() {
    // The error_code form keeps remove_all from throwing, which would end the test program from
    // inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Used after a process has ended, to show that it left no socket or directory behind. A check
  // made earlier would still see the live socket.
  bool empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::string path_;
};

// Lets a plugin started by run(), without a host, get past the cookie check, so that a test can
// reach the failures behind it.
std::string cookieEnv() { return std::string(plugin::kMagicCookieKey) + "=" + plugin::kMagicCookieValue; }

// What -raw prints for one version call. Each response is a line of its own with its text quoted
// and newlines escaped, so the boundaries between responses can be compared too: the version text,
// then a lone newline, then the exit code.
const char kVersionRaw[] =
    "stdout \"Zorvath Stacks Plugin version: v1.4.0\\non linux_amd64\"\n"
    "stdout \"\\n\"\n"
    "exit 0\n";

// ---- start-up ----

TEST(E2EStartUp, WithoutTheCookieThePluginTellsAHumanAndEnds) {
  // The environment names the multiplexing mode but holds no cookie, as when somebody starts the
  // binary from a shell.
  Ran bare = run({zvstacks()}, {muxEnv()});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err,
            "This binary is a plugin. These are not meant to be executed directly.\n"
            "Please execute the program that consumes these plugins, which will\n"
            "load any plugins automatically\n");

  // A wrong cookie is no better, and no socket is made.
  TempDir dir;
  Ran wrong = run({zvstacks()},
                  {muxEnv(), "PLUGIN_UNIX_SOCKET_DIR=" + dir.path(), std::string(plugin::kMagicCookieKey) + "=x"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.err, StartsWith("This binary is a plugin."));
  EXPECT_TRUE(dir.empty());
}

TEST(E2EStartUp, SocketFailuresAreLoggedAndTheProcessEndsWithZero) {
  struct Case {
    std::string env, want;
  };
  // The log lines are JSON, so quotes inside a message arrive with a backslash before them. The
  // wanted text for the group case therefore holds backslash and quote, not a bare quote.
  for (const Case& c : {Case{"PLUGIN_UNIX_SOCKET_DIR=/nonexistent", "createtemp /nonexistent/plugin*"},
                        Case{"PLUGIN_UNIX_SOCKET_GROUP=nosuchgroup",
                             "failed to find gid from \\\"nosuchgroup\\\": "}}) {
    TempDir dir;
    std::vector<std::string> env = {cookieEnv(), muxEnv(), c.env};
    // rfind at position 0 asks whether the string starts with the prefix. The directory case must
    // keep its nonexistent path; the group case gets a real directory, so a socket left by the
    // failed start would be seen below.
    if (c.env.rfind("PLUGIN_UNIX_SOCKET_DIR", 0) != 0) env.push_back("PLUGIN_UNIX_SOCKET_DIR=" + dir.path());
    Ran r = run({zvstacks()}, env);
    EXPECT_EQ(r.status, 0) << c.env;
    EXPECT_EQ(r.out, "") << c.env;  // no handshake line
    EXPECT_THAT(r.err, AllOf(HasSubstr("\"@level\":\"error\""), HasSubstr("\"@message\":\"plugin init error\""),
                             HasSubstr(c.want)))
        << c.env;
    EXPECT_TRUE(dir.empty()) << c.env;
  }
}

TEST(E2EStartUp, HandshakeLineAndSocket) {
  TempDir dir;
  zvhost::Options o = hostOptions();
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()}};
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  const auto& h = (*host)->handshake();
  // The field after grpc is the certificate, empty here because TLS is off. With multiplexing one
  // more field follows, so the line ends in "grpc||true" instead of "grpc|".
  EXPECT_EQ(h.line, "1|1|unix|" + h.address + "|grpc|" + (muxOn() ? "|true" : ""));
  EXPECT_THAT(h.address, StartsWith(dir.path() + "/plugin"));
  // Only the owner may connect when no group is named.
  struct stat st {};
  // The handshake line has been read by now, so the socket must already exist, before anything has
  // connected to it.
  ASSERT_EQ(::stat(h.address.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask keeps the nine permission bits and drops the file type, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE((*host)->Connect().ok());
  (*host)->Shutdown();
  EXPECT_EQ((*host)->WaitExit(std::chrono::seconds(10)), 0);
  // Must come after WaitExit: the socket file is there as long as the plugin serves, and its
  // removal is part of a clean end.
  EXPECT_TRUE(dir.empty());
}

TEST(E2EStartUp, NumericGroupMakesTheSocketGroupWritable) {
  TempDir dir;
  zvhost::Options o = hostOptions();
  // The test's own group is used because a process without privileges may give its files to a
  // group it belongs to, but not to others.
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()}, {"PLUGIN_UNIX_SOCKET_GROUP", std::to_string(::getgid())}};
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  struct stat st {};
  ASSERT_EQ(::stat((*host)->handshake().address.c_str(), &st), 0);
  // Read and write for owner and group, against 0600 when no group is named. Connecting to a Unix
  // socket needs write permission on it.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, ::getgid());
}

TEST(E2EStartUp, InvalidProtocolVersionIsReportedOnItsOwnLine) {
  // The list is split at the comma without trimming: "1, 2" gives "1" and " 2". The second is
  // refused because of its space, while the first still leads to a version 1 handshake.
  Ran r = zvhost({"-v", "-log", "-env", "PLUGIN_PROTOCOL_VERSIONS=1, 2", "--", "version"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto errLines = lines(r.err);
  // Contains compares whole lines, so the message must stand alone, without a log prefix or JSON
  // around it. HasSubstr would not show that.
  EXPECT_THAT(errLines, ::testing::Contains("server sent invalid plugin version \" 2\""));
  EXPECT_THAT(r.err, HasSubstr("zvhost: handshake 1|1|unix|"));

  // Versions the plugin does not have still get version 1.
  Ran other = zvhost({"-v", "-env", "PLUGIN_PROTOCOL_VERSIONS=2,3", "--", "version"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_THAT(other.err, HasSubstr("zvhost: handshake 1|1|unix|"));
}

TEST(E2EStartUp, ServerCertificateForMutualTLS) {
  zvhost::Options o = hostOptions();
  o.tls = true;
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  const std::string& b64 = (*host)->handshake().cert_base64;
  ASSERT_FALSE(b64.empty());
  // The alphabet leaves out "=", so this also checks that the base64 text carries no padding.
  EXPECT_EQ(b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            std::string::npos);

  auto pem = zvhost::certPEMFromHandshake(b64);
  ASSERT_TRUE(pem.ok()) << pem.error().Text();
  // The BIO reads straight from pem's memory without copying it, so pem must outlive the parse.
  // The certificate is an object of its own, and the BIO can be freed right after.
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(cert, nullptr);
  // A get0 function lends its result: the key belongs to cert, must not be freed here and is gone
  // after X509_free.
  EVP_PKEY* key = X509_get0_pubkey(cert);
  char curve[64] = {0};
  size_t len = 0;
  // For an elliptic curve key the "group" parameter is the name of its curve. If the call fails,
  // the zeroed buffer stays an empty string and the comparison below fails.
  EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &len);
  EXPECT_STREQ(curve, "secp521r1");
  char cn[64] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
  EXPECT_STREQ(cn, "localhost");
  // The result is a set of bits, one for each permitted use. Both uses are wanted, so each bit is
  // tested by itself.
  uint32_t eku = X509_get_extended_key_usage(cert);
  EXPECT_TRUE(eku & XKU_SSL_CLIENT);
  EXPECT_TRUE(eku & XKU_SSL_SERVER);
  // The value 1 stands for a version 3 certificate whose basic constraints mark it as a CA. Other
  // nonzero results mean weaker hints, so the exact value is compared.
  EXPECT_EQ(X509_check_ca(cert), 1);
  // A match gives 1, a mismatch 0 and an internal error a negative number, so a plain truth test
  // would take an error for a match. The length 0 makes OpenSSL measure the name itself.
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
  X509_free(cert);
}

// One request on the server reflection stream; the raw response bytes.
std::string reflect(const std::shared_ptr<grpc::Channel>& ch, const std::string& request) {
  grpc::ClientContext ctx;
  // Bounds the whole stream, so a server that never answers fails the test after ten seconds
  // instead of hanging it.
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  // The stream is built by method name with ByteBuffer on both sides, so messages pass as raw
  // bytes and no generated reflection stubs are needed. The caller supplies the request already
  // serialized and searches the response as text.
  std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
      grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(
          ch.get(),
          grpc::internal::RpcMethod("/grpc.reflection.v1alpha.ServerReflection/ServerReflectionInfo",
                                    grpc::internal::RpcMethod::BIDI_STREAMING),
          &ctx));
  grpc::Slice slice(request);
  grpc::ByteBuffer req(&slice, 1), resp;
  std::string out;
  // When the write or the read fails, out stays empty, and the callers' searches for a name then
  // fail.
  if (stream->Write(req) && stream->Read(&resp)) {
    std::vector<grpc::Slice> slices;
    // A message may be spread over several slices, so they are joined before anyone searches them;
    // a name could lie across a boundary.
    if (resp.Dump(&slices).ok()) {
      for (const auto& sl : slices) out.append(reinterpret_cast<const char*>(sl.begin()), sl.size());
    }
  }
  // Closing the sending side tells the server that no request follows, so it can end the stream
  // and Finish can return. The final status is not looked at.
  stream->WritesDone();
  stream->Finish();
  return out;
}

// A length-delimited string field of a protobuf message.
std::string field(int number, const std::string& value) {
  // The tag byte is the field number shifted by three bits plus wire type 2, length-delimited.
  // Field 3 gives 3 * 8 + 2 = 26. One byte is enough up to field 15 (122); field 16 would need a
  // two-byte varint.
  std::string out(1, static_cast<char>(number << 3 | 2));
  // The length is also written as a single byte, which is a valid varint only up to 127. field(3,
  // "stacksproto1.proto") gives the bytes 26 and 18, then the 18 characters.
  out += static_cast<char>(value.size());
  return out + value;
}

TEST(E2EStartUp, ReflectionServesEveryServiceAndTheProtocolFiles) {
  zvhost::Options o = hostOptions();
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  std::shared_ptr<grpc::Channel> ch;
  if (muxOn()) {
    // The one connection is the host's: reflect over its channel.
    ASSERT_TRUE((*host)->Connect().ok());
    ch = (*host)->channel();
  } else {
    // Without multiplexing the socket takes further connections, so the test can reflect over a
    // channel of its own and needs no Connect.
    ch = grpc::CreateChannel("unix:" + (*host)->handshake().address, grpc::InsecureChannelCredentials());
  }

  // Protobuf stores strings as plain bytes, so service names can be found in the serialized
  // response without decoding it.
  std::string services = reflect(ch, field(7, ""));  // list_services
  for (const char* name : {"plugin.GRPCBroker", "plugin.GRPCController", "plugin.GRPCStdio",
                           "stacksproto1.CommandService", "grpc.health.v1.Health"}) {
    EXPECT_THAT(services, HasSubstr(name));
  }
  for (const char* file : {"internal/plugin/grpc_broker.proto", "internal/plugin/grpc_controller.proto",
                           "internal/plugin/grpc_stdio.proto", "stacksproto1.proto"}) {
    std::string got = reflect(ch, field(3, file));  // file_by_filename
    EXPECT_THAT(got, HasSubstr(file));
    // Finding the name is not proof enough, since a reflection response can carry the request it
    // answers, file name included. An error response is ruled out by its text.
    EXPECT_THAT(got, Not(HasSubstr("not found"))) << file;
  }
}

// ---- mutual TLS ----

TEST(E2EMutualTLS, OnlyTheHostsCertificateIsAccepted) {
  struct Case {
    const char* name;
    zvhost::ClientCert cert;
    std::string env;  // PLUGIN_CLIENT_CERT instead of the host's
    bool ok;
  };
  for (const Case& c : {Case{"host", zvhost::ClientCert::Host, "", true},
                        Case{"other", zvhost::ClientCert::Other, "", false},
                        Case{"none", zvhost::ClientCert::None, "", false},
                        Case{"unparseable", zvhost::ClientCert::Host, "not a certificate", false}}) {
    zvhost::Options o = hostOptions();
    o.tls = true;
    o.client_cert = c.cert;
    if (!c.env.empty()) o.env = {{"PLUGIN_CLIENT_CERT", c.env}};
    auto host = zvhost::Host::Start(o);
    // Start succeeds even in the cases that are refused: the handshake line goes over the plugin's
    // output and involves no client certificate. The refusal shows first in Connect.
    ASSERT_TRUE(host.ok()) << c.name << ": " << host.error().Text();
    errors::Error err = (*host)->Connect();
    if (c.ok) {
      EXPECT_TRUE(err.ok()) << c.name << ": " << err.Text();
    } else {
      ASSERT_FALSE(err.ok()) << c.name;
      // Code 14 is gRPC's UNAVAILABLE. A rejected TLS handshake gives the client no connection at
      // all, so it does not look like an authentication error.
      EXPECT_THAT(err.Text(), HasSubstr("code = 14")) << c.name;
    }
    if (!c.env.empty()) {
      // The log comes from another process and may arrive after Connect has failed, so the test
      // waits for the line. Both fragments have to be found.
      EXPECT_TRUE((*host)->WaitForLogLine({"client cert provided but failed to parse", "\"cert\":\"not a certificate\""},
                                          std::chrono::seconds(10)));
    }
  }
}

// ---- the command service ----

TEST(E2EExecute, VersionWithAndWithoutTLS) {
  for (bool tls : {false, true}) {
    std::vector<std::string> args = {"-v", "-log"};
    if (tls) args.push_back("-tls");
    // What stands before "--" is for zvhost, what follows is the command line for the plugin. -tls
    // must therefore be added before this point.
    args.insert(args.end(), {"--", "version"});
    Ran r = zvhost(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Zorvath Stacks Plugin version: v1.4.0\non linux_amd64\n");
    EXPECT_THAT(r.err, AllOf(HasSubstr("zvhost: plugin exited with status 0"), HasSubstr("zvhost: socket file removed"),
                             HasSubstr("\"@message\":\"Context cancelled, initiating graceful shutdown\"")));

    // Put at the front to stay before "--". The second run has the same flags otherwise, so it
    // shows the same call response by response.
    args.insert(args.begin(), "-raw");
    Ran raw = zvhost(args);
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, kVersionRaw);
  }
}

TEST(E2EExecute, NoCommandGivesTheTopLevelHelp) {
  Ran r = zvhost({"--"});
  EXPECT_EQ(r.status, 127) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Usage: zorvath stacks"));
}

// The raw output of 8 parallel version calls: each call's lines, prefixed
// with its name, are the whole version output.
void expectEightVersionCalls(const std::string& raw) {
  // Lines of different calls may be interleaved in any way. Appending each to the text of its own
  // call keeps the order within the call, which is all that is compared.
  std::map<std::string, std::string> perCall;
  for (const auto& l : lines(raw)) {
    // The first ": " ends the call's name. The version text holds another one ("version: v1.4.0"),
    // which has to stay part of the output.
    auto colon = l.find(": ");
    ASSERT_NE(colon, std::string::npos) << l;
    perCall[l.substr(0, colon)] += l.substr(colon + 2) + "\n";
  }
  // A call that printed nothing has no entry in the map and would go unnoticed in the loop below,
  // so the number of names is checked first.
  ASSERT_EQ(perCall.size(), 8u) << raw;
  for (const auto& [call, out] : perCall) EXPECT_EQ(out, kVersionRaw) << call;
}

TEST(E2EExecute, ConcurrentCallsEachGetTheirOwnOutput) {
  Ran r = zvhost({"-raw", "-parallel", "8", "--", "version"});
  EXPECT_EQ(r.status, 0) << r.err;
  expectEightVersionCalls(r.out);
}

TEST(E2EExecute, MetadataReachesTheCommand) {
  // An unknown subcommand is refused by the command root; metadata rides
  // along without changing that.
  Ran r = zvhost({"-md", "terminal-width=120", "--", "nosuchcommand"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("zorvath stacks has no subcommand named \"nosuchcommand\"."));
}

// ---- the standard-stream service ----

TEST(E2EStdio, WritesToTheReplacedStreamsArriveInOrderInChunks) {
  for (std::string stream : {"stdout", "stderr"}) {
    // The host waits for the 3000 bytes themselves, not for a quiet spell.
    Ran r = zvhost({"-raw", "-plugin", testPlugin(), "-stdio-bytes", "3000", "--", stream, "3000"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got;
    int chunks = 0;
    for (const auto& l : lines(r.out)) {
      // A line of interest looks like: stdio stdout "0123...". Other lines, such as the exit line,
      // are passed over by the test below.
      std::string prefix = "stdio " + stream + " \"";
      if (l.rfind(prefix, 0) != 0) continue;
      // Cuts off the prefix and the closing quote. The payload is digits only, which quoting
      // leaves as they are, so the length of the text is the number of bytes in the chunk.
      std::string data = l.substr(prefix.size(), l.size() - prefix.size() - 1);
      EXPECT_LE(data.size(), 1024u);
      got += data;
      ++chunks;
    }
    std::string want(3000, '\0');
    // Byte i is the digit i % 10. A full chunk of 1024 bytes moves the pattern on by 4, so the
    // second one starts with "4": a lost full chunk, or the first two swapped, breaks the sequence
    // and the comparison fails.
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>('0' + i % 10);
    EXPECT_EQ(got, want) << stream;
    // With at most 1024 bytes in a chunk, 3000 bytes can't fit into two (2048), so three is the
    // least possible number.
    EXPECT_GE(chunks, 3) << stream;
    EXPECT_THAT(r.out, HasSubstr("exit 0\n"));
  }
}

// ---- the broker ----

TEST(E2EBroker, DialAfterAnnouncementAndAnnouncementAfterDial) {
  // With "before" the connection info is there when the plugin dials; with "2s" the dial has to
  // wait for it. Both orders must give the same responses.
  for (std::string when : {"before", "2s"}) {
    Ran r = zvhost({"-raw", "-announce", when, "--", "version"});
    EXPECT_EQ(r.status, 0) << when << ": " << r.err;
    EXPECT_EQ(r.out, kVersionRaw) << when;
  }
}

TEST(E2EBroker, FailedDialsEndTheCallWithoutAnExitCode) {
  if (muxOn()) GTEST_SKIP() << "multiplexed dials knock instead of waiting for announcements";
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> env;
    std::string want;
  };
  // The plugin waits for an announcement that never comes only briefly.
  for (const Case& c :
       {Case{{"-announce", "never"}, {"ZV_TEST_BROKER_WAIT_MS=100"}, "timeout waiting for connection info"},
        Case{{"-network", "udp"}, {}, "unknown address type: udp"}}) {
    std::vector<std::string> args = {"-raw", "-log"};
    // The flags of the case go in before "--", or they would become arguments of the version
    // command.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.end(), {"--", "version"});
    Ran r = zvhost(args, c.env);
    // 125 is zvhost's own status for a call that failed, as in the refused metadata test further
    // down; a command's exit code, had one arrived, would be passed on instead.
    EXPECT_EQ(r.status, 125) << c.want;
    EXPECT_EQ(r.out, "") << c.want;  // not one response, no exit code
    EXPECT_THAT(r.err, AllOf(HasSubstr("zvhost: Execute failed: " + c.want),
                             HasSubstr("\"@message\":\"Context cancelled, initiating graceful shutdown\"")));
  }
}

// ---- the controller and interrupts ----

TEST(E2EController, ShutdownEndsThePluginEvenWhileACommandRuns) {
  if (muxOn()) GTEST_SKIP() << "the call is held in a dial waiting for an announcement";
  // The call waits in its broker dial when the plugin is told to go.
  Ran r = zvhost({"-v", "-announce", "never", "-shutdown-after", "300ms", "--", "version"});
  // The text "did not exit within" would mean that the plugin outlasted the time given to it, so
  // its absence matters as much as the messages that are there.
  EXPECT_THAT(r.err, AllOf(HasSubstr("zvhost: shutting the plugin down while the call runs"),
                           HasSubstr("zvhost: plugin exited with status 0"), HasSubstr("zvhost: socket file removed"),
                           Not(HasSubstr("did not exit within"))));
}

TEST(E2EController, InterruptsAreCountedAndIgnored) {
  Ran r = zvhost({"-log", "-interrupts", "2", "--", "version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Zorvath Stacks Plugin version: v1.4.0\non linux_amd64\n");
  for (int count : {1, 2}) {
    EXPECT_THAT(r.err, HasSubstr("\"@level\":\"trace\",\"@message\":\"plugin received interrupt signal, "
                                 "ignoring\",\"@timestamp\""));
    // The closing brace is part of the match, so a count of 1 is not found inside 10 or 12.
    EXPECT_THAT(r.err, HasSubstr("\"count\":" + std::to_string(count) + "}"));
  }
  EXPECT_THAT(r.err, Not(HasSubstr("was not logged")));
}

// ---- the test host's own ways out ----

// zvhost run in the background with its standard error read by the test;
// killed and waited for at the end if it still runs.
class BackgroundHost {
 public:
  // args is taken by value because the program's path is put in front and posix_spawn wants
  // pointers to writable characters. On any failure pid_ ends up as -1, so a test must check pid()
  // before it uses the object.
  BackgroundHost(std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), zvhostBin());
    // Close-on-exec keeps both pipe ends out of the host and its plugin. A stray copy of the write
    // end there would hold back the end of file that awaitLine relies on.
    if (::pipe2(err_, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The copy made by dup2 does not have the close-on-exec flag, so descriptor 2 survives the
    // exec while the original write end is closed.
    posix_spawn_file_actions_adddup2(&fa, err_[1], 2);
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of args and envCopy, so neither vector may change
    // before posix_spawn returns. Both pointer lists must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so zvhostBin() has to be a usable path. After a failure
    // the content of pid_ is unspecified; it is set back to -1 for the destructor.
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(err_[1]);
  }
  ~BackgroundHost() {
    // The guard is essential: kill with pid -1 would signal every process this user may signal.
    // pid_ is -1 when nothing was started and after signalAndWait has collected the host.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(err_[0]);
  }
  pid_t pid() const { return pid_; }

  // Reads standard error until a line holds text; false when it ends first.
  bool awaitLine(const std::string& text) {
    for (;;) {
      // Searches all that was read so far, so text split over two reads is still found, and text
      // that came with an earlier read is found without waiting.
      if (err.find(text) != std::string::npos) return true;
      pollfd pfd{err_[0], POLLIN, 0};
      // The minute applies to each wait for more output, not to the whole call. At the end of the
      // stream poll also returns, and the read below then gives 0.
      if (::poll(&pfd, 1, 60000) <= 0) return false;
      char buf[4096];
      ssize_t n = ::read(err_[0], buf, sizeof buf);
      if (n <= 0) return false;
      err.append(buf, static_cast<size_t>(n));
    }
  }

  // The host's one child, the plugin, as a descriptor that becomes readable
  // when the plugin has ended; -1 when there is none.
  int pluginExitFd() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      // Entries of /proc that are no processes have no such file to read, and a process may end
      // during the scan. Both are skipped.
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      // The name in parentheses may itself hold spaces and parentheses, so parsing starts after
      // the last ")". From "42 (a) b) S 7 1" this reads state S and parent 7.
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid != pid_) continue;
      // The directory's name is the process id. The descriptor stays bound to this very process
      // even if its id is used again later; the caller has to close it. It is -1 if the process
      // has ended meanwhile.
      return static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(entry.path().filename().string()), 0));
    }
    return -1;
  }

  // Sends sig and waits for the host to end: its status as a shell gives it.
  int signalAndWait(int sig) {
    ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The host has been collected and its id may be given to another process, so the destructor
    // must no longer signal it.
    pid_ = -1;
    // An exit code is returned as it is, a death by signal as 128 plus its number: SIGKILL (9)
    // gives 137. A host that catches SIGTERM and exits with 143 looks the same as one killed by
    // it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Everything awaitLine has read so far; public so that a failing check can print it.
  std::string err;

 private:
  int err_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Whether the process behind a pidfd ends within a minute.
bool ends(int pidfd) {
  // A pidfd turns readable when its process ends. This also works for the plugin, which is not a
  // child of the test and can't be waited for with waitpid. A timeout gives 0 and an error -1, so
  // both count as not ended.
  pollfd pfd{pidfd, POLLIN, 0};
  return ::poll(&pfd, 1, 60000) == 1;
}

TEST(E2EHost, EndingTheHostEndsItsPluginAndASignalItCanCatchAlsoRemovesItsDirectory) {
  if (muxOn()) GTEST_SKIP() << "the call is held in a dial waiting for an announcement";
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    TempDir tmp;
    // The call waits for an announcement that comes long after the test,
    // and the plugin waits for it as long.
    BackgroundHost host({"-v", "-announce", "600s", "-env", "ZV_TEST_BROKER_WAIT_MS=600000", "--", "version"},
                        withEnv({"TMPDIR=" + tmp.path()}));
    ASSERT_GT(host.pid(), 0);
    // The handshake line shows that the plugin is up. Looking for the host's child before that
    // could find none.
    ASSERT_TRUE(host.awaitLine("zvhost: handshake ")) << host.err;
    // Has to be opened before the signal: once the host is gone the plugin gets a new parent and
    // can no longer be found through the host's id.
    const int plugin = host.pluginExitFd();
    ASSERT_GE(plugin, 0) << "no plugin below the host";
    EXPECT_EQ(host.signalAndWait(sig), 128 + sig);
    EXPECT_TRUE(ends(plugin)) << strsignal(sig);
    ::close(plugin);
    // A SIGKILL runs no code of the host: its directory stays, the plugin
    // still ends by its death signal.
    if (sig != SIGKILL) {
      EXPECT_TRUE(tmp.empty()) << strsignal(sig);
    }
  }
}

TEST(E2EHost, AMetadataValueThatGRPCRefusesFailsTheCallAndLeavesNothing) {
  TempDir tmp;
  // The value holds a carriage return and a line feed, which are no printable ASCII. TMPDIR points
  // into tmp, so anything zvhost left behind would show there.
  Ran r = zvhost({"-md", "terminal-width=1\r\n20", "--", "version"}, {"TMPDIR=" + tmp.path()});
  EXPECT_EQ(r.status, 125) << r.err;
  EXPECT_THAT(r.err, HasSubstr("metadata terminal-width: gRPC takes only printable ASCII in a text value"));
  EXPECT_TRUE(tmp.empty());
}

// ---- gRPC multiplexing over the one plugin connection ----

zvhost::Options muxOptions() {
  // Multiplexing is switched on whatever muxOn() says, so these tests cover it in every run, and
  // together with TLS.
  zvhost::Options o = hostOptions();
  o.mux = true;
  o.tls = true;
  return o;
}

TEST(E2EMux, VersionGivesTheSameResponsesAsWithoutMultiplexing) {
  Ran plain = run({zvhostBin(), "-raw", "--tls", "--", "version"}, withEnv({}));
  // Differs from the run above in --mux alone, so any difference in the output comes from
  // multiplexing.
  Ran mux = run({zvhostBin(), "-raw", "--mux", "--tls", "--", "version"}, withEnv({}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(mux.status, 0) << mux.err;
  EXPECT_EQ(plain.out, kVersionRaw);
  EXPECT_EQ(mux.out, plain.out);

  Ran eight = run({zvhostBin(), "-raw", "--mux", "--tls", "-parallel", "8", "--", "version"}, withEnv({}));
  EXPECT_EQ(eight.status, 0) << eight.err;
  expectEightVersionCalls(eight.out);
}

// Waits until the host has seen n multiplexer events.
std::vector<std::string> muxEvents(zvhost::Host& host, size_t n) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Gives up after 30 seconds and returns what there is, so a caller must check the number itself.
  // More than n events may come back as well.
  while (host.MuxEvents().size() < n && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return host.MuxEvents();
}

TEST(E2EMux, EachBrokerStreamFollowsItsAcknowledgedKnock) {
  TempDir dir;
  zvhost::Options o = muxOptions();
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()}};
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  EXPECT_EQ((*host)->handshake().line.substr((*host)->handshake().line.size() - 5), "|true");
  ASSERT_TRUE((*host)->Connect().ok());
  EXPECT_TRUE((*host)->WaitForLogLine({"\"@message\":\"sending conn to default listener\""}, std::chrono::seconds(10)));
  // The ids are drawn before the call so that the test knows which three knocks to expect and in
  // which order.
  auto ids = (*host)->NextIds();
  auto res = (*host)->Execute({"version"}, {}, ids);
  EXPECT_EQ(res.exit_code, 0) << res.status.error_message();

  // Knocks come in dial order, each acknowledged before the next; streams
  // the plugin opens have even ids, one per knock, in dial order, each seen
  // after its knock's acknowledgement. The host records a stream when its
  // session accepts it, which may come after the next knock has arrived on
  // the broker stream: only the order per id is fixed across the two paths.
  auto events = muxEvents(**host, 9);
  // Three dials with a knock, an acknowledgement and a stream each make nine events.
  ASSERT_EQ(events.size(), 9u) << ::testing::PrintToString(events);
  std::vector<std::string> handshakes, streams, wantHandshakes, wantStreams;
  // Splits the events by their path, keeping the order within each group, because the order
  // between the two groups is not fixed.
  for (const auto& e : events) (e.rfind("stream ", 0) == 0 ? streams : handshakes).push_back(e);
  // The streams for stacks, packages and dependencies are expected as 2, 4 and 6.
  uint32_t stream = 2;
  for (uint32_t id : {ids.stacks, ids.packages, ids.dependencies}) {
    wantHandshakes.push_back(text::Sprintf("knock %d", id));
    wantHandshakes.push_back(text::Sprintf("ack %d", id));
    wantStreams.push_back(text::Sprintf("stream %d for %d", stream, id));
    stream += 2;
    // Gives an event's position, or the size of the list when it is missing. A missing
    // acknowledgement fails the comparison below; a missing stream would pass it and is caught by
    // the comparison of the full lists.
    auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    EXPECT_LT(at(text::Sprintf("ack %d", id)), at(wantStreams.back())) << ::testing::PrintToString(events);
  }
  EXPECT_EQ(handshakes, wantHandshakes);
  EXPECT_EQ(streams, wantStreams);

  (*host)->Shutdown();
  EXPECT_EQ((*host)->WaitExit(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(dir.empty());  // the muxer closed the socket listener
}

TEST(E2EMux, AHostThatNeverConnectsEndsServing) {
  zvhost::Options o = muxOptions();
  o.env = {{"ZV_TEST_SESSION_WAIT_MS", "100"}};  // instead of waiting 5 s for the connection
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  // Connect is never called here, so the plugin has to end by itself when its wait for the
  // connection runs out, and still with status 0.
  EXPECT_EQ((*host)->WaitExit(std::chrono::seconds(60)), 0);
  EXPECT_TRUE((*host)->WaitForLogLine(
      {"\"@message\":\"grpc server\"",
       "error establishing streammux session: timed out waiting for connection to be established"},
      std::chrono::seconds(5)));
}

TEST(E2EMux, ClosingTheConnectionEndsThePlugin) {
  TempDir dir;  // the plugin's socket and its private dial sockets
  zvhost::Options o = muxOptions();
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()}, {"TMPDIR", dir.path()}};
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  ASSERT_TRUE((*host)->Connect().ok());
  auto res = (*host)->Execute({"version"}, {}, (*host)->NextIds());
  EXPECT_EQ(res.exit_code, 0);
  (*host)->CloseConnection();
  // No Shutdown is sent: the loss of the one connection must be enough to end the plugin.
  EXPECT_EQ((*host)->WaitExit(std::chrono::seconds(30)), 0);
  EXPECT_TRUE(dir.empty());
}

TEST(E2EMux, AKnockAnsweredForAnotherIdFailsTheDial) {
  zvhost::Options o = muxOptions();
  // A knock for id n is acknowledged for n + 100, as the events checked at the end show.
  o.knock_answer_offset = 100;
  o.env = {{"ZV_TEST_BROKER_WAIT_MS", "100"}};  // each knock waits in vain only briefly
  auto host = zvhost::Host::Start(o);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  ASSERT_TRUE((*host)->Connect().ok());
  auto ids = (*host)->NextIds();
  // The command itself needs no engine call.
  auto res = (*host)->Execute({"version"}, {}, ids);
  EXPECT_EQ(res.exit_code, 0);
  // The answer lands with the other id, so the knock waits in vain.
  EXPECT_TRUE((*host)->WaitForLogLine(
      {text::Sprintf("failed to knock before dialling client: timeout waiting for multiplexing knock handshake on id %d",
                     ids.stacks)},
      std::chrono::seconds(30)));
  auto events = (*host)->MuxEvents();
  // The first knock and its answer are certain; the dials for the other ids may have added theirs
  // by now, so the number is a lower bound.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], text::Sprintf("knock %d", ids.stacks));
  EXPECT_EQ(events[1], text::Sprintf("ack %d", ids.stacks + 100));
  // A stream is opened after a matching acknowledgement, so with wrong answers there must be none.
  for (const auto& e : events) EXPECT_THAT(e, Not(StartsWith("stream"))) << e;
}

// ---- validate, through the plugin, the scripted engine and a stand-in host executable ----

class E2EValidate : public ::testing::Test {
 protected:
  // Writes a small valid stack. The last test also calls this directly, to put the files back
  // between its cases.
  void SetUp() override {
    wd_.Write("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
    wd_.Write("stack/main.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n");
    wd_.Write("stack/main.zvdeploy.vexl", "");
    wd_.Write("stack/db/main.zv", "");
    wd_.Write("stack/.zorvath-version", "1.9.0\n");
  }
  // The engine answers every stage; its validation gives one warning.
  void scriptAll() {
    // The four open calls hand out handles 1 to 4, and the closes follow in reverse order, from
    // the provider cache back to the source bundle.
    wd_.Write("s.json", R"([
      {"method": "OpenSourceBundle", "reply": {"sourceBundleHandle": "1"}},
      {"method": "OpenStackConfiguration", "reply": {"stackConfigHandle": "2"}},
      {"method": "OpenDependencyLockFile", "reply": {"dependencyLocksHandle": "3"}},
      {"method": "OpenProviderPluginCache", "reply": {"providerCacheHandle": "4"}},
      {"method": "ValidateStackConfiguration", "reply": {"diagnostics": [
        {"severity": "WARNING", "summary": "Deprecated argument", "detail": "Use the other one."}]}},
      {"method": "CloseProviderPluginCache"},
      {"method": "CloseDependencyLocks"},
      {"method": "CloseStackConfiguration"},
      {"method": "CloseSourceBundle"}
    ])");
  }
  // Runs validate in zvhost with a scripted engine. s.json and calls.jsonl are relative names, so
  // the child has to start in the directory of wd_. extra goes behind "validate" and so reaches
  // the command, not zvhost.
  Ran validate(std::vector<std::string> extra, const std::string& chdir = "stack") {
    std::vector<std::string> args = {zvhostBin()};
    if (muxOn()) args.push_back("-mux");
    for (std::string a : std::vector<std::string>{"-engine-script", "s.json", "-engine-calls", "calls.jsonl", "-md",
                                                  "zorvath-binary-path=" + buildDir() + "/tests/fakezorvath/fakezorvath",
                                                  "--", "-chdir=" + chdir, "-no-color", "validate"})
      args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args, withEnv({"FAKEZORVATH_STDOUT={\"zorvath_version\":\"1.9.0\"}", "FAKEZORVATH_STDERR=noise\n"}));
  }
  // Gives an empty string when the file does not exist, which is how a test sees that the engine
  // was not asked.
  std::string calls() {
    std::ifstream in(wd_.Path() / "calls.jsonl");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testutil::ScopedWorkDir wd_{"zve2evalidate"};
};

TEST_F(E2EValidate, WarningsOnlySucceed) {
  scriptAll();
  // -json=false must behave exactly like leaving the flag out.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, std::vector<std::string>{"-json=false"}}) {
    Ran r = validate(extra);
    EXPECT_EQ(r.status, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0], "stack");
    EXPECT_THAT(out[1], StartsWith("Success!"));
    EXPECT_EQ(out[2], "");
    EXPECT_EQ(out[3], "Some warnings were produced by the validation process, and are rendered above.");
    EXPECT_THAT(r.err, HasSubstr("Warning: Deprecated argument"));
    EXPECT_THAT(r.err, Not(HasSubstr("noise")));
    EXPECT_THAT(calls(), HasSubstr(R"("request":{"local_path":"stack/.zorvath/modules"})"));
    scriptAll();
  }
}

// The engine resolves paths from the host's working directory: an
// absolute -chdir reaches it as the same absolute paths.
TEST_F(E2EValidate, AnAbsoluteDirectoryReachesTheEngineAbsolute) {
  scriptAll();
  const std::string dir = (wd_.Path() / "stack").string();
  // The second form ends in a slash, yet the engine must see the same paths, without a doubled
  // slash.
  for (const std::string& chdir : {dir, dir + "/"}) {
    SCOPED_TRACE(chdir);
    Ran r = validate({}, chdir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(calls(), AllOf(HasSubstr(R"("request":{"local_path":")" + dir + R"(/.zorvath/modules"})"),
                               HasSubstr(R"("source_address":{"source":")" + dir + R"("})"),
                               HasSubstr(R"("source_address":{"source":")" + dir + R"(/.zorvath.lock.vexl"})"),
                               HasSubstr(R"("cache_dir":")" + dir + R"(/.zorvath/providers")")));
    // Looks for a quote followed by ".//", which is what putting "./" before an absolute path
    // would produce.
    EXPECT_THAT(calls(), Not(HasSubstr("\".//")));
    scriptAll();
  }
}

TEST_F(E2EValidate, JSONOnAnInvalidConfiguration) {
  // Replaces the valid file from SetUp by one whose block is never closed.
  wd_.Write("stack/main.zvcomponent.vexl", "component \"db\" {\n");
  wd_.Write("s.json", "[]");
  Ran r = validate({"-json"});
  EXPECT_EQ(r.status, 1) << r.err;
  auto out = lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_THAT(out[0], HasSubstr(R"("@level":"error")"));
  EXPECT_EQ(out[1], R"({"error_count":1,"format_version":"1.0","valid":false,"warning_count":0})");
  // The syntax error is found before the engine is needed, so not a single call may have been
  // recorded.
  EXPECT_EQ(calls(), "");
}

TEST_F(E2EValidate, AMissingPinIsShownWithTheEngineResults) {
  // Without the pin there is an error of the plugin's own, but the engine still runs: its warning
  // must appear beside that error, and the result is a failure.
  std::filesystem::remove(wd_.Path() / "stack/.zorvath-version");
  scriptAll();
  Ran r = validate({});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Missing .zorvath-version file"));
  EXPECT_THAT(r.err, HasSubstr("Deprecated argument"));
  EXPECT_THAT(r.out, HasSubstr("Failure!"));
}

// A stack file, a module file or the version pin that is no small regular
// file: each is reported at once, the plugin's memory stays small and
// nothing is written.
TEST_F(E2EValidate, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  struct Target {
    const char* rel;
    std::string notRegular, tooLarge;
    bool engine;  // the engine is still asked (a bad pin only adds its error)
  } targets[] = {
      {"stack/zz.zvcomponent.vexl", "zz.zvcomponent.vexl: not a regular file",
       "The configuration source is 3221225472 bytes long; at most 2147483647 bytes can be read.", false},
      {"stack/db/zz.zv", "zz.zv", "The configuration source is 3221225472 bytes long", false},
      {"stack/.zorvath-version", "The .zorvath-version file could not be read: read .zorvath-version: not a regular file.",
       "The .zorvath-version file could not be read: read .zorvath-version: the file is 3221225472 bytes long; "
       "at most 2147483647 bytes can be read.", true},
  };
  for (const auto& t : targets) {
    for (const auto& k : e2e::testutil::specialKinds()) {
      // A directory is never a configuration file of the stack: it is skipped.
      if (k.kind == e2e::testutil::Special::Directory && std::string_view(t.rel) != "stack/.zorvath-version") continue;
      SCOPED_TRACE(std::string(t.rel) + " as " + k.name);
      // Brings back what the previous round removed, above all the version pin, so that the file
      // under test is the one thing wrong with the stack.
      SetUp();
      ASSERT_TRUE(e2e::testutil::makeSpecial(wd_.Path() / t.rel, k.kind));
      if (t.engine) {
        scriptAll();
      } else {
        wd_.Write("s.json", "[]");
      }
      // Taken after the special file is in place, so the comparison below sees only what the run
      // changed. The script and the call log lie outside the stack directory.
      auto before = e2e::testutil::treeSnapshot(wd_.Path() / "stack");
      Ran r = validate({});
      EXPECT_EQ(r.status, 1) << r.err;
      // A sparse file is a regular file and is refused for its size; the other kinds are refused
      // for what they are.
      EXPECT_THAT(r.err, HasSubstr(k.kind == e2e::testutil::Special::Sparse ? t.tooLarge : t.notRegular));
      EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
      // Catches a file that is read into memory before its size is checked.
      EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
      EXPECT_EQ(e2e::testutil::treeSnapshot(wd_.Path() / "stack"), before);
      // SetUp does not know the zz files, so without this they would stay and spoil the next case.
      std::filesystem::remove_all(wd_.Path() / t.rel);
    }
  }
}

}  // namespace
