// What the hosts need of Wine's own audio system beside the DLL: the render devices it lists, its
// default, and the registry value through which the user picks another default in Wine.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The calling thread must have initialised COM.
std::vector<std::wstring> ActiveRenderDeviceIds();
std::wstring DefaultRenderDeviceId();

// Makes `deviceId` Wine's default output; Wine's notification thread then reports the change to
// every registered client. Clearing the value goes back to Wine's own choice.
bool SetWineDefaultOutput(const std::wstring& deviceId);
void ClearWineDefaultOutput();

// A render device other than the default, or empty when there is none.
std::wstring AnotherRenderDevice();

std::string Narrow(const std::wstring& text);

}  // namespace e2e
