#include "Expectations.h"

#include "Check.h"

namespace e2e {

void CheckLevel(ArduneLibrary& library, unsigned expected, const std::string& when) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel " + when);
    CheckEqual(level, expected, "the level " + when);
}

void CheckMute(ArduneLibrary& library, int expected, const std::string& when) {
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetMute(&mute), 1, "GetMute " + when);
    CheckEqual(mute, expected, "the mute state " + when);
}

void CheckVolumeExportsRefused(ArduneLibrary& library, const std::string& when) {
    unsigned level = kUnwritten;
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetVolumeLevel(&level), 0, "GetVolumeLevel " + when);
    CheckEqual(level, kUnwritten, "GetVolumeLevel leaves the place unwritten " + when);
    CheckEqual(library.GetMute(&mute), 0, "GetMute " + when);
    CheckEqual(mute, static_cast<int>(kUnwritten), "GetMute leaves the place unwritten " + when);
    CheckEqual(library.SetVolumeLevel(50), 0, "SetVolumeLevel " + when);
    CheckEqual(library.SetMute(1), 0, "SetMute " + when);
    CheckEqual(library.VolumeLevelStepUp(), 0, "VolumeLevelStepUp " + when);
    CheckEqual(library.VolumeLevelStepDown(), 0, "VolumeLevelStepDown " + when);
}

}  // namespace e2e
