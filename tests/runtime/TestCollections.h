// Two small container classes for the collection tests, written only on the public interfaces of
// KZCollection.h: a mutable list over a generic array, and a mutable table that is a dictionary
// and a set at once, searched linearly by KZEqual. They let the algorithms be tested apart from
// the runtime's own container classes.
#pragma once

struct KZClass;

// "TestList": Collection, List, Set, Comparison and Description as a mutable array has them.
KZClass* TestListClass();
// "TestTable": Collection, KeyedCollection, Dictionary, Set, Comparison and Description as a
// mutable hash table has them; entries in insertion order, keys copied, set members stored twice.
KZClass* TestTableClass();
