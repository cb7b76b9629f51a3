#include "python/log_bridge.h"

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/log.h"
#include "python/support/convert.h"
#include "python/support/guard.h"
#include "python/support/pending_error.h"
#include "python/support/propagation.h"
#include "python/support/ref.h"

namespace zerandol::py {

namespace {

constexpr int kPythonLevels[] = {0, 40, 30, 20, 10, 5};  // indexed by log::Level
constexpr int kNothingEnabled = 1000;

// Logger object and most verbose enabled level, probed once per target:
// later changes of the Python configuration are not seen for that target.
struct LoggerCache {
  Ref logger;
  std::string name;
  int lowest_enabled = kNothingEnabled;
};

class PythonLoggingSink final : public log::Sink {
 public:
  explicit PythonLoggingSink(Ref logging) : logging_(std::move(logging)) {}

  // Probing a target for the first time calls into logging; a failure is
  // left for write(), which probes again and reports it.
  bool accepts(log::Level level, std::string_view target) override {
    if (auto found = caches_.find(target); found != caches_.end())
      return kPythonLevels[static_cast<int>(level)] >= found->second.lowest_enabled;
    const ErrorStateScope outer;
    bool accepted = true;
    try {
      if (LoggerCache* cache = lookup(target)) accepted = kPythonLevels[static_cast<int>(level)] >= cache->lowest_enabled;
      else PyErr_Clear();
    } catch (...) {
    }
    return accepted;
  }

  // Runs on the calling thread, which holds the interpreter lock. The
  // caller carries on whatever logging does: ordinary errors are reported
  // as unraisable, others (a KeyboardInterrupt in a handler, say) are
  // deferred and stop the operation at its next checkpoint.
  void write(const log::Record& record) override {
    const ErrorStateScope outer;
    bool forwarded = false;
    try {  // nothing may escape into the code that logs, nor skip the restore
      forwarded = forward(record);
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (...) {
      raise_fatal("unknown internal error while forwarding a log record");
    }
    if (!forwarded) {
      if (is_ordinary_failure()) PyErr_WriteUnraisable(nullptr);
      else defer_error();
    }
  }

 private:
  bool forward(const log::Record& record) {
    LoggerCache* cache = lookup(record.target);
    if (cache == nullptr) return false;
    const int level = kPythonLevels[static_cast<int>(record.level)];
    if (level < cache->lowest_enabled) return true;
    Ref made = Ref::steal(PyObject_CallMethod(cache->logger.get(), "makeRecord", "siNiNOO", cache->name.c_str(),
                                              level, to_python(std::string(record.file)),
                                              static_cast<int>(record.line), to_python(std::string(record.message)),
                                              empty_tuple(), Py_None));
    if (!made) return false;
    Ref handled = Ref::steal(PyObject_CallMethod(cache->logger.get(), "handle", "O", made.get()));
    return static_cast<bool>(handled);
  }

  LoggerCache* lookup(std::string_view target) {
    auto found = caches_.find(target);
    if (found != caches_.end()) return &found->second;
    LoggerCache cache;
    // "::" becomes "." (built by appends: GCC 12 warns, wrongly, about
    // overlapping copies in string::replace).
    for (std::size_t i = 0; i < target.size(); ++i) {
      if (target.substr(i, 2) == "::") {
        cache.name += '.';
        ++i;
      } else {
        cache.name += target[i];
      }
    }
    cache.logger = Ref::steal(PyObject_CallMethod(logging_.get(), "getLogger", "s", cache.name.c_str()));
    if (!cache.logger) return nullptr;
    for (int level : {5, 10, 20, 30, 40}) {
      Ref enabled = Ref::steal(PyObject_CallMethod(cache.logger.get(), "isEnabledFor", "i", level));
      if (!enabled) return nullptr;
      const int truth = PyObject_IsTrue(enabled.get());
      if (truth < 0) return nullptr;
      if (truth == 1) {
        cache.lowest_enabled = level;
        break;
      }
    }
    return &caches_.emplace(std::string(target), std::move(cache)).first->second;
  }

  PyObject* empty_tuple() {
    if (!empty_) empty_ = Ref::steal(PyTuple_New(0));
    return empty_.get();
  }

  Ref logging_;
  Ref empty_;
  // Looked up by string_view without building a string.
  struct TargetHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, LoggerCache, TargetHash, std::equal_to<>> caches_;
};

}  // namespace

bool install_log_bridge() {
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  if (!logging) {
    PyErr_Clear();
    raise_fatal("Failed to initialize python logging");
    return false;
  }
  // Lives as long as the process, like the facade that points at it.
  static auto* sink = new PythonLoggingSink(std::move(logging));
  if (!log::install(sink, log::Level::Debug)) {
    raise_fatal("a log sink is already registered in this process");
    return false;
  }
  return true;
}

}  // namespace zerandol::py
