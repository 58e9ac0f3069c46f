/*
 * Wires the fake devices, their volume controls and the enumerator to one report thread, and puts
 * a class factory into COM so that creating a device enumerator reaches them. Each CreateInstance
 * yields a further reference to the same enumerator, so a scenario and the DLL act on the same
 * objects. The destructor first ends the reports, then revokes the factory, then looks for
 * breaches. CheckEverythingGivenBack belongs after the DLL's teardown, as it demands that no
 * reference or registration is left.
 */
#include "FakeAudio.h"

#include <mmdeviceapi.h>

#include <string>

#include "../Check.h"
#include "CallbackRules.h"
#include "HandedOutTexts.h"

namespace e2e {

// Hands out the enumerator; it is the only object that CoCreateInstance can ask it for.
class FakeClassFactory : public CountedObject<IClassFactory> {
  public:
    explicit FakeClassFactory(FakeEnumerator& handedOut)
        : CountedObject<IClassFactory>("class factory"), enumerator(handedOut) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        // QueryInterface adds the reference that the caller will own; on an interface it does not
        // know, the result stays null.
        return enumerator.QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  private:
    // Borrowed without a reference: FakeAudio declares the enumerator before the factory, so the
    // factory is destroyed first.
    FakeEnumerator& enumerator;
};

// Members are built in the order of their declaration, not of this list: the report thread comes
// first because the others are handed a reference to it, and each volume control precedes its
// device.
FakeAudio::FakeAudio()
    : reports(std::make_unique<ReportThread>()),
      firstVolume("volume control of the first device", *reports),
      secondVolume("volume control of the second device", *reports),
      firstMicrophoneVolume("volume control of the first microphone", *reports),
      secondMicrophoneVolume("volume control of the second microphone", *reports),
      first(L"{fake}.first", eRender, kFirstName, firstVolume, *reports),
      second(L"{fake}.second", eRender, kSecondName, secondVolume, *reports),
      thirdVolume("volume control of the third device", *reports),
      third(L"{fake}.third", eRender, kThirdName, thirdVolume, *reports),
      fourthVolume("volume control of the fourth device", *reports),
      fourth(L"{fake}.fourth", eRender, kFourthName, fourthVolume, *reports),
      firstMicrophone(L"{fake}.first-microphone", eCapture, kFirstMicrophoneName,
                      firstMicrophoneVolume, *reports),
      secondMicrophone(L"{fake}.second-microphone", eCapture, kSecondMicrophoneName,
                       secondMicrophoneVolume, *reports),
      enumerator({&first, &second, &third, &fourth, &firstMicrophone, &secondMicrophone}, {&fourth},
                 *reports),
      factory(std::make_unique<FakeClassFactory>(enumerator)) {
    // REGCLS_MULTIPLEUSE lets one registration serve any number of CoCreateInstance calls; a
    // single-use one would be gone after the first.
    const HRESULT result =
        CoRegisterClassObject(__uuidof(MMDeviceEnumerator), factory.get(), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &registration);
    Check(SUCCEEDED(result), "CoRegisterClassObject of the fake device enumerator");
}

FakeAudio::~FakeAudio() {
    // Reset by hand, since as the first member it would otherwise be destroyed last, after the
    // objects that its queued reports still point to.
    reports.reset();
    if (registration != 0) {
        // COM lets go of the factory here, while it still exists; the member itself is destroyed
        // only after this body.
        CoRevokeClassObject(registration);
    }
    // Comes last because the reports delivered above can still record breaches.
    CheckNoBreaches();
}

void FakeAudio::CheckNoBreaches() {
    // Taking the breaches empties the list, so a breach fails the scenario once even though the
    // destructor checks again.
    for (const std::string& breach : TakeBreaches()) {
        Check(false, "the platform's rule broken: " + breach);
    }
}

void FakeAudio::CheckEverythingGivenBack() {
    // A report still running could have the DLL take or release references while they are being
    // counted.
    WaitForReports();
    CheckEqual(firstVolume.CallbackCount(), 0u, "volume callbacks left on the first device");
    CheckEqual(secondVolume.CallbackCount(), 0u, "volume callbacks left on the second device");
    CheckEqual(thirdVolume.CallbackCount(), 0u, "volume callbacks left on the third device");
    CheckEqual(fourthVolume.CallbackCount(), 0u, "volume callbacks left on the fourth device");
    CheckEqual(enumerator.ClientCount(), 0u, "notification clients left registered");
    const auto checkGivenBack = [](long outside, const std::string& name) {
        CheckEqual(outside, 0, "references still held on the " + name);
    };
    CheckEqual(firstMicrophoneVolume.CallbackCount(), 0u,
               "volume callbacks left on the first microphone");
    CheckEqual(secondMicrophoneVolume.CallbackCount(), 0u,
               "volume callbacks left on the second microphone");
    for (FakeDevice* device :
         {&first, &second, &third, &fourth, &firstMicrophone, &secondMicrophone}) {
        checkGivenBack(device->Volume().OutsideReferences(), device->Volume().Name());
        checkGivenBack(device->OutsideReferences(), device->Name());
        checkGivenBack(device->Properties().OutsideReferences(), device->Properties().Name());
        device->Sessions().CheckEverythingGivenBack();
    }
    checkGivenBack(enumerator.CollectionReferences(),
                   std::to_string(enumerator.CollectionCount()) + " device collections");
    checkGivenBack(enumerator.OutsideReferences(), enumerator.Name());
    CheckEqual(TextsNotFreed(), 0u, "ids and names handed out and never freed");
    CheckNoBreaches();
}

}  // namespace e2e
