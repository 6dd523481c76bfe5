#pragma once
// The procedure table "QORBitDepthConverterInterface", registered at start-up.

// Publishes the table; false at the first refused triple.
bool RegisterBitDepthConverterInterface();
