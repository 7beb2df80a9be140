#include "platform/process/worker.h"

#include <signal.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// The jobs only copy and write: a small stack keeps the thread's share of
// the address space small too.
constexpr std::size_t kStackBytes = 256 * 1024;

}  // namespace

Worker::Worker(std::size_t slots, std::size_t batch)
    : slots_(std::max<std::size_t>(slots, 1)),
      batch_(std::clamp<std::size_t>(batch, 1, slots_.size())) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  // Signals stay with the threads that wait for them: the worker takes none.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  if (pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
      pthread_create(&thread, &attributes, &Worker::Main, this) == 0) {
    thread_ = thread;
    running_ = true;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
}

Worker::~Worker() {
  Finish();
}

void* Worker::Main(void* self) {
  static_cast<Worker*>(self)->RunJobs();
  return nullptr;
}

void Worker::RunJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ >= batch_ || finishing_; });
    if (queued_ == 0) return;
    // Once awake, everything that waits runs before the next sleep.
    while (queued_ > 0) {
      Job& job = slots_[next_];
      lock.unlock();
      job();
      lock.lock();
      next_ = (next_ + 1) % slots_.size();
      --queued_;
      // The handing thread waits for room for a batch, so that it and this
      // one take turns a batch at a time rather than a job at a time.
      if (queued_ + batch_ <= slots_.size()) changed_.notify_all();
    }
  }
}

void Worker::Post(Job job) {
  if (!running_) {
    job();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (queued_ == slots_.size()) {
    changed_.wait(lock, [this] { return queued_ + batch_ <= slots_.size(); });
  }
  // The job that ran in this slot before is destroyed here, on this thread.
  slots_[(next_ + queued_) % slots_.size()] = std::move(job);
  ++queued_;
  if (queued_ >= batch_) changed_.notify_all();
}

void Worker::Finish() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  pthread_join(thread_, nullptr);
  running_ = false;
  for (Job& job : slots_) job = nullptr;
}

}  // namespace platform
