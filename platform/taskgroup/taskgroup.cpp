#include "platform/taskgroup/taskgroup.h"

#include <system_error>
#include <utility>

#include "platform/text/format.h"

namespace taskgroup {

Group::~Group() { (void)Wait(); }  // the destructor has nobody to tell

void Group::finish(errors::Error err) {
  std::lock_guard<std::mutex> lock(mu_);
  if (first_.ok()) first_ = std::move(err);
  running_--;
  ended_.notify_all();
}

void Group::Go(std::function<errors::Error()> fn) {
  // The thread starts under the lock, so a Wait on another thread sees the
  // task as running from the moment Go takes it.
  std::lock_guard<std::mutex> lock(mu_);
  try {
    tasks_.emplace_back([this, fn = std::move(fn)] { finish(fn()); });
  } catch (const std::system_error& e) {
    if (first_.ok()) first_ = text::Errorf("unable to start task: %s", std::string(e.what()));
    return;
  }
  running_++;
}

errors::Error Group::Wait() {
  std::vector<std::thread> ended;
  errors::Error first;
  {
    std::unique_lock<std::mutex> lock(mu_);
    ended_.wait(lock, [this] { return running_ == 0; });
    ended.swap(tasks_);
    first = first_;
  }
  // Every one of these has passed finish; joining only lets its thread go.
  for (auto& t : ended) t.join();
  return first;
}

}  // namespace taskgroup
