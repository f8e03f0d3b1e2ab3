// What a user's own program does for the same first step as a command word, with the
// client library alone (plain C calls): attaches the data folder's company list
// in-process, reads the companies of a range, detaches.
//
//   word_start_reference DATABASE FROM TO
//
// Prints the number of companies read; exits 1 with the engine's message on a failure.
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int failed(const ISC_STATUS* status) {
    char text[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(text, sizeof text, &p)) fprintf(stderr, "%s\n", text);
    return 1;
}

void add(char** p, char tag, const char* text) {
    const size_t n = strlen(text);
    *(*p)++ = tag;
    *(*p)++ = static_cast<char>(n);
    memcpy(*p, text, n);
    *p += n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: word_start_reference DATABASE FROM TO\n", stderr);
        return 2;
    }
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle st = 0;
    char dpb[256];
    char* p = dpb;
    *p++ = isc_dpb_version1;
    add(&p, isc_dpb_user_name, getenv("ISC_USER") ? getenv("ISC_USER") : "SYSDBA");
    add(&p, isc_dpb_config, "Providers=Engine12");
    add(&p, isc_dpb_lc_ctype, "WIN1250");
    if (isc_attach_database(status, 0, argv[1], &db, static_cast<short>(p - dpb), dpb)) return failed(status);
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) return failed(status);
    char sql[200];
    snprintf(sql, sizeof sql, "SELECT SIFRA FROM ZAVIZ WHERE SIFRA>=%d AND SIFRA<=%d ORDER BY SIFRA", atoi(argv[2]),
             atoi(argv[3]));
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    if (isc_dsql_allocate_statement(status, &db, &st) || isc_dsql_prepare(status, &tr, &st, 0, sql, 3, out))
        return failed(status);
    ISC_LONG sifra = 0;
    short null_flag = 0;
    out->sqlvar[0].sqltype = SQL_LONG + 1;
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&sifra);
    out->sqlvar[0].sqlind = &null_flag;
    if (isc_dsql_execute(status, &tr, &st, 1, nullptr)) return failed(status);
    long rows = 0;
    ISC_STATUS fetched;
    while ((fetched = isc_dsql_fetch(status, &st, 1, out)) == 0) ++rows;
    if (fetched != 100) return failed(status);
    if (isc_dsql_free_statement(status, &st, DSQL_drop) || isc_commit_transaction(status, &tr) ||
        isc_detach_database(status, &db))
        return failed(status);
    std::free(out);
    printf("%ld\n", rows);
    return 0;
}
