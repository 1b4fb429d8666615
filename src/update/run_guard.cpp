/*
 * Gives out at most one ticket at a time. tryStart flips the shared flag from false to true
 * atomically, so of two racing callers only one wins. A ticket clears the flag when it is
 * destroyed or assigned over.
 */
#include "update/run_guard.h"

#include <utility>

namespace korvane {

RunGuard::Ticket::Ticket(std::shared_ptr<std::atomic<bool>> running) : running_(std::move(running)) {}

// The moved-from ticket holds null, so its destructor leaves the flag alone.
RunGuard::Ticket::Ticket(Ticket&& other) noexcept : running_(std::exchange(other.running_, nullptr)) {}

RunGuard::Ticket& RunGuard::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    release();
    running_ = std::exchange(other.running_, nullptr);
  }
  return *this;
}

RunGuard::Ticket::~Ticket() { release(); }

void RunGuard::Ticket::release() {
  if (running_) running_->store(false);
  running_.reset();
}

std::optional<RunGuard::Ticket> RunGuard::tryStart() {
  bool idle = false;
  if (!running_->compare_exchange_strong(idle, true)) return std::nullopt;
  return Ticket(running_);
}

bool RunGuard::running() const { return running_->load(); }

}  // namespace korvane
