/*
 * Runs the manifest checks on real files in a temporary directory and on manifests built in
 * memory. Diagnostics are reduced to pairs of summary and detail, so an expected list fixes the
 * wording, the number and the order of the messages together. The schema cases start from
 * deployments that are valid, spoil one thing at a time and need no disk. The file system cases
 * lay out files at the paths that the same builder gives its deployments, which is why the
 * directories s and t recur. The last test goes from a JSON file through loading, schema and disk.
 */
#include "internal/migrate/manifest/manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace manifest {
namespace {

// The two texts of a diagnostic by value, with equality so that whole vectors can be compared.
// Severity is not carried over, so comparing these says nothing about it.
struct Diag {
  std::string summary, detail;
  friend bool operator==(const Diag&, const Diag&) = default;
};
// GoogleTest finds this by argument-dependent lookup and prints both texts when a comparison
// fails, instead of the raw bytes of the object.
std::ostream& operator<<(std::ostream& o, const Diag& d) { return o << "{" << d.summary << " | " << d.detail << "}"; }

// Keeps the order of the diagnostics, on which the expected lists depend.
std::vector<Diag> texts(const diagnostics::Diagnostics& diags) {
  std::vector<Diag> out;
  for (const auto& d : diags) {
    out.push_back({d->Summary(), d->Detail()});
  }
  return out;
}

// Gives every test a new directory of its own, so files left by one test cannot satisfy or upset
// another.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvmanifest-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so it needs the writable buffer of tmpl, and
    // dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Parent directories are made on the way, so "src/main.zv" also creates src. An existing file is
  // truncated, which lets a test rewrite one name with new content. The stream is a temporary, so
  // the file is closed before the path is returned.
  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir_;
};

TEST_F(Files, LoadGivesOneDiagnosticPerFailure) {
  // A deployment that Load accepts, spliced into the cases whose subject is something else.
  const std::string deployment = R"({"name": "a", "inputs": [], "state": {"zvstate": "s", "zvstackstate": "t"}})";
  struct {
    const char* name;
    std::string content;
    std::string summary;  // empty: loads
  } cases[] = {
      {"null before a deployment", R"({"version": 1, "deployments": [null, )" + deployment + "]}", ""},
      {"empty list", R"({"version": 1, "deployments": []})", "Empty migrate manifest"},
      {"only null", R"({"version": 1, "deployments": [null]})", "Empty migrate manifest"},
      {"null deployments", R"({"version": 1, "deployments": null})", "Empty migrate manifest"},
      {"no deployments key", R"({"version": 1})", "Empty migrate manifest"},
      {"missing version", R"({"deployments": [)" + deployment + "]}", "Unsupported migrate manifest version"},
      {"version 2", R"({"version": 2, "deployments": [)" + deployment + "]}", "Unsupported migrate manifest version"},
      {"version as text", R"({"version": "1"})", "Failed to parse migrate manifest"},
      {"version 1.0", R"({"version": 1.0})", "Failed to parse migrate manifest"},
      {"empty file", "", "Failed to parse migrate manifest"},
      {"two objects", R"({"version": 1} {"version": 1})", "Failed to parse migrate manifest"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "Failed to parse migrate manifest"},
      {"folded key and ignored key", R"({"Version": 1, "comment": "x", "deployments": [)" + deployment + "]}", ""},
  };
  for (const auto& c : cases) {
    auto path = write("m.json", c.content);
    auto [m, diags] = Load(path);
    if (c.summary.empty()) {
      EXPECT_TRUE(diags.empty()) << c.name;
      ASSERT_TRUE(m) << c.name;
      // Each case that loads holds one real deployment, so a count of 1 also shows that the null
      // entry in front of it was dropped.
      EXPECT_EQ(m->Deployments.size(), 1u) << c.name;
      continue;
    }
    EXPECT_FALSE(m) << c.name;
    // Asserted, not just expected, because the next line reads element 0 and an empty list has
    // none.
    ASSERT_EQ(diags.size(), 1u) << c.name;
    EXPECT_EQ(texts(diags)[0].summary, c.summary) << c.name;
  }
  // A missing version key is read as 0, so the message speaks of version 0 and not of an absent
  // key.
  auto path = write("m.json", R"({"deployments": [)" + deployment + "]}");
  EXPECT_EQ(texts(Load(path).second)[0].detail,
            "Migrate manifest \"" + path + "\" has version 0, but only version 1 is supported.");
  EXPECT_EQ(texts(Load(dir_ + "/missing.json").second)[0].summary, "Failed to read migrate manifest");

  // An empty workspace_id loads as no value, not as an empty string. This deployment also lacks
  // inputs and state, to which Load does not object.
  write("w.json", R"({"version": 1, "deployments": [{"name": "a", "workspace_id": ""}]})");
  EXPECT_FALSE(Load(dir_ + "/w.json").first->Deployments[0]->WorkspaceID.has_value());
}

// Builds a deployment that passes the schema checks on its own: Inputs is set to an empty list,
// which is not the same as unset, and both state paths are filled in. For the name "a" they are
// s/a and t/a, where the file system tests put their files.
std::shared_ptr<client::MigrateManifestDeployment> dep(std::string name, std::optional<std::string> ws = std::nullopt) {
  auto d = std::make_shared<client::MigrateManifestDeployment>();
  d->Name = std::move(name);
  d->WorkspaceID = std::move(ws);
  d->Inputs = std::vector<std::shared_ptr<client::MigrateManifestInput>>{};
  // The paths are built from d->Name because the parameter was moved from above and no longer
  // holds the name.
  d->State = std::make_shared<client::MigrateManifestState>(client::MigrateManifestState{"s/" + d->Name, "t/" + d->Name});
  return d;
}

// Needs a deployment whose Inputs is already set, as dep leaves it, since the optional is
// dereferenced unchecked.
void addInput(client::MigrateManifestDeployment& d, std::string key, bool sensitive = false) {
  d.Inputs->push_back(std::make_shared<client::MigrateManifestInput>(
      client::MigrateManifestInput{std::move(key), "v", false, sensitive, ""}));
}

// Creates OIDC on the first call, so a deployment never passed here has none at all. Later calls
// append, repeats included.
void addProvider(client::MigrateManifestDeployment& d, std::string family, std::string tag, std::string audience) {
  if (!d.OIDC) d.OIDC = std::make_shared<client::MigrateManifestOIDC>();
  d.OIDC->Providers.push_back(std::make_shared<client::MigrateManifestOIDCProvider>(
      client::MigrateManifestOIDCProvider{std::move(family), std::move(tag), std::move(audience)}));
}

// m owns the manifest while ValidateSchema works on the raw pointer. The default directories only
// have to be non-empty; no such directories are made for these tests.
std::vector<Diag> schema(const std::vector<std::shared_ptr<client::MigrateManifestDeployment>>& ds,
                         std::string src = "src", std::string stacks = "stacks") {
  auto m = client::NewMigrateManifest(std::move(src), std::move(stacks), ds);
  return texts(ValidateSchema(m.get()));
}

TEST(ValidateSchema, ShapeInOrder) {
  auto bare = std::make_shared<client::MigrateManifestDeployment>();
  // One bare deployment breaks the shape rules together, and no fault hides the next: the two
  // manifest paths come first, then name, inputs and state. With no name set, the messages quote
  // an empty string.
  EXPECT_EQ(schema({bare}, "", ""),
            (std::vector<Diag>{
                {"Missing source configuration", "The migrate manifest must set `source_configuration`."},
                {"Missing stacks configuration", "The migrate manifest must set `stacks_configuration`."},
                {"Missing deployment name", "Each deployment in the migrate manifest must set `name`."},
                {"Missing deployment inputs", "Deployment \"\" must set `inputs`."},
                {"Missing deployment state paths",
                 "Deployment \"\" must set both `state.zvstate` and `state.zvstackstate`."},
            }));
  EXPECT_TRUE(texts(ValidateSchema(nullptr)).empty());
}

TEST(ValidateSchema, IdentitiesAndInputKeys) {
  // The third deployment repeats both the name "a" and the workspace "w1", yet only the name is
  // reported. The next case uses the name "c" to reach the workspace check.
  EXPECT_EQ(schema({dep("a", "w1"), dep("b", "w2"), dep("a", "w1")}),
            (std::vector<Diag>{{"Duplicate deployment name", "Migrate manifest deployment \"a\" was declared more than once."}}));
  EXPECT_EQ(schema({dep("a", "w1"), dep("b", "w2"), dep("c", "w1")}),
            (std::vector<Diag>{{"Duplicate workspace ID",
                                "Workspace ID \"w1\" was assigned to more than one deployment in the migrate manifest."}}));
  auto u1 = dep("");
  auto u2 = dep("");
  // One state object with both paths set serves both deployments, so the state check adds nothing,
  // and sharing the same paths is not reported either.
  u1->State = u2->State = std::make_shared<client::MigrateManifestState>(client::MigrateManifestState{"s", "t"});
  EXPECT_EQ(schema({u1, u2}).size(), 2u);  // each missing its name, never a duplicate

  // Three equal keys give two diagnostics, one for each repeat after the first. The null entry at
  // the end is passed over without a message.
  auto d = dep("a");
  addInput(*d, "k");
  addInput(*d, "k");
  addInput(*d, "k");
  d->Inputs->push_back(nullptr);
  EXPECT_EQ(schema({d}), (std::vector<Diag>(2, {"Duplicate deployment input key",
                                                "Deployment \"a\" declares the input key \"k\" more than once."})));
}

TEST(ValidateSchema, ConsistencyAcrossDeployments) {
  const std::string mismatch =
      " does not appear to be used in all deployments. Please ensure that all deployments have a consistent set of "
      "inputs.";
  auto a = dep("a");
  auto b = dep("b");
  addInput(*a, "region");
  EXPECT_EQ(schema({a, b}),
            (std::vector<Diag>{{"Mismatched deployment input schema",
                                "The input key \"region\" (sensitive=false)" + mismatch}}));
  // The sensitive flag is part of what is compared. Region with false in a and region with true in
  // b count as two entries, each absent from the other deployment, so two messages come out, false
  // before true.
  addInput(*b, "region", true);
  EXPECT_EQ(schema({a, b}),
            (std::vector<Diag>{
                {"Mismatched deployment input schema", "The input key \"region\" (sensitive=false)" + mismatch},
                {"Mismatched deployment input schema", "The input key \"region\" (sensitive=true)" + mismatch},
            }));
  EXPECT_TRUE(schema({a}).empty());  // one deployment is never compared

  auto c = dep("c");
  auto e = dep("e");
  // The provider example is declared twice in c. That gives one duplicate message, and then one
  // mismatch, not two, against e, which has no OIDC. The duplicate is reported before the
  // mismatches.
  addProvider(*c, "aws", "prod", "");
  addProvider(*c, "example", "", "aud");
  addProvider(*c, "example", "", "aud");
  // The label prints the family aws as AWS but leaves example as written, and names whichever of
  // tag and audience is set.
  EXPECT_EQ(schema({c, e}),
            (std::vector<Diag>{
                {"Duplicate deployment OIDC provider",
                 "Deployment \"c\" declares the dynamic provider credential configuration example (audience \"aud\") "
                 "more than once."},
                {"Mismatched deployment OIDC configuration",
                 "The dynamic provider credential configuration AWS (tag \"prod\") is not used by all deployments. "
                 "Zorvath Stacks declares identity tokens once for the whole stack, so every deployment must use the "
                 "same set of dynamic provider credentials."},
                {"Mismatched deployment OIDC configuration",
                 "The dynamic provider credential configuration example (audience \"aud\") is not used by all "
                 "deployments. Zorvath Stacks declares identity tokens once for the whole stack, so every deployment "
                 "must use the same set of dynamic provider credentials."},
            }));
}

// A complete state file except for its version. The empty outputs and resources must stay, since
// the state checks ask for these members by kind and not by content.
const char* kState = R"({"version": 4, "zorvath_version": "%s", "serial": 1, "lineage": "l", "outputs": {}, "resources": []})";

// Swaps the two characters of the marker for the version by text search; no printf formatting
// takes place.
std::string state(const std::string& version) {
  std::string s = kState;
  return s.replace(s.find("%s"), 2, version);
}

TEST_F(Files, FilesystemChecks) {
  // The source directory needs an entry, or it would be reported as empty. The stacks directory
  // below is left empty without complaint.
  write("src/main.zv", "x");
  std::filesystem::create_directories(dir_ + "/stacks");
  write("s/a", state("1.13.9"));
  write("s/b", state("1.13.9"));
  write("s/c", state("1.13.10"));
  // Only the directory t is made. The files t/a, t/b and t/c do not exist, and no diagnostic is
  // expected for them.
  std::filesystem::create_directories(dir_ + "/t");
  auto m = client::NewMigrateManifest("src", "stacks", {dep("a"), dep("b"), dep("c")});
  auto [diags, version] = ValidateFilesystem(*m, dir_);
  // Versions are listed in text order, not version order: 1.13.10 precedes 1.13.9 because "1"
  // sorts before "9". Deployments with the same version share a line.
  EXPECT_EQ(texts(diags),
            (std::vector<Diag>{{"Inconsistent Zorvath versions across deployments",
                                "All state files must use the same zorvath_version for migration to stacks. Found "
                                "multiple versions:\n  - Version 1.13.10: c\n  - Version 1.13.9: a, b\n\nPlease ensure "
                                "all workspaces use the same Zorvath version before migrating."}}));
  EXPECT_EQ(version, "");

  write("s/c", state("1.13.9"));
  auto [ok, shared] = ValidateFilesystem(*m, dir_);
  // The text after << is evaluated only when the expectation fails, and then the list has an
  // element 0 to print.
  EXPECT_TRUE(ok.empty()) << texts(ok)[0];
  EXPECT_EQ(shared, "1.13.9");

  write("s/c", "[]");  // one passing version, one failing file: no version
  auto [bad, none] = ValidateFilesystem(*m, dir_);
  ASSERT_EQ(bad.size(), 1u);
  // An array is valid JSON but a state must be an object, so the file counts as badly formed, not
  // as unreadable.
  EXPECT_EQ(texts(bad)[0].summary, "Invalid zvstate file format");
  EXPECT_EQ(none, "");
}

TEST_F(Files, DirectoriesBeforeStateFiles) {
  write("src/main.zv", "x");
  write("notdir", "x");
  std::filesystem::create_directories(dir_ + "/t");
  auto d = dep("a");
  // The missing parent directory is reported twice over: once as a directory that cannot be read,
  // and once through the state file inside it. Together with notdir, which is a file, that makes
  // three diagnostics.
  d->State->ZVState = "missing/a.zvstate";
  auto m = client::NewMigrateManifest("src", "notdir", {d});
  auto got = texts(ValidateFilesystem(*m, dir_).first);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (Diag{"Invalid expected directory", "Expected \"" + dir_ + "/notdir\" to be a directory."}));
  EXPECT_EQ(got[1].summary, "Unreadable expected directory");
  EXPECT_EQ(got[2].summary, "Unreadable zvstate file");
  EXPECT_TRUE(got[2].detail.starts_with("Deployment \"a\" could not access zvstate file \"" + dir_ + "/missing/a.zvstate\": "));

  ::mkfifo((dir_ + "/t/fifo").c_str(), 0600);
  std::filesystem::create_directories(dir_ + "/s");
  d->State->ZVState = "t/fifo";  // would block if opened
  // The same directory may serve as source and stacks, which leaves the FIFO as the only thing to
  // report.
  auto same = client::NewMigrateManifest("src", "src", {d});
  auto fifo = texts(ValidateFilesystem(*same, dir_).first);
  ASSERT_EQ(fifo.size(), 1u);
  EXPECT_EQ(fifo[0], (Diag{"Invalid zvstate path", "Deployment \"a\" expected zvstate path \"" + dir_ + "/t/fifo\" to be a file."}));

  std::filesystem::create_directories(dir_ + "/empty");
  auto empty = client::NewMigrateManifest("empty", "empty", {d});
  auto e = texts(ValidateFilesystem(*empty, dir_).first);
  // Only the first diagnostic is compared, because d still points to the FIFO and may add its own
  // after it.
  ASSERT_GE(e.size(), 1u);
  EXPECT_EQ(e[0], (Diag{"Empty source configuration",
                        "Expected source configuration directory \"" + dir_ + "/empty\" to be non-empty."}));
}

TEST_F(Files, LoadAndValidateFromTheManifestDirectory) {
  write("src/main.zv", "x");
  std::filesystem::create_directories(dir_ + "/stacks");
  std::filesystem::create_directories(dir_ + "/zvstackstates");
  write("zvstates/a.zvstate", state("1.13.0"));
  std::string path = write("migrate-manifest.json", R"({"version": 1, "source_configuration": "./src",
      "stacks_configuration": "./stacks", "deployments": [{"name": "a", "inputs": [],
      "state": {"zvstate": "./zvstates/a.zvstate", "zvstackstate": "./zvstackstates/a.zvstackstate"}}]})");
  auto res = LoadAndValidate(path);
  EXPECT_TRUE(res.Diags.empty()) << texts(res.Diags)[0];
  EXPECT_EQ(res.BaseDir, dir_);
  EXPECT_EQ(res.StateVersion, "1.13.0");
  ASSERT_TRUE(res.Manifest);

  // Lacks only source_configuration, so Load accepts it and the schema check then drops the
  // manifest. The state file s does not exist either; that no message mentions it shows that the
  // disk is not checked after a schema error.
  write("bad.json", R"({"version": 1, "stacks_configuration": "./stacks", "deployments": [{"name": "a", "inputs": [],
      "state": {"zvstate": "s", "zvstackstate": "t"}}]})");
  EXPECT_TRUE(Load(dir_ + "/bad.json").first);
  auto bad = LoadAndValidate(dir_ + "/bad.json");
  EXPECT_FALSE(bad.Manifest);
  EXPECT_EQ(texts(bad.Diags), (std::vector<Diag>{{"Missing source configuration",
                                                  "The migrate manifest must set `source_configuration`."}}));

  // The working directory belongs to the whole process, so it is put back before the expectations
  // run. LoadAndValidate has finished with the disk by then. A bare file name has no directory
  // part, hence the base ".".
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto rel = LoadAndValidate("migrate-manifest.json");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(rel.BaseDir, ".");
  EXPECT_TRUE(rel.Diags.empty());
}

}  // namespace
}  // namespace manifest
