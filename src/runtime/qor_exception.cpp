/*
 * Turns an error code into the exception that recovery code catches.
 */
#include "runtime/qor_exception.h"

void ThrowQORError(uint32_t code) { throw QORException(code); }
