// KZPair: two objects fixed at init, compared element by element. The sorted-keys list of a keyed
// collection holds one pair (key, object) per entry.
#pragma once

struct KZClass;
struct KZPair;

KZClass* KZPairClass();
// Both elements retained; NULL is allowed for either. NULL pair gives NULL.
KZPair* KZPairInit(void* pair, void* first, void* second);
// Borrowed; NULL for a NULL pair.
void* KZPairGetFirstObject(KZPair* pair);
void* KZPairGetSecondObject(KZPair* pair);
