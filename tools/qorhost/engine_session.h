#pragma once
// One run of the engine as a host sees it: libqor.so loaded, the engine started through the
// broker stand-in, procedures of QORInterface2 fetched by name, error codes explained.

#include <cstdint>
#include <string>

#include "engine_loader.h"
#include "qor/interface2.h"

// Procedures of QORInterface2 whose host types the public headers do not carry yet.
typedef uint32_t (*QOR_StringUTF8Proc)(QORStringRef string, char* buffer, uint32_t* outCount, uint32_t capacity);
typedef uint32_t (*QOR_StringASCIIProc2)(QORStringRef string, char* buffer, uint32_t* outCount, uint32_t capacity);

// "'bPro'" for a printable code, else its value in hex.
std::string CodeText(uint32_t code);
// What a code means ("bad profile data", ...), or "" for a code the host does not know.
const char* CodeMeaning(uint32_t code);

class EngineSession {
 public:
  EngineSession() = default;
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Loads the library and starts the engine; false with Error() set.
  bool Start(const std::string& libraryPath);
  const std::string& Error() const { return error_; }
  const std::string& LibraryPath() const { return loader_.Path(); }

  // The registered procedure, or null (and Error() naming it) when the broker has none.
  template <class Fn>
  Fn Proc(const char* method, const char* suffix = "Proc2") {
    return reinterpret_cast<Fn>(Lookup(method, suffix));
  }

  // The text of a string object (UTF-8, else ASCII); "" when neither can be read.
  std::string Text(QORStringRef string);
  // Releases a string, a profile or a transform the host holds; null is ignored.
  void Release(QORStringRef string);
  void Release(QORProfileRef profile);
  void Release(QORTransformRef transform);

 private:
  DUXProcPtr Lookup(const char* method, const char* suffix);

  EngineLoader loader_;
  bool started_ = false;
  std::string error_;
};

// A failed call: "<what> failed with 'code' (meaning)".
std::string CallFailure(const std::string& what, uint32_t code);
