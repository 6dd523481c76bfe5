#pragma once
// An engine over the test host's callbacks for tests of engine steps and transforms, and
// helpers that run steps through the kernels on single pixels.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host_callbacks.h"
#include "kernels/float_sample_buffer.h"
#include "kernels/kernel_table.h"
#include "library/qor_startup.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/engine_step.h"

class StepEngine {
 public:
  explicit StepEngine(std::function<void(TestHost&)> setup = nullptr) {
    if (setup) setup(host);
    QORCallbacks record = host.Record(QOR_CALLBACKS_VERSION_3);
    EXPECT_EQ(CreateGlobals(&engine, &record, nullptr), 0u);
    EnsureKernelTable();
  }
  ~StepEngine() {
    if (engine != nullptr) Terminate(engine);
    EXPECT_EQ(host.allocator.liveBlocks, 0u) << "engine memory left behind";
  }
  StepEngine(const StepEngine&) = delete;
  StepEngine& operator=(const StepEngine&) = delete;
  operator QORGlobals*() const { return engine; }

  TestHost host;
  QORGlobals* engine = nullptr;
};

// Runs the chain from first on one pixel of up to 16 channels.
inline std::vector<float> RunChain(const ICCEngineStep* first, std::vector<float> in) {
  FloatSampleBuffer buffer;
  buffer.Init(16, 1);
  for (uint32_t c = 0; c < buffer.stride; ++c) buffer.At(0, c) = c < in.size() ? in[c] : 0.0f;
  ApplyStepChain(first, buffer.data, 1, buffer.stride);
  std::vector<float> out(in.size());
  for (size_t c = 0; c < in.size(); ++c) out[c] = buffer.At(0, uint32_t(c));
  return out;
}

// Runs only one step.
inline float RunOne(const ICCEngineStep& step, uint32_t channel, float x) {
  FloatSampleBuffer buffer;
  buffer.Init(16, 1);
  for (uint32_t c = 0; c < buffer.stride; ++c) buffer.At(0, c) = 0.0f;
  buffer.At(0, channel) = x;
  ApplyOneStep(step, buffer.data, 1, buffer.stride);
  return buffer.At(0, channel);
}
