// A failed allocation anywhere ends through the run-time error stop.

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "platform/platform.h"
#include "tests/fakes.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class HeapGuard : public DoorTest {
 protected:
  void TearDown() override {
    std::set_new_handler(nullptr);
    DoorTest::TearDown();
  }
};

TEST_F(HeapGuard, AnAllocationThatCannotBeMetIsRunTimeError203) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process itself";
  platform::GuardHeap();
  // Far more than any machine has, so the allocation fails at once.
  const std::size_t impossible = std::size_t{1} << 50;
  const int code = ExitCodeOf([&] { ::operator delete(::operator new(impossible)); });
  EXPECT_EQ(code, 203);
  EXPECT_NE(platform::Page().Dump().find("Runtime error 203: Heap overflow error"),
            std::string::npos)
      << platform::Page().Dump();
  // The reserve that carried the stop is taken again for the next one.
  platform::GuardHeap();
  EXPECT_EQ(ExitCodeOf([&] { ::operator delete(::operator new(impossible)); }), 203);
}

}  // namespace
