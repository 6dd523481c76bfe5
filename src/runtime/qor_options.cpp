/*
 * Reads and writes the option block by four-character code, with one lookup for the on/off options
 * and a switch for the rest. Set checks a value and runs its side effect before it stores
 * anything, so a failure leaves the field as it was. SetList feeds its entries through Set one by
 * one.
 */
#include "runtime/qor_options.h"

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

namespace {

// Tests the low two bytes as characters: 0x656E is 'e' then 'n' and passes for 'a' to 'z', while
// 0x454E ('EN') does not.
bool IsLetterPair(uint32_t value, char first, char last) {
  const uint32_t high = (value >> 8) & 0xFF;
  const uint32_t low = value & 0xFF;
  return high >= static_cast<uint32_t>(first) && high <= static_cast<uint32_t>(last) &&
         low >= static_cast<uint32_t>(first) && low <= static_cast<uint32_t>(last);
}

// Get and Set share this mapping, so an on/off code added here works in both; null sends the
// caller on to its own switch.
uint8_t* BoolField(QOROptions& o, uint32_t code) {
  switch (code) {
    case QOR_OPT_KPTC: return &o.kptc;
    case QOR_OPT_KPRS: return &o.flags.kprs;
    case QOR_OPT_PPOK: return &o.flags.ppok;
    case QOR_OPT_PALL: return &o.flags.pall;
    case QOR_OPT_GR2K: return &o.flags.gr2k;
    case QOR_OPT_OVRN: return &o.flags.ovrn;
    case QOR_OPT_FPPF: return &o.flags.fppf;
    case QOR_OPT_RNDR: return &o.flags.rndr;
    case QOR_OPT_DTH8: return &o.dth8;
    case QOR_OPT_RSTD: return &o.rstd;
    case QOR_OPT_RLE: return &o.flags.rle;
    case QOR_OPT_SETE: return &o.setE;
    case QOR_OPT_IMPP: return &o.impp;
    case QOR_OPT_VMON: return &o.vMon;
    case QOR_OPT_XCMM: return &o.xCMM;
    case QOR_OPT_GHQO: return &o.ghqo;
    case QOR_OPT_GFTF: return &o.gftf;
    default: return nullptr;
  }
}

const QOROptionEffects& Effects(QORGlobals* engine) {
  if (engine->OptionEffects() == nullptr) ThrowQORError(QOR_ERR_NIMP);
  return *engine->OptionEffects();
}

uint32_t ZeroOrHundred(uint32_t value) {
  if (value != 0 && value != 100) ThrowQORError(QOR_ERR_PARM);
  return value;
}

}  // namespace

uint32_t QOROptions::Get(uint32_t code) const {
  // The cast only lets a const block use the shared lookup; the field is read, not written.
  if (const uint8_t* flag = BoolField(const_cast<QOROptions&>(*this), code)) return *flag;
  switch (code) {
    case QOR_OPT_LANG: return lang;
    case QOR_OPT_CTRY: return ctry;
    case QOR_OPT_OPTL: return optL;
    case QOR_OPT_CMS: return cms;
    case QOR_OPT_CMM: return cmm;
    case QOR_OPT_LCL: return lcl;
    case QOR_OPT_STFC: return stfc;
    case QOR_OPT_MINV: return minV;
    case QOR_OPT_MAXV: return maxV;
    case QOR_OPT_LPO: return lpo;
    case QOR_OPT_LTO: return lto;
    default: ThrowQORError(QOR_ERR_UOPT);
  }
}

void QOROptions::Set(QORGlobals* engine, uint32_t code, uint32_t value) {
  // Nonzero values are stored as 1, so setting 5 reads back as 1.
  if (uint8_t* flag = BoolField(*this, code)) {
    *flag = value != 0;
    return;
  }
  switch (code) {
    case QOR_OPT_LANG:
      if (!IsLetterPair(value, 'a', 'z')) ThrowQORError(QOR_ERR_PARM);
      lang = static_cast<uint16_t>(value);
      return;
    case QOR_OPT_CTRY:
      if (!IsLetterPair(value, 'A', 'Z')) ThrowQORError(QOR_ERR_PARM);
      ctry = static_cast<uint16_t>(value);
      return;
    case QOR_OPT_OPTL: optL = ZeroOrHundred(value); return;
    case QOR_OPT_LPO: lpo = ZeroOrHundred(value); return;
    case QOR_OPT_LTO: lto = ZeroOrHundred(value); return;
    case QOR_OPT_CMS:
      // Runs before the store: when it raises, cms keeps the old kind.
      Effects(engine).chooseEngineKind(engine, value);
      cms = value;
      return;
    case QOR_OPT_CMM: cmm = value; return;
    case QOR_OPT_LCL: lcl = value; return;
    case QOR_OPT_STFC: stfc = value; return;
    case QOR_OPT_MINV:
    case QOR_OPT_MAXV: {
      if (value < 2 || value > 255) ThrowQORError(QOR_ERR_PARM);
      uint8_t& field = code == QOR_OPT_MINV ? minV : maxV;
      // The database only holds profiles within the versions; a new range builds it again.
      if (field != value) {
        // Not under a build that a host callback reached this from.
        if (engine->DatabaseBusy()) ThrowQORError(QOR_ERR_GEN);
        // Comes after the busy check and before the store, so a refused change keeps both the old
        // database and the old bound.
        engine->DeleteDatabase();
      }
      field = static_cast<uint8_t>(value);
      return;
    }
    case QOR_OPT_POPT: Effects(engine).recopyKernels(engine); return;
    // Accepted without effect; Get still refuses the code.
    case QOR_OPT_ALEV: return;
    default: ThrowQORError(QOR_ERR_UOPT);
  }
}

void QOROptions::SetList(QORGlobals* engine, const QOROptionList* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    try {
      Set(engine, list->entries[i].code, list->entries[i].value);
    } catch (const QORException& e) {
      // Entries already applied stay applied: if a language is set and a following 'minV' of 1
      // raises 'parm', the new language remains.
      if (e.Code() != QOR_ERR_UOPT) throw;
    }
  }
}
