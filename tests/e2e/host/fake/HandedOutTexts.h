// The texts that the fake hands out for the caller to free with CoTaskMemFree: the ids of GetId and
// the names in the property store's values (PropVariantClear frees them so). A spy on COM's task
// allocator sees each of them freed, so that a text that the DLL never gives back shows as a
// failed check, as a reference that it never releases does.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

// Copies `text`, with its NUL, into memory of COM's task allocator and watches it until it is
// freed; null when there is no memory.
wchar_t* HandOutText(const std::wstring& text);

// The texts handed out that are not freed yet.
std::size_t TextsNotFreed();

}  // namespace e2e
