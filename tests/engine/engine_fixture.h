#pragma once
// Drives the engine as a host does: the broker stand-in's lookup function, the exports, and
// the procedures start-up registered with the broker.

#include <gtest/gtest.h>

#include <string>

#include "brokered_engine_test.h"
#include "qor/interface2.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"

class EngineTest : public BrokeredEngineTest {
 protected:
  void SetUp() override { ResetBroker(); }
  void TearDown() override {
    QORTerminate();
    EXPECT_EQ(GlobalEngine().load(), nullptr);
    qor_broker::Reset();
  }

  // Starts the engine with the broker's memory; the engine, or null when start-up failed.
  static QORGlobals* Start(const QOROptionList* options = nullptr) {
    QOREngineRef engine = nullptr;
    if (QORInitializeEx(&QORBrokerLookup, &engine, options) != 1) return nullptr;
    return reinterpret_cast<QORGlobals*>(engine);
  }
};

// A pooled object whose working data and destruction the tests watch.
class TestObject : public QORPooled {
 public:
  struct Log {
    int loads = 0;
    int unloads = 0;
    int destroyed = 0;
  };
  TestObject(QORGlobals* engine, Log* log, uint32_t size = 0, QORPooled** kindList = nullptr)
      : QORPooled(engine, kindList), log_(log), size_(size) {}
  ~TestObject() override {
    DropReferences();
    if (log_ != nullptr) ++log_->destroyed;
  }
  void Hold(QORPooled* other) {
    other->Reference();
    held_ = other;
  }
  void DropReferences() override {
    if (held_ != nullptr) {
      QORPooled* other = held_;
      held_ = nullptr;
      other->UnReference();
    }
  }
  uint32_t LoadedSize() override { return size_; }
  void OnLoad() override { ++log_->loads; }
  void OnUnload() override { ++log_->unloads; }

 private:
  Log* log_;
  uint32_t size_;
  QORPooled* held_ = nullptr;
};

// An object with a leading word, as profiles (size) and profile lists (count) have.
class TestCounted : public QORPooled {
 public:
  TestCounted(QORGlobals* engine, uint32_t word) : QORPooled(engine, nullptr), word_(word) {}
  uint32_t LeadingWord() const override { return word_; }

 private:
  uint32_t word_;
};
