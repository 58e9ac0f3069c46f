/*
 * Pairs the volume exports with the platform calls that they are measured against, and chooses the
 * world for each pair. A case is used by building the world that WorldOf gives for it, running its
 * prepare step and then calling either side. The prepare step may write to the one shared
 * simulation, so it belongs after the world is built and before the first measured call. Both
 * sides of a row ask for the same thing, so the difference between them is what the library adds.
 */
#include "support/ExportCases.h"

#include "Ardune.h"
#include "controller/VolumeControl.h"
#include "platform/sim/Simulation.h"

namespace ardune::bench {

namespace {

// A function that does nothing rather than a null pointer, so that prepare can be called for every
// case without a check.
void LeaveAsItIs() {}

// Both calls then find the level at the end they step towards, so neither notifies anybody.
void AtTheTop() {
    // Without this the first steps up would move the level and the later ones would not, and the
    // iterations would not all measure the same work.
    sim::Simulation::Instance().SetEndpoint(kFirstDevice, 1.0f, FALSE);
}

void AtTheBottom() {
    sim::Simulation::Instance().SetEndpoint(kFirstDevice, 0.0f, FALSE);
}

}  // namespace

const std::vector<ExportCase>& ExportCases() {
    // Built once, on the first call, so references to the cases stay valid afterwards. The lambdas
    // capture nothing, which lets them convert to the plain function pointers of ExportCase. A row
    // that ends at its prepare step gets Measured::Output; the others must name their endpoint, or
    // the direct call would go to the output's control.
    static const std::vector<ExportCase> cases = {
        {"GetMute",
         [] {
             int mute = 0;
             // The two sides report success differently: an export returns nonzero, a platform
             // call an HRESULT, where S_OK is 0.
             return Ardune_GetMute(&mute);
         },
         [](IAudioEndpointVolume& control) {
             BOOL mute = FALSE;
             return control.GetMute(&mute);
         },
         LeaveAsItIs},
        // Setting the state already in force: the platform tells nobody.
        {"SetMute", [] { return Ardune_SetMute(0); },
         [](IAudioEndpointVolume& control) { return control.SetMute(FALSE, nullptr); },
         LeaveAsItIs},
        {"GetVolumeLevel",
         [] {
             unsigned int level = 0;
             return Ardune_GetVolumeLevel(&level);
         },
         [](IAudioEndpointVolume& control) {
             float scalar = 0.0f;
             // The scalar is left as read, from 0.0 to 1.0: turning it into a level from 0 to 100
             // counts as the library's work.
             return control.GetMasterVolumeLevelScalar(&scalar);
         },
         LeaveAsItIs},
        // Every call notifies the library's volume callback, with nobody registered, both ways.
        {"SetVolumeLevel", [] { return Ardune_SetVolumeLevel(50); },
         [](IAudioEndpointVolume& control) {
             // Level 50 of 100 is the scalar 0.5, so both sides set the same volume.
             return control.SetMasterVolumeLevelScalar(0.5f, &VolumeEventContext);
         },
         LeaveAsItIs},
        {"VolumeLevelStepUp", [] { return Ardune_VolumeLevelStepUp(); },
         [](IAudioEndpointVolume& control) { return control.VolumeStepUp(nullptr); }, AtTheTop},
        {"VolumeLevelStepDown", [] { return Ardune_VolumeLevelStepDown(); },
         [](IAudioEndpointVolume& control) { return control.VolumeStepDown(nullptr); },
         AtTheBottom},
        // The microphone's four: the same platform calls on the second controller's control.
        {"GetMicrophoneMute",
         [] {
             int mute = 0;
             return Ardune_GetMicrophoneMute(&mute);
         },
         [](IAudioEndpointVolume& control) {
             BOOL mute = FALSE;
             return control.GetMute(&mute);
         },
         LeaveAsItIs, Measured::Microphone},
        {"SetMicrophoneMute", [] { return Ardune_SetMicrophoneMute(0); },
         [](IAudioEndpointVolume& control) { return control.SetMute(FALSE, nullptr); }, LeaveAsItIs,
         Measured::Microphone},
        {"GetMicrophoneVolumeLevel",
         [] {
             unsigned int level = 0;
             return Ardune_GetMicrophoneVolumeLevel(&level);
         },
         [](IAudioEndpointVolume& control) {
             float scalar = 0.0f;
             return control.GetMasterVolumeLevelScalar(&scalar);
         },
         LeaveAsItIs, Measured::Microphone},
        {"SetMicrophoneVolumeLevel", [] { return Ardune_SetMicrophoneVolumeLevel(50); },
         [](IAudioEndpointVolume& control) {
             return control.SetMasterVolumeLevelScalar(0.5f, &VolumeEventContext);
         },
         LeaveAsItIs, Measured::Microphone},
        // A device by its id, held among others: the same platform calls on its control.
        {"GetDeviceMute",
         [] {
             int mute = 0;
             // The export gets the id on every call, while the direct side starts from a control
             // already at hand: the cost of getting from the id to the device is part of the
             // difference.
             return Ardune_GetDeviceMute(kHeldDevice, &mute);
         },
         [](IAudioEndpointVolume& control) {
             BOOL mute = FALSE;
             return control.GetMute(&mute);
         },
         LeaveAsItIs, Measured::DeviceById},
        {"SetDeviceMute", [] { return Ardune_SetDeviceMute(kHeldDevice, 0); },
         [](IAudioEndpointVolume& control) { return control.SetMute(FALSE, nullptr); }, LeaveAsItIs,
         Measured::DeviceById},
        {"GetDeviceVolumeLevel",
         [] {
             unsigned int level = 0;
             return Ardune_GetDeviceVolumeLevel(kHeldDevice, &level);
         },
         [](IAudioEndpointVolume& control) {
             float scalar = 0.0f;
             return control.GetMasterVolumeLevelScalar(&scalar);
         },
         LeaveAsItIs, Measured::DeviceById},
        {"SetDeviceVolumeLevel", [] { return Ardune_SetDeviceVolumeLevel(kHeldDevice, 50); },
         [](IAudioEndpointVolume& control) {
             return control.SetMasterVolumeLevelScalar(0.5f, &VolumeEventContext);
         },
         LeaveAsItIs, Measured::DeviceById},
    };
    return cases;
}

WorldOptions WorldOf(const ExportCase& exported) {
    // These cases need the device kHeldDevice to be there, so they take their options whole from
    // DeviceByIdWorld.
    if (exported.measured == Measured::DeviceById) {
        return DeviceByIdWorld();
    }
    // The output's and the microphone's cases differ from the default world only in the endpoint
    // measured.
    WorldOptions options;
    options.measured = exported.measured;
    return options;
}

}  // namespace ardune::bench
