// The debug menu's three classes: the menu with its lazily rebuilt entry list, rendering and event
// handling; folders, made from the items' dotted paths; and items with their values, stepping and
// the messages to their weakly held targets.
#include "platform/QYDebugMenu.h"

#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeys.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZEnum.h"
#include "runtime/KZLock.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cstring>

// A folder is an inner node of the menu tree. addItem creates one for each distinct piece of a
// dotted path, and appendVisible lists a folder's children only while it is expanded.
struct QYDebugMenuFolder {
    KZObject header;
    KZString* name;   // retained
    void* children;   // mutable list of folders and items, owned, in insertion order
    int32_t depth;    // 0 directly under the root
    uint8_t expanded; // new folders start collapsed
};

// An item is a leaf of the tree, of one of three kinds fixed by its init: a range (minimum to
// maximum), a choice list (index 0 to count - 1), or an action, which has action set and is never
// stepped.
struct QYDebugMenuItem {
    KZObject header;
    KZString* name;      // retained: the text after the path's last "."
    KZString* path;      // owned copy
    KZMetadata* target;  // weak reference
    KZSelector* action;  // retained; set for an action item only
    KZEnum* enumeration; // retained, or NULL
    void* choices;       // retained list, or NULL; an enum's names sorted ascending
    int64_t value;       // the number, or the chosen index; read and written atomically
    int64_t minimum;
    int64_t maximum;
    // Three flags are read here: QYDebugMenuItemAnnounce, QYDebugMenuItemCheckBox and
    // QYDebugMenuItemPercent. Percent both adds a % sign to the text and makes stepping wrap
    // around the range.
    uint32_t flags;
    int32_t depth; // the number of "." in the path
    int32_t gap;   // spaces between name and value, set by the folder
};

// Every public menu call takes the mutex first. entries is a flattened view of the tree. It is
// rebuilt only when rebuildPending is set and no edit is under way.
struct QYDebugMenu {
    KZObject header;
    KZMutex* mutex;          // owned; guards the tree, the entries, cursor and edit state
    QYDebugMenuFolder* root; // owned, "ROOT", always expanded
    void* entries;           // owned mutable list: the visible nodes, the root excluded
    int32_t cursor;          // index of the selected entry
    int64_t savedValue;      // the edited item's value when the edit began
    // This is set by any change that can alter which nodes are visible, and cleared by
    // rebuildIfPending.
    uint8_t rebuildPending;
    // While this is nonzero, events step, commit or cancel the selected item instead of moving the
    // cursor.
    uint8_t editing;
};

namespace {

// The class and selector holders are filled on first use by KZGetLazyClass and KZGetLazySelector.
KZLazyClass menuClass;
KZLazyClass folderClass;
KZLazyClass itemClass;
KZLazySelector changedSelector;

// Holds the menu's mutex for the guard's scope.
class MenuHold {
public:
    // The destructor unlocks on every return path, the early returns of the public calls included.
    explicit MenuHold(QYDebugMenu* menu) : mutex_(menu->mutex) { KZMutexLock(mutex_); }
    ~MenuHold() { KZMutexUnlock(mutex_); }
    MenuHold(const MenuHold&) = delete;
    MenuHold& operator=(const MenuHold&) = delete;

private:
    KZMutex* mutex_;
};

// The console's text colours: "1" bright, "0" normal; 37 white, 36 cyan, 32 green.
constexpr const char* selectedColour = "\033[1;37m";
constexpr const char* normalColour = "\033[0;37m";
constexpr const char* editColour = "\033[1;36m";
constexpr const char* resetColour = "\033[0m";
// Glyphs of the console font.
constexpr char collapsedGlyph = static_cast<char>(0x86);
constexpr char expandedGlyph = static_cast<char>(0x87);
constexpr char actionGlyph = static_cast<char>(0x93);
constexpr char checkGlyph = static_cast<char>(0xFC);

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The new string carries the reference from KZAlloc. Callers either autorelease it or store it in
// a field that finalize releases.
KZString* newString(const char* bytes, int64_t length) {
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes, length);
}

// Every node is either a folder or an item, so anything that is not of the folder class is treated
// as an item.
bool isFolder(void* node) {
    return KZIsKindOfClass(node, QYDebugMenuFolderClass());
}

// The acquire load pairs with storeValue's release store, so a value set on another thread is read
// whole.
int64_t loadValue(const QYDebugMenuItem* item) {
    return __atomic_load_n(&item->value, __ATOMIC_ACQUIRE);
}

void storeValue(QYDebugMenuItem* item, int64_t value) {
    __atomic_store_n(&item->value, value, __ATOMIC_RELEASE);
}

// The chosen element; NULL when the stored index lies outside the list, which a value set from
// outside or a list that shrank since can give.
void* chosenElement(QYDebugMenuItem* item) {
    if (item->choices == nullptr) return nullptr;
    const int64_t index = loadValue(item);
    if (index < 0 || index >= KZListGetCount(item->choices)) return nullptr;
    return KZListGetObjectAtIndex(item->choices, index);
}

// Sends the selector to the item's target as (target, selector, item); nothing once it is gone.
void sendToTarget(QYDebugMenuItem* item, KZSelector* selector) {
    // Resolving the weak reference yields a reference that is released after the message. A target
    // that no longer exists gives NULL, and then no message is sent.
    void* target = KZResolveWeak(item->target);
    if (target == nullptr) return;
    // The handler is looked up on every call, so the target's class decides what runs.
    KZGetMsgHandler(target, selector)->method(target, selector, item);
    KZRelease(target);
}

// Only items flagged QYDebugMenuItemAnnounce notify on each change of value. QYDebugMenuItemCommit
// notifies whatever the flags say.
void announce(QYDebugMenuItem* item) {
    if ((item->flags & QYDebugMenuItemAnnounce) != 0) sendToTarget(item, KZSelector_QYDebugMenuItemChanged());
}

// The child of that name, or NULL.
void* findChild(QYDebugMenuFolder* folder, KZString* name) {
    const int64_t count = KZListGetCount(folder->children);
    for (int64_t index = 0; index < count; ++index) {
        void* child = KZListGetObjectAtIndex(folder->children, index);
        KZString* childName = isFolder(child) ? static_cast<QYDebugMenuFolder*>(child)->name
                                              : static_cast<QYDebugMenuItem*>(child)->name;
        if (KZStringEqualToString(childName, name)) return child;
    }
    return nullptr;
}

// The folder keeps the reference from KZAlloc. addItem drops that reference once the parent's list
// holds the folder, while the root keeps it until the menu is finalized.
QYDebugMenuFolder* newFolder(KZString* name, int32_t depth) {
    auto* folder = static_cast<QYDebugMenuFolder*>(KZInit(KZAlloc(QYDebugMenuFolderClass(), 0)));
    folder->name = static_cast<KZString*>(KZRetain(name));
    folder->depth = depth;
    return folder;
}

// The step of QYDebugMenuAddItem under the menu's mutex. The path's pieces between the dots keep
// their positions, empty ones included, so a folder's depth matches the dots before it.
QYDebugMenuItem* addItem(QYDebugMenu* menu, QYDebugMenuItem* item) {
    const char* path = KZStringGetCStringPtr(item->path);
    const size_t length = std::strlen(path);
    QYDebugMenuFolder* folder = menu->root;
    int32_t position = 0;
    size_t start = 0;
    // Each dot closes a piece that names one folder level. For "Render.Shadows.Bias" the loop
    // makes "Render" at depth 0 and "Shadows" at depth 1, and "Bias" is left as the item.
    for (const char* dot = std::strchr(path, '.'); dot != nullptr; dot = std::strchr(path + start, '.')) {
        const size_t end = static_cast<size_t>(dot - path);
        // An empty piece makes no folder but still counts a position. In "A..B.C", folder "B" sits
        // at depth 2, directly under "A".
        if (end > start) {
            // The piece is autoreleased because it is needed only for the lookup and as a new
            // folder's name, and newFolder retains that name.
            KZString* piece = static_cast<KZString*>(KZAutorelease(newString(path + start, end - start)));
            void* child = findChild(folder, piece);
            if (child == nullptr) {
                QYDebugMenuFolder* created = newFolder(piece, position);
                QYDebugMenuFolderAddChild(folder, created);
                // The parent's list now holds the new folder, so dropping the creation reference
                // leaves it alive through that list.
                KZRelease(created);
                folder = created;
            } else if (isFolder(child)) {
                folder = static_cast<QYDebugMenuFolder*>(child);
            } else {
                QYReport(QYReportLevelError, QYReportCodeInconsistentState, 0,
                         "Debug menu conflict between '%@' and '%@'.", item->path,
                         static_cast<QYDebugMenuItem*>(child)->path);
                return nullptr;
            }
        }
        start = end + 1;
        ++position;
    }
    // This is set even when the path names folders only, because the loop may have added folders.
    menu->rebuildPending = 1;
    // A path ending in a dot names folders only.
    if (start == length) return nullptr;
    // The lookup uses the item's name, which initItem took from after the last dot. That is the
    // same text the loop left unconsumed.
    void* existing = findChild(folder, item->name);
    if (existing == nullptr) {
        QYDebugMenuFolderAddChild(folder, item);
        return item;
    }
    if (isFolder(existing)) {
        QYReport(QYReportLevelError, QYReportCodeInconsistentState, 0,
                 "Debug menu conflict between '%@' and folder '%@'.", item->path,
                 static_cast<QYDebugMenuFolder*>(existing)->name);
        return nullptr;
    }
    // If an item already holds this path, the caller gets that item back, and the one passed in is
    // not inserted.
    return static_cast<QYDebugMenuItem*>(existing);
}

// The walk is depth-first in insertion order. A folder comes before its children, and they follow
// only while it is expanded, so an index into entries is also a rendered line number.
void appendVisible(void* entries, QYDebugMenuFolder* folder) {
    const int64_t count = KZListGetCount(folder->children);
    for (int64_t index = 0; index < count; ++index) {
        void* child = KZListGetObjectAtIndex(folder->children, index);
        KZListAppendObject(entries, child);
        if (isFolder(child) && static_cast<QYDebugMenuFolder*>(child)->expanded != 0)
            appendVisible(entries, static_cast<QYDebugMenuFolder*>(child));
    }
}

// The cursor is kept in 0 to count - 1. An empty list gives last = -1, and the cursor ends at 0.
void clampCursor(QYDebugMenu* menu) {
    const int64_t last = KZListGetCount(menu->entries) - 1;
    menu->cursor = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(menu->cursor, last)));
}

// Carried out lazily and never while editing, so the edited entry stays where the cursor is.
void rebuildIfPending(QYDebugMenu* menu) {
    if (menu->rebuildPending == 0 || menu->editing != 0) return;
    KZListRemoveAllObjects(menu->entries);
    appendVisible(menu->entries, menu->root);
    // Collapsing a folder shortens the list, so the cursor is pulled back inside it.
    clampCursor(menu);
    menu->rebuildPending = 0;
}

void appendSpaces(KZString* string, int64_t count) {
    for (int64_t index = 0; index < count; ++index)
        KZStringAppendBytes(string, " ", 1);
}

void renderFolder(KZString* string, QYDebugMenuFolder* folder, bool selected) {
    appendSpaces(string, 2 * static_cast<int64_t>(folder->depth));
    const char glyph = folder->expanded != 0 ? expandedGlyph : collapsedGlyph;
    KZStringAppendBytes(string, &glyph, 1);
    KZStringAppendFormat(string, "%s%@\n%s", selected ? selectedColour : normalColour, folder->name,
                         resetColour);
}

// Each item renders as one line: the indent, a space, the name, gap spaces, then the value.
// Because gap is set per folder, the values of sibling items line up in one column.
void renderItem(KZString* string, QYDebugMenuItem* item, bool selected, bool edited) {
    appendSpaces(string, 2 * static_cast<int64_t>(item->depth));
    KZStringAppendFormat(string, " %s%@", selected ? selectedColour : normalColour, item->name);
    if (item->action != nullptr) {
        const char glyph[2] = {' ', actionGlyph};
        KZStringAppendBytes(string, glyph, 2);
    }
    appendSpaces(string, item->gap);
    const int64_t value = loadValue(item);
    if (item->action != nullptr) {
        if (edited) KZStringAppendFormat(string, "%s\b\bRun Action?", editColour);
    } else if (item->choices != nullptr) {
        // A choice item shows its chosen element, highlighted while it is edited.
        KZStringAppendFormat(string, "%s%@", edited ? editColour : "", chosenElement(item));
    } else if ((item->flags & QYDebugMenuItemCheckBox) != 0) {
        const char glyph = value != 0 ? checkGlyph : ' ';
        // Per the colour codes above, the brackets are white, bright when the item is selected,
        // and the mark is green, bright while the item is edited.
        KZStringAppendFormat(string, "\033[%d;37m[\033[%d;32m", selected ? 1 : 0, edited ? 1 : 0);
        KZStringAppendBytes(string, &glyph, 1);
        KZStringAppendFormat(string, "\033[%d;37m]", selected ? 1 : 0);
    } else {
        // The value is printed through %d as a 32-bit integer. Percent items append a literal %
        // sign.
        KZStringAppendFormat(string, (item->flags & QYDebugMenuItemPercent) != 0 ? "%s%d%%" : "%s%d",
                             edited ? editColour : "", static_cast<int32_t>(value));
    }
    KZStringAppendFormat(string, "%s\n", resetColour);
}

// A direction of the live stick state counts when it is down now and was not down before its
// last update, so holding the D-pad does not repeat.
bool newlyDown(uint32_t state, int shift) {
    return ((state >> shift) & (QYButtonStateDown | QYButtonStateDownBefore)) == QYButtonStateDown;
}

enum class Browse { None, Up, Down, Collapse, Expand, Activate };

// Keys, the D-pad and the A button all map onto the same actions. Other event types, other sticks,
// and sources that are not gamepads give None.
Browse browseAction(QYEvent* event) {
    switch (QYEventGetType(event)) {
    case QYEventKeyDown:
        switch (QYEventGetKeyCode(event)) {
        case KeyUp:
            return Browse::Up;
        case KeyDown:
            return Browse::Down;
        case KeyLeft:
            return Browse::Collapse;
        case KeyRight:
            return Browse::Expand;
        case KeyReturn:
            return Browse::Activate;
        default:
            return Browse::None;
        }
    case QYEventGamepadStickMoved: {
        void* source = QYEventGetSource(event);
        if (QYEventGetStick(event) != DirectionPad || !KZIsKindOfClass(source, QYGamepadClass()))
            return Browse::None;
        const uint32_t state = QYGamepadGetLiveStickState(static_cast<QYGamepad*>(source), DirectionPad);
        if (newlyDown(state, 16)) return Browse::Up;
        if (newlyDown(state, 24)) return Browse::Down;
        if (newlyDown(state, 8)) return Browse::Collapse;
        if (newlyDown(state, 0)) return Browse::Expand;
        return Browse::None;
    }
    case QYEventGamepadButtonDown:
        return QYEventGetGamepadButton(event) == ButtonA ? Browse::Activate : Browse::None;
    default:
        return Browse::None;
    }
}

// The cursor moves, or the node selected when the event arrived is acted on. Folder changes only
// set rebuildPending, and the list follows at the next event or render. Activating an item starts
// an edit and saves its value so that it can be cancelled.
void browse(QYDebugMenu* menu, QYEvent* event, void* selected) {
    const Browse action = browseAction(event);
    // The cursor may reach -1 or go past the end here. clampCursor brings it back, so Up on the
    // first line stays at 0.
    if (action == Browse::Up) --menu->cursor;
    if (action == Browse::Down) ++menu->cursor;
    if (isFolder(selected)) {
        auto* folder = static_cast<QYDebugMenuFolder*>(selected);
        if (action == Browse::Expand) folder->expanded = 1;
        if (action == Browse::Collapse) folder->expanded = 0;
        if (action == Browse::Activate) folder->expanded = folder->expanded != 0 ? 0 : 1;
        if (action == Browse::Expand || action == Browse::Collapse || action == Browse::Activate)
            menu->rebuildPending = 1;
    } else if (action == Browse::Activate) {
        menu->editing = 1;
        menu->savedValue = loadValue(static_cast<QYDebugMenuItem*>(selected));
    }
    clampCursor(menu);
}

enum class Edit { None, Step, Commit, Cancel };

// delta is written only for Step. Shift on the keyboard and the shoulder buttons step by 10, the
// arrows and the D-pad by 1. Escape or B cancels, and Return or A commits.
Edit editAction(QYEvent* event, int64_t* delta) {
    switch (QYEventGetType(event)) {
    case QYEventKeyDown: {
        const bool shifted = (QYEventGetModifiers(event) & (QYModifierLeftShift | QYModifierRightShift)) != 0;
        switch (QYEventGetKeyCode(event)) {
        case KeyEscape:
            return Edit::Cancel;
        case KeyReturn:
            return Edit::Commit;
        case KeyUp:
            *delta = shifted ? 10 : 1;
            return Edit::Step;
        case KeyDown:
            *delta = shifted ? -10 : -1;
            return Edit::Step;
        default:
            return Edit::None;
        }
    }
    case QYEventGamepadStickMoved: {
        void* source = QYEventGetSource(event);
        if (QYEventGetStick(event) != DirectionPad || !KZIsKindOfClass(source, QYGamepadClass()))
            return Edit::None;
        const uint32_t state = QYGamepadGetLiveStickState(static_cast<QYGamepad*>(source), DirectionPad);
        if (newlyDown(state, 16))
            *delta = 1;
        else if (newlyDown(state, 24))
            *delta = -1;
        else
            return Edit::None;
        return Edit::Step;
    }
    case QYEventGamepadButtonDown:
        switch (QYEventGetGamepadButton(event)) {
        case ButtonLeftShoulder:
            *delta = -10;
            return Edit::Step;
        case ButtonRightShoulder:
            *delta = 10;
            return Edit::Step;
        case ButtonA:
            return Edit::Commit;
        case ButtonB:
            return Edit::Cancel;
        default:
            return Edit::None;
        }
    default:
        return Edit::None;
    }
}

// The item is found again at the cursor, which cannot move during an edit because rebuilds wait
// until it ends. The saved value is restored through QYDebugMenuItemSetValue, so announcing items
// notify their targets.
void cancelEdit(QYDebugMenu* menu) {
    if (menu->editing == 0) return;
    // This guards against an entry list that is empty.
    void* selected = menu->cursor < KZListGetCount(menu->entries)
                         ? KZListGetObjectAtIndex(menu->entries, menu->cursor)
                         : nullptr;
    if (selected != nullptr && !isFolder(selected))
        QYDebugMenuItemSetValue(static_cast<QYDebugMenuItem*>(selected), menu->savedValue);
    menu->editing = 0;
}

// Commit sends the change or action message even when the value did not change. Step does nothing
// on an action item, because QYDebugMenuItemStep returns early for it.
void edit(QYDebugMenu* menu, QYEvent* event, QYDebugMenuItem* item) {
    int64_t delta = 0;
    switch (editAction(event, &delta)) {
    case Edit::Step:
        QYDebugMenuItemStep(item, delta);
        break;
    case Edit::Commit:
        QYDebugMenuItemCommit(item);
        // Editing ends here, so a rebuild that was held back runs at the next event or render.
        menu->editing = 0;
        break;
    case Edit::Cancel:
        cancelEdit(menu);
        break;
    case Edit::None:
        break;
    }
}

// The part common to the three item inits: path, name, weak target and depth.
QYDebugMenuItem* initItem(void* object, KZString* path, void* target) {
    auto* item = static_cast<QYDebugMenuItem*>(KZSuperInit(object, KZObjectClass()));
    if (item == nullptr) return nullptr;
    // A NULL path becomes an empty one, which gives an empty name and depth 0.
    item->path = KZStringCopy(path != nullptr ? path : constant(""));
    const char* text = KZStringGetCStringPtr(item->path);
    const char* lastDot = std::strrchr(text, '.');
    // The name is the text after the last dot, or the whole path when it has no dot.
    // "Render.Shadows.Bias" gives the name "Bias" and depth 2.
    item->name = lastDot != nullptr ? newString(lastDot + 1, static_cast<int64_t>(std::strlen(lastDot + 1)))
                                    : static_cast<KZString*>(KZRetain(item->path));
    // The target is held weakly, so the menu does not keep it alive; sendToTarget resolves it on
    // each message.
    item->target = KZRetainWeak(target);
    item->depth = static_cast<int32_t>(std::count(text, text + std::strlen(text), '.'));
    return item;
}

// When maximum is below minimum, taking std::min and then std::max yields minimum.
int64_t clampValue(int64_t value, int64_t minimum, int64_t maximum) {
    return std::max(minimum, std::min(value, maximum));
}

// value + delta, wrapped around the range with QYDebugMenuItemPercent, else clamped to it. The
// sum is taken wide and wrapped by a remainder, so no delta overflows or loops for long; an
// inverted range (maximum below minimum) has nothing to wrap around and clamps.
int64_t stepped(const QYDebugMenuItem* item, int64_t value, int64_t delta) {
    __extension__ typedef __int128 Wide;
    const Wide minimum = item->minimum;
    const Wide maximum = item->maximum;
    Wide sum = static_cast<Wide>(value) + delta;
    if ((item->flags & QYDebugMenuItemPercent) != 0 && maximum >= minimum) {
        const Wide span = maximum - minimum + 1;
        // With range 0 to 99, value 95 and delta 10, span is 100 and (105 - 0) % 100 gives 5. With
        // value 3 and delta -10, (-7 % 100 + 100) % 100 gives 93.
        sum = minimum + ((sum - minimum) % span + span) % span;
    }
    // The final clamp handles items without Percent, where 95 + 10 in 0 to 99 gives 99. It also
    // brings the wide sum back into int64 range.
    return static_cast<int64_t>(std::max(minimum, std::min(sum, maximum)));
}

} // namespace

// This message goes to an item's target when it changes, and on commit when the item has no action
// of its own.
KZSelector* KZSelector_QYDebugMenuItemChanged() {
    static const KZSelectorDefinition definition{"QYDebugMenuItemChanged", sizeof(KZMsgHandler), nullptr, -1};
    return KZGetLazySelector(&changedSelector, definition);
}

// The class's init slot calls QYDebugMenuInit, so a menu allocated from it starts with its mutex,
// root and entry list.
KZClass* QYDebugMenuClass() {
    static const KZClassDefinition definition{"QYDebugMenu",
                                              KZObjectClass,
                                              sizeof(QYDebugMenu),
                                              0,
                                              [](void* object) -> void* { return QYDebugMenuInit(object); },
                                              QYDebugMenuFinalize,
                                              nullptr};
    return KZGetLazyClass(&menuClass, definition);
}

// The root is expanded so that its children are listed. appendVisible starts below it, so the root
// itself never appears in entries.
QYDebugMenu* QYDebugMenuInit(void* object) {
    auto* menu = static_cast<QYDebugMenu*>(KZSuperInit(object, KZObjectClass()));
    if (menu == nullptr) return nullptr;
    menu->mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    menu->root = newFolder(constant("ROOT"), 0);
    menu->root->expanded = 1;
    menu->entries = KZInit(KZAlloc(KZMutableListClass(), 0));
    return menu;
}

void QYDebugMenuFinalize(void* object) {
    auto* menu = static_cast<QYDebugMenu*>(object);
    menu->entries = KZRelease(menu->entries);
    menu->root = static_cast<QYDebugMenuFolder*>(KZRelease(menu->root));
    menu->mutex = static_cast<KZMutex*>(KZRelease(menu->mutex));
}

// A NULL item adds nothing, but it still forces the visible list to be rebuilt at the next render
// or event.
QYDebugMenuItem* QYDebugMenuAddItem(QYDebugMenu* menu, QYDebugMenuItem* item) {
    if (menu == nullptr) return nullptr;
    MenuHold hold(menu);
    if (item == nullptr) {
        menu->rebuildPending = 1;
        return nullptr;
    }
    return addItem(menu, item);
}

// Text is appended to the caller's string. The rebuild runs first, so items added since the last
// call appear now.
void QYDebugMenuRender(QYDebugMenu* menu, KZString* string) {
    if (menu == nullptr) return;
    MenuHold hold(menu);
    rebuildIfPending(menu);
    const int64_t count = KZListGetCount(menu->entries);
    for (int64_t index = 0; index < count; ++index) {
        void* entry = KZListGetObjectAtIndex(menu->entries, index);
        const bool selected = index == menu->cursor;
        if (isFolder(entry))
            renderFolder(string, static_cast<QYDebugMenuFolder*>(entry), selected);
        else
            renderItem(string, static_cast<QYDebugMenuItem*>(entry), selected,
                       selected && menu->editing != 0);
    }
}

// For a non-NULL menu this returns true for every event, ignored ones included.
bool QYDebugMenuHandleEvent(QYDebugMenu* menu, QYEvent* event) {
    if (menu == nullptr) return false;
    MenuHold hold(menu);
    rebuildIfPending(menu);
    const int32_t type = QYEventGetType(event);
    if (type != QYEventKeyDown && type != QYEventGamepadStickMoved && type != QYEventGamepadButtonDown)
        return true;
    // With no entries, the cursor's 0 would index an empty list.
    if (KZListGetCount(menu->entries) == 0) return true;
    // The cursor is in range here, because clampCursor runs after every change to the cursor or to
    // the entries.
    void* selected = KZListGetObjectAtIndex(menu->entries, menu->cursor);
    if (menu->editing == 0)
        browse(menu, event, selected);
    else
        edit(menu, event, static_cast<QYDebugMenuItem*>(selected));
    return true;
}

void QYDebugMenuCancelEdit(QYDebugMenu* menu) {
    if (menu == nullptr) return;
    MenuHold hold(menu);
    cancelEdit(menu);
}

KZClass* QYDebugMenuFolderClass() {
    static const KZClassDefinition definition{
        "QYDebugMenuFolder",
        KZObjectClass,
        sizeof(QYDebugMenuFolder),
        0,
        [](void* object) -> void* { return QYDebugMenuFolderInit(object); },
        QYDebugMenuFolderFinalize,
        nullptr};
    return KZGetLazyClass(&folderClass, definition);
}

// Only the children list is made here; newFolder sets the name and depth afterwards.
QYDebugMenuFolder* QYDebugMenuFolderInit(void* object) {
    auto* folder = static_cast<QYDebugMenuFolder*>(KZSuperInit(object, KZObjectClass()));
    if (folder == nullptr) return nullptr;
    folder->children = KZInit(KZAlloc(KZMutableListClass(), 0));
    return folder;
}

void QYDebugMenuFolderFinalize(void* object) {
    auto* folder = static_cast<QYDebugMenuFolder*>(object);
    folder->name = static_cast<KZString*>(KZRelease(folder->name));
    folder->children = KZRelease(folder->children);
}

// Every add recomputes the gap of each item in the folder from the longest item name. Folders are
// skipped and take no gap.
void QYDebugMenuFolderAddChild(QYDebugMenuFolder* folder, void* child) {
    if (folder == nullptr || child == nullptr) return;
    KZListAppendObject(folder->children, child);
    const int64_t count = KZListGetCount(folder->children);
    int64_t longest = 0;
    for (int64_t index = 0; index < count; ++index) {
        void* node = KZListGetObjectAtIndex(folder->children, index);
        if (!isFolder(node))
            longest = std::max(longest, KZStringGetLength(static_cast<QYDebugMenuItem*>(node)->name));
    }
    for (int64_t index = 0; index < count; ++index) {
        void* node = KZListGetObjectAtIndex(folder->children, index);
        if (isFolder(node)) continue;
        auto* item = static_cast<QYDebugMenuItem*>(node);
        // For names "Bias" and "Distance", longest is 8, so the gaps are 7 and 3. Both values then
        // start 11 columns after their names begin.
        item->gap = static_cast<int32_t>(longest - KZStringGetLength(item->name) + 3);
    }
}

// There is no init slot: items are made by passing an allocated object to one of the three
// QYDebugMenuItemInit functions.
KZClass* QYDebugMenuItemClass() {
    static const KZClassDefinition definition{
        "QYDebugMenuItem",       KZObjectClass, sizeof(QYDebugMenuItem), 0, nullptr,
        QYDebugMenuItemFinalize, nullptr};
    return KZGetLazyClass(&itemClass, definition);
}

void QYDebugMenuItemFinalize(void* object) {
    auto* item = static_cast<QYDebugMenuItem*>(object);
    item->name = static_cast<KZString*>(KZRelease(item->name));
    item->path = static_cast<KZString*>(KZRelease(item->path));
    item->target = static_cast<KZMetadata*>(KZRelease(item->target));
    item->action = static_cast<KZSelector*>(KZRelease(item->action));
    item->enumeration = static_cast<KZEnum*>(KZRelease(item->enumeration));
    item->choices = KZRelease(item->choices);
}

// The value is stored clamped into the range; when maximum is below minimum it becomes minimum.
QYDebugMenuItem* QYDebugMenuItemInitWithRange(void* object, KZString* path, uint32_t flags, int64_t value,
                                              int64_t minimum, int64_t maximum, void* target) {
    QYDebugMenuItem* item = initItem(object, path, target);
    if (item == nullptr) return nullptr;
    item->flags = flags;
    item->minimum = minimum;
    item->maximum = maximum;
    item->value = clampValue(value, minimum, maximum);
    return item;
}

// For an enum, value is an enum value and becomes the position of its name in the name list, or 0
// when no name matches. For a list, value is the index itself and is clamped to 0 to count - 1.
QYDebugMenuItem* QYDebugMenuItemInitWithChoices(void* object, KZString* path, uint32_t flags, int64_t value,
                                                void* choices, void* target) {
    QYDebugMenuItem* item = initItem(object, path, target);
    if (item == nullptr) return nullptr;
    item->flags = flags;
    int64_t index = value;
    if (KZIsKindOfClass(choices, KZEnumClass())) {
        item->enumeration = static_cast<KZEnum*>(KZRetain(choices));
        item->choices = KZRetain(KZEnumGetNames(item->enumeration, 1));
        index = 0;
        const int64_t count = KZListGetCount(item->choices);
        for (int64_t position = 0; position < count; ++position) {
            auto* name = static_cast<KZString*>(KZListGetObjectAtIndex(item->choices, position));
            if (KZEnumFromString(item->enumeration, name) == value) {
                index = position;
                break;
            }
        }
    } else if (choices != nullptr && KZQueryInterface(choices, KZSelector_List(), nullptr)) {
        item->choices = KZRetain(choices);
    }
    // No choice at all would leave the range 0..-1 and every read of the element past the end.
    if (item->choices == nullptr || KZListGetCount(item->choices) == 0) {
        QYReport(QYReportLevelError, QYReportCodeInvalidValue, 0,
                 "Possible values for a debug menu item must be a KZEnum or KZList.");
        // On failure, the object passed in is released here.
        KZRelease(item);
        return nullptr;
    }
    item->minimum = 0;
    // Three choices, for example, give a range of 0 to 2.
    item->maximum = KZListGetCount(item->choices) - 1;
    item->value = clampValue(index, item->minimum, item->maximum);
    return item;
}

// An action item sets no range. QYDebugMenuItemStep returns early for it, and commit sends its
// action instead of the change message.
QYDebugMenuItem* QYDebugMenuItemInitAction(void* object, KZString* path, void* target, KZSelector* action) {
    QYDebugMenuItem* item = initItem(object, path, target);
    if (item == nullptr) return nullptr;
    item->action = static_cast<KZSelector*>(KZRetain(action));
    return item;
}

// The name is retained and then autoreleased, so the caller gets it without taking ownership. The
// same pattern is used for the path.
KZString* QYDebugMenuItemGetName(QYDebugMenuItem* item) {
    if (item == nullptr) return nullptr;
    return static_cast<KZString*>(KZAutorelease(KZRetain(item->name)));
}

KZString* QYDebugMenuItemGetPath(QYDebugMenuItem* item) {
    if (item == nullptr) return nullptr;
    return static_cast<KZString*>(KZAutorelease(KZRetain(item->path)));
}

// An enum item gives the enum value parsed from the chosen name, a list item the chosen element's
// integer, and a range item its stored value.
int64_t QYDebugMenuItemGetInteger(QYDebugMenuItem* item) {
    if (item == nullptr) return 0;
    if (item->enumeration != nullptr)
        return KZEnumFromString(item->enumeration, static_cast<KZString*>(chosenElement(item)));
    if (item->choices != nullptr) {
        // A list may hold anything; only numbers and number texts have an integer.
        void* element = chosenElement(item);
        return element != nullptr && KZQueryInterface(element, KZSelector_Conversion(), nullptr)
                   ? KZGetInt64(element)
                   : 0;
    }
    return loadValue(item);
}

bool QYDebugMenuItemGetBool(QYDebugMenuItem* item) {
    return QYDebugMenuItemGetInteger(item) != 0;
}

// A stored 75, for example, gives 0.75.
double QYDebugMenuItemGetPercent(QYDebugMenuItem* item) {
    return static_cast<double>(QYDebugMenuItemGetInteger(item)) * 0.01;
}

// Only a choice item whose chosen element is a string gives a result. Range and action items have
// no chosen element, so they report a warning and give NULL.
KZString* QYDebugMenuItemGetString(QYDebugMenuItem* item) {
    if (item == nullptr) return nullptr;
    void* element = chosenElement(item);
    if (element != nullptr && KZIsKindOfClass(element, KZStringClass()))
        return static_cast<KZString*>(KZAutorelease(KZRetain(element)));
    QYReport(QYReportLevelWarning, QYReportCodeInconsistentState, 0,
             "Cannot resolve debug menu item '%@' to a string.", item->path);
    return nullptr;
}

// A choice item gives its chosen element, or NULL when the index lies outside the list; any other
// item gives a new number holding the stored value.
void* QYDebugMenuItemGetValueObject(QYDebugMenuItem* item) {
    if (item == nullptr) return nullptr;
    if (item->choices != nullptr) return KZAutorelease(KZRetain(chosenElement(item)));
    return KZAutorelease(KZNewNumberWithInt64(loadValue(item)));
}

// The value is stored as given, without clamping to the range.
void QYDebugMenuItemSetValue(QYDebugMenuItem* item, int64_t value) {
    if (item == nullptr) return;
    storeValue(item, value);
    announce(item);
}

// The value is read, the new one computed, then swapped in only if unchanged. If another thread
// changed the value in between, this step is dropped and nothing is announced.
void QYDebugMenuItemStep(QYDebugMenuItem* item, int64_t delta) {
    if (item == nullptr || item->action != nullptr) return;
    int64_t expected = loadValue(item);
    const int64_t value = stepped(item, expected, delta);
    // A value another thread stored meanwhile wins over this step.
    if (!__atomic_compare_exchange_n(&item->value, &expected, value, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE))
        return;
    announce(item);
}

// An action item sends its action; any other item sends the changed message, whatever its flags
// say.
void QYDebugMenuItemCommit(QYDebugMenuItem* item) {
    if (item == nullptr) return;
    sendToTarget(item, item->action != nullptr ? item->action : KZSelector_QYDebugMenuItemChanged());
}
