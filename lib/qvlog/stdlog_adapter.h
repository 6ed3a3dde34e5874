// The writer that turns standard-logger lines into logger entries.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "lib/qvlog/logger.h"

namespace qvlog {

class stdlogAdapter : public io::Writer {
 public:
  stdlogAdapter(std::shared_ptr<intLogger> log, const StandardLoggerOptions& opts)
      : log_(std::move(log)),
        inferLevels_(opts.InferLevels),
        inferLevelsWithTimestamp_(opts.InferLevelsWithTimestamp),
        forceLevel_(opts.ForceLevel) {}

  // Always reports the full length and no error.
  io::WriteResult Write(std::string_view data) override;

 private:
  void dispatch(Level level, std::string_view msg);

  std::shared_ptr<intLogger> log_;
  bool inferLevels_;
  bool inferLevelsWithTimestamp_;
  Level forceLevel_;
};

// The level named by a leading tag ("[DEBUG]", "[ERR]", ...) and the rest of
// the line; a line without a tag is info and kept whole.
std::pair<Level, std::string_view> pickLevel(std::string_view text);

}  // namespace qvlog
