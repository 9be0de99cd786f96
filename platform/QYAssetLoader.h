// Asset loaders: the pair of functions an asset source calls to build an asset and to list what
// its descriptor refers to, and the stock loaders for data, text, JSON and EGG archives.
#pragma once

struct KZClass;
struct KZString;
struct QYAssetLoader;
struct QYAssetSource;

// Builds the asset from its bare name and query dictionary (or NULL); an autoreleased object or
// NULL.
typedef void* (*QYAssetLoadFunction)(QYAssetLoader* loader, KZString* name, void* query,
                                     QYAssetSource* source);
// Appends to the list the names of the assets one descriptor section refers to.
typedef void (*QYAssetCollectDependenciesFunction)(QYAssetLoader* loader, void* section, void* list);

KZClass* QYAssetLoaderClass();
QYAssetLoader* QYAssetLoaderInit(void* loader, QYAssetLoadFunction load,
                                 QYAssetCollectDependenciesFunction collectDependencies);
// NULL loader gives NULL or does nothing.
void* QYAssetLoaderLoad(QYAssetLoader* loader, KZString* name, void* query, QYAssetSource* source);
void QYAssetLoaderCollectDependencies(QYAssetLoader* loader, void* section, void* list);
// The stock collector: nothing.
void QYAssetLoaderNoDependencies(QYAssetLoader* loader, void* section, void* list);

// New autoreleased stock loaders. Data: the bytes of the descriptor's "data" file (else the
// asset's), gunzipped when "compressed" is true. Text, JSON, EGG: the typed loads.
QYAssetLoader* QYDataAssetLoader();
QYAssetLoader* QYTextAssetLoader();
QYAssetLoader* QYJSONAssetLoader();
QYAssetLoader* QYEggAssetLoader();
