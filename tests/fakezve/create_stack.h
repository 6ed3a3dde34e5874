// The fake service's answer to stack creation.
#pragma once

#include <string>

#include "tests/httpserver/httpserver.h"

namespace fakezve {

// The answer of the stack create route ("POST /api/v2/stacks") for a new
// stack of this id: 201 and the stack with the request's name, working
// directory and project relation. A body that is not a stack document with
// a name and a project is answered 422.
//
// Example:
//   svc->Handle("POST /api/v2/stacks", [](const auto& r) { return fakezve::CreatedStack(r, "st-new"); });
httpserver::Reply CreatedStack(const httpserver::Request& r, const std::string& id);

}  // namespace fakezve
