#pragma once
// The procedure table "QORShaderInterface", registered at start-up.

// Publishes the table; false at the first refused triple.
bool RegisterShaderInterface();
