// Ardune for C++ hosts: one window's registration for the volume message, removed again when the
// object goes. Decode the message's WPARAM with ardune::DecodeVolumeMessage (ArduneLibrary.hpp).
//
//   ardune::Registration volume(library, window, WM_APP + 2);
//   if (!volume) { /* not registered */ }
#ifndef ARDUNE_REGISTRATION_HPP
#define ARDUNE_REGISTRATION_HPP

#include "Ardune.h"
#include "ArduneLibrary.hpp"

namespace ardune {

class Registration {
  public:
    // The library is taken only to show that it must outlive the registration.
    Registration(const Library& library, void* window, unsigned int message)
        : window_(window),
          message_(message),
          registered_(static_cast<bool>(library) && Ardune_Register(window, message) == 1) {}

    // Removes every registration of this window and message, also one made twice.
    ~Registration() {
        if (registered_) {
            Ardune_Unregister(window_, message_);
        }
    }

    // A second owner would unregister the pair under the first.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    explicit operator bool() const { return registered_; }

  private:
    void* window_;
    unsigned int message_;
    bool registered_;
};

}  // namespace ardune

#endif
