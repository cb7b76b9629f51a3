/*
 * Registers the process-wide sink once: only an install that finds no sink yet sets the ceiling.
 */
#include "core/log.h"

namespace zerandol::log {

bool install(Sink* sink, Level ceiling) {
  Sink* expected = nullptr;
  if (!detail::sink.compare_exchange_strong(expected, sink, std::memory_order_acq_rel)) return false;
  detail::ceiling.store(static_cast<int>(ceiling), std::memory_order_relaxed);
  return true;
}

}  // namespace zerandol::log
