// Fuzzes key-path resolution, which reads paths from outside text (settings, scripts, archives):
// the first byte picks an operation, the rest is the path, resolved on a small fixed tree of
// objects with table properties (one named with a dot) and hash tables answering by interface.
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Instance layout of the fuzz class: the KZObject header comes first, and each later field's
// offset is handed to a property install in nodeClass. child, table and weak hold references that
// nodeFinalize releases, value and dotted back int32 properties, and pair backs an 8-byte struct
// property typed "Pair".
struct Node {
    KZObject header;
    void* child;
    void* table;
    void* weak;
    int32_t value;
    int32_t dotted;
    int32_t pair[2];
};

// Aborting on a failed condition makes libFuzzer keep the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

// Swallows runtime warnings and errors, so the many failed resolutions of random paths stay
// silent.
int quiet(const char*, va_list) {
    return 0;
}

KZString* str(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Each release's return value is stored back into its field, so the freed object is not kept
// there.
void nodeFinalize(void* object) {
    Node* node = static_cast<Node*>(object);
    node->child = KZRelease(node->child);
    node->table = KZRelease(node->table);
    node->weak = KZRelease(node->weak);
}

KZClass* nodeClass() {
    // Built once in a function-local static, so every input shares one class. "a.b" puts a dot
    // inside a single property name, which a path splitter can confuse with two keys.
    static KZClass* cls = [] {
        KZClass* made =
            KZNewClass(str("KZKeyPathFuzzNode"), KZObjectClass(), sizeof(Node), 0, nullptr, nodeFinalize);
        KZInstallObjectProperty(made, str("child"), nullptr, 0, offsetof(Node, child), nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
        KZInstallObjectProperty(made, str("table"), nullptr, 0, offsetof(Node, table), nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
        // Flagged weak, unlike child and table, so resolution through it meets a weak reference.
        KZInstallObjectProperty(made, str("weak"), nullptr, KZPropertyWeak, offsetof(Node, weak), nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        KZInstallNumericalProperty(made, str("value"), nullptr, 0, offsetof(Node, value),
                                   KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        KZInstallNumericalProperty(made, str("a.b"), nullptr, 0, offsetof(Node, dotted),
                                   KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        KZInstallStructProperty(made, str("pair"), str("Pair"), 0, offsetof(Node, pair), sizeof(int32_t[2]),
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return made;
    }();
    return cls;
}

// Releases the caller's reference after inserting, so callers must pass an object they own. That
// is why the leaf is retained before being put at 162.
void put(void* table, const char* key, void* object) {
    KZHashTableInsertObject(static_cast<KZHashTable*>(table), str(key), object, KZInsertAlways);
    KZRelease(object);
}

// root.child = leaf, root.weak -> leaf, root.table = {n: 1, "x.y": 2, x: {y: 3, node: leaf}}; the
// leaf points back at the root only weakly, so the tree frees itself.
void* makeTree() {
    Node* root = static_cast<Node*>(KZInit(KZAlloc(nodeClass(), 0)));
    Node* leaf = static_cast<Node*>(KZInit(KZAlloc(nodeClass(), 0)));
    leaf->value = 5;
    leaf->weak = KZRetainWeak(root);
    // Takes over the leaf's allocation reference without retaining; root's finalizer releases it.
    root->child = leaf;
    root->weak = KZRetainWeak(leaf);
    root->table = KZInit(KZAlloc(KZMutableHashTableClass(), 0));
    void* inner = KZInit(KZAlloc(KZMutableHashTableClass(), 0));
    put(inner, "y", KZNewNumberWithInt32(3));
    put(inner, "node", KZRetain(leaf));
    put(root->table, "n", KZNewNumberWithInt32(1));
    put(root->table, "x.y", KZNewNumberWithInt32(2));
    // inner's allocation reference is given away here, so only the table keeps it.
    put(root->table, "x", inner);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runtime and callbacks are set before the empty-input return, on every input.
    KZRuntimeInit(1);
    KZSetWarningCallback(quiet);
    KZSetErrorCallback(quiet);
    // An empty input has no operation byte.
    if (size == 0) return 0;
    KZPushAutoreleasePool();
    void* root = makeTree();
    // The path is every byte after the first, length given explicitly, so NULs and invalid UTF-8
    // stay in it; autoreleased until the pop at 213.
    KZString* path = static_cast<KZString*>(KZAutorelease(
        KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), data + 1, static_cast<int64_t>(size - 1))));
    void* holder = nullptr;
    KZString* name = nullptr;
    if (KZResolveKeyPath(root, path, &holder, &name)) {
        // On success the name must be the path's trailing bytes: with a 5-byte path and a 1-byte
        // name, the last path byte is compared with the name.
        check(holder != nullptr && name != nullptr);
        // The name is what is left of the path: its tail.
        const int64_t pathLength = KZStringGetByteLength(path);
        const int64_t nameLength = KZStringGetByteLength(name);
        // Keeps the memcmp offset, pathLength minus nameLength, from going negative.
        check(nameLength <= pathLength);
        check(std::memcmp(KZStringGetCStringPtr(path) + (pathLength - nameLength),
                          KZStringGetCStringPtr(name), static_cast<size_t>(nameLength)) == 0);
    }
    int32_t numbers[2] = {0, 0};
    // The first byte modulo 6 picks one operation, for example 7 gives case 1. numbers serves as
    // the two-int32 buffer for the struct operations.
    switch (data[0] % 6) {
    case 0:
        KZGetPropertyForKeyPath(root, path, true);
        break;
    case 1:
        KZGetNumericalPropertyForKeyPath(root, path, numbers, KZEncode(KZEncodingTypeInt32, 2));
        break;
    case 2:
        KZGetStructPropertyForKeyPath(root, path, str("Pair"), numbers, sizeof numbers);
        break;
    case 3:
        KZSetNumericalPropertyForKeyPath(root, path, numbers, KZEncode(KZEncodingTypeInt32, 1));
        break;
    case 4:
        KZSetStructPropertyForKeyPath(root, path, str("Pair"), numbers, sizeof numbers);
        break;
    default:
        // The value 9 is autoreleased, so the pool frees it whether or not the set succeeds.
        KZSetPropertyForKeyPath(root, path, KZAutorelease(KZNewNumberWithInt32(9)), true);
        break;
    }
    // Root's finalizer releases child and table, freeing the rest of the tree.
    KZRelease(root);
    KZPopAutoreleasePool();
    return 0;
}
