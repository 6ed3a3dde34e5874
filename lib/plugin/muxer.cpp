/*
 * Adapts accepted connections between the socket listener, the muxer and the gRPC server, handing
 * on descriptor ownership and returning accept errors.
 */
#include "lib/plugin/muxer.h"

namespace plugin {

errors::Result<std::shared_ptr<streammux::Conn>> muxSocketListener::AcceptConn() {
  auto conn = ln_->Accept();
  if (!conn.ok()) return conn.error();
  // release() leaves FdConn as the descriptor's one owner.
  return std::shared_ptr<streammux::Conn>(std::make_shared<streammux::FdConn>(conn->release()));
}

errors::Result<Conn> muxListener::Accept() {
  auto fd = m_->Accept();
  if (!fd.ok()) return fd.error();
  return Conn(*fd);
}

}  // namespace plugin
