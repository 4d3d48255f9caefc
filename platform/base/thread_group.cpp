/*
 * Each started thread owns a list node whose flag it sets on finishing; Start joins and drops
 * flagged nodes, and JoinAll the rest.
 */
#include "platform/base/thread_group.h"

#include <utility>

namespace vltg::platform {

ThreadGroup::~ThreadGroup() { JoinAll(); }

void ThreadGroup::JoinAll() {
  for (Member& member : members_) member.thread.join();
  members_.clear();
}

void ThreadGroup::Start(std::function<void()> work) {
  JoinEnded();
  // std::list keeps a Member's address fixed while others are erased, and the thread writes
  // through its captured reference.
  Member& member = members_.emplace_back();
  try {
    member.thread = std::thread([&member, work = std::move(work)] {
      work();
      member.ended = true;
    });
  } catch (...) {
    members_.pop_back();
    throw;
  }
}

void ThreadGroup::JoinEnded() {
  for (auto it = members_.begin(); it != members_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    it->thread.join();
    it = members_.erase(it);
  }
}

}  // namespace vltg::platform
