#pragma once
// The files a command reads and writes. "-" is standard input for a reader and standard
// output for a writer.

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole regular file (or standard input for "-") of at most limit bytes.
bool ReadInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error);

// Writes a command's result to path:
// - a regular file, or a missing one, is replaced by a new file written beside it and renamed
//   over it, so that a reader never sees a partial file and a failure leaves the old one; an
//   old file's mode is kept, a new one gets 0666 less the umask;
// - a symbolic link is followed and its target treated so (the link stays);
// - a device or a FIFO is written directly;
// - "-" is standard output;
// - anything else (a folder, a socket) is refused.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
