// "QORShaderInterface" as a host drives it through the broker: shaders of a table-driven gamut
// test and of the identity, the failure table (method errors, the generic error, the broker's
// own), serials, parameter buffers that stay valid, and shaders outliving their handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "optimized/optimized_gamut_tests.h"
#include "brokered_fixture.h"
#include "qor/errors.h"
#include "qor/shader.h"
#include "runtime/qor_string.h"
#include "transform/shader_parameters.h"
#include "transform/shader_text.h"

namespace {

// A transform whose one parameter grows when asked to, to show that handed-out buffers stay.
class SizedShaderTransform : public QORTransform {
 public:
  explicit SizedShaderTransform(QORGlobals* engine)
      : QORTransform(engine, nullptr, 0, FourCC("RGB "), FourCC("RGB "), 0, 0, 1) {}
  // The serial is part of the function name, so two shaders made from one transform get different
  // names.
  void ShaderFunctionName(uint32_t, uint32_t serial, char* name, uint32_t capacity, uint8_t, uint8_t) override {
    FormatNameNumber(name, capacity, "Sized", serial);
  }
  uint32_t ShaderFamily(uint32_t) override { return FourCC("test"); }
  // The count is optional and is written only when asked for; the text is a new string on each
  // call, which passes to the caller through outText.
  void ShaderSource(uint32_t, const char*, QORString** outText, uint32_t* outCount) override {
    if (outCount != nullptr) *outCount = 1;
    *outText = QORString::Make(Owner(), "void Sized (inout vec4 color)\n{\n}\n", nullptr);
  }
  uint32_t ShaderParameterCount(uint32_t) override { return 1; }
  // The size is read from the field on each call, so a test can change what a live shader is told.
  // Index 0 is the one parameter; anything else throws, in place of returning a size.
  uint32_t ShaderParameterSize(uint32_t, uint32_t index) override {
    if (index != 0) ThrowQORError(QOR_ERR_PARM);
    return size;
  }
  // Writes exactly `size` bytes into desc->data, which the caller must already have pointed at a
  // buffer of at least what ShaderParameterSize reported. The kind and name are set here too, the
  // name being built from the function name passed in.
  void ShaderParameterData(uint32_t, const char* name, uint32_t, QORShaderParameterDesc* desc) override {
    desc->kind = QOR_SHADER_TEXTURE_1D;
    SetShaderParameterName(Owner(), desc, name, "Curves");
    std::memset(desc->data, fill, size);
  }
  // Public so that a test can alter both between two calls on the same shader: first 16 bytes of
  // 0x5A, later 64 bytes of 0x33.
  uint32_t size = 16;
  uint8_t fill = 0x5A;
};

// The cast is unchecked: Fn has to be the type that the proc string names. A failed lookup stays
// null through the cast and is caught by the assertion in SetUp.
template <class Fn>
Fn Lookup(const char* method, const char* proc) {
  return reinterpret_cast<Fn>(QORBrokerLookup("QORShaderInterface", method, proc));
}

// The defaults stand for success: an empty message, code 0 and not generic.
struct ErrorText {
  std::string message;
  uint32_t id = 0;
  bool generic = false;
};

}  // namespace

// Resolves the shader, error and container entry points by name before each test, then lets the
// tests call them as plain function pointers. Calls that return an error object go through Take,
// which turns it into text and releases it, so tests compare strings and codes and hold no error
// references themselves.
class ShaderInterface : public BrokeredOptimizedTest {
 protected:
  void SetUp() override {
    BrokeredOptimizedTest::SetUp();
    newShader = Lookup<QORNewShaderProc>("NewShader", "QORNewShaderProc");
    family = Lookup<QORFamilyProc>("Family", "QORFamilyProc");
    strings = Lookup<QORStringsProc>("Strings", "QORStringsProc");
    numParameters = Lookup<QORNumParametersProc>("NumParameters", "QORNumParametersProc");
    parameter = Lookup<QORParameterProc>("Parameter", "QORParameterProc");
    copyData = Lookup<QORCopyDataProc>("CopyData", "QORCopyDataProc");
    errorInfo = reinterpret_cast<DUXGetErrorInfoProc>(
        QORBrokerLookup("DUXErrorInterface", "GetErrorInfo", "DUXGetErrorInfoProc"));
    errorRelease =
        reinterpret_cast<DUXErrorReleaseProc>(QORBrokerLookup("DUXErrorInterface", "Release", "DUXErrorReleaseProc"));
    coreError = reinterpret_cast<DUXGetCoreErrorProc>(
        QORBrokerLookup("DUXErrorInterface", "GetCoreError", "DUXGetCoreErrorProc"));
    release = reinterpret_cast<DUXReleaseContainerProc>(
        QORBrokerLookup("DUXContainerInterface", "Release", "DUXReleaseContainerProc"));
    unReferenceString = Proc<QOR_UnReferenceStringProc2>("UnReferenceString");
    // A fatal failure in SetUp keeps the test body from running, so the tests call these pointers
    // without checking them.
    ASSERT_TRUE(newShader && family && strings && numParameters && parameter && copyData && errorInfo &&
                errorRelease && coreError && release && unReferenceString);
  }

  // Message and code of an error, which is released; empty for success.
  ErrorText Take(DUXErrorRef error) {
    ErrorText text;
    if (error == nullptr) return text;
    // The generic error has no code of its own to test, so it is recognised by identity: the
    // broker's object is fetched, compared by pointer and released again.
    DUXErrorRef generic = coreError(DUX_CORE_ERROR_GENERIC);
    text.generic = error == generic;
    errorRelease(generic);
    const char* message = nullptr;
    const char* component = nullptr;
    EXPECT_NE(errorInfo(error, &message, &component, &text.id), 0u);
    // Copied into a std::string because the pointer came from the error, which is released below.
    text.message = message != nullptr ? message : "";
    // rfind with position 0 is a prefix test. Errors of the shader methods must name the
    // component; errors from elsewhere are not held to that.
    if (text.message.rfind("QORShader::", 0) == 0) {
      EXPECT_STREQ(component, "QOR");
    }
    errorRelease(error);
    return text;
  }

  // A table-driven RGB gamut test, kept until the end of the test; null without the profile.
  QORTransformRef RGBGamut() {
    QORTransformRef g = SRGBToCMYKGamutTest();
    if (g == nullptr) return nullptr;
    // Held until the return expression is done, so it covers unwrapping the handle, building the
    // table and registering the result with Keep.
    QOREngineLock lock(engine);
    return Keep(MakeOptimizedRGBGamut(Internal(g)));
  }

  std::string Ascii(QORStringRef s) { return reinterpret_cast<QORString*>(s)->ASCII(); }

  QORNewShaderProc newShader = nullptr;
  QORFamilyProc family = nullptr;
  QORStringsProc strings = nullptr;
  QORNumParametersProc numParameters = nullptr;
  QORParameterProc parameter = nullptr;
  QORCopyDataProc copyData = nullptr;
  DUXGetErrorInfoProc errorInfo = nullptr;
  DUXErrorReleaseProc errorRelease = nullptr;
  DUXGetCoreErrorProc coreError = nullptr;
  DUXReleaseContainerProc release = nullptr;
  QOR_UnReferenceStringProc2 unReferenceString = nullptr;
};

// The host's calling order on a gamut test's shader: family, strings, parameters and data.
TEST_F(ShaderInterface, GamutTestShader) {
  QORTransformRef t = RGBGamut();
  if (t == nullptr) GTEST_SKIP() << "SKIPPED: " << kGhostscriptCMYK << " is missing (libgs10-common)";
  DUXContainerRef shader = nullptr;
  ASSERT_EQ(Take(newShader(QOR_SHADER_GLSL, t, nullptr, &shader)).message, "");
  ASSERT_NE(shader, nullptr);
  uint32_t code = 0;
  EXPECT_EQ(Take(family(shader, &code)).message, "");
  EXPECT_EQ(code, FourCC("rgam"));
  QORStringRef name = nullptr, source = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(Take(strings(shader, &name, &source, &count)).message, "");
  EXPECT_EQ(count, 1u);
  const std::string function = Ascii(name);
  // The serial follows this prefix, so the test checks the start of the name and takes the whole
  // name from the shader for the comparisons below.
  EXPECT_EQ(function.rfind("QOROptRGBGamut", 0), 0u);
  EXPECT_NE(Ascii(source).find("uniform sampler3D " + function + "Table;\n"), std::string::npos);
  // Strings hands over one reference to each string, which the host has to give back.
  unReferenceString(name);
  unReferenceString(source);
  EXPECT_EQ(Take(numParameters(shader, &count)).message, "");
  EXPECT_EQ(count, 1u);

  QORShaderParameterDesc desc{};
  EXPECT_EQ(Take(parameter(shader, 0, &desc)).message, "");
  EXPECT_EQ(desc.kind, FourCC("st3d"));
  EXPECT_EQ(Ascii(desc.name), function + "Table");
  unReferenceString(desc.name);
  ASSERT_NE(desc.data, nullptr);
  // Remembered to show that a second call of the same size reuses the buffer; the test with the
  // growing parameter covers the other case.
  void* first = desc.data;
  // Parameter again refills the same buffer.
  EXPECT_EQ(Take(parameter(shader, 0, &desc)).message, "");
  EXPECT_EQ(desc.data, first);
  unReferenceString(desc.name);

  uint32_t size = 0;
  // A null data pointer asks for the size alone; the call below does the reverse, copying the
  // bytes with no size wanted. Passing null for both is one of the failures listed further down.
  EXPECT_EQ(Take(copyData(shader, 0, nullptr, &size)).message, "");
  EXPECT_EQ(size, 131072u);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(Take(copyData(shader, 0, bytes.data(), nullptr)).message, "");
  EXPECT_EQ(std::memcmp(bytes.data(), first, size), 0);

  // The calls run while the array is being initialised, in the order written, and their errors
  // stay held until the loop passes each to Take. Index 1 is the first past the single parameter.
  const struct {
    DUXErrorRef error;
    const char* message;
    uint32_t id;
    bool generic;
  } failures[] = {
      {parameter(shader, 1, &desc), "QORShader::ParameterData", QOR_ERR_PARM, false},
      {parameter(shader, 16, &desc), "QORShader::ParameterData", QOR_ERR_PARM, false},
      {parameter(shader, 0, nullptr), "QORShader::ParameterData", QOR_ERR_PARM, false},
      {copyData(shader, 1, nullptr, &size), "QORShader::CopyData", QOR_ERR_PARM, false},
      {copyData(shader, 0, nullptr, nullptr), nullptr, 0, true},
      {family(nullptr, &code), nullptr, 0, false},
  };
  for (const auto& f : failures) {
    const ErrorText e = Take(f.error);
    if (f.message != nullptr) {
      EXPECT_EQ(e.message, f.message);
      EXPECT_EQ(e.id, f.id) << f.message;
    } else {
      // Rows without an expected message are not errors of a shader method. They must still be
      // failures: either the generic error or one with some text, as for the null container.
      EXPECT_FALSE(e.message.empty() && !e.generic) << "a failure";
    }
    EXPECT_EQ(e.generic, f.generic) << e.message;
  }
  release(shader);
}

// Making shaders: serials advance also over failures; languages a class does not offer, a
// missing transform and a bad option are method errors; a refused allocation is generic.
TEST_F(ShaderInterface, NewShaderFailuresAndSerials) {
  QORTransformRef t = RGBGamut();
  if (t == nullptr) GTEST_SKIP() << "SKIPPED: " << kGhostscriptCMYK << " is missing (libgs10-common)";
  // `bad` starts as a non-null dummy, so finding it null after a failure proves that NewShader
  // wrote to it.
  DUXContainerRef a = nullptr, b = nullptr, bad = reinterpret_cast<DUXContainerRef>(1);
  ASSERT_EQ(Take(newShader(QOR_SHADER_GLSL, t, nullptr, &a)).message, "");
  ErrorText e = Take(newShader(QOR_SHADER_CG, t, nullptr, &bad));
  EXPECT_EQ(e.message, "QORShader::QORShader");
  EXPECT_EQ(e.id, QOR_ERR_PARM);
  EXPECT_EQ(bad, nullptr);
  e = Take(newShader(QOR_SHADER_GLSL, nullptr, nullptr, &bad));
  EXPECT_EQ(e.message, "QORShader::QORShader");
  EXPECT_EQ(e.id, QOR_ERR_PARM);
  // An option list laid out by hand: the count, then one key and its value.
  const uint32_t badOption[] = {1, QOR_OPT_CMS, FourCC("zzzz")};
  e = Take(newShader(QOR_SHADER_GLSL, t, reinterpret_cast<const QOROptionList*>(badOption), &bad));
  EXPECT_EQ(e.message, "QORShader::QORShader");
  EXPECT_NE(e.id, 0u);
  // Refuses the next allocation once; the NewShader call after it succeeds without any reset.
  qor_broker::FailAllocation(1);
  e = Take(newShader(QOR_SHADER_GLSL, t, nullptr, &bad));
  EXPECT_TRUE(e.generic);
  ASSERT_EQ(Take(newShader(QOR_SHADER_GLSL, t, nullptr, &b)).message, "");
  // Names differ; the three failed constructions used up their numbers (the refused
  // allocation never constructed, so it did not).
  QORStringRef nameA = nullptr, nameB = nullptr, source = nullptr;
  ASSERT_EQ(Take(strings(a, &nameA, &source, nullptr)).message, "");
  unReferenceString(source);
  ASSERT_EQ(Take(strings(b, &nameB, &source, nullptr)).message, "");
  unReferenceString(source);
  // "QOROptRGBGamut" is 14 characters long, so what is left is the serial: a name ending in Gamut7
  // gives 7.
  const uint32_t na = std::stoul(Ascii(nameA).substr(14)), nb = std::stoul(Ascii(nameB).substr(14));
  // If `a` is 7, the unsupported language, the null transform and the bad option use 8, 9 and 10,
  // and `b` gets 11.
  EXPECT_EQ(nb, na + 4);
  unReferenceString(nameA);
  unReferenceString(nameB);
  // The shader keeps the transform alive after the host's last handle goes.
  QORTransform* held = Internal(t);
  // One reference for the host's handle and one for each of the two live shaders; the failed
  // constructions kept none.
  EXPECT_EQ(held->ReferenceCount(), 3u);
  release(a);
  EXPECT_EQ(held->ReferenceCount(), 2u);
  // The handle is released by hand on the next line, so it first leaves the fixture's list, where
  // RGBGamut put it last. Otherwise it would be released twice.
  transforms.pop_back();
  EXPECT_EQ(unReferenceTransform(reinterpret_cast<QORObjectRef>(t)), 0u);
  uint32_t code = 0;
  EXPECT_EQ(Take(family(b, &code)).message, "");
  EXPECT_EQ(code, FourCC("rgam"));
  // Drops the last reference to the transform, so `held` must not be used from here on.
  release(b);
}

// A refused container or atom destroys the new shader: no transform reference is left behind.
TEST_F(ShaderInterface, RefusedContainerLeaksNothing) {
  QORTransformRef t = nullptr;
  ASSERT_EQ(makeNOP(&t, FourCC("RGB ")), 0u);
  Keep(t);
  // Refuses the first and then the second string atom, so NewShader fails at two different points
  // after the shader object exists.
  for (uint64_t n : {1u, 2u}) {
    qor_broker::FailStringAtom(n);
    DUXContainerRef s = nullptr;
    const ErrorText e = Take(newShader(QOR_SHADER_HLSL, t, nullptr, &s));
    EXPECT_FALSE(e.message.rfind("QORShader::", 0) == 0) << e.message;
    EXPECT_EQ(s, nullptr);
    // The one reference is the handle given to Keep; a shader left behind would make it 2.
    EXPECT_EQ(Internal(t)->ReferenceCount(), 1u) << n;
  }
  qor_broker::FailStringAtom(0);
  // The identity's shader: family 'null', no parameters, an empty body.
  DUXContainerRef s = nullptr;
  ASSERT_EQ(Take(newShader(QOR_SHADER_HLSL, t, nullptr, &s)).message, "");
  uint32_t code = 0;
  EXPECT_EQ(Take(family(s, &code)).message, "");
  EXPECT_EQ(code, FourCC("null"));
  // `code` still holds the family here, so reading 0 shows that the count was really written.
  EXPECT_EQ(Take(numParameters(s, &code)).message, "");
  EXPECT_EQ(code, 0u);
  QORShaderParameterDesc desc{};
  const ErrorText e = Take(parameter(s, 0, &desc));
  EXPECT_EQ(e.message, "QORShader::ParameterData");
  EXPECT_EQ(e.id, QOR_ERR_PARM);
  release(s);
}

// Outs are cleared before anything else.
TEST_F(ShaderInterface, OutsAreClearedOnFailure) {
  // 7 is neither cleared value, so each check proves a write. Family clears to all ones, while the
  // count clears to 0.
  uint32_t code = 7;
  Take(family(nullptr, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  code = 7;
  Take(numParameters(nullptr, &code));
  EXPECT_EQ(code, 0u);
  QORStringRef name = reinterpret_cast<QORStringRef>(1);
  Take(strings(nullptr, &name, nullptr, nullptr));
  EXPECT_EQ(name, nullptr);
}

// A buffer handed out through Parameter stays valid when a later call needs more bytes; a
// name that cannot be made leaves no source string behind.
TEST_F(ShaderInterface, BuffersStayAndStringsLeaveNothing) {
  SizedShaderTransform* sized = nullptr;
  {
    QOREngineLock lock(engine);
    sized = new (engine) SizedShaderTransform(engine);
  }
  QORTransformRef t = Keep(sized);
  DUXContainerRef shader = nullptr;
  ASSERT_EQ(Take(newShader(QOR_SHADER_CG, t, nullptr, &shader)).message, "");
  QORShaderParameterDesc desc{};
  ASSERT_EQ(Take(parameter(shader, 0, &desc)).message, "");
  unReferenceString(desc.name);
  const auto* first = static_cast<const uint8_t*>(desc.data);
  // Changed behind the live shader's back: the next Parameter call asks for the size again and
  // finds that 16 bytes no longer suffice.
  sized->size = 64;
  sized->fill = 0x33;
  ASSERT_EQ(Take(parameter(shader, 0, &desc)).message, "");
  unReferenceString(desc.name);
  EXPECT_NE(desc.data, first);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first[i], 0x5A) << "the first buffer is still the host's to read";
  std::vector<uint8_t> copy(64);
  uint32_t size = 0;
  EXPECT_EQ(Take(copyData(shader, 0, copy.data(), &size)).message, "");
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(copy, std::vector<uint8_t>(64, 0x33));

  uint32_t failures = 0;
  // Moves the refusal one allocation further each round, so every allocation that Strings makes
  // among the first eight is refused once. Later rounds, where the call needs fewer than n,
  // succeed and have to release both strings.
  for (uint64_t n = 1; n <= 8; ++n) {
    QORStringRef name = reinterpret_cast<QORStringRef>(1), source = nullptr;
    qor_broker::FailAllocation(n);
    const ErrorText e = Take(strings(shader, &name, &source, nullptr));
    // Disarmed at once, because a round that made fewer than n allocations would leave the refusal
    // waiting for some later, unrelated one.
    qor_broker::FailAllocation(0);
    if (e.message.empty()) {
      unReferenceString(name);
      unReferenceString(source);
      continue;
    }
    ++failures;
    EXPECT_EQ(e.message, "QORShader::Strings");
    // The host's memory interface refuses by throwing, which the method reports as 'gen '.
    EXPECT_TRUE(e.id == QOR_ERR_MEMF || e.id == QOR_ERR_GEN) << e.id;
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(source, nullptr) << "the source made before the name failed is released";
  }
  EXPECT_GE(failures, 2u) << "both the source and the name were refused once";
  release(shader);
}
