// signal() with the Windows run-time's handler shape. A fault handler runs,
// then the process ends: returning would re-run the faulting instruction, and
// jumping back into C++ frames would skip their destructors.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win/crt.h"

namespace {

std::array<std::atomic<win_sighandler_t>, NSIG> handlers{};

bool isFault(int sig) { return sig == SIGFPE || sig == SIGILL || sig == SIGSEGV || sig == SIGABRT; }

bool supported(int sig) { return isFault(sig) || sig == SIGINT || sig == SIGTERM; }

void trampoline(int sig) {
  win_sighandler_t h = handlers[static_cast<size_t>(sig)].load();
  if (h) h(sig);
  if (!isFault(sig)) return;
  char line[64];
  int n = std::snprintf(line, sizeof line, "platform: ending after signal %d\n", sig);
  if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
  _exit(128 + sig);
}

}  // namespace

PLATFORM_API win_sighandler_t win_signal(int sig, win_sighandler_t handler) {
  if (!supported(sig)) {
    errno = EINVAL;
    return SIG_ERR;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  bool own = handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR;
  sa.sa_handler = own ? trampoline : handler;
  // A second fault inside the handler takes the default action.
  if (isFault(sig)) sa.sa_flags = SA_RESETHAND;
  win_sighandler_t previous = handlers[static_cast<size_t>(sig)].exchange(own ? handler : nullptr);
  struct sigaction old;
  if (sigaction(sig, &sa, &old) != 0) return SIG_ERR;
  if (old.sa_handler != trampoline) previous = old.sa_handler;
  return previous;
}
