/*
 * Pairs protocol version 1 with the magic cookie's key and value in the configuration Handshake()
 * returns.
 */
#include "plugin/handshake.h"

namespace plugin {

const char kMagicCookieValue[] =
    "0feeb856c0a68e7b863601ac4ff35d489262d2686136c67045689adee28a8c5b"
    "e8c46e92e7a06b319b21d50459a0477880c710aa03347627794fbdcaff417d66";

HandshakeConfig Handshake() { return HandshakeConfig{1, kMagicCookieKey, kMagicCookieValue}; }

}  // namespace plugin
