// KZPredicate: an immutable test, one operator over two operands. Each operand is an object, a
// dotted key path read through the property system from that object (or from the target the
// predicate is evaluated against), or both. Properties use predicates as requirements on values.
#pragma once

#include <cstdint>

struct KZClass;
struct KZPredicate;
struct KZString;

// The operator numbers, the indexes of the operator table.
enum KZPredicateOperator : int32_t {
    KZPredicateUnspecified = 0,  // never true
    KZPredicateNot = 1,          // "NOT", "!": a does not evaluate true
    KZPredicateAnd = 2,          // "AND", "&&"
    KZPredicateOr = 3,           // "OR", "||"
    KZPredicateIs = 4,           // "IS": the same object
    KZPredicateIsnt = 5,         // "ISNT"
    KZPredicateEq = 6,           // "EQ", "=", "==": KZEqual, or equal truth when either is a predicate
    KZPredicateNeq = 7,          // "NEQ", "!=", "<>"
    KZPredicateLt = 8,           // "LT", "<": KZCompare(a, b) < 0
    KZPredicateLte = 9,          // "LTE", "<="
    KZPredicateGt = 10,          // "GT", ">"
    KZPredicateGte = 11,         // "GTE", ">="
    KZPredicateAll = 12,         // every element of the collection a evaluates true
    KZPredicateAny = 13,         // some element of the collection a evaluates true
    KZPredicateNone = 14,        // a is no collection, or no element evaluates true
    KZPredicateIn = 15,          // the text of a inside the string b, or a inside the collection b
    KZPredicateContains = 16,    // the reverse of IN
    KZPredicateKeyIn = 17,       // the keyed collection b has the key a
    KZPredicateContainsKey = 18, // the keyed collection a has the key b
    KZPredicateIsa = 19,         // a is NULL, a kind of the class b, or answers the selector b
    KZPredicateLike = 20,        // equal strings
    KZPredicateBeginsWith = 21,  // a's text starts with b's
    KZPredicateEndsWith = 22,    // a's text ends with b's
    KZPredicateOperatorCount = 23,
};

KZClass* KZPredicateClass();

// The four operands are copied (KZCopy); any may be NULL. An operator outside the table reports a
// failed check and the predicate gets Unspecified. NULL predicate gives NULL.
KZPredicate* KZPredicateInit(void* predicate, int32_t op, void* objA, KZString* keyA, void* objB,
                             KZString* keyB);
// Reading predicates from text is not available: ends the process.
[[noreturn]] KZPredicate* KZPredicateInitWithFormat(void* predicate, const char* format, ...);

// The predicate's truth for the target, which stands in for a NULL operand object. An object that
// is no predicate answers its own truth: the boolean singletons their value, other objects their
// Conversion interface's getBool, false without one. NULL is false.
bool KZPredicateEvaluate(void* predicate, void* target);
bool KZPredicateEvaluateWithoutTarget(void* predicate);
// The same without the class test, for callers that hold a predicate: a NULL target, or the
// value as target (the property system's requirement check). NULL is false.
bool KZPredicateEvaluateUnbound(KZPredicate* predicate);
bool KZPredicateCheckRequirement(KZPredicate* predicate, void* value);

// The dictionary (borrowed, made once) from every operator name and alias to its number as an
// int32_t KZNumber.
void* KZPredicateOperatorNames();
// The number of a name or alias; 0 for a name the table does not hold.
int32_t KZPredicateOperatorFromString(KZString* name);
// The table's name (a constant string); NULL outside the table.
KZString* KZPredicateOperatorGetName(int32_t op);

// "*.x LT 5": the operands ("*" for a NULL object, ".key" after it when a key path is set) around
// the operator's name, or after it for NOT, ALL, ANY and NONE. A new autoreleased
// KZMutableString; NULL gives NULL.
KZString* KZPredicateGetDescription(void* predicate);
