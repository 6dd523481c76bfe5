#pragma once
// The application procedures of the procedure table: engine first, then the host's
// arguments; 0 or a four-character code. Only RegisterApplication clears its out on failure;
// the others leave their outs as they were.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t RegisterApplication(QORGlobals* engine, QORApplicationRef* outApplication, const char* name, uint32_t central);
uint32_t ApplicationCount(QORGlobals* engine, QORApplicationRef application, uint32_t* outCount);
uint32_t GetApplications(QORGlobals* engine, QORApplicationRef application, QORApplicationList* outList);
uint32_t GetCentralConfigState(QORGlobals* engine, QORApplicationRef application, uint32_t* outState);
uint32_t GetColorWorkflow(QORGlobals* engine, QORApplicationRef application, char* path, uint32_t* outValue1,
                          uint32_t* outValue2, uint32_t* outChanged);
uint32_t GetColorWorkflowU(QORGlobals* engine, QORApplicationRef application, QORStringRef* outPath, uint32_t* outValue1,
                           uint32_t* outValue2, uint32_t* outChanged);
// A null path is the empty path; a null path with both values 0 is 'parm'.
uint32_t SetColorWorkflow(QORGlobals* engine, QORApplicationRef application, const char* path, uint32_t value1,
                          uint32_t value2);
uint32_t SetColorWorkflowU(QORGlobals* engine, QORApplicationRef application, QORStringRef path, uint32_t value1, uint32_t value2);
