// The upload benchmark's measure of what the flushes cost: preloaded into
// the native program, it makes every flush to disk return at once, so that
// the same upload can be timed with and without them.
#include <unistd.h>

extern "C" {
int fdatasync(int) { return 0; }
int fsync(int) { return 0; }
}
