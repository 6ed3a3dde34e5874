// The state download: one GET outside the API client, streamed into the
// caller's writer in pieces, so a state file of any size needs no more
// memory than one piece.
#include <memory>
#include <vector>

#include "internal/client/client.h"
#include "platform/text/format.h"

namespace client {

namespace {

constexpr size_t kPiece = 256 << 10;

// Closes the body on every way out.
struct bodyCloser {
  std::shared_ptr<http::ReadCloser> body;
  ~bodyCloser() {
    if (body) (void)body->Close();  // the download's outcome is already decided
  }
};

}  // namespace

errors::Error downloadState(const context::Context& ctx, const http::Client& hc, const url::URL& apiBase,
                            const std::string& token, const std::string& workspaceID, const std::string& downloadURL,
                            io::Writer& out) {
  // 3. The request; the token only for the API's own origin.
  auto req = http::NewRequestWithContext(ctx, "GET", downloadURL);
  if (!req.ok()) {
    return text::Errorf("failed to create download request for workspace '%s': %w", workspaceID, req.error());
  }
  if (http::SameOrigin((*req)->URL, apiBase)) (*req)->Header.Set("Authorization", "Bearer " + token);
  // 4. A plain client: no limiter, no retries.
  auto resp = hc.Do(*req);
  if (!resp.ok()) {
    return text::Errorf("failed to download current state for workspace '%s': %w", workspaceID, resp.error());
  }
  bodyCloser closer{(*resp)->Body};  // 5.
  // 6.
  if ((*resp)->StatusCode != 200) {
    return text::Errorf("failed to download current state for workspace '%s': unexpected status %s", workspaceID,
                        (*resp)->Status);
  }
  // 7. Piece by piece; what was written stays written.
  std::vector<char> buf(kPiece);
  while (true) {
    io::ReadResult r = (*resp)->Body->Read(buf.data(), buf.size());
    if (r.n > 0) {
      io::WriteResult w = out.Write(std::string_view(buf.data(), r.n));
      if (!w.err.ok()) return text::Errorf("failed to write state for workspace '%s': %w", workspaceID, w.err);
      if (w.n < r.n) {
        return text::Errorf("failed to write state for workspace '%s': %w", workspaceID, errors::New("short write"));
      }
    }
    if (!r.err.ok()) {
      if (errors::Is(r.err, errors::ErrEOF)) return nullptr;
      return text::Errorf("failed to write state for workspace '%s': %w", workspaceID, r.err);
    }
    if (r.n == 0) {
      // A reader that gives nothing and no error would spin: only the end of
      // ctx can be the reason to stop here.
      if (auto err = ctx.Err(); !err.ok()) {
        return text::Errorf("failed to write state for workspace '%s': %w", workspaceID, err);
      }
    }
  }
}

}  // namespace client
