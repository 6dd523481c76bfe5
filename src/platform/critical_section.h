#pragma once
// Critical sections. The engine lock is re-entrant so that an implementation may call
// another locked implementation of the same engine.

#include <mutex>

class QORCriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the life of the scope.
class QORCriticalScope {
 public:
  explicit QORCriticalScope(QORCriticalSection& section) : section_(section) { section_.Enter(); }
  ~QORCriticalScope() { section_.Leave(); }
  QORCriticalScope(const QORCriticalScope&) = delete;
  QORCriticalScope& operator=(const QORCriticalScope&) = delete;

 private:
  QORCriticalSection& section_;
};
