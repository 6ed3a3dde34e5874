// Frame layout, protocol constants and the package's error values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/errors/errors.h"

namespace streammux {

// Protocol version carried in every header.
inline constexpr uint8_t protoVersion = 0;

// Frame types.
inline constexpr uint8_t typeData = 0;
inline constexpr uint8_t typeWindowUpdate = 1;
inline constexpr uint8_t typePing = 2;
inline constexpr uint8_t typeGoAway = 3;

// Frame flags.
inline constexpr uint16_t flagSYN = 1;
inline constexpr uint16_t flagACK = 2;
inline constexpr uint16_t flagFIN = 4;
inline constexpr uint16_t flagRST = 8;

// Go-away reason codes.
inline constexpr uint32_t goAwayNormal = 0;
inline constexpr uint32_t goAwayProtoErr = 1;
inline constexpr uint32_t goAwayInternalErr = 2;

inline constexpr size_t headerSize = 12;

// Every stream starts with this window in each direction.
inline constexpr uint32_t initialStreamWindow = 256 * 1024;

// A frame header: version, type, flags, stream id, length, big-endian.
class header {
 public:
  header() = default;

  uint8_t Version() const { return b_[0]; }
  uint8_t MsgType() const { return b_[1]; }
  uint16_t Flags() const { return static_cast<uint16_t>(b_[2] << 8 | b_[3]); }
  uint32_t StreamID() const { return get32(4); }
  uint32_t Length() const { return get32(8); }
  // "Vsn:%d Type:%d Flags:%d StreamID:%d Length:%d"
  std::string String() const;

  // Fills the header with version 0 and the given fields.
  void encode(uint8_t msgType, uint16_t flags, uint32_t streamID, uint32_t length);

  uint8_t* data() { return b_.data(); }
  const uint8_t* data() const { return b_.data(); }
  static constexpr size_t size() { return headerSize; }

 private:
  uint32_t get32(size_t at) const {
    return uint32_t(b_[at]) << 24 | uint32_t(b_[at + 1]) << 16 | uint32_t(b_[at + 2]) << 8 | uint32_t(b_[at + 3]);
  }
  std::array<uint8_t, headerSize> b_{};
};

// A network error that can report a time-out.
class NetError : public errors::ErrorImpl {
 public:
  NetError(errors::Error err, bool timeout, bool temporary)
      : err_(std::move(err)), timeout_(timeout), temporary_(temporary) {}
  std::string Text() const override { return err_.Text(); }
  std::string TypeName() const override { return "*streammux.NetError"; }
  bool Timeout() const { return timeout_; }
  bool Temporary() const { return temporary_; }

 private:
  errors::Error err_;
  bool timeout_;
  bool temporary_;
};

// The package's errors; each is one value, compared by identity.
extern const errors::Error ErrInvalidVersion;          // "invalid protocol version"
extern const errors::Error ErrInvalidMsgType;          // "invalid msg type"
extern const errors::Error ErrSessionShutdown;         // "session shutdown"
extern const errors::Error ErrStreamsExhausted;        // "streams exhausted"
extern const errors::Error ErrDuplicateStream;         // "duplicate stream initiated"
extern const errors::Error ErrRecvWindowExceeded;      // "recv window exceeded"
extern const errors::Error ErrTimeout;                 // "i/o deadline reached" (a NetError time-out)
extern const errors::Error ErrStreamClosed;            // "stream closed"
extern const errors::Error ErrUnexpectedFlag;          // "unexpected flag"
extern const errors::Error ErrRemoteGoAway;            // "remote end is not accepting connections"
extern const errors::Error ErrConnectionReset;         // "connection reset"
extern const errors::Error ErrConnectionWriteTimeout;  // "connection write timeout"
extern const errors::Error ErrKeepAliveTimeout;        // "keepalive timeout"

// Exit errors after a go away from the peer.
extern const errors::Error ErrProtocolGoAway;    // "streammux protocol error"
extern const errors::Error ErrInternalGoAway;    // "remote streammux internal error"
extern const errors::Error ErrUnexpectedGoAway;  // "unexpected go away received"

// A header or body cut short by the end of the connection.
extern const errors::Error ErrUnexpectedEOF;  // "unexpected EOF"

}  // namespace streammux
