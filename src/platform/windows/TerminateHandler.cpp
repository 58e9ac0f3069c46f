// The C++ run time's default terminate handler, replaced for the DLL.
//
// The run time's own prints the type of the exception that ended the program, demangled, to the
// standard error stream. Linked in statically, that brings the whole name demangler and a printf
// implementation with it, a third of the DLL. The library lets no exception reach terminate
// (every export and every callback catches what it calls), and a host that loaded the DLL has
// usually no standard error stream to read, so ending the process is all that is left to do.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
