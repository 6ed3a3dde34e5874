// A check shared by the services that send a ready archive to a foreign
// upload URL.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/errors/errors.h"
#include "tests/fakezve/fakezve.h"

namespace zve::testutil {

// Hands upload an archive to send to a URL of the foreign host and checks
// it arrived there as one PUT, byte for byte and without the client's
// token, and that the service itself heard nothing. The bytes are ones no
// codec would leave alone: a gzip header, a zero byte, a bare carriage
// return and no final line feed.
inline void ExpectArchiveSentAsIs(fakezve::Service& service, fakezve::Service& foreign,
                                  const std::function<errors::Error(const std::string& url,
                                                                    const std::string& archive)>& upload) {
  const std::string archive = std::string("\x1f\x8b\x08\x00\x00\r\xff", 7) + "tail";
  errors::Error err = upload(foreign.UploadURL("/up/archive") + "?sig=s", archive);
  ASSERT_TRUE(err.ok()) << err.Text();
  auto puts = foreign.RequestsTo("/up/archive");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].body, archive);
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace zve::testutil
