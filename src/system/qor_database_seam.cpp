// The profile database is not part of this build yet: asking for one is not implemented.
#include "system/qor_database.h"

QORDatabase* QORDatabase::Create(QORGlobals*, QORDatabaseProgress, void*) { ThrowQORError(QOR_ERR_NIMP); }

void QORDatabase::Refresh(QORDatabaseProgress, void*) { ThrowQORError(QOR_ERR_NIMP); }

QORProfile* QORDatabase::FindByDescription(QORGlobals*, QORString*) { ThrowQORError(QOR_ERR_NIMP); }
