// Multiplexing of the plugin connection: the muxer as serving and the broker
// hold it, and the listeners between the socket, the muxer and the gRPC
// server.
#pragma once

#include <memory>
#include <string>

#include "lib/plugin/internal/grpcmux/muxer.h"
#include "lib/plugin/listener.h"
#include "platform/errors/errors.h"

namespace plugin {

// Serving makes none while multiplexing is off, so the broker then dials
// the announced sockets.
using GRPCMuxer = grpcmux::GRPCMuxer;

// The plugin's socket listener as the muxer takes its one connection.
class muxSocketListener : public grpcmux::SocketListener {
 public:
  explicit muxSocketListener(std::shared_ptr<Listener> ln) : ln_(std::move(ln)) {}
  errors::Result<std::shared_ptr<streammux::Conn>> AcceptConn() override;
  errors::Error Close() override { return ln_->Close(); }
  std::string Network() const override { return ln_->Network(); }
  std::string Address() const override { return ln_->Address(); }

 private:
  std::shared_ptr<Listener> ln_;
};

// The muxer as the gRPC server's listener: every stream the host opens is
// one connection. Closing it closes the session and the socket listener.
class muxListener : public Listener {
 public:
  explicit muxListener(std::shared_ptr<grpcmux::GRPCServerMuxer> m) : m_(std::move(m)) {}
  errors::Result<Conn> Accept() override;
  errors::Error Close() override { return m_->Close(); }
  std::string Network() const override { return m_->Network(); }
  std::string Address() const override { return m_->Address(); }

 private:
  std::shared_ptr<grpcmux::GRPCServerMuxer> m_;
};

}  // namespace plugin
