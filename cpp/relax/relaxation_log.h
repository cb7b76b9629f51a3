// Records of the relaxation builders, under the one target their readers
// filter on. The message is made only when someone listens; the line is
// the caller's. Whether the level is on is checked inline; the rest is
// one out-of-line function for every call site.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

#include "core/function_ref.h"
#include "core/log.h"

namespace zerandol::relaxation_log {

void emit(log::Level level, std::uint32_t line, FunctionRef<std::string()> make);

template <class MakeMessage>
void note(log::Level level, MakeMessage&& make, std::source_location at = std::source_location::current()) {
  if (log::enabled(level)) emit(level, at.line(), make);
}
inline void note(log::Level level, const char* message, std::source_location at = std::source_location::current()) {
  if (log::enabled(level)) emit(level, at.line(), [message] { return std::string(message); });
}

}  // namespace zerandol::relaxation_log
