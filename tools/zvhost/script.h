// Engine scripts for zvhost: the calls the fake engine expects, read from a
// file, and the calls it received, written to one.
//
// A script is a JSON array; each element is one expected call, in order:
//   {"method": "OpenSourceBundle",              // or the full path
//    "reply": {"sourceBundleHandle": "7"},       // the response in protobuf's JSON mapping
//    "status": {"code": 14, "message": "gone"},  // or, instead, a gRPC status
//    "hang": true}                               // or no answer until cancelled
// A FetchProviderPackage step with none of the three is answered by the
// fake's stand-in download (fakeengine::FetchProviderPackage): the files go
// below the request's cache_dir, relative to zvhost's working directory.
// A FetchModulePackage step may instead name fixture trees by URL,
//   {"method": "FetchModulePackage", "trees": {"git::https://example.com/net.git": "net"}}
// and is answered by copying the tree of the request's url (a relative
// directory is taken from the script's own) into its cache_dir.
#pragma once

#include <string>

#include "platform/errors/errors.h"
#include "tests/fakeengine/fakeengine.h"

namespace zvhost {

// The method path of a method of the engine's services, given by its bare
// name or its path; empty for an unknown one.
std::string EngineMethodPath(const std::string& name);

// Adds every call of the script at path to engine's expectations.
errors::Error LoadEngineScript(fakeengine::Engine& engine, const std::string& path);

// Writes one JSON line per call the engine received, in order:
// {"method":"/zorvath1.stacks.Stacks/OpenStackConfiguration","request":{...}}.
errors::Error WriteEngineCalls(const fakeengine::Engine& engine, const std::string& path);

}  // namespace zvhost
