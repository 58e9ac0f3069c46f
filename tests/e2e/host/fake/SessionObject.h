// A counted object of the audio sessions: a session manager, a session enumerator or a session
// control. The platform forbids its clients to give back their last reference on one inside any
// of its callbacks; such a Release is recorded as a breach (see CallbackRules.h).
#pragma once

#include "CallbackRules.h"
#include "CountedObject.h"

namespace e2e {

template <typename Interface>
class SessionObject : public CountedObject<Interface> {
  public:
    using CountedObject<Interface>::CountedObject;

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = CountedObject<Interface>::Release();
        // One reference is the fake's own: one left means that nobody else holds the object.
        if (left == 1 && InsideAnyCallback()) {
            RecordBreach("the last reference on the " + this->Name() +
                         " given back inside a callback of the platform's");
        }
        return left;
    }
};

}  // namespace e2e
