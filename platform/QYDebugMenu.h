// The debug menu: a tree of adjustable values (numbers in a range, choices from an enum or a list,
// actions) built from dotted paths, drawn as console text and edited with the keyboard or a
// gamepad. Committed values reach each item's weakly held target as messages.
#pragma once

#include <cstdint>

struct KZClass;
struct KZSelector;
struct KZString;
struct QYDebugMenu;
struct QYDebugMenuFolder;
struct QYDebugMenuItem;
struct QYEvent;

// Item flags.
enum : uint32_t {
    QYDebugMenuItemCheckBox = 0x1,   // shown as a check box
    QYDebugMenuItemPercent = 0x2,    // shown with a percent sign; stepping wraps around the range
    QYDebugMenuItemAnnounce = 0x100, // every value change, not only a commit, reaches the target
};

// The message a target's handler receives as (target, selector, item) when the item's value was
// committed, or changed with QYDebugMenuItemAnnounce; made once on first use.
KZSelector* KZSelector_QYDebugMenuItemChanged();

// The menu, "QYDebugMenu". Every menu operation takes the menu's mutex; a NULL menu gives NULL or
// does nothing.
KZClass* QYDebugMenuClass();
QYDebugMenu* QYDebugMenuInit(void* menu);
// Releases the mutex, the root and the entry list.
void QYDebugMenuFinalize(void* menu);
// The item now in the menu at the item's path: the item itself, or an earlier item of the same
// path; NULL (reported, code 1010) when the path runs into an item or ends on a folder.
QYDebugMenuItem* QYDebugMenuAddItem(QYDebugMenu* menu, QYDebugMenuItem* item);
// Appends one line per visible entry to the mutable string.
void QYDebugMenuRender(QYDebugMenu* menu, KZString* string);
// Browses or edits with key-down, stick-moved and gamepad-button-down events; every event given
// to it counts as consumed.
bool QYDebugMenuHandleEvent(QYDebugMenu* menu, QYEvent* event);
// Ends an edit in progress, restoring the value the item had when the edit began.
void QYDebugMenuCancelEdit(QYDebugMenu* menu);

// Folders, "QYDebugMenuFolder": the inner nodes, made by the menu from the items' paths.
KZClass* QYDebugMenuFolderClass();
QYDebugMenuFolder* QYDebugMenuFolderInit(void* folder);
void QYDebugMenuFolderFinalize(void* folder);
// Appends a folder or an item and recomputes the gaps of the folder's items.
void QYDebugMenuFolderAddChild(QYDebugMenuFolder* folder, void* child);

// Items, "QYDebugMenuItem": allocated with KZAlloc and set up by one of the three inits, which
// answer NULL (and release the item) when they refuse it. The target is held weakly.
KZClass* QYDebugMenuItemClass();
// Releases the name, path, weak target, action, enum and choices.
void QYDebugMenuItemFinalize(void* item);
// The value is clamped to minimum..maximum.
QYDebugMenuItem* QYDebugMenuItemInitWithRange(void* item, KZString* path, uint32_t flags, int64_t value,
                                              int64_t minimum, int64_t maximum, void* target);
// Choices: a KZEnum (its names sorted, the initial value an enum value) or a non-empty list (the
// initial value an index). Anything else, or no choice at all, is refused (code 1006).
QYDebugMenuItem* QYDebugMenuItemInitWithChoices(void* item, KZString* path, uint32_t flags, int64_t value,
                                                void* choices, void* target);
// Committing the item sends the action selector to the target.
QYDebugMenuItem* QYDebugMenuItemInitAction(void* item, KZString* path, void* target, KZSelector* action);

// Retained and autoreleased; NULL item gives NULL.
KZString* QYDebugMenuItemGetName(QYDebugMenuItem* item);
KZString* QYDebugMenuItemGetPath(QYDebugMenuItem* item);
// The resolved value: an enum item's enum value, a list item's element as a number, else the
// stored value.
int64_t QYDebugMenuItemGetInteger(QYDebugMenuItem* item);
bool QYDebugMenuItemGetBool(QYDebugMenuItem* item);
double QYDebugMenuItemGetPercent(QYDebugMenuItem* item);
// The chosen element when it is a string; otherwise a warning (code 1010) and NULL.
KZString* QYDebugMenuItemGetString(QYDebugMenuItem* item);
// The chosen element, or a new number holding the value; autoreleased.
void* QYDebugMenuItemGetValueObject(QYDebugMenuItem* item);

// Stores the value (a number, or the index of a choice) as it is; announced with
// QYDebugMenuItemAnnounce.
void QYDebugMenuItemSetValue(QYDebugMenuItem* item, int64_t value);
// Adds delta, wrapping with QYDebugMenuItemPercent or else clamping; a value changed by another
// thread meanwhile is kept. Nothing for an action item.
void QYDebugMenuItemStep(QYDebugMenuItem* item, int64_t delta);
// Sends the item's action, or QYDebugMenuItemChanged, to the target whatever the flags.
void QYDebugMenuItemCommit(QYDebugMenuItem* item);
