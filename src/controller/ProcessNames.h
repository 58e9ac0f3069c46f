// What the library reads of the processes that play sound: the file name of a process's
// executable, and the list of application ids that a host asks for.
#pragma once

#include <cstddef>

#include "platform/Platform.h"

namespace ardune {

// Writes the file name of the process's executable, without its folder, with its NUL, into
// `room` (of roomSize characters): 1, or 0 with the reason (Windows' own, or
// ARDUNE_E_BUFFER_TOO_SMALL when the name and its NUL do not fit in `capacity`).
int ReadProcessName(DWORD processId, UINT capacity, wchar_t* room, std::size_t roomSize);

// Process ids in the order they were appended: in room of the list's own while they fit, as the
// applications of a machine do, else on the library's heap.
class ProcessIdList {
  public:
    ProcessIdList() = default;
    ~ProcessIdList();
    ProcessIdList(const ProcessIdList&) = delete;
    ProcessIdList& operator=(const ProcessIdList&) = delete;

    // Appends an id; without memory for it the list is no longer complete.
    void Append(DWORD id) noexcept;
    bool Complete() const noexcept { return complete; }
    const unsigned int* Ids() const noexcept { return ids; }
    std::size_t Count() const noexcept { return count; }

  private:
    static constexpr std::size_t kOwnRoom = 256;
    unsigned int ownRoom[kOwnRoom];
    unsigned int* ids = ownRoom;
    std::size_t count = 0;
    std::size_t capacity = kOwnRoom;
    bool complete = true;
};

}  // namespace ardune
