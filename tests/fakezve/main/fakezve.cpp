// fakezve FIXTURE: serves the fake hosted service described by a JSON file
// and prints its URL on one line; ends when its standard input closes.
//
// The fixture: {"token": "T", "ping": {"status": 200, "headers": {"X-RateLimit-Limit": "30"}},
//               "collections": {"organizations/o/stacks": [{"type": "stacks", "id": "st-1", ...}]}}
#include <unistd.h>

#include <cstdio>

#include "platform/io/io.h"
#include "tests/fakezve/fakezve.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fakezve FIXTURE\n");
    return 2;
  }
  auto text = io::ReadFile(argv[1]);
  if (!text.ok()) {
    std::fprintf(stderr, "fakezve: %s\n", text.error().Text().c_str());
    return 1;
  }
  auto fixture = json::Parse(*text);
  if (!fixture.ok() || !fixture->is_object()) {
    std::fprintf(stderr, "fakezve: %s: not a JSON object\n", argv[1]);
    return 1;
  }
  fakezve::Options opts;
  if (const json::Value* t = fixture->find("token"); t != nullptr && t->is_string()) opts.token = t->as_string();
  auto svc = fakezve::Service::Start(opts);
  if (!svc.ok()) {
    std::fprintf(stderr, "fakezve: %s\n", svc.error().Text().c_str());
    return 1;
  }
  if (const json::Value* p = fixture->find("ping"); p != nullptr && p->is_object()) {
    fakezve::Ping ping;
    if (const json::Value* s = p->find("status"); s != nullptr && s->as_int64().ok()) ping.status = int(*s->as_int64());
    if (const json::Value* h = p->find("headers"); h != nullptr && h->is_object()) {
      ping.headers.clear();
      for (const auto& [k, v] : h->object()) {
        if (v.is_string()) ping.headers.emplace_back(k, v.as_string());
      }
    }
    (*svc)->SetPing(std::move(ping));
  }
  if (const json::Value* c = fixture->find("collections"); c != nullptr && c->is_object()) {
    for (const auto& [path, list] : c->object()) {
      if (!list.is_array()) continue;
      for (const auto& r : list.array()) (*svc)->AddResource(path, r);
    }
  }
  std::printf("%s\n", (*svc)->URL().c_str());
  std::fflush(stdout);
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
