/*
 * Builds the views of the four deployment actions, in the human or the JSON form as the json flag
 * asks. The functions hand their arguments to the shared template newActionView and differ in the
 * types they name: the interface to return, then the human class, then the JSON class. The member
 * row is not passed here, as it is already part of those classes.
 */
#include "internal/format/deployment_action.h"

namespace format {

std::unique_ptr<DeploymentGroupApproveAllPlansView> NewDeploymentGroupApproveAllPlansView(
    context::Context ctx, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
    std::string id) {
  // Both forms implement the same interface, so swapping the human and the JSON class would still
  // compile and give the wrong output.
  return newActionView<DeploymentGroupApproveAllPlansView, humanDeploymentGroupApproveAllPlansView,
                       jsonDeploymentGroupApproveAllPlansView>(std::move(ctx), std::move(view), std::move(files), json,
                                                               std::move(id));
}

std::unique_ptr<DeploymentGroupRerunView> NewDeploymentGroupRerunView(context::Context ctx, std::shared_ptr<View> view,
                                                                      std::shared_ptr<configs::Files> files, bool json,
                                                                      std::string id) {
  return newActionView<DeploymentGroupRerunView, humanDeploymentGroupRerunView, jsonDeploymentGroupRerunView>(
      std::move(ctx), std::move(view), std::move(files), json, std::move(id));
}

std::unique_ptr<DeploymentRunApproveAllPlansView> NewDeploymentRunApproveAllPlansView(
    context::Context ctx, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
    std::string id) {
  // The run classes offer the same methods as the group ones but are separate types with another
  // member row.
  return newActionView<DeploymentRunApproveAllPlansView, humanDeploymentRunApproveAllPlansView,
                       jsonDeploymentRunApproveAllPlansView>(std::move(ctx), std::move(view), std::move(files), json,
                                                             std::move(id));
}

std::unique_ptr<DeploymentRunsCancelView> NewDeploymentRunsCancelView(context::Context ctx, std::shared_ptr<View> view,
                                                                      std::shared_ptr<configs::Files> files, bool json,
                                                                      std::string id) {
  return newActionView<DeploymentRunsCancelView, humanDeploymentRunsCancelView, jsonDeploymentRunsCancelView>(
      std::move(ctx), std::move(view), std::move(files), json, std::move(id));
}

}  // namespace format
