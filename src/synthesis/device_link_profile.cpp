/*
 * Assembles device-link profiles in three layers. BuildRGBCurvesDeviceLink derives tone curves,
 * BuildCurvesDeviceLink wraps three curves in a lut tag, and BuildDeviceLinkProfile puts a
 * transform tag together with the standard tags and has the result written and identified. Curves
 * and tags are locals of the layer that makes them, so each layer stays active until the innermost
 * has returned the finished profile.
 */
#include "synthesis/device_link_profile.h"

#include <cstring>

#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/engine_buffer.h"
#include "profile/lut_tag.h"
#include "profile/memory_profile.h"
#include "profile/profile_builder.h"
#include "profile/profile_id_digest.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_work_buffers.h"
#include "synthesis/identified_profile.h"
#include "synthesis/matrix_trc_params.h"

namespace {

// The builder's dated header, made a version 4.0 link header: no platform and manufacturer,
// and the link's own white (Z 0x0000D32D, not the 0x0000D32C of other headers).
void MakeDeviceLinkHeader(ProfileHeaderRecord& header) noexcept {
  header.version = 0x04000000;
  header.platform = 0;
  header.manufacturer = 0;
  header.illuminant[2] = 0x0000D32D;
}

}  // namespace

QORProfile* BuildDeviceLinkProfile(QORGlobals* engine, uint32_t inputSpace, uint32_t outputSpace,
                                   CProfileTag* transform, CProfileTag* description) {
  CProfileBuilder builder(engine, FourCC("link"), inputSpace, outputSpace, 0);
  // The header has to be final before the bytes are written, because the profile ID is computed
  // from them.
  MakeDeviceLinkHeader(builder.header);
  CDescriptionMLUCTag defaultDescription(engine, "QOR Device Link");
  builder.AddTag(description != nullptr ? description : &defaultDescription);
  CCopyrightMLUCTag copyright(engine, builder.header.year);
  builder.AddTag(&copyright);
  CProfileSequenceDescriptionTag sequence(FourCC("pseq"));
  builder.AddTag(&sequence);
  builder.AddTag(transform);

  return MakeIdentifiedProfile(engine, builder);
}

QORProfile* BuildCurvesDeviceLink(QORGlobals* engine, uint32_t space, const CurveRecord* curves[3]) {
  CLutTag lut(engine, FourCC("mAB "), FourCC("A2B0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(3);
  CTRCTag tags[3] = {CTRCTag(FourCC("curv")), CTRCTag(FourCC("curv")), CTRCTag(FourCC("curv"))};
  uint32_t sizes[3];
  for (uint32_t c = 0; c < 3; ++c) {
    tags[c].table = curves[c];
    // The sizes are needed first, since each buffer is allocated to exactly fit its curve.
    sizes[c] = tags[c].Size();
  }
  // The buffers stand outside the loop so that they are still there when the lut is written
  // further down.
  EngineBuffer blobs[3] = {{engine, sizes[0]}, {engine, sizes[1]}, {engine, sizes[2]}};
  for (uint8_t c = 0; c < 3; ++c) {
    QORPtrStream stream(1, blobs[c].Data(), sizes[c]);
    tags[c].Write(stream);
    lut.SetBCurve(c, blobs[c].Data(), sizes[c]);
  }
  // Curves leave the colour space as it is, so input and output are the same; null selects the
  // default description.
  return BuildDeviceLinkProfile(engine, space, space, &lut, nullptr);
}

QORProfile* BuildRGBCurvesDeviceLink(QORGlobals* engine, QORProfile* profile, uint32_t intent) {
  MatrixTRCParams params(engine);
  // A link of empty curves would be an identity that hides the failure.
  if (!DeriveRGBCurves(profile, intent, params)) ThrowQORError(QOR_ERR_BPRO);
  // Red, green and blue become channels 0, 1 and 2. The pointers lead into `params`, which lives
  // until the link is built.
  const CurveRecord* curves[3] = {&params.red, &params.green, &params.blue};
  return BuildCurvesDeviceLink(engine, profile->Header().colorSpace, curves);
}
