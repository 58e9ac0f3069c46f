// The native shared library, loaded as a host would load it: its functions and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kExports[] = {
    "Ardune_DeInit",
    "Ardune_DeviceChanged",
    "Ardune_GetMute",
    "Ardune_GetVolumeLevel",
    "Ardune_Init",
    "Ardune_InitEx",
    "Ardune_OnDefaultDeviceChanged",
    "Ardune_OnDeviceRemoved",
    "Ardune_Register",
    "Ardune_SetMute",
    "Ardune_SetVolumeLevel",
    "Ardune_Unregister",
    "Ardune_VolumeLevelStepDown",
    "Ardune_VolumeLevelStepUp",
};

// The nine added after them.
const char* const kLaterExports[] = {
    "Ardune_GetDeviceName",        "Ardune_GetLastResult",
    "Ardune_GetMicrophoneMute",    "Ardune_GetMicrophoneVolumeLevel",
    "Ardune_GetVersion",           "Ardune_RegisterMicrophone",
    "Ardune_SetMicrophoneMute",    "Ardune_SetMicrophoneVolumeLevel",
    "Ardune_UnregisterMicrophone",
};

// The functions of every device by its id.
const char* const kDeviceExports[] = {
    "Ardune_GetDefaultDeviceId",
    "Ardune_GetDeviceMute",
    "Ardune_GetDeviceNameById",
    "Ardune_GetDeviceVolumeLevel",
    "Ardune_ListDevices",
    "Ardune_RegisterDevice",
    "Ardune_RegisterDeviceChanges",
    "Ardune_SetDeviceMute",
    "Ardune_SetDeviceVolumeLevel",
    "Ardune_UnregisterDevice",
    "Ardune_UnregisterDeviceChanges",
};

// The functions of every application.
const char* const kApplicationExports[] = {
    "Ardune_GetApplicationMute",        "Ardune_GetApplicationName",
    "Ardune_GetApplicationVolumeLevel", "Ardune_ListApplications",
    "Ardune_RegisterApplications",      "Ardune_SetApplicationMute",
    "Ardune_SetApplicationVolumeLevel", "Ardune_UnregisterApplications",
};

class NativeLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        library = dlopen(ARDUNE_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library != nullptr) {
            dlclose(library);
        }
    }
    void* library = nullptr;
};

TEST_F(NativeLibrary, ExportsTheFourteenFunctionsByName) {
    for (const char* name : kExports) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    using DeviceChanged = int (*)();
    const auto deviceChanged =
        reinterpret_cast<DeviceChanged>(dlsym(library, "Ardune_DeviceChanged"));
    ASSERT_NE(deviceChanged, nullptr);
    EXPECT_EQ(deviceChanged(), 1);
}

// The library's dynamic symbol table, as the toolchain's nm lists it: defined symbols only.
std::vector<std::string> DefinedDynamicSymbols(const char* library) {
    const std::string command = std::string("nm -D --defined-only '") + library + "'";
    std::vector<std::string> symbols;
    FILE* listing = popen(command.c_str(), "r");
    if (listing == nullptr) {
        return symbols;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) {
            symbols.push_back(name);
        }
    }
    pclose(listing);
    return symbols;
}

TEST_F(NativeLibrary, ExportsNothingElseOfItsOwn) {
    // Instantiations of the standard library's templates may stand in the table as weak symbols;
    // nothing of the library's own namespace may, and no plain name but the 42.
    // A function, method, vtable or type name of the library's namespace.
    const std::regex ownNamespace("^_Z(T[VIS])?NK?6ardune");
    std::set<std::string> plainNames;
    const std::vector<std::string> symbols = DefinedDynamicSymbols(ARDUNE_NATIVE_LIBRARY);
    ASSERT_FALSE(symbols.empty()) << "nm listed nothing";
    for (const std::string& symbol : symbols) {
        EXPECT_FALSE(std::regex_search(symbol, ownNamespace)) << symbol;
        if (symbol.rfind("_Z", 0) != 0) {
            plainNames.insert(symbol);
        }
    }
    std::set<std::string> exported(std::begin(kExports), std::end(kExports));
    exported.insert(std::begin(kLaterExports), std::end(kLaterExports));
    exported.insert(std::begin(kDeviceExports), std::end(kDeviceExports));
    exported.insert(std::begin(kApplicationExports), std::end(kApplicationExports));
    EXPECT_EQ(plainNames, exported);
}

}  // namespace
