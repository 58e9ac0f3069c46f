/*
 * Reads the file name of a process's executable, and grows a list of process ids. ReadProcessName
 * opens the process, asks for its full path and copies what follows the last separator; its
 * failures go through Failed. ProcessIdList moves from its own room to heap memory when full, and
 * a failed allocation shows only in its complete flag.
 */
#include "controller/ProcessNames.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "errors/LastResult.h"
#include "platform/Heap.h"

namespace ardune {

namespace {

// Room for the paths that Windows gives without the long-path prefix.
constexpr DWORD kPathRoom = 1024;

// A process handle, closed with its holder.
class ProcessHandle {
  public:
    explicit ProcessHandle(DWORD processId)
        : handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {}
    ~ProcessHandle() {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE Get() const { return handle; }

  private:
    const HANDLE handle;
};

// Must run straight after the failing call, before another one changes the thread's error. A zero
// error would convert to S_OK, so E_FAIL stands in.
HRESULT LastError() {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

int ReadProcessName(DWORD processId, UINT capacity, wchar_t* room, std::size_t roomSize) {
    const ProcessHandle process(processId);
    if (process.Get() == nullptr) {
        return Failed(LastError());
    }
    wchar_t path[kPathRoom];
    DWORD length = kPathRoom;
    if (QueryFullProcessImageNameW(process.Get(), 0, path, &length) == FALSE) {
        return Failed(LastError());
    }
    const wchar_t* name = path;
    for (DWORD index = 0; index < length; ++index) {
        if (path[index] == L'\\' || path[index] == L'/') {
            name = path + index + 1;
        }
    }
    const std::size_t size = static_cast<std::size_t>(path + length - name);
    // The size leaves out the NUL, so an equal size is already too big: "app.exe" has 7 characters
    // and needs room for 8.
    if (size >= capacity || size >= roomSize) {
        return Failed(kBufferTooSmall);
    }
    std::copy(name, name + size, room);
    room[size] = L'\0';
    return Succeeded();
}

ProcessIdList::~ProcessIdList() {
    if (ids != ownRoom) {
        platform::FreeObjectMemory(ids);
    }
}

void ProcessIdList::Append(DWORD id) noexcept {
    // After one failed growth later ids are dropped too, so the list stays an unbroken beginning
    // of what was appended.
    if (!complete) {
        return;
    }
    if (count == capacity) {
        const std::size_t grown = capacity * 2;
        void* const memory = platform::AllocateObjectMemory(grown * sizeof(unsigned int),
                                                            platform::ObjectKind::DeviceList);
        if (memory == nullptr) {
            complete = false;
            return;
        }
        auto* const larger = static_cast<unsigned int*>(memory);
        std::memcpy(larger, ids, count * sizeof(unsigned int));
        // The first growth, from 256 to 512, leaves ownRoom, which is part of the object and must
        // not be freed.
        if (ids != ownRoom) {
            platform::FreeObjectMemory(ids);
        }
        ids = larger;
        capacity = grown;
    }
    ids[count++] = static_cast<unsigned int>(id);
}

}  // namespace ardune
