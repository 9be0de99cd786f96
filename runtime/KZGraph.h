// KZGraph: a directed graph over arbitrary runtime objects, each node mapped to the list of its
// outgoing KZGraphEdges (an undirected connection is two edges), with node and edge queries, a
// breadth-first traversal and a best-first shortest-path search (A*) driven by caller callbacks.
#pragma once

#include "runtime/KZCollection.h"

#include <cstdint>

struct KZClass;
struct KZGraph;
struct KZGraphEdge;

// The cost of going from one node to a neighbour, and the estimate of the remaining cost from a
// node to the goal. The search trusts both.
typedef double (*KZGraphCostFunction)(void* from, void* to, void* context);
typedef double (*KZGraphHeuristicFunction)(void* node, void* goal, void* context);

KZClass* KZGraphClass();
KZClass* KZGraphEdgeClass();

// A NULL graph does nothing and answers 0, NULL or false throughout. Nodes are found by KZEqual
// and KZHash, and the graph keeps a copy (KZCopy) of each; edges are matched on their to node by
// identity. Nodes outside the graph are no error: lookups answer NULL, 0 or false.

// Gives the node an empty edge list unless it is in the graph already.
void KZGraphAddNode(KZGraph* graph, void* node);
// Finds or makes the edge from -> to and, when bidirectional, to -> from; otherwise to gets an
// empty edge list when it had none. edges (optional) receives the first edge in edges[0] and the
// second in edges[1], which a one-way call leaves untouched. The edges are borrowed.
void KZGraphAddEdge(KZGraph* graph, void* from, void* to, bool bidirectional, KZGraphEdge** edges);
// Removes the first edge from -> to (and to -> from when bidirectional). A node whose only edge
// goes leaves the graph with it.
void KZGraphRemoveEdge(KZGraph* graph, void* from, void* to, bool bidirectional);
void KZGraphRemoveAllNodes(KZGraph* graph);
bool KZGraphContainsNode(KZGraph* graph, void* node);
bool KZGraphHasEdge(KZGraph* graph, void* from, void* to);
// Borrowed: the first edge from -> to, or NULL.
KZGraphEdge* KZGraphGetEdge(KZGraph* graph, void* from, void* to);
// Borrowed: the node's own edge list (a mutable list of KZMutableListClass), or NULL.
void* KZGraphGetEdges(KZGraph* graph, void* node);
int64_t KZGraphGetEdgeCount(KZGraph* graph);
int64_t KZGraphGetNodeCount(KZGraph* graph);
// A new autoreleased array of the graph's nodes (the stored copies).
void* KZGraphGetAllNodes(KZGraph* graph);
// The walks answer the callback's first non-zero result, which ends them, or 0.
int32_t KZGraphForeachNode(KZGraph* graph, KZApplierFunction callback, void* context);
// Every node's edges, list by list, each list in order.
int32_t KZGraphForeachEdge(KZGraph* graph, KZApplierFunction callback, void* context);
// Breadth-first from the start node. A node counts as visited once it leaves the queue, so a node
// queued along several edges before that reaches the callback once per such edge.
int32_t KZGraphTraverse(KZGraph* graph, void* start, KZApplierFunction callback, void* context);
// A* search: a new autoreleased list (KZMutableListClass) of the nodes from start to goal, the
// goal recognised by identity; NULL when the goal cannot be reached.
void* KZGraphGetShortestPath(KZGraph* graph, void* start, void* goal, KZGraphCostFunction cost,
                             KZGraphHeuristicFunction heuristic, void* context);
// A cost callback that answers 1.0 for every pair.
double KZGraphUniformCost(void* from, void* to, void* context);

// Both nodes retained; NULL edge gives NULL.
KZGraphEdge* KZGraphEdgeInit(void* edge, void* from, void* to);
// Borrowed; NULL for a NULL edge.
void* KZGraphEdgeGetFrom(KZGraphEdge* edge);
void* KZGraphEdgeGetTo(KZGraphEdge* edge);
void* KZGraphEdgeGetUserInfo(KZGraphEdge* edge);
// The caller's own object, retained; copies of the edge do not carry it.
void KZGraphEdgeSetUserInfo(KZGraphEdge* edge, void* userInfo);
