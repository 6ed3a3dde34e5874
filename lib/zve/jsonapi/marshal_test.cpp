/*
 * Checks the request documents that the encoder writes, by comparing exact JSON text or fragments
 * of it. The local record types each declare annotations for certain rules: omitted and null
 * attributes, identifiers, relationships, nested records, cycles and hooks. Most checks go through
 * write(), which encodes into its own buffer and turns a failure into text starting with "error:
 * ", so one string comparison covers both outcomes. Included resources are dropped on that path,
 * so the test that counts them calls Marshal directly.
 */
#include <gtest/gtest.h>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/records_test_util.h"

namespace {

using namespace jsonapi::testutil;

// A request options record shaped like the service's.
struct StackCreateOptions {
  std::string Type;
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::string> Note;
  std::optional<std::vector<std::string>> Labels;
  std::vector<std::string> Tags;
  moment::Time StartAt;
  moment::Time EndAt;
  moment::Time SeenAt;
  std::optional<moment::Time> DueAt;
  jsonapi::NullableAttr<std::string> Duration;
  jsonapi::NullableAttr<moment::Time> DestroyAt;
  std::string Markup;
  std::shared_ptr<jsonapi::testutil::Project> Project;
  std::shared_ptr<jsonapi::testutil::Workspace> Workspace;
  std::shared_ptr<jsonapi::testutil::Target> Target;
  std::vector<std::shared_ptr<jsonapi::testutil::Project>> Projects;
};
// The fields differ in their options on purpose. Description and Note have the same C++ type, but
// just Description has omitempty, so an unset Note is written as null and an unset Description is
// left out. Type is the primary field and stays empty in these tests, which is why their documents
// carry no "id".
JSONAPI_RECORD(StackCreateOptions, "zve.StackCreateOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(Note, .jsonapi = "attr,note"),
               JSONAPI_FIELD(Labels, .jsonapi = "attr,labels,omitempty"),
               JSONAPI_FIELD(Tags, .jsonapi = "attr,tags,omitempty"),
               JSONAPI_FIELD(StartAt, .jsonapi = "attr,start-at,iso8601"),
               JSONAPI_FIELD(EndAt, .jsonapi = "attr,end-at,rfc3339"),
               JSONAPI_FIELD(SeenAt, .jsonapi = "attr,seen-at"),
               JSONAPI_FIELD(DueAt, .jsonapi = "attr,due-at,iso8601,omitempty"),
               JSONAPI_FIELD(Duration, .jsonapi = "attr,duration,omitempty"),
               JSONAPI_FIELD(DestroyAt, .jsonapi = "attr,destroy-at,iso8601,omitempty"),
               JSONAPI_FIELD(Markup, .jsonapi = "attr,markup,omitempty"),
               JSONAPI_FIELD(Project, .jsonapi = "relation,project"),
               JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace,omitempty"),
               JSONAPI_FIELD(Target, .jsonapi = "polyrelation,target"),
               JSONAPI_FIELD(Projects, .jsonapi = "relation,projects,omitempty"));

struct IntID {
  int64_t ID = 0;
};
JSONAPI_RECORD(IntID, "zve.IntID", JSONAPI_FIELD(ID, .jsonapi = "primary,things"));

struct FloatID {
  double ID = 0;
};
JSONAPI_RECORD(FloatID, "zve.FloatID", JSONAPI_FIELD(ID, .jsonapi = "primary,things"));

struct BadKind {
  std::string Name;
};
// "meta" is not a known annotation kind, so encoding this record has to fail.
JSONAPI_RECORD(BadKind, "zve.BadKind", JSONAPI_FIELD(Name, .jsonapi = "meta,name"));

// A record that can reach itself.
struct Node {
  std::string ID;
  std::shared_ptr<Node> Next;
};
JSONAPI_RECORD(Node, "zve.Node", JSONAPI_FIELD(ID, .jsonapi = "primary,nodes"),
               JSONAPI_FIELD(Next, .jsonapi = "relation,next"));

// Covers nested attribute records held by reference in a list, by value in a list, and directly by
// value. There is no primary field, so the resource type stays empty.
struct Nested {
  std::vector<std::shared_ptr<VCSRepo>> Repos;
  VCSRepo Repo;
  std::vector<Component> Components;
  Component Main;
};
JSONAPI_RECORD(Nested, "zve.Nested", JSONAPI_FIELD(Repos, .jsonapi = "attr,repos,omitempty"),
               JSONAPI_FIELD(Repo, .jsonapi = "attr,repo"), JSONAPI_FIELD(Components, .jsonapi = "attr,components"),
               JSONAPI_FIELD(Main, .jsonapi = "attr,main"));

// Supplies links and meta through member functions instead of annotated fields. It has no hook for
// relationship links, so its relationships can gain meta only.
struct Hooked {
  std::string ID;
  std::shared_ptr<jsonapi::testutil::Project> Project;
  jsonapi::Links links;
  std::optional<jsonapi::Links> JSONAPILinks() const { return links; }
  std::optional<jsonapi::Meta> JSONAPIMeta() const { return jsonapi::Meta{{"m", json::Value(1)}}; }
  std::optional<jsonapi::Meta> JSONAPIRelationshipMeta(const std::string& key) const {
    return jsonapi::Meta{{"of", json::Value(key)}};
  }
};
JSONAPI_RECORD(Hooked, "zve.Hooked", JSONAPI_FIELD(ID, .jsonapi = "primary,hooked"),
               JSONAPI_FIELD(Project, .jsonapi = "relation,project"));

// Takes a record or a list by reference, so a null model cannot be passed through it.
template <class T>
std::string write(const T& v) {
  io::Buffer out;
  auto err = jsonapi::MarshalPayloadWithoutIncluded(out, &v);
  if (!err.ok()) return "error: " + err.Text();
  return out.str();
}

TEST(Marshal, CreateOptionsByteForByte) {
  StackCreateOptions o;
  o.Name = "a<b>&c";
  // A set optional counts as present even when its content is empty, so "description" and "labels"
  // are written despite omitempty. The plain empty list Tags is left out.
  o.Description = "";
  o.Labels = std::vector<std::string>{};
  // Attributes come out in key order, not in field order, and <, > and & are escaped. The zero
  // times are missing although their annotations have no omitempty.
  EXPECT_EQ(write(o),
            R"({"data":{"type":"stacks","attributes":{"description":"","labels":[],"name":"a\u003cb\u003e\u0026c",)"
            R"("note":null},"relationships":{"project":{"data":null}}}})"
            "\n");
}

TEST(Marshal, Attributes) {
  StackCreateOptions o;
  // The offset is 7200 seconds, so 12:30:45.25 local time is written as 10:30:45Z, without the
  // fraction. EndAt shows that rfc3339 gives the same text as iso8601.
  o.StartAt = moment::Time::Date(2024, 5, 1, 12, 30, 45, 250000000, 7200);
  o.EndAt = o.StartAt;
  o.SeenAt = moment::Time::Unix(-1, 500000000);  // -0.5 s: the fraction is dropped downward
  // A present but zero time: omitempty drops it, so "due-at" must not appear below.
  o.DueAt = moment::Time();
  // Explicit null has to survive omitempty, as "duration":null.
  o.Duration.SetNull();
  o.DestroyAt.Set(moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0));
  o.Note = "n";
  auto w = write(o);
  EXPECT_EQ(w,
            R"({"data":{"type":"stacks","attributes":{"destroy-at":"2025-01-01T00:00:00Z","duration":null,)"
            R"("end-at":"2024-05-01T10:30:45Z","name":"","note":"n","seen-at":-1,"start-at":"2024-05-01T10:30:45Z"},)"
            R"("relationships":{"project":{"data":null}}}})"
            "\n");

  StackCreateOptions p;
  // Set, so no longer unspecified, but the held text is empty and omitempty applies to it.
  p.Duration.Set("");  // the empty text under omitempty
  p.DueAt.reset();
  EXPECT_EQ(write(p).find("duration"), std::string::npos);
}

TEST(Marshal, IdentifiersAndKinds) {
  IntID i{42};
  // The integer identifier is written as JSON text, "42". The record has no attributes, so that
  // member is missing altogether.
  EXPECT_EQ(write(i), "{\"data\":{\"type\":\"things\",\"id\":\"42\"}}\n");
  FloatID f{1.5};
  EXPECT_EQ(write(f), "error: id should be either string, int(8,16,32,64) or uint(8,16,32,64)");
  BadKind b;
  EXPECT_EQ(write(b), "error: Bad jsonapi struct tag format");
}

TEST(Marshal, RelationsAreShallow) {
  StackCreateOptions o;
  // This project has an id, so its name "named" must not show up in the relationship. The records
  // below have no id and are written with their attributes instead.
  o.Project = std::make_shared<Project>(Project{"prj-1", "named"});
  o.Workspace = std::make_shared<Workspace>(Workspace{"", "w1"});
  o.Projects = {std::make_shared<Project>(Project{"", "x"}), std::make_shared<Project>(Project{"", "y"})};
  auto w = write(o);
  EXPECT_EQ(w,
            R"({"data":{"type":"stacks","attributes":{"name":"","note":null},"relationships":{)"
            R"("project":{"data":{"type":"projects","id":"prj-1"}},)"
            R"("projects":{"data":[{"type":"projects","attributes":{"name":"x"}},{"type":"projects","attributes":{"name":"y"}}]},)"
            R"("workspace":{"data":{"type":"workspaces","attributes":{"name":"w1"}}}}}})"
            "\n");

  // With included resources: the first of two without ids stays.
  auto payload = jsonapi::Marshal(&o);
  ASSERT_TRUE(payload.ok());
  // A single record gives a OnePayload; the cast gives access to its included list.
  auto* one = dynamic_cast<jsonapi::OnePayload*>(payload->get());
  ASSERT_NE(one, nullptr);
  // Four related records give three keys: "projects,prj-1", "projects," and "workspaces,". The
  // projects "x" and "y" share the second key.
  EXPECT_EQ(one->Included.size(), 3u);

  // A null element in a to-many relationship fails the whole document, unlike a null element in a
  // top-level list.
  o.Projects.push_back(nullptr);
  EXPECT_EQ(write(o), "error: slice of struct pointers cannot contain nil");
}

TEST(Marshal, PolymorphicRelations) {
  StackCreateOptions o;
  o.Target = std::make_shared<Target>();
  EXPECT_EQ(write(o).find("target"), std::string::npos);  // no qualifying member: left out
  o.Target->Project = std::make_shared<Project>(Project{"prj-2", ""});
  // The relationship takes its type from the chosen member's record, here "projects", and not from
  // the choice record around it.
  EXPECT_NE(write(o).find(R"("target":{"data":{"type":"projects","id":"prj-2"}})"), std::string::npos);
  o.Target = nullptr;
  // An absent polymorphic relationship is left out even without omitempty, whereas an absent plain
  // relation such as "project" is written as null.
  EXPECT_EQ(write(o).find("target"), std::string::npos);
}

TEST(Marshal, ListDocuments) {
  std::vector<std::shared_ptr<Project>> none;
  // An empty list is still a list document, with [] and not null.
  EXPECT_EQ(write(none), "{\"data\":[]}\n");
  std::vector<std::shared_ptr<Project>> two{std::make_shared<Project>(Project{"a", "A"}), nullptr};
  // The null element keeps its place in the list as a null entry.
  EXPECT_EQ(write(two), R"({"data":[{"type":"projects","id":"a","attributes":{"name":"A"}},null]})" "\n");
  const Project* absent = nullptr;
  io::Buffer out;
  // Called directly because write() needs an object to refer to. The record type is known here,
  // but there is no value to encode.
  EXPECT_EQ(jsonapi::MarshalPayloadWithoutIncluded(out, absent).Text(),
            "models should be a struct pointer or slice of struct pointers");
  int number = 3;
  EXPECT_EQ(write(number), "error: models should be a struct pointer or slice of struct pointers");
  // This buffer was used just for the null model above; the failure must come before any write to
  // it.
  EXPECT_EQ(out.writes(), 0u);
}

TEST(Marshal, NestedAttributes) {
  Nested n;
  n.Repo = VCSRepo{"a/b", ""};
  n.Components = {Component{"c", ""}};
  n.Main = Component{"m", "./m"};
  // The empty "repos" list is dropped by omitempty. Empty branch and source texts are missing from
  // the nested objects, while "type" is written even though it is empty.
  EXPECT_EQ(write(n),
            R"({"data":{"type":"","attributes":{"components":[{"name":"c"}],"main":{"name":"m","source":"./m"},)"
            R"("repo":{"identifier":"a/b"}}}})"
            "\n");
  n.Repos = {std::make_shared<VCSRepo>(VCSRepo{"x", "y"}), nullptr};
  // The outer message names the attribute and wraps the cause. The valid first element does not
  // save the list.
  EXPECT_EQ(write(n), "error: failed to marshal slice of nested attribute \"repos\": slice of struct pointers cannot contain nil");
  n.Repos.pop_back();
  EXPECT_NE(write(n).find(R"("repos":[{"branch":"y","identifier":"x"}])"), std::string::npos);
}

TEST(Marshal, CyclesAreRefused) {
  auto a = std::make_shared<Node>(Node{"a", nullptr});
  auto b = std::make_shared<Node>(Node{"b", a});
  a->Next = b;
  // The path is a, then b, and b leads back to a, which is still being built. The message names
  // the relationship where the cycle closes.
  EXPECT_EQ(write(*a), "error: jsonapi: cyclic record reference at \"next\"");
  a->Next = nullptr;  // break the cycle so the records are freed
}

TEST(Marshal, Hooks) {
  Hooked h;
  h.ID = "h";
  h.links = {{"self", json::Value("/h")}, {"more", jsonapi::Link{"/m", {}}}};
  // The project is absent, so its relationship has no "meta" although the hook returns one. A link
  // may be plain text or an object with "href".
  EXPECT_EQ(write(h),
            R"({"data":{"type":"hooked","id":"h","relationships":{"project":{"data":null}},)"
            R"("links":{"more":{"href":"/m"},"self":"/h"},"meta":{"m":1}}})"
            "\n");
  h.Project = std::make_shared<Project>(Project{"p", ""});
  // With a related record present, the hook's meta is written, and its value shows that the hook
  // received the relationship's name.
  EXPECT_NE(write(h).find(R"("project":{"data":{"type":"projects","id":"p"},"meta":{"of":"project"}})"),
            std::string::npos);
  // A number is neither text nor a link object, so the validation in the encoder refuses the
  // document and names the entry.
  h.links = {{"bad", json::Value(3)}};
  EXPECT_EQ(write(h), "error: The bad member of the links object was not a string or link object");
}

// A writer that always fails.
struct failingWriter : io::Writer {
  io::WriteResult Write(std::string_view) override { return {0, errors::New("disk full")}; }
};

TEST(Marshal, SinkErrorsComeBackUnchanged) {
  failingWriter w;
  Project p{"a", ""};
  // Encoding succeeds here, so the error can come only from the writer, and its text must arrive
  // without a prefix.
  EXPECT_EQ(jsonapi::MarshalPayloadWithoutIncluded(w, &p).Text(), "disk full");
}

}  // namespace
