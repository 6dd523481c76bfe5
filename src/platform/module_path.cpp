/*
 * Finds the running program by reading the /proc/self/exe link.
 */
#include "platform/module_path.h"

#include <unistd.h>

#include <climits>

namespace platform {

WidePath ExecutablePath() {
  char buffer[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return WidePath();
  // readlink adds no terminator; the buffer's extra byte leaves room for it.
  buffer[n] = 0;
  return FromSystemPath(buffer);
}

}  // namespace platform
