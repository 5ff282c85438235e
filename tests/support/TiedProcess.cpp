#include "tests/support/TiedProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

void TiedProcess::setupChildProcess()
{
    // A test that ended between the fork and this call would not stop the program: it goes at once.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1)
        _exit(127);
}
