// Test record of the file printer: every job call that did something, in
// order ("StartDoc NAME", "StartPage", "EndPage", "EndDoc PATH", "AbortDoc",
// "lp -d QUEUE PATH"), so a test can tell what a program asked of the printer.
#pragma once

#include <string>
#include <vector>

namespace platform::testing {

const std::vector<std::string>& printCalls();
void clearPrintCalls();

}  // namespace platform::testing
