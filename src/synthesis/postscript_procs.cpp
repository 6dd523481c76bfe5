#include "synthesis/postscript_procs.h"

#include <cstring>

#include "runtime/qor_string.h"
#include "synthesis/crd_writer.h"
#include "synthesis/csa_profile.h"
#include "synthesis/csa_writer.h"
#include "transform/engine/output_buffer.h"
#include "synthesis/make_profile_procedure.h"

uint32_t MakeCalCSA(QORGlobals* engine, QORProfileRef* outProfile, const CSARecord* record, uint32_t intent,
                    QORStringRef description) {
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QORString* d = description != nullptr ? ValidateObjectAs<QORString>(description, engine) : nullptr;
    if (record == nullptr) ThrowQORError(QOR_ERR_PARM);
    CSARecord copy;
    std::memcpy(&copy, record, sizeof copy);
    QOREngineLock hold(engine);
    return BuildProfileFromCSA(engine, copy, intent == 4 ? 1 : intent, d);
  });
}

namespace {

template <class Write>
uint32_t ExtractText(QORGlobals* engine, QORProfileRef profileRef, uint32_t intent, char* buffer, uint32_t* outLength,
                     uint32_t capacity, Write&& write) noexcept {
  return Procedure([&] {
    ValidateGlobals(engine);
    QORProfile* profile = ValidateObjectAs<QORProfile>(profileRef, engine);
    QOREngineLock hold(engine);
    QOROutputBuffer out(buffer, buffer != nullptr ? capacity : 0);
    write(profile, intent, out);
    if (outLength != nullptr) *outLength = out.length;
  });
}

}  // namespace

uint32_t ExtractCSA(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity) {
  return ExtractText(engine, profile, intent, buffer, outLength, capacity, &WriteCSAPostScript);
}

uint32_t ExtractCRD(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity) {
  return ExtractText(engine, profile, intent, buffer, outLength, capacity, &WriteCRDPostScript);
}
