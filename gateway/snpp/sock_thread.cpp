/*
 * Hands each accepted socket to a new thread that only sends two messages back to the listener's
 * message target: kAutoAccept, then kTerminate. Synchronized handles both on the listener's side.
 * It runs OnAutoAccept, then erases the socket from FAccepted and lowers FAcceptThreadCount. The
 * target and thread group are made on the listener's first accept and shared by the later ones.
 */
#include "gateway/snpp/sock_thread.h"

#include <algorithm>
#include <memory>

#include "gateway/snpp/sock.h"

namespace vltg {

// A plain thread per connection, started at once.
void TSockThread::Start(TSock& listener, TSock& accepted) {
  if (!listener.FAcceptSync) {
    listener.FAcceptSync = std::make_unique<platform::MessageTarget>(
        [&listener](uint32_t msg, uintptr_t wparam, intptr_t) -> intptr_t {
          Synchronized(listener, msg, reinterpret_cast<TSock*>(wparam));
          return 0;
        });
    listener.FAcceptThreads = std::make_unique<platform::ThreadGroup>();
  }
  // Counted before the start, so the failure path's kTerminate also balances it.
  ++listener.FAcceptThreadCount;
  try {
    listener.FAcceptThreads->Start([thread = TSockThread(listener.FAcceptSync->Ref(), &accepted)] { thread.Execute(); });
  } catch (const std::exception&) {
    // No thread to hand the connection to: it is dropped.
    Synchronized(listener, kTerminate, &accepted);
  }
}

void TSockThread::Execute() const {
  listener_.Send(kAutoAccept, reinterpret_cast<uintptr_t>(accepted_));
  listener_.Send(kTerminate, reinterpret_cast<uintptr_t>(accepted_));
}

void TSockThread::Synchronized(TSock& listener, uint32_t step, TSock* accepted) {
  auto& owned = listener.FAccepted;
  const auto it = std::find_if(owned.begin(), owned.end(), [&](const auto& sock) { return sock.get() == accepted; });
  // A socket no longer in FAccepted makes either step do nothing.
  if (it == owned.end()) return;
  if (step == kAutoAccept) {
    try {
      if (listener.OnAutoAccept) listener.OnAutoAccept(listener, *accepted);
    } catch (...) {
      // What the handler raises ends with it.
    }
  } else if (step == kTerminate) {
    owned.erase(it);
    --listener.FAcceptThreadCount;
  }
}

}  // namespace vltg
