// Blocking waits that CancelSynchronousIo can end (internal).
#pragma once

namespace platform::threadio {

// Waits until fd is ready for `events` (poll flags). False, with
// ERROR_OPERATION_ABORTED, when another thread cancels the wait; data that is
// already there wins over a cancel.
bool waitFd(int fd, short events);

}  // namespace platform::threadio
