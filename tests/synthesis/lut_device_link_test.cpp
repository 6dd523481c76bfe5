// Device links from LUT texts: the tag each family gives, the file and buffer workers with
// their one retry, descriptions from file names, and the two registered procedures.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "brokered_engine_test.h"
#include "lut_test_support.h"
#include "qor/interface2.h"
#include "runtime/path_conversion.h"
#include "synthesis/lut_device_link.h"
#include "temp_dir.h"

namespace {

// Builds small LUT texts in memory, turns them into device links and checks the bytes of the
// serialised profile. The text makers feed BufferLink, which pairs the profile with the raised
// code, and Mab reads the element offsets of the A2B0 tag that later checks index from. Tests
// declare the engine before the links made from it, so the links are released first. The last
// fixture calls the registered procedures on an engine started through the broker, where
// references are released by hand.
constexpr uint32_t kParm = QOR_ERR_PARM;

// A grey ramp: line t holds top * t / (n^3 - 1) in all three channels, so the last line is exactly
// top. With n = 2 and top = 4 the step is 4/7. n must be at least 2, or the divisor is 0.
std::string Cube3D(uint32_t n, double top) {
  std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
  char line[96];
  for (uint32_t t = 0; t < n * n * n; ++t) {
    const double v = top * t / (n * n * n - 1);
    std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", v, v, v);
    text += line;
  }
  return text;
}

// Red rises, green is squared and blue falls, so a swap of channels shows in the result. n must be
// at least 2 because v divides by n - 1.
std::string Cube1D(uint32_t n) {
  std::string text = "LUT_1D_SIZE " + std::to_string(n) + "\n";
  char line[96];
  for (uint32_t t = 0; t < n; ++t) {
    const double v = double(t) / (n - 1);
    std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", v, v * v, 1 - v);
    text += line;
  }
  return text;
}

// Three mesh entries call for 27 lines, and the largest value, 26 * 37 = 962, stays below the mesh
// maximum of 1023. SCRATCH stands after other words of the comment, which is what marks the text
// as Assimilate.
const std::string kAssimilate = [] {
  std::string text = "# written by SCRATCH\n0 512 1023\n";
  for (uint32_t t = 0; t < 27; ++t) text += std::to_string(t * 37) + " 0 1023\n";
  return text;
}();

// The link of a text through the buffer worker, or the code it raised.
struct ProfileRelease {
  // Profiles are reference counted, so the smart pointer gives back its one reference instead of
  // deleting the object.
  void operator()(QORProfile* p) const { p->UnReference(); }
};
// When the worker raises, the assignment to profile is never reached and it stays null, so tests
// assert on code before they touch profile.
struct LinkResult {
  std::unique_ptr<QORProfile, ProfileRelease> profile;
  uint32_t code = 0;
};

LinkResult BufferLink(QORGlobals* engine, const std::string& text, const char16_t* name,
                      QORString* description = nullptr, const QOROptionList* options = nullptr) {
  LinkResult r;
  auto n = MakeText(engine, name);
  r.code = CodeOf([&] {
    r.profile.reset(BuildDeviceLinkFromLUTBuffer(engine, text.data(), text.size(), n.Get(), description, options));
  });
  return r;
}

// The numbers are byte offsets from the start of the tag, not of the profile, so they index tag
// directly.
struct MabParts {
  std::vector<uint8_t> tag;
  uint32_t b, matrix, m, clut, a;
};

// The tag's header holds its five element offsets at bytes 12 to 28 in the order B, matrix, M,
// CLUT, A.
MabParts Mab(QORProfile* profile) {
  MabParts p;
  p.tag = TagBytes(ProfileBytes(profile), FourCC("A2B0"));
  EXPECT_GE(p.tag.size(), 32u);
  EXPECT_EQ(BE32At(&p.tag[0]), FourCC("mAB "));
  p.b = BE32At(&p.tag[12]);
  p.matrix = BE32At(&p.tag[16]);
  p.m = BE32At(&p.tag[20]);
  p.clut = BE32At(&p.tag[24]);
  p.a = BE32At(&p.tag[28]);
  return p;
}

// The list {count; (code, value)...} of one option.
struct OneOption {
  // The count must stay first with the entry right behind it, because the options test casts this
  // struct to QOROptionList.
  uint32_t count = 1;
  QOROptionEntry entry;
};

TEST(LUTDeviceLink, CubeTablesBecomeAnMabA2B0) {
  LUTEngine e;
  LinkResult big = BufferLink(e.engine, Cube3D(33, 1.0), u"grade.cube");
  ASSERT_EQ(big.code, 0u);
  EXPECT_EQ(big.profile->Header().deviceClass, FourCC("link"));
  EXPECT_EQ(big.profile->Header().colorSpace, FourCC("RGB "));
  EXPECT_EQ(big.profile->Header().pcs, FourCC("RGB "));
  MabParts p = Mab(big.profile.get());
  // The CLUT starts with 16 bytes of grid sizes, one per input channel, then the sample width in
  // bytes; unused channels hold 0.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.tag[p.clut + i], 33);
  EXPECT_EQ(p.tag[p.clut + 3], 0);
  EXPECT_EQ(p.tag[p.clut + 16], 2);  // 16-bit
  // Values within 0..1: the identity matrix.
  EXPECT_EQ(BE32At(&p.tag[p.matrix]), 0x10000u);
  // The nine matrix coefficients take 36 bytes, so this is the first of the three offsets behind
  // them.
  EXPECT_EQ(BE32At(&p.tag[p.matrix + 36]), 0u);
  // The cube's domain curves are 'para' type 3.
  EXPECT_EQ(BE32At(&p.tag[p.a]), FourCC("para"));
  EXPECT_EQ(BE16At(&p.tag[p.a + 8]), 3);

  // A domain of 0..2 maps onto 0..1: a = 0.5, b = 0.
  LinkResult domain = BufferLink(e.engine, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + Cube3D(2, 1.0), u"d.cube");
  ASSERT_EQ(domain.code, 0u);
  MabParts d = Mab(domain.profile.get());
  // The parameters start at byte 12 in the order g, a, b. An input of 2 gives 0.5 * 2 + 0 = 1, and
  // g = 1 keeps the curve linear.
  EXPECT_EQ(BE32At(&d.tag[d.a + 12]), 0x10000u);
  EXPECT_EQ(BE32At(&d.tag[d.a + 16]), 0x8000u);
  EXPECT_EQ(BE32At(&d.tag[d.a + 20]), 0u);

  // The CLUT can hold just 0..1, so a table reaching 4.0 is stored scaled down and the matrix
  // multiplies it back: 4.0 is 0x40000 on the diagonal (bytes 0 and 16), while byte 4 is off the
  // diagonal.
  LinkResult four = BufferLink(e.engine, Cube3D(2, 4.0), u"four.cube");
  ASSERT_EQ(four.code, 0u);
  MabParts q = Mab(four.profile.get());
  EXPECT_EQ(BE32At(&q.tag[q.matrix]), 0x40000u);
  EXPECT_EQ(BE32At(&q.tag[q.matrix + 16]), 0x40000u);
  EXPECT_EQ(BE32At(&q.tag[q.matrix + 4]), 0u);

  // A diagonal the s15Fixed16 matrix cannot hold is refused, not wrapped.
  EXPECT_EQ(BufferLink(e.engine, Cube3D(2, 40000.0), u"huge.cube").code, kParm);
}

TEST(LUTDeviceLink, OneDimensionalTablesLiveInTheMCurves) {
  LUTEngine e;
  LinkResult r = BufferLink(e.engine, Cube1D(1024), u"curves.cube");
  ASSERT_EQ(r.code, 0u);
  MabParts p = Mab(r.profile.get());
  // With the table in the curves, the CLUT has only to pass values through, and two nodes per axis
  // are enough for that.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.tag[p.clut + i], 2);
  // Node (1, 1, 1) of the identity CLUT, after the 20-byte head.
  const uint8_t* last = &p.tag[p.clut + 20 + 7 * 6];
  EXPECT_EQ(BE16At(last), 65535);
  // Blue ends at 0 in the text, so full scale here shows that the CLUT does not carry the table's
  // values.
  EXPECT_EQ(BE16At(last + 4), 65535);
  EXPECT_EQ(BE32At(&p.tag[p.m]), FourCC("curv"));
  EXPECT_EQ(BE32At(&p.tag[p.m + 8]), 1024u);
  EXPECT_EQ(BE16At(&p.tag[p.m + 12 + 2 * 1023]), 65535);  // red rises to 1
  // The B curves are empty 'curv' (identity).
  EXPECT_EQ(BE32At(&p.tag[p.b]), FourCC("curv"));
  EXPECT_EQ(BE32At(&p.tag[p.b + 8]), 0u);
}

TEST(LUTDeviceLink, CspTablesBecomeAnMpetD2B0) {
  LUTEngine e;
  // Three pre-LUTs follow each other, each a count, its inputs and its outputs. Channel 0 takes
  // -0.5..2.0 so that its break points cannot be mistaken for the 0..1 of the others.
  const std::string pre = "2\n-0.5 2.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  std::string table3 = "2 2 2\n";
  // An identity cube with the first component fastest: t = 1 gives 1 0 0 and t = 4 gives 0 0 1.
  for (uint32_t t = 0; t < 8; ++t) table3 += std::to_string(t & 1) + " " + std::to_string((t >> 1) & 1) + " " + std::to_string(t >> 2) + "\n";
  LinkResult r = BufferLink(e.engine, "CSPLUTV100\n3D\n" + pre + table3, u"film.csp");
  ASSERT_EQ(r.code, 0u);
  const std::vector<uint8_t> bytes = ProfileBytes(r.profile.get());
  EXPECT_TRUE(TagBytes(bytes, FourCC("A2B0")).empty());
  const std::vector<uint8_t> d2b0 = TagBytes(bytes, FourCC("D2B0"));
  ASSERT_GE(d2b0.size(), 32u);
  EXPECT_EQ(BE32At(&d2b0[0]), FourCC("mpet"));
  EXPECT_EQ(BE32At(&d2b0[12]), 2u);  // curve set and CLUT
  // Element positions are pairs of offset and size from byte 16, so the second element's offset is
  // at byte 24.
  const uint32_t cvst = BE32At(&d2b0[16]);
  EXPECT_EQ(BE32At(&d2b0[cvst]), FourCC("cvst"));
  EXPECT_EQ(BE32At(&d2b0[BE32At(&d2b0[24])]), FourCC("clut"));
  // Channel 0's curve: break points at its smallest and largest pre-LUT input, then the
  // sampled segment with one sample fewer than the resampled pre-LUT (its first is implied).
  const uint32_t curf = cvst + BE32At(&d2b0[cvst + 12]);
  ASSERT_EQ(BE32At(&d2b0[curf]), FourCC("curf"));
  EXPECT_EQ(BE16At(&d2b0[curf + 8]), 3);
  EXPECT_EQ(std::bit_cast<float>(BE32At(&d2b0[curf + 12])), -0.5f);
  EXPECT_EQ(std::bit_cast<float>(BE32At(&d2b0[curf + 16])), 2.0f);
  // The sampled segment follows a 12-byte head, two 4-byte break points and the first segment, a
  // formula of 28 bytes.
  const uint32_t samf = curf + 20 + 28;
  ASSERT_EQ(BE32At(&d2b0[samf]), FourCC("samf"));
  EXPECT_EQ(BE32At(&d2b0[samf + 8]), 1023u);
  EXPECT_EQ(std::bit_cast<float>(BE32At(&d2b0[samf + 12 + 4 * 1022])), 1.0f);

  const std::string table1 = "2\n0 0 0\n1 1 1\n";
  LinkResult one = BufferLink(e.engine, "CSPLUTV100\n1D\n" + pre + table1, u"film.csp");
  ASSERT_EQ(one.code, 0u);
  const std::vector<uint8_t> d1 = TagBytes(ProfileBytes(one.profile.get()), FourCC("D2B0"));
  ASSERT_GE(d1.size(), 16u);
  EXPECT_EQ(BE32At(&d1[12]), 1u);  // the curve set alone
}

TEST(LUTDeviceLink, DescriptionsFromFileNamesOfEitherSystem) {
  LUTEngine e;
  for (const char16_t* name : {u"C:\\luts\\film.cube", u"/home/x/luts/film.cube", u"luts\\film.cube"}) {
    LinkResult r = BufferLink(e.engine, Cube3D(2, 1.0), name);
    ASSERT_EQ(r.code, 0u);
    QORRef<QORString> description(r.profile->Description());
    // Checked first because a string cannot be built from a null pointer.
    ASSERT_NE(description->Unicode(), nullptr);
    EXPECT_EQ(std::u16string(description->Unicode()), u"film.cube");
  }
  auto given = MakeText(e.engine, u"My grade");
  LinkResult r = BufferLink(e.engine, Cube3D(2, 1.0), u"x.cube", given.Get());
  ASSERT_EQ(r.code, 0u);
  QORRef<QORString> description(r.profile->Description());
  EXPECT_EQ(std::u16string(description->Unicode()), u"My grade");

  // The name is required even when a description is given, and a path that ends in a separator has
  // no file name to offer.
  EXPECT_EQ(BufferLink(e.engine, Cube3D(2, 1.0), u"").code, kParm);
  EXPECT_EQ(BufferLink(e.engine, Cube3D(2, 1.0), u"", given.Get()).code, kParm);
  EXPECT_EQ(BufferLink(e.engine, Cube3D(2, 1.0), u"luts/").code, kParm);
}

TEST(LUTDeviceLink, AssimilateTextsNamed3dlAreRetried) {
  LUTEngine e;
  TempDir dir;
  const std::string path = dir.Path() + "/look.3dl";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // worker opens it.
  std::ofstream(path, std::ios::binary) << kAssimilate;
  auto p = MakeText(e.engine, WidePathFromUTF8(path.c_str()).c_str());

  // Format 0 leaves the choice to the extension, and .3dl means Autodesk first. Naming the
  // Autodesk format outright, as below, turns the retry off.
  QORRef<QORProfile> retried(BuildDeviceLinkFromLUTFile(e.engine, p.Get(), 0, nullptr, nullptr));
  MabParts m = Mab(retried.Get());
  EXPECT_EQ(m.tag[m.clut], 3);
  EXPECT_EQ(CodeOf([&] { QORRef<QORProfile>(BuildDeviceLinkFromLUTFile(e.engine, p.Get(), kLUTFormatAutodesk3dl, nullptr, nullptr)); }), kParm);
  EXPECT_EQ(BufferLink(e.engine, kAssimilate, u"look.3dl").code, 0u);

  auto missing = MakeText(e.engine, WidePathFromUTF8((dir.Path() + "/none.cube").c_str()).c_str());
  EXPECT_EQ(CodeOf([&] { QORRef<QORProfile>(BuildDeviceLinkFromLUTFile(e.engine, missing.Get(), 0, nullptr, nullptr)); }), QOR_ERR_FNF);
  auto unknown = MakeText(e.engine, WidePathFromUTF8((dir.Path() + "/look.txt").c_str()).c_str());
  // This file does not exist either, yet the answer is not QOR_ERR_FNF: the parser is chosen
  // before the file is opened.
  EXPECT_EQ(CodeOf([&] { QORRef<QORProfile>(BuildDeviceLinkFromLUTFile(e.engine, unknown.Get(), 0, nullptr, nullptr)); }), kParm);
}

// A refused allocation in the Autodesk parse is the answer: the Assimilate retry must not
// replace it by its own refusal of the text.
TEST(LUTDeviceLink, TheRetryKeepsResourceErrors) {
  LUTEngine e;
  std::string autodesk = "0 1023\n";
  for (uint32_t t = 0; t < 8; ++t) autodesk += "0 0 4095\n";
  autodesk += std::string(300, '\n');  // the text is copied into engine memory first
  auto name = MakeText(e.engine, u"grade.3dl");
  // Each allocation of the import refused in turn: the answer is 'memF' every time, never the
  // retry's 'parm' (the text is Autodesk, which the Assimilate parser refuses).
  bool refusedSome = false;
  // The loop ends at the first n beyond the import's last allocation, when nothing is refused and
  // the code is 0.
  for (uint64_t n = 1; n < 40; ++n) {
    e.host.FailAllocation(n);
    const uint32_t code = CodeOf([&] {
      QORRef<QORProfile>(BuildDeviceLinkFromLUTBuffer(e.engine, autodesk.data(), autodesk.size(), name.Get(), nullptr, nullptr));
    });
    e.host.FailAllocation(0);
    if (code == 0) break;
    EXPECT_EQ(code, QOR_ERR_MEMF) << "allocation " << n;
    refusedSome = true;
  }
  // Without this the test would also pass if the very first round succeeded and no refusal had
  // been tried.
  EXPECT_TRUE(refusedSome);
}

TEST(LUTDeviceLink, OptionsOverlayTheEngine) {
  LUTEngine e;
  const std::string cube = Cube3D(2, 1.0);
  OneOption fast{1, {FourCC("lpo "), 100}};
  LinkResult a = BufferLink(e.engine, cube, u"a.cube");
  LinkResult b = BufferLink(e.engine, cube, u"a.cube", nullptr, reinterpret_cast<QOROptionList*>(&fast));
  ASSERT_EQ(a.code, 0u);
  ASSERT_EQ(b.code, 0u);
  MabParts pa = Mab(a.profile.get()), pb = Mab(b.profile.get());
  // Node 1 of one is node 4 of the other.
  EXPECT_EQ(BE16At(&pa.tag[pa.clut + 20 + 6 * 1]), BE16At(&pb.tag[pb.clut + 20 + 6 * 4]));
  // Guards against an ignored option: node 1 holds about 1/7 by default and 4/7 with lpo at 100.
  EXPECT_NE(BE16At(&pa.tag[pa.clut + 20 + 6 * 1]), BE16At(&pb.tag[pb.clut + 20 + 6 * 1]));
  OneOption bad{1, {FourCC("lpo "), 50}};
  EXPECT_EQ(BufferLink(e.engine, cube, u"a.cube", nullptr, reinterpret_cast<QOROptionList*>(&bad)).code, kParm);
  // Options given to a call hold for that call; the engine's own value is unchanged after both the
  // accepted and the refused one.
  EXPECT_EQ(e.engine->Options().lpo, 0u);
}

// Fetches both procedures from a freshly started engine for every test. TearDown expects the
// engine's pool to be empty, so a test must release what it made, and the check runs before the
// broker is reset because it still reads the engine.
class LUTProcedures : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    fromFile = Proc<QOR_MakeDeviceLinkFromLUTProc>("MakeDeviceLinkFromLUT", true);
    fromBuffer = Proc<QOR_MakeDeviceLinkFromLUTBufferProc>("MakeDeviceLinkFromLUTBuffer", true);
    ASSERT_TRUE(fromFile && fromBuffer);
  }
  void TearDown() override {
    EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
    ResetBroker();
  }
  QORGlobals* engine = nullptr;
  QOR_MakeDeviceLinkFromLUTProc fromFile = nullptr;
  QOR_MakeDeviceLinkFromLUTBufferProc fromBuffer = nullptr;
};

TEST_F(LUTProcedures, MakeLinksAndReportFailuresWithANullOut) {
  const std::string cube = Cube3D(2, 1.0);
  QORString* name = QORString::Make(engine, nullptr, u"grade.cube");
  // A reference is the address of the QORPooled base, so the cast goes through that type first;
  // the releases below take the same way back.
  auto nameRef = reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(name));
  QORProfileRef out = nullptr;
  ASSERT_EQ(fromBuffer(&out, cube.data(), uint32_t(cube.size()), nameRef, nullptr, nullptr), 0u);
  ASSERT_NE(out, nullptr);
  static_cast<QORPooled*>(reinterpret_cast<void*>(out))->UnReference();

  // A non-null marker makes it visible whether the call clears the out. It is never dereferenced.
  out = reinterpret_cast<QORProfileRef>(&out);
  EXPECT_EQ(fromBuffer(&out, "junk", 4, nameRef, nullptr, nullptr), kParm);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<QORProfileRef>(&out);
  EXPECT_EQ(fromBuffer(&out, nullptr, 4, nameRef, nullptr, nullptr), kParm);  // early: out untouched
  EXPECT_NE(out, nullptr);
  // An address that is no object of the engine is answered with QOR_ERR_GEN, not with the code for
  // a bad parameter.
  int foreign = 0;
  EXPECT_EQ(fromBuffer(&out, cube.data(), uint32_t(cube.size()), reinterpret_cast<QORStringRef>(&foreign), nullptr, nullptr),
            QOR_ERR_GEN);

  TempDir dir;
  const std::string path = dir.Path() + "/grade.cube";
  std::ofstream(path, std::ios::binary) << cube;
  QORString* p = QORString::Make(engine, nullptr, WidePathFromUTF8(path.c_str()).c_str());
  auto pathRef = reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(p));
  out = nullptr;
  // Here the fourth argument is the description; the buffer procedure above takes the file name in
  // that place.
  ASSERT_EQ(fromFile(&out, pathRef, 0, nameRef, nullptr), 0u);
  ASSERT_NE(out, nullptr);
  static_cast<QORPooled*>(reinterpret_cast<void*>(out))->UnReference();
  EXPECT_EQ(fromFile(nullptr, pathRef, 0, nullptr, nullptr), kParm);
  EXPECT_EQ(fromFile(&out, nullptr, 0, nullptr, nullptr), kParm);
  // The same path now names nothing, which separates a missing file from the null arguments
  // refused above.
  std::remove(path.c_str());
  EXPECT_EQ(fromFile(&out, pathRef, 0, nullptr, nullptr), QOR_ERR_FNF);
  EXPECT_EQ(out, nullptr);
  p->UnReference();
  name->UnReference();
}

}  // namespace
