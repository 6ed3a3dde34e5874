// The views of the four deployment actions: approve all plans of a group,
// rerun named deployments of a group, approve all plans of a run, cancel a
// run. They differ only in their row of the member table (action.cpp) and,
// for a rerun, in the deployment names the methods take.
//
// The command's order: Diags (its error printed with View::Error ends the
// command with 1), the in-progress call, the service call, then the success
// or the failure; an error a method returns is printed by the command. The
// JSON failure line of the two run actions goes to standard error, that of
// the group actions to standard output.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/format/action.h"

namespace format {

class DeploymentGroupApproveAllPlansView {
 public:
  virtual ~DeploymentGroupApproveAllPlansView() = default;
  virtual errors::Error ApproveAllPlansInProgress() = 0;
  virtual errors::Error ApproveAllPlansSuccess() = 0;
  virtual errors::Error ApproveAllPlansFailure(std::string_view message) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentGroupRerunView {
 public:
  virtual ~DeploymentGroupRerunView() = default;
  virtual errors::Error RerunInProgress() = 0;
  // names: the deployments as the command split them from its flag.
  virtual errors::Error RerunSuccess(const std::vector<std::string>& names) = 0;
  virtual errors::Error RerunFailure(std::string_view message, const std::vector<std::string>& names) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentRunApproveAllPlansView {
 public:
  virtual ~DeploymentRunApproveAllPlansView() = default;
  virtual errors::Error ApproveAllPlansInProgress() = 0;
  virtual errors::Error ApproveAllPlansSuccess() = 0;
  virtual errors::Error ApproveAllPlansFailure(std::string_view message) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentRunsCancelView {
 public:
  virtual ~DeploymentRunsCancelView() = default;
  virtual errors::Error CancelInProgress() = 0;
  virtual errors::Error CancelSuccess() = 0;
  virtual errors::Error CancelFailure(std::string_view message) = 0;
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
};

// The members over either side of the family (humanAction or jsonAction);
// M is the member's row.
template <class Interface, class Side, const actionMember* M>
struct approveAllPlansView final : Interface, Side {
  approveAllPlansView(decltype(Side::view) view, context::Context ctx, std::string id)
      : Side{std::move(view), std::move(ctx), std::move(id), M} {}
  errors::Error ApproveAllPlansInProgress() override { return Side::InProgress(); }
  errors::Error ApproveAllPlansSuccess() override { return Side::Success(); }
  errors::Error ApproveAllPlansFailure(std::string_view message) override { return Side::Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return Side::Diags(diags); }
};

template <class Side>
struct rerunView final : DeploymentGroupRerunView, Side {
  rerunView(decltype(Side::view) view, context::Context ctx, std::string id)
      : Side{std::move(view), std::move(ctx), std::move(id), &kDeploymentGroupRerun} {}
  errors::Error RerunInProgress() override { return Side::InProgress(); }
  errors::Error RerunSuccess(const std::vector<std::string>& names) override { return Side::Success(&names); }
  errors::Error RerunFailure(std::string_view message, const std::vector<std::string>& names) override {
    return Side::Failure(message, &names);
  }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return Side::Diags(diags); }
};

template <class Side>
struct cancelView final : DeploymentRunsCancelView, Side {
  cancelView(decltype(Side::view) view, context::Context ctx, std::string id)
      : Side{std::move(view), std::move(ctx), std::move(id), &kDeploymentRunsCancel} {}
  errors::Error CancelInProgress() override { return Side::InProgress(); }
  errors::Error CancelSuccess() override { return Side::Success(); }
  errors::Error CancelFailure(std::string_view message) override { return Side::Failure(message); }
  errors::Error Diags(const diagnostics::Diagnostics& diags) override { return Side::Diags(diags); }
};

using humanDeploymentGroupApproveAllPlansView =
    approveAllPlansView<DeploymentGroupApproveAllPlansView, humanAction, &kDeploymentGroupApproveAllPlans>;
using jsonDeploymentGroupApproveAllPlansView =
    approveAllPlansView<DeploymentGroupApproveAllPlansView, jsonAction, &kDeploymentGroupApproveAllPlans>;
using humanDeploymentGroupRerunView = rerunView<humanAction>;
using jsonDeploymentGroupRerunView = rerunView<jsonAction>;
using humanDeploymentRunApproveAllPlansView =
    approveAllPlansView<DeploymentRunApproveAllPlansView, humanAction, &kDeploymentRunApproveAllPlans>;
using jsonDeploymentRunApproveAllPlansView =
    approveAllPlansView<DeploymentRunApproveAllPlansView, jsonAction, &kDeploymentRunApproveAllPlans>;
using humanDeploymentRunsCancelView = cancelView<humanAction>;
using jsonDeploymentRunsCancelView = cancelView<jsonAction>;

// The JSON view when json is set, else the human one; both over view and
// files, for the deployment group (the first two) or run (the last two) id.
std::unique_ptr<DeploymentGroupApproveAllPlansView> NewDeploymentGroupApproveAllPlansView(
    context::Context ctx, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json, std::string id);
std::unique_ptr<DeploymentGroupRerunView> NewDeploymentGroupRerunView(context::Context ctx, std::shared_ptr<View> view,
                                                                      std::shared_ptr<configs::Files> files, bool json,
                                                                      std::string id);
std::unique_ptr<DeploymentRunApproveAllPlansView> NewDeploymentRunApproveAllPlansView(
    context::Context ctx, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json, std::string id);
std::unique_ptr<DeploymentRunsCancelView> NewDeploymentRunsCancelView(context::Context ctx, std::shared_ptr<View> view,
                                                                      std::shared_ptr<configs::Files> files, bool json,
                                                                      std::string id);

}  // namespace format
