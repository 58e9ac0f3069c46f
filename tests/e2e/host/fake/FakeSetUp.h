// What a scenario with the fake audio system needs, in the order it must be made and undone: COM
// on the host's thread, the fake installed in that apartment, and the DLL loaded. The DLL is
// initialised on the same thread, so that its CoCreateInstance finds the fake.
#pragma once

#include "../ArduneLibrary.h"
#include "../ComApartment.h"
#include "FakeAudio.h"

namespace e2e {

struct FakeSetUp {
    ComApartment com;
    FakeAudio audio;
    ArduneLibrary library;
};

}  // namespace e2e
