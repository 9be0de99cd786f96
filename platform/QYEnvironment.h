// Environments: named tables of shared variables (asset sources, settings, console, the global
// time scale) that the services of a program find by key path, and the calling thread's current
// environment, which the facades act on.
#pragma once

struct KZClass;
struct KZString;
struct QYEnvironment;

// "QYEnvironment", a KZObject. Init copies the name and sets "GlobalTimeScale" to the double 1.0.
KZClass* QYEnvironmentClass();
QYEnvironment* QYEnvironmentInit(void* environment, KZString* name);

// NULL for NULL.
KZString* QYEnvironmentGetName(QYEnvironment* environment);
// The variable at the key path, retained and autoreleased, read under the shared lock; NULL when
// it is absent or the environment is NULL.
void* QYEnvironmentGetVariable(QYEnvironment* environment, KZString* keyPath);
// Writes under the exclusive lock; a NULL value is ignored, so a variable cannot be cleared.
void QYEnvironmentSetVariable(QYEnvironment* environment, KZString* keyPath, void* value);

// The calling thread's current environment (borrowed; its thread dictionary holds it under
// "__qy_current_env"). With none, reports "No current environment" (warning 1001) and answers NULL.
QYEnvironment* QYGetCurrentEnvironment();
// NULL removes the calling thread's entry.
void QYSetCurrentEnvironment(QYEnvironment* environment);
