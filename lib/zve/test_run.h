// The test runs of a private registry module: the run record with its
// status times and counters, the create document and the TestRuns service,
// which also streams a run's log.
//
// A module is named by its RegistryModuleID (records.h); every part of it
// fills one escaped path segment of the module's test-runs path.
//
// Example:
//   zve::RegistryModuleID mod{.Organization = "acme", .Name = "net", .Provider = "zorvath",
//                             .Namespace = "acme", .RegistryName = zve::RegistryName("private")};
//   auto cv = client->ConfigurationVersions->CreateForRegistryModule(ctx, mod);
//   if (!cv.ok()) return cv.error();
//   // ... upload the module's files to cv->UploadURL, then:
//   zve::TestRunCreateOptions o;
//   o.ConfigurationVersion = std::make_shared<zve::ConfigurationVersion>(*cv);
//   o.RegistryModule = module;   // read with RegistryModules->Read, its organization related
//   auto run = client->TestRuns->Create(ctx, o);
//   if (!run.ok()) return run.error();
//   auto log = client->TestRuns->Logs(ctx, mod, run->ID);   // ends with the run
//   if (!log.ok()) return log.error();
//   auto text = io::ReadAll(**log);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/configversions.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/records.h"
#include "lib/zve/registry_module.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Where a test run stands, as the service says; "errored", "canceled" and
// "finished" end its log.
struct TestRunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TestRunStatus);

// The outcome of a run's tests, as the service says.
struct TestStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TestStatus);

// When the run reached each status, with the service's zone offsets.
struct TestRunStatusTimestamps {
  moment::Time CanceledAt = {};
  moment::Time ErroredAt = {};
  moment::Time FinishedAt = {};
  moment::Time ForceCanceledAt = {};
  moment::Time QueuedAt = {};
  moment::Time StartedAt = {};
};
JSONAPI_DECLARE(TestRunStatusTimestamps);

// Resource type "test-runs".
struct TestRun {
  std::string ID = {};
  TestRunStatus Status = {};
  TestRunStatusTimestamps StatusTimestamps = {};
  zve::TestStatus TestStatus = {};
  int TestsPassed = 0;
  int TestsFailed = 0;
  int TestsErrored = 0;
  int TestsSkipped = 0;
  std::string LogReadURL = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
};
JSONAPI_DECLARE(TestRun);

struct TestRunList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TestRun>> Items = {};
};
JSONAPI_DECLARE(TestRunList);

struct TestRunListOptions : zve::ListOptions {};
JSONAPI_DECLARE(TestRunListOptions);

// The optional attributes are left out when absent, the lists when empty.
// Both relations are required; the module must name its organization.
struct TestRunCreateOptions {
  std::string Type = {};
  std::vector<std::string> Filters = {};
  std::optional<std::string> TestDirectory = {};
  std::optional<bool> Verbose = {};
  std::optional<int> Parallelism = {};
  std::vector<RunVariable> Variables = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
};
JSONAPI_DECLARE(TestRunCreateOptions);

// Every operation that takes a module identity checks it first (its
// valid), then the run ID ("invalid value for test run id"); nothing is
// sent when a check fails.
class TestRuns {
 public:
  virtual ~TestRuns() = default;
  virtual errors::Error Cancel(const context::Context& ctx, const RegistryModuleID& moduleID,
                               const std::string& testRunID) = 0;
  // The module's identity comes from the related module: its organization's
  // name, its name, provider, namespace and registry name (never its ID).
  // Failures before sending, in order: "invalid value for configuration
  // version ID" (no configuration version), "registry module is required",
  // "organization is required", then the identity's own.
  virtual errors::Result<TestRun> Create(const context::Context& ctx, TestRunCreateOptions options) = 0;
  virtual errors::Error ForceCancel(const context::Context& ctx, const RegistryModuleID& moduleID,
                                    const std::string& testRunID) = 0;
  // options may be null (no paging keys).
  virtual errors::Result<TestRunList> List(const context::Context& ctx, const RegistryModuleID& moduleID,
                                           const TestRunListOptions* options) = 0;
  // Reads the run once and hands back a reader of its log (nothing of the
  // log is fetched yet), which ends once a read of the run, with this
  // identity and run ID, finds it "errored", "canceled" or "finished".
  // Failures: the read's; "test run %s does not have a log URL"; "invalid
  // log URL: %w". Errors met while reading the log are the reader's.
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                           const RegistryModuleID& moduleID,
                                                           const std::string& testRunID) = 0;
  virtual errors::Result<TestRun> Read(const context::Context& ctx, const RegistryModuleID& moduleID,
                                       const std::string& testRunID) = 0;
};

std::unique_ptr<zve::TestRuns> newTestRuns(const Client& c);

}  // namespace zve
