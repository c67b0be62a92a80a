// Running an outside checker (python3 decoders, pnmfile, nm) and reading
// what it printed on its standard output.
#pragma once

#include <cstdio>
#include <string>

namespace command_output {

struct Run {
  int status = -1;  // the wait status; -1 when the shell did not start
  std::string out;
};

// Runs a shell command line (arguments quoted by the caller).
inline Run run(const std::string& command) {
  Run r;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  r.status = ::pclose(p);
  return r;
}

}  // namespace command_output
