/*
 * Reads ICC curve data from a profile window and turns it into a per-channel step. Both readers
 * take u16 samples through a bounded stream and choose a small or large table by the sample count.
 * The tag reader also branches on the type signature and sends parametric curves to gamma,
 * parametric or segmented makers; other types end in QOR_ERR_BPRO.
 */
#include "transform/engine/curve_tags.h"

#include "profile/profile_tag_stream.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/engine_block.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/tag_reading.h"

ICCStep1DTable* ReadCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t size, uint32_t channel,
                                 uint32_t count, bool overRange) {
  // Checked before any read, because the block below holds 65536 samples whatever count is.
  if (count > 65536) ThrowQORError(QOR_ERR_BPRO);
  QORGlobals* engine = profile->Engine();
  EngineBlock<uint16_t> buffer(engine, 65536);
  uint16_t* samples = buffer.Get();
  QORProfileTagStream stream(profile, offset, size);
  stream.ReadU16Array(count, samples);
  if (count > 2048) return MakeLargeTableFromCurve(engine, channel, count, samples, overRange, true);
  return MakeSmallTableFromCurve(engine, channel, count, samples, overRange, true);
}

ICCStep1DTable* MakeCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t& bytes, uint32_t channel,
                                 bool overRange, bool repair) {
  QORGlobals* engine = profile->Engine();
  QORProfileTagStream stream(profile, offset, bytes);
  const uint32_t type = stream.ReadU32();
  if (type == FourCC("curv")) {
    SkipBytes(stream, 4);
    const uint32_t n = stream.ReadU32();
    if (n > 65536) ThrowQORError(QOR_ERR_BPRO);
    EngineBlock<uint16_t> block(engine, n);
    uint16_t* samples = block.Get();
    stream.ReadU16Array(n, samples);
    // bytes came in as the read limit and leaves as the length used: 12 leading bytes plus 2 per
    // sample, so 256 samples give 524.
    bytes = 12 + 2 * n;
    const bool fit = profile->Header().deviceClass != FourCC("link");
    if (n <= 2048) return MakeSmallTableFromCurve(engine, channel, n, samples, overRange, fit);
    return MakeLargeTableFromCurve(engine, channel, n, samples, overRange, fit);
  }
  if (type == FourCC("para")) {
    SkipBytes(stream, 4);
    const uint16_t function = stream.ReadU16();
    SkipBytes(stream, 2);
    static constexpr uint32_t kCounts[5] = {1, 3, 4, 5, 7};
    if (function > 4) ThrowQORError(QOR_ERR_BPRO);
    const uint32_t count = kCounts[function];
    bytes = 12 + 4 * count;
    // Unread parameters stay 0, so function 1 can share the maker of function 2 with p[3] = 0, and
    // function 3 that of function 4 with p[5] = p[6] = 0. The signed cast below keeps negative
    // values: 0xFFFF0000 becomes -1.0.
    double p[7] = {};
    for (uint32_t i = 0; i < count; ++i) p[i] = static_cast<int32_t>(stream.ReadU32()) / 65536.0;
    switch (function) {
      case 0: return MakeGammaCurveStep(engine, channel, p[0], overRange, repair);
      case 1:
      case 2: return MakeParametricCurveStep(engine, channel, p[0], p[1], p[2], p[3], overRange, repair);
      default:
        return MakeSegmentedParametricCurveStep(engine, channel, p[0], p[1], p[2], p[3], p[4], p[5], p[6], overRange,
                                                repair);
    }
  }
  ThrowQORError(QOR_ERR_BPRO);
}
