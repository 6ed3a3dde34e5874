// The process logger: JSON lines at level trace on the standard error the
// process was started with, and a writer over it for the standard logger
// that takes each line's level from its leading tag.
#pragma once

#include <memory>

#include "lib/qvlog/logger.h"
#include "platform/io/io.h"

namespace logging {

// Made before the process entry runs; never changes afterwards.
qvlog::LoggerPtr ProcessLogger();
std::shared_ptr<io::Writer> ProcessLogWriter();

// Points the process's standard logger at the process log writer with an
// empty prefix and no header, so every line starts with its level tag.
void RouteStandardLog();

}  // namespace logging
