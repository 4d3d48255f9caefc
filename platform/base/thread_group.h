#pragma once
// Threads of one owner, each running one piece of work to its end. A thread
// whose work has ended is joined at the owner's next Start, the others by
// JoinAll or when the group goes: the owner's end waits for all of its work.
#include <atomic>
#include <functional>
#include <list>
#include <thread>

namespace vltg::platform {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `work` (which raises nothing) on a thread of its own;
  // std::system_error when no thread can be made.
  void Start(std::function<void()> work);
  // Waits for every thread's work to end.
  void JoinAll();

 private:
  struct Member {
    std::thread thread;
    std::atomic<bool> ended{false};
  };
  void JoinEnded();

  std::list<Member> members_;  // the owner's thread only
};

}  // namespace vltg::platform
