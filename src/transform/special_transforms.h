#pragma once
// Small transforms the procedures and construction make directly: identity, constant white,
// XYZ chroma compression, extraction and suppression of CMYK channels, and a table indexed
// by a gray value.

#include <cstdint>

#include "transform/qor_transform.h"

class QORScratch;

// Identity on a space (kind 0), or an identity gamut test on it (kind 1: all inside).
class QORNOPTransform : public QORTransform {
 public:
  QORNOPTransform(QORGlobals* engine, uint32_t kind, uint32_t space, uint8_t isXYZ);
  bool IsNOP() override { return true; }
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1,
                          uint8_t option2) override;
  uint32_t ShaderFamily(uint32_t language) override;
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override;
  uint32_t ShaderParameterCount(uint32_t language) override;
};

// No source; every pixel becomes the flat XYZ white.
class QORNullWhiteXYZ : public QORTransform {
 public:
  explicit QORNullWhiteXYZ(QORGlobals* engine);
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;
};

// Scales X and Z about Y in the flat XYZ space; k is 4096 for 1.0.
class QORCompressXYZ : public QORTransform {
 public:
  QORCompressXYZ(QORGlobals* engine, uint32_t factor);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;
  bool GetMatrix(int32_t matrix[9]) override;
  uint32_t Factor() const noexcept { return factor_; }

 private:
  uint32_t factor_;
};

// One CMYK channel (1 cyan, 2 magenta, 4 yellow, 8 black) as gray.
class QORExtractCMYK : public QORTransform {
 public:
  QORExtractCMYK(QORGlobals* engine, uint32_t channel);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

 private:
  uint32_t channel_;
};

// CMYK with the channels whose mask bit (0 cyan .. 3 black) is clear set to no ink.
class QORSubsetCMYK : public QORTransform {
 public:
  QORSubsetCMYK(QORGlobals* engine, uint32_t mask);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

 private:
  uint32_t mask_;
};

// A table of colours indexed by a gray value, kept in a scratch block and acquired while
// loaded.
class QORTableTransform : public QORTransform {
 public:
  ~QORTableTransform() override;
  void OnLoad() override;
  void OnUnload() override;
  bool IsSampleable() override { return interpolate_ != 0; }
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;

  uint32_t EntryCount() const noexcept { return count_; }

 private:
  QORTableTransform(QORGlobals* engine, uint32_t space, uint32_t count, bool interpolate);
  friend QORTransform* MakeTableTransform(QORGlobals*, uint32_t, uint32_t, uint32_t, const void*, bool);

  uint8_t interpolate_;
  uint32_t count_;
  QORScratch* storage_ = nullptr;
  const void* table_ = nullptr;
  uint32_t tableSize_ = 0;
  uint32_t entrySize_;
};

// Factor 1.0 gives an identity on the flat XYZ space. 'parm' for a factor that is not a
// number.
QORTransform* MakeCompressXYZ(QORGlobals* engine, double factor);
// count entries of dataPacking at data, converted to the table's native output packing.
QORTransform* MakeTableTransform(QORGlobals* engine, uint32_t space, uint32_t count, uint32_t dataPacking,
                                 const void* data, bool interpolate);
