#pragma once

namespace zerandol::py {

// Registers the sink that forwards the core's records to Python logging
// (ceiling: debug). False with an exception set on failure.
bool install_log_bridge();

}  // namespace zerandol::py
