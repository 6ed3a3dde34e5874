/*
 * Reports the plugin version and the current platform, as two lines of text or as a JSON object,
 * depending on the flag given to NewVersionView. Both views read the values through PluginVersion
 * and Platform when Summary runs, so the two forms agree.
 */
#include "internal/format/version.h"

#include "internal/format/json_error.h"
#include "internal/platforms/platforms.h"
#include "platform/json/json.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace format {

namespace {

// Kept with its line break, as the release tooling writes it.
constexpr std::string_view kVersionText = "1.4.0\n";

class humanVersionView : public VersionView {
 public:
  explicit humanVersionView(std::shared_ptr<View> view) : view_(std::move(view)) {}
  void Summary() override {
    // The "v" is added only here: the text shows v1.4.0, while the JSON field holds 1.4.0.
    view_->Output(text::Sprintf("Zorvath Stacks Plugin version: v%s\non %s", PluginVersion(), Platform()));
  }

 private:
  std::shared_ptr<View> view_;
};

class jsonVersionView : public VersionView {
 public:
  explicit jsonVersionView(std::shared_ptr<View> view) : view_(std::move(view)) {}
  void Summary() override {
    auto doc = json::SortedObject({{"platform", Platform()}, {"zorvath_stacks_plugin_version", PluginVersion()}});
    auto out = json::Marshal(doc);
    // On failure a hand-formatted error object replaces the summary, and the return keeps both
    // from being written.
    if (!out.ok()) {
      view_->ErrorJSON(text::Sprintf("{\"error\": \"Failed to marshal summary: %s\"}", JSONEscaped(out.error().Text())));
      return;
    }
    view_->OutputJSON(*out);
  }

 private:
  std::shared_ptr<View> view_;
};

}  // namespace

// Trimming turns "1.4.0\n" into "1.4.0"; the break would otherwise leave a blank line before the
// platform.
std::string PluginVersion() { return std::string(strings::TrimSpace(kVersionText)); }

std::string Platform() { return platforms::CurrentPlatform(); }

std::unique_ptr<VersionView> NewVersionView(bool json, std::shared_ptr<View> view) {
  if (json) return std::make_unique<jsonVersionView>(std::move(view));
  return std::make_unique<humanVersionView>(std::move(view));
}

}  // namespace format
