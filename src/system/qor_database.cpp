#include "system/qor_database.h"

QORDatabase* Database(QORGlobals* engine) {
  QORRoot*& slot = engine->DatabaseSlot();
  if (slot == nullptr) slot = QORDatabase::Create(engine, nullptr, nullptr);
  return static_cast<QORDatabase*>(slot);
}

void RebuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* progressData) {
  QORRoot*& slot = engine->DatabaseSlot();
  if (slot == nullptr) {
    slot = QORDatabase::Create(engine, progress, progressData);
    return;
  }
  try {
    static_cast<QORDatabase*>(slot)->Refresh(progress, progressData);
  } catch (...) {
    engine->DeleteDatabase();
    throw;
  }
}
