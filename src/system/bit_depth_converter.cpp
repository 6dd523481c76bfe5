/*
 * Converts rows of 16-bit samples to 8 bits through a transform that the constructors build once
 * and Convert reuses. Each constructor checks and copies the depths, then picks a builder:
 * BuildESRGB and BuildYCC put the whole conversion into one device link, while BuildGeneral joins
 * a stretching link to an ordinary profile-to-profile transform. The builder also fills the two
 * buffer descriptors, to which Convert adds the row pointers. Convert locks the engine before
 * anything else, so a caller has to ask EngineIsLive first if the engine may have gone.
 */
#include "system/bit_depth_converter.h"

#include <cstring>

#include "icc/color_spaces.h"
#include "profile/builtin_profiles.h"
#include "profile/curve_tag_writers.h"
#include "profile/lut_tag.h"
#include "profile/profile_header.h"
#include "profile/qor_profile.h"
#include "qor/errors.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_options.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_stream.h"
#include "synthesis/device_link_profile.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"
#include "transform/sampled_comparison.h"

namespace {

constexpr uint32_t kRGB = FourCC("RGB ");
constexpr uint32_t kYCbr = FourCC("YCbr");
constexpr uint32_t kCMYK = FourCC("CMYK");
constexpr uint32_t kLab = FourCC("Lab ");

// Offsets b of the e-sRGB curves by depth 9 to 16.
constexpr double kESRGBOffset[8] = {
    -0.75146107393152572, -0.75121693330652572, -0.75204090791590072, -0.75249867158777572,
    -0.75271229463465072, -0.75281910615808822, -0.75286488252527572, -0.75294117647058822,
};

// YCbCr to RGB as s15Fixed16: the 3 x 3 entries row by row, then the offsets.
constexpr uint32_t Fixed(int32_t v) { return static_cast<uint32_t>(v); }
// The first row is R = Y + 1.402 Cr, as 91881 / 65536 is 1.402. The offsets cancel neutral chroma,
// which arrives as 32768 / 65535: 91881 times that is 45941.
constexpr uint32_t kSYCCMatrix[12] = {Fixed(65536), Fixed(0),      Fixed(91881),  Fixed(65536),
                                      Fixed(-22551), Fixed(-46799), Fixed(65536),  Fixed(116130),
                                      Fixed(0),      Fixed(-45941), Fixed(34676),  Fixed(-58066)};
constexpr uint32_t kESYCCMatrix[12] = {Fixed(65536), Fixed(0),      Fixed(183763), Fixed(65536),
                                       Fixed(-45102), Fixed(-93599), Fixed(65536),  Fixed(232260),
                                       Fixed(20),     Fixed(-91883), Fixed(69351),  Fixed(-116141)};

// The factor that stretches the largest N-bit value, top-aligned, to 1.0.
double StretchFactor(uint8_t depth) {
  // At depth 10 the largest sample is 1023 * 64 = 65472, so the factor is 65535 / 65472, about
  // 1.001; at 16 it is 1. A depth of 0 would divide by zero, which RefuseDepths rules out.
  const uint32_t n = depth > 16 ? 16 : depth;
  return 65535.0 / ((double((1u << n) - 1)) * double(1u << (16 - n)));
}

// Serialised 'para' curves handed to a lut tag; the blobs are freed with the set.
class ParaCurves {
 public:
  explicit ParaCurves(QORGlobals* engine) : engine_(engine) {}
  ~ParaCurves() {
    for (uint32_t i = 0; i < count_; ++i) engine_->Free(blobs_[i]);
  }
  ParaCurves(const ParaCurves&) = delete;
  ParaCurves& operator=(const ParaCurves&) = delete;

  // Type 0 (Y = X^g) or type 1 (Y = (aX + b)^g, 0 below -b/a) with g = 1.
  void Add(CLutTag& lut, bool mCurve, uint8_t index, uint16_t type, double a = 1.0, double b = 0.0) {
    const double parameters[3] = {1.0, a, b};
    CParametricCurveTag tag(FourCC("para"));
    tag.SetFunction(type, parameters);
    const uint32_t size = tag.Size();
    auto* blob = static_cast<uint8_t*>(engine_->Allocate(size));
    // Recorded before the write, so the destructor frees the blob even if writing throws. Of the
    // eight slots BuildYCC needs six, for three B and three M curves.
    blobs_[count_++] = blob;
    QORPtrStream stream(1, blob, size);
    tag.Write(stream);
    if (mCurve)
      lut.SetMCurve(index, blob, size);
    else
      lut.SetBCurve(index, blob, size);
  }

 private:
  QORGlobals* engine_;
  uint8_t* blobs_[8] = {};
  uint32_t count_ = 0;
};

// Recognises an encoding by comparing samples, not by object identity. A code with no built-in
// profile counts as no match.
bool IsCode(QORGlobals* engine, QORProfile* profile, uint32_t code) {
  QORRef<QORProfile> builtIn(BuiltInProfile(engine, code));
  return builtIn.Get() != nullptr && CompareProfilesBySampling(profile, builtIn.Get());
}

bool IsSRGB(QORGlobals* engine, QORProfile* profile) {
  return profile->Header().colorSpace == kRGB && IsCode(engine, profile, FourCC("sRGB"));
}

bool IsV2LabD50(QORProfile* profile) {
  const ProfileHeaderRecord& h = profile->Header();
  if (h.colorSpace != kLab || h.pcs != kLab || ProfileMajorVersion(h) != 2) return false;
  int32_t white[3];
  profile->MediaWhitePoint(white);
  // The D50 white in s15Fixed16: 0xF6D6 / 65536 is 0.9642 and 0xD32D / 65536 is 0.8249.
  return white[0] == 0xF6D6 && white[1] == 0x10000 && white[2] == 0xD32D;
}

void RefuseDepths(const uint8_t* depths, uint32_t count) {
  if (depths == nullptr) ThrowQORError(QOR_ERR_PARM);
  for (uint32_t i = 0; i < count; ++i)
    if (depths[i] == 0) ThrowQORError(QOR_ERR_PARM);
}

}  // namespace

QORBitDepthConv::QORBitDepthConv(QORGlobals* engine, QORProfile* source, QORProfile* destination,
                                 const uint8_t* depths, uint32_t intent, const QOROptionList* options)
    : engine_(engine), source_(source), destination_(destination), intent_(intent), options_(options) {
  QOREngineLock lock(engine);
  const uint32_t channels = ColorSpaceChannels(source->Header().colorSpace);
  // depths_ holds four entries. A source with more channels gets past here but is refused by
  // BuildGeneral.
  const uint32_t copied = channels < 4 ? channels : 4;
  RefuseDepths(depths, copied);
  std::memcpy(depths_, depths, copied);
  const uint32_t from = source->Header().colorSpace;
  if ((from == kRGB || from == kYCbr) && IsSRGB(engine, destination)) {
    if (from == kRGB && IsCode(engine, source, FourCC("esRG"))) {
      BuildESRGB();
      return;
    }
    const uint32_t* matrix = from != kYCbr                               ? nullptr
                             : IsCode(engine, source, FourCC("sYC8")) ? kSYCCMatrix
                             : IsCode(engine, source, FourCC("esY8")) ? kESYCCMatrix
                                                                      : nullptr;
    if (matrix != nullptr) {
      BuildYCC(matrix);
      return;
    }
  }
  BuildGeneral();
}

QORBitDepthConv::QORBitDepthConv(QORGlobals* engine, uint32_t code, QORProfile* destination, const uint8_t* depths,
                                 uint32_t intent, const QOROptionList* options)
    : engine_(engine), destination_(destination), intent_(intent), options_(options), fromCode_(1) {
  QOREngineLock lock(engine);
  enum Builder { kGeneral, kESRGB, kESYCC, kSYCC };
  struct Encoding {
    uint32_t code;
    uint32_t depths;
    QORProfile* (*profile)(QORGlobals*, uint32_t);
    Builder direct;
  };
  static constexpr Encoding kEncodings[] = {
      {FourCC("sGry"), 1, [](QORGlobals* e, uint32_t) { return BuiltInProfile(e, FourCC("sGra")); }, kGeneral},
      {FourCC("sRGB"), 3, &BuiltInProfile, kGeneral},
      {FourCC("rRGB"), 3, &BuiltInProfile, kGeneral},
      {FourCC("esRG"), 3, &BuiltInProfile, kESRGB},
      {FourCC("esYC"), 3, [](QORGlobals* e, uint32_t) { return BuiltInESYCC8Profile(e); }, kESYCC},
      {FourCC("sYCC"), 3, [](QORGlobals* e, uint32_t) { return BuiltInSYCC16Profile(e); }, kSYCC},
  };
  const Encoding* encoding = nullptr;
  for (const Encoding& e : kEncodings)
    if (e.code == code) encoding = &e;
  // A converter that writes nothing would hand the host's garbage on as pixels.
  if (encoding == nullptr) ThrowQORError(QOR_ERR_PARM);
  RefuseDepths(depths, encoding->depths);
  std::memcpy(depths_, depths, encoding->depths);

  QORRef<QORProfile> builtIn(encoding->profile(engine, code));
  if (builtIn.Get() == nullptr) ThrowQORError(QOR_ERR_GEN);
  source_ = builtIn.Get();
  // With depths 10, 10 and 8, 'esRG' and 'esYC' fall back to the general path; 'sYCC' has no such
  // limit. IsSRGB stands last in the next test, so no sampling is done when the cheaper conditions
  // already fail.
  const bool deep = depths_[0] >= 9 && depths_[1] >= 9 && depths_[2] >= 9;
  const bool direct = encoding->direct != kGeneral && (encoding->direct == kSYCC || deep) &&
                      IsSRGB(engine, destination);
  if (!direct)
    BuildGeneral();
  else if (encoding->direct == kESRGB)
    BuildESRGB();
  else
    BuildYCC(encoding->direct == kSYCC ? kSYCCMatrix : kESYCCMatrix);
  // builtIn releases the profile on return, so the pointer must not stay behind. Convert needs
  // only the transform and the descriptors.
  source_ = nullptr;
}

QORBitDepthConv::~QORBitDepthConv() {
  if (transform_ == nullptr) return;
  try {
    // The lock and the release both touch the engine, so liveness is settled first.
    if (!EngineIsLive()) return;
    QOREngineLock lock(engine_);
    transform_->UnReference();
  } catch (...) {
  }
}

bool QORBitDepthConv::EngineIsLive() const {
  // Addresses are checked before engine_ is dereferenced, because it may point to an engine
  // already destroyed.
  if (GlobalEngine().load() != engine_ || !QORGlobals::IsLive(engine_)) return false;
  return transform_ == nullptr || engine_->IsLivePooled(transform_);
}

QORTransform* QORBitDepthConv::LinkTransform(QORProfile* link) {
  // Takes over the caller's reference to link and drops it on return, also when building the
  // transform throws.
  QORRef<QORProfile> held(link);
  return MakeTransformFromProfiles(link, nullptr, 0, 0, kQORProbeFlags, 0, 0, 0);
}

void QORBitDepthConv::BuildESRGB() {
  CLutTag lut(engine_, FourCC("mAB "), FourCC("A2B0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(3);
  ParaCurves curves(engine_);
  for (uint8_t c = 0; c < 3; ++c) {
    // The clamp keeps n - 9 inside the eight offsets. For 10 bits the slope is 1023 / 2 / 255,
    // about 2.006, and with the offset -0.7512 inputs below about 0.3745 give 0.
    const uint32_t n = depths_[c] < 9 ? 9 : depths_[c] > 16 ? 16 : depths_[c];
    const double a = double((1u << n) - 1) / double(1u << (n - 9)) / 255.0;
    curves.Add(lut, false, c, 1, a, kESRGBOffset[n - 9]);
  }
  transform_ = LinkTransform(BuildDeviceLinkProfile(engine_, source_->Header().colorSpace,
                                                    destination_->Header().colorSpace, &lut, nullptr));
  SetDescriptors();
}

void QORBitDepthConv::BuildYCC(const uint32_t* matrix) {
  CLutTag lut(engine_, FourCC("mAB "), FourCC("A2B0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(3);
  ParaCurves curves(engine_);
  // In an 'mAB ' tag the M curves run before the matrix and the B curves after it, so the stretch
  // belongs in M and B stays the identity.
  for (uint8_t c = 0; c < 3; ++c) curves.Add(lut, false, c, 0);
  curves.Add(lut, true, 0, 1, StretchFactor(depths_[0]), 0.0);
  // Chroma keeps its scale because its neutral point is 32768 at any depth, as 512 << 6 is for 10
  // bits. Stretching would move it off the value the matrix offsets cancel and tint greys.
  curves.Add(lut, true, 1, 0);
  curves.Add(lut, true, 2, 0);
  lut.SetMatrix(matrix);
  transform_ = LinkTransform(BuildDeviceLinkProfile(engine_, source_->Header().colorSpace,
                                                    destination_->Header().colorSpace, &lut, nullptr));
  SetDescriptors();
}

void QORBitDepthConv::BuildGeneral() {
  const uint32_t space = source_->Header().colorSpace;
  const uint32_t n = ColorSpaceChannels(space);
  if (n > 4) ThrowQORError(QOR_ERR_BPRO);
  const bool labIdentity = IsV2LabD50(source_);
  QORRef<QORTransform> first;
  {
    CLutTag lut(engine_, FourCC("mAB "), FourCC("A2B0"));
    lut.SetInputChannels(uint8_t(n));
    lut.SetOutputChannels(uint8_t(n));
    ParaCurves curves(engine_);
    for (uint8_t i = 0; i < n; ++i) {
      // The chroma of the built-in YCbCr encodings is not stretched.
      const bool keep = (i > 0 && space == kYCbr && fromCode_) || labIdentity;
      curves.Add(lut, false, i, 1, keep ? 1.0 : StretchFactor(depths_[i]), 0.0);
    }
    // This link stays in the source space and only rescales samples. It is built inside the block
    // because the curve blobs are freed when the block ends.
    first.Reset(LinkTransform(BuildDeviceLinkProfile(engine_, space, space, &lut, nullptr)));
  }
  QOROptions options = engine_->Options();
  options.SetList(engine_, options_);
  // Intent 4 stands for the source profile's own intent. It is resolved before the next line, so
  // an absolute intent (3) found in the header also turns compensation off.
  if (intent_ == 4) intent_ = source_->Header().intent;
  const uint8_t compensation = intent_ == 3 ? 0 : options.kptc;
  QORRef<QORTransform> second(
      MakeTransformFromProfiles(source_, destination_, intent_, compensation, kQORProbeFlags, 0, 0, 0));
  transform_ = MakeConcatTransform(first.Get(), second.Get());
  SetDescriptors();
  // Done after SetDescriptors, which resets both descriptors and would clear the flag.
  for (BufferDescriptor* d : {&sourceDescriptor_, &destinationDescriptor_})
    if (d->space == kCMYK)
      for (uint32_t i = 0; i < 4; ++i) d->planes[i].invert = 1;
}

void QORBitDepthConv::SetDescriptors() {
  const uint32_t spaces[2] = {source_->Header().colorSpace, destination_->Header().colorSpace};
  BufferDescriptor* descriptors[2] = {&sourceDescriptor_, &destinationDescriptor_};
  // Samples are interleaved, so a plane steps over a whole pixel: for RGB 6 bytes in the source
  // and 3 in the destination.
  for (uint32_t side = 0; side < 2; ++side) {
    BufferDescriptor& d = *descriptors[side];
    const uint32_t channels = ColorSpaceChannels(spaces[side]);
    if (channels > QOR_MAX_BUFFER_PLANES) ThrowQORError(QOR_ERR_BPRO);
    d = BufferDescriptor{};
    d.space = spaces[side];
    d.channels = channels;
    d.bytesPerSample = side == 0 ? 2 : 1;
    d.flags = side == 0 ? QOR_BUFFER_FULL_RANGE_16 : 0;
    for (uint32_t i = 0; i < channels; ++i) d.planes[i].columnStep = int32_t(d.bytesPerSample * channels);
  }
}

void QORBitDepthConv::Convert(const uint16_t* source, uint8_t* destination, uint32_t count) {
  // The descriptors are members that a call rewrites, so the lock is held until the transform is
  // done with them.
  QOREngineLock lock(engine_);
  if (count == 0 || transform_ == nullptr) return;
  if (source == nullptr || destination == nullptr) ThrowQORError(QOR_ERR_PARM);
  const uint32_t channels = sourceDescriptor_.channels;
  const uint32_t examined = count < 5 ? count : 5;
  for (uint32_t i = 0; i < channels && i < 4; ++i) {
    // A 16-bit sample has no spare low bits. For depth 10 the shift leaves just the low six:
    // 0xFFC0 gives 0 and passes, 0x0001 gives 0x0400 and is refused.
    if (depths_[i] >= 16) continue;
    for (uint32_t p = 0; p < examined; ++p)
      if (uint16_t(source[channels * p + i] << depths_[i]) != 0) ThrowQORError(QOR_ERR_PARM);
  }
  for (uint32_t i = 0; i < channels; ++i) sourceDescriptor_.planes[i].plane = const_cast<uint16_t*>(source) + i;
  for (uint32_t i = 0; i < destinationDescriptor_.channels; ++i) destinationDescriptor_.planes[i].plane = destination + i;
  transform_->ApplyGeneralBuffer(&sourceDescriptor_, &destinationDescriptor_, 1, count, 0);
}
