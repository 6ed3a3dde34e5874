/*
 * Translates between JSON files and the calls of the fake engine: a script becomes the calls it
 * expects with their replies, and the calls it received become one JSON line each. Both directions
 * look a method up among the generated protobuf descriptors and build its request or reply message
 * at run time, so no code is tied to a particular method's fields. The script has to be loaded
 * before the plugin calls the engine, and the calls written once they are over. Errors come back
 * as values, with nullptr for success.
 */
#include "tools/zvhost/script.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>

#include <fstream>
#include <memory>

#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/packages/packages.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace zvhost {

namespace {

namespace pb = google::protobuf;

// The method of a path "/pkg.Service/Method" or of a bare method name of
// one of the engine's services.
const pb::MethodDescriptor* findMethod(const std::string& name) {
  // Touching one message of each file keeps its descriptors linked in.
  (void)zorvath1::dependencies::OpenSourceBundle_Request::descriptor();
  (void)zorvath1::packages::ProviderPackageVersions_Request::descriptor();
  (void)zorvath1::stacks::OpenStackConfiguration_Request::descriptor();
  const auto* pool = pb::DescriptorPool::generated_pool();
  // The path form becomes a protobuf full name by dropping the first slash and turning the next
  // into a dot: "/a.b.S/M" is looked up as "a.b.S.M".
  if (name.starts_with("/")) {
    std::string full = name.substr(1);
    auto slash = full.find('/');
    if (slash == std::string::npos) return nullptr;
    full[slash] = '.';
    return pool->FindMethodByName(full);
  }
  // A bare name is tried in the services in this order, so the first wins if two have a method of
  // that name. The full path reaches the other one.
  for (const char* svc : {"zorvath1.dependencies.Dependencies", "zorvath1.packages.Packages", "zorvath1.stacks.Stacks"})
    if (const auto* m = pool->FindMethodByName(std::string(svc) + "." + name)) return m;
  return nullptr;
}

std::string methodPath(const pb::MethodDescriptor& m) { return "/" + m.service()->full_name() + "/" + m.name(); }

// Makes an empty message of a type known only at run time. The factory keeps the prototype; the
// copy made by New belongs to the caller.
std::unique_ptr<pb::Message> newMessage(const pb::Descriptor* d) {
  const pb::Message* proto = pb::MessageFactory::generated_factory()->GetPrototype(d);
  return std::unique_ptr<pb::Message>(proto->New());
}

}  // namespace

std::string EngineMethodPath(const std::string& name) {
  const pb::MethodDescriptor* m = findMethod(name);
  return m == nullptr ? std::string() : methodPath(*m);
}

// Steps are handed to the engine as they are read. The first bad one ends the loading with its
// number, counted from 1, and the steps before it stay registered.
errors::Error LoadEngineScript(fakeengine::Engine& engine, const std::string& path) {
  auto raw = io::ReadFile(path);
  if (!raw.ok()) return text::Errorf("reading the engine script: %w", raw.error());
  auto doc = json::Parse(*raw);
  if (!doc.ok()) return text::Errorf("engine script %s: %w", path, doc.error());
  if (!doc->is_array()) return text::Errorf("engine script %s: not a JSON array", path);
  int i = 0;
  for (const auto& step : doc->array()) {
    ++i;
    const json::Value* method = step.find("method");
    if (method == nullptr || !method->is_string()) return text::Errorf("engine script step %d: no \"method\"", i);
    const pb::MethodDescriptor* m = findMethod(method->as_string());
    if (m == nullptr) return text::Errorf("engine script step %d: unknown method %q", i, method->as_string());
    // A step that states its own outcome takes precedence over the built-in package answers below.
    const bool scripted =
        step.find("reply") != nullptr || step.find("status") != nullptr || step.find("hang") != nullptr;
    if (methodPath(*m) == fakeengine::kFetchProviderPackage && !scripted) {
      engine.ExpectCall(methodPath(*m), fakeengine::FetchProviderPackage);
      continue;
    }
    if (const json::Value* trees = step.find("trees"); trees != nullptr && !scripted) {
      if (methodPath(*m) != fakeengine::kFetchModulePackage || !trees->is_object())
        return text::Errorf("engine script step %d: \"trees\" is an object of a FetchModulePackage step", i);
      fakeengine::PackageTrees byURL;
      for (const auto& [u, dir] : trees->object()) {
        if (!dir.is_string()) return text::Errorf("engine script step %d: the tree of %q is not a text", i, u);
        const std::string& d = dir.as_string();
        // A relative directory is taken from where the script lies, not from the working
        // directory: "pkgs/x" in t/a.json means t/pkgs/x.
        byURL[u] = d.starts_with("/") ? d : slashpath::Join({slashpath::Dir(path), d});
      }
      engine.ExpectCall(methodPath(*m), fakeengine::FetchModulePackage(std::move(byURL)));
      continue;
    }
    fakeengine::Reply reply;
    // The outcomes are tried in the order hang, status, reply, and the first that applies wins. A
    // "hang" of false falls through to the others.
    if (const json::Value* hang = step.find("hang"); hang != nullptr && hang->as_bool()) {
      reply.Hang();
    } else if (const json::Value* status = step.find("status"); status != nullptr) {
      // Stays in force when the step gives no code or one that is not an integer.
      int code = 2;  // UNKNOWN
      if (const json::Value* c = status->find("code"); c != nullptr && c->as_int64().ok())
        code = static_cast<int>(*c->as_int64());
      std::string message;
      if (const json::Value* msg = status->find("message"); msg != nullptr) message = msg->as_string();
      reply.Finish(grpc::Status(static_cast<grpc::StatusCode>(code), message));
    } else {
      // Without a "reply" the message goes out with its fields unset. With one, the JSON is
      // matched against the method's output type here, so a misspelt field fails the loading and
      // not some later call.
      auto msg = newMessage(m->output_type());
      if (const json::Value* r = step.find("reply"); r != nullptr) {
        auto text = json::Marshal(*r);
        if (!text.ok()) return text.error();
        auto st = pb::util::JsonStringToMessage(*text, msg.get());
        if (!st.ok())
          return text::Errorf("engine script step %d: reply of %s: %s", i, m->name(), std::string(st.message()));
      }
      reply.Send(*msg);
    }
    engine.Expect(methodPath(*m), std::move(reply));
  }
  return nullptr;
}

// Collects the text first and then replaces the file's content. A call keeps its line even when
// its request cannot be shown: the request is null if the method is unknown or its bytes do not
// parse.
errors::Error WriteEngineCalls(const fakeengine::Engine& engine, const std::string& path) {
  std::string out;
  for (const auto& call : engine.Calls()) {
    std::string request = "null";
    if (const auto* m = findMethod(call.method)) {
      auto msg = newMessage(m->input_type());
      std::string js;
      pb::util::JsonPrintOptions opts;
      // Prints field names as the .proto files spell them, such as source_address, where the
      // default would be sourceAddress.
      opts.preserve_proto_field_names = true;
      if (msg->ParseFromString(call.request) && pb::util::MessageToJsonString(*msg, &js, opts).ok()) request = js;
    }
    out += "{\"method\":" + json::Quote(call.method) + ",\"request\":" + request + "}\n";
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << out;
  // Also catches a file that could not be opened, since the stream is then already in a failed
  // state.
  if (!f) return text::Errorf("writing the engine calls to %s: failed", path);
  return nullptr;
}

}  // namespace zvhost
