// The handshake settings this plugin and its host share. Header only, so
// that a host links none of the plugin's code for them.
#pragma once

#include "lib/plugin/serve.h"

namespace plugin {

// The variable through which the host proves that it started the plugin,
// and the value it sets there.
inline constexpr char kMagicCookieKey[] = "ZV_STACKS_MAGIC_COOKIE";
inline constexpr char kMagicCookieValue[] =
    "0feeb856c0a68e7b863601ac4ff35d489262d2686136c67045689adee28a8c5b"
    "e8c46e92e7a06b319b21d50459a0477880c710aa03347627794fbdcaff417d66";

// Protocol version 1 with the cookie above.
inline HandshakeConfig Handshake() { return HandshakeConfig{1, kMagicCookieKey, kMagicCookieValue}; }

}  // namespace plugin
