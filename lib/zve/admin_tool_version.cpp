#include "lib/zve/admin_tool_version.h"

#include <algorithm>

#include "lib/zve/check_errors.h"

namespace zve::detail {

namespace {

const errors::Error kDownloadRequired = errors::New("valid archs or url and sha are required");

bool filledText(const std::string* s) { return s != nullptr && !s->empty(); }

bool validToolArch(const ToolVersionArchitecture& a) {
  return !a.URL.empty() && !a.Sha.empty() && a.OS == "linux" && (a.Arch == "amd64" || a.Arch == "arm64");
}

}  // namespace

errors::Error checkToolVersionCreate(bool nothingSet, const std::string* version, const std::string* url,
                                     const std::string* digest, const std::vector<ToolVersionArchitecture>& archs,
                                     const errors::Error& emptyOptions) {
  if (nothingSet) return emptyOptions;
  if (!filledText(version)) return kVersionRequired;
  // With a list the release's own URL and digest neither help nor hurt.
  const bool downloadable =
      archs.empty() ? filledText(url) && filledText(digest) : std::all_of(archs.begin(), archs.end(), validToolArch);
  return downloadable ? errors::Error() : kDownloadRequired;
}

}  // namespace zve::detail

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(ToolVersionArchitecture, "zve.ToolVersionArchitecture",
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"), JSONAPI_FIELD(Sha, .jsonapi = "attr,sha"),
    JSONAPI_FIELD(OS, .jsonapi = "attr,os"), JSONAPI_FIELD(Arch, .jsonapi = "attr,arch"));

}  // namespace zve
