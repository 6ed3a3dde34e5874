// Test support shared by every package: a piece of a test run without the
// privileges that let root pass over file permissions, so that a test of a
// permission failure means the same in CI (which runs as root) as for any
// other user.
//
// Example:
//   ASSERT_EQ(::chmod("s", 0555), 0);
//   auto saved = testutil::RunUnprivileged([&] { return texts(locks.Save("s", "f")); });
//   ASSERT_TRUE(saved.ok()) << saved.error().Text();
//   EXPECT_THAT(*saved, HasSubstr("permission denied"));
#pragma once

#include <functional>
#include <string>

#include "platform/errors/errors.h"

namespace testutil {

// Runs body in a forked child whose effective, permitted and inheritable
// capabilities no longer hold CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER (as `setpriv` would drop them; a process without them is held
// to the permission bits of the files, and owns what root owns), and gives
// back the text body returned. What body changes in files is seen by the
// caller; what it changes in memory is not. The child ends with _exit, so
// no destructor of the caller's objects runs in it. Fails when the child
// could not start, could not drop the privileges, or did not end normally.
errors::Result<std::string> RunUnprivileged(const std::function<std::string()>& body);

}  // namespace testutil
