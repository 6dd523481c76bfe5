#pragma once
// The procedure table "QORInterface2": 152 (method, procedure name, procedure) triples in
// registration order.

#include <cstdint>

#include "runtime/dux_client.h"

inline constexpr uint32_t kQORInterface2Count = 152;

// The triples, in the order they are offered to the broker.
const DUXProcTriple* QORInterface2Table() noexcept;

// Publishes the table; false at the first refused triple.
bool RegisterQORInterface2();
