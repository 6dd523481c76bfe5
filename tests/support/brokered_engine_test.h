#pragma once
// A base for fixtures that drive the engine as a host does, through the broker stand-in.

#include <gtest/gtest.h>

#include <string>

#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"

class BrokeredEngineTest : public ::testing::Test {
 protected:
  // No engine running and nothing registered with the broker.
  static void ResetBroker() {
    QORTerminate();
    qor_broker::Reset();
  }

  // Starts the engine as a host does, with the broker's lookup function: QORInitializeEx's
  // answer, and when it is 1 the engine in *engine.
  static int32_t StartThroughBroker(QORGlobals** engine) {
    QOREngineRef ref = nullptr;
    const int32_t result = QORInitializeEx(&QORBrokerLookup, &ref, nullptr);
    if (result == 1) *engine = reinterpret_cast<QORGlobals*>(ref);
    return result;
  }

  // The registered procedure of a QORInterface2 method ("Proc2" names unless star).
  template <class Fn>
  static Fn Proc(const char* method, bool star = false) {
    const std::string name = std::string("QOR_") + method + (star ? "Proc" : "Proc2");
    return reinterpret_cast<Fn>(QORBrokerLookup("QORInterface2", method, name.c_str()));
  }
};
