// table_txn_import FOLDER: the import of TxnFixture.h into the tables of FOLDER under one transaction,
// committed at its end, as the converter and the configurator import. The kill test runs it under strace.
#include "TxnFixture.h"
#include "platform/table/transaction.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: table_txn_import FOLDER\n");
        return 2;
    }
    try {
        platform::table::FolderTransaction t(argv[1]);
        txn_fixture::importInto(argv[1]);
        t.commit();
    } catch (const platform::table::TableError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
