// table_txn_import FOLDER [rollback]: the import of TxnFixture.h into the tables of FOLDER under one
// transaction, committed at its end as the converter and the configurator import, or rolled back as a
// refused confirmation is. The kill test runs it under strace.
#include "TxnFixture.h"
#include "platform/table/transaction.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const bool rollBack = argc == 3 && std::string(argv[2]) == "rollback";
    if (argc != 2 && !rollBack) {
        std::fprintf(stderr, "usage: table_txn_import FOLDER [rollback]\n");
        return 2;
    }
    try {
        platform::table::FolderTransaction t(argv[1]);
        txn_fixture::importInto(argv[1]);
        if (rollBack)
            t.rollBack();
        else
            t.commit();
    } catch (const platform::table::TableError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
