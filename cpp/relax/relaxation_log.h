// Records of the relaxation builders, under the one target their readers
// filter on. The message is made only when someone listens; the line is
// the caller's.
#pragma once
#include <source_location>
#include <string>
#include <utility>

#include "core/log.h"

namespace zerandol::relaxation_log {

template <class MakeMessage>
void note(log::Level level, MakeMessage&& make, std::source_location at = std::source_location::current()) {
  log::emit(level, log::kRelaxationTarget, log::kRelaxationFile, at.line(), std::forward<MakeMessage>(make));
}
inline void note(log::Level level, const char* message, std::source_location at = std::source_location::current()) {
  note(level, [message] { return std::string(message); }, at);
}

}  // namespace zerandol::relaxation_log
