/*
 * Runs a Program on the slave end of a pseudo-terminal while the test types at the master end. The
 * program has its own thread, and its output goes to a recordingWriter, which is also how the two
 * threads keep in step: a test waits for a frame, types, then joins the thread and looks at the
 * result, the writes and the terminal settings. The tests at the end need no pseudo-terminal and
 * call Run or Frame directly.
 */
#include "platform/tui/tui.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tui {
namespace {

// Records every write; a test waits for the write it expects instead of
// sleeping. FailFrom makes every write from that one on fail.
class recordingWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    // The number of this write, counted from 1. With FailFrom(3) and two writes recorded, 2 + 1 >=
    // 3 fails this one; failed writes are recorded too, so the count goes on.
    if (failFrom_ && writes_.size() + 1 >= *failFrom_) {
      writes_.emplace_back("<failed>");
      cv_.notify_all();
      return {0, errors::New("the call has ended")};
    }
    writes_.emplace_back(data);
    cv_.notify_all();
    return {data.size(), {}};
  }
  // Waits until some write holds text; false after a generous bound, so a
  // broken program fails the test instead of hanging it.
  bool WaitFor(std::string_view text) {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate is checked before the first wait, so a write made earlier is found as well.
    // The text must lie within a single write, which holds for a frame because the program writes
    // it whole.
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& w : writes_) {
        if (w.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  // Returns a copy, since the program's thread may add writes while the caller reads.
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> lock(mu_);
    return writes_;
  }
  void FailFrom(size_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    failFrom_ = n;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> writes_;
  std::optional<size_t> failFrom_;
};

// Shows the keys it got; "q" quits, "n" changes nothing, "x" throws, and
// Init may hand out a command.
class keysModel : public Model {
 public:
  Cmd init;
  Cmd Init() override { return init; }
  Cmd Update(const Msg& msg) override {
    auto key = std::any_cast<KeyMsg>(&msg);
    // Messages other than keys, such as a WindowSizeMsg, leave the model as it is.
    if (key == nullptr) return nullptr;
    if (key->Text == "q") return Quit();
    if (key->Text == "x") throw std::runtime_error("boom");
    if (key->Text != "n") seen += "[" + key->Text + "]";
    return nullptr;
  }
  std::string View() override { return "keys: " + seen + "\nend"; }
  std::string seen;
};

// Compares field by field, because comparing the raw memory would also take in any padding. Line
// speeds are not compared.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The program keeps references to members of this fixture, so its thread must be joined before
// they go.
class ProgramOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    // No size is given, so Linux reports 0 by 0 and the program sends itself no WindowSizeMsg. The
    // tests that count or list writes rely on this, since a resize forces a redraw.
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &saved_), 0);
  }
  void TearDown() override {
    // Joins before slave_ is closed, because the program reads from it until it ends. After finish
    // the thread is no longer joinable, and joining it twice would throw.
    if (runner_.joinable()) runner_.join();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }

  void start(Options opts = {}) {
    // opts is captured by value, since start returns while the thread still needs it.
    runner_ = std::thread([this, opts] {
      Program p(model_, out_, slave_, ctx_, opts);
      result_ = p.Run();
    });
  }
  errors::Error finish() {
    runner_.join();
    // Read after the join, so the thread's write to result_ is complete and Run has already
    // restored the terminal.
    return result_;
  }
  void type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  termios current() {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }

  int master_ = -1, slave_ = -1;
  termios saved_{};
  keysModel model_;
  std::shared_ptr<recordingWriter> out_ = std::make_shared<recordingWriter>();
  context::WithCancelResult cancel_ = context::WithCancel(context::Context::Background());
  // Copied from cancel_, which must therefore be declared first.
  context::Context ctx_ = cancel_.ctx;
  std::thread runner_;
  errors::Error result_;
};

TEST_F(ProgramOnPty, RawWhileRunningAndTheSavedSettingsBackAfterQuit) {
  start({.AltScreen = true});
  ASSERT_TRUE(out_->WaitFor("keys: "));
  // Run enters raw mode before it writes anything, so a visible frame means the settings are in
  // place.
  termios raw = current();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  type("q");
  EXPECT_TRUE(finish().ok());
  EXPECT_TRUE(sameSettings(current(), saved_));

  auto writes = out_->Writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes.front(), "\x1b[?1049h\x1b[?25l");  // alternate screen, cursor hidden
  EXPECT_EQ(writes[1], "\x1b[Hkeys: \x1b[K\r\nend\x1b[K\x1b[J");
  EXPECT_EQ(writes.back(), "\x1b[?25h\x1b[?1049l");
}

TEST_F(ProgramOnPty, KeysArriveInOrderAndAnUnchangedFrameIsNotWritten) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  type("<n\x1b[D");
  // With ISIG off the terminal raises no signal for this byte, so it reaches the model as a key.
  type("\x03");
  ASSERT_TRUE(out_->WaitFor("[ctrl+c]"));
  type("q");
  EXPECT_TRUE(finish().ok());
  std::vector<std::string> frames;
  for (const auto& w : out_->Writes()) {
    // Skips the three bytes of cursor home and stops at the first clear, which leaves the view's
    // first line: in "\x1b[Hkeys: \x1b[K" the clear is at 9, and 9 - 3 = 6 characters give "keys:
    // ".
    if (w.starts_with("\x1b[H")) frames.push_back(w.substr(3, w.find("\x1b[K") - 3));
  }
  // One frame per change: "n" changed nothing, so no frame came for it.
  EXPECT_EQ(frames, (std::vector<std::string>{"keys: ", "keys: [<]", "keys: [<][left]", "keys: [<][left][ctrl+c]"}));
  EXPECT_EQ(out_->Writes().front(), "\x1b[?25l");  // no alternate screen unless asked
}

TEST_F(ProgramOnPty, TheEndOfTheContextEndsItAndStopsWaitingCommands) {
  model_.init = [](const context::Context& done) -> Msg {
    // done is not ctx_ but a context of the session, cancelled in its destructor before the tasks
    // are joined. Without that cancel the join, and so finish, would hang.
    done.Wait();  // a command that waits until the program ends
    return {};
  };
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  cancel_.cancel();
  EXPECT_EQ(finish().Text(), "context canceled");
  EXPECT_TRUE(sameSettings(current(), saved_));
}

TEST_F(ProgramOnPty, AnExceptionOutOfTheModelEndsItWithAnError) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  type("x");
  EXPECT_EQ(finish().Text(), "program stopped by an exception: boom");
  EXPECT_TRUE(sameSettings(current(), saved_));
  // The session's destructor writes the leave sequence on this path too, so the cursor is shown
  // again.
  EXPECT_EQ(out_->Writes().back(), LeaveSequence({}));
}

TEST_F(ProgramOnPty, AnExceptionOutOfACommandEndsItWithAnError) {
  // Thrown on the command's own thread, where it is caught and queued for the loop; leaving the
  // thread uncaught, it would terminate the process.
  model_.init = [](const context::Context&) -> Msg { throw std::runtime_error("fetch broke"); };
  start();
  EXPECT_EQ(finish().Text(), "program stopped by an exception: fetch broke");
  EXPECT_TRUE(sameSettings(current(), saved_));
}

TEST_F(ProgramOnPty, AQuitFromTheFirstCommandEndsIt) {
  model_.init = Quit();
  start();
  EXPECT_TRUE(finish().ok());
  EXPECT_TRUE(sameSettings(current(), saved_));
}

TEST_F(ProgramOnPty, AWriterThatFailsMidRunEndsIt) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  // Write 1 is the enter sequence and write 2 the first frame, so the frame with "[a]" is the
  // first to fail.
  out_->FailFrom(3);
  type("a");
  EXPECT_EQ(finish().Text(), "error writing output: the call has ended");
  EXPECT_TRUE(sameSettings(current(), saved_));
}

TEST_F(ProgramOnPty, RandomBytesAreKeysLikeAnyOther) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  std::string noise;
  for (int i = 0; i < 512; ++i) {
    // 73 is odd, so 256 steps in a row give each byte value once and 512 give it twice. q and x
    // are left out because they would end the run. The last byte is 0xC2, the start of a two-byte
    // character, so the arrow typed next follows an unfinished one.
    char c = static_cast<char>((i * 73 + 11) % 256);
    if (c != 'q' && c != 'x') noise += c;
  }
  type(noise);
  type("\x1b[Ced");
  ASSERT_TRUE(out_->WaitFor("[right][e][d]"));
  type("q");
  EXPECT_TRUE(finish().ok());
}

TEST_F(ProgramOnPty, AClosedTerminalEndsItWithAReadError) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  ::close(master_);
  // Keeps TearDown from closing the number again, which may by then belong to another descriptor.
  master_ = -1;
  // Checks the prefix alone: a hang-up can show as an end of input or as a failed read, and the
  // rest of the text differs.
  EXPECT_EQ(finish().Text().rfind("error reading input: ", 0), 0u) << result_.Text();
}

TEST_F(ProgramOnPty, OneProgramAtATime) {
  start();
  ASSERT_TRUE(out_->WaitFor("keys: "));
  keysModel other;
  Program second(other, std::make_shared<recordingWriter>(), slave_, context::Context::Background());
  // Run tries the lock without waiting, so it returns at once and leaves the first program's
  // terminal untouched.
  EXPECT_EQ(second.Run().Text(), "could not set up the terminal: another program is using it");
  type("q");
  EXPECT_TRUE(finish().ok());
}

TEST(Program, InputThatIsNotATerminalFails) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  keysModel m;
  auto out = std::make_shared<recordingWriter>();
  Program p(m, out, fds[0], context::Context::Background());
  EXPECT_EQ(p.Run().Text(), "could not set up the terminal: standard input is not a terminal");
  // Raw mode is refused before a session exists, so neither the enter nor the leave sequence is
  // written.
  EXPECT_TRUE(out->Writes().empty());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Frame, LinesEndWithAClearAndJoinWithCarriageReturns) {
  EXPECT_EQ(Frame(""), "\x1b[H\x1b[K\x1b[J");
  EXPECT_EQ(Frame("a\nb"), "\x1b[Ha\x1b[K\r\nb\x1b[K\x1b[J");
  // A trailing newline starts one more, empty line, which gets its own clear.
  EXPECT_EQ(Frame("a\n"), "\x1b[Ha\x1b[K\r\n\x1b[K\x1b[J");
}

}  // namespace
}  // namespace tui
