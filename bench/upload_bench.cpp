// Uploading a directory the way a configuration upload does, next to a peer
// over the same generated tree (bench/file_tree.h, about 200 MB) in the same
// run: packContents and one PUT of the archive to an upload URL of the
// in-process fake (ConfigurationVersions::Upload, the same two steps that
// follow the polls of CreateAndUpload; and PolicySetVersions::Upload, which
// reads the version's upload link first), against `tar -cf - | gzip -1` of the
// tree read into memory and one platform/http PUT of that output to the same
// fake.
//
// "x_peer" is the upload's time over the peer's. "peak_heap_mb" is the heap
// this process held at its fullest during one iteration (counted by its own
// operator new and delete; on both sides it includes the fake's copy of the
// body it received); tar and gzip run in processes of their own, outside
// that count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/file_tree.h"
#include "bench/heap_peak.h"
#include "lib/zve/configversions.h"
#include "lib/zve/policy_set_version.h"
#include "lib/zve/run.h"
#include "lib/zve/zve.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Clock = std::chrono::steady_clock;

const benchtree::Tree& tree() {
  static benchtree::Tree t("zv-upload-bench");
  return t;
}

// The API fake (for the client's probe) and the host of upload URLs.
struct Fakes {
  std::unique_ptr<fakezve::Service> api;
  std::unique_ptr<fakezve::Service> foreign;
  std::string uploadURL;

  Fakes() {
    auto a = fakezve::Service::Start({.token = "T"});
    auto f = fakezve::Service::Start({.foreign = true});
    if (!a.ok() || !f.ok()) std::abort();
    api = std::move(*a);
    foreign = std::move(*f);
    fakezve::Ping ping;
    ping.headers.clear();  // unlimited
    api->SetPing(ping);
    uploadURL = foreign->UploadURL("/up/bench");
  }
};

// The peer's mean time per iteration, once it ran.
double peerSeconds = 0;

double mb(double bytes) { return bytes / double(1 << 20); }

// The archive `tar -cf - | gzip -1` writes for dir.
errors::Result<std::string> tarGzip(const std::string& dir) {
  FILE* p = ::popen(("tar -cf - -C " + dir + " . | gzip -1").c_str(), "r");
  if (p == nullptr) return errors::New("popen failed");
  std::string out;
  char buf[64 << 10];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) return errors::New("tar or gzip failed");
  return out;
}

void BM_PeerTarGzipPut(benchmark::State& state) {
  const benchtree::Tree& t = tree();
  Fakes fakes;
  http::Client plain;
  double peak = 0, total = 0;
  for (auto _ : state) {
    fakes.foreign->ClearRequests();
    heappeak::Reset();
    auto start = Clock::now();
    auto archive = tarGzip(t.dir.string());
    if (!archive.ok()) {
      state.SkipWithError(archive.error().Text().c_str());
      break;
    }
    const auto size = int64_t(archive->size());
    state.counters["archive_mb"] = mb(double(size));
    auto req = http::NewRequestWithContext({}, "PUT", fakes.uploadURL, http::BytesBody(std::move(*archive)));
    if (!req.ok()) {
      state.SkipWithError(req.error().Text().c_str());
      break;
    }
    // Sent with its length, as the client sends an archive it holds.
    (*req)->ContentLength = size;
    (*req)->Header.Set("Content-Type", "application/octet-stream");
    auto resp = plain.Do(*req);
    if (!resp.ok() || (*resp)->StatusCode >= 300) {
      state.SkipWithError("the PUT failed");
      break;
    }
    (void)(*resp)->Body->Close();
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, heappeak::Since());
  }
  if (state.iterations() > 0) peerSeconds = total / double(state.iterations());
  state.counters["peak_heap_mb"] = mb(peak);
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_PeerTarGzipPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One upload case: upload(client, upload URL, directory) sends the tree
// to the foreign fake once per iteration.
template <class F>
void runUpload(benchmark::State& state, F upload) {
  const benchtree::Tree& t = tree();
  Fakes fakes;
  zve::Config cfg;
  cfg.Address = fakes.api->URL();
  cfg.Token = "T";
  auto zc = zve::NewClient({}, &cfg);
  if (!zc.ok()) std::abort();
  double peak = 0, total = 0;
  for (auto _ : state) {
    fakes.foreign->ClearRequests();
    heappeak::Reset();
    auto start = Clock::now();
    errors::Error err = upload(**zc, fakes.uploadURL, t.dir.string());
    if (!err.ok()) {
      state.SkipWithError(err.Text().c_str());
      break;
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, heappeak::Since());
    auto puts = fakes.foreign->RequestsTo("/up/bench");
    if (puts.size() != 1) state.SkipWithError("not one PUT");
    if (!puts.empty()) state.counters["archive_mb"] = mb(double(puts[0].body.size()));
  }
  state.counters["peak_heap_mb"] = mb(peak);
  if (peerSeconds > 0 && state.iterations() > 0) {
    state.counters["x_peer"] = total / double(state.iterations()) / peerSeconds;
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}

void BM_Upload(benchmark::State& state) {
  runUpload(state, [](zve::Client& c, const std::string& url, const std::string& dir) {
    return c.ConfigurationVersions->Upload({}, url, dir);
  });
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A policy set version's upload: its "upload" link, then the same pack and
// PUT.
void BM_PolicySetVersionUpload(benchmark::State& state) {
  runUpload(state, [](zve::Client& c, const std::string& url, const std::string& dir) {
    zve::PolicySetVersion version;
    version.ID = "psv-bench";
    version.Links["upload"] = json::Value(url);
    return c.PolicySetVersions->Upload({}, version, dir);
  });
}
BENCHMARK(BM_PolicySetVersionUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
