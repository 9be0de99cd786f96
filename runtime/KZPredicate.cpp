// Predicates: the operator table and its name dictionary, both made once and never freed, the
// evaluation that resolves the operands against a target, the descriptions and the archive form
// (the operator by name). Operands are copied at init, so a predicate never changes and any
// thread may evaluate it.
#include "runtime/KZPredicate.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include <array>

struct KZPredicate {
    KZObject header;
    int32_t op;
    void* objA;     // copied, or NULL
    KZString* keyA; // copied, or NULL
    void* objB;
    KZString* keyB;
};

namespace {

KZLazyClass predicateClass;

bool isPredicate(void* object) {
    return object != nullptr && KZIsKindOfClass(object, KZPredicateClass());
}

bool isString(void* object) {
    return object != nullptr && KZIsKindOfClass(object, KZStringClass());
}

bool hasInterface(void* object, KZSelector* selector) {
    return object != nullptr && KZQueryInterface(object, selector, nullptr);
}

bool evaluate(KZPredicate* predicate, void* target);

// The truth of an operand: a predicate is evaluated, any other object read as a boolean. An
// object without the Conversion interface is false rather than the end of the process, since
// operands may come from an archive.
bool truthOf(void* object, void* target) {
    if (isPredicate(object)) return evaluate(static_cast<KZPredicate*>(object), target);
    if (object == nullptr || !hasInterface(object, KZSelector_Conversion())) return false;
    return KZGetBool(object);
}

struct ElementWalk {
    void* target;
    bool stopWhen; // the truth of an element that ends the walk
};

int32_t stopAtTruth(void* element, void* context) {
    const ElementWalk* walk = static_cast<const ElementWalk*>(context);
    return truthOf(element, walk->target) == walk->stopWhen ? 1 : 0;
}

// True when some element of the collection a evaluates to the given truth.
bool someElementIs(void* a, void* target, bool truth) {
    ElementWalk walk{target, truth};
    return KZForeachObject(a, stopAtTruth, &walk) != 0;
}

bool isCollection(void* object) {
    return hasInterface(object, KZSelector_Collection());
}

bool unspecifiedOp(void*, void*, void*) {
    return false;
}

bool notOp(void* a, void*, void* target) {
    return !truthOf(a, target);
}

bool andOp(void* a, void* b, void* target) {
    return truthOf(a, target) && truthOf(b, target);
}

bool orOp(void* a, void* b, void* target) {
    return truthOf(a, target) || truthOf(b, target);
}

bool isOp(void* a, void* b, void*) {
    return a == b;
}

bool isntOp(void* a, void* b, void*) {
    return a != b;
}

bool eqOp(void* a, void* b, void* target) {
    if (!isPredicate(a) && !isPredicate(b)) return KZEqual(a, b);
    return truthOf(a, target) == truthOf(b, target);
}

bool neqOp(void* a, void* b, void* target) {
    return !eqOp(a, b, target);
}

// The orderings read as their names say: "x LT 5" holds when x orders before 5.
bool ltOp(void* a, void* b, void*) {
    return KZCompare(a, b) < 0;
}

bool lteOp(void* a, void* b, void*) {
    return KZCompare(a, b) <= 0;
}

bool gtOp(void* a, void* b, void*) {
    return KZCompare(a, b) > 0;
}

bool gteOp(void* a, void* b, void*) {
    return KZCompare(a, b) >= 0;
}

bool allOp(void* a, void*, void* target) {
    return isCollection(a) && !someElementIs(a, target, false);
}

bool anyOp(void* a, void*, void* target) {
    return isCollection(a) && someElementIs(a, target, true);
}

bool noneOp(void* a, void*, void* target) {
    return !isCollection(a) || !someElementIs(a, target, true);
}

// The string forms read both operands' text, so both must be strings; a collection is asked only
// when it has the interface.
bool contains(void* container, void* element) {
    if (isString(container))
        return isString(element) &&
               KZStringHasSubstring(static_cast<KZString*>(container), static_cast<KZString*>(element));
    return isCollection(container) && KZContainsObject(container, element);
}

bool inOp(void* a, void* b, void*) {
    return contains(b, a);
}

bool containsOp(void* a, void* b, void*) {
    return contains(a, b);
}

bool hasKey(void* collection, void* key) {
    return hasInterface(collection, KZSelector_KeyedCollection()) && KZContainsKey(collection, key);
}

bool keyInOp(void* a, void* b, void*) {
    return hasKey(b, a);
}

bool containsKeyOp(void* a, void* b, void*) {
    return hasKey(a, b);
}

bool isaOp(void* a, void* b, void*) {
    if (a == nullptr) return true;
    if (b == nullptr) return false;
    if (KZIsKindOfClass(b, KZClassClass())) return KZIsKindOfClass(a, static_cast<KZClass*>(b));
    if (KZIsKindOfClass(b, KZSelectorClass()))
        return KZQueryInterface(a, static_cast<KZSelector*>(b), nullptr);
    return false;
}

// True when both operands are strings and the test holds.
template <bool (*test)(KZString*, KZString*)>
bool stringOp(void* a, void* b, void*) {
    return isString(a) && isString(b) && test(static_cast<KZString*>(a), static_cast<KZString*>(b));
}

typedef bool (*OperatorFunction)(void* a, void* b, void* target);

// The one list of operators: number (the row's index), name, aliases, function.
struct OperatorRow {
    const char* name;
    std::array<const char*, 2> aliases; // NULL where a row has fewer
    OperatorFunction function;
};

constexpr OperatorRow operatorRows[KZPredicateOperatorCount] = {
    {"Unspecified", {nullptr, nullptr}, unspecifiedOp},
    {"NOT", {"!", nullptr}, notOp},
    {"AND", {"&&", nullptr}, andOp},
    {"OR", {"||", nullptr}, orOp},
    {"IS", {nullptr, nullptr}, isOp},
    {"ISNT", {nullptr, nullptr}, isntOp},
    {"EQ", {"=", "=="}, eqOp},
    {"NEQ", {"!=", "<>"}, neqOp},
    {"LT", {"<", nullptr}, ltOp},
    {"LTE", {"<=", nullptr}, lteOp},
    {"GT", {">", nullptr}, gtOp},
    {"GTE", {">=", nullptr}, gteOp},
    {"ALL", {nullptr, nullptr}, allOp},
    {"ANY", {nullptr, nullptr}, anyOp},
    {"NONE", {nullptr, nullptr}, noneOp},
    {"IN", {nullptr, nullptr}, inOp},
    {"CONTAINS", {nullptr, nullptr}, containsOp},
    {"KEYIN", {nullptr, nullptr}, keyInOp},
    {"CONTAINSKEY", {nullptr, nullptr}, containsKeyOp},
    {"ISA", {nullptr, nullptr}, isaOp},
    {"LIKE", {nullptr, nullptr}, stringOp<KZStringEqualToString>},
    {"BEGINSWITH", {nullptr, nullptr}, stringOp<KZStringHasPrefix>},
    {"ENDSWITH", {nullptr, nullptr}, stringOp<KZStringHasSuffix>},
};

struct OperatorEntry {
    int32_t number;
    KZString* name; // constant
    OperatorFunction function;
};

OperatorEntry* operatorTable;
uint32_t operatorTableLock;
void* operatorNames;
uint32_t operatorNamesLock;

OperatorEntry* makeOperatorTable() {
    OperatorEntry* table = new OperatorEntry[KZPredicateOperatorCount];
    for (int32_t number = 0; number < KZPredicateOperatorCount; ++number)
        table[number] = {number, KZStringGetConstantString(operatorRows[number].name, true),
                         operatorRows[number].function};
    return table;
}

const OperatorEntry* operatorAt(int32_t op) {
    return &KZCreateOnce(&operatorTable, &operatorTableLock, makeOperatorTable)[op];
}

void addOperatorName(void* names, const char* name, int32_t number) {
    KZNumber* value = KZNewNumberWithInt32(number);
    KZDictionaryAddObject(names, KZStringGetConstantString(name, true), value);
    KZRelease(value);
}

// Names first, then the aliases where no name took them.
void* makeOperatorNames() {
    void* names = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    for (int32_t number = 0; number < KZPredicateOperatorCount; ++number)
        addOperatorName(names, operatorRows[number].name, number);
    for (int32_t number = 0; number < KZPredicateOperatorCount; ++number)
        for (const char* alias : operatorRows[number].aliases)
            if (alias != nullptr) addOperatorName(names, alias, number);
    return names;
}

// An operand: the stored object or else the target, then the key path read from it through the
// property system, whose warnings name a path that does not resolve.
void* resolveOperand(void* object, KZString* key, void* target) {
    void* value = object != nullptr ? object : target;
    return key != nullptr ? KZGetPropertyForKeyPath(value, key, true) : value;
}

// A predicate that walks a target holding the predicate itself (ALL over a list that contains it)
// would evaluate itself without end, and an archive may hold a predicate inside a collection that
// it holds, which its description would follow without end. Nesting this deep is reported once,
// and every evaluation or description on the thread (the outer ones included) gives up until the
// outermost one returns, so that walks unwind at once.
constexpr int32_t maximumNesting = 512;

struct Nesting {
    int32_t depth;
    bool tooDeep;
};

thread_local Nesting evaluationNesting;
thread_local Nesting descriptionNesting;

class NestingLevel {
public:
    NestingLevel(Nesting& nesting, const char* operation) : nesting_(nesting) {
        if (++nesting_.depth > maximumNesting && !nesting_.tooDeep) {
            nesting_.tooDeep = true;
            KZError("%s: Predicates nested deeper than %d levels", operation, maximumNesting);
        }
    }
    ~NestingLevel() {
        if (--nesting_.depth == 0) nesting_.tooDeep = false;
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool tooDeep() const { return nesting_.tooDeep; }

private:
    Nesting& nesting_;
};

bool evaluate(KZPredicate* predicate, void* target) {
    const NestingLevel level(evaluationNesting, "KZPredicateEvaluate");
    if (level.tooDeep()) return false;
    void* a = resolveOperand(predicate->objA, predicate->keyA, target);
    void* b = resolveOperand(predicate->objB, predicate->keyB, target);
    const bool result = operatorAt(predicate->op)->function(a, b, target);
    return result && !level.tooDeep();
}

void predicateFinalize(void* object) {
    KZPredicate* predicate = static_cast<KZPredicate*>(object);
    predicate->objA = KZRelease(predicate->objA);
    predicate->keyA = static_cast<KZString*>(KZRelease(predicate->keyA));
    predicate->objB = KZRelease(predicate->objB);
    predicate->keyB = static_cast<KZString*>(KZRelease(predicate->keyB));
}

// The operators that take only the first operand describe it after their name.
bool isPrefixOperator(int32_t op) {
    return op == KZPredicateNot || op == KZPredicateAll || op == KZPredicateAny || op == KZPredicateNone;
}

void* describedOperand(void* object) {
    return object != nullptr ? object : KZStringGetConstantString("*", true);
}

void predicateAddToEgg(void* object, KZEggArchiver* archiver) {
    const KZPredicate* predicate = static_cast<const KZPredicate*>(object);
    KZEggAddObject(archiver, "op", KZPredicateOperatorGetName(predicate->op));
    KZEggAddObject(archiver, "obj_a", predicate->objA);
    KZEggAddObject(archiver, "key_a", predicate->keyA);
    KZEggAddObject(archiver, "obj_b", predicate->objB);
    KZEggAddObject(archiver, "key_b", predicate->keyB);
}

// Marks a predicate whose operands are being read from an archive.
constexpr int32_t operatorBeingRead = -1;

// An operand read from an archive. A predicate still being read is met only through a cycle in
// the archive, which evaluations and descriptions would follow without end, so it is refused.
void* eggOperand(KZEggUnarchiver* unarchiver, const char* key) {
    void* operand = KZEggGetObject(unarchiver, key);
    if (isPredicate(operand) && static_cast<KZPredicate*>(operand)->op == operatorBeingRead) {
        KZError("KZPredicateInitWithEgg: '%s' refers back to a predicate that is being read", key);
        return nullptr;
    }
    return operand;
}

// Key paths are read as text, so anything but a string is refused.
KZString* eggKeyPath(KZEggUnarchiver* unarchiver, const char* key) {
    void* path = KZEggGetObject(unarchiver, key);
    if (path == nullptr || isString(path)) return static_cast<KZString*>(path);
    KZError("KZPredicateInitWithEgg: '%s' is a %@, not a key path", key, KZGetClassName(path));
    return nullptr;
}

void* predicateInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    static_cast<KZPredicate*>(object)->op = operatorBeingRead;
    const int32_t op =
        KZPredicateOperatorFromString(static_cast<KZString*>(KZEggGetObject(unarchiver, "op")));
    void* objA = eggOperand(unarchiver, "obj_a");
    KZString* keyA = eggKeyPath(unarchiver, "key_a");
    void* objB = eggOperand(unarchiver, "obj_b");
    KZString* keyB = eggKeyPath(unarchiver, "key_b");
    return KZPredicateInit(object, op, objA, keyA, objB, keyB);
}

// Property requirements may be any object, so the class test stays.
bool meetsRequirement(void* requirement, void* value) {
    return KZPredicateEvaluate(requirement, value);
}

// Properties test their requirements through predicates once the class exists.
void installPredicateInterfaces(KZClass* cls) {
    KZSetPropertyRequirementEvaluator(meetsRequirement);
    KZInterface* description = KZNewInterface(KZSelector_Description());
    KZDescriptionInterface* descriptionRecord = reinterpret_cast<KZDescriptionInterface*>(description);
    descriptionRecord->getDescription = KZPredicateGetDescription;
    descriptionRecord->getSizeInBytes = KZDefaultGetSizeInBytes;
    KZInstallInterface(cls, description);
    KZRelease(description);

    KZInterface* egg = KZNewInterface(KZSelector_Egg());
    KZEggInterface* eggRecord = reinterpret_cast<KZEggInterface*>(egg);
    eggRecord->initWithEgg = predicateInitWithEgg;
    eggRecord->addToEgg = predicateAddToEgg;
    KZInstallInterface(cls, egg);
    KZRelease(egg);
}

} // namespace

KZClass* KZPredicateClass() {
    static const KZClassDefinition definition{"KZPredicate", KZObjectClass,     sizeof(KZPredicate),       0,
                                              nullptr,       predicateFinalize, installPredicateInterfaces};
    return KZGetLazyClass(&predicateClass, definition);
}

KZPredicate* KZPredicateInit(void* object, int32_t op, void* objA, KZString* keyA, void* objB,
                             KZString* keyB) {
    KZPredicate* predicate = static_cast<KZPredicate*>(KZSuperInit(object, KZObjectClass()));
    if (predicate == nullptr) return nullptr;
    if (op < 0 || op >= KZPredicateOperatorCount) {
        KZFailedCheck(__func__, "op >= 0 && op < KZPredicateOperatorCount");
        op = KZPredicateUnspecified;
    }
    predicate->op = op;
    predicate->objA = KZCopy(objA);
    predicate->keyA = static_cast<KZString*>(KZCopy(keyA));
    predicate->objB = KZCopy(objB);
    predicate->keyB = static_cast<KZString*>(KZCopy(keyB));
    return predicate;
}

KZPredicate* KZPredicateInitWithFormat(void*, const char*, ...) {
    KZFatalError("KZPredicateInitWithFormat: Not Implemented");
}

bool KZPredicateEvaluate(void* predicate, void* target) {
    if (!isPredicate(predicate)) return truthOf(predicate, target);
    return evaluate(static_cast<KZPredicate*>(predicate), target);
}

bool KZPredicateEvaluateWithoutTarget(void* predicate) {
    return KZPredicateEvaluate(predicate, nullptr);
}

bool KZPredicateEvaluateUnbound(KZPredicate* predicate) {
    return KZPredicateCheckRequirement(predicate, nullptr);
}

bool KZPredicateCheckRequirement(KZPredicate* predicate, void* value) {
    return predicate != nullptr && evaluate(predicate, value);
}

void* KZPredicateOperatorNames() {
    return KZCreateOnce(&operatorNames, &operatorNamesLock, makeOperatorNames);
}

int32_t KZPredicateOperatorFromString(KZString* name) {
    void* number = KZDictionaryGetObject(KZPredicateOperatorNames(), name);
    return number != nullptr ? KZGetInt32(number) : KZPredicateUnspecified;
}

KZString* KZPredicateOperatorGetName(int32_t op) {
    if (op < 0 || op >= KZPredicateOperatorCount) return nullptr;
    return operatorAt(op)->name;
}

KZString* KZPredicateGetDescription(void* object) {
    if (object == nullptr) return nullptr;
    const KZPredicate* predicate = static_cast<const KZPredicate*>(object);
    const NestingLevel level(descriptionNesting, "KZPredicateGetDescription");
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    if (level.tooDeep()) {
        KZStringAppendFormat(text, "...");
        return static_cast<KZString*>(KZAutorelease(text));
    }
    KZString* name = KZPredicateOperatorGetName(predicate->op);
    void* a = describedOperand(predicate->objA);
    void* b = describedOperand(predicate->objB);
    if (isPrefixOperator(predicate->op)) {
        if (predicate->keyA != nullptr)
            KZStringAppendFormat(text, "%@ %@.%@", name, a, predicate->keyA);
        else
            KZStringAppendFormat(text, "%@ %@", name, a);
    } else if (predicate->keyA != nullptr && predicate->keyB != nullptr) {
        KZStringAppendFormat(text, "%@.%@ %@ %@.%@", a, predicate->keyA, name, b, predicate->keyB);
    } else if (predicate->keyA != nullptr) {
        KZStringAppendFormat(text, "%@.%@ %@ %@", a, predicate->keyA, name, b);
    } else if (predicate->keyB != nullptr) {
        KZStringAppendFormat(text, "%@ %@ %@.%@", a, name, b, predicate->keyB);
    } else {
        KZStringAppendFormat(text, "%@ %@ %@", a, name, b);
    }
    return static_cast<KZString*>(KZAutorelease(text));
}
