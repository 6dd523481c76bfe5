#pragma once
// The settings procedures and hand-built settings files.

#include <array>

#include "system_fixture.h"

// One block of a version 2 file: key, type, data (padded by the builder).
struct Block {
  uint32_t key;
  uint32_t type;
  Bytes data;
};

// A version 2 file as the writer lays it out, dated with the fixture's clock unless a date
// (year, month, day, hour, minute, second) is given.
inline Bytes SettingsFileBytes(uint32_t kind, const std::vector<Block>& blocks,
                               std::array<uint16_t, 6> date = {2026, 12, 26, 21, 5, 7}) {
  size_t total = 132 + 12 * blocks.size();
  for (const Block& b : blocks) total += 8 + ((b.data.size() + 3) & ~size_t(3));
  ByteWriter w;
  w.U32(uint32_t(total)).U32(0).U32(0x00020000).Zeros(12);
  for (uint16_t d : date) w.U16(d);
  w.U32(kind).Zeros(88).U32(uint32_t(blocks.size()));
  size_t offset = 132 + 12 * blocks.size();
  for (const Block& b : blocks) {
    w.U32(b.key).U32(uint32_t(offset)).U32(uint32_t(b.data.size() + 8));
    offset += 8 + ((b.data.size() + 3) & ~size_t(3));
  }
  for (const Block& b : blocks) {
    w.U32(b.type).U32(0).Append(b.data);
    w.Zeros(((b.data.size() + 3) & ~size_t(3)) - b.data.size());
  }
  return w.bytes;
}

inline Bytes U32Data(uint32_t v) { return ByteWriter().U32(v).bytes; }

// 'stri' data: the ASCII text (null: none) and the Unicode text (null: none).
inline Bytes PlainStringData(const char* ascii, const char16_t* unicode) {
  ByteWriter w;
  const std::string a = ascii != nullptr ? ascii : "";
  const std::u16string u = unicode != nullptr ? unicode : u"";
  w.U32(ascii != nullptr ? uint32_t(a.size() + 1) : 0).U32(unicode != nullptr ? uint32_t(u.size() + 1) : 0);
  if (ascii != nullptr) w.Text(a);
  if (unicode != nullptr) w.Wide(u);
  return w.bytes;
}

class SettingsProcs : public SystemProcs {
 protected:
  void SetUp() override {
    SystemProcs::SetUp();
    makeSettings = Proc<QOR_MakeSettingsProc2>("MakeSettings");
    unReferenceSettings = Proc<UnReferenceFn>("UnReferenceSettings");
    getProfile = Proc<QOR_GetSettingsProfileProc2>("GetSettingsProfile");
    setProfile = Proc<QOR_SetSettingsProfileProc2>("SetSettingsProfile");
    getString = Proc<QOR_GetSettingsStringProc2>("GetSettingsString");
    setString = Proc<QOR_SetSettingsStringProc2>("SetSettingsString");
    getU32 = Proc<QOR_GetSettingsUnsigned32Proc2>("GetSettingsUnsigned32");
    setU32 = Proc<QOR_SetSettingsUnsigned32Proc2>("SetSettingsUnsigned32");
    load = Proc<QOR_LoadSettingsProc2>("LoadSettings");
    save = Proc<QOR_SaveSettingsProc2>("SaveSettings");
    loadU = Proc<QOR_LoadSettingsUProc>("LoadSettingsU", true);
    saveU = Proc<QOR_SaveSettingsUProc>("SaveSettingsU", true);
    ASSERT_TRUE(makeSettings && unReferenceSettings && getProfile && setProfile && getString && setString &&
                getU32 && setU32 && load && save && loadU && saveU);
  }

 public:
  QORSettingsRef Make(uint32_t kind = FourCC("TsCs")) {
    QORSettingsRef s = nullptr;
    EXPECT_EQ(makeSettings(&s, kind), 0u);
    return s;
  }
  void Release(void* object) { EXPECT_EQ(unReferenceSettings(static_cast<QORSettingsRef>(object)), 0u); }
  void SetText(QORSettingsRef s, uint32_t key, const char* ascii, const char16_t* unicode) {
    void* str = String(ascii, unicode);
    EXPECT_EQ(setString(s, key, static_cast<QORStringRef>(str)), 0u);
    unReferenceString(str);
  }
  uint32_t U32(QORSettingsRef s, uint32_t key) {
    uint32_t v = 0xDEADu;
    EXPECT_EQ(getU32(s, key, &v), 0u);
    return v;
  }

  QOR_MakeSettingsProc2 makeSettings;
  UnReferenceFn unReferenceSettings;
  QOR_GetSettingsProfileProc2 getProfile;
  QOR_SetSettingsProfileProc2 setProfile;
  QOR_GetSettingsStringProc2 getString;
  QOR_SetSettingsStringProc2 setString;
  QOR_GetSettingsUnsigned32Proc2 getU32;
  QOR_SetSettingsUnsigned32Proc2 setU32;
  QOR_LoadSettingsProc2 load;
  QOR_SaveSettingsProc2 save;
  QOR_LoadSettingsUProc loadU;
  QOR_SaveSettingsUProc saveU;
};
