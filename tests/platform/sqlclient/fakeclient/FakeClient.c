/* A client library of names only, for the resolution of the client's function table. Nothing
   but isc_interprete is ever called: the others exist so that the table finds them. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define NAME(f) EXPORT void f(void) {}

NAME(isc_attach_database) NAME(isc_detach_database) NAME(isc_start_multiple)
NAME(isc_commit_transaction) NAME(isc_commit_retaining) NAME(isc_rollback_transaction)
NAME(isc_rollback_retaining)
NAME(isc_dsql_allocate_statement) NAME(isc_dsql_describe) NAME(isc_dsql_describe_bind)
NAME(isc_dsql_execute) NAME(isc_dsql_execute2) NAME(isc_dsql_fetch) NAME(isc_dsql_free_statement)
NAME(isc_dsql_execute_immediate) NAME(isc_dsql_sql_info) NAME(isc_open_blob2) NAME(isc_create_blob2)
NAME(isc_get_segment) NAME(isc_put_segment) NAME(isc_close_blob) NAME(isc_cancel_blob) NAME(isc_sqlcode)
NAME(isc_vax_integer) NAME(isc_decode_sql_date) NAME(isc_decode_sql_time) NAME(isc_decode_timestamp)

#ifndef TAV_FAKE_WITHOUT_PREPARE
NAME(isc_dsql_prepare)
#endif

#ifdef TAV_FAKE_WITH_INTERPRETE
/* As InterBase's client does it: one message per call for the clump the pointer is at, the
   pointer moved past it, 0 at the end of the vector. The buffer has no size: the API promises
   at least 512 bytes, which the texts here stay far below. */
EXPORT long isc_interprete(char* buffer, intptr_t** status) {
    const intptr_t* v = *status;
    if (v[0] == 0) return 0;
    snprintf(buffer, 512, "fake message %ld", (long)v[1]);
    *status += 2;
    return (long)strlen(buffer);
}

/* A version that a Firebird client would read as 2.5 or later: without fb_interpret it is not
   taken for one. */
EXPORT int isc_get_client_major_version(void) { return 7; }
EXPORT int isc_get_client_minor_version(void) { return 0; }
#endif
