/*
 * Writes frame headers in network byte order, renders them as text, and defines the error values
 * that the session code returns and compares. encode is the counterpart of the getters in the
 * header class, so both must agree on the offsets: version at 0, type at 1, flags at 2, stream id
 * at 4, length at 8.
 */
#include "lib/streammux/const.h"

#include "platform/text/format.h"

namespace streammux {

std::string header::String() const {
  return text::Sprintf("Vsn:%d Type:%d Flags:%d StreamID:%d Length:%d", Version(), MsgType(), Flags(), StreamID(),
                       Length());
}

// The length field is not always a body size: a ping puts its id there and a go away its reason
// code.
void header::encode(uint8_t msgType, uint16_t flags, uint32_t streamID, uint32_t length) {
  b_[0] = protoVersion;
  b_[1] = msgType;
  b_[2] = static_cast<uint8_t>(flags >> 8);
  b_[3] = static_cast<uint8_t>(flags);
  // The highest byte goes first, so stream id 258 becomes 0, 0, 1, 2 in bytes 4 to 7.
  for (int i = 0; i < 4; ++i) {
    b_[4 + i] = static_cast<uint8_t>(streamID >> (24 - 8 * i));
    b_[8 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
}

const errors::Error ErrInvalidVersion = errors::New("invalid protocol version");
const errors::Error ErrInvalidMsgType = errors::New("invalid msg type");
const errors::Error ErrSessionShutdown = errors::New("session shutdown");
const errors::Error ErrStreamsExhausted = errors::New("streams exhausted");
const errors::Error ErrDuplicateStream = errors::New("duplicate stream initiated");
const errors::Error ErrRecvWindowExceeded = errors::New("recv window exceeded");
const errors::Error ErrTimeout =
    errors::Error(std::make_shared<NetError>(errors::New("i/o deadline reached"), true, false));
const errors::Error ErrStreamClosed = errors::New("stream closed");
const errors::Error ErrUnexpectedFlag = errors::New("unexpected flag");
const errors::Error ErrRemoteGoAway = errors::New("remote end is not accepting connections");
const errors::Error ErrConnectionReset = errors::New("connection reset");
const errors::Error ErrConnectionWriteTimeout = errors::New("connection write timeout");
const errors::Error ErrKeepAliveTimeout = errors::New("keepalive timeout");

const errors::Error ErrProtocolGoAway = errors::New("streammux protocol error");
const errors::Error ErrInternalGoAway = errors::New("remote streammux internal error");
const errors::Error ErrUnexpectedGoAway = errors::New("unexpected go away received");

const errors::Error ErrUnexpectedEOF = errors::New("unexpected EOF");

}  // namespace streammux
