// Built into every program of the sanitizer builds: runtime defaults the address sanitizer reads
// at start-up, before the environment's options (which still override them one by one).
//
// intercept_tls_get_addr=0: the runtime's __tls_get_addr hook (gcc up to 13, clang up to 16)
// takes a thread's dynamic TLS block for an old-glibc block with a size header whenever its
// address ends in 0x010 within its page, and records the two words before it as the block's
// range. The client library and the embedded engine are loaded with dlopen and use dynamic TLS
// in every thread they start, and their first block in a new thread often lands on such an
// address; the leak check then scans the garbage range of that thread and dies with "Tracer
// caught signal 11" after every test has passed. Without the hook the leak check no longer
// takes dynamic TLS blocks as roots: only the dlopened libraries use them, and their allocations
// are suppressed anyway; this program's own thread-locals are static TLS, still scanned.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
