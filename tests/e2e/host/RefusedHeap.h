// A heap that says no to the DLL: the DLL's imports of the C run time's malloc, calloc and realloc
// and of HeapAlloc and HeapReAlloc are pointed at functions of the host's, which refuse as many
// allocations as they are told to and pass every other one on. Everything in the DLL that takes
// memory goes through those imports: the library's own objects, the statically linked C++ run
// time (the exception machinery, its emergency memory and its thread-local variables included)
// and the DLL's own threads services. The host's allocations, the fake audio system's and Wine's
// own are not touched.
#pragma once

#include <windows.h>

#include <vector>

namespace e2e {

class RefusedHeap {
  public:
    // Refusing nothing until Refuse is called. One at a time in a process: the imports that it
    // passes allocations on through are its own.
    explicit RefusedHeap(HMODULE dll);
    // Puts the DLL's imports back; the DLL must still be loaded.
    ~RefusedHeap();
    RefusedHeap(const RefusedHeap&) = delete;
    RefusedHeap& operator=(const RefusedHeap&) = delete;

    // Whether malloc and HeapAlloc were both found among the DLL's imports and redirected.
    bool Installed() const;

    static constexpr long kEvery = -1;
    // From now on, refuses the next `count` allocations on any thread (every one with kEvery),
    // and lets later ones through.
    void Refuse(long count);
    // Memory is back: every allocation goes through.
    void Stop();
    // How many allocations were refused since Refuse was last called.
    long Refused() const;

  private:
    struct Patched {
        void** slot;
        void* original;
    };
    static void Write(void** slot, void* value);

    std::vector<Patched> patched;
    bool mallocFound = false;
    bool heapAllocFound = false;
};

}  // namespace e2e
