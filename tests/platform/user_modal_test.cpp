/*
 * Runs platform::user::runModal and checks the two ways its loop ends: the callback says stop, or
 * a quit message arrives. The fixture publishes its Loop through current because a timer procedure
 * gets no context pointer; tick writes to that object and the stop callback reads it.
 */
#include <gtest/gtest.h>

#include "platform/src/modal.h"
#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

struct Loop {
  HWND owner;
  int ticks = 0;
  // Starts as true, so the test passes only if tick ran and saw the owner disabled.
  bool ownerEnabledInside = true;
  int stopAfter = 3;
};

Loop* current = nullptr;

void tick(HWND, UINT, UINT_PTR, DWORD) {
  ++current->ticks;
  current->ownerEnabledInside = IsWindowEnabled(current->owner) != 0;
}

class ModalLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = CreateWindowExA(0, "static", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, HWND{}, HMENU{}, HINSTANCE{},
                             nullptr);
    child_ = CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner_, HMENU{}, HINSTANCE{},
                             nullptr);
    usertest::drain();
    loop_.owner = owner_;
    current = &loop_;
  }
  void TearDown() override {
    DestroyWindow(owner_);
    usertest::drain();
    current = nullptr;
  }
  HWND owner_, child_;
  Loop loop_;
};

TEST_F(ModalLoop, DispatchesTimersWithTheOwnerDisabledAndEnablesItAfter) {
  UINT_PTR id = SetTimer(HWND{}, 0, 100, tick);
  // A child is passed here, yet the top-level window above it must be the one disabled.
  bool ended = platform::user::runModal(child_, [](void* ctx) {
    auto* l = static_cast<Loop*>(ctx);
    return l->ticks >= l->stopAfter;
  }, &loop_);
  KillTimer(HWND{}, id);
  EXPECT_TRUE(ended);
  EXPECT_EQ(loop_.ticks, 3);
  EXPECT_FALSE(loop_.ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(GetActiveWindow(), owner_);
}

TEST_F(ModalLoop, AQuitTakenInsideEndsTheLoopAndIsPostedAgain) {
  PostQuitMessage(-1);
  // The callback never asks to stop, so only the quit can end this loop.
  bool ended = platform::user::runModal(owner_, [](void*) { return false; }, nullptr);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  MSG m;
  EXPECT_EQ(GetMessageA(&m, HWND{}, 0, 0), FALSE);
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
}

}  // namespace
