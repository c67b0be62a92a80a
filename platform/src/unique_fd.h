// A file descriptor closed with its owner.
#pragma once

#include <unistd.h>

namespace platform {

struct UniqueFd {
  int fd = -1;
  explicit UniqueFd(int f = -1) : fd(f) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace platform
