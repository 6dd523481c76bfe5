/*
 * Builds an engine on a test host, letting callers adjust the host first and the callback record
 * second. Destruction ends the engine before counting the host's live blocks, so anything a test
 * forgot to release shows up there.
 */
#pragma once
// An engine over the test host's callbacks for the runtime tests of strings and scratch.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host_callbacks.h"
#include "library/qor_startup.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

class HostEngine {
 public:
  explicit HostEngine(std::function<void(TestHost&)> hostSetup = nullptr,
                      std::function<void(QORCallbacks&)> recordSetup = nullptr) {
    if (hostSetup) hostSetup(host);
    QORCallbacks record = host.Record(QOR_CALLBACKS_VERSION_3);
    if (recordSetup) recordSetup(record);
    EXPECT_EQ(CreateGlobals(&engine, &record, nullptr), 0u);
  }
  ~HostEngine() {
    if (engine != nullptr) Terminate(engine);
    EXPECT_EQ(host.allocator.liveBlocks, 0u) << "engine memory left behind";
  }
  // A copy would hold the same engine pointer and terminate it twice.
  HostEngine(const HostEngine&) = delete;
  HostEngine& operator=(const HostEngine&) = delete;

  TestHost host;
  QORGlobals* engine = nullptr;
};
