/* Starts and stops the engine the way a C host does: through the exports and the
 * procedures that start-up registers with the broker. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qor/broker.h"
#include "qor/callbacks.h"
#include "qor/errors.h"
#include "qor/interface2.h"
#include "qor/options.h"
#include "qor/qor.h"
#include "qor/shader.h"
#include "qor_broker/qor_broker.h"

/* Runs two engine life cycles in one process: first through QORInitialize, then through
   QORInitDelayed with the registered Initialize and Terminate procedures. Procedure pointers are
   looked up by name in the broker, and getOption, fetched in the first cycle, is called again
   after shutdown and in the second cycle. A failed check only adds to failures and the run carries
   on, so one run can report several; that count decides the exit code. */
static int failures = 0;

#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

static unsigned long hostAllocs = 0;
static unsigned long hostFrees = 0;

static void* HostAlloc(uint32_t size, void* refcon) {
  (void)refcon;
  ++hostAllocs;
  /* malloc(0) may return NULL, which would look like exhausted memory, so a zero request becomes
     one byte. */
  return malloc(size ? size : 1);
}

static void HostFree(void* block, void* refcon) {
  (void)refcon;
  /* Freeing NULL has no matching allocation, so counting it would upset the final comparison with
     hostAllocs. */
  if (block) ++hostFrees;
  free(block);
}

static DUXProcPtr Proc(const char* method, const char* proc) {
  return QORBrokerLookup(QOR_INTERFACE2_NAME, method, proc);
}

int main(void) {
  QOREngineRef engine = NULL;
  uint32_t value = 0;
  QOR_GetOptionProc2 getOption;
  QOR_DefaultCallbacksProc2 defaultCallbacks;
  QOR_InitializeProc2 initialize;
  QOR_GetQORGlobalsProc2 getGlobals;
  QOR_TerminateProc2 terminate;
  QORCallbacks record;

  CHECK(QORGetVersion() == QOR_VERSION);
  CHECK(QORHasFeature(QOR_FOURCC('m', 'o', 'n', ' ')) == 1);
  CHECK(QORHasFeature(QOR_FOURCC('p', 'r', 'o', 'f')) == 0);

  /* Start-up through the broker, with an engine of the library's own making. */
  CHECK(QORInitialize(&QORBrokerLookup, &engine) == 1);
  CHECK(engine != NULL);
  getOption = (QOR_GetOptionProc2)Proc("GetOption", "QOR_GetOptionProc2");
  CHECK(getOption != NULL);
  /* CHECK does not stop the run, so the pointer needs its own guard before it is called. */
  if (getOption) {
    CHECK(getOption(QOR_OPT_LCL, &value) == QOR_OK && value == 0x80000u);
    CHECK(getOption(QOR_OPT_STFC, &value) == QOR_OK && value == QOR_FOURCC('Q', 'O', 'R', ' '));
    CHECK(getOption(QOR_FOURCC('z', 'z', 'z', 'z'), &value) == QOR_ERR_UOPT);
  }
  QORTerminate();
  /* The pointer outlives the engine: after shutdown the same call must report QOR_ERR_PARM. */
  if (getOption) CHECK(getOption(QOR_OPT_LCL, &value) == QOR_ERR_PARM);

  /* Delayed start-up: the host makes the engine with a version-1 record of its own. */
  CHECK(QORInitDelayed(&QORBrokerLookup) == 1);
  defaultCallbacks = (QOR_DefaultCallbacksProc2)Proc("DefaultCallbacks", "QOR_DefaultCallbacksProc2");
  initialize = (QOR_InitializeProc2)Proc("Initialize", "QOR_InitializeProc2");
  getGlobals = (QOR_GetQORGlobalsProc2)Proc("GetQORGlobals", "QOR_GetQORGlobalsProc2");
  terminate = (QOR_TerminateProc2)Proc("Terminate", "QOR_TerminateProc2");
  CHECK(defaultCallbacks && initialize && getGlobals && terminate);
  if (defaultCallbacks && initialize && getGlobals && terminate) {
    /* With every byte set to 0xA5, the NULL fields checked below must have been written by
       defaultCallbacks and cannot be left-over zeros. */
    memset(&record, 0xA5, sizeof record);
    CHECK(defaultCallbacks(&record, 4) == QOR_ERR_VER);
    CHECK(defaultCallbacks(&record, 2) == QOR_OK);
    CHECK(record.version == 2 && record.reserveMemory == NULL && record.alloc == NULL);
    CHECK(defaultCallbacks(&record, 1) == QOR_OK);
    /* Both procedures are replaced together, after the defaults are filled in, because blocks from
       malloc must go back to free. */
    record.alloc = &HostAlloc;
    record.free = &HostFree;
    /* Drops the pointer left from the first cycle, so the next check shows that a failing
       getGlobals leaves engine NULL. */
    engine = NULL;
    CHECK(getGlobals(&engine) == QOR_ERR_GEN && engine == NULL);
    CHECK(initialize(&record) == QOR_OK);
    CHECK(getGlobals(&engine) == QOR_OK && engine != NULL);
    CHECK(hostAllocs > 0);
    if (getOption) CHECK(getOption(QOR_OPT_VMON, &value) == QOR_OK && value == 1);
    CHECK(terminate() == QOR_OK);
    /* The counts match only if the blocks taken through HostAlloc are back once terminate returns;
       the earlier hostAllocs > 0 check rules out a trivial 0 == 0. */
    CHECK(hostFrees == hostAllocs);
    CHECK(terminate() == QOR_ERR_PARM);
  }
  QORTerminate();

  CHECK(QORBrokerErrorReportCount() == 0);
  if (failures) {
    fprintf(stderr, "host_c: %d check(s) failed\n", failures);
    return 1;
  }
  printf("host_c: ok\n");
  return 0;
}
