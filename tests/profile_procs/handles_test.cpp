// Every profile procedure against handles it must refuse (null, foreign, released, of another
// kind) and null out pointers, with what each leaves in its outs afterwards.

#include <cstring>
#include <functional>

#include "profile_procs_fixture.h"

namespace {

// Crosses a table of procedure calls with four kinds of unusable handle, then checks null outs,
// the order of argument checks, the makers and a terminated engine. Cases() builds the table, and
// BadHandleOf() produces each handle. A case fills its outs with a sentinel, installs a check on
// them and returns the procedure's code; the test compares that code first and runs the check
// afterwards. The foreign storage and the string object live in the fixture, and TearDown releases
// the string.
enum class BadHandle { kNull, kForeign, kStale, kOtherKind };
// The main test loops over this array, so a new kind has to be added here as well as to the enum,
// Name() and BadHandleOf().
const BadHandle kBadHandles[] = {BadHandle::kNull, BadHandle::kForeign, BadHandle::kStale,
                                 BadHandle::kOtherKind};

// Gives the text for the trace message. The other kind prints as "string" because a string object
// plays that part; the final return is reached only by a value outside the enum.
const char* Name(BadHandle h) {
  switch (h) {
    case BadHandle::kNull: return "null";
    case BadHandle::kForeign: return "foreign";
    case BadHandle::kStale: return "stale";
    case BadHandle::kOtherKind: return "string";
  }
  return "?";
}

// Differs from both values that a refusal may leave in a number, 0 and 1, so an untouched out can
// be told from a cleared one.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;
// Compared as a pointer only, to tell an out that was left alone from one set to null.
void* const kSentinelHandle = reinterpret_cast<void*>(uintptr_t(0x5A5A5A5A));

// One procedure called with a profile handle in one position; `check` runs after a refusal
// and tells whether the outs hold what the procedure leaves after a failure.
struct HandleCase {
  const char* method;
  // The call sets `check` before it returns, so `check` may be run only afterwards. `good` matters
  // just to the comparisons, which need a valid profile in the other position.
  std::function<uint32_t(ProfileProcs&, QORProfileRef bad, QORProfileRef good, std::function<bool()>& check)> call;
};

}  // namespace

class ProfileProcHandles : public ProfileProcs {
 protected:
  std::vector<HandleCase> Cases() {
    std::vector<HandleCase> cases;
    // Builds a case for a procedure with one 32-bit out. `proc` is a pointer to a fixture member,
    // applied to the fixture passed at call time, and `cleared` is the value expected after a
    // refusal.
    auto u32Out = [](const char* method, auto proc, uint32_t cleared) {
      return HandleCase{method, [proc, cleared](ProfileProcs& f, QORProfileRef bad, QORProfileRef,
                                                std::function<bool()>& check) {
                          // The check runs after this lambda has returned, so the out lives on the
                          // heap and is shared with the check; a local variable would be gone by
                          // then.
                          auto out = std::make_shared<uint32_t>(kSentinel);
                          check = [out, cleared] { return *out == cleared; };
                          return (f.*proc)(bad, out.get());
                        }};
    };
    cases.push_back(u32Out("ProfileInputCapable", &ProfileProcs::inputCapable, 0));
    cases.push_back(u32Out("ProfileOutputCapable", &ProfileProcs::outputCapable, 0));
    cases.push_back(u32Out("ProfileColorSpace", &ProfileProcs::colorSpace, 0));
    // The one number here that a refusal sets to 1 rather than 0.
    cases.push_back(u32Out("ProfileIntent", &ProfileProcs::intent, 1));
    cases.push_back(u32Out("ProfileOverRange", &ProfileProcs::overRange, 0));

    // Same shape for procedures that return a string: the sentinel handle must have been replaced
    // by null, so a caller has nothing to release after a failure.
    auto stringOut = [](const char* method, auto proc) {
      return HandleCase{method, [proc](ProfileProcs& f, QORProfileRef bad, QORProfileRef,
                                       std::function<bool()>& check) {
                          auto out = std::make_shared<QORStringRef>(static_cast<QORStringRef>(kSentinelHandle));
                          check = [out] { return *out == nullptr; };
                          return (f.*proc)(bad, out.get());
                        }};
    };
    cases.push_back(stringOut("ProfileDescription", &ProfileProcs::description));
    cases.push_back(stringOut("ProfileCopyright", &ProfileProcs::copyright));
    cases.push_back(stringOut("ProfileFileName", &ProfileProcs::fileName));

    // Unlike the numeric procedures above, a refused query must leave its out untouched, so the
    // check looks for the sentinel itself.
    cases.push_back({"QueryProfile", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<uint32_t>(kSentinel);
                       check = [out] { return *out == kSentinel; };
                       return f.query(bad, FourCC("pVer"), out.get());
                     }});
    // This record also stays as it was. The check fills a second record with the same byte pattern
    // and compares the whole memory, so a write to any field shows up unless it stores the same
    // pattern.
    cases.push_back({"ProfileColorants", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<QORColorantRecord>();
                       std::memset(out.get(), 0xA5, sizeof *out);
                       check = [out] {
                         QORColorantRecord s;
                         std::memset(&s, 0xA5, sizeof s);
                         return std::memcmp(out.get(), &s, sizeof s) == 0;
                       };
                       return f.colorants(bad, out.get());
                     }});
    // Here the record must be cleared instead: every byte starts as 0xA5 and has to equal a zeroed
    // header afterwards.
    cases.push_back({"ProfileHeader", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<QORProfileHeaderRecord>();
                       std::memset(out.get(), 0xA5, sizeof *out);
                       check = [out] {
                         const QORProfileHeaderRecord zero{};
                         return std::memcmp(out.get(), &zero, sizeof zero) == 0;
                       };
                       return f.header(bad, out.get());
                     }});
    cases.push_back({"ProfileID", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<std::array<uint8_t, 16>>();
                       out->fill(0xA5);
                       check = [out] { return *out == std::array<uint8_t, 16>{}; };
                       return f.id(bad, out->data());
                     }});
    // Both outs are given, and a refusal must zero the two of them.
    cases.push_back({"ProfileTagInfo", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<std::array<uint32_t, 2>>(std::array<uint32_t, 2>{kSentinel, kSentinel});
                       check = [out] { return (*out)[0] == 0 && (*out)[1] == 0; };
                       return f.tagInfo(bad, FourCC("desc"), &(*out)[0], &(*out)[1]);
                     }});
    // The offset pointer may be null when only the size is wanted; the size must still be zeroed.
    cases.push_back({"ProfileTagInfo (size only)", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<uint32_t>(kSentinel);
                       check = [out] { return *out == 0; };
                       return f.tagInfo(bad, FourCC("desc"), nullptr, out.get());
                     }});
    // The procedure takes no length, so the buffer is given ample room. The first byte still being
    // 0xA5 shows that no copy was started at its beginning.
    cases.push_back({"ProfileData", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<std::vector<uint8_t>>(4096, 0xA5);
                       check = [out] { return (*out)[0] == 0xA5; };
                       return f.data(bad, out->data());
                     }});
    cases.push_back({"ProfileCopyData", [](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                       auto out = std::make_shared<std::array<uint8_t, 8>>();
                       out->fill(0xA5);
                       check = [out] { return (*out)[0] == 0xA5; };
                       return f.copyData(bad, 0, 8, out->data());
                     }});

    // Editing procedures take different arguments, so each case passes a small adapter with the
    // common form of out and source profile. A refused source must turn the sentinel into null.
    auto profileOut = [](const char* method, std::function<uint32_t(ProfileProcs&, QORProfileRef*, QORProfileRef)> call) {
      return HandleCase{method, [call](ProfileProcs& f, QORProfileRef bad, QORProfileRef, std::function<bool()>& check) {
                          auto out = std::make_shared<QORProfileRef>(static_cast<QORProfileRef>(kSentinelHandle));
                          check = [out] { return *out == nullptr; };
                          return call(f, out.get(), bad);
                        }};
    };
    cases.push_back(profileOut("SetProfileIntent", [](ProfileProcs& f, QORProfileRef* out, QORProfileRef p) {
      return f.setIntent(out, p, 2);
    }));
    // The header is all zeros and would itself be refused, but that kind of refusal leaves the out
    // alone. Expecting null therefore also proves that the handle is checked before the header.
    cases.push_back(profileOut("SetProfileHeader", [](ProfileProcs& f, QORProfileRef* out, QORProfileRef p) {
      QORProfileHeaderRecord h{};
      return f.setHeader(out, p, &h);
    }));
    // Size 0 with null data is the form that removes a tag, so the arguments are valid and only
    // the handle can cause the refusal.
    cases.push_back(profileOut("SetProfileTag", [](ProfileProcs& f, QORProfileRef* out, QORProfileRef p) {
      return f.setTag(out, p, FourCC("desc"), 0, nullptr);
    }));

    // Comparisons, with the refused handle first and then second.
    auto pair = [](const char* method, auto proc, bool second) {
      // `second` selects the position of the refused handle while the good profile takes the
      // other, so each argument is tested by itself.
      return HandleCase{method, [proc, second](ProfileProcs& f, QORProfileRef bad, QORProfileRef good,
                                               std::function<bool()>& check) {
                          auto out = std::make_shared<uint32_t>(kSentinel);
                          check = [out] { return *out == 0; };
                          return second ? (f.*proc)(good, bad, out.get()) : (f.*proc)(bad, good, out.get());
                        }};
    };
    // Three comparisons in two positions add six cases; the suffix (a) or (b) in the name tells
    // which argument was bad.
    for (bool second : {false, true}) {
      cases.push_back(pair(second ? "ProfilesEqual (b)" : "ProfilesEqual (a)", &ProfileProcs::equal, second));
      cases.push_back(pair(second ? "ProfilesEquivalent (b)" : "ProfilesEquivalent (a)", &ProfileProcs::equivalent, second));
      cases.push_back(pair(second ? "ProfilesMatch (b)" : "ProfilesMatch (a)", &ProfileProcs::match, second));
    }
    return cases;
  }

  // Returns a handle of the given kind. The caller must not release it: it is null, fixture
  // storage, already released or owned by the fixture.
  QORProfileRef BadHandleOf(BadHandle kind) {
    switch (kind) {
      case BadHandle::kNull: return nullptr;
      // Points at 256 bytes of readable zeros, so looking through the pointer would find memory
      // but no profile.
      case BadHandle::kForeign: return reinterpret_cast<QORProfileRef>(&foreign_);
      case BadHandle::kStale: {
        // Bytes of their own, so that the profile is not shared with a live one.
        IccBytes bytes = MinimalRGBProfile();
        // Offset 64 holds the header's intent. With the bytes unchanged, Make would return the
        // test's good profile again, and Release would only drop one reference and leave the
        // handle valid.
        PutBE32(bytes, 64, 3);
        QORProfileRef p = Make(bytes);
        Release(p);
        return p;
      }
      case BadHandle::kOtherKind:
        // Made on first use and then reused by every case, so a test has at most one string to
        // give back.
        if (string_ == nullptr) string_ = MakeStringObject();
        return reinterpret_cast<QORProfileRef>(string_);
    }
    return nullptr;
  }

  // The string goes back before the base teardown because releasing it calls a fixture procedure.
  // It is still null in tests that never asked for this kind.
  void TearDown() override {
    if (string_ != nullptr) {
      EXPECT_EQ(unReferenceString(string_), 0u);
    }
    ProfileProcs::TearDown();
  }

  uint64_t foreign_[32] = {};
  QORStringRef string_ = nullptr;
};

TEST_F(ProfileProcHandles, RefusedHandlesGiveTheirCodesAndClearAsSpecified) {
  QORProfileRef good = Make(MinimalRGBProfile());
  ASSERT_NE(good, nullptr);
  for (const HandleCase& c : Cases()) {
    for (BadHandle kind : kBadHandles) {
      SCOPED_TRACE(std::string(c.method) + " with a " + Name(kind) + " handle");
      std::function<bool()> check;
      // The bad handle is made afresh for each call, so every stale case gets a profile that has
      // just been released.
      const uint32_t code = c.call(*this, BadHandleOf(kind), good, check);
      // Only a null handle counts as a bad parameter; foreign, stale and string handles all give
      // the general error.
      EXPECT_EQ(code, kind == BadHandle::kNull ? QOR_ERR_PARM : QOR_ERR_GEN);
      EXPECT_TRUE(check()) << "outs after the refusal";
    }
  }
  Release(good);
}

TEST_F(ProfileProcHandles, NullOutPointersGiveParm) {
  QORProfileRef p = Make(MinimalRGBProfile());
  ASSERT_NE(p, nullptr);
  // Each row delays its call until the loop below, which lets the method name label a failure.
  // ProfileTagInfo appears with both pointers null, since one null pointer alone is accepted.
  const std::pair<const char*, std::function<uint32_t()>> table[] = {
      {"ProfileInputCapable", [&] { return inputCapable(p, nullptr); }},
      {"ProfileOutputCapable", [&] { return outputCapable(p, nullptr); }},
      {"ProfileColorSpace", [&] { return colorSpace(p, nullptr); }},
      {"ProfileIntent", [&] { return intent(p, nullptr); }},
      {"ProfileOverRange", [&] { return overRange(p, nullptr); }},
      {"ProfileColorants", [&] { return colorants(p, nullptr); }},
      {"QueryProfile", [&] { return query(p, FourCC("pVer"), nullptr); }},
      {"ProfileDescription", [&] { return description(p, nullptr); }},
      {"ProfileCopyright", [&] { return copyright(p, nullptr); }},
      {"ProfileFileName", [&] { return fileName(p, nullptr); }},
      {"ProfileHeader", [&] { return header(p, nullptr); }},
      {"ProfileID", [&] { return id(p, nullptr); }},
      {"ProfileTagInfo", [&] { return tagInfo(p, FourCC("desc"), nullptr, nullptr); }},
      {"ProfileData", [&] { return data(p, nullptr); }},
      {"ProfileCopyData", [&] { return copyData(p, 0, 4, nullptr); }},
      {"SetProfileIntent", [&] { return setIntent(nullptr, p, 0); }},
      {"SetProfileHeader", [&] {
         QORProfileHeaderRecord h{};
         return setHeader(nullptr, p, &h);
       }},
      {"SetProfileTag", [&] { return setTag(nullptr, p, FourCC("desc"), 0, nullptr); }},
      {"ProfilesEqual", [&] { return equal(p, p, nullptr); }},
      {"ProfilesEquivalent", [&] { return equivalent(p, p, nullptr); }},
      {"ProfilesMatch", [&] { return match(p, p, nullptr); }},
      {"MakeBufferProfile", [&] { return makeBuffer(nullptr, "", 200); }},
      {"MakeRAMProfile", [&] { return makeRAM(nullptr, ""); }},
      {"MakeROMProfile", [&] { return makeROM(nullptr, ""); }},
      {"ValidateProfileHeader", [&] { return validateHeader(nullptr, ""); }},
  };
  for (const auto& [method, call] : table) EXPECT_EQ(call(), QOR_ERR_PARM) << method;
  Release(p);
}

TEST_F(ProfileProcHandles, ArgumentChecksAfterValidation) {
  QORProfileRef p = Make(MinimalRGBProfile());
  ASSERT_NE(p, nullptr);
  uint8_t buffer[8];
  // The destination and the length are checked only once the profile is known good.
  EXPECT_EQ(copyData(p, 0, 0, buffer), QOR_ERR_PARM);
  uint64_t foreign[8] = {};
  // Handle, length and destination are all bad here. The general error rather than 'parm' shows
  // that the handle is judged first.
  EXPECT_EQ(copyData(reinterpret_cast<QORProfileRef>(foreign), 0, 0, nullptr), QOR_ERR_GEN);
  EXPECT_EQ(data(reinterpret_cast<QORProfileRef>(foreign), nullptr), QOR_ERR_GEN);

  // A null header is refused like a header that fails the check: the out stays.
  QORProfileRef out = static_cast<QORProfileRef>(kSentinelHandle);
  EXPECT_EQ(setHeader(&out, p, nullptr), QOR_ERR_PARM);
  // The sentinel survives, so the same variable can serve the next call without being set again.
  EXPECT_EQ(out, kSentinelHandle);
  // Tag data must be given for a non-zero size; that refusal clears the out.
  EXPECT_EQ(setTag(&out, p, FourCC("desc"), 4, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  Release(p);
}

// Covers two groups of refusals: those made before the profile is looked at, which leave the out
// alone, and those found in the profile, which set it to null.
TEST_F(ProfileProcHandles, MakersRefuseBadBytes) {
  const IccBytes good = MinimalRGBProfile();
  QORProfileRef out = static_cast<QORProfileRef>(kSentinelHandle);
  // Null bytes and short sizes return before anything else and leave the out alone.
  EXPECT_EQ(makeBuffer(&out, nullptr, 200), QOR_ERR_PARM);
  EXPECT_EQ(out, kSentinelHandle);
  // 127 is one byte short of the 128-byte header, so even the full, valid bytes are refused by the
  // size given.
  EXPECT_EQ(makeBuffer(&out, good.data(), 127), QOR_ERR_BPRO);
  EXPECT_EQ(out, kSentinelHandle);
  // A short size is refused before the bytes are read (the sanitizer sees any read).
  const std::unique_ptr<uint8_t> one(new uint8_t(0));
  EXPECT_EQ(makeBuffer(&out, one.get(), 127), QOR_ERR_BPRO);
  EXPECT_EQ(out, kSentinelHandle);
  EXPECT_EQ(makeRAM(&out, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(out, kSentinelHandle);

  // Failures of the profile itself clear the out.
  EXPECT_EQ(makeBuffer(&out, good.data(), uint32_t(good.size()) - 1), QOR_ERR_BPRO);
  // The header states one byte more than was passed. That length gets past the early size check,
  // so this refusal belongs to the group that clears the out.
  EXPECT_EQ(out, nullptr);
  IccBytes noSignature = good;
  // Offset 36 holds the 'acsp' signature that every profile must carry.
  PutBE32(noSignature, 36, Sig("xxxx"));
  // The previous refusal left null behind, so the sentinel is put back; otherwise the next check
  // for null would pass even if nothing had been written.
  out = static_cast<QORProfileRef>(kSentinelHandle);
  EXPECT_EQ(makeRAM(&out, noSignature.data()), QOR_ERR_BPRO);
  EXPECT_EQ(out, nullptr);
  out = static_cast<QORProfileRef>(kSentinelHandle);
  EXPECT_EQ(makeROM(&out, noSignature.data()), QOR_ERR_BPRO);
  EXPECT_EQ(out, nullptr);
  out = static_cast<QORProfileRef>(kSentinelHandle);
  // Null bytes give the same code as in the other two makers, but this one clears the out where
  // they leave it alone.
  EXPECT_EQ(makeROM(&out, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  // A table pointing into itself.
  IccBytes badTable = good;
  // The tag count is at 128 and the first entry at 132, with its data offset 4 bytes in. Writing
  // 132 there makes the entry name its own position as the place of its data.
  PutBE32(badTable, 132 + 4, 132);
  out = static_cast<QORProfileRef>(kSentinelHandle);
  EXPECT_EQ(makeBuffer(&out, badTable.data(), uint32_t(badTable.size())), QOR_ERR_BPRO);
  EXPECT_EQ(out, nullptr);
}

// Starts from a live profile so that the missing engine, not a handle that was bad from the start,
// is what causes the refusals.
TEST_F(ProfileProcHandles, WithoutAnEngineEveryProcedureRefuses) {
  QORProfileRef p = Make(MinimalRGBProfile());
  ASSERT_NE(p, nullptr);
  QORTerminate();
  // The fixture's pointer is dropped together with the engine it named, and p serves from here on
  // only as a handle value.
  engine = nullptr;
  uint32_t value = kSentinel;
  // A missing engine gives 'parm' although the handle is not null, and the out is still cleared to
  // 0.
  EXPECT_EQ(colorSpace(p, &value), QOR_ERR_PARM);
  EXPECT_EQ(value, 0u);
  QORProfileRef out = static_cast<QORProfileRef>(kSentinelHandle);
  const IccBytes bytes = MinimalRGBProfile();
  // The bytes are a valid profile, so the code can only come from the missing engine; the out
  // changes from the sentinel to null.
  EXPECT_EQ(makeBuffer(&out, bytes.data(), uint32_t(bytes.size())), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  // The header check needs no engine.
  EXPECT_EQ(validateHeader(&value, bytes.data()), 0u);
  // The variable held 0 after the refused call above, so the profile's size here must have been
  // read from the header.
  EXPECT_EQ(value, bytes.size());
}
