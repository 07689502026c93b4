#pragma once
// Letting go of the GIL and taking it back, safely while the interpreter finalises.
#include <Python.h>

#include <unistd.h>

namespace tagscope::python {

inline bool Finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// The GIL let go by this thread, for Relock to take back.
struct Unlocked {
    PyThreadState* State;
    // Let go while the interpreter finalised: only the thread that finalises holds the GIL then.
    bool Finalizer;
};

inline Unlocked Unlock() {
    const bool finalizer = Finalizing();
    return {PyEval_SaveThread(), finalizer};
}

// Taking the GIL back is where Python up to 3.13 ends any other thread once the interpreter
// finalises (a daemon thread, say, inside a scan at exit): with pthread_exit, whose unwinding
// aborts the process when it meets a destructor, as that of a GIL guard. So the GIL is taken
// back by this plain call, and such a thread never comes back instead (as Python's own threads
// do from 3.14 on): it calls Strand, to let go of what it runs, and waits for the process to end,
// touching nothing of Python. Should finalising begin just while it waits for the GIL, Python
// ends it through the frames above, which is harmless but from a destructor (of a scan that
// such a thread frees at that very moment).
template <class OnStrand>
void Relock(const Unlocked& U, OnStrand&& Strand) {
    if (!U.Finalizer && Finalizing()) {
        Strand();
        for (;;) pause();
    }
    PyEval_RestoreThread(U.State);
}

inline void Relock(const Unlocked& U) {
    Relock(U, [] {});
}

}  // namespace tagscope::python
