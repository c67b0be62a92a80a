// _spawnl: a new process with the argument vector exactly as given.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/kernel_object.h"
#include "platform/src/path_edge.h"
#include "platform/src/pipe_folder.h"
#include "platform/src/test_hooks.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"

extern char** environ;

PLATFORM_API intptr_t _spawnl(int mode, const char* path, const char* arg0, ...) {
  if (!path || !arg0 || (mode != _P_WAIT && mode != _P_NOWAIT)) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> argv{const_cast<char*>(arg0)};
  va_list ap;
  va_start(ap, arg0);
  while (const char* a = va_arg(ap, const char*)) argv.push_back(const_cast<char*>(a));
  va_end(ap);
  argv.push_back(nullptr);

  platform::process::reapChildren();
  std::string program = platform::paths::resolve(path);
  // The child reaches our named pipes through the folder we name.
  std::string pipeNs = "PLATFORM_PIPE_NS=" + platform::pipes::ownFolder();
  // Under test, the child answers its dialog with the next answer of ours.
  bool answering = false;
  std::string childAnswers = platform::hooks::childAnswerFile(&answering);
  if (!childAnswers.empty()) childAnswers = "PLATFORM_ANSWERS=" + childAnswers;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PLATFORM_PIPE_NS=", 17) != 0 &&
        (childAnswers.empty() || std::strncmp(*e, "PLATFORM_ANSWERS=", 17) != 0))
      env.push_back(*e);
  env.push_back(pipeNs.data());
  if (!childAnswers.empty()) env.push_back(childAnswers.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data());
  if (err != 0) {
    errno = err;
    return -1;
  }
  if (mode == _P_WAIT) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  uint32_t h = platform::process::addHandle(pid, true);
  if (!h) {
    errno = ENOMEM;  // the child runs on and is reaped by later calls
    return -1;
  }
  if (answering) platform::process::awaitAnswerFrom(h);
  return static_cast<intptr_t>(h);
}
