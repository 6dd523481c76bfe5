#pragma once
// The commands of qorhost; each returns the process's exit status (0 success, 1 failure,
// 2 bad command line).

#include <string>
#include <vector>

// Sample depth the engine works at during a conversion: the file's, or bytes per sample.
enum class ConvertDepth : unsigned { kFile = 0, k8 = 1, k16 = 2, kFloat = 4 };

struct ConvertRequest {
  std::string source;       // profile file or built-in code
  std::string destination;  // profile file or built-in code
  std::string input;        // PNM/PAM file
  std::string output;       // PNM/PAM file, replaced only when the conversion succeeds
  unsigned intent = 0;      // 0..4
  bool bpc = false;
  bool optimize = false;
  ConvertDepth depth = ConvertDepth::kFile;
};

int RunConvert(const ConvertRequest& request, const std::string& libraryPath);
int RunProfileInfo(const std::string& profile, const std::string& libraryPath);
// The built-in codes with their class, colour space and description.
int RunCodes(const std::string& libraryPath);
// Writes the bytes of the built-in profile of code to output ("-": standard output).
int RunExport(const std::string& code, const std::string& output, const std::string& libraryPath);
// A smooth RGB test image (gradients over the whole cube) of width x height, 8 or 16 bits.
int RunGradient(const std::string& output, unsigned width, unsigned height, unsigned bits);
