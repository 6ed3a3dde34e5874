// The sub-path rule of source addresses, for the checks this package makes
// before it builds an address: empty, or slash-separated parts of valid
// UTF-8 with no empty, "." or ".." part.
#pragma once

#include <string_view>

namespace sourcebundle {

bool validSubPath(std::string_view sub);

}  // namespace sourcebundle
