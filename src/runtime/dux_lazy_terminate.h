#pragma once
// Terminate hooks: static objects told about acquisition, release and process detach.

#include <cstdint>

namespace DUX_T_MT {

class LazyTerminate;

struct LazyTerminateList {
  LazyTerminate* first = nullptr;
  uint64_t count = 0;
};

// Constant-initialised: hooks may be constructed by any translation unit's static init.
extern constinit LazyTerminateList gLazyTerminateList;

// Pushed at the head of the list by the constructor, unlinked by the destructor, so the
// list runs in reverse order of construction.
class LazyTerminate {
 public:
  LazyTerminate() noexcept;
  virtual ~LazyTerminate();
  LazyTerminate(const LazyTerminate&) = delete;
  LazyTerminate& operator=(const LazyTerminate&) = delete;

  // Called at each acquisition; false refuses it.
  virtual bool OnAcquire() { return true; }
  // Called at release (and when a later hook refuses acquisition): give host objects back.
  virtual void OnTerminate() {}
  // Called at process detach: forget host objects without calling the host.
  virtual void OnDetach() {}

  LazyTerminate* Next() const noexcept { return next_; }

 private:
  LazyTerminate* next_ = nullptr;
  LazyTerminate* previous_ = nullptr;
  LazyTerminateList* owner_ = nullptr;
};

}  // namespace DUX_T_MT
