#include "platform/base/robust_mutex.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vltg::platform {

// Recursive and robust: the kernel marks the lock when its holder's thread
// ends, and the next locker is told (EOWNERDEAD).
RobustMutex::RobustMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  const int result = pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (result != 0) throw std::system_error(result, std::generic_category(), "pthread_mutex_init");
}

RobustMutex::~RobustMutex() { pthread_mutex_destroy(&mutex_); }

RobustMutex::LockResult RobustMutex::Lock() {
  const pid_t self = gettid();
  const int result = pthread_mutex_lock(&mutex_);
  if (result == 0) {
    if (depth_.fetch_add(1, std::memory_order_relaxed) == 0) holder_.store(self);
    return LockResult::kTaken;
  }
  if (result == EOWNERDEAD) {
    // Held once now, by this thread: usable again once released.
    pthread_mutex_consistent(&mutex_);
    holder_.store(0);
    depth_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
    return LockResult::kAbandoned;
  }
  return LockResult::kFailed;  // EAGAIN: the count is at its limit
}

// Only the holder calls into the lock: an unlock by another thread would be
// refused anyway (EPERM), and is a fault to a thread checker.
void RobustMutex::Unlock() {
  if (holder_.load() != gettid()) return;
  if (depth_.fetch_sub(1, std::memory_order_relaxed) == 1) holder_.store(0);
  pthread_mutex_unlock(&mutex_);
}

}  // namespace vltg::platform
