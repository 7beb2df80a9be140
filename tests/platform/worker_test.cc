#include "platform/process/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::Worker;

// Notes on which thread each copy ends: a job's capture is destroyed with
// the job.
struct EndsOn {
  explicit EndsOn(std::vector<std::thread::id>* noted) : ends(noted) {}
  EndsOn(const EndsOn& other) : ends(other.ends) {}
  ~EndsOn() {
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    ends->push_back(std::this_thread::get_id());
  }
  std::vector<std::thread::id>* ends;
};

struct Shape {
  std::size_t slots;
  std::size_t batch;
};

TEST(Worker, RunsEveryJobInTheOrderHandedOverOnAThreadOfItsOwn) {
  for (const Shape shape : {Shape{1, 1}, Shape{2, 1}, Shape{4, 4}, Shape{16, 8}, Shape{3, 9}}) {
    SCOPED_TRACE(testing::Message() << shape.slots << " slots, batch " << shape.batch);
    std::vector<int> ran;
    std::atomic<bool> elsewhere = true;
    const std::thread::id here = std::this_thread::get_id();
    Worker worker(shape.slots, shape.batch);
    ASSERT_TRUE(worker.Running());
    // Far more jobs than slots, so handing over waits for room again and again.
    for (int i = 0; i < 5000; ++i) {
      worker.Post([&ran, &elsewhere, here, i] {
        if (std::this_thread::get_id() == here) elsewhere = false;
        ran.push_back(i);
      });
    }
    worker.Finish();
    ASSERT_EQ(ran.size(), 5000u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(elsewhere);
  }
}

TEST(Worker, JobsWaitingForABatchRunAtTheFinishAndAtTheEnd) {
  std::vector<int> ran;
  {
    Worker worker(8, 8);
    worker.Post([&ran] { ran.push_back(1); });
    worker.Post([&ran] { ran.push_back(2); });
    worker.Finish();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // Once finished, a job runs at once, here.
    worker.Post([&ran] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  }
  {
    Worker worker(8, 8);
    worker.Post([&ran] { ran.push_back(4); });
  }  // the end of the worker runs what waits
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Worker, JobsAreDestroyedOnTheThreadThatHandedThemOver) {
  std::vector<std::thread::id> ends;
  {
    Worker worker(2, 1);
    for (int i = 0; i < 50; ++i) {
      EndsOn marker(&ends);
      worker.Post([marker] { (void)marker; });
    }
    worker.Finish();
  }
  ASSERT_FALSE(ends.empty());
  for (const std::thread::id id : ends) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
