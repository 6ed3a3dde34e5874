// The action shape of the two approve-all-plans commands, whose views
// (of a deployment group, of a deployment run) offer the same operations.
#pragma once

#include <functional>
#include <string>

#include "commands/service.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/view.h"
#include "platform/errors/errors.h"

namespace commands {

// Diags of diags, the in-progress line, approve (the Client operation),
// then the failure or success line; the result as the action shape's.
template <class V>
int approveAllPlansShape(format::View& out, V& v, const diagnostics::Diagnostics& diags,
                         std::function<errors::Error()> approve) {
  return actionShape(out, {
                              .diags = [&] { return v.Diags(diags); },
                              .inProgress = [&] { return v.ApproveAllPlansInProgress(); },
                              .call = std::move(approve),
                              .failure = [&](const std::string& e) { return v.ApproveAllPlansFailure(e); },
                              .success = [&] { return v.ApproveAllPlansSuccess(); },
                          });
}

}  // namespace commands
