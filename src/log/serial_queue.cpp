/*
 * Runs queued jobs one by one on one worker thread. Counts of submitted and finished jobs let
 * drain wait for exactly the jobs queued before it.
 */
#include "log/serial_queue.h"

#include <utility>

namespace korvane {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), worker_([this] { runJobs(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void SerialQueue::async(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++submitted_;
  }
  wake_.notify_one();
}

void SerialQueue::drain() {
  std::unique_lock lock(mutex_);
  // Jobs run in order, so reaching this count means every earlier job has finished; jobs queued
  // after this point are not waited for.
  const auto target = submitted_;
  done_.wait(lock, [&] { return finished_ >= target; });
}

void SerialQueue::runJobs() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // The lock is released while a job runs, so other threads can queue work or drain in the
    // meantime, and a job may queue more work without deadlocking.
    lock.unlock();
    job();
    lock.lock();
    ++finished_;
    done_.notify_all();
  }
}

}  // namespace korvane
