/* A Windows fbclient.dll for the tests under wine: each export takes the call with the Win32
 * __stdcall convention and hands it to the 32-bit Linux client, libfbclient.so.2, which uses
 * cdecl. On i386 both sides lay out the descriptor areas, quads, timestamps, status vectors and
 * handles alike; only the calling convention and struct tm differ. Never shipped. */

/* winegcc defines _WIN32, under which ibase.h would declare the Linux client's functions
 * __stdcall: the header must describe the library it is linked with. */
#undef _WIN32
#undef WIN32
#undef __WIN32__
#include <ibase.h>
#include <time.h>

#define BRIDGE_API __attribute__((stdcall))

#define FORWARD(ret, name, params, args) \
    ret BRIDGE_API bridge_##name params { return name args; }

FORWARD(ISC_STATUS, isc_attach_database,
        (ISC_STATUS* s, short n, const ISC_SCHAR* file, isc_db_handle* db, short dpbLength, const ISC_SCHAR* dpb),
        (s, n, file, db, dpbLength, dpb))
FORWARD(ISC_STATUS, isc_detach_database, (ISC_STATUS* s, isc_db_handle* db), (s, db))
FORWARD(ISC_STATUS, isc_drop_database, (ISC_STATUS* s, isc_db_handle* db), (s, db))
FORWARD(ISC_STATUS, isc_start_multiple, (ISC_STATUS* s, isc_tr_handle* tr, short count, void* teb),
        (s, tr, count, teb))
FORWARD(ISC_STATUS, isc_commit_transaction, (ISC_STATUS* s, isc_tr_handle* tr), (s, tr))
FORWARD(ISC_STATUS, isc_commit_retaining, (ISC_STATUS* s, isc_tr_handle* tr), (s, tr))
FORWARD(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS* s, isc_tr_handle* tr), (s, tr))
FORWARD(ISC_STATUS, isc_rollback_retaining, (ISC_STATUS* s, isc_tr_handle* tr), (s, tr))
FORWARD(ISC_STATUS, isc_dsql_allocate_statement, (ISC_STATUS* s, isc_db_handle* db, isc_stmt_handle* st),
        (s, db, st))
FORWARD(ISC_STATUS, isc_dsql_prepare,
        (ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st, unsigned short n, const ISC_SCHAR* sql,
         unsigned short dialect, XSQLDA* out),
        (s, tr, st, n, sql, dialect, out))
FORWARD(ISC_STATUS, isc_dsql_describe, (ISC_STATUS* s, isc_stmt_handle* st, unsigned short v, XSQLDA* da),
        (s, st, v, da))
FORWARD(ISC_STATUS, isc_dsql_describe_bind, (ISC_STATUS* s, isc_stmt_handle* st, unsigned short v, XSQLDA* da),
        (s, st, v, da))
FORWARD(ISC_STATUS, isc_dsql_execute,
        (ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st, unsigned short v, const XSQLDA* in),
        (s, tr, st, v, in))
FORWARD(ISC_STATUS, isc_dsql_execute2,
        (ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st, unsigned short v, const XSQLDA* in,
         const XSQLDA* out),
        (s, tr, st, v, in, out))
FORWARD(ISC_STATUS, isc_dsql_fetch, (ISC_STATUS* s, isc_stmt_handle* st, unsigned short v, const XSQLDA* out),
        (s, st, v, out))
FORWARD(ISC_STATUS, isc_dsql_free_statement, (ISC_STATUS* s, isc_stmt_handle* st, unsigned short option),
        (s, st, option))
FORWARD(ISC_STATUS, isc_dsql_execute_immediate,
        (ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* tr, unsigned short n, const ISC_SCHAR* sql,
         unsigned short dialect, const XSQLDA* in),
        (s, db, tr, n, sql, dialect, in))
FORWARD(ISC_STATUS, isc_dsql_sql_info,
        (ISC_STATUS* s, isc_stmt_handle* st, short itemsLength, const ISC_SCHAR* items, short bufferLength,
         ISC_SCHAR* buffer),
        (s, st, itemsLength, items, bufferLength, buffer))
FORWARD(ISC_STATUS, isc_open_blob2,
        (ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* tr, isc_blob_handle* blob, ISC_QUAD* id,
         ISC_USHORT bpbLength, const ISC_UCHAR* bpb),
        (s, db, tr, blob, id, bpbLength, bpb))
FORWARD(ISC_STATUS, isc_create_blob2,
        (ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* tr, isc_blob_handle* blob, ISC_QUAD* id,
         short bpbLength, const ISC_SCHAR* bpb),
        (s, db, tr, blob, id, bpbLength, bpb))
FORWARD(ISC_STATUS, isc_get_segment,
        (ISC_STATUS* s, isc_blob_handle* blob, unsigned short* got, unsigned short size, ISC_SCHAR* buffer),
        (s, blob, got, size, buffer))
FORWARD(ISC_STATUS, isc_put_segment,
        (ISC_STATUS* s, isc_blob_handle* blob, unsigned short size, const ISC_SCHAR* buffer),
        (s, blob, size, buffer))
FORWARD(ISC_STATUS, isc_close_blob, (ISC_STATUS* s, isc_blob_handle* blob), (s, blob))
FORWARD(ISC_STATUS, isc_cancel_blob, (ISC_STATUS* s, isc_blob_handle* blob), (s, blob))
FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))
FORWARD(ISC_LONG, isc_vax_integer, (const ISC_SCHAR* bytes, short length), (bytes, length))
FORWARD(ISC_LONG, fb_interpret, (ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** s),
        (buffer, size, s))
FORWARD(int, isc_get_client_major_version, (void), ())
FORWARD(int, isc_get_client_minor_version, (void), ())
FORWARD(ISC_STATUS, fb_cancel_operation, (ISC_STATUS* s, isc_db_handle* db, ISC_USHORT option), (s, db, option))

/* The Windows C runtime's struct tm is the nine ints alone (36 bytes); glibc's has two more
 * members. The client decodes into a glibc one here and only the nine go back to the caller. */
struct WindowsTm {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

static void CopyBack(const struct tm* from, void* to) {
    struct WindowsTm* w = to;
    w->tm_sec = from->tm_sec;
    w->tm_min = from->tm_min;
    w->tm_hour = from->tm_hour;
    w->tm_mday = from->tm_mday;
    w->tm_mon = from->tm_mon;
    w->tm_year = from->tm_year;
    w->tm_wday = from->tm_wday;
    w->tm_yday = from->tm_yday;
    w->tm_isdst = from->tm_isdst;
}

void BRIDGE_API bridge_isc_decode_sql_date(const ISC_DATE* date, void* out) {
    struct tm t = {0};
    isc_decode_sql_date(date, &t);
    CopyBack(&t, out);
}

void BRIDGE_API bridge_isc_decode_sql_time(const ISC_TIME* time, void* out) {
    struct tm t = {0};
    isc_decode_sql_time(time, &t);
    CopyBack(&t, out);
}

void BRIDGE_API bridge_isc_decode_timestamp(const ISC_TIMESTAMP* stamp, void* out) {
    struct tm t = {0};
    isc_decode_timestamp(stamp, &t);
    CopyBack(&t, out);
}
