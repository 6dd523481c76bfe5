#pragma once
// The writers of restricted profiles (for version 2 and JPEG 2000 readers): the header they
// share, matrix/TRC and gray TRC profiles, and the descriptive tags every one of them ends
// with, including 'TS01', the identifier of the profile the derivations started from.

#include <cstdint>

#include "profile/curve_record.h"
#include "profile/profile_header.h"

class CProfileBuilder;
class QORProfile;
struct MatrixTRCParams;

// The source's header with the version at most 2.4, the given class, the ID and reserved
// bytes cleared.
ProfileHeaderRecord RestrictedHeader(QORProfile* source, uint32_t deviceClass);

// 'desc' (prefixed "Modified "), 'cprt' (suffixed " - Modified by QOR"), the source's
// descriptive and colorimetric tags, 'TS01'; then the profile. 'bDes' for a source without a
// usable description.
QORProfile* CopyDescriptiveTags(CProfileBuilder& builder, QORProfile* source);

QORProfile* BuildMatrixTRCProfile(QORProfile* source, const MatrixTRCParams& params, uint32_t deviceClass);
// The gray curve: count 1 is a gamma of entry / 256.
QORProfile* BuildGrayTRCProfile(QORProfile* source, const CurveRecord& gray, uint32_t deviceClass);
