#pragma once

#include <cstdint>

// The game numbers its keys by the classic PC keyboard scan codes (set 1, with the extended keys
// at 0x80 and above): 0x11 is W, 0x39 the space bar, 0xC8 the up arrow. These are the numbers the
// key-bindings file stores, so they must never change. The input layer translates SDL's USB-style
// scan codes into them.
namespace platform::input {

// The game's scan code for an SDL scan code; 0 when the key has no number in the game's table.
std::uint8_t GameScanCodeFromSdl(int sdlScancode);

// The SDL scan code that produces the game's scan code; -1 when no SDL key does.
int SdlScancodeForGameKey(std::uint8_t gameScanCode);

}  // namespace platform::input
