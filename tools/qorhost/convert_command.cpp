// qorhost convert: reads a PNM/PAM image, converts it between two profiles through the
// engine's procedures and writes the result beside the target before renaming it over.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host_commands.h"
#include "host_files.h"
#include "host_profiles.h"
#include "profile_roles.h"
#include "pnm_image.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr uint32_t kSpaceCMYK = QOR_FOURCC('C', 'M', 'Y', 'K');

// The image kinds and the colour spaces of their pixels. The engine's general buffers hold
// float samples for gray and RGB only: it has no float layout for CMYK.
struct KindSpace {
  PnmKind kind;
  uint32_t space;
  bool floatSamples;
};
constexpr KindSpace kKindSpaces[] = {{PnmKind::kGray, QOR_FOURCC('G', 'R', 'A', 'Y'), true},
                                     {PnmKind::kRGB, QOR_FOURCC('R', 'G', 'B', ' '), true},
                                     {PnmKind::kCMYK, kSpaceCMYK, false}};

// Gives null for a kind without a row. SpaceOf and ChooseDepth dereference the result untested, so
// a new PnmKind needs its row in kKindSpaces before it can reach them.
const KindSpace* FindKind(PnmKind kind) {
  for (const KindSpace& k : kKindSpaces) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

uint32_t SpaceOf(PnmKind kind) { return FindKind(kind)->space; }

// On false, kind is left as it was; Prepare relies on the result to refuse a destination that has
// no image format.
bool KindOf(uint32_t space, PnmKind& kind) {
  for (const KindSpace& k : kKindSpaces) {
    if (k.space == space) {
      kind = k.kind;
      return true;
    }
  }
  return false;
}

// Intents 0 to 3 are the ICC rendering intents and 4 leaves the choice to the source profile; 5
// and above print as "?" instead of reading past the table.
const char* IntentName(unsigned intent) {
  static const char* const names[] = {"perceptual", "relative colorimetric", "saturation", "absolute colorimetric",
                                      "the source profile's own"};
  return intent < 5 ? names[intent] : "?";
}

// "-" names a standard stream.
std::string FileName(const std::string& path, const char* stream) { return path == "-" ? stream : path; }

// Quotes are added only to the readable name, because CodeText already quotes a printable code and
// gives an unprintable one in hex.
std::string SpaceName(uint32_t space) {
  const std::string text = SignatureText(space);
  return text.empty() ? CodeText(space) : "'" + text + "'";
}

// Samples as the engine sees them: interleaved channels of one size, with descriptor flags.
struct SampleBuffer {
  // One byte vector serves all three sample sizes; float samples are reached by casting its data
  // pointer.
  std::vector<uint8_t> bytes;
  uint32_t bytesPerSample = 1;
  uint32_t flags = 0;
};

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The image's samples at the working size. The file's own samples are used as they stand
// (16-bit ones are high byte first and full range); other sizes are converted here.
void ToWorkingSamples(const PnmImage& image, uint32_t workBytes, SampleBuffer& out) {
  const uint32_t fileBytes = image.BytesPerSample();
  out.bytesPerSample = workBytes;
  // The 16-bit flags hold for both origins of such samples: the file's own, copied unchanged, and
  // those widened from 8 bits below, which are also stored high byte first.
  out.flags = workBytes == 2 ? (QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED) : 0;
  if (workBytes == fileBytes) {
    out.bytes = image.raster;
    return;
  }
  const size_t samples = image.raster.size() / fileBytes;
  const uint8_t* src = image.raster.data();
  if (workBytes == 4) {
    out.bytes.resize(samples * 4);
    float* dst = reinterpret_cast<float*>(out.bytes.data());
    for (size_t i = 0; i < samples; ++i) {
      // Each size is divided by its own maximum, so full scale becomes 1.0 from either file: 255 /
      // 255 and 65535 / 65535.
      dst[i] = fileBytes == 1 ? src[i] / 255.0f : ReadBE16(src + 2 * i) / 65535.0f;
    }
  } else if (workBytes == 2) {  // 8-bit file
    out.bytes.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
      // 257 is 65535 / 255, so the byte is repeated in both halves: 0x80 becomes 0x8080 and 255
      // becomes exactly 65535, with no rounding.
      const uint16_t v = static_cast<uint16_t>(src[i] * 257);
      out.bytes[2 * i] = static_cast<uint8_t>(v >> 8);
      out.bytes[2 * i + 1] = static_cast<uint8_t>(v);
    }
  } else {  // 16-bit file to 8 bits
    out.bytes.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
      // Adding 32767, half the divisor, rounds to nearest. For 32896 the sum is 8388480 + 32767
      // and the quotient 128, undoing the widening by 257. The largest sum, 16744192, fits in 32
      // bits.
      out.bytes[i] = static_cast<uint8_t>((ReadBE16(src + 2 * i) * 255u + 32767u) / 65535u);
    }
  }
}

// The working samples of the result as file samples (float results become 16-bit).
void FromWorkingSamples(const SampleBuffer& work, PnmImage& image) {
  // Results of 8 or 16 bits are already in file order, because Apply describes its 16-bit output
  // buffer as high byte first.
  if (work.bytesPerSample != 4) {
    image.raster = work.bytes;
    return;
  }
  const size_t samples = work.bytes.size() / 4;
  const float* src = reinterpret_cast<const float*>(work.bytes.data());
  image.raster.resize(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    const float v = src[i];
    // NaN and values below 0 become 0.
    const uint16_t w = v > 0.0f ? (v >= 1.0f ? uint16_t{65535} : static_cast<uint16_t>(v * 65535.0f + 0.5f)) : 0;
    // High byte first, as the file format wants it: 0.5 scales to 32767.5, rounds to 32768 and is
    // stored as 0x80, 0x00.
    image.raster[2 * i] = static_cast<uint8_t>(w >> 8);
    image.raster[2 * i + 1] = static_cast<uint8_t>(w);
  }
}

// A general descriptor over interleaved samples starting at row `row`. PAM CMYK holds ink
// amounts, the engine's CMYK planes their complement: those planes are marked inverted.
BufferDescriptor Describe(SampleBuffer& buffer, uint32_t space, uint32_t channels, uint32_t width, uint32_t row) {
  BufferDescriptor d;
  // Zeroing first leaves the plane entries beyond the channel count, and fields not set below, at
  // zero rather than undefined.
  std::memset(&d, 0, sizeof d);
  d.packing = 0;
  d.space = space;
  d.channels = channels;
  d.bytesPerSample = buffer.bytesPerSample;
  d.flags = buffer.flags;
  d.originRow = row;
  // For 16-bit RGB 100 pixels wide the column step is 3 * 2 = 6 bytes and the row step 600; the
  // planes start at 0, 2 and 4 bytes from the base. The 64-bit arithmetic keeps the offset of a
  // late row in a large image from wrapping.
  const uint64_t columnStep = uint64_t{channels} * buffer.bytesPerSample;
  const uint64_t rowStep = columnStep * width;
  uint8_t* base = buffer.bytes.data() + rowStep * row;
  for (uint32_t c = 0; c < channels; ++c) {
    d.planes[c].plane = base + c * buffer.bytesPerSample;
    d.planes[c].rowStep = static_cast<int32_t>(rowStep);
    d.planes[c].columnStep = static_cast<int32_t>(columnStep);
    d.planes[c].invert = space == kSpaceCMYK ? 1u : 0u;
  }
  return d;
}

// Prepare passes this to the engine through a cast to QOROptionList, so the count followed
// directly by the entries must keep matching that layout.
struct OptionList2 {
  uint32_t count;
  QOROptionEntry entries[1];
};

// Carries one conversion from start to finish: Run calls Prepare, which fills the input, profiles,
// transforms, output kind and working size, then Apply, which depends on all of them. An object is
// meant for a single run, since its engine references are dropped only by the destructor.
class Conversion {
 public:
  Conversion(const ConvertRequest& request, const std::string& library) : request_(request), library_(library) {}
  // These calls run before the members are destroyed, so the engine is still up; session_ shuts it
  // down afterwards. Transforms that were never made are null and Release ignores them, which lets
  // a run that stopped halfway end the same way.
  ~Conversion() {
    session_.Release(optimized_);
    session_.Release(transform_);
    session_.Release(source_.ref);
    session_.Release(destination_.ref);
  }

  int Run();

 private:
  // Returning false lets a caller report and give up in one return statement; Run then turns it
  // into exit status 1.
  bool Fail(const std::string& message) {
    std::fprintf(stderr, "qorhost: %s\n", message.c_str());
    return false;
  }
  bool Prepare();
  // The sample size the engine works at; refuses float where a side has no float layout.
  bool ChooseDepth();
  bool Apply();

  // Held by reference, so the request must outlive this object; the library path is copied.
  const ConvertRequest& request_;
  std::string library_;
  EngineSession session_;
  PnmImage input_;
  PnmImage output_;
  HostProfile source_;
  HostProfile destination_;
  QORTransformRef transform_ = nullptr;
  // Stays null unless optimizing was requested and succeeded; Apply and the report use that to
  // tell which transform was applied.
  QORTransformRef optimized_ = nullptr;
  // Bytes per sample: 1 for 8-bit, 2 for 16-bit, 4 for float.
  uint32_t workBytes_ = 1;
  double readMs_ = 0, startMs_ = 0, profilesMs_ = 0, createMs_ = 0, optimizeMs_ = 0, applyMs_ = 0, writeMs_ = 0;
};

bool Conversion::Prepare() {
  std::string error;
  Clock::time_point t0 = Clock::now();
  // The image is read before the engine starts, so an unreadable file is reported without loading
  // the library.
  if (!ReadPnmFile(request_.input, input_, error)) return Fail("cannot read the image: " + error);
  Clock::time_point t1 = Clock::now();
  readMs_ = Milliseconds(t0, t1);

  if (!session_.Start(library_)) return Fail(session_.Error());
  Clock::time_point t2 = Clock::now();
  startMs_ = Milliseconds(t1, t2);

  if (!OpenHostProfile(session_, request_.source, source_, error)) return Fail(error);
  if (!OpenHostProfile(session_, request_.destination, destination_, error)) return Fail(error);
  Clock::time_point t3 = Clock::now();
  profilesMs_ = Milliseconds(t2, t3);

  // The source is checked first, and the first profile unfit for its role ends the run before a
  // transform is attempted.
  for (const auto& [profile, role] : {std::pair<const HostProfile*, ProfileRole>{&source_, ProfileRole::kSource},
                                      {&destination_, ProfileRole::kDestination}}) {
    const std::string problem = RoleProblem(session_, *profile, role);
    if (!problem.empty()) {
      return Fail("the profile " + profile->label + " cannot be the " + RoleName(role) + ": " + problem);
    }
  }
  // The pixels are handed over as colours of the source profile, so their space has to agree: an
  // RGB image with a CMYK source profile stops here.
  if (source_.space != SpaceOf(input_.kind)) {
    return Fail(std::string("the image is ") + PnmKindName(input_.kind) + " but the source profile " + source_.label +
                " describes " + SpaceName(source_.space) + " colours");
  }

  auto make = session_.Proc<QOR_MakeColorTransformProc2>("MakeColorTransform");
  if (make == nullptr) return Fail(session_.Error());
  // The option is sent in both cases, with 1 or 0, so switching black point compensation off is
  // explicit and does not rest on the engine's default.
  OptionList2 options{1, {{QOR_OPT_KPTC, request_.bpc ? 1u : 0u}}};
  const uint32_t made = make(&transform_, source_.ref, destination_.ref, request_.intent,
                             reinterpret_cast<const QOROptionList*>(&options));
  if (made != 0) {
    // Whatever a failed call may have left in the reference is dropped, so the destructor does not
    // try to release it.
    transform_ = nullptr;
    return Fail(CallFailure("making the transform from " + source_.label + " to " + destination_.label, made));
  }
  Clock::time_point t4 = Clock::now();
  createMs_ = Milliseconds(t3, t4);

  if (request_.optimize) {
    auto optimize = session_.Proc<QOR_OptimizeTransformProc2>("OptimizeTransform");
    if (optimize == nullptr) return Fail(session_.Error());
    const uint32_t result = optimize(&optimized_, transform_, nullptr);
    // A failed optimization ends the run; there is no quiet fallback to the exact transform, so
    // the report never names a transform other than the one requested.
    if (result != 0) {
      optimized_ = nullptr;
      return Fail(CallFailure("optimizing the transform", result));
    }
    optimizeMs_ = Milliseconds(t4, Clock::now());
  }

  auto spaces = session_.Proc<QOR_TransformColorSpacesProc2>("TransformColorSpaces");
  if (spaces == nullptr) return Fail(session_.Error());
  uint32_t sourceSpace = 0, destinationSpace = 0;
  const uint32_t result = spaces(transform_, &sourceSpace, &destinationSpace);
  if (result != 0) return Fail(CallFailure("reading the transform's colour spaces", result));
  // The kind comes from the transform itself. It must be set before ChooseDepth, which tests the
  // output kind, and Apply, which sizes the output by it.
  if (!KindOf(destinationSpace, output_.kind)) {
    return Fail("the destination colour space " + SpaceName(destinationSpace) +
                " cannot be written as an image (gray, RGB or CMYK)");
  }
  return ChooseDepth();
}

bool Conversion::ChooseDepth() {
  // Apart from kFile, the numeric values of ConvertDepth are used directly as bytes per sample, so
  // they must stay equal to those sizes.
  workBytes_ = request_.depth == ConvertDepth::kFile ? input_.BytesPerSample() : static_cast<uint32_t>(request_.depth);
  if (workBytes_ != 4) return true;
  // Both sides are tested because one working size serves both buffers: RGB to CMYK is refused for
  // float just as CMYK to RGB is.
  for (PnmKind kind : {input_.kind, output_.kind}) {
    if (!FindKind(kind)->floatSamples) {
      return Fail(std::string("--depth float does not work with ") + PnmKindName(kind) +
                  " pixels: the engine has no float layout for them (use --depth 16)");
    }
  }
  return true;
}

bool Conversion::Apply() {
  auto apply = session_.Proc<QOR_ApplyGeneralProc2>("ApplyGeneral");
  if (apply == nullptr) return Fail(session_.Error());
  SampleBuffer in, out;
  ToWorkingSamples(input_, workBytes_, in);
  // The working buffer now holds the samples, so the file's copy is freed to lower peak memory.
  // The size and kind in input_ are still needed below.
  input_.raster.clear();
  input_.raster.shrink_to_fit();
  out.bytesPerSample = workBytes_;
  out.flags = workBytes_ == 2 ? (QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED) : 0;
  const uint32_t inChannels = input_.Channels();
  const uint32_t outChannels = PnmChannels(output_.kind);
  const uint64_t pixels = uint64_t{input_.width} * input_.height;
  out.bytes.resize(pixels * outChannels * workBytes_);

  // Bands keep every offset inside a descriptor well below 2^31 bytes.
  const uint64_t widestRow = uint64_t{input_.width} * 4 * 4;
  // A row is reckoned at its widest, 4 channels of 4 bytes. At 4000 pixels that is 64000 bytes, so
  // a band takes 2^30 / 64000 = 16777 rows. The minimum of 1 keeps the loop moving when a single
  // row exceeds 2^30 bytes.
  const uint32_t bandRows = static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{1} << 30) / widestRow));
  QORTransformRef use = optimized_ != nullptr ? optimized_ : transform_;
  Clock::time_point t0 = Clock::now();
  for (uint32_t row = 0; row < input_.height; row += bandRows) {
    // The last band is cut to the rows that remain, so the engine is not sent past the end of
    // either buffer.
    const uint32_t rows = std::min(bandRows, input_.height - row);
    BufferDescriptor src = Describe(in, SpaceOf(input_.kind), inChannels, input_.width, row);
    BufferDescriptor dst = Describe(out, SpaceOf(output_.kind), outChannels, input_.width, row);
    const uint32_t result = apply(use, &src, &dst, rows, input_.width, nullptr);
    // The first failing band ends the run; as output is written only after the loop, no partly
    // converted image is produced.
    if (result != 0) {
      const char* depth = workBytes_ == 1 ? "8-bit" : workBytes_ == 2 ? "16-bit" : "float";
      return Fail(CallFailure(std::string("applying the transform to ") + depth + " " + PnmKindName(input_.kind) +
                                  " to " + PnmKindName(output_.kind) + " pixels",
                              result));
    }
  }
  applyMs_ = Milliseconds(t0, Clock::now());
  // The input samples are done with and are freed before the result is copied and encoded, which
  // needs further buffers.
  in.bytes.clear();
  in.bytes.shrink_to_fit();

  output_.width = input_.width;
  output_.height = input_.height;
  // Float results are stored as 16-bit samples, so they share the maximum of 65535 with true
  // 16-bit ones.
  output_.maxval = workBytes_ == 1 ? 255 : 65535;
  // CMYK always goes out as PAM, gray and RGB only when the name ends in lower-case ".pam". The
  // length test comes first because size() - 4 would wrap for a shorter name such as "-".
  output_.pam = output_.kind == PnmKind::kCMYK ||
                (request_.output.size() >= 4 && request_.output.compare(request_.output.size() - 4, 4, ".pam") == 0);
  FromWorkingSamples(out, output_);

  Clock::time_point t1 = Clock::now();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodePnm(output_, bytes, error)) return Fail("cannot encode the result: " + error);
  if (!WriteOutputFile(request_.output, bytes, error)) return Fail(error);
  writeMs_ = Milliseconds(t1, Clock::now());
  return true;
}

int Conversion::Run() {
  const Clock::time_point start = Clock::now();
  // Apply is skipped when Prepare fails. Either one has already printed its message, so only the
  // status is left to return.
  if (!Prepare() || !Apply()) return 1;
  const double totalMs = Milliseconds(start, Clock::now());
  auto name = [](const HostProfile& p) {
    return p.description.empty() ? p.label : p.label + " (\"" + p.description + "\")";
  };
  // With the image on standard output, the report goes to standard error.
  FILE* report = request_.output == "-" ? stderr : stdout;
  const char* depth = workBytes_ == 1 ? "8-bit" : workBytes_ == 2 ? "16-bit" : "float";
  // Going to double before multiplying avoids a 32-bit overflow of width times height.
  const double megapixels = double(output_.width) * output_.height / 1e6;
  std::fprintf(report, "converted %s: %u x %u %s, %u-bit\n", FileName(request_.input, "standard input").c_str(), output_.width, output_.height,
              PnmKindName(input_.kind), input_.maxval == 255 ? 8 : 16);
  std::fprintf(report, "  from %s\n  to   %s\n", name(source_).c_str(), name(destination_).c_str());
  std::fprintf(report, "  intent %u (%s), black point compensation %s, %s transform, %s samples\n", request_.intent,
              IntentName(request_.intent), request_.bpc ? "on" : "off", optimized_ ? "optimized" : "exact", depth);
  std::fprintf(report, "wrote %s: %u x %u %s, %u-bit%s\n", FileName(request_.output, "standard output").c_str(), output_.width, output_.height,
              PnmKindName(output_.kind), output_.maxval == 255 ? 8 : 16, output_.pam ? " (PAM)" : "");
  // The stages need not add up to the total: role checks count under transform, while changing
  // samples to and from the working size is in no stage.
  std::fprintf(report, "time: read %.1f ms, engine start %.1f ms, profiles %.1f ms, transform %.2f ms", readMs_, startMs_,
              profilesMs_, createMs_);
  if (optimized_) std::fprintf(report, ", optimize %.2f ms", optimizeMs_);
  // Megapixels over seconds: 12 MP in 300 ms gives 40 MP/s. A measured time of zero prints 0.0
  // instead of dividing by it.
  std::fprintf(report, ", apply %.1f ms (%.1f MP/s), write %.1f ms, total %.1f ms\n", applyMs_,
              applyMs_ > 0 ? megapixels / (applyMs_ / 1000.0) : 0.0, writeMs_, totalMs);
  return 0;
}

}  // namespace

int RunConvert(const ConvertRequest& request, const std::string& libraryPath) {
  Conversion conversion(request, libraryPath);
  return conversion.Run();
}
