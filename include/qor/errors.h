/* Error codes returned by the engine's procedures (0 is success). */
#ifndef QOR_ERRORS_H
#define QOR_ERRORS_H

#include "qor/fourcc.h"

#define QOR_OK 0u
#define QOR_ERR_GEN 0x67656E20u  /* 'gen ' general failure or foreign object */
#define QOR_ERR_PARM 0x7061726Du /* 'parm' bad argument */
#define QOR_ERR_MEMF 0x6D656D46u /* 'memF' memory refused */
#define QOR_ERR_STKF 0x73746B46u /* 'stkF' stack room exhausted */
#define QOR_ERR_SCRF 0x73637246u /* 'scrF' scratch callback failure */
#define QOR_ERR_VER 0x76657220u  /* 'ver ' unsupported callbacks version */
#define QOR_ERR_NIMP 0x6E496D70u /* 'nImp' not implemented */
#define QOR_ERR_UOPT 0x754F7074u /* 'uOpt' option code not recognised */
#define QOR_ERR_USPC 0x75537063u /* 'uSpc' unsupported colour space */
#define QOR_ERR_UPAC 0x75506163u /* 'uPac' unsupported packing */
#define QOR_ERR_ALIG 0x616C6967u /* 'alig' misaligned plane */
#define QOR_ERR_UPRO 0x7550726Fu /* 'uPro' unsupported profile */
#define QOR_ERR_BPRO 0x6250726Fu /* 'bPro' bad profile data */
#define QOR_ERR_BDES 0x62446573u /* 'bDes' unusable description */
#define QOR_ERR_MISP 0x6D697350u /* 'misP' missing profile */
#define QOR_ERR_UPRC 0x75507243u /* 'uPrC' no profile for a profile code */
#define QOR_ERR_FNF 0x666E6620u  /* 'fnf ' file not found */
#define QOR_ERR_IO 0x696F2020u   /* 'io  ' input or output failed */
#define QOR_ERR_EOF 0x656F6620u  /* 'eof ' short read or write */
#define QOR_ERR_FLCK 0x666C636Bu /* 'flck' file not replaceable */
#define QOR_ERR_STRO 0x7374724Fu /* 'strO' output buffer too small */
#define QOR_ERR_ABRT 0x61627274u /* 'abrt' aborted by a progress callback */
#define QOR_ERR_BCAT 0x62436174u /* 'bCat' cannot concatenate */
#define QOR_ERR_BMRG 0x624D7267u /* 'bMrg' cannot merge */
#define QOR_ERR_UQRY 0x75517279u /* 'uQry' query selector not recognised */
#define QOR_ERR_UCMS 0x75434D53u /* 'uCMS' engine kind not available */
#define QOR_ERR_CMME 0x636D6D45u /* 'cmmE' direct external CMM failed */
#define QOR_ERR_ICME 0x69636D45u /* 'icmE' colour system failure */
#define QOR_ERR_ICFG 0x69436667u /* 'iCfg' unreadable application cache */
#define QOR_ERR_ISET 0x69536574u /* 'iSet' not a settings file of that kind */
#define QOR_ERR_VSET 0x76536574u /* 'vSet' unsupported settings version */
#define QOR_ERR_MKEY 0x6D4B6579u /* 'mKey' settings key missing */
#define QOR_ERR_NOA 0x6E6F4120u  /* 'noA ' no ASCII text */
#define QOR_ERR_NOL 0x6E6F4C20u  /* 'noL ' no localized text */
#define QOR_ERR_NOU 0x6E6F5520u  /* 'noU ' no Unicode text */

#endif
