/*
 * Turns the text held in a profile's tags into strings. The QORProfile methods look a tag up in
 * the directory, lock its bytes and pass them down; ParseTextTag picks a parser by type signature,
 * and ParseDescriptionTag adds the demand for non-empty text. Size and type checks fail with
 * QOR_ERR_BPRO, which ParseDescriptionTag changes to QOR_ERR_BDES. The parsers read straight from
 * the locked bytes, so a lock has to live until parsing is done.
 */
#include "profile/text_tags.h"

#include <cstring>
#include <new>

#include "profile/engine_buffer.h"
#include "profile/profile_header.h"
#include "profile/qor_profile.h"
#include "profile/text_tag_decode.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"

namespace {


// Prefers the Unicode or Mac script text of the full form. Another kind, a failed decode, or an
// exception that RethrowIfResourceError lets pass ends at the plain ASCII text instead. The string
// builders run inside the try too, so their failures take the same way.
QORString* ParseDesc(QORGlobals* engine, const uint8_t* data, uint32_t size, uint32_t platform) {
  if (size < 13) ThrowQORError(QOR_ERR_BPRO);
  try {
    DescTagText text;
    if (DecodeDescFullForm(data, size, text)) {
      if (text.kind == DescTagText::kUnicode)
        return MakeStringFromUnicode(engine, text.unicode.data(), text.ascii);
      if (text.kind == DescTagText::kMacScript)
        return MakeStringFromMacScript(engine, text.scriptText, text.scriptCode, text.ascii);
    }
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
  } catch (const std::bad_alloc&) {
    ThrowQORError(QOR_ERR_MEMF);
  }
  return MakeStringFromANSI(engine, DescASCIIText(data, size), platform);
}

QORString* ParseMluc(QORGlobals* engine, const uint8_t* data, uint32_t size) {
  std::vector<MlucEntry> entries;
  try {
    entries = DecodeMluc(data, size);
  } catch (const std::bad_alloc&) {
    ThrowQORError(QOR_ERR_MEMF);
  }
  // The holder owns the payload until Release hands it to the string, which covers an exception
  // from the calls between.
  StringPayloadHolder payload(engine);
  payload->Reserve(engine, uint32_t(entries.size()));
  for (const MlucEntry& e : entries) payload->AddLocalized(engine, e.text.data(), e.language, e.country);
  payload->MakeASCII(engine);
  return QORString::FromPayload(engine, payload.Release());
}

QORString* ParseText(QORGlobals* engine, const uint8_t* data, uint32_t size, uint32_t platform) {
  if (size < 9) ThrowQORError(QOR_ERR_BPRO);
  // The text ends at its first NUL or at the tag's end.
  EngineBuffer text(engine, uint64_t(size) - 7);
  // The 8-byte tag head is skipped. A 9-byte tag gives a 2-byte buffer: one text byte, then the
  // terminator at index 1.
  std::memcpy(text.Data(), data + 8, size - 8);
  text.Data()[size - 8] = 0;
  return MakeStringFromANSI(engine, reinterpret_cast<const char*>(text.Data()), platform);
}

// An absent text passes: null gives true, and a present text fails when it starts with its
// terminator.
bool NonEmpty(const char16_t* s) { return s == nullptr || s[0] != 0; }

}  // namespace

QORString* ParseTextTag(QORGlobals* engine, const uint8_t* data, uint32_t size, uint32_t platform,
                        uint32_t fallbackType) {
  if (size < 4) ThrowQORError(QOR_ERR_BPRO);
  // The tag's own signature is tried first, so the fallback matters only when that signature is
  // none of the three.
  const uint32_t types[2] = {ReadBE32(data), fallbackType};
  for (uint32_t type : types) {
    if (type == kTypeTextDescription) return ParseDesc(engine, data, size, platform);
    if (type == kTypeMultiLocalized) return ParseMluc(engine, data, size);
    if (type == kTypeText) return ParseText(engine, data, size, platform);
  }
  ThrowQORError(QOR_ERR_BPRO);
}

QORString* ParseDescriptionTag(QORGlobals* engine, const uint8_t* data, uint32_t size,
                               uint32_t platform) {
  QORString* s = nullptr;
  try {
    s = ParseTextTag(engine, data, size, platform, kTypeTextDescription);
  } catch (const QORException& e) {
    if (e.Code() == QOR_ERR_BPRO) ThrowQORError(QOR_ERR_BDES);
    throw;
  }
  // Takes over the reference before the checks, which may throw.
  QORRef<QORString> hold(s);
  const bool asciiOK = !s->HasASCII() || s->ASCII()[0] != 0;
  if (!asciiOK || !NonEmpty(s->Unicode()) || !NonEmpty(s->Localized())) ThrowQORError(QOR_ERR_BDES);
  return hold.Release();
}

QORString* DescriptionFromTags(QORGlobals* engine, const uint8_t* desc, const uint8_t* dscm,
                               uint32_t descSize, uint32_t dscmSize, uint32_t platform) {
  const uint32_t descType = descSize >= 4 ? ReadBE32(desc) : 0;
  const uint32_t dscmType = dscmSize >= 4 ? ReadBE32(dscm) : 0;
  if (descType == kTypeTextDescription && dscmType == kTypeMultiLocalized) {
    QORRef<QORString> a(ParseDescriptionTag(engine, desc, descSize, platform));
    QORString* b = nullptr;
    try {
      b = ParseDescriptionTag(engine, dscm, dscmSize, platform);
    } catch (const QORException& e) {
      // A 'dscm' tag that fails to parse falls back to the 'desc' string already in hand. A
      // failure of 'desc' itself is not caught here.
      RethrowIfResourceError(e);
      return a.Release();
    }
    QORRef<QORString> hold(b);
    if (!a->Equals(b)) return a.Release();
    return hold.Release();
  }
  // For other type pairs the first tag with a size decides alone; if it fails, the second is not
  // tried.
  if (descSize != 0) return ParseDescriptionTag(engine, desc, descSize, platform);
  if (dscmSize != 0) return ParseDescriptionTag(engine, dscm, dscmSize, platform);
  ThrowQORError(QOR_ERR_BPRO);
}

QORString* QORProfile::Description() {
  const TagDirectoryEntry* desc = FindTagEntry(directory_, tagCount_, kTagDescription);
  const TagDirectoryEntry* dscm = FindTagEntry(directory_, tagCount_, kTagLocalizedDescription);
  const uint32_t descSize = desc ? desc->size : 0, dscmSize = dscm ? dscm->size : 0;
  if (descSize && dscmSize) {
    ProfileDataLock a(this, desc->offset, descSize);
    ProfileDataLock b(this, dscm->offset, dscmSize);
    return DescriptionFromTags(Engine(), a.Pointer(), b.Pointer(), descSize, dscmSize, header_.platform);
  }
  // At least one of the two sizes is 0 here, so the loop parses at most one tag.
  for (const TagDirectoryEntry* e : {desc, dscm}) {
    if (e && e->size && e->offset) {
      ProfileDataLock lock(this, e->offset, e->size);
      return ParseDescriptionTag(Engine(), lock.Pointer(), e->size, header_.platform);
    }
  }
  ThrowQORError(QOR_ERR_BPRO);
}

QORString* QORProfile::Copyright() {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, kTagCopyright);
  // The first 8 bytes are the tag head, so a tag with text has at least 9.
  if (!e || e->offset == 0 || e->size <= 8) ThrowQORError(QOR_ERR_BPRO);
  ProfileDataLock lock(this, e->offset, e->size);
  return ParseTextTag(Engine(), lock.Pointer(), e->size, header_.platform, kTypeText);
}

// Missing, short and unreadable tags give null instead of an exception. Empty text is accepted,
// since ParseTextTag is called without the checks of ParseDescriptionTag.
QORString* QORProfile::TagAsDescription(uint32_t signature) {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, signature);
  if (!e || e->offset == 0 || e->size < 9) return nullptr;
  try {
    ProfileDataLock lock(this, e->offset, e->size);
    return ParseTextTag(Engine(), lock.Pointer(), e->size, header_.platform, kTypeTextDescription);
  } catch (const QORException& ex) {
    RethrowIfResourceError(ex);
    return nullptr;
  }
}
