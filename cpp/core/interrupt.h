// Long loops of the core (big products, powers, relaxation builds) ask the
// host every so many steps whether to stop, so that Ctrl-C works. The host
// installs a poll; when it answers yes the loop throws Interrupted, the
// stack unwinds (freeing what was built) and the host's entry point reports
// whatever the poll recorded (a pending KeyboardInterrupt, say).
#pragma once
#include <atomic>
#include <cstdint>

namespace zerandol::interrupt {

// Thrown out of an interrupted loop; carries nothing, the host knows why.
struct Interrupted {};

// Returns true when the running operation must stop.
using Poll = bool (*)();

namespace detail {
inline std::atomic<Poll> poll{nullptr};
}  // namespace detail

inline void install(Poll poll) { detail::poll.store(poll, std::memory_order_release); }

// Counts steps and polls once every `kEvery`; cheap enough for inner loops.
class Checkpoint {
 public:
  static constexpr std::uint32_t kEvery = 1u << 14;

  void step() {
    if (--left_ != 0) [[likely]]
      return;
    left_ = kEvery;
    poll_now();
  }
  // Several steps at once, for loops whose body is itself a long run.
  void steps(std::uint64_t count) {
    if (count < left_) {
      left_ -= static_cast<std::uint32_t>(count);
      return;
    }
    left_ = kEvery;
    poll_now();
  }

  static void poll_now() {
    const Poll poll = detail::poll.load(std::memory_order_acquire);
    if (poll != nullptr && poll()) throw Interrupted{};
  }

 private:
  std::uint32_t left_ = kEvery;
};

}  // namespace zerandol::interrupt
