// Records for the codec's tests, fuzz target and benchmark, shaped like the
// service's: a stack and its latest configuration naming each other, a
// polymorphic relation, a nested-record list, nullable text and time, an
// optional flag and a text type of its own. Not for other callers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"

namespace jsonapi::testutil {

// A distinct C++ type with Text's constructors. The attribute decoder tests only for the string
// kind on a plain text field, so Stack::Status is filled through setString like any std::string.
struct StackStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(StackStatus);

struct Project {
  std::string ID;
  std::string Name;
};
JSONAPI_RECORD(Project, "zve.Project", JSONAPI_FIELD(ID, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

struct Workspace {
  std::string ID;
  std::string Name;
};
JSONAPI_RECORD(Workspace, "zve.Workspace", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// The choice record of the polymorphic "target" relation.
struct Target {
  // The member names repeat the type names, so the types are spelled with their full namespace; a
  // bare Workspace would change its meaning inside the struct.
  std::shared_ptr<jsonapi::testutil::Workspace> Workspace;
  std::shared_ptr<jsonapi::testutil::Project> Project;
};
// The members carry no annotation. The decoder picks one of them by the type of the related
// resource and leaves the other null.
JSONAPI_RECORD(Target, "zve.Target", JSONAPI_FIELD(Workspace), JSONAPI_FIELD(Project));

// A nested attribute record.
struct VCSRepo {
  std::string Identifier;
  std::string Branch;
};
JSONAPI_RECORD(VCSRepo, "zve.VCSRepo", JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"),
               JSONAPI_FIELD(Branch, .jsonapi = "attr,branch,omitempty"));

// A record with plain JSON keys only.
struct Component {
  std::string Name;
  std::string Source;
};
// The decoder in unmarshal.cpp fills only fields with a jsonapi annotation, so {"name":"a"} in a
// Stack's "components" list yields an element whose Name and Source are not filled.
JSONAPI_RECORD(Component, "zve.Component", JSONAPI_FIELD(Name, .json = "name"),
               JSONAPI_FIELD(Source, .json = "source,omitempty"));

// Stack and StackConfiguration refer to each other. shared_ptr accepts an incomplete type as a
// member's target, so this declaration is enough for Stack.
struct StackConfiguration;

struct Stack {
  std::string ID;
  std::string Name;
  StackStatus Status;
  std::optional<std::string> Description;
  std::optional<bool> SpeculativeEnabled;
  int Count = 0;
  moment::Time CreatedAt;
  moment::Time UpdatedAt;
  // No format option in its annotation, so it travels as a number of Unix seconds, while CreatedAt
  // and UpdatedAt are texts.
  moment::Time SeenAt;
  std::optional<moment::Time> DeletedAt;
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration;
  jsonapi::NullableAttr<moment::Time> AutoDestroyAt;
  std::vector<std::string> Labels;
  std::vector<VCSRepo> Repos;
  std::vector<Component> Components;
  json::Value Extra;
  std::shared_ptr<jsonapi::testutil::Project> Project;
  // Ownership runs both ways. A test that links a Stack and a StackConfiguration to each other by
  // hand must reset one side, or neither is freed.
  std::shared_ptr<StackConfiguration> LatestStackConfiguration;
  std::vector<std::shared_ptr<StackConfiguration>> Configurations;
  std::shared_ptr<jsonapi::testutil::Target> Target;
  jsonapi::Links Links;
};

struct StackConfiguration {
  std::string ID;
  int SequenceNumber = 0;
  std::string Status;
  std::shared_ptr<jsonapi::testutil::Stack> Stack;
};

// The decoder walks the fields in order, so with ID first a resource whose type is not "stacks" is
// refused before any attribute is stored.
JSONAPI_RECORD(Stack, "zve.Stack",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name", .json = "name"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(SpeculativeEnabled, .jsonapi = "attr,speculative-enabled,omitempty"),
               JSONAPI_FIELD(Count, .jsonapi = "attr,count"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,rfc3339"),
               JSONAPI_FIELD(SeenAt, .jsonapi = "attr,seen-at"),
               JSONAPI_FIELD(DeletedAt, .jsonapi = "attr,deleted-at,iso8601,omitempty"),
               JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
               JSONAPI_FIELD(AutoDestroyAt, .jsonapi = "attr,auto-destroy-at,iso8601,omitempty"),
               JSONAPI_FIELD(Labels, .jsonapi = "attr,labels"),
               JSONAPI_FIELD(Repos, .jsonapi = "attr,repos"),
               JSONAPI_FIELD(Components, .jsonapi = "attr,components"),
               JSONAPI_FIELD(Extra, .jsonapi = "attr,extra"),
               JSONAPI_FIELD(Project, .jsonapi = "relation,project"),
               JSONAPI_FIELD(LatestStackConfiguration, .jsonapi = "relation,latest-stack-configuration"),
               JSONAPI_FIELD(Configurations, .jsonapi = "relation,configurations"),
               JSONAPI_FIELD(Target, .jsonapi = "polyrelation,target"),
               JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

// The "stack" relation closes the cycle with Stack. Decoding a stack whose configuration names it
// again gives an inner Stack with only its ID filled.
JSONAPI_RECORD(StackConfiguration, "zve.StackConfiguration",
               JSONAPI_FIELD(ID, .jsonapi = "primary,stack-configurations"),
               JSONAPI_FIELD(SequenceNumber, .jsonapi = "attr,sequence-number"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(Stack, .jsonapi = "relation,stack"));

}  // namespace jsonapi::testutil
