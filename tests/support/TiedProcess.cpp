/*
 * Has the kernel signal a forked child once its parent thread ends.
 */
#include "tests/support/TiedProcess.h"

#include <sys/prctl.h>

bool TiedProcess::tieToParent(pid_t parent, int signal)
{
    // The parent is checked after prctl, since one that ended earlier triggers no signal.
    return prctl(PR_SET_PDEATHSIG, signal) == 0 && getppid() == parent;
}

void TiedProcess::setupChildProcess()
{
    if (!tieToParent(m_parent))
        _exit(127);
}
