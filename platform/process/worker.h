#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

// One thread of its own that runs jobs in the order they are handed over, so
// that making the next part of a long document overlaps writing the last.
// At most `slots` jobs wait at once: handing over one more waits for room, so
// memory stays as flat as without it; it then waits until a batch has room.
// The thread wakes when `batch` jobs wait (or at the finish), so small jobs
// cost few wake-ups on either side. Where no thread can be had (a limit on
// threads or on address space), each job runs at once on the thread that
// hands it over, so nothing is lost but the overlap.
// A job must not allocate or end the process: its thread has a small stack
// and no way to stop the program as the handing thread does. A job is also
// destroyed on the handing thread, when its slot is taken again, so the
// worker's thread never touches the allocator at all.
class Worker {
 public:
  using Job = std::function<void()>;

  explicit Worker(std::size_t slots = 4, std::size_t batch = 1);
  // Runs what is still queued first.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(Job job);
  // Returns once every job handed over has run; the thread then ends, and
  // later jobs run at once.
  void Finish();
  // Whether jobs run on a thread of their own.
  bool Running() const { return running_; }

 private:
  static void* Main(void* self);
  void RunJobs();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> slots_;
  std::size_t batch_;
  std::size_t next_ = 0;    // the slot whose job runs next, or is running
  std::size_t queued_ = 0;  // jobs handed over that have not finished
  bool running_ = false;
  bool finishing_ = false;
  pthread_t thread_{};
};

}  // namespace platform
