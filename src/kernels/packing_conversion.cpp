// Packing conversion: a plain copy for equal codes, a direct pair, or a route through the
// canonical packing of one side, in two passes inside the destination or chunk by chunk
// through an 8 KB stack staging area.

#include "kernels/packing_conversion.h"

#include "kernels/kernel_table.h"
#include "kernels/packing_codes.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_work_buffers.h"

namespace {

void CopyOrThrow(const void* source, void* destination, uint64_t bytes) {
  if (KernelTable().CheckedCopy(source, destination, bytes, bytes) != 0) ThrowQORError(QOR_ERR_PARM);
}

// Steps 3-5 of ConvertPacking: the route through a canonical intermediate packing.
bool ConvertPackingRoute(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking, uint32_t dither, QORApplyContext* context) {
  uint32_t via = NormalizePackingCode(sourcePacking);
  if (via == sourcePacking) {
    via = NormalizePackingCode(destinationPacking);
    if (via == sourcePacking || via == destinationPacking) return false;
  }
  if (BytesPerPixel(via) == BytesPerPixel(destinationPacking)) {
    // The second pass runs in place: equal pixel sizes read each pixel before writing it.
    return ConvertPacking(source, destination, count, sourcePacking, via, dither, context) &&
           ConvertPacking(destination, destination, count, via, destinationPacking, dither, context);
  }
  return ConvertPackingVia(source, destination, count, sourcePacking, via, destinationPacking, dither, context);
}

}  // namespace

bool ConvertPacking(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                    uint32_t destinationPacking, uint32_t dither, QORApplyContext* context) {
  if (sourcePacking == destinationPacking) {
    if (source == destination) return true;
    // An unknown code has no pixel size; its byte count must not wrap into a huge copy.
    const int32_t size = BytesPerPixel(sourcePacking);
    const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) * count : 0;
    if (bytes == 0) return false;
    CopyOrThrow(source, destination, bytes);
    return true;
  }
  if (ConvertPackingDirect(source, destination, count, sourcePacking, destinationPacking, dither != 0, context))
    return true;
  return ConvertPackingRoute(source, destination, count, sourcePacking, destinationPacking, dither, context);
}

bool ConvertPackingVia(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                       uint32_t intermediatePacking, uint32_t destinationPacking, uint32_t dither,
                       QORApplyContext* context) {
  QORStackBuffer staging(context);
  const int32_t sb = BytesPerPixel(sourcePacking), ib = BytesPerPixel(intermediatePacking),
                db = BytesPerPixel(destinationPacking);
  if (sb < 0 || ib <= 0 || db < 0) return false;  // no pixel size: no route
  const uint32_t chunk = QORStackBuffer::kSize / static_cast<uint32_t>(ib);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint8_t* area = staging.Data();
  for (uint32_t remaining = count; remaining != 0;) {
    const uint32_t n = remaining < chunk ? remaining : chunk;
    if (sourcePacking == intermediatePacking) {
      const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint32_t>(sb);
      if (bytes == 0) return false;
      CopyOrThrow(s, area, bytes);
    } else if (!ConvertPackingDirect(s, area, n, sourcePacking, intermediatePacking, dither != 0, context) &&
               !ConvertPackingRoute(s, area, n, sourcePacking, intermediatePacking, dither, context)) {
      return false;
    }
    if (!ConvertPacking(area, d, n, intermediatePacking, destinationPacking, dither, context)) return false;
    s += static_cast<uint64_t>(n) * static_cast<uint32_t>(sb);
    d += static_cast<uint64_t>(n) * static_cast<uint32_t>(db);
    remaining -= n;
  }
  return true;
}
