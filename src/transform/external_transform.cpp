/*
 * Creates, shares and runs transforms whose colours are computed by the system colour engine or
 * the direct CMM. BuildExternalTransform first looks for a live transform with an equal key, and
 * otherwise makes one, swaps identity Lab profiles for a built-in one and asks the CMM for a
 * handle. ApplyDirect offers the CMM a whole buffer, while ApplyPixels translates 16-byte records
 * in place. The engine kind in the key decides which binding is called, in use and in destruction
 * alike, so it must stay as it was when the handle was made.
 */
#include "transform/external_transform.h"

#include <cstring>

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_work_buffers.h"
#include "transform/construction_services.h"
#include "transform/engine_list.h"
#include "transform/external_bindings.h"
#include "transform/external_formats.h"
#include "transform/optimized_services.h"

namespace {

constexpr uint32_t kStackRoom = 32768;

// The identity mft1 of an abstract Lab profile: 3 in, 3 out, 2 grid points, identity input
// tables, a grid that repeats its inputs and identity output tables (the matrix is not read).
bool IsIdentityLut8(const uint8_t* t, uint32_t size) {
  // Header, input tables, grid and output tables: 48 + 768 + 24 + 768 = 1608 bytes. Testing the
  // size first keeps all reads below inside the tag.
  constexpr uint32_t kSize = 48 + 3 * 256 + 8 * 3 + 3 * 256;
  if (size < kSize || std::memcmp(t, "mft1", 4) != 0 || t[8] != 3 || t[9] != 3 || t[10] != 2) return false;
  const uint8_t* p = t + 48;
  for (int c = 0; c < 3; ++c, p += 256)
    for (int i = 0; i < 256; ++i)
      if (p[i] != i) return false;
  // The first channel varies slowest, so its value is bit 2 of the node number: node 4 must hold
  // 255, 0, 0 and node 1 must hold 0, 0, 255.
  for (int node = 0; node < 8; ++node, p += 3)
    for (int c = 0; c < 3; ++c)
      if (p[c] != (((node >> (2 - c)) & 1) ? 255 : 0)) return false;
  for (int c = 0; c < 3; ++c, p += 256)
    for (int i = 0; i < 256; ++i)
      if (p[i] != i) return false;
  return true;
}

// The source with its 'TS01' tag carried over onto the small Lab profile, or that profile.
QORProfile* SourceSubstitute(QORProfile* source, QORProfile* lab) {
  const uint32_t offset = source->TagOffset(FourCC("TS01")), size = source->TagSize(FourCC("TS01"));
  // Takes a new reference, since the caller's holder will own whatever is returned.
  if (offset == 0 || size == 0) return Referenced(lab);
  // The lock must last until AddTag has read the tag through its pointer.
  ProfileDataLock lock(source, offset, size);
  return QORProfile::AddTag(lab, FourCC("TS01"), size, lock.Pointer());
}

}  // namespace

QORExternalTransform::QORExternalTransform(QORGlobals* engine, const QORExternalKey& key)
    : QORTransform(engine, engine->ListHead(QORObjectList::kExternalTransforms), kQORColorTransform, key.sourceSpace,
                   key.destinationSpace, key.sourceIsXYZ, key.destinationIsXYZ, 0),
      key_(key),
      tracker_(engine) {
  nativeInputs[0] = ExternalColorSpaceCode(key.sourceSpace);
  nativeInputs[1] = nativeInputs[2] = kQORNoPacking;
  nativeOutputs[0] = ExternalColorSpaceCode(key.destinationSpace);
  nativeOutputs[1] = kQORNoPacking;
}

QORExternalTransform::~QORExternalTransform() {
  // The handle is still null when creating it threw, and then there is nothing to delete.
  if (handle_ != nullptr) {
    if (key_.engineKind == kQOREngineICM) DeleteICMTransform(Owner(), handle_);
    else if (library_ != nullptr) DirectCMMDeleteTransform(library_, handle_);
  }
  // Comes last because deleting the handle above still calls into this library.
  platform::ReleaseDirectCMMLibrary(library_);
}

bool QORExternalTransform::ApplyDirect(const BufferDescriptor* source, const BufferDescriptor* destination,
                                       uint32_t rows, uint32_t columns) {
  if (key_.engineKind == kQOREngineICM) return ICMTranslateBitmap(Owner(), handle_, source, destination, rows, columns);
  if (key_.engineKind == kQOREngineDirect && library_ != nullptr)
    return DirectCMMTranslateBitmap(library_, handle_, source, destination, rows, columns);
  return false;
}

void QORExternalTransform::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                       uint32_t destinationPacking) {
  CheckStackRoom(&Owner()->ApplyContext(), kStackRoom);
  if (source != destination) {
    // The CMM overwrites the records it is given, so the source is copied and only the destination
    // changes. memmove permits overlapping buffers, and the 64-bit product does not wrap at 2^28
    // records, where 32 bits would.
    std::memmove(destination, source, uint64_t(count) * 16);
  }
  if (key_.engineKind == kQOREngineICM) {
    ICMTranslateColors(Owner(), handle_, destination, sourcePacking, destinationPacking, count);
  } else if (key_.engineKind == kQOREngineDirect && library_ != nullptr) {
    DirectCMMTranslateColors(library_, handle_, destination, sourcePacking, destinationPacking, count);
  } else {
    ThrowQORError(QOR_ERR_UCMS);
  }
}

bool QORExternalTransform::CanOptimize() { return IsOptimizable(this); }

bool NeedsLabSubstitute(QORProfile* profile, uint32_t, uint32_t cmm, bool sourceSide) {
  if (cmm == FourCC("TLVO")) return false;
  const ProfileHeaderRecord& h = profile->Header();
  // The top byte of the version is the major number, so 0x02400000 counts as version 2.
  if ((h.version >> 24) != 2 || h.deviceClass != FourCC("spac") || h.colorSpace != FourCC("Lab ") ||
      h.pcs != FourCC("Lab "))
    return false;
  // Only the table for the direction in use has to be an identity: A2B0 for a source, B2A0 for a
  // destination.
  const uint32_t tag = sourceSide ? FourCC("A2B0") : FourCC("B2A0");
  const uint32_t offset = profile->TagOffset(tag), size = profile->TagSize(tag);
  // The sum is formed in 64 bits, so a large offset cannot wrap round and pass; the range must be
  // valid before it is locked.
  if (offset == 0 || size == 0 || uint64_t(offset) + size > profile->Size()) return false;
  ProfileDataLock lock(profile, offset, size);
  return IsIdentityLut8(lock.Pointer(), size);
}

QORTransform* BuildExternalTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                     uint32_t engineKind, uint32_t cmm, uint8_t cmmCompensation) {
  QORGlobals* engine = source->Engine();
  QORExternalKey key;
  key.sourceSpace = source->Header().colorSpace;
  // Without a destination the transform ends in the source's connection space, and the destination
  // fingerprint stays 0.
  key.destinationSpace = destination != nullptr ? destination->Header().colorSpace : source->Header().pcs;
  key.sourceIsXYZ = source->IsBuiltInXYZ() ? 1 : 0;
  key.destinationIsXYZ = destination != nullptr && destination->IsBuiltInXYZ() ? 1 : 0;
  key.engineKind = engineKind;
  key.cmm = cmm;
  key.intentWord = intentWord;
  // Part of the key for both kinds although only the direct CMM is given it, so two ICM requests
  // differing in this alone do not share a transform.
  key.compensation = cmmCompensation;
  key.sourceFingerprint = source->Fingerprint();
  key.destinationFingerprint = destination != nullptr ? destination->Fingerprint() : 0;
  for (QORPooled* p = *engine->ListHead(QORObjectList::kExternalTransforms); p != nullptr; p = p->NextOfKind()) {
    auto* t = static_cast<QORExternalTransform*>(p);
    // The caller gets its own reference, just as it does for a new transform.
    if (t->key_ == key) return Referenced(t);
  }
  if (engineKind != kQOREngineICM && engineKind != kQOREngineDirect) ThrowQORError(QOR_ERR_UCMS);

  // The holder destroys the unfinished transform if a later step throws; the destructor accepts a
  // missing handle.
  QORRef<QORExternalTransform> t(new (engine) QORExternalTransform(engine, key));
  // These start as the caller's profiles and may be replaced below. The key keeps the fingerprints
  // of the originals, so a repeated request matches without repeating the substitution test.
  QORRef<QORProfile> from(Referenced(source));
  QORRef<QORProfile> to(destination != nullptr ? Referenced(destination) : nullptr);
  if (destination != nullptr) {
    const bool substituteSource = NeedsLabSubstitute(source, engineKind, cmm, true);
    const bool substituteDestination = NeedsLabSubstitute(destination, engineKind, cmm, false);
    if (substituteSource || substituteDestination) {
      QORRef<QORProfile> lab(BuiltInLabProfile(engine, 1));
      if (substituteSource) {
        from.Reset(SourceSubstitute(source, lab.Get()));
        // Replaces the CS04 that the constructor derived from 'Lab ', so the record packing
        // follows the substituted profile.
        t->nativeInputs[0] = QORPacking_CS05;
      }
      if (substituteDestination) {
        to.Reset(Referenced(lab.Get()));
        t->nativeOutputs[0] = QORPacking_CS05;
      }
    }
  }
  CheckStackRoom(&engine->ApplyContext(), kStackRoom);
  if (engineKind == kQOREngineICM) {
    // A CMM that cannot be selected leaves the default CMM: the key names the one used.
    uint32_t used = cmm;
    t->handle_ = MakeICMTransform(from.Get(), to.Get(), intentWord, cmm, t->tracker_, &used);
    // If 'ABCD' could not be selected, used is 0, and a later request for identifier 0 with
    // otherwise equal fields shares this transform.
    t->key_.cmm = used;
  } else {
    t->handle_ = DirectCMMCreateTransform(from.Get(), to.Get(), intentWord, cmmCompensation, t->tracker_, &t->library_);
  }
  return t.Release();
}

QORTransform* MakeExternalTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                    uint32_t engineKind, uint32_t cmm, uint8_t cmmCompensation) {
  return BuildExternalTransform(source, destination, intentWord, engineKind, cmm, cmmCompensation);
}

bool CMMSupportsCompensation(QORGlobals* engine, uint32_t engineKind, uint32_t) {
  // The kind is tested first so that asking about an ICM engine does not load the direct library,
  // which can throw.
  return engineKind == kQOREngineDirect && DirectCMMIsBPCSupported(engine);
}
