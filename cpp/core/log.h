// Process-wide logging facade. Records are formatted only when the ceiling
// admits their level (one atomic load) and the sink accepts them.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zerandol::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
  Level level;
  std::string_view target;
  std::string_view file;
  std::uint32_t line;
  std::string_view message;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Whether a record of this level and target would be kept; asked before
  // the message is formatted, so that records nobody listens to cost no
  // formatting.
  virtual bool accepts(Level, std::string_view /*target*/) { return true; }
  virtual void write(const Record& record) = 0;
};

namespace detail {
inline std::atomic<int> ceiling{0};
inline std::atomic<Sink*> sink{nullptr};
}  // namespace detail

// Registers the process-wide sink; false when one is registered already.
bool install(Sink* sink, Level ceiling);

inline bool enabled(Level level) {
  return static_cast<int>(level) <= detail::ceiling.load(std::memory_order_relaxed);
}

// `make_message` runs only when the level is enabled.
template <class MakeMessage>
void emit(Level level, std::string_view target, std::string_view file, std::uint32_t line,
          MakeMessage&& make_message) {
  if (!enabled(level)) return;
  Sink* sink = detail::sink.load(std::memory_order_acquire);
  if (sink == nullptr || !sink->accepts(level, target)) return;
  const std::string message = make_message();
  sink->write(Record{level, target, file, line, message});
}

inline constexpr std::string_view kPolynomialTarget = "zerandol::polynomials::polynomial";
inline constexpr std::string_view kPolynomialFile = "src/polynomials/polynomial";
inline constexpr std::string_view kMergeTarget = "zerandol::polynomials::utils::merge_btreemaps";
inline constexpr std::string_view kMergeFile = "src/polynomials/utils/merge_btreemaps";
inline constexpr std::string_view kRelaxationTarget = "zerandol::relaxations::sdp_relaxation";
inline constexpr std::string_view kRelaxationFile = "src/relaxations/sdp_relaxation";

}  // namespace zerandol::log
