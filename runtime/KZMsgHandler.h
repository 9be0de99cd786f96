// Message handlers: one-method interfaces used as dynamically dispatched messages. A missing
// handler is no error but the shared default handler, which answers 0; a class may answer
// selectors it has no handler for through its "KZRespondsToDynamicMsg" and "KZDynamicMsgHandler"
// handlers.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZClass;
struct KZSelector;

// Called with the receiver, the selector sent and the message's argument; 0 means not handled
// or refused.
typedef intptr_t (*KZMsgHandlerFunction)(void* object, KZSelector* selector, void* argument);

// An interface whose one slot is the handler's function.
struct KZMsgHandler {
    KZInterface base;
    KZMsgHandlerFunction method;
};

// Inserts a new handler into the instance table (the class table) without inheriting; the table
// holds the only reference.
void KZInstallMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandlerFunction function);
void KZInstallClassMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandlerFunction function);

// The installed or dynamic handler, else the default one; NULL object gives the default one.
KZMsgHandler* KZGetMsgHandler(void* object, KZSelector* selector);
// True when an installed or dynamic handler was found; otherwise out (optional) receives the
// default handler.
bool KZQueryMsgHandler(void* object, KZSelector* selector, KZMsgHandler** out);
// The same on the class table; NULL class gives the default handler and false.
KZMsgHandler* KZGetClassMsgHandler(KZClass* cls, KZSelector* selector);
bool KZQueryClassMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandler** out);

// The shared default handler of the "MsgHandlerNotFound" selector, made on first use.
KZMsgHandler* KZMsgHandlerNotFound();

// The special message selectors, each made on first use. A "KZRespondsToDynamicMsg" handler
// receives the requested selector as its argument and answers nonzero to have the class's
// "KZDynamicMsgHandler" handler serve it.
KZSelector* KZDynamicMsgHandler();
KZSelector* KZRespondsToDynamicMsg();
KZSelector* MsgHandlerNotFound();
