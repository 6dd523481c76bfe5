#include "synthesis/postscript_procs.h"

#include <cstring>

#include "runtime/qor_string.h"
#include "synthesis/csa_profile.h"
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
