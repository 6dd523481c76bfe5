#pragma once
// The database of installed profiles, owned by the engine.

#include "runtime/qor_globals.h"
#include "runtime/qor_root.h"

class QORProfile;
class QORString;

// Progress callback of a database build: handed through unchanged.
using QORDatabaseProgress = void*;

class QORDatabase : public QORRoot {
 public:
  // Computes the scan signature and builds the entries; a failed build destroys the half-made
  // database and passes the failure on.
  static QORDatabase* Create(QORGlobals* engine, QORDatabaseProgress progress, void* progressData);
  // Rebuilds the entries only when the file count or the signature changed.
  void Refresh(QORDatabaseProgress progress, void* progressData);
  // The first installed profile (duplicates left out) whose description is the string's,
  // with one reference; null when none is.
  QORProfile* FindByDescription(QORGlobals* engine, QORString* description);

 protected:
  explicit QORDatabase(QORGlobals* engine) : QORRoot(engine) {}
};

// The engine's database, made on first use (no progress callback).
QORDatabase* Database(QORGlobals* engine);
// Makes the database, or refreshes the one there; a failed refresh deletes it and passes the
// failure on.
void RebuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* progressData);
