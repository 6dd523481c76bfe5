#pragma once
// Cutting a request of rows x columns into chunks that fill one 8 KB staging area of a
// packing. Either a chunk spans whole rows of the request or it is a single row, so that a
// packed sub-descriptor (rows without gaps) always describes it correctly.

#include <algorithm>
#include <cstdint>

#include "kernels/packing_codes.h"
#include "qor/errors.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_work_buffers.h"

inline constexpr uint32_t kQORStagingSize = QORStackBuffer::kSize;

struct QORChunkGeometry {
  uint32_t pixelSize;
  uint32_t rowsPerChunk;
  uint32_t columnsPerChunk;
};

// 'uPac' for a staging packing without a pixel size.
inline QORChunkGeometry ChunkGeometry(uint32_t packing, uint32_t rows, uint32_t columns) {
  const int32_t size = BytesPerPixel(packing);
  if (size <= 0 || uint32_t(size) > kQORStagingSize) ThrowQORError(QOR_ERR_UPAC);
  const uint64_t pixels = std::min<uint64_t>(kQORStagingSize / uint32_t(size), uint64_t(rows) * columns);
  const uint32_t perChunk = static_cast<uint32_t>(pixels);
  const uint32_t chunkColumns = std::min(columns, perChunk);
  const uint32_t chunkRows = std::min(rows, perChunk / chunkColumns);
  return {uint32_t(size), chunkRows, chunkColumns};
}

// fn(first row, first column, rows, columns) for each chunk, row band by row band.
template <class Fn>
void ForEachChunk(const QORChunkGeometry& geometry, uint32_t rows, uint32_t columns, Fn&& fn) {
  for (uint32_t row = 0; row < rows; row += std::min(geometry.rowsPerChunk, rows - row)) {
    const uint32_t r = std::min(geometry.rowsPerChunk, rows - row);
    for (uint32_t column = 0; column < columns; column += std::min(geometry.columnsPerChunk, columns - column)) {
      const uint32_t c = std::min(geometry.columnsPerChunk, columns - column);
      fn(row, column, r, c);
    }
  }
}

// A packed descriptor of staging data standing for the sub-descriptor at its origin.
inline BufferDescriptor StagingDescriptor(uint32_t packing, const BufferDescriptor& standsFor, void* data) {
  BufferDescriptor d;
  d.packing = packing;
  d.space = 0;
  d.channels = 0;
  d.bytesPerSample = 0;
  d.flags = 0;
  d.originRow = standsFor.originRow;
  d.originColumn = standsFor.originColumn;
  d.reserved = 0;
  d.data = data;
  return d;
}
