// The graph classes: the node dictionary with its edge lists, edge lookup and removal, copies,
// the breadth-first traversal and the A* search with its internal search records (KZGraphNode).
// Edge lists, the path and the temporaries are the runtime's default containers, reached only
// through the collection wrappers.
#include "runtime/KZGraph.h"

#include "runtime/KZBinaryTree.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLinkedList.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZThreadContext.h"

#include <cmath>

// A node with no outgoing edges still has an entry holding an empty list, and that entry is what
// makes it count as in the graph. Losing its last edge through removeEdge drops the entry as well.
struct KZGraph {
    KZObject header;
    void* nodes; // mutable dictionary: node (a copy) -> mutable list of its outgoing edges
};

// The ends are the objects passed in, not the dictionary's copies of the nodes, so an edge's to
// may be a different pointer from the key under which that node's own edges are stored.
struct KZGraphEdge {
    KZObject header;
    void* from;     // retained
    void* to;       // retained
    void* userInfo; // retained, or NULL
};

namespace {

// Each class is built on its first request through KZGetLazyClass and reused afterwards.
KZLazyClass graphClass;
KZLazyClass graphEdgeClass;
KZLazyClass graphNodeClass;

// A search record: the node is not retained, the graph holds it.
struct KZGraphNode {
    KZObject header;
    // Compared with the goal by identity in the search; it stays valid only while the start
    // argument or the edge that supplied it keeps it alive.
    void* node;
    double cost;     // from the start so far
    double estimate; // of the rest of the way to the goal
};

// No init, finalize or interfaces are needed, because a record holds no references and releasing
// it frees nothing else.
KZClass* KZGraphNodeClass() {
    static const KZClassDefinition definition{"KZGraphNode", KZObjectClass, sizeof(KZGraphNode), 0, nullptr,
                                              nullptr,       nullptr};
    return KZGetLazyClass(&graphNodeClass, definition);
}

KZGraph* asGraph(void* object) {
    return static_cast<KZGraph*>(object);
}

KZGraphEdge* asEdge(void* object) {
    return static_cast<KZGraphEdge*>(object);
}

// The caller owns the new object and must release or autorelease it.
void* newInstance(KZClass* cls) {
    return KZInit(KZAlloc(cls, 0));
}

// Calls the function on each object of a collection; its first non-zero result stops the walk.
template <typename Function>
int32_t walk(void* collection, Function function) {
    // The function object is handed over by address as the context and cast back inside a
    // capture-less lambda, which converts to the plain applier pointer. A non-zero result from the
    // function comes back unchanged.
    return KZForeachObject(
        collection, [](void* object, void* context) { return (*static_cast<Function*>(context))(object); },
        &function);
}

// KZGraphEdgeInit retains both ends; the caller owns the returned edge.
KZGraphEdge* newEdge(void* from, void* to) {
    return KZGraphEdgeInit(KZAlloc(KZGraphEdgeClass(), 0), from, to);
}

// Borrowed; NULL when the node has no entry.
void* edgesOf(KZGraph* graph, void* node) {
    return KZDictionaryGetObject(graph->nodes, node);
}

// Stores the list under the node, which the dictionary copies.
void storeEdges(KZGraph* graph, void* node, void* edges) {
    // Each caller releases its own reference right after storing, so the list lives on through the
    // dictionary.
    KZDictionarySetObject(graph->nodes, node, edges);
}

// Every edge list is made here.
void* newEdgeList() {
    return newInstance(KZMutableListClass());
}

// Replaces any list already stored under the node, so callers first check that there is none.
void addEmptyEdgeList(KZGraph* graph, void* node) {
    void* edges = newEdgeList();
    storeEdges(graph, node, edges);
    KZRelease(edges);
}

// Only the first edge in list order whose to is the very pointer given matches; an equal but
// distinct object does not.
KZGraphEdge* findEdge(KZGraph* graph, void* from, void* to) {
    KZGraphEdge* found = nullptr;
    walk(edgesOf(graph, from), [&](void* object) {
        if (asEdge(object)->to != to) return 0;
        found = asEdge(object);
        return 1;
    });
    return found;
}

KZGraphEdge* findOrCreateEdge(KZGraph* graph, void* from, void* to) {
    KZGraphEdge* edge = findEdge(graph, from, to);
    // Returning the edge already there keeps repeated calls from adding duplicate edges.
    if (edge != nullptr) return edge;
    // A from node without an entry gets its list only now, so the list is fetched again below.
    if (edgesOf(graph, from) == nullptr) addEmptyEdgeList(graph, from);
    edge = newEdge(from, to);
    KZListAppendObject(edgesOf(graph, from), edge);
    // The list holds the edge from here on; the pointer returned is borrowed.
    KZRelease(edge);
    return edge;
}

// Example: for the list [a->x, a->y, a->z] and to y, the walk counts index 1 for x and stops at y,
// which is then removed from index 1.
void removeEdge(KZGraph* graph, void* from, void* to) {
    void* edges = edgesOf(graph, from);
    int64_t index = 0;
    const bool found = walk(edges, [&](void* object) {
                           if (asEdge(object)->to == to) return 1;
                           index++;
                           return 0;
                       }) != 0;
    if (!found) return;
    // Removing the only edge drops the whole entry, so the from node leaves the graph instead of
    // keeping an empty list.
    if (KZListGetCount(edges) == 1) {
        KZDictionaryRemoveObject(graph->nodes, from);
    } else {
        KZListRemoveObjectAtIndex(edges, index);
    }
}

void* graphInit(void* object) {
    KZGraph* graph = static_cast<KZGraph*>(KZSuperInit(object, KZObjectClass()));
    // The graph owns this dictionary until graphFinalize releases it.
    if (graph != nullptr) graph->nodes = newInstance(KZMutableDictionaryClass());
    return graph;
}

void graphFinalize(void* object) {
    KZGraph* graph = asGraph(object);
    graph->nodes = KZRelease(graph->nodes);
}

// Copy and mutable copy: new lists that hold the same edges.
void* graphCopy(void* object) {
    KZGraph* source = asGraph(object);
    KZGraph* copy = static_cast<KZGraph*>(newInstance(KZGraphClass()));
    if (copy == nullptr) return nullptr;
    KZForeachKeyAndObject(
        source->nodes,
        [](void* node, void* edges, void* context) {
            void* copiedEdges = KZMutableCopy(edges);
            storeEdges(asGraph(context), node, copiedEdges);
            KZRelease(copiedEdges);
            return 0;
        },
        copy);
    return copy;
}

// Carries both the target graph and the options through the single context pointer of the keyed
// walk.
struct OptionsCopy {
    KZGraph* graph;
    uint32_t options;
};

// Nodes and the ends of every edge copied with the options, into new edges without user info.
void* graphCopyWithOptions(void* object, uint32_t options) {
    KZGraph* source = asGraph(object);
    OptionsCopy copy{static_cast<KZGraph*>(newInstance(KZGraphClass())), options};
    if (copy.graph == nullptr) return nullptr;
    KZForeachKeyAndObject(
        source->nodes,
        [](void* node, void* edges, void* context) {
            const OptionsCopy& target = *static_cast<OptionsCopy*>(context);
            void* copiedEdges = newEdgeList();
            walk(edges, [&](void* edge) {
                void* from = KZCopyWithOptions(asEdge(edge)->from, target.options);
                void* to = KZCopyWithOptions(asEdge(edge)->to, target.options);
                KZGraphEdge* copiedEdge = newEdge(from, to);
                KZListAppendObject(copiedEdges, copiedEdge);
                // The list now holds the edge and the edge holds both ends, so the local
                // references go.
                KZRelease(copiedEdge);
                KZRelease(from);
                KZRelease(to);
                return 0;
            });
            void* copiedNode = KZCopyWithOptions(node, target.options);
            storeEdges(target.graph, copiedNode, copiedEdges);
            KZRelease(copiedNode);
            KZRelease(copiedEdges);
            return 0;
        },
        &copy);
    return copy.graph;
}

int64_t getCountSlot(void* object) {
    return KZGraphGetNodeCount(asGraph(object));
}

bool containsObjectSlot(void* object, void* node) {
    return KZGraphContainsNode(asGraph(object), node);
}

// The collection interface walks the graph's nodes, not its edges.
int32_t foreachObjectSlot(void* object, KZApplierFunction callback, void* context) {
    return KZGraphForeachNode(asGraph(object), callback, context);
}

void installGraphInterfaces(KZClass* cls) {
    KZInterface* collection = KZNewInterface(KZSelector_Collection());
    KZCollectionInterface* record = reinterpret_cast<KZCollectionInterface*>(collection);
    record->getCount = getCountSlot;
    record->containsObject = containsObjectSlot;
    record->foreachObject = foreachObjectSlot;
    KZInstallInterface(cls, collection);
    // The class keeps the installed interface, so this reference is released.
    KZRelease(collection);

    KZInterface* copying = KZNewInterface(KZSelector_Copying());
    KZCopyingInterface* copy = reinterpret_cast<KZCopyingInterface*>(copying);
    copy->copy = graphCopy;
    // The graph has a single class, so copy and mutable copy both give a new graph of KZGraphClass
    // with new edge lists.
    copy->mutableCopy = graphCopy;
    copy->copyWithOptions = graphCopyWithOptions;
    KZInstallInterface(cls, copying);
    KZRelease(copying);
}

void edgeFinalize(void* object) {
    KZGraphEdge* edge = asEdge(object);
    edge->from = KZRelease(edge->from);
    edge->to = KZRelease(edge->to);
    edge->userInfo = KZRelease(edge->userInfo);
}

void* edgeCopy(void* object) {
    // Holds the same end objects; the user info is left behind.
    return newEdge(asEdge(object)->from, asEdge(object)->to);
}

void* edgeCopyWithOptions(void* object, uint32_t options) {
    void* from = KZCopyWithOptions(asEdge(object)->from, options);
    void* to = KZCopyWithOptions(asEdge(object)->to, options);
    KZGraphEdge* copy = newEdge(from, to);
    KZRelease(from);
    KZRelease(to);
    return copy;
}

void installEdgeInterfaces(KZClass* cls) {
    KZInterface* copying = KZNewInterface(KZSelector_Copying());
    KZCopyingInterface* copy = reinterpret_cast<KZCopyingInterface*>(copying);
    copy->copy = edgeCopy;
    copy->mutableCopy = edgeCopy;
    copy->copyWithOptions = edgeCopyWithOptions;
    KZInstallInterface(cls, copying);
    KZRelease(copying);
}

KZGraphNode* asRecord(const void* object) {
    // The const is cast away because the tree's comparator receives const pointers.
    return static_cast<KZGraphNode*>(const_cast<void*>(object));
}

// The open set's order: the smaller cost plus estimate first, equal sums by address, so that
// distinct records never compare equal and each keeps its own place in the tree. A sum that is
// not a number (a cost or estimate callback answered NaN) goes after every number, so the order
// stays total and a record can always be found again to be removed.
int32_t compareRecords(const void* a, const void* b) {
    if (a == b) return 0;
    const double sumA = asRecord(a)->cost + asRecord(a)->estimate;
    const double sumB = asRecord(b)->cost + asRecord(b)->estimate;
    const bool unorderedA = std::isnan(sumA), unorderedB = std::isnan(sumB);
    // Example: a NaN sum against 7 returns 1 when the NaN record is a, and -1 when it is b.
    if (unorderedA != unorderedB) return unorderedA ? 1 : -1;
    if (sumA < sumB) return -1;
    if (sumA > sumB) return 1;
    // Example: cost 2 with estimate 3 and cost 1 with estimate 4 both sum to 5, so the record at
    // the lower address comes first.
    return KZPointerCompare(a, b);
}

// What the search keeps: the frontier ordered by compareRecords, beside it each frontier node's
// record found by the node, the expanded nodes, and each reached node's predecessor.
struct Search {
    KZBinaryTree* open;
    // Keyed by node and looked up by equality, while the goal is recognised by identity.
    void* openRecords;
    void* visited;
    // Maps each reached node to the node it was reached from; start never gets an entry, which
    // ends the path walk.
    void* cameFrom;
};

void openRecord(Search& search, void* node, double cost, double estimate) {
    // The record is created with one reference; it is added to both the tree and the record
    // dictionary before this function gives its own reference up.
    KZGraphNode* record = static_cast<KZGraphNode*>(newInstance(KZGraphNodeClass()));
    record->node = node;
    record->cost = cost;
    record->estimate = estimate;
    KZBinaryTreeAddObjectToSet(search.open, record);
    KZDictionarySetObject(search.openRecords, node, record);
    KZRelease(record);
}

// Follows predecessor links from the goal back to start, whose missing entry yields NULL, then
// reverses. Example: cameFrom {C: B, B: A} and goal C give [C, B, A], reversed to [A, B, C]; a
// goal equal to start gives [start].
void* pathTo(Search& search, void* goal) {
    void* path = KZAutorelease(newInstance(KZMutableListClass()));
    for (void* node = goal; node != nullptr; node = KZDictionaryGetObject(search.cameFrom, node)) {
        KZListAppendObject(path, node);
    }
    KZListReverse(path);
    return path;
}

} // namespace

KZClass* KZGraphClass() {
    static const KZClassDefinition definition{"KZGraph", KZObjectClass, sizeof(KZGraph),       0,
                                              graphInit, graphFinalize, installGraphInterfaces};
    return KZGetLazyClass(&graphClass, definition);
}

KZClass* KZGraphEdgeClass() {
    static const KZClassDefinition definition{"KZGraphEdge", KZObjectClass, sizeof(KZGraphEdge),  0,
                                              nullptr,       edgeFinalize,  installEdgeInterfaces};
    return KZGetLazyClass(&graphEdgeClass, definition);
}

// A NULL node is never in the graph: adding one changes nothing.
void KZGraphAddNode(KZGraph* graph, void* node) {
    // Checking first keeps an existing node's edge list, which addEmptyEdgeList would otherwise
    // replace.
    if (graph == nullptr || node == nullptr || KZDictionaryContainsKey(graph->nodes, node)) return;
    addEmptyEdgeList(graph, node);
}

void KZGraphAddEdge(KZGraph* graph, void* from, void* to, bool bidirectional, KZGraphEdge** edges) {
    if (graph == nullptr || from == nullptr || to == nullptr) return;
    KZGraphEdge* forward = findOrCreateEdge(graph, from, to);
    if (edges != nullptr) edges[0] = forward;
    if (bidirectional) {
        KZGraphEdge* backward = findOrCreateEdge(graph, to, from);
        if (edges != nullptr) edges[1] = backward;
    } else {
        // A one-way edge still gives to an entry, so it counts as a node; on the bidirectional
        // path findOrCreateEdge already gives both ends a list.
        KZGraphAddNode(graph, to);
    }
}

void KZGraphRemoveEdge(KZGraph* graph, void* from, void* to, bool bidirectional) {
    if (graph == nullptr) return;
    removeEdge(graph, from, to);
    if (bidirectional) removeEdge(graph, to, from);
}

void KZGraphRemoveAllNodes(KZGraph* graph) {
    // Dropping the entries removes every node's edge list with it, so no edges remain either.
    if (graph != nullptr) KZDictionaryRemoveAllObjects(graph->nodes);
}

bool KZGraphContainsNode(KZGraph* graph, void* node) {
    return graph != nullptr && KZDictionaryContainsKey(graph->nodes, node);
}

bool KZGraphHasEdge(KZGraph* graph, void* from, void* to) {
    return KZGraphGetEdge(graph, from, to) != nullptr;
}

KZGraphEdge* KZGraphGetEdge(KZGraph* graph, void* from, void* to) {
    return graph != nullptr ? findEdge(graph, from, to) : nullptr;
}

void* KZGraphGetEdges(KZGraph* graph, void* node) {
    return graph != nullptr ? edgesOf(graph, node) : nullptr;
}

int64_t KZGraphGetEdgeCount(KZGraph* graph) {
    if (graph == nullptr) return 0;
    int64_t count = 0;
    // The walk over the dictionary yields its objects, the edge lists. Example: lists of 2, 1 and
    // 0 edges give 3.
    walk(graph->nodes, [&](void* edges) {
        count += KZListGetCount(edges);
        return 0;
    });
    return count;
}

int64_t KZGraphGetNodeCount(KZGraph* graph) {
    return graph != nullptr ? KZDictionaryGetCount(graph->nodes) : 0;
}

void* KZGraphGetAllNodes(KZGraph* graph) {
    return graph != nullptr ? KZDictionaryGetAllKeys(graph->nodes) : nullptr;
}

int32_t KZGraphForeachNode(KZGraph* graph, KZApplierFunction callback, void* context) {
    return graph != nullptr ? KZForeachKey(graph->nodes, callback, context) : 0;
}

int32_t KZGraphForeachEdge(KZGraph* graph, KZApplierFunction callback, void* context) {
    if (graph == nullptr) return 0;
    // A non-zero result from the inner walk is returned by the lambda, so it ends the outer walk
    // too.
    return walk(graph->nodes, [&](void* edges) { return KZForeachObject(edges, callback, context); });
}

int32_t KZGraphTraverse(KZGraph* graph, void* start, KZApplierFunction callback, void* context) {
    if (graph == nullptr || start == nullptr) return 0;
    void* visited = KZAutorelease(newInstance(KZMutableSetClass()));
    // The linked list is the FIFO queue; an empty queue makes KZListGetFirstObject answer NULL,
    // which ends the loop below.
    void* queue = KZAutorelease(newInstance(KZMutableLinkedListClass()));
    KZListAppendObject(queue, start);
    for (void* node = KZListGetFirstObject(queue); node != nullptr; node = KZListGetFirstObject(queue)) {
        // The callback sees the node before it is marked visited, and its non-zero result ends the
        // traversal at once.
        const int32_t result = callback(node, context);
        if (result != 0) return result;
        KZSetAddObject(visited, node);
        // The node must outlive its queue entry, which may have held the last reference.
        KZRetain(node);
        KZListRemoveFirstObject(queue);
        walk(edgesOf(graph, node), [&](void* edge) {
            // Only the visited set is checked, not the queue, which is why a node can be queued
            // more than once.
            if (!KZSetContainsObject(visited, asEdge(edge)->to)) KZListAppendObject(queue, asEdge(edge)->to);
            return 0;
        });
        KZRelease(node);
    }
    return 0;
}

void* KZGraphGetShortestPath(KZGraph* graph, void* start, void* goal, KZGraphCostFunction cost,
                             KZGraphHeuristicFunction heuristic, void* context) {
    if (graph == nullptr || start == nullptr) return nullptr;
    // Every container is autoreleased, so each return path leaves nothing to release.
    Search search{static_cast<KZBinaryTree*>(KZAutorelease(KZNewMutableBinaryTree(compareRecords))),
                  KZAutorelease(newInstance(KZMutableDictionaryClass())),
                  KZAutorelease(newInstance(KZMutableSetClass())),
                  KZAutorelease(newInstance(KZMutableDictionaryClass()))};
    // Start's cost is 0, so its sum is its heuristic alone.
    openRecord(search, start, 0.0, heuristic(start, goal, context));
    while (KZBinaryTreeGetCount(search.open) > 0) {
        // The retain keeps the record alive through the removals below, which may drop its last
        // other reference while its cost is still read in the edge walk.
        KZGraphNode* current = static_cast<KZGraphNode*>(KZRetain(KZBinaryTreeGetFirstObject(search.open)));
        void* node = current->node;
        // The goal is accepted only when it leaves the front of the open set, not when it is first
        // reached.
        if (node == goal) {
            KZRelease(current);
            return pathTo(search, goal);
        }
        KZSetAddObject(search.visited, node);
        KZBinaryTreeRemoveObject(search.open, current);
        KZDictionaryRemoveObject(search.openRecords, node);
        walk(edgesOf(graph, node), [&](void* edge) {
            void* to = asEdge(edge)->to;
            if (KZSetContainsObject(search.visited, to)) return 0;
            // Example: current cost 2 and an edge cost 3 give 5; an open record costing 7 is
            // lowered to 5, while one costing 4 stays as it is.
            const double reached = current->cost + cost(node, to, context);
            KZGraphNode* record = static_cast<KZGraphNode*>(KZDictionaryGetObject(search.openRecords, to));
            if (record == nullptr) {
                openRecord(search, to, reached, heuristic(to, goal, context));
            } else if (record->cost > reached) {
                // A record's place in the tree follows its cost, so it leaves the tree while the
                // cost changes; the record dictionary keeps it alive meanwhile.
                KZBinaryTreeRemoveObject(search.open, record);
                record->cost = reached;
                KZBinaryTreeAddObjectToSet(search.open, record);
            } else {
                return 0;
            }
            // The predecessor is recorded only for a new node or a cheaper route, so the latest
            // entry is always the best route found so far.
            KZDictionarySetObject(search.cameFrom, to, node);
            return 0;
        });
        KZRelease(current);
    }
    // The open set ran empty without the goal being taken from it, so the goal is unreachable from
    // start.
    return nullptr;
}

double KZGraphUniformCost(void*, void*, void*) {
    return 1.0;
}

KZGraphEdge* KZGraphEdgeInit(void* object, void* from, void* to) {
    KZGraphEdge* edge = static_cast<KZGraphEdge*>(KZSuperInit(object, KZObjectClass()));
    if (edge == nullptr) return nullptr;
    edge->from = KZRetain(from);
    edge->to = KZRetain(to);
    return edge;
}

void* KZGraphEdgeGetFrom(KZGraphEdge* edge) {
    return edge != nullptr ? edge->from : nullptr;
}

void* KZGraphEdgeGetTo(KZGraphEdge* edge) {
    return edge != nullptr ? edge->to : nullptr;
}

void* KZGraphEdgeGetUserInfo(KZGraphEdge* edge) {
    return edge != nullptr ? edge->userInfo : nullptr;
}

void KZGraphEdgeSetUserInfo(KZGraphEdge* edge, void* userInfo) {
    if (edge == nullptr) return;
    void* old = edge->userInfo;
    // The new object is retained before the old one is released, so setting the same object again
    // never frees it in between.
    edge->userInfo = KZRetain(userInfo);
    KZRelease(old);
}
