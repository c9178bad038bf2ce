/*
 * Lowers the calling thread's nice value to 10 once per thread on Linux; on other platforms the
 * call does nothing.
 */
#include "session/threadpriority.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace veltrane {

void lowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    static thread_local bool lowered = false;
    if (!lowered) {
        // The thread id from gettid makes setpriority act on this thread alone. The flag is set
        // even when the call fails, so a failed call is not repeated.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        lowered = true;
    }
#endif
}

} // namespace veltrane
