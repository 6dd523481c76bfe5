/*
 * Declares the calls through which a host makes transforms, runs pixels through them and asks
 * about them. Calls that produce a transform write it through outTransform, and that result then
 * serves as the untyped transform argument of the load, apply, combine, optimize and query calls.
 * Loading and unloading are separate calls around the applying ones. The return value reports only
 * success or failure; results travel through the pointers.
 */
#pragma once
// Transform procedures of QORInterface2: each checks its pointers, validates the engine and
// its objects, works under the engine lock and returns 0 or the failure's code. The apply
// procedures leave the lock while pixels are worked on. Object handles are QORPooled
// addresses.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// destination may be null. The low three bits of intentWord are the source intent; with 0x8000
// set, bits 8 to 10 are the destination's. An intent of 4 takes the one in the profile header.
uint32_t MakeColorTransform(QORGlobals* engine, QORTransformRef* outTransform, void* source, void* destination,
                            uint32_t intentWord, const QOROptionList* options);
// Here both profiles are required, and intent is a single value for both, with 4 again meaning the
// source header's.
uint32_t MakeGamutTest(QORGlobals* engine, QORTransformRef* outTransform, void* source, void* destination, uint32_t intent,
                       const QOROptionList* options);
uint32_t LoadTransform(QORGlobals* engine, void* transform);
uint32_t UnloadTransform(QORGlobals* engine, void* transform);
// One of the two outputs may be null, not both; the same holds for TransformComponents.
uint32_t TransformColorSpaces(QORGlobals* engine, void* transform, uint32_t* outSource, uint32_t* outDestination);
uint32_t TransformComponents(QORGlobals* engine, void* transform, uint32_t* outSource, uint32_t* outDestination);
// source may be null only when sourcePacking is QORPacking_null.
uint32_t ApplyTransform(QORGlobals* engine, void* transform, const void* source, void* destination, uint32_t count,
                        uint32_t sourcePacking, uint32_t destinationPacking, const QOROptionList* options);
uint32_t ApplyGeneral(QORGlobals* engine, void* transform, const BufferDescriptor* source,
                      const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
                      const QOROptionList* options);
uint32_t ConcatTransforms(QORGlobals* engine, QORTransformRef* outTransform, void* first, void* second);
uint32_t MergeTransforms(QORGlobals* engine, QORTransformRef* outTransform, void* colorTransform, void* mixer,
                         int32_t sameSource);
// The result can be the very transform passed in, with one more reference, when it cannot be
// optimized; it has to be released either way.
uint32_t OptimizeTransform(QORGlobals* engine, QORTransformRef* outTransform, void* transform, const QOROptionList* options);
uint32_t QueryTransform(QORGlobals* engine, void* transform, uint32_t selector, uint32_t* outValue);

// The special transforms; two carry a prefix because their makers share the method's name.
uint32_t HostMakeCompressXYZ(QORGlobals* engine, QORTransformRef* outTransform, double factor);
uint32_t MakeExtractChannel(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t channel);
uint32_t MakeSubsetChannels(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t mask);
uint32_t MakeSpotMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORColorXYZ* color, double opacity,
                          void* profile);
uint32_t MakeAlphaMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORColorXYZ* color, double opacity);
uint32_t MakeCheckerMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, uint32_t squareSize, const QORColorXYZ* color1,
                             const QORColorXYZ* color2);
uint32_t MakeTintMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORTintEntry* table, double opacity);
uint32_t MakeNOPTransform(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space);
uint32_t MakeNullWhiteXYZ(QORGlobals* engine, QORTransformRef* outTransform);
// The maker behind the unprefixed name refuses a zero count and null data with QOR_ERR_PARM, and
// converts the entries while the table is being made.
uint32_t HostMakeTableTransform(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t count,
                                uint32_t dataPacking, const void* data, int32_t interpolate);
uint32_t MakeHDRTransform(QORGlobals* engine, QORTransformRef* outTransform, void* profile, void* destination,
                          uint32_t intent, const QORHDRParameters* parameters, const QOROptionList* options);
