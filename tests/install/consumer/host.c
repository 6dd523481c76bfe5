/* A host built against the installed package only: its headers and libqor.so.1. */
#include <stdio.h>

#include "qor/qor.h"

/* A host without an interface broker: every look-up fails. */
static DUXProcPtr NoBroker(const char* suite, const char* method, const char* proc) {
  (void)suite;
  (void)method;
  (void)proc;
  return NULL;
}

int main(void) {
  QOREngineRef engine = NULL;
  const uint32_t version = QORGetVersion();
  if (version != QOR_VERSION) {
    fprintf(stderr, "host: library version 0x%X, headers 0x%X\n", version, QOR_VERSION);
    return 1;
  }
  if (QORHasFeature(QOR_FEATURE_TRANSFORM) != 1) {
    fprintf(stderr, "host: the library lacks the transform feature\n");
    return 1;
  }
  /* Start-up needs the host's broker: without one it fails cleanly. */
  if (QORInitialize(&NoBroker, &engine) != 0 || engine != NULL) {
    fprintf(stderr, "host: start-up without a broker did not fail\n");
    return 1;
  }
  QORTerminate();
  printf("host: libqor %u.%u.%u\n", version >> 16, (version >> 8) & 0xFF, version & 0xFF);
  return 0;
}
