#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/display_profiles.h"

namespace platform {

namespace {

// The few Xlib entry points used, with Xlib's own types reduced to what crosses the calls.
using XDisplay = void;
using XAtom = unsigned long;
using XWindow = unsigned long;

struct XLib {
  XDisplay* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(XDisplay*) = nullptr;
  int (*defaultScreen)(XDisplay*) = nullptr;
  XWindow (*rootWindow)(XDisplay*, int) = nullptr;
  XAtom (*internAtom)(XDisplay*, const char*, int) = nullptr;
  int (*getWindowProperty)(XDisplay*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  bool loaded = false;
};

template <class F>
bool Bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

// Loaded once and kept: Xlib registers process-wide state that outlives a dlclose.
const XLib& LoadXLib() {
  static XLib lib;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return;
    XLib l;
    l.loaded = Bind(h, "XOpenDisplay", l.openDisplay) && Bind(h, "XCloseDisplay", l.closeDisplay) &&
               Bind(h, "XDefaultScreen", l.defaultScreen) &&
               Bind(h, "XRootWindow", l.rootWindow) && Bind(h, "XInternAtom", l.internAtom) &&
               Bind(h, "XGetWindowProperty", l.getWindowProperty) && Bind(h, "XFree", l.free);
    if (l.loaded)
      lib = l;
    else
      dlclose(h);
  });
  return lib;
}

// A profile larger than this in a window property is not taken.
constexpr unsigned long kMaxPropertyBytes = 64ul << 20;
constexpr int kSuccess = 0;
constexpr XAtom kAnyPropertyType = 0;

class Connection {
 public:
  Connection(const XLib& lib, const char* name) : lib_(lib), display_(lib.openDisplay(name)) {}
  ~Connection() {
    if (display_ != nullptr) lib_.closeDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  XDisplay* Get() const { return display_; }

 private:
  const XLib& lib_;
  XDisplay* display_;
};

// The bytes of an 8-bit property; false when it is missing, of another format or too large.
bool ReadProperty(const XLib& lib, XDisplay* d, XWindow window, const char* name, std::vector<uint8_t>* out) {
  const XAtom atom = lib.internAtom(d, name, 1);
  if (atom == 0) return false;
  XAtom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // First the size, then the whole value in one request.
  if (lib.getWindowProperty(d, window, atom, 0, 0, 0, kAnyPropertyType, &type, &format, &items, &after, &data) !=
      kSuccess)
    return false;
  if (data != nullptr) lib.free(data);
  data = nullptr;
  if (type == 0 || format != 8 || after == 0 || after > kMaxPropertyBytes) return false;
  const long words = long((after + 3) / 4);
  if (lib.getWindowProperty(d, window, atom, 0, words, 0, kAnyPropertyType, &type, &format, &items, &after, &data) !=
      kSuccess)
    return false;
  const bool ok = data != nullptr && format == 8 && after == 0 && items != 0;
  if (ok) out->assign(data, data + items);
  if (data != nullptr) lib.free(data);
  return ok;
}

}  // namespace

DisplayLookup GetX11DisplayProfile(const char* device, DisplayProfile* out) {
  const XLib& lib = LoadXLib();
  if (!lib.loaded) return device != nullptr ? DisplayLookup::kNoSuchDisplay : DisplayLookup::kNone;
  Connection c(lib, device);
  if (c.Get() == nullptr) return device != nullptr ? DisplayLookup::kNoSuchDisplay : DisplayLookup::kNone;
  const int screen = lib.defaultScreen(c.Get());
  // Separate X screens each carry _ICC_PROFILE on their own root; one screen spanning several
  // monitors carries _ICC_PROFILE_<n> on the first root.
  std::vector<uint8_t> bytes;
  bool found = ReadProperty(lib, c.Get(), lib.rootWindow(c.Get(), screen), "_ICC_PROFILE", &bytes);
  if (!found && screen > 0) {
    char name[32];
    std::snprintf(name, sizeof name, "_ICC_PROFILE_%d", screen);
    found = ReadProperty(lib, c.Get(), lib.rootWindow(c.Get(), 0), name, &bytes);
  }
  if (!found) return DisplayLookup::kNone;
  out->bytes = std::move(bytes);
  out->path.clear();
  return DisplayLookup::kFound;
}

}  // namespace platform
