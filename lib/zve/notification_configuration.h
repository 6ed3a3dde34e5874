// Notification configurations: the destinations (a generic receiver, a chat
// service, e-mail addresses and users) to which the service reports run,
// assessment and workspace events of a workspace or a team, and the
// NotificationConfigurations service.
//
// Example (a team's configurations):
//   zve::NotificationConfigurationListOptions o;
//   o.SubscribableChoice = std::make_shared<zve::NotificationConfigurationSubscribableChoice>();
//   o.SubscribableChoice->Team = std::make_shared<zve::Team>();     // only says "a team"
//   auto list = client->NotificationConfigurations->List(ctx, "team-1", &o);
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Where a configuration delivers; "generic", "slack" and "microsoft-teams"
// need a URL, other values pass through.
struct NotificationDestinationType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(NotificationDestinationType);

// An event that triggers a notification; Create and Update accept only the
// service's twelve event names ("run:created", "assessment:drifted", ...).
struct NotificationTriggerType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(NotificationTriggerType);

// One delivery of a notification as the receiver answered it.
struct DeliveryResponse {
  std::string Body = {};
  std::string Code = {};
  std::map<std::string, std::vector<std::string>> Headers = {};
  moment::Time SentAt = {};  // with the offset the service sent
  std::string Successful = {};
  std::string URL = {};
};
JSONAPI_DECLARE(DeliveryResponse);

// What a configuration belongs to: the field of the related resource's type
// is set.
struct NotificationConfigurationSubscribableChoice {
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(NotificationConfigurationSubscribableChoice);

// Resource type "notification-configurations". Token is a secret the
// service signs its deliveries with. Subscribable is the workspace-only
// form of the subscribable: the service fills it from SubscribableChoice
// when that holds a workspace (never after Verify).
struct NotificationConfiguration {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::vector<DeliveryResponse> DeliveryResponses = {};
  NotificationDestinationType DestinationType = {};
  bool Enabled = false;
  std::string Name = {};
  std::string Token = {};
  std::vector<std::string> Triggers = {};
  moment::Time UpdatedAt = {};
  std::string URL = {};
  std::vector<std::string> EmailAddresses = {};
  std::shared_ptr<zve::Workspace> Subscribable = {};
  std::shared_ptr<NotificationConfigurationSubscribableChoice> SubscribableChoice = {};
  std::vector<std::shared_ptr<User>> EmailUsers = {};
};
JSONAPI_DECLARE(NotificationConfiguration);

struct NotificationConfigurationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<NotificationConfiguration>> Items = {};
};
JSONAPI_DECLARE(NotificationConfigurationList);

// SubscribableChoice only says whether the list is a team's (its Team
// set) or a workspace's; it is no query parameter.
struct NotificationConfigurationListOptions : zve::ListOptions {
  std::shared_ptr<NotificationConfigurationSubscribableChoice> SubscribableChoice = {};
};
JSONAPI_DECLARE(NotificationConfigurationListOptions);

// DestinationType, Enabled and Name are sent even when absent (and checked
// by Create); Create replaces SubscribableChoice by the subscribable it
// was given.
struct NotificationConfigurationCreateOptions {
  std::string Type = {};
  std::optional<NotificationDestinationType> DestinationType = {};
  std::optional<bool> Enabled = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Token = {};
  std::vector<NotificationTriggerType> Triggers = {};
  std::optional<std::string> URL = {};
  std::vector<std::string> EmailAddresses = {};
  std::vector<std::shared_ptr<User>> EmailUsers = {};
  std::shared_ptr<NotificationConfigurationSubscribableChoice> SubscribableChoice = {};
};
JSONAPI_DECLARE(NotificationConfigurationCreateOptions);

// Every field is left out when absent or empty.
struct NotificationConfigurationUpdateOptions {
  std::string Type = {};
  std::optional<bool> Enabled = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Token = {};
  std::vector<NotificationTriggerType> Triggers = {};
  std::optional<std::string> URL = {};
  std::vector<std::string> EmailAddresses = {};
  std::vector<std::shared_ptr<User>> EmailUsers = {};
};
JSONAPI_DECLARE(NotificationConfigurationUpdateOptions);

// A configuration is addressed by its ID ("invalid value for notification
// configuration ID"); Create and List by its subscribable's ID, which goes
// under "teams/" when the options' choice holds a team ("invalid value for
// team ID") and under "workspaces/" otherwise ("invalid value for workspace
// ID"). The ID argument always names the subscribable, never the record
// inside the choice.
class NotificationConfigurations {
 public:
  virtual ~NotificationConfigurations() = default;
  // Sends a copy of options whose choice holds only the subscribable.
  // Failures before sending, in order: the subscribable ID; "destination
  // type is required"; "enabled is required"; "name is required" (absent or
  // empty); "invalid value for notification trigger"; "url is required"
  // (generic, slack and microsoft-teams destinations without a URL).
  virtual errors::Result<NotificationConfiguration> Create(const context::Context& ctx,
                                                           const std::string& subscribableID,
                                                           NotificationConfigurationCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& notificationConfigurationID) = 0;
  // options may be null. Options without a choice are given one, a
  // workspace with subscribableID, which the caller then sees.
  virtual errors::Result<NotificationConfigurationList> List(const context::Context& ctx,
                                                             const std::string& subscribableID,
                                                             NotificationConfigurationListOptions* options) = 0;
  virtual errors::Result<NotificationConfiguration> Read(const context::Context& ctx,
                                                         const std::string& notificationConfigurationID) = 0;
  // Failures before sending, after the ID: "name is required" (Name given
  // but empty); "invalid value for notification trigger".
  virtual errors::Result<NotificationConfiguration> Update(const context::Context& ctx,
                                                           const std::string& notificationConfigurationID,
                                                           NotificationConfigurationUpdateOptions options) = 0;
  // Asks the service to send a test notification; POST without a body.
  virtual errors::Result<NotificationConfiguration> Verify(const context::Context& ctx,
                                                           const std::string& notificationConfigurationID) = 0;
};

std::unique_ptr<zve::NotificationConfigurations> newNotificationConfigurations(const Client& c);

}  // namespace zve
