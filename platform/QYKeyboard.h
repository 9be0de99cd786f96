// The keyboard of a window: one state byte per key number and the modifier flags, each with a
// live view that the window procedure writes as messages arrive and a frame view fixed by the
// snapshot at the start of every window tick.
#pragma once

#include "platform/QYButtonState.h"
#include "platform/QYKeys.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

// A new keyboard is all zeros.
struct QYKeyboard {
    KZObject header;
    uint32_t lock; // spin flag around every operation
    uint32_t frameModifiers;
    uint32_t liveModifiers;
    QYButtonState keys[QY_KEY_COUNT];
};

// The class "QYKeyboard", a KZObject without init or finalize; made once on first use.
KZClass* QYKeyboardClass();

// Each operation holds the keyboard's spin flag; a null keyboard does nothing and answers 0. A key
// number outside 0-121 is reported as an index error and changes nothing.
//
// Both modifier words and every key byte become 0.
void QYKeyboardReset(QYKeyboard* keyboard);
void QYKeyboardKeyDown(QYKeyboard* keyboard, int32_t key);
void QYKeyboardKeyUp(QYKeyboard* keyboard, int32_t key);
void QYKeyboardSetModifiers(QYKeyboard* keyboard, uint32_t mask);
void QYKeyboardClearModifiers(QYKeyboard* keyboard, uint32_t mask);
// The key's frame or live nibble in bits 0-3 (QYButtonStateDown and its siblings).
uint8_t QYKeyboardGetKeyState(QYKeyboard* keyboard, int32_t key);
uint8_t QYKeyboardGetLiveKeyState(QYKeyboard* keyboard, int32_t key);
uint32_t QYKeyboardGetModifiers(QYKeyboard* keyboard);
uint32_t QYKeyboardGetLiveModifiers(QYKeyboard* keyboard);
// The frame modifiers take the live ones, then every key byte is snapshotted.
void QYKeyboardSnapshot(QYKeyboard* keyboard);
