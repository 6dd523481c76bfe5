#pragma once
// The bit-depth converter: turns rows of top-aligned 9- to 16-bit samples into 8-bit samples
// of a destination profile's colour space through one transform built at construction.
// Converters live in broker containers, not among the engine's pooled objects.

#include <cstdint>

#include "qor/buffers.h"
#include "qor/options.h"
#include "runtime/dux_object.h"

class QORGlobals;
class QORProfile;
class QORTransform;

// The broker-facing base; its only virtual operation is the deleting destructor.
class QORBitDepthConvImpl : public DUXObject {};

class QORBitDepthConv : public QORBitDepthConvImpl {
 public:
  // Profile form: one depth per source channel. Colour-space form: one depth for 'sGry',
  // else three. Both run under the engine lock; an unknown code or a depth of 0 is 'parm'.
  QORBitDepthConv(QORGlobals* engine, QORProfile* source, QORProfile* destination, const uint8_t* depths,
                  uint32_t intent, const QOROptionList* options);
  QORBitDepthConv(QORGlobals* engine, uint32_t code, QORProfile* destination, const uint8_t* depths,
                  uint32_t intent, const QOROptionList* options);
  // Frees the transform only while the engine it came from is still live.
  ~QORBitDepthConv() override;

  // 'parm' for a sample with low bits set among the first five pixels or a null row.
  void Convert(const uint16_t* source, uint8_t* destination, uint32_t count);
  // True while the converter's engine is the running engine and still holds the transform.
  bool EngineIsLive() const;

  void* container = nullptr;  // the broker container wrapping the object

 private:
  void BuildESRGB();
  void BuildYCC(const uint32_t* matrix);
  void BuildGeneral();
  void SetDescriptors();
  // The link of the builders from its lut tag; one reference.
  QORTransform* LinkTransform(QORProfile* link);

  QORGlobals* engine_;
  QORProfile* source_ = nullptr;
  QORProfile* destination_;
  uint8_t depths_[4] = {};
  uint32_t intent_;
  const QOROptionList* options_;
  QORTransform* transform_ = nullptr;
  BufferDescriptor sourceDescriptor_{};
  BufferDescriptor destinationDescriptor_{};
  uint8_t fromCode_ = 0;
};
