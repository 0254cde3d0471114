#include "board/replay_pool.hpp"

#include <chrono>

namespace quobs::board {

ReplayPool::ReplayPool(size_t workers, size_t capacity) : capacity_(capacity) {
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ReplayPool::~ReplayPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool ReplayPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

size_t ReplayPool::waiting() {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

size_t ReplayPool::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

double ReplayPool::drain_seconds() {
  std::lock_guard lock(mutex_);
  // Before any job has run, a replay of a few minutes of play.
  const double mean = done_ ? mean_seconds_ : 0.5;
  return static_cast<double>(jobs_.size() + running_ + 1) * mean /
         static_cast<double>(threads_.size());
}

void ReplayPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    const auto t0 = std::chrono::steady_clock::now();
    job();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::lock_guard lock(mutex_);
    --running_;
    // The last few dozen jobs count: the time a replay takes changes with
    // the load on the machine and the database.
    mean_seconds_ = done_ == 0 ? s : mean_seconds_ + (s - mean_seconds_) / 32.0;
    ++done_;
  }
}

}  // namespace quobs::board
