/*
 * Keeps a fixed table of subscribers that eventInstall appends to and eventBroadcast walks by
 * index, so eventClose only has to set the count back to 0.
 */
#include "model/event.h"

#include "base/log.h"

namespace {

struct Subscriber {
  uint32_t mask;
  uint32_t value;
  EventFn fn;
};

Subscriber subscribers[kEventMaxSubscribers];
int32_t subscriberCount;

}  // namespace

void eventInstall(uint32_t mask, uint32_t value, EventFn fn) {
  if (subscriberCount >= kEventMaxSubscribers) {
    panic("event table full");
    return;
  }
  subscribers[subscriberCount++] = Subscriber{mask, value, fn};
}

void eventBroadcast(int32_t code, void* arg) {
  // Read once: a module that subscribes from a handler hears the next event.
  const int32_t n = subscriberCount;
  for (int32_t i = 0; i < n; ++i) {
    const Subscriber& s = subscribers[i];
    // Mask 0xFFFF0000 with value 0x01040000 lets kEvViewDrawn, 0x01040006, through.
    if ((s.mask & static_cast<uint32_t>(code)) == s.value && s.fn) s.fn(code, arg);
  }
}

int32_t eventSubscriberCount() { return subscriberCount; }

void eventClose() { subscriberCount = 0; }
