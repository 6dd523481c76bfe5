#pragma once
// Base of engine objects that live inside broker containers (shader and bit-depth
// converter objects): allocated from the broker's memory interface and destroyed by the
// broker through the container deleter.

#include <cstddef>

class DUXObject {
 public:
  DUXObject() = default;
  virtual ~DUXObject();
  DUXObject(const DUXObject&) = delete;
  DUXObject& operator=(const DUXObject&) = delete;

  // Broker memory; std::bad_alloc when refused or when the broker is not acquired.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
};

// The deleter handed to NewFullContainer: runs the object's deleting destructor (null ignored).
// The object given to the container must therefore be the DUXObject* itself.
void DUXContainerDeleter(void* object);
