#pragma once
// The mixers: transforms of kind 2 that read a gray mask and blend a spot colour, a tint, a
// flat colour or a checkerboard into the flat 'PXYZ' pixels already in the destination.
// Weights come from 256-entry tables indexed by the 8-bit mask, made once at construction.

#include <cstdint>

#include "qor/interface2.h"
#include "transform/qor_transform.h"

class QORProfile;

// Opacity in [0, 1] on the 15-bit+1 scale, halves away from zero.
uint16_t MixerOpacity(double opacity);

class QORMixerXYZ : public QORTransform {
 protected:
  QORMixerXYZ(QORGlobals* engine, uint8_t is8Bit);
};

class QORSpotMixerXYZ : public QORMixerXYZ {
 public:
  // ramp: the weight of the image pixel at each mask level.
  QORSpotMixerXYZ(QORGlobals* engine, const QORColorXYZ& colour, double opacity, const uint16_t ramp[256]);
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;
  const uint16_t* Ramp() const noexcept { return ramp_; }
  uint16_t Opacity() const noexcept { return opacity_; }

 private:
  alignas(8) uint16_t colour_[4];
  uint16_t opacity_;
  uint16_t ramp_[256];
};

class QORTintMixerXYZ : public QORMixerXYZ {
 public:
  QORTintMixerXYZ(QORGlobals* engine, const QORTintEntry table[256], double opacity);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;
  // {weight of the tint, X, Y, Z} per mask level.
  const uint16_t* Table() const noexcept { return table_; }

 private:
  uint16_t table_[256 * 4];
  uint16_t opacity_;
};

class QORAlphaMixerXYZ : public QORMixerXYZ {
 public:
  QORAlphaMixerXYZ(QORGlobals* engine, const QORColorXYZ& colour, double opacity);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;
  const uint16_t* Weights() const noexcept { return weights_; }

 private:
  alignas(8) uint16_t colour_[4];
  uint16_t weights_[256];
};

class QORCheckerMixerXYZ : public QORMixerXYZ {
 public:
  QORCheckerMixerXYZ(QORGlobals* engine, uint32_t squareSize, const QORColorXYZ& colour1,
                     const QORColorXYZ& colour2);
  // The pattern follows the destination's origin, however the request is cut.
  void ApplyRect(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                 uint32_t columns) override;

 private:
  uint32_t squareSize_;
  alignas(8) uint16_t colour1_[4];
  alignas(8) uint16_t colour2_[4];
};

// The image pixel's weight at each 8-bit gray level of profile, from its luminance between
// gray 0 and gray 255; 'bPro' when gray 255 is not lighter than gray 0.
void SpotMixerRamp(QORProfile* profile, uint16_t ramp[256]);
