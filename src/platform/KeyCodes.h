#pragma once

#include <QtGlobal>

// The model's key codes: positions on an ANSI keyboard, numbered as the stored shortcuts number them
// whatever the X server calls its keys (the backend maps each to its XKB key name). A letter names
// the key at that letter's ANSI position, not what the layout types there.
namespace platform::keys {

inline constexpr quint32 a = 0;
inline constexpr quint32 s = 1;
inline constexpr quint32 z = 6;
inline constexpr quint32 v = 9;
inline constexpr quint32 b = 11;
inline constexpr quint32 w = 13;
inline constexpr quint32 r = 15;

inline constexpr quint32 returnKey = 36;
inline constexpr quint32 tab = 48;
inline constexpr quint32 space = 49;
inline constexpr quint32 backspace = 51;
inline constexpr quint32 escape = 53;
inline constexpr quint32 leftControl = 59;
inline constexpr quint32 keypadEnter = 76;

inline constexpr quint32 f1 = 122;
inline constexpr quint32 f2 = 120;
inline constexpr quint32 f3 = 99;
inline constexpr quint32 f4 = 118;
inline constexpr quint32 f5 = 96;
inline constexpr quint32 f6 = 97;
inline constexpr quint32 f7 = 98;
inline constexpr quint32 f8 = 100;
inline constexpr quint32 f9 = 101;
inline constexpr quint32 f10 = 109;
inline constexpr quint32 f11 = 103;
inline constexpr quint32 f12 = 111;

inline constexpr quint32 left = 123;
inline constexpr quint32 right = 124;
inline constexpr quint32 down = 125;
inline constexpr quint32 up = 126;

} // namespace platform::keys
