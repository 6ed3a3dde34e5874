// The configuration commands in process: the choice of the directory an
// upload packs, a working directory that goes away under the body, and the
// wait for an upload URL that never comes, on the fake clock.
#include "commands/configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "commands/harness_test_util.h"
#include "internal/client/client_mock_test_util.h"
#include "lib/zve/zve_test_util.h"

namespace {

using ::testing::StrictMock;

TEST(ChooseUploadDirectory, ThePartAboveTheStacksDirectoryIsUploaded) {
  struct row {
    std::string workingDirectory, stackDirectory;
    std::string upload;
    bool notice;
  };
  const std::vector<row> rows = {
      {"/r/stacks/prod", "stacks/prod/", "/r", true},
      {"/r/stacks/prod", "stacks/prod", "/r", true},
      {"/r/stacks/prod/", "./stacks//prod", "/r", true},
      // From the repository itself: nothing above to take.
      {"/r", "stacks/prod", "/r", false},
      // A directory right under the root named like the stack's: the
      // working directory itself, as a relative path.
      {"/prod", "prod", ".", true},
      {"/r/x", "  ", "/r/x", false},
      {"/r/x", "", "/r/x", false},
      // Only whole path elements match.
      {"/r/xstacks/prod", "stacks/prod", "/r/xstacks/prod", false},
      {"/r/stacks/prod", " stacks/prod\n", "/r", true},
  };
  for (const auto& r : rows) {
    auto got = commands::chooseUploadDirectory(r.workingDirectory, r.stackDirectory);
    EXPECT_EQ(got.directory, r.upload) << r.workingDirectory << " / " << r.stackDirectory;
    EXPECT_EQ(got.notice, r.notice) << r.workingDirectory << " / " << r.stackDirectory;
  }
}

struct ran {
  int code = -1;
  std::string out, err;
};

// The command key run on a Meta of its own over client, in the -chdir
// directory chdir.
ran runCommand(const std::shared_ptr<client::Client>& c, const std::string& chdir,
               commands::CommandResult (commands::Meta::*factory)(), std::vector<std::string> args) {
  auto out = std::make_shared<commands::testutil::Messages>();
  auto err = std::make_shared<commands::testutil::Messages>();
  auto parsed = commands::InitFlags({"-no-color", "-chdir=" + chdir});
  auto meta = commands::NewMeta(context::Context::Background(), {}, out, err, std::move(parsed.Flags));
  meta->ZVEClient = c;
  meta->CommandContext = commands::NewExecutionContext(context::Context::Background(), c, "", "", "");
  auto cmd = ((*meta).*factory)();
  EXPECT_TRUE(cmd.ok());
  ran r;
  r.code = (*cmd)->Run(std::move(args));
  r.out = out->joined();
  r.err = err->joined();
  return r;
}

TEST(ConfigurationUpload, AWorkingDirectoryRemovedUnderTheBodyEndsItBeforeTheService) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zvupload-gone-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  auto c = std::make_shared<StrictMock<client::testutil::MockClient>>();  // no service call
  // Asked once the body runs in the directory: the directory goes, and the
  // local validation is skipped.
  EXPECT_CALL(*c, IsMocked()).WillOnce([&dir] {
    fs::remove_all(dir);
    return true;
  });
  ran r = runCommand(c, dir.string(), &commands::Meta::ConfigurationUpload, {"-stack-id", "st-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Uploading stack configuration...\n");
  EXPECT_EQ(r.err, "Failed to get current working directory: getwd: no such file or directory\n");
  EXPECT_EQ(fs::current_path(), before);
}

// The service client over the fake service on the fake clock, taken for a
// mock so that the upload skips the engine's validation.
class mockedZVEClient : public client::ZVEClient {
 public:
  using client::ZVEClient::ZVEClient;
  bool IsMocked() const override { return true; }
};

class UploadURLTimeout : public zve::testutil::UploadServiceTest {};

TEST_F(UploadURLTimeout, AfterFifteenSecondsTheUploadFailsAndTheConfigurationStays) {
  svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-1", "prj", "org"));
  svc->AddResource("organizations/org/stacks", fakezve::StackResource({.id = "st-1", .name = "web", .project = "prj-1"}));
  answer("POST /api/v2/stacks/st-1/stack-configurations",
         fakezve::Document(fakezve::ConfigurationResource("stc-1", "pending", 4, "st-1"), 201));
  answer("GET /api/v2/stack-configurations/stc-1/upload-url",
         httpserver::JSON(R"({"data":{"source-upload-url":null}})"));
  wd.Write("main.zvcomponent.vexl", "");
  auto c = std::make_shared<mockedZVEClient>(zc, "zv.example", "T");

  ran r;
  runAdvancing([&] { r = runCommand(c, wd.Path().string(), &commands::Meta::ConfigurationUpload, {"-stack-id", "st-1"}); },
               std::chrono::milliseconds(500));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "Uploading stack configuration...\n"
            "Configuration for Stack (id: 'st-1') failed to be uploaded\n\n");
  EXPECT_EQ(r.err,
            "Error: error retrieving upload URL for stack configuration \"stc-1\": timeout waiting for upload URL for "
            "stack configuration \"stc-1\"\n");
  // A poll at every 2 s up to 14 s, then the wait to 15 s.
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-configurations/stc-1/upload-url").size(), 7u);
  for (const auto& req : svc->Requests()) EXPECT_NE(req.method, "DELETE") << req.path;
  EXPECT_TRUE(foreign->Requests().empty());
}

}  // namespace
