/*
 * Turns the kinds of body a caller may give into a function that yields a reader for each attempt,
 * together with a length. factoryFor does this for both SetBody and FromRequest; the function is
 * kept in body_, which BodyBytes, WriteTo and the client's retry loop call. Kinds held in memory
 * get a new reader with its own position each time, while a seekable reader is rewound and lent
 * out again, so readers made from it share one position and must be used one after another. Buffer
 * and BytesReader guard their state with a mutex.
 */
#include <cstring>

#include "lib/zve/retryhttp/retryhttp.h"

namespace retryhttp {
namespace {

// Reads shared bytes that nobody changes, each reader with its own position, so several can run
// over one string without copying it. Close does nothing and the bytes stay readable after it.
class bytesReadCloser : public http::ReadCloser, public LenReader {
 public:
  explicit bytesReadCloser(std::shared_ptr<const std::string> data, size_t pos = 0)
      : data_(std::move(data)), pos_(pos) {}
  io::ReadResult Read(char* buf, size_t len) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (pos_ >= data_->size()) return {0, errors::ErrEOF};
    size_t n = std::min(len, data_->size() - pos_);
    std::memcpy(buf, data_->data() + pos_, n);
    pos_ += n;
    return {n, nullptr};
  }
  errors::Error Close() override { return nullptr; }
  int64_t Len() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return pos_ >= data_->size() ? 0 : int64_t(data_->size() - pos_);
  }

 private:
  // Mutable because Len is const and still has to lock.
  mutable std::mutex mu_;
  std::shared_ptr<const std::string> data_;
  size_t pos_;
};

// Forwards reads and hides the reader's Close.
class noCloseReader : public io::Reader {
 public:
  // The class is no http::Closer, so the cast in WriteTo finds nothing to close and the reader can
  // be used for the next attempt.
  explicit noCloseReader(std::shared_ptr<io::Reader> r) : r_(std::move(r)) {}
  io::ReadResult Read(char* buf, size_t len) override { return r_->Read(buf, len); }

 private:
  std::shared_ptr<io::Reader> r_;
};

std::shared_ptr<io::Reader> overBytes(std::shared_ptr<const std::string> data, size_t pos = 0) {
  return std::make_shared<bytesReadCloser>(std::move(data), pos);
}

// An empty body function means that there is no body at all. A length of 0 can also mean that the
// length is not known, as for a reader that is no LenReader.
struct Factory {
  ReaderFunc body;
  int64_t length = 0;
};

errors::Result<Factory> factoryFor(RawBody::Kind kind, std::string bytes, const std::shared_ptr<io::Reader>& reader,
                                   const ReaderFunc& func, const std::string& type) {
  Factory f;
  switch (kind) {
    case RawBody::Kind::None:
      return f;
    case RawBody::Kind::Buffer: {
      // The static cast relies on the RawBody constructors, which set this kind just for a real
      // Buffer.
      auto buf = std::static_pointer_cast<Buffer>(reader);
      f.body = [buf]() -> errors::Result<std::shared_ptr<io::Reader>> {
        // The unread bytes are copied on each call, while the length is taken once, below; the
        // buffer should therefore not be written to or read from while the request is in use.
        return overBytes(std::make_shared<const std::string>(buf->Bytes()));
      };
      f.length = buf->Len();
      return f;
    }
    case RawBody::Kind::BytesReader: {
      // The copy fixes data and position as they are now. Each attempt starts from that position,
      // and reading the caller's own reader later changes nothing.
      auto snapshot = std::make_shared<const BytesReader>(*std::static_pointer_cast<BytesReader>(reader));
      f.body = [snapshot]() -> errors::Result<std::shared_ptr<io::Reader>> {
        return std::shared_ptr<io::Reader>(std::make_shared<BytesReader>(*snapshot));
      };
      f.length = snapshot->Len();
      return f;
    }
    case RawBody::Kind::Bytes: {
      auto data = std::make_shared<const std::string>(std::move(bytes));
      f.body = [data]() -> errors::Result<std::shared_ptr<io::Reader>> { return overBytes(data); };
      f.length = int64_t(data->size());
      return f;
    }
    case RawBody::Kind::Func: {
      f.body = func;
      // Called once here for its length, so func runs once more than there are attempts. If it
      // fails now, the body is refused before anything is sent.
      auto tmp = func();
      if (!tmp.ok()) return tmp.error();
      if (auto lr = std::dynamic_pointer_cast<LenReader>(*tmp)) f.length = lr->Len();
      if (auto c = std::dynamic_pointer_cast<http::Closer>(*tmp)) (void)c->Close();  // only its length was wanted
      return f;
    }
    case RawBody::Kind::Reader: {
      if (auto seeker = std::dynamic_pointer_cast<ReadSeeker>(reader)) {
        f.body = [seeker]() -> errors::Result<std::shared_ptr<io::Reader>> {
          // Goes back to the first byte of the stream before each attempt; a failed rewind becomes
          // the error of that attempt.
          auto pos = seeker->Seek(0, 0);
          if (!pos.ok()) return pos.error();
          // The same reader is handed out each time: closing it must not end it.
          return std::shared_ptr<io::Reader>(std::make_shared<noCloseReader>(seeker));
        };
        if (auto lr = std::dynamic_pointer_cast<LenReader>(reader)) f.length = lr->Len();
        return f;
      }
      // Such a reader can be read just once, so its whole content is taken into memory now to be
      // replayed. The caller's reader is used up afterwards.
      auto all = io::ReadAll(*reader);
      if (!all.ok()) return all.error();
      // Gives http::NoBody() instead of a reader over zero bytes. Unlike the None kind, the
      // function is still set.
      if (all->empty()) {
        f.body = []() -> errors::Result<std::shared_ptr<io::Reader>> {
          return std::shared_ptr<io::Reader>(http::NoBody());
        };
        return f;
      }
      auto data = std::make_shared<const std::string>(std::move(*all));
      f.body = [data]() -> errors::Result<std::shared_ptr<io::Reader>> { return overBytes(data); };
      f.length = int64_t(data->size());
      return f;
    }
    case RawBody::Kind::Unsupported:
      break;
  }
  return text::Errorf("cannot handle type %s", type);
}

}  // namespace

// ---- Buffer ----

io::ReadResult Buffer::Read(char* buf, size_t len) {
  std::lock_guard<std::mutex> lock(mu_);
  // Once everything is read the storage is dropped, so a buffer that is filled and emptied in turn
  // does not keep growing.
  if (pos_ >= data_.size()) {
    data_.clear();
    pos_ = 0;
    // A read of zero bytes from an empty buffer is no end of file.
    return {0, len == 0 ? nullptr : errors::ErrEOF};
  }
  size_t n = std::min(len, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return {n, nullptr};
}

io::WriteResult Buffer::Write(std::string_view data) {
  std::lock_guard<std::mutex> lock(mu_);
  data_.append(data);
  return {data.size(), nullptr};
}

int64_t Buffer::Len() const {
  std::lock_guard<std::mutex> lock(mu_);
  return int64_t(data_.size() - pos_);
}

std::string Buffer::Bytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  // The unread part only, and without consuming it: after "abcd" was written and one byte read,
  // this gives "bcd" each time.
  return data_.substr(pos_);
}

// ---- BytesReader ----

BytesReader::BytesReader(const BytesReader& other) {
  // Only the other reader needs the lock, as nobody else can see this one yet. The bytes are
  // shared, the position is copied.
  std::lock_guard<std::mutex> lock(other.mu_);
  data_ = other.data_;
  pos_ = other.pos_;
}

io::ReadResult BytesReader::Read(char* buf, size_t len) {
  std::lock_guard<std::mutex> lock(mu_);
  // Seek may have put the position beyond the end, hence the comparison with >=.
  if (pos_ >= int64_t(data_->size())) return {0, errors::ErrEOF};
  size_t n = std::min(len, data_->size() - size_t(pos_));
  std::memcpy(buf, data_->data() + pos_, n);
  pos_ += int64_t(n);
  return {n, nullptr};
}

errors::Result<int64_t> BytesReader::Seek(int64_t offset, int whence) {
  std::lock_guard<std::mutex> lock(mu_);
  // whence is 0 for the start, 1 for the current position and 2 for the end; -1 marks other
  // values. With ten bytes, Seek(-3, 2) gives 7. A target past the end is accepted.
  int64_t base = whence == 0 ? 0 : whence == 1 ? pos_ : whence == 2 ? int64_t(data_->size()) : -1;
  if (base < 0) return errors::New("bytes.Reader.Seek: invalid whence");
  if (base + offset < 0) return errors::New("bytes.Reader.Seek: negative position");
  pos_ = base + offset;
  return pos_;
}

int64_t BytesReader::Len() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pos_ >= int64_t(data_->size()) ? 0 : int64_t(data_->size()) - pos_;
}

// ---- RawBody ----

RawBody::RawBody(std::shared_ptr<retryhttp::Buffer> b) {
  // A null pointer leaves the default kind, so it is not dereferenced in factoryFor.
  if (b) {
    kind_ = Kind::Buffer;
    reader_ = std::move(b);
  }
}

RawBody::RawBody(std::shared_ptr<retryhttp::BytesReader> r) {
  if (r) {
    kind_ = Kind::BytesReader;
    reader_ = std::move(r);
  }
}

RawBody::RawBody(std::shared_ptr<io::Reader> r) {
  if (!r) return;
  // Looks at the real type, so a Buffer or BytesReader passed as a plain reader is treated like
  // one passed directly; the static casts in factoryFor depend on these kinds being right.
  if (std::dynamic_pointer_cast<retryhttp::Buffer>(r)) {
    kind_ = Kind::Buffer;
  } else if (std::dynamic_pointer_cast<retryhttp::BytesReader>(r)) {
    kind_ = Kind::BytesReader;
  } else {
    kind_ = Kind::Reader;
  }
  reader_ = std::move(r);
}

// ---- Request ----

errors::Error Request::SetBody(RawBody raw) {
  auto f = factoryFor(raw.kind_, std::move(raw.bytes_), raw.reader_, raw.func_, raw.type_);
  // Leaves before anything is assigned, so after a failure the request still has its former body
  // and length.
  if (!f.ok()) return f.error();
  body_ = f->body;
  Req->ContentLength = f->length;
  if (body_) {
    // The function is copied so that the lambda does not hold this: a Request is returned by value
    // and may be gone when GetBody is called.
    ReaderFunc body = body_;
    Req->GetBody = [body]() -> errors::Result<std::shared_ptr<http::ReadCloser>> {
      auto r = body();
      if (!r.ok()) return r.error();
      return http::NopCloser(*r);
    };
  } else {
    Req->GetBody = []() -> errors::Result<std::shared_ptr<http::ReadCloser>> { return http::NoBody(); };
  }
  return nullptr;
}

Request Request::WithContext(context::Context ctx) const {
  Request r;
  r.body_ = body_;
  r.handler_ = handler_;
  r.Req = Req->WithContext(std::move(ctx));
  return r;
}

// Makes a reader of its own. For a seekable body that rewinds the shared stream, so this must not
// be called while the body is being sent.
errors::Result<std::string> Request::BodyBytes() const {
  if (!body_) return std::string();
  auto r = body_();
  if (!r.ok()) return r.error();
  return io::ReadAll(**r);
}

errors::Result<int64_t> Request::WriteTo(io::Writer& w) const {
  if (!body_) return int64_t(0);
  auto r = body_();
  if (!r.ok()) return r.error();
  int64_t total = 0;
  errors::Error err;
  char buf[32 * 1024];
  while (true) {
    auto rr = (*r)->Read(buf, sizeof buf);
    // The bytes are written before the error is looked at, since one read may return both.
    if (rr.n > 0) {
      auto wr = w.Write(std::string_view(buf, rr.n));
      total += int64_t(wr.n);
      if (!wr.err.ok()) {
        err = wr.err;
        break;
      }
    }
    if (!rr.err.ok()) {
      if (!errors::Is(rr.err, errors::ErrEOF)) err = rr.err;
      break;
    }
  }
  if (auto c = std::dynamic_pointer_cast<http::Closer>(*r)) (void)c->Close();  // the read's outcome is the answer
  // After a failure the count of bytes already written is not reported.
  if (!err.ok()) return err;
  return total;
}

errors::Result<Request> NewRequestWithContext(const context::Context& ctx, std::string_view method,
                                              std::string_view url, RawBody raw) {
  auto req = http::NewRequestWithContext(ctx, method, url);
  if (!req.ok()) return req.error();
  Request r;
  // Has to come before SetBody, which writes the length and GetBody into Req.
  r.Req = *req;
  if (auto err = r.SetBody(std::move(raw)); !err.ok()) return err;
  return r;
}

// Wraps a request that exists already. Unlike SetBody it fills just body_ and leaves ContentLength
// and GetBody as the caller set them. A plain reader in Body is used up by this.
errors::Result<Request> FromRequest(http::RequestPtr req) {
  Request r;
  r.Req = std::move(req);
  RawBody raw(std::shared_ptr<io::Reader>(r.Req->Body));
  // Without this the NoBody marker would be handled as a reader instead of as no body.
  if (r.Req->Body == http::NoBody()) raw = RawBody();
  auto f = factoryFor(raw.kind_, raw.bytes_, raw.reader_, raw.func_, raw.type_);
  if (!f.ok()) return f.error();
  r.body_ = f->body;
  return r;
}

}  // namespace retryhttp
