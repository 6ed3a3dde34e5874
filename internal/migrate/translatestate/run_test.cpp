/*
 * Exercises the stream merging and the path rewriting without an engine. Events built by change
 * and diagnostic are queued in a fakeStream, collectAppliedChanges drains it, and the tests
 * compare the merged entries and the diagnostics that come back. The merge test goes one step
 * further and compares serialized snapshots, which is where a dependence on arrival order would
 * show.
 */
#include "internal/migrate/translatestate/run.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"
#include "internal/migrate/translatestate/write.h"
#include "platform/text/format.h"

namespace translatestate {
namespace {

namespace stacks = zorvath1::stacks;
using testutil::Summaries;
using Event = stacks::MigrateZorvathState_Event;
using Strings = std::vector<std::string>;

// A stream of the events given, then the end (or the error given).
class fakeStream : public migrateZorvathStateEventStream {
 public:
  // The default end is a normal finish; passing another error simulates a stream that breaks after
  // the given events.
  explicit fakeStream(std::vector<Event> events, errors::Error end = errors::ErrEOF)
      : events_(events.begin(), events.end()), end_(std::move(end)) {}
  errors::Result<Event> Recv() override {
    // Once drained, the stream gives the same end on every further call.
    if (events_.empty()) return end_;
    // Copied before the pop, which would leave a reference to the front element dangling.
    Event e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::deque<Event> events_;
  errors::Error end_;
};

// An applied change event with raw entries key=value and descriptions of
// output values named after their keys.
Event change(const std::vector<std::pair<std::string, std::string>>& raw, const Strings& outputs = {}) {
  Event e;
  auto* c = e.mutable_applied_change();
  for (const auto& [k, v] : raw) {
    auto* r = c->add_raw();
    r->set_key(k);
    // The type URL is a fixed filler: the tests tell entries apart by key and value only.
    r->mutable_value()->set_type_url("t/v");
    r->mutable_value()->set_value(v);
  }
  for (const auto& k : outputs) {
    auto* d = c->add_descriptions();
    d->set_key(k);
    d->mutable_output_value()->set_name(k);
  }
  return e;
}

Event diagnostic(zorvath1::Diagnostic::Severity severity, const std::string& summary) {
  Event e;
  e.mutable_diagnostic()->set_severity(severity);
  e.mutable_diagnostic()->set_summary(summary);
  return e;
}

Strings rawOf(const stacks::AppliedChange& c) {
  Strings out;
  for (const auto& r : c.raw()) out.push_back(r.key() + "=" + r.value().value());
  return out;
}

TEST(Collect, MergesByKeyLaterWinsInKeyOrder) {
  // Both key order and replacement are at stake: b arrives before a, and k arrives twice. The
  // result must read a=2, b=1, k=new, and the warning between the two changes must survive without
  // disturbing them.
  fakeStream s({change({{"b", "1"}, {"k", "old"}}, {"o2"}), diagnostic(zorvath1::Diagnostic::WARNING, "Careful"),
                change({{"a", "2"}, {"k", "new"}}, {"o1"})});
  auto [merged, diags] = collectAppliedChanges(s);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(rawOf(*merged), (Strings{"a=2", "b=1", "k=new"}));
  ASSERT_EQ(merged->descriptions_size(), 2);
  EXPECT_EQ(merged->descriptions(0).key(), "o1");
  EXPECT_EQ(Summaries(diags), Strings{"Careful"});

  // The same entries in another order give the same artifact bytes.
  fakeStream other({change({{"a", "2"}, {"k", "old"}}, {"o1"}), change({{"k", "new"}, {"b", "1"}}, {"o2"})});
  // Here a and b swap events, as do o1 and o2, but k=old still comes before k=new. Swapping those
  // two would rightly change the result, because the later value wins.
  auto [again, none] = collectAppliedChanges(other);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(marshalStateSnapshot(buildStateSnapshot(merged.get()).get()).value(),
            marshalStateSnapshot(buildStateSnapshot(again.get()).get()).value());
}

TEST(Collect, EndsAndFailures) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    errors::Error end;
    bool change;  // a merged change comes back
    Strings summaries;
  };
  // The pairs to compare are the warning and the error without a change. A warning leaves the
  // stream without an outcome, so a second diagnostic is added and no change returned; an error
  // stands alone and an empty change comes back. The broken stream loses a=1 although it had
  // arrived, whereas the event without a result does not stop the a=1 after it from being merged.
  std::vector<Case> cases = {
      {"no events", {}, errors::ErrEOF, false, {"No translated state produced"}},
      {"warnings only",
       {diagnostic(zorvath1::Diagnostic::WARNING, "W")},
       errors::ErrEOF,
       false,
       {"W", "No translated state produced"}},
      {"errors then the end", {diagnostic(zorvath1::Diagnostic::ERROR, "E")}, errors::ErrEOF, true, {"E"}},
      {"stream broken after a change",
       {change({{"a", "1"}})},
       errors::New("rpc error: code = Unavailable desc = gone"),
       false,
       {"Failed to receive migration results"}},
      {"an event without a result", {Event(), change({{"a", "1"}})}, errors::ErrEOF, true,
       {"Unsupported migration event"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeStream s(c.events, c.end);
    auto [merged, diags] = collectAppliedChanges(s);
    EXPECT_EQ(merged != nullptr, c.change);
    EXPECT_EQ(Summaries(diags), c.summaries);
  }
  // The table compares summaries only, so the full wording, including the transport error's text,
  // is pinned down here.
  fakeStream broken({}, errors::New("rpc error: code = Unavailable desc = gone"));
  EXPECT_EQ(testutil::Texts(collectAppliedChanges(broken).second),
            Strings{"E: Failed to receive migration results: The Zorvath RPC API terminated the state migration "
                    "stream unexpectedly: rpc error: code = Unavailable desc = gone."});
  fakeStream odd({Event()});
  EXPECT_EQ(testutil::Texts(collectAppliedChanges(odd).second),
            Strings{"E: Unsupported migration event: Translate-state received an unexpected Zorvath migration event "
                    "of type <nil>."});
}

TEST(LocalSourceAddress, RelativeToTheWorkingDirectory) {
  struct Case {
    std::string path, workDir, want;
  };
  // The rows cover paths below, beside and directly in the directory, an absolute path with ".."
  // inside and a trailing slash on workDir, and relative paths that need a prefix or already have
  // one.
  for (const auto& c : std::vector<Case>{
           {"/w/src/.zorvath.lock.vexl", "/w", "./src/.zorvath.lock.vexl"},
           {"/x/.zorvath.lock.vexl", "/w", "../x/.zorvath.lock.vexl"},
           {"/w/.zorvath.lock.vexl", "/w", "./.zorvath.lock.vexl"},
           {"/w/a/../b/.zorvath.lock.vexl", "/w/", "./b/.zorvath.lock.vexl"},
           {"src/.zorvath.lock.vexl", "/w", "./src/.zorvath.lock.vexl"},
           {"./src/.zorvath.lock.vexl", "/w", "./src/.zorvath.lock.vexl"},
           {"../up/.zorvath.lock.vexl", "/w", "../up/.zorvath.lock.vexl"},
       }) {
    auto got = localSourceAddress(c.path, c.workDir);
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.path;
  }
  // Without a directory given, the working directory counts.
  char* cwd = ::getcwd(nullptr, 0);
  // getcwd with a null buffer allocates the result, so it is copied into a string and then freed
  // by the caller.
  std::string here(cwd);
  std::free(cwd);
  EXPECT_EQ(localSourceAddress(here + "/.zorvath.lock.vexl").value(), "./.zorvath.lock.vexl");
}

}  // namespace
}  // namespace translatestate
