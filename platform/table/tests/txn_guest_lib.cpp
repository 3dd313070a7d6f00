// A library that carries its own copy of the table layer, as the CP image converter does: the import of
// TxnFixture.h under a transaction of its own, committed or rolled back. Loaded by the transaction test.
#include "TxnFixture.h"
#include "platform/table/transaction.h"

// 0 when the import ran (1: the transaction could not begin or the import failed).
extern "C" __attribute__((visibility("default"))) int guest_import(const char* dir, int commit) {
    try {
        platform::table::FolderTransaction t(dir);
        txn_fixture::importInto(dir);
        if (commit)
            t.commit();
        else
            t.rollBack();
        return 0;
    } catch (...) {
        return 1;
    }
}
