// The native shared library, loaded as a host would load it: the 14 functions and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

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

TEST_F(NativeLibrary, KeepsItsInternalsToItself) {
    for (const char* internal : {"_ZN6ardune6ModuleEv", "_ZN6ardune18ScalarToPercentageEf",
                                 "_ZN6ardune13VolumeControlC2Ev"}) {
        EXPECT_EQ(dlsym(library, internal), nullptr) << internal;
    }
}

}  // namespace
