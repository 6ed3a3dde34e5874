// Pieces shared by the files of the package; not part of the API.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/timing/timing.h"
#include "platform/url/url.h"

namespace zve {
class Client;
}

namespace zve::detail {

// err with a URL it names shown without its query (upload and log URLs
// carry their permission there).
errors::Error hideQuery(const errors::Error& err, const url::URL& u);
// Only http and https URLs handed out by the service are followed:
// "unsupported protocol scheme %q" otherwise.
errors::Error checkServiceURLScheme(const url::URL& u);
// A URL the service handed out (an upload or a log URL), parsed: the parse
// error, its URL shown without the query, or the scheme check's error.
errors::Result<url::URL> parseServiceURL(std::string_view raw);
// A bearer credential goes only over https or to a loopback host: plain
// http to any other host gives "invalid address: plain http is only
// allowed to a loopback host".
errors::Error checkBearerTransport(const url::URL& u);

// The directory at path packed (packContents) and PUT to uploadURL outside
// the API (doForeignPUTRequest): the one way a service uploads a
// directory. A packing failure comes back unchanged and nothing is sent.
errors::Error uploadDirectory(const Client& c, const context::Context& ctx, std::string_view uploadURL,
                              const std::string& path);

// The address a resource's links hold under key, read only as a JSON text:
// a missing key or a value of any other kind (a link object with an "href"
// too) gives missing. An empty text gives *empty, or is handed back as it
// is when empty is null (the upload then refuses it as an address).
errors::Result<std::string> linkText(const jsonapi::Links& links, std::string_view key, const errors::Error& missing,
                                     const errors::Error* empty = nullptr);

// Closes the answer's body on every way out.
struct bodyCloser {
  http::ResponsePtr resp;
  ~bodyCloser() {
    if (resp && resp->Body) (void)resp->Body->Close();  // the answer was read or is not wanted
  }
};

// An action that takes a comment: POST path (its "%s" filled with id,
// which must pass validStringID, else badID) with the plain JSON body
// {"comment": text}, the key left out when comment is absent; the answer
// is decoded into into (absent: its body is not read).
errors::Error commentAction(const Client& c, const context::Context& ctx, std::string_view path, const std::string& id,
                            const errors::Error& badID, const std::optional<std::string>& comment,
                            Model into = nullptr);

// The output of a resource that becomes ready later: status reads the
// resource (its error is returned) until its status is none of waiting,
// pausing interval on the client's clock after each such read (the
// context's error when it ends first); then outputPath, its "%s" filled
// with id escaped as one segment, is read into memory and handed back as a
// reader over those bytes.
errors::Result<std::shared_ptr<io::Reader>> outputWhenReady(const Client& c, const context::Context& ctx,
                                                            const std::function<errors::Result<std::string>()>& status,
                                                            std::initializer_list<std::string_view> waiting,
                                                            timing::Duration interval, std::string_view outputPath,
                                                            const std::string& id);

// What a log stream needs of the record that names its log.
struct logSource {
  std::string id;  // the record's own ID, by which the stream reads it again
  std::string logReadURL;
  std::string status;
};
using logSourceReader = std::function<errors::Result<logSource>(const context::Context& ctx, const std::string& id)>;

// The log of a record (a plan, an apply, a query run) as a reader: read
// reads the record by id (its error is returned); an empty log URL gives
// "<kind> <id> does not have a log URL" with the caller's id; a URL that
// does not parse, or is neither http nor https, "invalid log URL: %w". The
// reader's done reads the record again by the ID of the first answer, under
// ctx (its error is the reader's), and is done once the status is one of
// ended. Nothing of the log is fetched before the reader's first Read.
errors::Result<std::shared_ptr<io::Reader>> logStream(const Client& c, const context::Context& ctx,
                                                      std::string_view kind, const std::string& id,
                                                      const logSourceReader& read,
                                                      const std::vector<std::string_view>& ended);

// logStream over a record R (with ID, LogReadURL and a text Status) that
// read (ctx, id) → errors::Result<R> reads.
template <class Read, class Status>
errors::Result<std::shared_ptr<io::Reader>> logStreamOf(const Client& c, const context::Context& ctx,
                                                        std::string_view kind, const std::string& id, Read read,
                                                        std::initializer_list<Status> ended) {
  std::vector<std::string_view> names;
  for (const Status& s : ended) names.push_back(s.value);
  auto source = [read](const context::Context& at, const std::string& recordID) -> errors::Result<logSource> {
    auto r = read(at, recordID);
    if (!r.ok()) return r.error();
    return logSource{r->ID, r->LogReadURL, r->Status.value};
  };
  return logStream(c, ctx, kind, id, source, names);
}

// An action on the backing data of a state version: POST
// "state-versions/%s/actions/%s" with the identifier (checked, else
// "invalid value for state version ID") and the action both escaped as
// path segments, without a body.
errors::Error backingDataAction(const Client& c, const context::Context& ctx, const std::string& stateVersionID,
                                std::string_view action);

}  // namespace zve::detail
