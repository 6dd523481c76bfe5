#pragma once
// The channel counts of the n-colour packings ('5clr'..'Fclr', '5CLR'..'FCLR'): m(n) for
// n = 5..15, so that each kernel family defines its members in one line.

#define QOR_FOR_EACH_COLOR_COUNT(m) m(5) m(6) m(7) m(8) m(9) m(10) m(11) m(12) m(13) m(14) m(15)
