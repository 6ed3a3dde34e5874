// The process's standard output and standard error as the program's own code
// writes them. They start as descriptors 1 and 2; plugin serving points them
// at its forwarding pipes. The descriptors themselves are never touched, so
// whatever writes to them directly (the loggers) keeps reaching the streams
// the process was started with.
#pragma once

#include <memory>

#include "platform/io/io.h"

namespace stdio {

// The current writers. Safe from any thread; a writer handed out stays valid
// after a later switch.
std::shared_ptr<io::Writer> Stdout();
std::shared_ptr<io::Writer> Stderr();

// Switch the writers; each returns the writer it replaced.
std::shared_ptr<io::Writer> SetStdout(std::shared_ptr<io::Writer> w);
std::shared_ptr<io::Writer> SetStderr(std::shared_ptr<io::Writer> w);

}  // namespace stdio
