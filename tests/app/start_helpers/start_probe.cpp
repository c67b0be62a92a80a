// Exit code 1 when an instance of the program started before this process.
#include "app/tarvin.h"

int main() { return appEarlierInstance() ? 1 : 0; }
