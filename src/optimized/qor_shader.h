#pragma once
// The shader object behind a "QORShaderInterface" container: one reference to a transform,
// the language, the function name made at construction, and one data buffer per parameter
// index. All content comes from the transform's shader operations, under the engine lock.

#include <atomic>
#include <cstdint>

#include "qor/options.h"
#include "qor/shader.h"
#include "runtime/dux_object.h"

class QORGlobals;
class QORString;
class QORTransform;

// The broker-facing base; its only virtual operation is the deleting destructor.
class QORShaderImpl : public DUXObject {};

class QORShader : public QORShaderImpl {
 public:
  static constexpr uint32_t kMaxParameters = 16;

  // Takes the next serial first (also when construction then fails), validates the transform
  // against the engine and, under the engine lock, names the function with the options
  // 'ghqo' and 'gftf' of the engine's options overlaid by the list.
  QORShader(QORGlobals* engine, void* transform, uint32_t language, const QOROptionList* options);
  // Drops the transform reference and the buffers while the engine and transform still live.
  ~QORShader() override;

  uint32_t Family();
  // Two new strings for the caller; on failure neither is left behind.
  void Strings(QORString** outName, QORString** outSource, uint32_t* outCount);
  uint32_t NumParameters();
  // Fills the description with data in this shader's buffer for the index.
  void ParameterData(uint32_t index, QORShaderParameterDesc* desc);
  // The size, and with a destination the bytes of that buffer.
  void CopyData(uint32_t index, void* destination, uint32_t* outSize);

  uint32_t Serial() const noexcept { return serial_; }
  const char* FunctionName() const noexcept { return functionName_; }

  void* container = nullptr;  // the broker container wrapping the object

  // The last serial handed out (0 at load).
  static std::atomic<uint32_t>& SerialCounter() noexcept;

 private:
  struct Buffer;
  // Validates the transform, then the body under the engine lock.
  template <class Body>
  auto Locked(Body&& body);
  // The buffer of the index with at least size bytes; a smaller one is kept, not freed, because
  // the host may still read it through an earlier description. Sets made when it is new.
  uint8_t* BufferFor(uint32_t index, uint32_t size, bool* made);

  QORGlobals* engine_;
  QORTransform* transform_ = nullptr;
  uint32_t language_ = 0xFFFFFFFFu;
  Buffer* buffers_[kMaxParameters] = {};
  uint32_t serial_;
  char functionName_[64] = {};
};
