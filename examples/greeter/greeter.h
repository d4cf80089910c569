// What a host needs in order to use the greeter library:
//
//   RefPtr<IGreeter> pGreeter;
//   pFactory->CreateComponent(CLSID_Greeter, IID_IGreeter, nullptr, pGreeter.ReceiveVoid());
#pragma once

#include "kestrum/kestrum.h"

inline constexpr CLSID CLSID_Greeter = {
    0x6B1F0C52, 0x8D3A, 0x4E71, {0x9A, 0x40, 0x2C, 0x75, 0xE1, 0x0B, 0x63, 0xD8}};
inline constexpr IID IID_IGreeter = {
    0x0E94A7C3, 0x51B6, 0x4F28, {0xB3, 0x1D, 0x87, 0x4A, 0x6F, 0xC2, 0x09, 0x5E}};

// The configuration centre's counter of all greetings.
inline constexpr char kGreetingsCounter[] = "greeter.greetings";

class IGreeter : public IUnknown {
public:
    // "Hello" the first time, then "Hello again".
    virtual const char* Greet() = 0;
};
