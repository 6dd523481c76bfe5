/*
 * Ties each pair of colour spaces, at compile time, to its record, sampling method, grid size,
 * page sizes, kernels and builder. Each row becomes one traits type, and instantiating the
 * paged-table template with it gives the class named at the end. Rows share a record and a builder
 * where their nodes hold the same kind of data: the classes to XYZ sample Lab through kToLab and
 * use the builders to Lab, while those from XYZ sample through kFromLab and use the builders from
 * Lab. Changing a sampling method therefore changes what the kernel finds in the nodes.
 */
#pragma once
// The paged-table optimized classes: one row of traits per class over the one template.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/optimized_paged_table.h"
#include "optimized/optimized_table_builders.h"
#include "qor/fourcc.h"

using OptimizedSlot = OptimizedKernelFn QORKernelTable::*;

// The builder's type mentions RecordT, so a row that pairs a builder with a different record does
// not compile. The grid size stands twice in each row, as kNodes and inside PageBytes, with no
// check between them, so the two have to be changed together.
template <class RecordT, uint32_t kSourceSpace, uint32_t kDestinationSpace, Sampling kHow, uint32_t kNodes,
          uint32_t kPage0, uint32_t kPage1, OptimizedSlot kSlot0, OptimizedSlot kSlot1,
          void (*kBuilder)(RecordT&, QORTransform*)>
struct TableClassTraits {
  using Record = RecordT;
  // The spaces as the caller sees them. For the XYZ rows they differ from the grid: RGB to XYZ
  // reports XYZ here although its nodes hold Lab.
  static constexpr uint32_t kSource = kSourceSpace, kDestination = kDestinationSpace;
  // Decides which spaces the builder sees, since it receives the exact transform already wrapped
  // this way.
  static constexpr Sampling kSampling = kHow;
  // One page per node of the first input: 25 pages for Lab to RGB, 9 for CMYK to RGB.
  static constexpr uint32_t kPages = kNodes;
  // Entry 1 is 0 unless the class has a second table. Only RGB to RGB has one: its pages take 16 *
  // 16 * 3 = 768 bytes in the 8-bit table and 16 * 16 * 6 = 1536 in the 16-bit one, matching the
  // two scratch blocks of its record.
  static constexpr uint32_t kPageBytes[2] = {kPage0, kPage1};
  // Pointers to members of the kernel table, not to functions, so a kernel can be read from
  // whichever table is in use at run time. kLevelSlot is null in the rows without a level-1 kernel
  // and must not be followed there.
  static constexpr OptimizedSlot kSlot = kSlot0, kLevelSlot = kSlot1;
  // A compile-time constant, so an object needs no field for its builder.
  static constexpr void (*kBuild)(RecordT&, QORTransform*) = kBuilder;
};

namespace table_classes {
// Codes are four characters long, hence the trailing space in the three-letter names.
constexpr uint32_t kCMYK = FourCC("CMYK"), kLab = FourCC("Lab "), kRGB = FourCC("RGB "), kXYZ = FourCC("XYZ "),
                   kGray = FourCC("GRAY");
// kToLab adds a step after the exact transform, so an XYZ result reaches the nodes as Lab.
// kFromLab adds one before it, so a grid laid out in Lab can feed a transform that expects XYZ.
constexpr Sampling kExact = Sampling::kExact, kToLab = Sampling::kThenXYZToLab, kFromLab = Sampling::kLabToXYZFirst;
using T = QORKernelTable;

// clang-format off
//                                        record            from   to     sampling  g   page 0               page 1               level-0 kernel        level-1 kernel              builder
using CMYKtoCMYKTraits = TableClassTraits<CMYKtoCMYKRecord, kCMYK, kCMYK, kExact,   16, PageBytes(16, 4, 4), 0,                   &T::CMYKtoCMYKKernel, nullptr,                    &BuildCMYKtoCMYKTable>;
using CMYKtoLabTraits  = TableClassTraits<CMYKtoLabRecord,  kCMYK, kLab,  kExact,   9,  PageBytes(9, 4, 3),  0,                   &T::CMYKtoLabKernel,  nullptr,                    &BuildCMYKtoLabTable>;
using CMYKtoRGBTraits  = TableClassTraits<CMYKtoRGBRecord,  kCMYK, kRGB,  kExact,   9,  PageBytes(9, 4, 4),  0,                   &T::CMYKtoRGBKernel,  &T::CMYKtoRGBSimplexKernel, &BuildCMYKtoRGBTable>;
using CMYKtoXYZTraits  = TableClassTraits<CMYKtoLabRecord,  kCMYK, kXYZ,  kToLab,   9,  PageBytes(9, 4, 3),  0,                   &T::CMYKtoXYZKernel,  &T::CMYKtoXYZSimplexKernel, &BuildCMYKtoLabTable>;
using LabToLabTraits   = TableClassTraits<LabGridRecord,    kLab,  kLab,  kExact,   25, PageBytes(25, 3, 3), 0,                   &T::LabToLabKernel,   nullptr,                    &BuildLabToLabTable>;
using LabToRGBTraits   = TableClassTraits<LabToRGBRecord,   kLab,  kRGB,  kExact,   25, PageBytes(25, 3, 3), 0,                   &T::LabToRGBKernel,   &T::LabToRGBTetraKernel,    &BuildLabToRGBTable>;
using LabToXYZTraits   = TableClassTraits<LabGridRecord,    kLab,  kXYZ,  kToLab,   25, PageBytes(25, 3, 3), 0,                   &T::LabToXYZKernel,   nullptr,                    &BuildLabToLabTable>;
using RGBtoCMYKTraits  = TableClassTraits<LabGridRecord,    kRGB,  kCMYK, kExact,   25, PageBytes(25, 3, 4), 0,                   &T::RGBtoCMYKKernel,  nullptr,                    &BuildRGBtoCMYKTable>;
using RGBtoGrayTraits  = TableClassTraits<RGBtoGrayRecord,  kRGB,  kGray, kExact,   16, PageBytes(16, 3, 1), 0,                   &T::RGBtoGrayKernel,  nullptr,                    &BuildRGBtoGrayTable>;
using RGBtoLabTraits   = TableClassTraits<RGBtoLabRecord,   kRGB,  kLab,  kExact,   25, PageBytes(25, 3, 3), 0,                   &T::RGBtoLabKernel,   nullptr,                    &BuildRGBtoLabTable>;
using RGBtoRGBTraits   = TableClassTraits<RGBtoRGBRecord,   kRGB,  kRGB,  kExact,   16, PageBytes(16, 3, 3), PageBytes(16, 3, 6), &T::RGBtoRGBKernel,   &T::RGBtoRGBTetraKernel,    &BuildRGBtoRGBTable>;
using RGBtoXYZTraits   = TableClassTraits<RGBtoLabRecord,   kRGB,  kXYZ,  kToLab,   25, PageBytes(25, 3, 3), 0,                   &T::RGBtoXYZKernel,   &T::RGBtoXYZTetraKernel,    &BuildRGBtoLabTable>;
using XYZtoCMYKTraits  = TableClassTraits<LabGridRecord,    kXYZ,  kCMYK, kFromLab, 25, PageBytes(25, 3, 4), 0,                   &T::XYZtoCMYKKernel,  nullptr,                    &BuildLabToCMYKTable>;
using XYZtoRGBTraits   = TableClassTraits<LabToRGBRecord,   kXYZ,  kRGB,  kFromLab, 25, PageBytes(25, 3, 3), 0,                   &T::XYZtoRGBKernel,   &T::XYZtoRGBTetraKernel,    &BuildLabToRGBTable>;
// clang-format on
}  // namespace table_classes

using QOROptimizedCMYKtoCMYK = QOROptimizedPagedTable<table_classes::CMYKtoCMYKTraits>;
using QOROptimizedCMYKtoLab = QOROptimizedPagedTable<table_classes::CMYKtoLabTraits>;
using QOROptimizedCMYKtoRGB = QOROptimizedPagedTable<table_classes::CMYKtoRGBTraits>;
using QOROptimizedCMYKtoXYZ = QOROptimizedPagedTable<table_classes::CMYKtoXYZTraits>;
using QOROptimizedLabToLab = QOROptimizedPagedTable<table_classes::LabToLabTraits>;
using QOROptimizedLabToRGB = QOROptimizedPagedTable<table_classes::LabToRGBTraits>;
using QOROptimizedLabToXYZ = QOROptimizedPagedTable<table_classes::LabToXYZTraits>;
using QOROptimizedRGBtoCMYK = QOROptimizedPagedTable<table_classes::RGBtoCMYKTraits>;
using QOROptimizedRGBtoGray = QOROptimizedPagedTable<table_classes::RGBtoGrayTraits>;
using QOROptimizedRGBtoLab = QOROptimizedPagedTable<table_classes::RGBtoLabTraits>;
using QOROptimizedRGBtoRGB = QOROptimizedPagedTable<table_classes::RGBtoRGBTraits>;
using QOROptimizedRGBtoXYZ = QOROptimizedPagedTable<table_classes::RGBtoXYZTraits>;
using QOROptimizedXYZtoCMYK = QOROptimizedPagedTable<table_classes::XYZtoCMYKTraits>;
using QOROptimizedXYZtoRGB = QOROptimizedPagedTable<table_classes::XYZtoRGBTraits>;
