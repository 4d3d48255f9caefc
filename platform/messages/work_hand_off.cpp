/*
 * Each work runs on a ThreadGroup thread, then queues its done under the mutex and adds one to the
 * eventfd; the owner's thread swaps the queue out as a batch and runs one done per call.
 */
#include "platform/messages/work_hand_off.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vltg::platform {

WorkHandOff::WorkHandOff() : ready_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (ready_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WorkHandOff::~WorkHandOff() {
  workers_.JoinAll();
  ::close(ready_fd_);
}

void WorkHandOff::Run(std::function<void()> work, std::function<void()> done) {
  ++running_;
  try {
    workers_.Start([this, work = std::move(work), done = std::move(done)]() mutable {
      work();
      --running_;  // before its `done` can run
      {
        const std::lock_guard lock(mutex_);
        finished_.push_back(std::move(done));
      }
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(ready_fd_, &one, sizeof one);
    });
  } catch (...) {
    // Start threw, so no thread exists to undo the count taken above.
    --running_;
    throw;
  }
}

bool WorkHandOff::RunOneFinished() {
  // A new batch is taken only once the last is used up, so a done re-entering here continues it;
  // reading before the swap means a later write keeps the descriptor readable.
  if (taken_.empty()) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(ready_fd_, &count, sizeof count);  // clears readiness
    const std::lock_guard lock(mutex_);
    taken_.swap(finished_);
  }
  if (taken_.empty()) return false;
  const std::function<void()> done = std::move(taken_.front());
  taken_.pop_front();
  if (done) done();
  return true;
}

void WorkHandOff::WaitReady(std::chrono::milliseconds limit) const {
  pollfd ready{ready_fd_, POLLIN, 0};
  while (::poll(&ready, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
  }
}

}  // namespace vltg::platform
