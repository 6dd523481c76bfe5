/* Engine option codes and the option list a host hands to calls that take one. */
#ifndef QOR_OPTIONS_H
#define QOR_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "qor/fourcc.h"

#include "qor/static_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_OPT_LANG 0x6C616E67u /* 'lang' language of localized texts, two lower-case letters */
#define QOR_OPT_CTRY 0x63747279u /* 'ctry' country of localized texts, two upper-case letters */
#define QOR_OPT_KPTC 0x6B707463u /* 'kptc' black-point compensation */
#define QOR_OPT_KPRS 0x6B707273u /* 'kprs' */
#define QOR_OPT_PPOK 0x70706F6Bu /* 'ppok' */
#define QOR_OPT_PALL 0x70616C6Cu /* 'pall' */
#define QOR_OPT_GR2K 0x6772326Bu /* 'gr2k' */
#define QOR_OPT_OVRN 0x6F76726Eu /* 'ovrn' */
#define QOR_OPT_FPPF 0x66707066u /* 'fppf' */
#define QOR_OPT_RNDR 0x726E6472u /* 'rndr' */
#define QOR_OPT_DTH8 0x64746838u /* 'dth8' dithering */
#define QOR_OPT_RSTD 0x52737444u /* 'RstD' repeatable dither */
#define QOR_OPT_RLE 0x524C4520u  /* 'RLE ' */
#define QOR_OPT_OPTL 0x6F70744Cu /* 'optL' optimization level, 0 or 100 */
#define QOR_OPT_CMS 0x434D5320u  /* 'CMS ' engine kind */
#define QOR_OPT_CMM 0x434D4D20u  /* 'CMM ' CMM within the engine kind */
#define QOR_OPT_SETE 0x53657445u /* 'SetE' results follow the engine choice */
#define QOR_OPT_LCL 0x4C434C20u  /* 'LCL ' purge-cache budget in bytes */
#define QOR_OPT_STFC 0x53744643u /* 'StFC' stored for the host */
#define QOR_OPT_MINV 0x6D696E56u /* 'minV' lowest profile major version in the database */
#define QOR_OPT_MAXV 0x6D617856u /* 'maxV' highest profile major version in the database */
#define QOR_OPT_IMPP 0x696D7070u /* 'impp' profile list filter */
#define QOR_OPT_VMON 0x764D6F6Eu /* 'vMon' monitor profiles must pass the monitor test */
#define QOR_OPT_XCMM 0x78434D4Du /* 'xCMM' Windows ICM accepts 9- to 15-channel spaces */
#define QOR_OPT_GHQO 0x6768716Fu /* 'ghqo' shader description flag */
#define QOR_OPT_GFTF 0x67667466u /* 'gftf' shader description flag */
#define QOR_OPT_LPO 0x6C706F20u  /* 'lpo ' LUT parser option, 0 or 100 */
#define QOR_OPT_LTO 0x6C746F20u  /* 'lto ' LUT parser option, 0 or 100 */
#define QOR_OPT_ALEV 0x614C6576u /* 'aLev' accepted and ignored */
#define QOR_OPT_POPT 0x704F7074u /* 'pOpt' write-only: copies the kernel table again */

/* Engine kinds of the option 'CMS '. */
#define QOR_CMS_BUILTIN 0u
#define QOR_CMS_ICM 0x69636D32u    /* 'icm2' a Windows ICM CMM */
#define QOR_CMS_DIRECT 0x64636D6Du /* 'dcmm' the direct external CMM */

typedef struct QOROptionEntry {
  uint32_t code;
  uint32_t value;
} QOROptionEntry;

/* {count, count entries}: 4 + 8 x count bytes. Codes the engine does not know are skipped. */
typedef struct QOROptionList {
  uint32_t count;
  QOROptionEntry entries[];
} QOROptionList;

#define QOR_OPTION_LIST_SIZE(count) (4u + 8u * (uint64_t)(count))

QOR_STATIC_ASSERT(sizeof(QOROptionEntry) == 8, "QOROptionEntry size");
QOR_STATIC_ASSERT(offsetof(QOROptionEntry, value) == 4, "QOROptionEntry.value");
QOR_STATIC_ASSERT(offsetof(QOROptionList, entries) == 4, "QOROptionList.entries");

#ifdef __cplusplus
}
#endif

#endif
