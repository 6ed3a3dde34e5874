/*
 * Starts, reads, lists and cancels the test runs of a registry module, and streams their logs.
 * Every request goes below the path that testRunsPath makes from the module's identity, and the
 * chains check that identity before a run ID. Callers pass the identity themselves except in
 * Create, which derives it from the related module in its options. Cancel and ForceCancel share
 * one helper, and Logs gets its URL and status through Read. The tables at the end map the record
 * fields to JSON:API names.
 */
#include "lib/zve/test_run.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/organization.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadTestRunID = errors::New("invalid value for test run id");

// The identity of the module a created run belongs to: the related
// module's own names and its organization's, never its ID, so that the
// identity is checked part by part.
RegistryModuleID testRunModuleIdentity(const RegistryModule& m) {
  // Dereferences Organization without a check; Create, the one caller, has already refused a
  // module without it.
  return RegistryModuleID{.Organization = m.Organization->Name,
                          .Name = m.Name,
                          .Provider = m.Provider,
                          .Namespace = m.Namespace,
                          .RegistryName = m.RegistryName};
}

// Keeps no state between calls beyond the client reference.
class testRuns : public zve::TestRuns {
 public:
  explicit testRuns(const Client& c) : client(c) {}

  errors::Error Cancel(const context::Context& ctx, const RegistryModuleID& moduleID,
                       const std::string& testRunID) override {
    // The suffix begins with %s, which action fills with the run ID, so the path ends in the ID
    // followed by /cancel.
    return action(ctx, moduleID, testRunID, "/%s/cancel");
  }

  errors::Result<TestRun> Create(const context::Context& ctx, TestRunCreateOptions options) override {
    // These guards must precede the identity, which reads through both RegistryModule and its
    // Organization. Their order also fixes the error: with neither configuration version nor
    // module given, the configuration version is reported.
    if (options.ConfigurationVersion == nullptr) return kBadConfigurationVersionID;
    if (options.RegistryModule == nullptr) return kRegistryModuleRequired;
    if (options.RegistryModule->Organization == nullptr) return kOrganizationRequired;
    // A named local, because both the path and the check lambda use it; the lambda refers to it
    // until the chain has been sent.
    const RegistryModuleID moduleID = testRunModuleIdentity(*options.RegistryModule);
    // testRunsPath escapes every part itself.
    return op(client, ctx, "POST", testRunsPath(moduleID))
        .check([&] { return moduleID.valid(); })
        .options(&options)
        .send<TestRun>();
  }

  errors::Error ForceCancel(const context::Context& ctx, const RegistryModuleID& moduleID,
                            const std::string& testRunID) override {
    return action(ctx, moduleID, testRunID, "/%s/force-cancel");
  }

  errors::Result<TestRunList> List(const context::Context& ctx, const RegistryModuleID& moduleID,
                                   const TestRunListOptions* options) override {
    // The path argument is evaluated before the check runs, so testRunsPath is also given
    // identities that valid() then refuses.
    return op(client, ctx, "GET", testRunsPath(moduleID))
        .check([&] { return moduleID.valid(); })
        .options(options)
        .send<TestRunList>();
  }

  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx, const RegistryModuleID& moduleID,
                                                   const std::string& testRunID) override {
    // The run is read again as the caller named it, whatever ID the answer
    // gives it.
    auto source = [this, moduleID, testRunID](const context::Context& at,
                                              const std::string&) -> errors::Result<detail::logSource> {
      // The lambda owns copies of both IDs, so it does not depend on the caller's strings after
      // Logs returns. It holds this as a plain pointer, however, so the service must still exist
      // whenever the source is called.
      auto run = Read(at, moduleID, testRunID);
      // A failed read becomes the source's own error, so no log source is built from a run that
      // was not obtained.
      if (!run.ok()) return run.error();
      // URL and status come from the same fresh read, so each call of the source reports the run
      // as it is then.
      return detail::logSource{testRunID, run->LogReadURL, run->Status.value};
    };
    // The listed statuses are the ones that mean the run is over. They are compared as text, in
    // the form the service uses, so they must keep that spelling.
    return detail::logStream(client, ctx, "test run", testRunID, source, {"errored", "canceled", "finished"});
  }

  errors::Result<TestRun> Read(const context::Context& ctx, const RegistryModuleID& moduleID,
                               const std::string& testRunID) override {
    return op(client, ctx, "GET", testRunsPath(moduleID) + "/%s")
        .check([&] { return moduleID.valid(); })
        .id(testRunID, kBadTestRunID)
        .send<TestRun>();
  }

 private:
  // POST of the run's action, without a body.
  errors::Error action(const context::Context& ctx, const RegistryModuleID& moduleID, const std::string& testRunID,
                       std::string_view suffix) {
    // The suffix is converted because std::string could not be joined to a string_view with +
    // before C++26. The chain has no options, and the untyped send returns only success or an
    // error.
    return op(client, ctx, "POST", testRunsPath(moduleID) + std::string(suffix))
        .check([&] { return moduleID.valid(); })
        .id(testRunID, kBadTestRunID)
        .send();
  }

  // Not owned; the client has to outlive the service and any log source that still reads through
  // it.
  const Client& client;
};

}  // namespace

// The only way to make the class from outside, since it lives in an unnamed namespace.
std::unique_ptr<zve::TestRuns> newTestRuns(const Client& c) { return std::make_unique<testRuns>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Statuses are coded as plain text; Logs hands on that text through Status.value.
JSONAPI_TEXT_OUT_OF_LINE(TestRunStatus);

JSONAPI_TEXT_OUT_OF_LINE(TestStatus);

JSONAPI_RECORD_OUT_OF_LINE(TestRunStatusTimestamps, "zve.TestRunStatusTimestamps",
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(ForceCanceledAt, .jsonapi = "attr,force-canceled-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"),
    JSONAPI_FIELD(StartedAt, .jsonapi = "attr,started-at,rfc3339"));

JSONAPI_RECORD_OUT_OF_LINE(TestRun, "zve.TestRun", JSONAPI_FIELD(ID, .jsonapi = "primary,test-runs"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(TestStatus, .jsonapi = "attr,test-status"),
    JSONAPI_FIELD(TestsPassed, .jsonapi = "attr,tests-passed"),
    JSONAPI_FIELD(TestsFailed, .jsonapi = "attr,tests-failed"),
    JSONAPI_FIELD(TestsErrored, .jsonapi = "attr,tests-errored"),
    JSONAPI_FIELD(TestsSkipped, .jsonapi = "attr,tests-skipped"),
    JSONAPI_FIELD(LogReadURL, .jsonapi = "attr,log-read-url"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"));

JSONAPI_RECORD_OUT_OF_LINE(TestRunList, "zve.TestRunList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Adds no keys of its own: listing test runs takes just the paging options of the base.
JSONAPI_RECORD_OUT_OF_LINE(TestRunListOptions, "zve.TestRunListOptions", JSONAPI_BASE(ListOptions));

// The attributes are left out when empty. The two relations have no omitempty, which fits Create:
// it refuses options in which either is null.
JSONAPI_RECORD_OUT_OF_LINE(TestRunCreateOptions, "zve.TestRunCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,test-runs"),
    JSONAPI_FIELD(Filters, .jsonapi = "attr,filters,omitempty"),
    JSONAPI_FIELD(TestDirectory, .jsonapi = "attr,test-directory,omitempty"),
    JSONAPI_FIELD(Verbose, .jsonapi = "attr,verbose,omitempty"),
    JSONAPI_FIELD(Parallelism, .jsonapi = "attr,parallelism,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables,omitempty"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"));

}  // namespace zve
