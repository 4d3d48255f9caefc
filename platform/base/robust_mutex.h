#pragma once
// A lock its holder may take again (it counts), that only its holder can
// release, and whose abandonment is reported: when the thread holding it ends
// without releasing it, the next Lock learns so, and finds the lock free again
// instead of waiting for ever.
#include <pthread.h>
#include <sys/types.h>

#include <atomic>

namespace vltg::platform {

class RobustMutex {
 public:
  enum class LockResult {
    kTaken,      // held (once more)
    kAbandoned,  // its holder ended holding it: it is free again, and not taken
    kFailed,     // not taken (the holder's count is at its limit)
  };

  RobustMutex();
  ~RobustMutex();
  RobustMutex(const RobustMutex&) = delete;
  RobustMutex& operator=(const RobustMutex&) = delete;

  // Waits as long as another thread holds it.
  LockResult Lock();
  // Releases one Lock of the calling thread; nothing when it holds none.
  void Unlock();

 private:
  pthread_mutex_t mutex_;
  // The kernel thread id holding it (0: none), and how often it took it. Only
  // the holder changes them, but a holder that ended leaves them to the next
  // one without any hand-over: hence atomics.
  std::atomic<pid_t> holder_{0};
  std::atomic<int> depth_{0};
};

}  // namespace vltg::platform
