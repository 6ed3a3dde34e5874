/*
 * Holds the two process-wide writers behind one mutex and hands out shared ownership of them. The
 * four public functions pick a field by member pointer and pass it to get or swap, which do the
 * locking.
 */
#include "platform/stdio/stdio.h"

#include <mutex>

namespace stdio {

namespace {
struct streams {
  std::mutex mu;
  std::shared_ptr<io::Writer> out = std::make_shared<io::FdWriter>(1);
  std::shared_ptr<io::Writer> err = std::make_shared<io::FdWriter>(2);
};

streams& state() {
  static streams* s = new streams;  // never destroyed: writers may be used while the process exits
  return *s;
}

// The copy is made under the lock, since a concurrent swap of the same shared_ptr would be a data
// race.
std::shared_ptr<io::Writer> get(std::shared_ptr<io::Writer> streams::*which) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.*which;
}

std::shared_ptr<io::Writer> swap(std::shared_ptr<io::Writer> streams::*which, std::shared_ptr<io::Writer> w) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // After the exchange w holds the old writer, so it is handed to the caller and not released
  // under the lock.
  std::swap(s.*which, w);
  return w;
}
}  // namespace

std::shared_ptr<io::Writer> Stdout() { return get(&streams::out); }
std::shared_ptr<io::Writer> Stderr() { return get(&streams::err); }
std::shared_ptr<io::Writer> SetStdout(std::shared_ptr<io::Writer> w) { return swap(&streams::out, std::move(w)); }
std::shared_ptr<io::Writer> SetStderr(std::shared_ptr<io::Writer> w) { return swap(&streams::err, std::move(w)); }

}  // namespace stdio
