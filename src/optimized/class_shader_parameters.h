#pragma once
// The shader operations of the optimized classes, shared by every class through its class id
// and a view of its tables: names (and the two option bytes), families, texts, and the
// number, sizes and data of the parameters in the layouts the GPU reads.

#include <cstdint>
#include <type_traits>

#include "optimized/shader_classes.h"
#include "qor/shader.h"
#include "transform/qor_transform.h"

// The tables a class hands to its shader; pointers a class does not have stay null. Slab
// pointers are read only while the transform is loaded.
struct QORShaderTables {
  const uint16_t (*curves)[256] = nullptr;   // input curves, 32768 = 1.0 (three, or four for CMYK)
  const uint8_t* const* slabs = nullptr;     // the grid, one pointer per node of the first axis
  const uint8_t* const* slabs16 = nullptr;   // the 16-bit grid of RGB to RGB
  const uint8_t (*outputCurves)[256] = nullptr;
  const uint8_t* grayTable = nullptr;        // 256 entries of the gray classes' table
  const QORCurvesMatrixCurvesBlock* curvesMatrixCurves = nullptr;
  const QORCurvesMatrixBlock* curvesMatrix = nullptr;
  const QORMatrixCurvesBlock* matrixCurves = nullptr;
  const QORFloatCurvesMatrixCurvesBlock* floatCurves = nullptr;
  const float* shaper = nullptr;             // the over-range shaper S[0..7]
};

// The shader class of a paged-table class by its spaces; Count for the classes without one.
constexpr QORShaderClass PagedTableShaderClass(uint32_t source, uint32_t destination) {
  struct Pair {
    uint32_t source, destination;
    QORShaderClass id;
  };
  constexpr uint32_t C = FourCC("CMYK"), L = FourCC("Lab "), R = FourCC("RGB "), X = FourCC("XYZ "), G = FourCC("GRAY");
  constexpr Pair kPairs[] = {
      {C, C, QORShaderClass::CMYKtoCMYK}, {C, R, QORShaderClass::CMYKtoRGB}, {C, X, QORShaderClass::CMYKtoXYZ},
      {L, R, QORShaderClass::LabToRGB},   {R, C, QORShaderClass::RGBtoCMYK}, {R, G, QORShaderClass::RGBtoGray},
      {R, L, QORShaderClass::RGBtoLab},   {R, R, QORShaderClass::RGBtoRGB},  {R, X, QORShaderClass::RGBtoXYZ},
      {X, C, QORShaderClass::XYZtoCMYK},  {X, R, QORShaderClass::XYZtoRGB},
  };
  for (const Pair& p : kPairs)
    if (p.source == source && p.destination == destination) return p.id;
  return QORShaderClass::Count;
}

// The class of a decomposition record.
template <class Record>
constexpr QORShaderClass DecompositionShaderClass() {
  if constexpr (std::is_same_v<Record, QORCurvesMatrixCurvesBlock>) return QORShaderClass::MatrixRGBtoRGB;
  if constexpr (std::is_same_v<Record, QORCurvesMatrixBlock>) return QORShaderClass::MatrixRGBtoXYZ;
  if constexpr (std::is_same_v<Record, QORMatrixCurvesBlock>) return QORShaderClass::XYZtoMatrixRGB;
  return QORShaderClass::Count;
}
inline QORShaderTables ShaderTablesOfRecord(const QORCurvesMatrixCurvesBlock& r) {
  QORShaderTables t;
  t.curvesMatrixCurves = &r;
  return t;
}
inline QORShaderTables ShaderTablesOfRecord(const QORCurvesMatrixBlock& r) {
  QORShaderTables t;
  t.curvesMatrix = &r;
  return t;
}
inline QORShaderTables ShaderTablesOfRecord(const QORMatrixCurvesBlock& r) {
  QORShaderTables t;
  t.matrixCurves = &r;
  return t;
}
inline QORShaderTables ShaderTablesOfRecord(const QORFloatCurvesMatrixCurvesBlock& r) {
  QORShaderTables t;
  t.floatCurves = &r;
  return t;
}
// The gray classes' table.
inline QORShaderTables ShaderTablesOfGray(const uint8_t* table) {
  QORShaderTables t;
  t.grayTable = table;
  return t;
}

// A paged table's block seen as shader tables (any of the blocks the paged classes keep).
template <class Block>
QORShaderTables ShaderTablesOfBlock(const Block& block) {
  QORShaderTables t;
  if constexpr (requires { block.kernel.slabs; }) {
    t.curves = block.kernel.curves;
    t.slabs = block.kernel.slabs;
    t.slabs16 = block.slabs16;
  } else {
    t.slabs = block.slabs;
    if constexpr (requires { block.curves; }) t.curves = block.curves;
    if constexpr (requires { block.outputCurves; }) t.outputCurves = block.outputCurves;
    if constexpr (requires { block.shaper; }) t.shaper = block.shaper;
  }
  return t;
}

// 'parm' for a language the class does not offer; stores the option bytes on the three
// classes whose parameter data they choose.
void ClassShaderFunctionName(QORTransform& t, QORShaderClass id, uint32_t language, uint32_t serial, char* name,
                             uint32_t capacity, uint8_t option1, uint8_t option2);
uint32_t ClassShaderFamily(QORTransform& t, QORShaderClass id);
void ClassShaderSource(QORTransform& t, QORShaderClass id, const QORShaderTables& tables, uint32_t language,
                       const char* name, QORString** outText, uint32_t* outCount);
uint32_t ClassShaderParameterCount(QORShaderClass id, const QORShaderTables& tables);
// 'parm' for an index at or above the count.
uint32_t ClassShaderParameterSize(QORTransform& t, QORShaderClass id, const QORShaderTables& tables,
                                  uint32_t language, uint32_t index);
void ClassShaderParameterData(QORTransform& t, QORShaderClass id, const QORShaderTables& tables, uint32_t language,
                              const char* name, uint32_t index, QORShaderParameterDesc* desc);

// The six shader operations of an optimized class, forwarded to the functions above with the
// class's id and an expression giving its tables (Count: the class has no shader, 'parm').
#define QOR_CLASS_SHADER_OPERATIONS(id, tables)                                                              \
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1, \
                          uint8_t option2) override {                                                        \
    ClassShaderFunctionName(*this, id, language, serial, name, capacity, option1, option2);                  \
  }                                                                                                          \
  uint32_t ShaderFamily(uint32_t) override { return ClassShaderFamily(*this, id); }                          \
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override { \
    ClassShaderSource(*this, id, tables, language, name, outText, outCount);                                 \
  }                                                                                                          \
  uint32_t ShaderParameterCount(uint32_t) override { return ClassShaderParameterCount(id, tables); }         \
  uint32_t ShaderParameterSize(uint32_t language, uint32_t index) override {                                 \
    return ClassShaderParameterSize(*this, id, tables, language, index);                                     \
  }                                                                                                          \
  void ShaderParameterData(uint32_t language, const char* name, uint32_t index, QORShaderParameterDesc* desc) \
      override {                                                                                             \
    ClassShaderParameterData(*this, id, tables, language, name, index, desc);                                \
  }
