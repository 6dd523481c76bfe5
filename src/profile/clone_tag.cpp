/*
 * Copies a tag out of another profile, settling in the constructor what will be written. If the
 * type matches, Write streams the source's bytes under a lock; if 'desc' was expected instead, a
 * description is built into an owned buffer. In the remaining cases the size is 0 and Write emits
 * nothing.
 */
#include "profile/clone_tag.h"

#include "profile/qor_profile.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_string.h"

CCloneTag::CCloneTag(QORProfile* source, uint32_t signature, uint32_t expectedType)
    : CProfileTag(signature), allocator_(source->Engine()), source_(source) {
  size_ = source->TagSize(signature);
  offset_ = source->TagOffset(signature);
  if (size_ == 0 || offset_ == 0) {
    size_ = 0;
    return;
  }
  if (source->TagType(signature) == expectedType) {
    valid_ = 1;
    return;
  }
  if (expectedType == FourCC("desc")) {
    ReencodeAsDescription(signature);
    return;
  }
  size_ = 0;  // another type: nothing to write
}

CCloneTag::~CCloneTag() { allocator_->Free(owned_); }

void CCloneTag::ReencodeAsDescription(uint32_t signature) {
  // Cleared first, so that returning without a text leaves an empty, invalid clone and not the
  // source tag's size.
  size_ = 0;
  try {
    QORRef<QORString> text(source_->TagAsDescription(signature));
    if (text.Get() == nullptr) return;
    CDescriptionTag desc(text.Get(), nullptr);
    const uint32_t size = desc.Size();
    owned_ = static_cast<uint8_t*>(allocator_->Allocate(size));
    QORPtrStream stream(1, owned_, size);
    desc.Write(stream);
    size_ = size;
    valid_ = 1;
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
    allocator_->Free(owned_);
    // Nulled because the destructor frees this pointer too.
    owned_ = nullptr;
    size_ = 0;
    valid_ = 0;
  }
}

void CCloneTag::Write(QORStream& stream) {
  if (size_ == 0) return;
  if (owned_) {
    stream.Write(size_, owned_);
    return;
  }
  ProfileDataLock lock(source_, offset_, size_);
  stream.Write(size_, lock.Pointer());
}
