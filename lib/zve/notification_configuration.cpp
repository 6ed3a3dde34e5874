/*
 * Turns calls on notification configurations into requests and the answers back into records. Each
 * operation builds an Op from a method and a path, adds the ID and, where there are any, a check
 * and the options, and sends it within one expression, so the lambdas may refer to locals. Answers
 * are decoded into private wire structs and then copied by recordOf or withSubscribable into the
 * public record. The wire struct, recordOf and the public description near the end cover the same
 * attributes and have to change together.
 */
#include "lib/zve/notification_configuration.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadConfigurationID = errors::New("invalid value for notification configuration ID");
const errors::Error kDestinationTypeRequired = errors::New("destination type is required");
const errors::Error kEnabledRequired = errors::New("enabled is required");
const errors::Error kBadTrigger = errors::New("invalid value for notification trigger");
const errors::Error kURLRequired = errors::New("url is required");

// Names are matched whole and case-sensitively, so "run:planned" is refused while "run:planning"
// passes. A new event has to be added here, and the array size raised with it, before Create or
// Update lets it through.
constexpr std::array<std::string_view, 12> kTriggers = {
    "run:created",
    "run:planning",
    "run:needs_attention",
    "run:applying",
    "run:completed",
    "run:errored",
    "assessment:drifted",
    "assessment:failed",
    "assessment:check_failure",
    "workspace:auto_destroy_reminder",
    "workspace:auto_destroy_run_results",
    "change_request:created",
};

// Stops at the first unknown name. An empty list passes, so triggers are optional for both
// callers; an empty name inside the list is refused.
errors::Error checkTriggers(const std::vector<NotificationTriggerType>& triggers) {
  for (const auto& t : triggers) {
    if (std::find(kTriggers.begin(), kTriggers.end(), t.String()) == kTriggers.end()) return kBadTrigger;
  }
  return nullptr;
}

// The destinations that deliver to a URL.
bool needsURL(const NotificationDestinationType& t) {
  return t.String() == "generic" || t.String() == "slack" || t.String() == "microsoft-teams";
}

// A missing choice counts as a workspace, and one with both fields set counts as a team. Create
// and List pick the path by this answer.
bool isTeam(const std::shared_ptr<NotificationConfigurationSubscribableChoice>& choice) {
  return choice != nullptr && choice->Team != nullptr;
}

// A choice holding only the team or only the workspace with this ID.
std::shared_ptr<NotificationConfigurationSubscribableChoice> choiceOf(bool team, const std::string& id) {
  auto c = std::make_shared<NotificationConfigurationSubscribableChoice>();
  if (team) {
    c->Team = std::make_shared<Team>(Team{.ID = id});
  } else {
    c->Workspace = std::make_shared<Workspace>(Workspace{.ID = id});
  }
  return c;
}

// The wire shape of a configuration: the codec reads no map of lists, so
// the headers of a delivery response come as JSON values and are converted.
struct deliveryResponseWire {
  std::string Body = {};
  std::string Code = {};
  std::map<std::string, json::Value> Headers = {};
  moment::Time SentAt = {};
  std::string Successful = {};
  std::string URL = {};
};
// sent-at is read as rfc3339, not as iso8601 like the configuration's own times, and keeps the
// offset it came with: 12:00+02:00 keeps 7200 seconds.
JSONAPI_RECORD(deliveryResponseWire, "zve.deliveryResponseWire", JSONAPI_FIELD(Body, .jsonapi = "attr,body"),
               JSONAPI_FIELD(Code, .jsonapi = "attr,code"), JSONAPI_FIELD(Headers, .jsonapi = "attr,headers"),
               JSONAPI_FIELD(SentAt, .jsonapi = "attr,sent-at,rfc3339"),
               JSONAPI_FIELD(Successful, .jsonapi = "attr,successful"), JSONAPI_FIELD(URL, .jsonapi = "attr,url"));

// Has no Subscribable field: "subscribable" is decoded once, as the choice between team and
// workspace, and withSubscribable derives the workspace-only field from it. Triggers are plain
// strings, so a name missing from kTriggers still comes through in an answer.
struct notificationConfigurationWire {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::vector<deliveryResponseWire> DeliveryResponses = {};
  NotificationDestinationType DestinationType = {};
  bool Enabled = false;
  std::string Name = {};
  std::string Token = {};
  std::vector<std::string> Triggers = {};
  moment::Time UpdatedAt = {};
  std::string URL = {};
  std::vector<std::string> EmailAddresses = {};
  std::shared_ptr<NotificationConfigurationSubscribableChoice> SubscribableChoice = {};
  std::vector<std::shared_ptr<User>> EmailUsers = {};
};
JSONAPI_RECORD(notificationConfigurationWire, "zve.notificationConfigurationWire",
               JSONAPI_FIELD(ID, .jsonapi = "primary,notification-configurations"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
               JSONAPI_FIELD(DeliveryResponses, .jsonapi = "attr,delivery-responses"),
               JSONAPI_FIELD(DestinationType, .jsonapi = "attr,destination-type"),
               JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Token, .jsonapi = "attr,token"), JSONAPI_FIELD(Triggers, .jsonapi = "attr,triggers"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
               JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
               JSONAPI_FIELD(EmailAddresses, .jsonapi = "attr,email-addresses"),
               JSONAPI_FIELD(SubscribableChoice, .jsonapi = "polyrelation,subscribable"),
               JSONAPI_FIELD(EmailUsers, .jsonapi = "relation,users"));

struct notificationConfigurationWireList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<notificationConfigurationWire>> Items = {};
};
JSONAPI_RECORD(notificationConfigurationWireList, "zve.notificationConfigurationWireList", JSONAPI_FIELD(Pagination),
               JSONAPI_FIELD(Items));

// A response whose headers are not all lists of texts is left out, as the
// codec leaves out a list element it cannot read.
std::optional<DeliveryResponse> deliveryResponseOf(const deliveryResponseWire& w) {
  DeliveryResponse d{.Body = w.Body, .Code = w.Code, .SentAt = w.SentAt, .Successful = w.Successful, .URL = w.URL};
  for (const auto& [name, values] : w.Headers) {
    if (!values.is_array()) return std::nullopt;
    // Creating the entry before the loop keeps a header whose list is empty: {"A": ["x", "y"],
    // "B": []} gives A with two values and B with none.
    auto& list = d.Headers[name];
    for (const json::Value& v : values.array()) {
      // One bad value drops the whole response, not just its header: {"A": ["x", 1]} gives nullopt
      // although "x" was already added to d.
      if (!v.is_string()) return std::nullopt;
      list.push_back(v.as_string());
    }
  }
  return d;
}

// Copies every wire field except DeliveryResponses, whose element type differs, and leaves
// Subscribable null. A field added to the wire struct but not here would stay at its default
// without any error.
NotificationConfiguration recordOf(const notificationConfigurationWire& w) {
  NotificationConfiguration n{.ID = w.ID,
                              .CreatedAt = w.CreatedAt,
                              .DestinationType = w.DestinationType,
                              .Enabled = w.Enabled,
                              .Name = w.Name,
                              .Token = w.Token,
                              .Triggers = w.Triggers,
                              .UpdatedAt = w.UpdatedAt,
                              .URL = w.URL,
                              .EmailAddresses = w.EmailAddresses,
                              .SubscribableChoice = w.SubscribableChoice,
                              .EmailUsers = w.EmailUsers};
  // The result may hold fewer responses than the answer did, in the same order, so an index here
  // need not match the service's.
  for (const deliveryResponseWire& d : w.DeliveryResponses) {
    if (auto r = deliveryResponseOf(d)) n.DeliveryResponses.push_back(std::move(*r));
  }
  return n;
}

// The record of a wire configuration; one of a workspace also names it in
// Subscribable.
NotificationConfiguration withSubscribable(const notificationConfigurationWire& w) {
  NotificationConfiguration n = recordOf(w);
  if (n.SubscribableChoice != nullptr && n.SubscribableChoice->Workspace != nullptr) {
    // Both fields point at the same Workspace object, so a change made through one shows through
    // the other. For a team Subscribable stays null.
    n.Subscribable = n.SubscribableChoice->Workspace;
  }
  return n;
}

class notificationConfigurations : public zve::NotificationConfigurations {
 public:
  explicit notificationConfigurations(const Client& c) : client(c) {}

  errors::Result<NotificationConfiguration> Create(const context::Context& ctx, const std::string& subscribableID,
                                                   NotificationConfigurationCreateOptions options) override {
    const bool team = isTeam(options.SubscribableChoice);
    // options is a copy, but its choice pointer is shared with the caller. Putting a new object in
    // its place, instead of writing the ID into the old one, leaves the caller's choice as it was.
    // The kind has to be read first, because this line replaces the choice it is read from.
    options.SubscribableChoice = choiceOf(team, subscribableID);
    // The ID is judged before checkCreate, so a bad ID is reported even when the options are wrong
    // as well.
    return bySubscribable(ctx, "POST", team, subscribableID)
        .check([&] { return checkCreate(options); })
        .options(&options)
        .sendAs<notificationConfigurationWire>(withSubscribable);
  }
  errors::Error Delete(const context::Context& ctx, const std::string& notificationConfigurationID) override {
    return op(client, ctx, "DELETE", "notification-configurations/%s")
        .id(notificationConfigurationID, kBadConfigurationID)
        .send();
  }
  errors::Result<NotificationConfigurationList> List(const context::Context& ctx, const std::string& subscribableID,
                                                     NotificationConfigurationListOptions* options) override {
    NotificationConfigurationListOptions fresh;
    // From here on options is not null. The choice stored below goes into the caller's object or,
    // for a null argument, into fresh, which is gone on return.
    if (options == nullptr) options = &fresh;
    // A choice already present is kept even when it names another ID; only its kind matters, since
    // the path takes subscribableID. A choice filled in here stays a workspace's, so options
    // reused for a team need theirs set anew.
    if (options->SubscribableChoice == nullptr) options->SubscribableChoice = choiceOf(false, subscribableID);
    return bySubscribable(ctx, "GET", isTeam(options->SubscribableChoice), subscribableID)
        .options(static_cast<const NotificationConfigurationListOptions*>(options))
        .sendAs<notificationConfigurationWireList>([](const notificationConfigurationWireList& list) {
          return convertList<NotificationConfigurationList>(list, withSubscribable);
        });
  }
  errors::Result<NotificationConfiguration> Read(const context::Context& ctx,
                                                 const std::string& notificationConfigurationID) override {
    return op(client, ctx, "GET", "notification-configurations/%s")
        .id(notificationConfigurationID, kBadConfigurationID)
        .sendAs<notificationConfigurationWire>(withSubscribable);
  }
  errors::Result<NotificationConfiguration> Update(const context::Context& ctx,
                                                   const std::string& notificationConfigurationID,
                                                   NotificationConfigurationUpdateOptions options) override {
    return op(client, ctx, "PATCH", "notification-configurations/%s")
        .id(notificationConfigurationID, kBadConfigurationID)
        .check([&] {
          // An absent name is left out of the request and passes; a name given as "" is refused.
          // These options carry no destination type, so needsURL has nothing to look at here.
          if (options.Name.has_value() && options.Name->empty()) return kNameRequired;
          return checkTriggers(options.Triggers);
        })
        .options(&options)
        .sendAs<notificationConfigurationWire>(withSubscribable);
  }
  errors::Result<NotificationConfiguration> Verify(const context::Context& ctx,
                                                   const std::string& notificationConfigurationID) override {
    // Converts with recordOf, unlike the other operations, so Subscribable stays null even for a
    // workspace, which is then found in SubscribableChoice.
    return op(client, ctx, "POST", "notification-configurations/%s/actions/verify")
        .id(notificationConfigurationID, kBadConfigurationID)
        .sendAs<notificationConfigurationWire>(recordOf);
  }

  // Held by reference, so the client has to outlive the service object.
  const Client& client;

 private:
  // The subscribable's collection: a team's or a workspace's, its ID checked.
  Op bySubscribable(const context::Context& ctx, const char* method, bool team, const std::string& id) {
    // One flag picks both the path and the ID error, so a team's bad ID is not reported as a
    // workspace's. A bad ID does not end the call here; it comes out when the returned Op is sent.
    Op o = op(client, ctx, method,
              team ? "teams/%s/notification-configurations" : "workspaces/%s/notification-configurations");
    o.id(id, team ? kBadTeamID : kBadWorkspaceID);
    return o;
  }
  // The order decides which error a caller with several mistakes sees: with Enabled and Name both
  // absent it is "enabled is required". The first check also guards the dereference of
  // DestinationType in the last one.
  static errors::Error checkCreate(const NotificationConfigurationCreateOptions& o) {
    if (!o.DestinationType.has_value()) return kDestinationTypeRequired;
    if (!o.Enabled.has_value()) return kEnabledRequired;
    // validString gets null for an absent name, so absent and empty names end in the same error.
    if (!validString(o.Name ? &*o.Name : nullptr)) return kNameRequired;
    if (auto err = checkTriggers(o.Triggers); !err.ok()) return err;
    if (needsURL(*o.DestinationType) && !o.URL.has_value()) return kURLRequired;
    return nullptr;
  }
};

}  // namespace

// The way in from other files, since the class above sits in an unnamed namespace; the caller owns
// the result and uses it through the interface.
std::unique_ptr<zve::NotificationConfigurations> newNotificationConfigurations(const Client& c) {
  return std::make_unique<notificationConfigurations>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(NotificationDestinationType);

JSONAPI_TEXT_OUT_OF_LINE(NotificationTriggerType);

JSONAPI_RECORD_OUT_OF_LINE(DeliveryResponse, "zve.DeliveryResponse", JSONAPI_FIELD(Body, .jsonapi = "attr,body"),
    JSONAPI_FIELD(Code, .jsonapi = "attr,code"), JSONAPI_FIELD(Headers, .jsonapi = "attr,headers"),
    JSONAPI_FIELD(SentAt, .jsonapi = "attr,sent-at,rfc3339"),
    JSONAPI_FIELD(Successful, .jsonapi = "attr,successful"), JSONAPI_FIELD(URL, .jsonapi = "attr,url"));

JSONAPI_RECORD_OUT_OF_LINE(NotificationConfigurationSubscribableChoice, "zve.NotificationConfigurationSubscribableChoice",
    JSONAPI_FIELD(Team), JSONAPI_FIELD(Workspace));

// Subscribable and SubscribableChoice share the key "subscribable". The operations above decode
// into notificationConfigurationWire instead, which has only the choice.
JSONAPI_RECORD_OUT_OF_LINE(NotificationConfiguration, "zve.NotificationConfiguration",
    JSONAPI_FIELD(ID, .jsonapi = "primary,notification-configurations"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(DeliveryResponses, .jsonapi = "attr,delivery-responses"),
    JSONAPI_FIELD(DestinationType, .jsonapi = "attr,destination-type"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token"), JSONAPI_FIELD(Triggers, .jsonapi = "attr,triggers"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(EmailAddresses, .jsonapi = "attr,email-addresses"),
    JSONAPI_FIELD(Subscribable, .jsonapi = "relation,subscribable,omitempty"),
    JSONAPI_FIELD(SubscribableChoice, .jsonapi = "polyrelation,subscribable"),
    JSONAPI_FIELD(EmailUsers, .jsonapi = "relation,users"));

JSONAPI_RECORD_OUT_OF_LINE(NotificationConfigurationList, "zve.NotificationConfigurationList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// Only the base's paging fields are described, so SubscribableChoice stays out of the query: a
// team list with PageSize 5 sends page[size]=5 and nothing more.
JSONAPI_RECORD_OUT_OF_LINE(NotificationConfigurationListOptions, "zve.NotificationConfigurationListOptions",
    JSONAPI_BASE(ListOptions));

JSONAPI_RECORD_OUT_OF_LINE(NotificationConfigurationCreateOptions, "zve.NotificationConfigurationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,notification-configurations"),
    JSONAPI_FIELD(DestinationType, .jsonapi = "attr,destination-type"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token,omitempty"),
    JSONAPI_FIELD(Triggers, .jsonapi = "attr,triggers,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(EmailAddresses, .jsonapi = "attr,email-addresses,omitempty"),
    JSONAPI_FIELD(EmailUsers, .jsonapi = "relation,users,omitempty"),
    JSONAPI_FIELD(SubscribableChoice, .jsonapi = "polyrelation,subscribable,omitempty"));

// For an optional, omitempty drops only an absent one: Enabled = false and Token = "" are both
// sent. An empty list is dropped too, so empty Triggers are missing from the request rather than
// sent as [].
JSONAPI_RECORD_OUT_OF_LINE(NotificationConfigurationUpdateOptions, "zve.NotificationConfigurationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,notification-configurations"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token,omitempty"),
    JSONAPI_FIELD(Triggers, .jsonapi = "attr,triggers,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(EmailAddresses, .jsonapi = "attr,email-addresses,omitempty"),
    JSONAPI_FIELD(EmailUsers, .jsonapi = "relation,users,omitempty"));

}  // namespace zve
