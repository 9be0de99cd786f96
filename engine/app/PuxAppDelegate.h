// The engine's application delegate: the run-time class "PuxAppDelegate" that the platform main
// loop makes at start-up and asks about launching and quitting, each answer given by the current
// application (PuxCurrentApp) inside an autorelease pool of its own.
#pragma once

struct KZClass;

// The class, made on first request (under the getter's spin flag) and kept for the process.
KZClass* PuxAppDelegateClass();
