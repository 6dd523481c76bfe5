#pragma once
// The device link of a csp table: an 'mpet' D2B0 tag of a curve set (per channel a segmented
// curve over the pre-LUT's input range whose samples are the resampled pre-LUT, composed with
// the table for a 1D table) and, for a 3D table, a float CLUT.

class CProfileTag;
class QORLUTParser;
class QORProfile;

// 'parm' for a parser that is no csp parser or a grid of 256 points or more.
QORProfile* BuildCspDeviceLink(QORLUTParser& parser, CProfileTag& description);
