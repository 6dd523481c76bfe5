/*
 * Decides whether two profiles are the same or interchangeable, and keeps a short memory of
 * earlier match answers. The comparisons go from cheap to costly: object identity, then header,
 * then tag CRCs or fingerprints. The memory is three key and answer pairs in `cache`, most
 * recently used first.
 */
#include "profile/profile_comparison.h"

#include <cstring>

#include "profile/qor_profile.h"

bool QORProfile::Equal(QORProfile* other) {
  if (this == other) return true;
  if (std::memcmp(&Header(), &other->Header(), sizeof(ProfileHeaderRecord)) != 0) return false;
  if (TagCount() != other->TagCount()) return false;
  // Tags are paired by signature, not by index, so two profiles whose directories list the same
  // tags in a different order can still be equal.
  for (uint32_t i = 0; i < TagCount(); ++i) {
    const uint32_t signature = Directory()[i].signature;
    if (TagCRC(signature) != other->TagCRC(signature)) return false;
  }
  return true;
}

void QORProfile::RememberMatch(uint32_t fingerprint, uint8_t answer) {
  // Runs from the back so that each slot is read before it is overwritten: keys 7, 5, 3 become
  // new, 7, 5, and 3 drops out.
  for (int i = 2; i > 0; --i) {
    cache.matchKeys[i] = cache.matchKeys[i - 1];
    cache.matchAnswers[i] = cache.matchAnswers[i - 1];
  }
  cache.matchKeys[0] = fingerprint;
  cache.matchAnswers[0] = answer;
}

bool QORProfile::RecallMatch(uint32_t fingerprint, uint8_t& answer) {
  for (int i = 0; i < 3; ++i) {
    if (cache.matchKeys[i] != fingerprint) continue;
    answer = cache.matchAnswers[i];
    // Moves the hit to the front, so that RememberMatch drops the pair unused for longest: a hit
    // on 3 in 7, 5, 3 gives 3, 7, 5.
    for (int j = i; j > 0; --j) {
      cache.matchKeys[j] = cache.matchKeys[j - 1];
      cache.matchAnswers[j] = cache.matchAnswers[j - 1];
    }
    cache.matchKeys[0] = fingerprint;
    cache.matchAnswers[0] = answer;
    return true;
  }
  return false;
}

bool ProfilesEquivalent(QORProfile* a, QORProfile* b) {
  if (a == b) return true;
  return a->Header().colorSpace == b->Header().colorSpace && a->Fingerprint() == b->Fingerprint();
}
