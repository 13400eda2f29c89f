// A "driver" of the tests: loading it makes the file named by TROVANEL_MARKER_FILE, with the loader's uid.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void MarkLoaded() {
  const char* path = getenv("TROVANEL_MARKER_FILE");
  if (!path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  fprintf(file, "%u\n", static_cast<unsigned>(geteuid()));
  fclose(file);
}
