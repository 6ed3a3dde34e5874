// The handshake settings this plugin and its host share.
#pragma once

#include "lib/plugin/serve.h"

namespace plugin {

// The variable through which the host proves that it started the plugin,
// and the value it sets there.
inline constexpr char kMagicCookieKey[] = "ZV_STACKS_MAGIC_COOKIE";
extern const char kMagicCookieValue[];

// Protocol version 1 with the cookie above.
HandshakeConfig Handshake();

}  // namespace plugin
