#pragma once
// Memory that an object holds reserved with the host (the reserve-memory callback), and the
// scope that reserves an amount around work and settles it against what the work committed.

#include <cstdint>

class QORGlobals;

class QORMemoryTracker {
 public:
  explicit QORMemoryTracker(QORGlobals* engine) noexcept : engine_(engine) {}
  // Gives every reserved byte back.
  ~QORMemoryTracker();
  QORMemoryTracker(const QORMemoryTracker&) = delete;
  QORMemoryTracker& operator=(const QORMemoryTracker&) = delete;

  void Release(uint32_t bytes) noexcept;
  uint32_t Reserved() const noexcept { return reserved_; }
  QORGlobals* Engine() const noexcept { return engine_; }

 private:
  friend class QORMemoryReservation;
  QORGlobals* engine_;
  uint32_t reserved_ = 0;
};

class QORMemoryReservation {
 public:
  // 'memF' when the host refuses the bytes; granted when it has no callback.
  QORMemoryReservation(QORMemoryTracker& tracker, uint32_t bytes);
  ~QORMemoryReservation();
  QORMemoryReservation(const QORMemoryReservation&) = delete;
  QORMemoryReservation& operator=(const QORMemoryReservation&) = delete;

 private:
  QORMemoryTracker& tracker_;
  uint32_t bytes_;
  uint64_t baseline_;
};
