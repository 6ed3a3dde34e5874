/*
 * Implements the services for stack deployments, deployment groups and their summaries, runs,
 * steps, diagnostics and states. Each method builds one request with op: a verb and a path format,
 * then the identifiers, checks, options or extra query, and last a send that decodes a record,
 * returns only an error, or hands over the raw body. The services keep no state between calls,
 * only a reference to the client. The factories after the classes are how other files obtain them,
 * and the codec descriptions for this header's tagged records close the file.
 */
#include "lib/zve/deployments.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

namespace {

class stackDeployments : public zve::StackDeployments {
 public:
  explicit stackDeployments(const Client& c) : client(c) {}
  errors::Result<StackDeploymentList> List(const context::Context& ctx, const std::string& stackID,
                                           const StackDeploymentListOptions* options) override {
    // A fixed error, made once. The group services below pass a format instead, so that their
    // message can include the rejected identifier.
    static const errors::Error badStackID = errors::New("invalid value for stack ID");
    return op(client, ctx, "GET", "stacks/%s/stack-deployments")
        .id(stackID, badStackID)
        .options(options)
        .send<StackDeploymentList>();
  }
  // Not owned. Here and in the classes below, the client must outlive the service.
  const Client& client;
};

class stackDeploymentGroups : public zve::StackDeploymentGroups {
 public:
  explicit stackDeploymentGroups(const Client& c) : client(c) {}
  errors::Result<StackDeploymentGroupList> List(const context::Context& ctx, const std::string& configID,
                                                const StackDeploymentGroupListOptions* options) override {
    // Stands in for null options, so the request gets an options object either way. It lives until
    // the method returns, which is after the request was sent.
    const StackDeploymentGroupListOptions none;
    return op(client, ctx, "GET", "stack-configurations/%s/stack-deployment-groups")
        .id(configID, "invalid stack configuration ID: %s")
        .options(options != nullptr ? options : &none)
        .send<StackDeploymentGroupList>();
  }
  errors::Result<StackDeploymentGroup> ReadByName(const context::Context& ctx, const std::string& configID,
                                                  const std::string& name) override {
    // The path has two "%s", so the order of the id calls matters: the configuration first, then
    // the group name.
    return op(client, ctx, "GET", "stack-configurations/%s/stack-deployment-groups/%s")
        .id(configID, "invalid stack configuration id: %s")
        .id(name, "invalid stack deployment group name: %s")
        .send<StackDeploymentGroup>();
  }
  errors::Result<StackDeploymentGroup> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-deployment-groups/%s")
        .id(id, "invalid stack deployment group ID: %s")
        .send<StackDeploymentGroup>();
  }
  errors::Error ApproveAllPlans(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "POST", "stack-deployment-groups/%s/approve-all-plans")
        .id(id, "invalid stack deployment group ID: %s")
        .send();
  }
  // Joins the deployment names into a single query value and posts it. The names travel in the
  // query; no options document is attached to the request.
  errors::Error Rerun(const context::Context& ctx, const std::string& id,
                      const StackDeploymentGroupRerunOptions* options) override {
    static const errors::Error noDeployments = errors::New("no deployments specified for rerun");
    DeploymentQueryParams params;
    if (options != nullptr) {
      for (const std::string& d : options->Deployments) {
        // The separator goes in front of a name once something has been collected: "a" and "b"
        // give "a,b", and a single "a" stays "a".
        if (!params.Deployments.empty()) params.Deployments += ",";
        params.Deployments += d;
      }
    }
    url::Values query;
    // With null or empty options this value is empty; the check below turns that case into an
    // error.
    query.Set("deployments", params.Deployments);
    return op(client, ctx, "POST", "stack-deployment-groups/%s/rerun")
        .id(id, "invalid stack deployment group ID: %s")
        .check([&] {
          // The null test comes first, so options is not dereferenced when it is null. The whole
          // "or" is the condition of the conditional operator, and an empty Error means the check
          // passed.
          return options == nullptr || options->Deployments.empty() ? noDeployments : errors::Error();
        })
        .extra(std::move(query))
        .send();
  }
  const Client& client;
};

class stackDeploymentGroupSummaries : public zve::StackDeploymentGroupSummaries {
 public:
  explicit stackDeploymentGroupSummaries(const Client& c) : client(c) {}
  errors::Result<StackDeploymentGroupSummaryList> List(const context::Context& ctx, const std::string& configID,
                                                       const StackDeploymentGroupSummaryListOptions* options) override {
    // Replaces null options, as in the group list above.
    const StackDeploymentGroupSummaryListOptions none;
    return op(client, ctx, "GET", "stack-configurations/%s/stack-deployment-group-summaries")
        .id(configID, "invalid stack configuration ID: %s")
        .options(options != nullptr ? options : &none)
        .send<StackDeploymentGroupSummaryList>();
  }
  const Client& client;
};

class stackDeploymentRuns : public zve::StackDeploymentRuns {
 public:
  explicit stackDeploymentRuns(const Client& c) : client(c) {}
  errors::Result<StackDeploymentRunList> List(const context::Context& ctx, const std::string& groupID,
                                              const StackDeploymentRunListOptions* options) override {
    // From here on, paths are filled with segment, which takes no error argument, where the group
    // services use id with a message of their own.
    return op(client, ctx, "GET", "stack-deployment-groups/%s/stack-deployment-runs")
        .segment(groupID)
        .options(options)
        .send<StackDeploymentRunList>();
  }
  errors::Result<StackDeploymentRun> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-deployment-runs/%s").segment(id).send<StackDeploymentRun>();
  }
  errors::Result<StackDeploymentRun> ReadWithOptions(const context::Context& ctx, const std::string& id,
                                                     const StackDeploymentRunReadOptions* options) override {
    // Looks at the include values before they are used in the request. The one accepted value is
    // "stack-deployment-group", and the first other value ends the loop: with
    // "stack-deployment-group" and "x" the error reads "invalid include option: x".
    return op(client, ctx, "GET", "stack-deployment-runs/%s")
        .check([&]() -> errors::Error {
          // Null options are valid and mean that no include is asked for. The lambda names its
          // return type because it returns both nullptr, for no error, and an Error.
          if (options == nullptr) return nullptr;
          for (const SDRIncludeOpt& inc : options->Include) {
            if (inc.value != "stack-deployment-group") return text::Errorf("invalid include option: %s", inc.value);
          }
          return nullptr;
        })
        .segment(id)
        .options(options)
        .send<StackDeploymentRun>();
  }
  // Approves the plans of this one run; the method of the same name in the group service works on
  // a whole group.
  errors::Error ApproveAllPlans(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "POST", "stack-deployment-runs/%s/approve-all-plans").segment(id).send();
  }
  errors::Error Cancel(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "POST", "stack-deployment-runs/%s/cancel").segment(id).send();
  }
  const Client& client;
};

class stackDeploymentSteps : public zve::StackDeploymentSteps {
 public:
  explicit stackDeploymentSteps(const Client& c) : client(c) {}
  errors::Result<StackDeploymentStepList> List(const context::Context& ctx, const std::string& runID,
                                               const StackDeploymentStepsListOptions* options) override {
    return op(client, ctx, "GET", "stack-deployment-runs/%s/stack-deployment-steps")
        .segment(runID)
        .options(options)
        .send<StackDeploymentStepList>();
  }
  errors::Result<StackDeploymentStep> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-deployment-steps/%s").segment(id).send<StackDeploymentStep>();
  }
  errors::Error Advance(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "POST", "stack-deployment-steps/%s/advance").segment(id).send();
  }
  // Takes no options, so a caller cannot ask for a particular page of diagnostics.
  errors::Result<StackDiagnosticsList> Diagnostics(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-deployment-steps/%s/stack-diagnostics")
        .segment(id)
        .send<StackDiagnosticsList>();
  }
  errors::Result<Body> Artifacts(const context::Context& ctx, const std::string& id,
                                 const std::string& name) override {
    url::Values query;
    // The artifact name is sent as a query parameter, not as part of the path; the path has room
    // for the step ID only.
    query.Set("name", name);
    // sendRaw skips the decoding and passes the body on, so an artifact need not be a JSON:API
    // document.
    return op(client, ctx, "GET", "stack-deployment-steps/%s/artifacts").segment(id).extra(std::move(query)).sendRaw();
  }
  const Client& client;
};

class stackDiagnostics : public zve::StackDiagnostics {
 public:
  explicit stackDiagnostics(const Client& c) : client(c) {}
  errors::Result<StackDiagnostic> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-diagnostics/%s").segment(id).send<StackDiagnostic>();
  }
  errors::Error Acknowledge(const context::Context& ctx, const std::string& id) override {
    // The answer is read as a diagnostic and dropped.
    auto got = op(client, ctx, "POST", "stack-diagnostics/%s/acknowledge").segment(id).send<StackDiagnostic>();
    // Because the answer is decoded, an answer that cannot be read as a diagnostic is reported as
    // an error too, not only a failed request.
    return got.ok() ? errors::Error() : got.error();
  }
  const Client& client;
};

class stackStates : public zve::StackStates {
 public:
  explicit stackStates(const Client& c) : client(c) {}
  errors::Result<StackStateList> List(const context::Context& ctx, const std::string& stackID,
                                      const StackStateListOptions* options) override {
    return op(client, ctx, "GET", "stacks/%s/stack-states").segment(stackID).options(options).send<StackStateList>();
  }
  errors::Result<StackState> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-states/%s").segment(id).send<StackState>();
  }
  errors::Result<Body> Description(const context::Context& ctx, const std::string& id) override {
    // Passed on undecoded, like a step's artifacts.
    return op(client, ctx, "GET", "stack-states/%s/description").segment(id).sendRaw();
  }
  const Client& client;
};

}  // namespace

// The classes live in the unnamed namespace, so other files can create them only through these
// functions. Each result refers to c and must not be used after the client is gone.
std::unique_ptr<zve::StackDeployments> newStackDeployments(const Client& c) {
  return std::make_unique<stackDeployments>(c);
}
std::unique_ptr<zve::StackDeploymentGroups> newStackDeploymentGroups(const Client& c) {
  return std::make_unique<stackDeploymentGroups>(c);
}
std::unique_ptr<zve::StackDeploymentGroupSummaries> newStackDeploymentGroupSummaries(const Client& c) {
  return std::make_unique<stackDeploymentGroupSummaries>(c);
}
std::unique_ptr<zve::StackDeploymentRuns> newStackDeploymentRuns(const Client& c) {
  return std::make_unique<stackDeploymentRuns>(c);
}
std::unique_ptr<zve::StackDeploymentSteps> newStackDeploymentSteps(const Client& c) {
  return std::make_unique<stackDeploymentSteps>(c);
}
std::unique_ptr<zve::StackDiagnostics> newStackDiagnostics(const Client& c) {
  return std::make_unique<stackDiagnostics>(c);
}
std::unique_ptr<zve::StackStates> newStackStates(const Client& c) { return std::make_unique<stackStates>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(StackDeployment, "zve.StackDeployment", JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployments"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Stack, .jsonapi = "relation,stack"),
    JSONAPI_FIELD(LatestDeploymentRun, .jsonapi = "relation,latest-deployment-run"));

// Rerun does not encode this record; it sets the "deployments" key itself. A change of the key
// must be made in both places.
JSONAPI_RECORD_OUT_OF_LINE(DeploymentQueryParams, "zve.DeploymentQueryParams", JSONAPI_FIELD(Deployments, .url = "deployments"));

// The field and attribute names differ in one case: PreDeployingPendingOperator is read from
// "pending-operator".
JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentGroupStatusCounts, "zve.StackDeploymentGroupStatusCounts",
    JSONAPI_FIELD(Pending, .jsonapi = "attr,pending"),
    JSONAPI_FIELD(PreDeploying, .jsonapi = "attr,pre-deploying"),
    JSONAPI_FIELD(PreDeployingPendingOperator, .jsonapi = "attr,pending-operator"),
    JSONAPI_FIELD(AcquiringLock, .jsonapi = "attr,acquiring-lock"),
    JSONAPI_FIELD(Deploying, .jsonapi = "attr,deploying"),
    JSONAPI_FIELD(Succeeded, .jsonapi = "attr,succeeded"), JSONAPI_FIELD(Failed, .jsonapi = "attr,failed"),
    JSONAPI_FIELD(Abandoned, .jsonapi = "attr,abandoned"));

// The counts are an attribute nested in the summary, while the group is a relation to a resource
// of its own.
JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentGroupSummary, "zve.StackDeploymentGroupSummary",
    JSONAPI_FIELD(ID, .jsonapi = "primary,stack-deployment-group-summaries"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusCounts, .jsonapi = "attr,status-counts"),
    JSONAPI_FIELD(StackDeploymentGroup, .jsonapi = "relation,stack-deployment-group"));

JSONAPI_TEXT_OUT_OF_LINE(SDRIncludeOpt);

// JSONAPI_BASE brings in the fields of ListOptions, so paging and include end up in the same
// query. With omitempty, an empty Include adds no parameter.
JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentRunListOptions, "zve.StackDeploymentRunListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(StackDeploymentRunReadOptions, "zve.StackDeploymentRunReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Deployment is a plain text attribute here, unlike the stack and the run, which are relations.
// Links comes from the resource's "links" member, not from its attributes.
JSONAPI_RECORD_OUT_OF_LINE(StackState, "zve.StackState", JSONAPI_FIELD(ID, .jsonapi = "primary,stack-states"),
    JSONAPI_FIELD(Generation, .jsonapi = "attr,generation"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(Deployment, .jsonapi = "attr,deployment"),
    JSONAPI_FIELD(Components, .jsonapi = "attr,components"),
    JSONAPI_FIELD(IsCurrent, .jsonapi = "attr,is-current"),
    JSONAPI_FIELD(ResourceInstanceCount, .jsonapi = "attr,resource-instance-count"),
    JSONAPI_FIELD(Stack, .jsonapi = "relation,stack"),
    JSONAPI_FIELD(StackDeploymentRun, .jsonapi = "relation,stack-deployment-run"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

}  // namespace zve
