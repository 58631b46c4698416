// Preloaded into a command under test: ends the process with SIGKILL at the K-th flush or
// rename it makes (PAJAK_KILL_AT=K), before that call does anything, as a crash would end it
// there. What was written before stays in the page cache.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

long calls = 0, killAt = -1;

void step()
{
    if (killAt < 0) {
        const char* at = getenv("PAJAK_KILL_AT");
        killAt = at ? std::atol(at) : 0;
    }
    if (killAt > 0 && ++calls == killAt) std::raise(SIGKILL);
}

} // namespace

#define PASS_ON(ret, name, params, args)                                                                                                   \
    extern "C" __attribute__((visibility("default"))) ret name params                                                                      \
    {                                                                                                                                      \
        static ret(*real) params;                                                                                                          \
        if (!real) real = reinterpret_cast<ret(*) params>(dlsym(RTLD_NEXT, #name));                                                        \
        step();                                                                                                                            \
        return real args;                                                                                                                  \
    }

PASS_ON(int, fsync, (int fd), (fd))
PASS_ON(int, fdatasync, (int fd), (fd))
PASS_ON(int, rename, (const char* from, const char* to), (from, to))
PASS_ON(int, renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to))
PASS_ON(int, renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned int flags), (fromDir, from, toDir, to, flags))
