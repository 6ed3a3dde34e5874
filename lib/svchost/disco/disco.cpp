/*
 * Fetches a host's discovery document over https, caches it under the name asked for, and answers
 * questions about single services from it. Disco::Discover tries the cache, then follows an alias,
 * then calls discoverRemote, which sends the request with credentials and retries and packs the
 * answer into an immutable Host::Data. The Host methods read that data without a lock;
 * VersionConstraints sends a further request through the transport stored there. mu_ guards the
 * cache and the aliases and isn't recursive, so it must not be held across discoverRemote, which
 * locks it again through CredentialsForHost.
 */
#include "lib/svchost/disco/disco.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "lib/zve/pooledhttp/pooledhttp.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/version/version.h"
#include "platform/stdlog/stdlog.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace disco {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDiscoPath = "/.well-known/zorvath.json";
constexpr std::string_view kVersionServiceID = "versions.v1";
constexpr size_t kMaxRedirects = 3;
constexpr auto kDiscoTimeout = 5s;
// Retries come on top of the first attempt: four attempts of 5 s and three waits of at most 1 s
// make 23 s at worst for one fetch.
constexpr int kDiscoRetries = 3;
constexpr auto kDiscoWaitMin = 100ms;
constexpr auto kDiscoWaitMax = 1s;
constexpr int64_t kDefaultConstraintsTimeoutMs = 1000;

// A service id split into the service name and its version.
struct serviceID {
  std::string name;
  version::Version version;
  // The version as written in the id.
  std::string versionText;
};

// Splits at the first dot: "components.v3" gives the name "components" and the version text "v3",
// and in "a.v1.2" the version text is "v1.2". The version part must parse, so a malformed id is
// turned away before any lookup or request.
errors::Result<serviceID> parseServiceID(std::string_view id) {
  size_t dot = id.find('.');
  if (dot == std::string_view::npos) return text::Errorf("invalid service ID format (i.e. service.vN): %s", id);
  auto v = version::NewVersion(id.substr(dot + 1));
  if (!v.ok()) return text::Errorf("invalid service version: %v", v.error());
  return serviceID{std::string(id.substr(0, dot)), *v, std::string(id.substr(dot + 1))};
}

// The dot in the prefix keeps "mod" from matching "modules.v1". The id asked for counts too: when
// its entry exists but isn't a text, ServiceURL reports an unsupported version, not a missing
// service.
bool offersOtherVersions(const Services& services, const std::string& name) {
  const std::string prefix = name + ".";
  return std::any_of(services.begin(), services.end(),
                     [&](const auto& kv) { return kv.first.starts_with(prefix); });
}

errors::Error notProvided(std::string hostname, std::string service) {
  return errors::Error(std::make_shared<ErrServiceNotProvided>(std::move(hostname), std::move(service)));
}

// A service URL from the document: resolved against base when relative,
// http or https only, without user information, without a fragment.
errors::Result<url::URL> parseURL(const url::URL& base, std::string_view raw) {
  // A relative reference such as "/api/v1/" takes its scheme and host from base, so the scheme can
  // be checked only after resolving.
  auto ref = url::Parse(raw);
  if (!ref.ok()) return ref.error();
  url::URL u = ref->IsAbs() ? *ref : base.ResolveReference(*ref);
  const std::string scheme = strings::ToLowerASCII(u.Scheme);
  if (scheme != "https" && scheme != "http") return text::Errorf("unsupported scheme %s", u.Scheme);
  if (u.User) return errors::New("embedded username/password information is not permitted");
  // The fragment is held in a decoded and a raw form; both are cleared so that neither shows up in
  // the URL's text.
  u.Fragment.clear();
  u.RawFragment.clear();
  return u;
}


// Closes a response body on every way out.
struct closeBody {
  http::ResponsePtr resp;
  ~closeBody() {
    if (resp && resp->Body) (void)resp->Body->Close();  // the answer is read or given up on; nobody to tell
  }
};

// Reads at most limit bytes of body.
errors::Result<std::string> readLimited(http::ReadCloser& body, int64_t limit) {
  // Each read asks for no more than what is left of limit: 1048576 bytes through the 16384-byte
  // buffer take 64 full reads, or more when reads come back short. Reaching limit ends the loop as
  // a success, so the caller can't tell a cut body from one that ends exactly there.
  std::string out;
  char buf[16 * 1024];
  while (int64_t(out.size()) < limit) {
    size_t want = size_t(std::min<int64_t>(int64_t(sizeof buf), limit - int64_t(out.size())));
    io::ReadResult r = body.Read(buf, want);
    // The bytes are kept before the error is looked at, because a read may deliver its last bytes
    // together with the end of the stream.
    out.append(buf, r.n);
    if (!r.err.ok()) {
      if (errors::Is(r.err, errors::ErrEOF)) break;
      return r.err;
    }
  }
  return out;
}

// The services of a decoded document: none for the literal null.
errors::Result<std::optional<Services>> decodeServices(std::string_view doc) {
  // The literal null gives an absent map, {} an empty one. The difference shows in later errors:
  // with an absent map the Host methods leave the host name out, with an empty one they name it.
  auto v = json::Parse(doc);
  if (!v.ok()) return text::Errorf("failed to decode discovery document as a JSON object: %v", v.error());
  if (v->is_null()) return std::optional<Services>();
  if (!v->is_object()) {
    return text::Errorf("failed to decode discovery document as a JSON object: %v",
                        errors::New(std::string("cannot decode a JSON ") + json::KindName(*v) + " as an object"));
  }
  Services services;
  for (const auto& [key, value] : v->object()) services[key] = value;  // a repeated key: the last one wins
  return std::optional<Services>(std::move(services));
}

// What discovery takes from the process's environment.
struct discoEnv {
  bool versionsDisabled = false;  // VANTREL_DISABLE set, not empty
  // VANTREL_TIMEOUT in milliseconds; the default when unset, not a number
  // or not above zero.
  std::chrono::milliseconds constraintsTimeout{kDefaultConstraintsTimeoutMs};
};

// The package's only getenv calls.
discoEnv discoEnvFromProcess() {
  discoEnv env;
  if (const char* off = std::getenv("VANTREL_DISABLE"); off && *off) env.versionsDisabled = true;
  if (const char* raw = std::getenv("VANTREL_TIMEOUT"); raw && *raw) {
    char* end = nullptr;
    // strtoll reports overflow through errno but doesn't reset it, so it is cleared first. The
    // test of *end turns down "500ms", and the last test turns down "0" and "-5"; the default of
    // 1000 ms then stays. "2500" gives 2500 ms.
    errno = 0;
    long long ms = std::strtoll(raw, &end, 10);
    if (errno == 0 && *end == '\0' && ms > 0) env.constraintsTimeout = std::chrono::milliseconds(ms);
  }
  return env;
}

// Decodes a versions service answer. Keys match without regard to case; a
// null member leaves its field empty.
errors::Result<std::shared_ptr<const Constraints>> decodeConstraints(std::string_view body) {
  auto fail = [](const std::string& why) { return text::Errorf("Error parsing version constraints: %v", errors::New(why)); };
  auto v = json::Parse(body);
  if (!v.ok()) return text::Errorf("Error parsing version constraints: %v", v.error());
  auto c = std::make_shared<Constraints>();
  // An answer of null counts as one without constraints: the caller gets an object with empty
  // fields, not a null pointer.
  if (v->is_null()) return std::shared_ptr<const Constraints>(c);
  if (!v->is_object()) return fail(std::string("cannot decode a JSON ") + json::KindName(*v) + " as version constraints");
  // The table points into *c, so the loop below can fill the text fields by name. Members with
  // other names, whatever their type, are passed over.
  const std::pair<std::string_view, std::string*> texts[] = {
      {"service", &c->Service}, {"product", &c->Product}, {"minimum", &c->Minimum}, {"maximum", &c->Maximum}};
  for (const auto& [rawKey, value] : v->object()) {
    if (value.is_null()) continue;
    // "Minimum" and "minimum" name the same field; if both occur, the one visited later wins.
    const std::string key = strings::ToLowerASCII(rawKey);
    for (const auto& [name, field] : texts) {
      if (key != name) continue;
      if (!value.is_string()) return fail(std::string("cannot decode a JSON ") + json::KindName(value) + " as the text " + std::string(name));
      *field = value.as_string();
    }
    if (key == "excluding") {
      if (!value.is_array()) return fail(std::string("cannot decode a JSON ") + json::KindName(value) + " as the list excluding");
      // Emptied first, so that a second "excluding" in another spelling replaces the list instead
      // of adding to it.
      c->Excluding.clear();
      for (const auto& e : value.array()) {
        if (!e.is_string()) return fail(std::string("cannot decode a JSON ") + json::KindName(e) + " as an element of excluding");
        c->Excluding.push_back(e.as_string());
      }
    }
  }
  return std::shared_ptr<const Constraints>(c);
}

}  // namespace

// ---- errors ----

std::string ErrServiceNotProvided::Text() const {
  if (hostname.empty()) return text::Sprintf("host does not provide a %s service", service);
  return text::Sprintf("host %s does not provide a %s service", hostname, service);
}

std::string ErrVersionNotSupported::Text() const {
  if (hostname.empty()) return text::Sprintf("host does not support %s version %s", service, version);
  return text::Sprintf("host %s does not support %s version %s", hostname, service, version);
}

// ---- OAuth ----

bool OAuthGrantTypeSet::RequiresAuthorizationEndpoint() const {
  // An empty set requires no endpoint, since any_of over nothing is false. A set with just
  // "password" needs the token endpoint but not this one.
  return std::any_of(m_.begin(), m_.end(), [](const OAuthGrantType& t) { return t.UsesAuthorizationEndpoint(); });
}

bool OAuthGrantTypeSet::RequiresTokenEndpoint() const {
  return std::any_of(m_.begin(), m_.end(), [](const OAuthGrantType& t) { return t.UsesTokenEndpoint(); });
}

// The set is ordered by name, so the text doesn't depend on the order of insertion: "password"
// followed by "authz_code" still prints "authz_code" first.
std::string OAuthGrantTypeSet::GoString() const {
  std::string out = "disco.NewOAuthGrantTypeSet(";
  bool first = true;
  for (const auto& t : m_) {
    if (!first) out += ", ";
    first = false;
    out += text::Quote(t.String());
  }
  return out + ")";
}

OAuthGrantTypeSet NewOAuthGrantTypeSet(std::initializer_list<OAuthGrantType> types) {
  return OAuthGrantTypeSet(std::set<OAuthGrantType>(types));
}

OAuthEndpoint OAuthClient::Endpoint() const {
  OAuthEndpoint e;
  if (AuthorizationURL) e.AuthURL = AuthorizationURL->String();
  if (TokenURL) e.TokenURL = TokenURL->String();
  e.AuthStyle = OAuthAuthStyle::InParams;
  return e;
}

// ---- Host ----

url::URL Host::DiscoURL() const { return d_ ? d_->discoURL : url::URL(); }

// Copies the whole map; the other methods read d_->services in place.
std::optional<Services> Host::services() const { return d_ ? d_->services : std::nullopt; }

// Needs an exact key with a text value. Failing that, the type of the error tells the caller why:
// if the document lists components.v1, asking for components.v3 gives ErrVersionNotSupported,
// while a name with no entry at all, or a host without a document, gives ErrServiceNotProvided.
errors::Result<url::URL> Host::ServiceURL(std::string_view id) const {
  auto sid = parseServiceID(id);
  if (!sid.ok()) return sid.error();
  if (!d_ || !d_->services) return notProvided("", sid->name);
  const Services& services = *d_->services;
  auto it = services.find(std::string(id));
  if (it != services.end() && it->second.is_string()) {
    auto u = parseURL(d_->discoURL, it->second.as_string());
    if (!u.ok()) return text::Errorf("failed to parse service URL: %v", u.error());
    return u;
  }
  if (offersOtherVersions(services, sid->name)) {
    return errors::Error(std::make_shared<ErrVersionNotSupported>(d_->hostname, sid->name, sid->versionText));
  }
  return notProvided(d_->hostname, sid->name);
}

// Finds the entry by its exact id, then checks it member by member and returns at the first
// mistake. A client that is handed out therefore had its "client" given as a text and has a URL
// for each endpoint its grant types require.
errors::Result<std::shared_ptr<const OAuthClient>> Host::ServiceOAuthClient(std::string_view id) const {
  auto sid = parseServiceID(id);
  if (!sid.ok()) return sid.error();
  if (!d_ || !d_->services) return notProvided("", sid->name);
  const Services& services = *d_->services;
  auto it = services.find(std::string(id));
  if (it == services.end()) {
    if (offersOtherVersions(services, sid->name)) {
      return errors::Error(std::make_shared<ErrVersionNotSupported>(d_->hostname, sid->name, sid->versionText));
    }
    return notProvided(d_->hostname, sid->name);
  }

  // Forced services may wrap client objects in a list; the first is used and the rest are ignored.
  // A list in a fetched document fails the object test below. The test for an empty list is needed
  // because all_of would accept one and front() must not be called on it.
  const json::Value* raw = &it->second;
  if (d_->forced && raw->is_array() && !raw->array().empty() &&
      std::all_of(raw->array().begin(), raw->array().end(), [](const json::Value& e) { return e.is_object(); })) {
    raw = &raw->array().front();
  }
  if (!raw->is_object()) {
    stdlog::Printf("[DEBUG] Service %s has a value of type %s in the service discovery document", id, json::KindName(*raw));
    return text::Errorf("service %s must be declared with an object value in the service discovery document", id);
  }

  auto client = std::make_shared<OAuthClient>();
  // Elements that aren't texts are skipped, so a list without texts gives an empty set, which
  // requires no endpoint. A missing member is different: it stands for authz_code, which requires
  // both.
  if (const json::Value* gts = raw->find("grant_types")) {
    if (!gts->is_array()) {
      return text::Errorf(
          "service %s is defined with invalid grant_types property: must be an array of grant type strings", id);
    }
    std::set<OAuthGrantType> set;
    for (const auto& g : gts->array()) {
      if (g.is_string()) set.insert(OAuthGrantType(g.as_string()));
    }
    client->SupportedGrantTypes = OAuthGrantTypeSet(std::move(set));
  } else {
    client->SupportedGrantTypes = NewOAuthGrantTypeSet({OAuthAuthzCodeGrant});
  }

  const json::Value* cid = raw->find("client");
  if (!cid || !cid->is_string()) {
    return text::Errorf("service %s definition is missing required property \"client\"", id);
  }
  client->ID = cid->as_string();

  struct endpoint {
    const char* key;
    const char* what;
    bool required;
    std::optional<url::URL>* out;
  };
  // The grant types must be settled by now, as they decide which endpoint is required. An endpoint
  // that isn't required is still parsed when given as a text, and a bad URL there fails the call.
  const endpoint endpoints[] = {
      {"authz", "authorization", client->SupportedGrantTypes.RequiresAuthorizationEndpoint(), &client->AuthorizationURL},
      {"token", "token", client->SupportedGrantTypes.RequiresTokenEndpoint(), &client->TokenURL},
  };
  for (const auto& e : endpoints) {
    const json::Value* v = raw->find(e.key);
    if (v && v->is_string()) {
      auto u = parseURL(d_->discoURL, v->as_string());
      if (!u.ok()) return text::Errorf("failed to parse %s URL: %v", e.what, u.error());
      *e.out = *u;
    } else if (e.required) {
      return text::Errorf("service %s definition is missing required property %q", id, e.key);
    }
  }

  // A value that isn't a list is ignored and leaves the defaults of OAuthClient, 1024 and 65535.
  if (const json::Value* ports = raw->find("ports"); ports && ports->is_array()) {
    if (ports->size() != 2) {
      return text::Errorf("invalid \"ports\" definition for service %s: must be a two-element array", id);
    }
    uint16_t got[2] = {0, 0};
    for (size_t i = 0; i < 2; i++) {
      const json::Value& p = ports->array()[i];
      auto bad = [&] {
        return text::Errorf(
            "invalid \"ports\" definition for service %s: both ports must be whole numbers between 1024 and 65535", id);
      };
      if (!p.is_number()) {
        stdlog::Printf("[DEBUG] Port value %d for service %s has the type %s", int(i), id, json::KindName(p));
        return bad();
      }
      auto d = p.as_double();
      // Going through int64_t drops a fraction, so 1024.5 comes back as 1024, differs and is
      // turned down. The range test also means that the cast to uint16_t below loses nothing.
      if (!d.ok() || *d != double(int64_t(*d)) || *d < 1024 || *d > 65535) return bad();
      got[i] = uint16_t(*d);
    }
    // Equal ports pass: they describe a range of one port.
    if (got[0] > got[1]) {
      return text::Errorf(
          "invalid \"ports\" definition for service %s: minimum port cannot be greater than maximum port", id);
    }
    client->MinPort = got[0];
    client->MaxPort = got[1];
  }

  // Scopes keep the document's order and its duplicates. Unlike in grant_types, a single element
  // that isn't a text fails the whole call.
  if (const json::Value* scopes = raw->find("scopes"); scopes && scopes->is_array()) {
    for (const auto& s : scopes->array()) {
      if (!s.is_string()) return text::Errorf("invalid \"scopes\" for service %s: all scopes must be strings", id);
      client->Scopes.push_back(s.as_string());
    }
  }
  return std::shared_ptr<const OAuthClient>(client);
}

// Finds the host's versions service, settles which id to ask about, then sends one GET and decodes
// the answer. The environment is read at each call, so a change to it takes effect without a new
// discovery. When lookups are switched off, the method returns before it looks at the document.
errors::Result<std::shared_ptr<const Constraints>> Host::VersionConstraints(std::string_view id,
                                                                            std::string_view product) const {
  auto sid = parseServiceID(id);
  if (!sid.ok()) return sid.error();
  const discoEnv env = discoEnvFromProcess();
  if (env.versionsDisabled) {
    return errors::Error(std::make_shared<ErrNoVersionConstraints>(true));
  }
  if (!d_ || !d_->services) return notProvided("", sid->name);
  // On a host without a versions service the error names "versions", not the service the caller
  // asked about.
  auto versionsURL = ServiceURL(kVersionServiceID);
  if (!versionsURL.ok()) return versionsURL.error();

  const Services& services = *d_->services;
  std::string useID(id);
  if (auto it = services.find(useID); it == services.end() || !it->second.is_string()) {
    // No exact match: the highest version the host offers.
    const std::string prefix = sid->name + ".";
    // Compares parsed versions, not texts, so v10 beats v9 whatever the order in the map. If the
    // document offers components.v1 and components.v3 and the caller asks for components.v2, useID
    // becomes components.v3. Keys whose version doesn't parse are skipped, and the values aren't
    // looked at.
    std::optional<version::Version> best;
    bool any = false;
    for (const auto& [key, value] : services) {
      if (!key.starts_with(prefix)) continue;
      any = true;
      auto other = parseServiceID(key);
      if (!other.ok()) continue;
      if (!best || other->version.Compare(*best) > 0) {
        best = other->version;
        useID = key;
      }
    }
    if (!any || !best) return notProvided(d_->hostname, sid->name);
  }

  url::URL u = *versionsURL;
  // The id is appended without a separator: a service path "/versions/" becomes
  // "/versions/components.v3". Both parts are in escaped form, so a "%2F" in the service path
  // doesn't turn into a separator.
  if (auto err = u.SetPath(u.EscapedPath() + url::Escape(useID, url::Encoding::Path)); !err.ok()) {
    return text::Errorf("failed to create version constraints request: %v", err);
  }
  // Starting from the existing query keeps parameters that the service URL brings along; an
  // earlier "product" is replaced.
  url::Values query = u.Query();
  query.Set("product", std::string(product));
  u.RawQuery = query.Encode();

  auto req = http::NewRequestWithContext(context::Context::Background(), "GET", u.String());
  if (!req.ok()) return text::Errorf("failed to create version constraints request: %v", req.error());
  (*req)->Header.Set("Accept", "application/json");
  stdlog::Printf("[DEBUG] Retrieve version constraints for service %s and product %s", useID, product);

  // Uses the transport stored when the host was made, even if Disco::Transport has changed since.
  http::Client client;
  client.Transport = d_->transport;
  client.Timeout = env.constraintsTimeout;
  auto resp = client.Do(*req);
  if (!resp.ok()) return text::Errorf("failed to request version constraints: %v", resp.error());
  // Created once a response is known to exist. It closes the body when the function is left, after
  // the answer has been read and decoded.
  closeBody closer{*resp};
  switch ((*resp)->StatusCode) {
    case 404:
      return errors::Error(std::make_shared<ErrNoVersionConstraints>(false));
    case 200: {
      auto body = io::ReadAll(*(*resp)->Body);
      if (!body.ok()) return text::Errorf("Error parsing version constraints: %v", body.error());
      return decodeConstraints(*body);
    }
    default:
      return text::Errorf("failed to request version constraints: %s", (*resp)->Status);
  }
}

// ---- transport ----

errors::Result<http::ResponsePtr> userAgentRoundTripper::RoundTrip(const http::RequestPtr& req) {
  // The header is written into the caller's own request, not into a copy, so it is still there
  // after the call. A null request goes on to innerRt as it is.
  if (req && !req->Header.Has("User-Agent")) req->Header.Set("User-Agent", userAgent);
  return innerRt->RoundTrip(req);
}

std::shared_ptr<http::RoundTripper> DefaultTransport() {
  // Built at the first call and then shared by each Disco that keeps its initial Transport; C++
  // makes other threads wait while one initialises a local static.
  static const std::shared_ptr<http::RoundTripper> t =
      std::make_shared<userAgentRoundTripper>(pooledhttp::DefaultPooledTransport(), std::string(kDefaultUserAgent));
  return t;
}

// ---- Disco ----

Disco::Disco() : Transport(DefaultTransport()) {}

Disco::Disco(std::shared_ptr<auth::CredentialsSource> credentials)
    : Transport(DefaultTransport()), credsSrc_(std::move(credentials)) {}

// The empty source is made anew at each call and not kept, so CredentialsForHost still sees that
// none is set.
std::shared_ptr<auth::CredentialsSource> Disco::CredentialsSource() const {
  return credsSrc_ ? credsSrc_ : auth::StaticCredentialsSource();
}

void Disco::SetCredentialsSource(std::shared_ptr<auth::CredentialsSource> src) { credsSrc_ = std::move(src); }

// Drops whatever Transport held before. Hosts already made keep their old transport, as each has
// its own pointer to it.
void Disco::SetUserAgent(std::string userAgent) {
  Transport = std::make_shared<userAgentRoundTripper>(pooledhttp::DefaultPooledTransport(), std::move(userAgent));
}

// mu_ stays locked while the source runs, so a source must not call a method of this object that
// locks it, or the thread would block on itself. Aliases are followed for one step: with a
// pointing to b and b to c, asking for a gives the credentials of b.
errors::Result<auth::HostCredentialsPtr> Disco::CredentialsForHost(const svchost::Hostname& host) {
  if (!credsSrc_) return auth::HostCredentialsPtr();
  std::lock_guard<std::mutex> lock(mu_);
  svchost::Hostname ask = host;
  if (auto it = aliases_.find(host); it != aliases_.end()) {
    stdlog::Printf("[DEBUG] CredentialsForHost found alias %s for %s", host.String(), it->second.String());
    ask = it->second;
  }
  return credsSrc_->ForHost(ask);
}

// Builds the data as if the document had come from the standard path on host, so relative service
// URLs resolve against it. Discover looks in the cache before the aliases, so forced services win
// over an alias of the same name.
void Disco::ForceHostServices(const svchost::Hostname& host, std::optional<Services> services) {
  auto d = std::make_shared<Host::Data>();
  d->discoURL.Scheme = "https";
  d->discoURL.Host = host.String();
  d->discoURL.Path = std::string(kDiscoPath);
  d->hostname = host.ForDisplay();
  d->services = services ? std::move(*services) : Services();
  d->transport = Transport;
  d->forced = true;
  std::lock_guard<std::mutex> lock(mu_);
  hostCache_[host] = Host(std::move(d));
}

// Discover tries the cache first, so an entry already stored under alias goes on answering until
// it is forgotten.
void Disco::Alias(const svchost::Hostname& alias, const svchost::Hostname& target) {
  stdlog::Printf("[DEBUG] Service discovery for %s aliased as %s", target.String(), alias.String());
  std::lock_guard<std::mutex> lock(mu_);
  aliases_[alias] = target;
}

// An entry cached through the alias holds the target's document; left in place, it would go on
// answering after the alias is gone.
void Disco::ForgetAlias(const svchost::Hostname& alias) {
  std::lock_guard<std::mutex> lock(mu_);
  aliases_.erase(alias);
  hostCache_.erase(alias);
}

// Entries are stored under the name asked for, so forgetting a target leaves what was cached
// through its alias. Host values already handed out stay valid, since they share ownership of
// their data.
void Disco::Forget(const svchost::Hostname& host) {
  std::lock_guard<std::mutex> lock(mu_);
  hostCache_.erase(host);
}

void Disco::ForgetAll() {
  std::lock_guard<std::mutex> lock(mu_);
  hostCache_.clear();
}

errors::Result<url::URL> Disco::DiscoverServiceURL(const svchost::Hostname& host, std::string_view id) {
  auto h = Discover(host);
  if (!h.ok()) return h.error();
  return h->ServiceURL(id);
}

// The lock covers the lookups and the final store but not the request, so other threads can use
// the cache meanwhile. Two threads asking for the same new host may both fetch it, and the later
// store replaces the earlier. A 404 is a success and is cached as a host without a document; an
// error isn't stored, so the next call tries again.
errors::Result<Host> Disco::Discover(const svchost::Hostname& host) {
  svchost::Hostname target = host;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = hostCache_.find(host); it != hostCache_.end()) return it->second;
    if (auto it = aliases_.find(host); it != aliases_.end()) {
      stdlog::Printf("[DEBUG] Discover found alias %s for %s", host.String(), it->second.String());
      target = it->second;
    }
  }
  auto h = discoverRemote(target);
  if (!h.ok()) return h.error();
  std::lock_guard<std::mutex> lock(mu_);
  hostCache_[host] = *h;
  return h;
}

// Asks host itself, as Discover has already applied the alias. Status, media type and declared
// size are checked before the body is read, and nothing is cached here.
errors::Result<Host> Disco::discoverRemote(const svchost::Hostname& host) {
  auto client = retryhttp::NewClient();
  client->RetryMax = kDiscoRetries;
  client->RetryWaitMin = kDiscoWaitMin;
  client->RetryWaitMax = kDiscoWaitMax;
  client->Logger = nullptr;
  // The request runs on a background context that nothing cancels, so a
  // server's "Retry-After" must not stretch a wait beyond the longest one.
  client->Backoff = [self = client.get()](retryhttp::Duration min, retryhttp::Duration max, int attempt,
                                          const http::ResponsePtr& resp) {
    // A "Retry-After" of 30 seconds is thus cut to 1 second. self is a raw pointer because the
    // function is stored in the client it points to; an owning pointer would make the client hold
    // on to itself.
    return std::min(retryhttp::DefaultBackoff(*self->Clock, min, max, attempt, resp), max);
  };
  auto httpClient = std::make_shared<http::Client>();
  httpClient->Transport = Transport;
  httpClient->Timeout = kDiscoTimeout;
  httpClient->CheckRedirect = [](const http::Request& next, const std::vector<http::RequestPtr>& via) -> errors::Error {
    stdlog::Printf("[DEBUG] Service discovery redirected to %s", next.URL.String());
    // via lists the requests already made, the first one included, so three redirects are followed
    // and a fourth is refused.
    if (via.size() > kMaxRedirects) return errors::New("too many redirects");
    return nullptr;
  };
  client->HTTPClient = httpClient;

  url::URL discoURL;
  discoURL.Scheme = "https";
  discoURL.Host = host.String();
  discoURL.Path = std::string(kDiscoPath);
  auto req = retryhttp::NewRequestWithContext(context::Context::Background(), "GET", discoURL.String());
  if (!req.ok()) return text::Errorf("failed to create discovery request: %w", req.error());
  req->Header().Set("Accept", "application/json");

  // An error from the source is logged and the request goes out without credentials, so a failing
  // source doesn't stop discovery.
  auto creds = CredentialsForHost(host);
  if (!creds.ok()) {
    stdlog::Printf("[WARN] Failed to get credentials for %s: %s (ignoring)", host.String(), creds.error());
  } else if (*creds) {
    (*creds)->PrepareRequest(*req->Req);
  }

  stdlog::Printf("[DEBUG] Service discovery for %s at %s", host.String(), discoURL.String());
  retryhttp::Outcome out = client->Do(*req);
  if (!out.Err.ok()) return errors::Error(std::make_shared<ErrServiceDiscoveryNetworkRequest>(out.Err));
  closeBody closer{out.Response};
  const http::Response& resp = *out.Response;

  auto d = std::make_shared<Host::Data>();
  // Relative service URLs resolve against the address that finally answered: after a redirect to
  // another host, "/v1/" belongs to that host. The display name stays that of the host asked.
  d->discoURL = resp.Request ? resp.Request->URL : discoURL;
  d->hostname = host.ForDisplay();
  d->transport = Transport;

  // services is left unset, so the result isn't absent(), but a lookup with a well-formed id gives
  // ErrServiceNotProvided.
  if (resp.StatusCode == 404) return Host(std::move(d));
  if (resp.StatusCode != 200) return text::Errorf("failed to request discovery document: %s", resp.Status);

  const std::string contentType = resp.Header.Get("Content-Type");
  // Parameters are split off from the type, so "application/json; charset=utf-8" is accepted.
  auto media = http::ParseMediaType(contentType);
  if (!media.ok()) return text::Errorf("discovery URL has a malformed Content-Type %q", contentType);
  if (media->Type != "application/json") {
    return text::Errorf("discovery URL returned an unsupported Content-Type %q", media->Type);
  }
  // Looks just at the declared length, and exactly 1048576 bytes still pass. readLimited bounds
  // what is really read, whatever was declared.
  if (resp.ContentLength > kMaxDocumentSize) {
    return text::Errorf("discovery doc response is too large (got %d bytes; limit %d)", resp.ContentLength,
                        kMaxDocumentSize);
  }
  auto body = readLimited(*resp.Body, kMaxDocumentSize);
  if (!body.ok()) return text::Errorf("error reading discovery document body: %v", body.error());
  auto services = decodeServices(*body);
  if (!services.ok()) return services.error();
  d->services = std::move(*services);
  return Host(std::move(d));
}

}  // namespace disco
