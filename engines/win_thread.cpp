#include "engines/win_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engines/random_pause.h"
#include "platform/base/exception.h"
#include "platform/base/robust_mutex.h"

namespace vltg {

// State the workers share with the component; it outlives the component for
// as long as a worker still finishes its last steps.
//
// Two locks: the component's own (Lock/Unlock), which a worker may hold while
// it waits for the owner, and the list's, held only for a moment and never
// while waiting or calling out. What the owner does on its own behalf (count,
// wake, destroy) takes the list's alone, so it never waits for a worker that
// waits for it.
struct TWinThread::Shared {
  platform::RobustMutex lock;  // the component's lock
  std::mutex list_mutex;
  std::vector<std::shared_ptr<Worker>> workers;  // guarded by list_mutex
  std::atomic<bool> destroying{false};
  std::atomic<bool> stop_all_running{false};
  std::atomic<THandle> next_handle{0};
  platform::TargetRef target;
  platform::ThreadRef owner_thread;
};

struct TWinThread::Worker {
  TWinThreadInfo info;
  platform::ThreadRef thread;  // guarded by Shared::list_mutex
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool resumed = false;
  bool cancelled = false;
};

TWinThread::TWinThread()
    : FShared(std::make_shared<Shared>()),
      FTarget(std::make_unique<platform::MessageTarget>(
          [this](uint32_t msg, uintptr_t wparam, intptr_t lparam) { return HandleMessage(msg, wparam, lparam); })) {
  RandomPause();
  FShared->target = FTarget->Ref();
  FShared->owner_thread = platform::CurrentThread();
}

TWinThread::~TWinThread() {
  FShared->destroying = true;
  FTarget.reset();
  WaitUntil([this] { return ThreadCount() == 0; }, -1);
}

THandle TWinThread::Execute(void* param) {
  if (!ThreadProc) return 0;
  auto worker = std::make_shared<Worker>();
  worker->info.Sender = this;
  worker->info.ThreadProc = ThreadProc;
  worker->info.Param = param;
  worker->info.ThreadHandle = ++FShared->next_handle;
  auto unlist = [&] {
    std::lock_guard lock(FShared->list_mutex);
    std::erase(FShared->workers, worker);
  };
  {
    std::lock_guard lock(FShared->list_mutex);
    FShared->workers.push_back(worker);
  }
  try {
    std::thread(Run, FShared, worker).detach();
  } catch (const std::system_error&) {
    unlist();
    throw Exception("Could not create thread");
  }

  std::unique_lock lock(worker->mutex);
  const int limit = FTimeOut > 0 && FTimeOut < 1000 ? 1000 : FTimeOut;
  auto started = [&] { return worker->started; };
  const bool ok = limit < 0 ? (worker->changed.wait(lock, started), true)
                            : worker->changed.wait_for(lock, std::chrono::milliseconds(limit), started);
  worker->resumed = true;
  worker->cancelled = !ok;
  lock.unlock();
  worker->changed.notify_all();
  if (!ok) {
    // The thread will end without running the procedure when it starts.
    unlist();
    throw Exception(std::to_string(worker->info.ThreadHandle) + "-0 Spawn event not triggered");
  }
  return worker->info.ThreadHandle;
}

void TWinThread::Run(std::shared_ptr<Shared> shared, std::shared_ptr<Worker> worker) {
  {
    std::unique_lock lock(worker->mutex);
    worker->started = true;
    worker->changed.notify_all();
    worker->changed.wait(lock, [&] { return worker->resumed; });
    if (worker->cancelled) return;
  }
  {
    std::lock_guard lock(shared->list_mutex);
    worker->thread = platform::CurrentThread();
  }
  auto& info = worker->info;
  TWinThreadParam param{info.Sender, info.Param, info.ThreadHandle};
  try {
    info.ThreadProc(*info.Sender, param);
  } catch (const std::exception& e) {
    shared->target.Send(kThreadFailed, reinterpret_cast<uintptr_t>(&info), reinterpret_cast<intptr_t>(&e));
  } catch (...) {
    const Exception unknown("Unknown exception in thread");
    shared->target.Send(kThreadFailed, reinterpret_cast<uintptr_t>(&info), reinterpret_cast<intptr_t>(&unknown));
  }
  if (!shared->destroying) shared->target.Send(kThreadEnded, reinterpret_cast<uintptr_t>(&info), 0);
  // Unlisted under the component's lock too, so the owner holding it still
  // sees this worker listed. A lock another worker abandoned is free again:
  // taken anew (the owner's next Lock then succeeds).
  platform::RobustMutex::LockResult locked;
  do {
    locked = shared->lock.Lock();
  } while (locked == platform::RobustMutex::LockResult::kAbandoned);
  {
    std::lock_guard lock(shared->list_mutex);
    std::erase(shared->workers, worker);
  }
  if (locked == platform::RobustMutex::LockResult::kTaken) shared->lock.Unlock();
  shared->owner_thread.Wake();
}

intptr_t TWinThread::HandleMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case kExecSafe:
      if (SafeExecCode) SafeExecCode(static_cast<int>(wparam));
      break;
    case kThreadEnded:
      if (ThreadTerminate && (!FShared->stop_all_running || FCallOnKill)) {
        const auto& info = *reinterpret_cast<const TWinThreadInfo*>(wparam);
        TWinThreadParam param{info.Sender, info.Param, info.ThreadHandle};
        ThreadTerminate(*this, param);
      }
      break;
    case kThreadFailed:
      if (ThreadException) {
        ThreadException(*this, *reinterpret_cast<const TWinThreadInfo*>(wparam),
                        *reinterpret_cast<const std::exception*>(lparam));
      }
      break;
    default:
      break;
  }
  return 0;
}

void TWinThread::SetTag(int value) {
  FTag.store(value);
  Wake();
}

void TWinThread::Wake() {
  std::vector<platform::ThreadRef> threads;
  {
    std::lock_guard lock(FShared->list_mutex);
    for (const auto& worker : FShared->workers) threads.push_back(worker->thread);
  }
  for (const auto& thread : threads) thread.Wake();
}

bool TWinThread::StopAll() {
  FShared->stop_all_running = true;
  struct Clear {
    Shared& shared;
    ~Clear() { shared.stop_all_running = false; }
  } clear{*FShared};
  std::vector<std::shared_ptr<Worker>> listed;
  {
    std::lock_guard lock(FShared->list_mutex);
    listed = FShared->workers;
  }
  for (const auto& worker : listed) {
    WaitUntil(
        [&] {
          std::lock_guard lock(FShared->list_mutex);
          return std::find(FShared->workers.begin(), FShared->workers.end(), worker) == FShared->workers.end();
        },
        1000);
  }
  return ThreadCount() == 0;
}

// An abandoned lock (its holder ended without Unlock) raises too; it is free
// again afterwards.
void TWinThread::Lock() {
  if (FShared->lock.Lock() != platform::RobustMutex::LockResult::kTaken) throw Exception("Could not obtain lock mutex");
}

void TWinThread::Unlock() { FShared->lock.Unlock(); }

int TWinThread::ThreadCount() const {
  std::lock_guard lock(FShared->list_mutex);
  return static_cast<int>(FShared->workers.size());
}

int TWinThread::WaitForThreads(int milliseconds) {
  if (ThreadCount() == 0) return kNoThreads;
  return WaitUntil([this] { return ThreadCount() == 0; }, milliseconds) ? kWaitObject0 : kWaitTimeout;
}

bool TWinThread::WaitUntil(const std::function<bool()>& done, int milliseconds) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    platform::ProcessSentMessages();
    if (done()) return true;
    int wait_ms = 10;
    if (milliseconds >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
      if (left <= 0) return false;
      wait_ms = static_cast<int>(std::min<int64_t>(left, wait_ms));
    }
    platform::WaitForWake(wait_ms);
  }
}

}  // namespace vltg
