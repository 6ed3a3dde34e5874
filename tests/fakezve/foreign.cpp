// The held requests of the fake: answers that wait for the test instead of
// for real time.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "tests/fakezve/fakezve.h"

namespace fakezve {

// Has its own mutex, apart from the service's mu_. Each handler made by Hold keeps a shared_ptr to
// this state.
struct Service::holds {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> released;
  std::map<std::string, size_t> held;  // by route: requests that arrived
  bool stopping = false;
};

std::shared_ptr<Service::holds> Service::holdState() {
  std::lock_guard lk(mu_);
  if (!holds_) holds_ = std::make_shared<holds>();
  return holds_;
}

void Service::Hold(const std::string& route, Reply reply) {
  std::shared_ptr<holds> h = holdState();
  {
    std::lock_guard lk(h->mu);
    // Takes back an earlier Release, so a route held again really blocks; its count in held
    // carries on.
    h->released.erase(route);
  }
  Handle(route, [h, route, reply](const Request&) {
    std::unique_lock lk(h->mu);
    h->held[route]++;
    h->cv.notify_all();
    // The wait gives up mu while it blocks, so Release, AwaitHeld and other held requests can get
    // in.
    h->cv.wait(lk, [&] { return h->stopping || h->released.count(route) > 0; });
    return reply;
  });
}

void Service::Release(const std::string& route) {
  std::shared_ptr<holds> h = holdState();
  std::lock_guard lk(h->mu);
  h->released.insert(route);
  h->cv.notify_all();
}

void Service::AwaitHeld(const std::string& route, size_t n) {
  std::shared_ptr<holds> h = holdState();
  std::unique_lock lk(h->mu);
  // The count does not fall on Release: after two arrivals, waiting for 2 returns at once.
  h->cv.wait(lk, [&] { return h->held[route] >= n; });
}

void Service::releaseHolds() {
  std::shared_ptr<holds> h = holdState();
  std::lock_guard lk(h->mu);
  h->stopping = true;
  h->cv.notify_all();
}

}  // namespace fakezve
