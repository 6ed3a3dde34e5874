/*
 * Polls a log URL over HTTP and hands the growing log out through a blocking Read. Each pass of
 * read sends one GET for the bytes past offset_, removes the framing markers and either reports a
 * result or says there is nothing yet, in which case Read sleeps and tries again. Removed markers
 * still count in offset_, so it stays a position in the service's log. logStream builds such a
 * reader from a record, with a done callback that fetches the record again and compares its
 * status.
 */
#include "lib/zve/logreader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/zve/internal.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

// The wait doubles every five iterations: with 500 and 2000, iteration 1 gives 574 ms, 5 gives
// 1000, 10 gives 2000, and later ones stay there.
std::chrono::milliseconds backoff(double min, double max, int iteration) {
  double wait = min * std::pow(2.0, double(iteration) / 5.0);
  if (wait > max) wait = max;
  return std::chrono::milliseconds(int64_t(wait));
}

LogReader::outcome LogReader::read(char* buf, size_t len) {
  // 1-2. One GET of what follows the offset, once, past the limiter.
  logURL_.RawQuery = text::Sprintf("limit=%d&offset=%d", len, offset_);
  logURL_.ForceQuery = false;
  if (errors::Error err = detail::checkServiceURLScheme(logURL_); !err.ok()) return {true, {0, err}};
  auto req = http::NewRequestWithContext(ctx_, "GET", logURL_.String());
  if (!req.ok()) return {true, {0, detail::hideQuery(req.error(), logURL_)}};
  for (const auto& [name, values] : client_.headers()) {
    (*req)->Header.Del(name);
    for (const auto& v : values) (*req)->Header.Add(name, v);
  }
  auto sent = client_.http()->HTTPClient->Do(*req);
  if (!sent.ok()) return {true, {0, detail::hideQuery(sent.error(), logURL_)}};
  http::ResponsePtr resp = *sent;
  struct closer {
    http::ResponsePtr r;
    ~closer() { (void)r->Body->Close(); }  // read or not wanted; the connection goes back
  } closeBody{resp};

  // 3. The status.
  if (errors::Error err = checkResponseCode(*resp); !err.ok()) return {true, {0, err}};

  // 4. One read of the body. A failed read gives nothing and keeps the
  // offset, so the next Read asks for the same bytes again.
  io::ReadResult r = resp->Body->Read(buf, len);
  if (!r.err.ok() && !errors::Is(r.err, errors::ErrEOF)) return {true, {0, detail::hideQuery(r.err, logURL_)}};
  size_t n = r.n;

  // 5. The markers.
  if (n > 0) {
    // Example at offset 0: the bytes 02 'a' 'b' 'c' 03 give n = 5. The shift leaves n = 4 and
    // offset 1, the end marker n = 3 and offset 2, and the data step offset 5, so the next request
    // starts behind all five.
    if (!startOfText_ && buf[0] == '\x02') {
      startOfText_ = true;
      std::memmove(buf, buf + 1, n - 1);
      buf[n - 1] = 0;
      offset_++;
      if (n == 1) return {false, {}};
      n--;
    }
    if (startOfText_ && buf[n - 1] == '\x03') {
      endOfText_ = true;
      buf[n - 1] = 0;
      offset_++;
      n--;
    }
  }
  // 6. Data.
  if (n > 0) {
    offset_ += int64_t(n);
    return {true, {n, nullptr}};
  }
  // 7. Nothing new: is the log complete?
  const bool ask = (startOfText_ && endOfText_) || (startOfText_ && reads_ % 10 == 0) || (!startOfText_ && reads_ > 1);
  // Before the start marker done is asked from the second retry on; between the markers only when
  // reads_ is divisible by 10; after both, on every empty pass.
  if (!ask) return {false, {}};
  auto done = done_();
  if (!done.ok()) return {true, {0, done.error()}};
  if (*done) return {true, {0, errors::ErrEOF}};
  return {false, {}};
}

io::ReadResult LogReader::Read(char* buf, size_t len) {
  if (len == 0) return {};
  outcome o = read(buf, len);
  if (o.progress) return o.result;
  for (reads_ = 1;; reads_++) {
    if (errors::Error err = client_.clock().Sleep(ctx_, backoff(500, 2000, reads_)); !err.ok()) return {0, err};
    o = read(buf, len);
    if (o.progress) return o.result;
  }
}

namespace detail {

errors::Result<std::shared_ptr<io::Reader>> logStream(const Client& c, const context::Context& ctx,
                                                      std::string_view kind, const std::string& id,
                                                      const logSourceReader& read,
                                                      const std::vector<std::string_view>& ended) {
  auto first = read(ctx, id);
  if (!first.ok()) return first.error();
  if (first->logReadURL.empty()) return text::Errorf("%s %s does not have a log URL", kind, id);
  auto u = parseServiceURL(first->logReadURL);
  if (!u.ok()) return text::Errorf("invalid log URL: %w", u.error());
  // The callback owns copies of what it uses, since it runs during later Reads, when the string
  // views in ended may no longer point at live text.
  LogReader::DoneFunc done = [read, ctx, recordID = first->id,
                              ends = std::vector<std::string>(ended.begin(), ended.end())]() -> errors::Result<bool> {
    auto again = read(ctx, recordID);
    if (!again.ok()) return again.error();
    for (const std::string& e : ends) {
      if (again->status == e) return true;
    }
    return false;
  };
  return std::shared_ptr<io::Reader>(std::make_shared<LogReader>(c, ctx, std::move(done), std::move(*u)));
}

}  // namespace detail

}  // namespace zve
