/* A stand-in for the database client, for hosts that end while the library is at work. A test
 * host loads it before the library; its soname is the client's, so the library's load of the
 * client gets this one. Every call goes on to the real client, and a call that comes in once the
 * client's end has begun (this stand-in's exit handler, which runs right before those the real
 * client registered when it was loaded) ends the process at once with status 97 and the
 * function's name on standard error. That end is drawn out, as a client closing many
 * attachments takes its time, so that such a call shows every time. x86-64 only: each export is a jump to the real function. */
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void* g_real;
static atomic_int g_ended;

static void Die(const char* why, const char* name, int status) {
    char text[160];
    const int n = snprintf(text, sizeof text, "%s: %s\n", why, name);
    if (n > 0) (void)!write(2, text, (size_t)n);
    _exit(status);
}

/* The real function for a call that arrives now. */
__attribute__((visibility("hidden"))) void* tav_client_end_enter(const char* name) {
    if (atomic_load(&g_ended)) Die("a client call after the client's end began", name, 97);
    void* f = dlsym(g_real, name);
    if (f == NULL) Die("the real client lacks", name, 98);
    return f;
}

/* Runs just before the real client's own end, which it registered as it was loaded. */
static void End(void) {
    atomic_store(&g_ended, 1);
    usleep(300 * 1000);
}

__attribute__((constructor)) static void Load(void) {
    g_real = dlopen(TAV_REAL_CLIENT, RTLD_NOW | RTLD_LOCAL);
    if (g_real == NULL) Die("cannot load", TAV_REAL_CLIENT, 96);
    atexit(End);
}

/* The arguments' registers are kept across the look-up; those on the stack are never touched. */
#define TAV_FORWARD(f)                                                                           \
    __asm__(".text\n.globl " #f "\n.type " #f ", @function\n" #f ":\n"                             \
            "push %rdi\npush %rsi\npush %rdx\npush %rcx\npush %r8\npush %r9\nsub $8, %rsp\n"      \
            "lea .Lname_" #f "(%rip), %rdi\ncall tav_client_end_enter\n"                           \
            "add $8, %rsp\npop %r9\npop %r8\npop %rcx\npop %rdx\npop %rsi\npop %rdi\njmp *%rax\n" \
            ".size " #f ", .-" #f "\n.section .rodata\n.Lname_" #f ": .asciz \"" #f "\"\n.text\n");

TAV_FORWARD(isc_attach_database)
TAV_FORWARD(isc_detach_database)
TAV_FORWARD(isc_start_multiple)
TAV_FORWARD(isc_commit_transaction)
TAV_FORWARD(isc_commit_retaining)
TAV_FORWARD(isc_rollback_transaction)
TAV_FORWARD(isc_rollback_retaining)
TAV_FORWARD(isc_dsql_allocate_statement)
TAV_FORWARD(isc_dsql_prepare)
TAV_FORWARD(isc_dsql_describe)
TAV_FORWARD(isc_dsql_describe_bind)
TAV_FORWARD(isc_dsql_execute)
TAV_FORWARD(isc_dsql_execute2)
TAV_FORWARD(isc_dsql_fetch)
TAV_FORWARD(isc_dsql_free_statement)
TAV_FORWARD(isc_dsql_execute_immediate)
TAV_FORWARD(isc_dsql_sql_info)
TAV_FORWARD(isc_open_blob2)
TAV_FORWARD(isc_create_blob2)
TAV_FORWARD(isc_get_segment)
TAV_FORWARD(isc_put_segment)
TAV_FORWARD(isc_close_blob)
TAV_FORWARD(isc_cancel_blob)
TAV_FORWARD(isc_sqlcode)
TAV_FORWARD(isc_vax_integer)
TAV_FORWARD(isc_decode_sql_date)
TAV_FORWARD(isc_decode_sql_time)
TAV_FORWARD(isc_decode_timestamp)
TAV_FORWARD(fb_interpret)
TAV_FORWARD(fb_cancel_operation)
TAV_FORWARD(isc_get_client_major_version)
TAV_FORWARD(isc_get_client_minor_version)
