/* Layout checks of shared records, in C11 and C++ alike. */
#ifndef QOR_STATIC_ASSERT_H
#define QOR_STATIC_ASSERT_H

#ifdef __cplusplus
#define QOR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QOR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif
