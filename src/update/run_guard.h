// One update run at a time: the window and the command line take a ticket before a run
// touches the controller and give it back when the run has finished with it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

namespace korvane {

class RunGuard {
 public:
  // Held for the length of one run; released when destroyed.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

   private:
    friend class RunGuard;
    explicit Ticket(std::shared_ptr<std::atomic<bool>> running);
    void release();
    std::shared_ptr<std::atomic<bool>> running_;
  };

  // A ticket when no run is under way; nothing otherwise.
  std::optional<Ticket> tryStart();
  bool running() const;

 private:
  // Shared with the tickets, so that a ticket may outlive its guard.
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace korvane
