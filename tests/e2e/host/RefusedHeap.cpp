/*
 * Walks a loaded module's import table and swaps its allocation entries for hooks that consult one
 * shared countdown before they pass a call on. The constructor does the swapping and remembers
 * what each slot held; the destructor ends any refusal and writes those values back. In between,
 * Refuse, Stop and Refused touch only two atomics, so a refusal can start or end while other
 * threads are allocating.
 */
#include "RefusedHeap.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace e2e {

namespace {

// The allocations that the current refusal still has to refuse (kEvery: all of them), and how
// many it has refused. Shared by every thread, since the DLL allocates on the platform's threads
// and the pool's as well as the caller's.
std::atomic<long> toRefuse{0};
std::atomic<long> refused{0};

// Claims one refusal for the calling thread. With toRefuse at 2, two calls take it to 1 and then
// 0, and a third passes. A failed exchange reloads left, so two threads cannot both take the last
// one; kEvery is never counted down.
bool RefuseThisOne() {
    long left = toRefuse.load();
    while (left != 0) {
        if (left == RefusedHeap::kEvery || toRefuse.compare_exchange_weak(left, left - 1)) {
            ++refused;
            return true;
        }
    }
    return false;
}

// The DLL's own imports, saved when they are redirected; the hooks pass on through them.
using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using HeapAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
// Each stays null until the constructor finds its import, and is set before the slot leads to the
// hook, so a hook never calls through null.
Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;
HeapAllocFunction realHeapAlloc = nullptr;
HeapReAllocFunction realHeapReAlloc = nullptr;

void* __cdecl RefusingMalloc(std::size_t size) {
    return RefuseThisOne() ? nullptr : realMalloc(size);
}

void* __cdecl RefusingCalloc(std::size_t count, std::size_t size) {
    return RefuseThisOne() ? nullptr : realCalloc(count, size);
}

// A refused realloc leaves the block where it was, as a failed one does.
void* __cdecl RefusingRealloc(void* block, std::size_t size) {
    return RefuseThisOne() ? nullptr : realRealloc(block, size);
}

LPVOID WINAPI RefusingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    return RefuseThisOne() ? nullptr : realHeapAlloc(heap, flags, size);
}

LPVOID WINAPI RefusingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    return RefuseThisOne() ? nullptr : realHeapReAlloc(heap, flags, block, size);
}

template <typename Function>
void* AsPointer(Function function) {
    return reinterpret_cast<void*>(function);
}

// One import that is redirected: which DLL and name, where the original goes, and the hook.
struct Hook {
    const char* dll;
    const char* name;
    void** original;
    void* hook;
};

// DLL names are compared without regard to case, function names exactly; null means the import is
// left alone.
const Hook* HookFor(const char* dll, const char* name) {
    static const Hook hooks[] = {
        {"msvcrt.dll", "malloc", reinterpret_cast<void**>(&realMalloc), AsPointer(&RefusingMalloc)},
        {"msvcrt.dll", "calloc", reinterpret_cast<void**>(&realCalloc), AsPointer(&RefusingCalloc)},
        {"msvcrt.dll", "realloc", reinterpret_cast<void**>(&realRealloc),
         AsPointer(&RefusingRealloc)},
        {"kernel32.dll", "HeapAlloc", reinterpret_cast<void**>(&realHeapAlloc),
         AsPointer(&RefusingHeapAlloc)},
        {"kernel32.dll", "HeapReAlloc", reinterpret_cast<void**>(&realHeapReAlloc),
         AsPointer(&RefusingHeapReAlloc)},
    };
    for (const Hook& hook : hooks) {
        if (_stricmp(hook.dll, dll) == 0 && std::strcmp(hook.name, name) == 0) {
            return &hook;
        }
    }
    return nullptr;
}

template <typename T>
T* At(HMODULE module, DWORD offset) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

}  // namespace

RefusedHeap::RefusedHeap(HMODULE dll) {
    // With no module nothing is patched, and Installed answers false.
    if (dll == nullptr) {
        return;
    }
    const auto* dos = At<const IMAGE_DOS_HEADER>(dll, 0);
    const auto* headers = At<const IMAGE_NT_HEADERS>(dll, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const auto* entry = At<const IMAGE_IMPORT_DESCRIPTOR>(dll, imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        const char* const dllName = At<const char>(dll, entry->Name);
        const auto* names = At<const IMAGE_THUNK_DATA>(dll, entry->OriginalFirstThunk);
        auto* slots = At<IMAGE_THUNK_DATA>(dll, entry->FirstThunk);
        // The two tables run in parallel: the loader has overwritten the slots with addresses, so
        // the names must come from OriginalFirstThunk. Both pointers have to advance together,
        // also past skipped entries.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to look up.
            if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG) != 0) {
                continue;
            }
            const auto* byName =
                At<const IMAGE_IMPORT_BY_NAME>(dll, static_cast<DWORD>(names->u1.AddressOfData));
            const Hook* hook = HookFor(dllName, reinterpret_cast<const char*>(byName->Name));
            if (hook == nullptr) {
                continue;
            }
            auto** slot = reinterpret_cast<void**>(&slots->u1.Function);
            *hook->original = *slot;
            // Kept per slot for the destructor, apart from the pointer that the hook calls
            // through.
            patched.push_back({slot, *slot});
            Write(slot, hook->hook);
            mallocFound = mallocFound || hook->original == reinterpret_cast<void**>(&realMalloc);
            heapAllocFound =
                heapAllocFound || hook->original == reinterpret_cast<void**>(&realHeapAlloc);
        }
    }
}

RefusedHeap::~RefusedHeap() {
    // Comes first so that calls still arriving through a hook during the restoring are passed on.
    Stop();
    for (const Patched& each : patched) {
        Write(each.slot, each.original);
    }
}

bool RefusedHeap::Installed() const {
    return mallocFound && heapAllocFound;
}

void RefusedHeap::Refuse(long count) {
    // Zeroed before the new count is set; the other order could wipe out a refusal already made.
    refused.store(0);
    toRefuse.store(count);
}

void RefusedHeap::Stop() {
    // Leaves the refused count alone, so it can still be read afterwards.
    toRefuse.store(0);
}

long RefusedHeap::Refused() const {
    return refused.load();
}

void RefusedHeap::Write(void** slot, void* value) {
    DWORD before = 0;
    // The page holding the import table may be read-only, where a plain write would fault.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &before);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, before, &before);
}

}  // namespace e2e
