// Internal events: matching by mask and value, the subscriber limit, and
// subscribers added during a broadcast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "model/event.h"

namespace {

std::vector<std::string> heard;
std::vector<std::string> panics;

// A subscriber gets no user pointer, so the template argument gives each one a function of its own
// and an identity in the log. A "+" marks a non-null argument.
template <int Id>
void hear(int32_t code, void* arg) {
  heard.push_back(std::to_string(Id) + ":" + std::to_string(code) + (arg ? "+" : ""));
}

// The panic text arrives in the last argument; keeping it lets a test check the message and carry
// on.
int takePanic(int32_t, int64_t, int64_t, void* text) {
  panics.emplace_back(static_cast<const char*>(text));
  return 1;
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    eventClose();
    heard.clear();
    panics.clear();
    logSeams.uiEvent = takePanic;
  }
  void TearDown() override {
    eventClose();
    logSeamsReset();
  }
};

TEST_F(Events, ReachEverySubscriberWhoseMaskedBitsMatch) {
  eventInstall(kEvKindMask, kEvKindView, hear<1>);
  // With mask 0 and value 0 the masked bits are equal for each code, so this subscriber hears
  // everything.
  eventInstall(0, 0, hear<2>);
  eventInstall(kEvKindMask, kEvKindWorkPlane, hear<3>);
  // Matches on the verb alone, whatever the kind; it hears the drawn view but not the changed work
  // plane.
  eventInstall(kEvVerbMask, 6, hear<4>);
  int arg = 0;
  eventBroadcast(kEvViewDrawn, &arg);
  std::string code = std::to_string(kEvViewDrawn);
  EXPECT_EQ(heard, (std::vector<std::string>{"1:" + code + "+", "2:" + code + "+", "4:" + code + "+"}));
  heard.clear();
  eventBroadcast(kEvWPlaneChanged, nullptr);
  code = std::to_string(kEvWPlaneChanged);
  EXPECT_EQ(heard, (std::vector<std::string>{"2:" + code, "3:" + code}));
}

TEST_F(Events, AThirteenthSubscriberIsRefused) {
  // Fills the table to its limit of 12, so the next install must be refused and leave the others
  // in place.
  for (int i = 0; i < kEventMaxSubscribers; ++i) eventInstall(0, 0, hear<1>);
  EXPECT_TRUE(panics.empty());
  eventInstall(0, 0, hear<2>);
  EXPECT_EQ(panics, std::vector<std::string>{"event table full"});
  EXPECT_EQ(eventSubscriberCount(), kEventMaxSubscribers);
  eventBroadcast(kEvCommandEnded, nullptr);
  EXPECT_EQ(heard, std::vector<std::string>(12, "1:" + std::to_string(kEvCommandEnded)));
}

// Installs another subscriber while the broadcast that called it is still running.
void subscribeAnother(int32_t code, void* arg) {
  hear<5>(code, arg);
  eventInstall(0, 0, hear<6>);
}

TEST_F(Events, OneAddedDuringABroadcastHearsOnlyTheNext) {
  eventInstall(kEvKindMask, kEvKindLayer, subscribeAnother);
  eventBroadcast(kEvLayerDefined, nullptr);
  EXPECT_EQ(heard, std::vector<std::string>{"5:" + std::to_string(kEvLayerDefined)});
  heard.clear();
  eventBroadcast(kEvLayerDeleted, nullptr);
  std::string code = std::to_string(kEvLayerDeleted);
  // This broadcast installs a second hear<6>, but only the one from the first broadcast is heard.
  EXPECT_EQ(heard, (std::vector<std::string>{"5:" + code, "6:" + code}));
}

}  // namespace
