// Settings objects through their procedures: keys, types, growth, look-ups and refusals.
#include "settings_fixture.h"
#include "system/qor_settings.h"

namespace {

QORSettings* Object(QORSettingsRef s) { return dynamic_cast<QORSettings*>(reinterpret_cast<QORPooled*>(s)); }

}  // namespace

TEST_F(SettingsProcs, MakeSettingsTakesTheTwoKindsOnly) {
  QORSettingsRef s = reinterpret_cast<QORSettingsRef>(this);
  EXPECT_EQ(makeSettings(&s, FourCC("TsCO")), QOR_ERR_PARM);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(makeSettings(nullptr, FourCC("TsCs")), QOR_ERR_PARM);
  s = Make(FourCC("TsPs"));
  EXPECT_EQ(Object(s)->Kind(), FourCC("TsPs"));
  Release(s);
}

TEST_F(SettingsProcs, KeysKeepTheirPlaceAndTheArrayDoubles) {
  QORSettingsRef s = Make();
  QORSettings* o = Object(s);
  EXPECT_EQ(o->Entries().Capacity(), 32u);
  for (uint32_t k = 0; k < 32; ++k) ASSERT_EQ(setU32(s, 1000 + k, k), 0u);
  EXPECT_EQ(o->Entries().Capacity(), 32u);
  ASSERT_EQ(setU32(s, 1000, 77), 0u);  // the same key again: one entry, first place
  ASSERT_EQ(setU32(s, 2000, 1), 0u);   // the 33rd key
  EXPECT_EQ(o->Entries().Capacity(), 64u);
  ASSERT_EQ(o->Entries().Count(), 33u);
  EXPECT_EQ(o->Entries().Entries()[0].key, 1000u);
  EXPECT_EQ(o->Entries().Entries()[0].value.u32, 77u);
  for (uint32_t k = 1; k < 32; ++k) EXPECT_EQ(o->Entries().Entries()[k].key, 1000 + k);
  EXPECT_EQ(o->Entries().Entries()[32].key, 2000u);
  Release(s);
}

TEST_F(SettingsProcs, GetsRefuseAbsentKeysAndOtherTypes) {
  QORSettingsRef s = Make();
  SetText(s, FourCC("text"), "abc", nullptr);
  ASSERT_EQ(setU32(s, FourCC("numb"), 3), 0u);
  void* srgb = BuiltIn(FourCC("sRGB"));
  ASSERT_EQ(setProfile(s, FourCC("prof"), static_cast<QORProfileRef>(srgb)), 0u);
  unReferenceProfile(srgb);

  uint32_t v = 9;
  EXPECT_EQ(getU32(s, FourCC("text"), &v), QOR_ERR_MKEY);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(getU32(s, FourCC("none"), &v), QOR_ERR_MKEY);
  QORStringRef str = reinterpret_cast<QORStringRef>(this);
  EXPECT_EQ(getString(s, FourCC("numb"), &str), QOR_ERR_MKEY);
  EXPECT_EQ(str, nullptr);
  QORProfileRef p = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(getProfile(s, FourCC("none"), &p), QOR_ERR_MKEY);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(getU32(s, FourCC("numb"), nullptr), QOR_ERR_PARM);
  // Handles of another kind are refused.
  EXPECT_EQ(setU32(reinterpret_cast<QORSettingsRef>(str), 1, 1), QOR_ERR_PARM);
  void* text = String("x", nullptr);
  EXPECT_EQ(setU32(static_cast<QORSettingsRef>(text), 1, 1), QOR_ERR_GEN);
  EXPECT_EQ(setProfile(s, 1, static_cast<QORProfileRef>(text)), QOR_ERR_GEN);
  unReferenceString(text);
  Release(s);
}

TEST_F(SettingsProcs, ProfileValuesMayBeBuiltInCodes) {
  QORSettingsRef s = Make();
  ASSERT_EQ(setU32(s, FourCC("code"), FourCC("sRGB")), 0u);
  ASSERT_EQ(setU32(s, FourCC("zero"), 0), 0u);
  ASSERT_EQ(setU32(s, FourCC("sysP"), FourCC("sysP")), 0u);
  QORProfileRef p = nullptr;
  ASSERT_EQ(getProfile(s, FourCC("code"), &p), 0u);
  void* srgb = BuiltIn(FourCC("sRGB"));
  EXPECT_EQ(ProfileBytes(p), ProfileBytes(srgb));
  unReferenceProfile(srgb);
  unReferenceProfile(p);
  p = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(getProfile(s, FourCC("zero"), &p), 0u);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(getProfile(s, FourCC("sysP"), &p), QOR_ERR_UPRC);
  Release(s);
}

TEST_F(SettingsProcs, EveryEntryTypeRoundTripsThroughAFile) {
  QORSettingsRef s = Make(FourCC("TsPs"));
  void* srgb = BuiltIn(FourCC("sRGB"));
  ASSERT_EQ(setProfile(s, FourCC("prof"), static_cast<QORProfileRef>(srgb)), 0u);
  ASSERT_EQ(setProfile(s, FourCC("nulp"), nullptr), 0u);
  ASSERT_EQ(setString(s, FourCC("nuls"), nullptr), 0u);
  SetText(s, FourCC("both"), "Caf?", u"Caf\u00e9");
  ASSERT_EQ(setU32(s, FourCC("numb"), 0x80000001u), 0u);
  void* path = String(box.Path("rt.psf").c_str(), nullptr);
  ASSERT_EQ(saveU(s, static_cast<QORStringRef>(path)), 0u);

  QORSettingsRef t = Make(FourCC("TsPs"));
  ASSERT_EQ(loadU(t, static_cast<QORStringRef>(path)), 0u);
  QORProfileRef p = nullptr;
  ASSERT_EQ(getProfile(t, FourCC("prof"), &p), 0u);
  EXPECT_EQ(ProfileBytes(p), ProfileBytes(srgb));
  unReferenceProfile(p);
  ASSERT_EQ(getProfile(t, FourCC("nulp"), &p), 0u);
  EXPECT_EQ(p, nullptr);
  QORStringRef str = nullptr;
  ASSERT_EQ(getString(t, FourCC("nuls"), &str), 0u);
  EXPECT_EQ(str, nullptr);
  ASSERT_EQ(getString(t, FourCC("both"), &str), 0u);
  EXPECT_EQ(ASCII(str), "Caf?");
  EXPECT_EQ(Unicode(str), u"Caf\u00e9");
  unReferenceString(str);
  EXPECT_EQ(U32(t, FourCC("numb")), 0x80000001u);
  EXPECT_EQ(loadU(t, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(load(t, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(save(t, nullptr), QOR_ERR_PARM);
  unReferenceString(path);
  unReferenceProfile(srgb);
  Release(t);
  Release(s);
}
