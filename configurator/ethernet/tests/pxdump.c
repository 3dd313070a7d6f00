/* Dumps a Paradox table with pxlib alone, as an independent reader of the tables Topaxa writes: one line
 * with the field names and types, then one line per record with the values separated by '|'; a null
 * value is empty. Exit 2 when the file cannot be read. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s table.db\n", argv[0]);
        return 2;
    }
    PX_boot();
    pxdoc_t* doc = PX_new();
    if (!doc || PX_open_file(doc, argv[1]) != 0) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    const int fields = PX_get_num_fields(doc);
    pxfield_t* f = PX_get_fields(doc);
    for (int i = 0; i < fields; ++i)
        printf("%s%s:%d:%d", i ? "|" : "", f[i].px_fname, f[i].px_ftype, f[i].px_flen);
    printf("\n");
    char* rec = malloc((size_t)PX_get_recordsize(doc));
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        if (!PX_get_record(doc, r, rec)) return 2;
        char* p = rec;
        for (int i = 0; i < fields; ++i) {
            if (i) printf("|");
            /* A field of zero bytes only is null in the file format. */
            int null = 1;
            for (int k = 0; k < f[i].px_flen; ++k)
                null = null && p[k] == 0;
            if (null) {
                p += f[i].px_flen;
                continue;
            }
            switch (f[i].px_ftype) {
            case pxfAlpha: {
                char* s = NULL;
                if (PX_get_data_alpha(doc, p, f[i].px_flen, &s) > 0 && s) {
                    printf("%s", s);
                    doc->free(doc, s);
                }
                break;
            }
            case pxfLong: {
                long l;
                if (PX_get_data_long(doc, p, f[i].px_flen, &l) > 0) printf("%ld", l);
                break;
            }
            case pxfLogical: {
                char b;
                if (PX_get_data_byte(doc, p, f[i].px_flen, &b) > 0) printf("%s", b ? "True" : "False");
                break;
            }
            default:
                printf("?");
            }
            p += f[i].px_flen;
        }
        printf("\n");
    }
    free(rec);
    PX_close(doc);
    PX_delete(doc);
    PX_shutdown();
    return 0;
}
