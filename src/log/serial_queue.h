// A serial work queue: one worker thread runs submitted jobs one at a time, in submission
// order. drain() waits until every job submitted before it has run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace korvane {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs the jobs still queued, then ends the worker.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> job);
  void drain();
  const std::string& label() const { return label_; }

 private:
  void runJobs();

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::uint64_t submitted_ = 0;
  std::uint64_t finished_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace korvane
