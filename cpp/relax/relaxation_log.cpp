/*
 * Passes relaxation-builder records to the log under one fixed target and file, keeping the
 * caller's line.
 */
#include "relax/relaxation_log.h"

namespace zerandol::relaxation_log {

void emit(log::Level level, std::uint32_t line, FunctionRef<std::string()> make) {
  log::emit(level, log::kRelaxationTarget, log::kRelaxationFile, line, make);
}

}  // namespace zerandol::relaxation_log
