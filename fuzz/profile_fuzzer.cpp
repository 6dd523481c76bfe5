// Opens the input as a profile and reads everything the profile model offers: header, ID,
// every tag's type, CRC and bytes, the text tags, and the edits that make new profiles.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_engine.h"
#include "profile/delta_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_tag_stream.h"
#include "profile/qor_profile.h"
#include "profile/text_tags.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"

namespace {

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const QORException&) {
  }
}

void ReleaseString(QORString* s) {
  if (s) s->UnReference();
}

void ReadEverything(QORProfile* p) {
  uint8_t id[16];
  Try([&] { p->ID(id); });
  Try([&] { ReleaseString(p->Description()); });
  Try([&] { ReleaseString(p->Copyright()); });
  Try([&] { p->Technology(); });
  for (uint32_t i = 0; i < p->TagCount(); ++i) {
    const TagDirectoryEntry e = p->Directory()[i];
    Try([&] { p->TagType(e.signature); });
    Try([&] { p->TagCRC(e.signature); });
    Try([&] {
      int32_t xyz[3];
      p->ReadXYZTag(e.signature, xyz);
    });
    Try([&] { ReleaseString(p->TagAsDescription(e.signature)); });
    Try([&] {
      QORProfileTagStream s(p, e.offset, e.size);
      uint8_t chunk[256];
      for (uint64_t left = e.size; left;) {
        const uint64_t n = left < sizeof chunk ? left : sizeof chunk;
        s.Read(n, chunk);
        left -= n;
      }
      s.ReadU32();  // past the end: refused
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  QORGlobals* engine = FuzzEngine();
  // The text parsers straight on the input, as a tag of each fallback type.
  for (uint32_t fallback : {QOR_FOURCC('d', 'e', 's', 'c'), QOR_FOURCC('t', 'e', 'x', 't')})
    Try([&] { ReleaseString(ParseTextTag(engine, data, uint32_t(size), QOR_FOURCC('M', 'S', 'F', 'T'), fallback)); });
  Try([&] { ReleaseString(ParseDescriptionTag(engine, data, uint32_t(size), QOR_FOURCC('A', 'P', 'P', 'L'))); });

  QORProfile* profile = nullptr;
  try {
    profile = MakeRAMMemoryProfile(engine, data, uint32_t(size));
  } catch (const QORException&) {
    return 0;
  }
  QORRef<QORProfile> hold(profile);
  ReadEverything(profile);

  // Edits: a header change, a tag added, the first tag removed.
  Try([&] {
    uint8_t intent[4] = {0, 0, 0, 3};
    QORRef<QORProfile> delta(MakeDeltaProfile(engine, profile, 64, 4, intent));
    ReadEverything(delta.Get());
  });
  Try([&] {
    const uint8_t tag[12] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'a', 'b', 'c', 0};
    QORRef<QORProfile> added(QORProfile::AddTag(profile, QOR_FOURCC('z', 'z', 'z', 'z'), 12, tag));
    ReadEverything(added.Get());
  });
  Try([&] {
    QORRef<QORProfile> removed(QORProfile::RemoveTag(profile, profile->Directory()[0].signature));
    ReadEverything(removed.Get());
  });
  return 0;
}
