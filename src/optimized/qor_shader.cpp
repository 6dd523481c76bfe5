/*
 * Answers a host's shader queries from a transform, in the language and under the function name
 * fixed at construction. The queries that consult the transform go through Locked, which validates
 * the engine and the transform and holds the engine lock while the body runs. ParameterData and
 * CopyData share one chain of buffers per parameter index: ParameterData refills the buffer on
 * each call, while CopyData fills it only when it had to be made and otherwise copies what is
 * there. Buffers are released in the destructor alone.
 */
#include "optimized/qor_shader.h"

#include <cstring>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_options.h"
#include "runtime/qor_string.h"
#include "transform/qor_transform.h"

// A parameter buffer: its bytes follow the header; a buffer outgrown by a later size keeps
// its place behind the new one until the shader goes.
struct QORShader::Buffer {
  Buffer* outgrown;
  uint64_t size;
  uint8_t* Bytes() noexcept {
    static_assert(sizeof(Buffer) == 16, "keeps the bytes 16-byte aligned");
    return reinterpret_cast<uint8_t*>(this + 1);
  }
};

// Holds the last number given out; the constructor adds 1 to what it fetched, so the first shader
// gets 1. Relaxed order is enough because only uniqueness matters.
std::atomic<uint32_t>& QORShader::SerialCounter() noexcept {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

QORShader::QORShader(QORGlobals* engine, void* transform, uint32_t language, const QOROptionList* options)
    : engine_(engine), serial_(SerialCounter().fetch_add(1, std::memory_order_relaxed) + 1) {
  ValidateGlobals(engine);
  QORTransform* t = ValidateObjectAs<QORTransform>(transform, engine);
  QOREngineLock lock(engine);
  QOROptions call = engine->Options();
  call.SetList(engine, options);
  t->ShaderFunctionName(language, serial_, functionName_, sizeof functionName_, call.ghqo, call.gftf);
  // Taken after the steps that can fail: a constructor that throws gets no destructor call, so a
  // reference taken earlier would stay behind.
  t->Reference();
  transform_ = t;
  language_ = language;
}

QORShader::~QORShader() {
  // After the engine was terminated the transform and the buffers went with it.
  if (transform_ == nullptr || !QORGlobals::IsLive(engine_) || !engine_->IsLivePooled(transform_)) return;
  try {
    QOREngineLock lock(engine_);
    transform_->UnReference();
    for (Buffer*& b : buffers_)
      while (b != nullptr) {
        // Read before the free, since the link lies inside the block being freed.
        Buffer* next = b->outgrown;
        engine_->Free(b);
        b = next;
      }
  } catch (...) {
    // Nothing may escape the container's delete procedure.
  }
}

// The body's result is produced before the lock is released, so whatever it reads from the
// transform is read under the lock.
template <class Body>
auto QORShader::Locked(Body&& body) {
  ValidateGlobals(engine_);
  ValidateObjectAs<QORTransform>(transform_, engine_);
  QOREngineLock lock(engine_);
  return body();
}

uint32_t QORShader::Family() {
  return Locked([&] { return transform_->ShaderFamily(language_); });
}

uint32_t QORShader::NumParameters() {
  return Locked([&] { return transform_->ShaderParameterCount(language_); });
}

void QORShader::Strings(QORString** outName, QORString** outSource, uint32_t* outCount) {
  if (outName == nullptr || outSource == nullptr) ThrowQORError(QOR_ERR_PARM);
  Locked([&] {
    QORString* source = nullptr;
    transform_->ShaderSource(language_, functionName_, &source, outCount);
    try {
      *outName = QORString::Make(engine_, functionName_, nullptr);
    } catch (...) {
      // The source exists already when making the name fails, and the caller will not receive it.
      if (source != nullptr) source->UnReference();
      *outSource = nullptr;
      throw;
    }
    *outSource = source;
  });
}

// Asked for 64 bytes and later for 256, an index gets a new block in front with the old one linked
// behind it; a following request for 100 is served by the 256-byte block. When made is set the
// bytes hold nothing yet, and the caller has to fill them.
uint8_t* QORShader::BufferFor(uint32_t index, uint32_t size, bool* made) {
  Buffer*& slot = buffers_[index];
  *made = false;
  if (slot != nullptr && slot->size >= size) return slot->Bytes();
  // A size of 0 still gets one byte after the header, so the returned pointer lies inside the
  // block.
  auto* b = static_cast<Buffer*>(engine_->Allocate(sizeof(Buffer) + (size == 0 ? 1 : uint64_t(size))));
  b->outgrown = slot;
  b->size = size;
  slot = b;
  *made = true;
  return b->Bytes();
}

void QORShader::ParameterData(uint32_t index, QORShaderParameterDesc* desc) {
  if (desc == nullptr) ThrowQORError(QOR_ERR_PARM);
  Locked([&] {
    if (index >= kMaxParameters) ThrowQORError(QOR_ERR_PARM);
    const uint32_t size = transform_->ShaderParameterSize(language_, index);
    bool made = false;
    // Set before the transform is asked, because it writes the parameter's bytes through this
    // pointer. The memory stays the shader's own.
    desc->data = BufferFor(index, size, &made);
    transform_->ShaderParameterData(language_, functionName_, index, desc);
  });
}

void QORShader::CopyData(uint32_t index, void* destination, uint32_t* outSize) {
  Locked([&] {
    if (index >= kMaxParameters) ThrowQORError(QOR_ERR_PARM);
    const uint32_t size = transform_->ShaderParameterSize(language_, index);
    if (outSize != nullptr) *outSize = size;
    // A call for the size alone makes no buffer.
    if (destination == nullptr) return;
    bool made = false;
    uint8_t* bytes = BufferFor(index, size, &made);
    if (made) {
      // Never described yet: fill it as Parameter would, so the copy carries real data.
      QORShaderParameterDesc desc{};
      desc.data = bytes;
      transform_->ShaderParameterData(language_, functionName_, index, &desc);
      // The temporary description received a name string that no caller will see, so it is
      // released here.
      if (desc.name != nullptr) reinterpret_cast<QORString*>(desc.name)->UnReference();
    }
    if (size != 0) std::memcpy(destination, bytes, size);
  });
}
