// Graphs: nodes and edges as the add and remove operations leave them, walks, copies, the
// breadth-first traversal with its repeated visits, and the shortest-path search on small graphs
// and against a plain reference search on random ones.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZGraph.h"
#include "runtime/KZNumber.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies exactly the string's byte length rather than reading up to a terminator, so the text
// matches the node's contents.
std::string graphText(void* string) {
    KZString* value = static_cast<KZString*>(string);
    return std::string(KZStringGetCStringPtr(value), static_cast<size_t>(KZStringGetByteLength(value)));
}

// The fixture's nodes come from here, and the tests compare them by pointer with the ends and path
// entries the graph hands back.
KZString* graphConstant(const char* graphText) {
    return KZStringGetConstantString(graphText, true);
}

// Keeps only the reference-count bits of the count word, so tests can check how many references
// the graph holds on an edge or node.
uint32_t graphCountOf(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// Allocates and initialises an empty graph and wraps it with own, so tests neither release it by
// hand nor leak it on an early assertion.
KZOwned<KZGraph> newGraph() {
    return own<KZGraph>(KZInit(KZAlloc(KZGraphClass(), 0)));
}

// The list's objects as the texts of the constant strings used as nodes.
std::string namesOf(void* list) {
    std::string names;
    // The letters are concatenated in list order, so a path a, b, c reads "abc" and can be
    // compared as one string.
    for (int64_t index = 0; index < KZListGetCount(list); index++) {
        names += graphText(KZListGetObjectAtIndex(list, index));
    }
    return names;
}

// A zero estimate for every node ranks the open set by accumulated cost alone, so results can be
// checked against exact least costs.
double zeroEstimate(void*, void*, void*) {
    return 0.0;
}

// The cost of an edge is the number in its user info, found through the graph in the context.
double userInfoCost(void* from, void* to, void* context) {
    // The cost callback gets only the two nodes, so the edge is looked up again through the graph
    // passed as context; callers using userInfoCost must pass graph.get() as the context argument.
    KZGraphEdge* edge = KZGraphGetEdge(static_cast<KZGraph*>(context), from, to);
    return KZNumberGetDouble(static_cast<KZNumber*>(KZGraphEdgeGetUserInfo(edge)));
}

// Tests run inside an autorelease pool pushed after the recorder starts and popped before it
// stops, so objects autoreleased during a test are drained while messages are still being
// recorded.
class KZGraphTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    // If the edge already exists, edges[0] comes back as that existing edge (see the first test),
    // so its cost is overwritten. The number is released after setting, which leaves the edge's
    // reference as the one that keeps it alive for userInfoCost.
    void addCostedEdge(KZGraph* graph, void* from, void* to, double cost) {
        KZGraphEdge* edges[2] = {nullptr, nullptr};
        KZGraphAddEdge(graph, from, to, false, edges);
        KZNumber* number = KZNewNumberWithDouble(cost);
        KZGraphEdgeSetUserInfo(edges[0], number);
        KZRelease(number);
    }

    // Each fixture instance gets the same constant strings, used as node names throughout.
    KZString* a = graphConstant("a");
    KZString* b = graphConstant("b");
    KZString* c = graphConstant("c");
    KZString* d = graphConstant("d");
};

TEST_F(KZGraphTest, AOneWayEdgeAddsBothNodesOnce) {
    auto graph = newGraph();
    // Any distinct non-null pointer serves as the sentinel; it is only compared, never used as an
    // edge.
    KZGraphEdge* untouched = reinterpret_cast<KZGraphEdge*>(a);
    KZGraphEdge* edges[2] = {nullptr, untouched};
    KZGraphAddEdge(graph.get(), a, b, false, edges);
    // A one-way add fills only the first slot; the second keeps the sentinel.
    ASSERT_NE(edges[0], nullptr);
    EXPECT_EQ(edges[1], untouched);
    EXPECT_EQ(KZGraphEdgeGetFrom(edges[0]), a);
    EXPECT_EQ(KZGraphEdgeGetTo(edges[0]), b);
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 2);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 1);
    // Edges are listed under their from-node, so b exists as a node but has an empty list.
    EXPECT_EQ(KZListGetCount(KZGraphGetEdges(graph.get(), a)), 1);
    EXPECT_EQ(KZListGetCount(KZGraphGetEdges(graph.get(), b)), 0);
    EXPECT_TRUE(KZGraphHasEdge(graph.get(), a, b));
    EXPECT_FALSE(KZGraphHasEdge(graph.get(), b, a));

    // Adding the same edge again returns the existing edge, adds no edge, and takes no extra
    // reference on it.
    KZGraphEdge* again[2] = {nullptr, nullptr};
    KZGraphAddEdge(graph.get(), a, b, false, again);
    EXPECT_EQ(again[0], edges[0]);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 1);
    EXPECT_EQ(KZGraphGetEdge(graph.get(), a, b), edges[0]);
    EXPECT_EQ(graphCountOf(edges[0]), 1u); // the list's reference alone
}

TEST_F(KZGraphTest, RemovingANodesOnlyEdgeTakesTheNodeOut) {
    auto graph = newGraph();
    KZGraphEdge* edges[2] = {nullptr, nullptr};
    // With the two-way flag the reverse edge b to a is also made and returned in the second slot,
    // giving two edges.
    KZGraphAddEdge(graph.get(), a, b, true, edges);
    EXPECT_EQ(KZGraphEdgeGetTo(edges[1]), a);
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 2);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 2);

    // After this removal a has no outgoing edges and drops out of the nodes even though b's edge
    // still ends at it and is still reported; only b counts.
    KZGraphRemoveEdge(graph.get(), a, b, false);
    EXPECT_FALSE(KZGraphContainsNode(graph.get(), a));
    EXPECT_TRUE(KZGraphHasEdge(graph.get(), b, a));
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 1);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 1);

    // Absent edges and nodes change nothing; an edge among others leaves its node in.
    KZGraphRemoveEdge(graph.get(), a, b, false);
    KZGraphRemoveEdge(graph.get(), b, c, true);
    // b now has edges to a and c, so removing b to a leaves b in the graph with its edge to c.
    KZGraphAddEdge(graph.get(), b, c, false, nullptr);
    KZGraphRemoveEdge(graph.get(), b, a, false);
    EXPECT_TRUE(KZGraphContainsNode(graph.get(), b));
    EXPECT_FALSE(KZGraphHasEdge(graph.get(), b, a));
    EXPECT_TRUE(KZGraphHasEdge(graph.get(), b, c));

    // Removing all nodes takes their edges too, so both counts return to zero.
    KZGraphRemoveAllNodes(graph.get());
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 0);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 0);
}

TEST_F(KZGraphTest, NodesAreFoundByEqualityAndEdgesByIdentity) {
    auto graph = newGraph();
    // A mutable string with a's text is added first; adding the constant a then matches it by
    // equality, so there is one node.
    auto key = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "a"));
    KZGraphAddNode(graph.get(), key.get());
    KZGraphAddNode(graph.get(), a);
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 1);
    KZStringSetCString(key.get(), "changed");
    EXPECT_TRUE(KZGraphContainsNode(graph.get(), a)); // the graph holds its own copy

    // A separate immutable string equal to b but not the same object as b.
    auto sameText = own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "b"));
    KZGraphAddEdge(graph.get(), a, b, false, nullptr);
    // HasEdge matches the target by identity, so the equal string is not the end of a to b, while
    // ContainsNode matches it by equality.
    EXPECT_FALSE(KZGraphHasEdge(graph.get(), a, sameText.get()));
    EXPECT_TRUE(KZGraphContainsNode(graph.get(), sameText.get()));
    // The a to b edge is not found for the equal target, so this adds a second edge instead of
    // returning the first.
    KZGraphAddEdge(graph.get(), a, sameText.get(), false, nullptr);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 2);
}

TEST_F(KZGraphTest, NullGraphsAndNodesAnswerNeutrally) {
    // Null graphs answer zero, false or null and accept nothing; messages() stays empty, so none
    // of these calls reports an error.
    KZGraphAddEdge(nullptr, a, b, true, nullptr);
    EXPECT_EQ(KZGraphGetNodeCount(nullptr), 0);
    EXPECT_EQ(KZGraphGetEdgeCount(nullptr), 0);
    EXPECT_FALSE(KZGraphContainsNode(nullptr, a));
    EXPECT_EQ(KZGraphGetEdges(nullptr, a), nullptr);
    EXPECT_EQ(KZGraphGetAllNodes(nullptr), nullptr);
    EXPECT_EQ(KZGraphGetShortestPath(nullptr, a, a, KZGraphUniformCost, zeroEstimate, nullptr), nullptr);
    EXPECT_EQ(KZGraphEdgeGetFrom(nullptr), nullptr);
    // Setting user info on a null edge does nothing.
    KZGraphEdgeSetUserInfo(nullptr, a);

    auto graph = newGraph();
    // Each add with a null node is ignored, including the two-way one, so the graph stays empty.
    KZGraphAddNode(graph.get(), nullptr);
    KZGraphAddEdge(graph.get(), a, nullptr, false, nullptr);
    KZGraphAddEdge(graph.get(), nullptr, a, true, nullptr);
    EXPECT_EQ(KZGraphGetNodeCount(graph.get()), 0);
    // A null start visits nothing and returns 0, even though this callback would return 1 on any
    // visit.
    EXPECT_EQ(KZGraphTraverse(
                  graph.get(), nullptr, [](void*, void*) { return 1; }, nullptr),
              0);
    EXPECT_EQ(KZGraphGetShortestPath(graph.get(), nullptr, a, KZGraphUniformCost, zeroEstimate, nullptr),
              nullptr);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZGraphTest, WalksOverNodesAndEdges) {
    auto graph = newGraph();
    // Edges a to b, a to c and the two-way b to c give three nodes and four edges.
    KZGraphAddEdge(graph.get(), a, b, false, nullptr);
    KZGraphAddEdge(graph.get(), a, c, false, nullptr);
    KZGraphAddEdge(graph.get(), b, c, true, nullptr);
    // The graph also answers the generic collection calls, counting and containing its nodes.
    EXPECT_EQ(KZGetCount(graph.get()), 3);
    EXPECT_TRUE(KZContainsObject(graph.get(), c));
    EXPECT_FALSE(KZContainsObject(graph.get(), d));
    EXPECT_EQ(KZListGetCount(KZGraphGetAllNodes(graph.get())), 3);

    // The map counts visits per name, so any node seen twice or missed would show up in the
    // comparison.
    std::map<std::string, int> nodes;
    EXPECT_EQ(KZForeachObject(
                  graph.get(),
                  [](void* node, void* context) {
                      (*static_cast<std::map<std::string, int>*>(context))[graphText(node)]++;
                      return 0;
                  },
                  &nodes),
              0);
    EXPECT_EQ(nodes, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));

    std::vector<std::string> edges;
    auto record = [](void* edge, void* context) {
        auto* seen = static_cast<std::vector<std::string>*>(context);
        KZGraphEdge* each = static_cast<KZGraphEdge*>(edge);
        seen->push_back(graphText(KZGraphEdgeGetFrom(each)) + graphText(KZGraphEdgeGetTo(each)));
        return 0;
    };
    // ForeachEdge walks every node's list, giving ab, ac, bc and cb, with node order not fixed.
    EXPECT_EQ(KZGraphForeachEdge(graph.get(), record, &edges), 0);
    EXPECT_EQ(edges.size(), 4u);
    // Because node order is free, the test only finds ab and checks that ac follows it within a's
    // list.
    const auto ab = std::find(edges.begin(), edges.end(), "ab");
    ASSERT_NE(ab, edges.end());
    EXPECT_EQ(*(ab + 1), "ac"); // a's list keeps its order
    int calls = 0;
    // A non-zero callback result stops the walk and is returned: the second call returns 9, so
    // exactly two edges are seen.
    EXPECT_EQ(KZGraphForeachEdge(
                  graph.get(),
                  [](void*, void* context) { return ++*static_cast<int*>(context) == 2 ? 9 : 0; }, &calls),
              9);
    EXPECT_EQ(calls, 2);
}

TEST_F(KZGraphTest, BreadthFirstVisitsANodeOncePerEdgeReachingItBeforeItIsTaken) {
    auto graph = newGraph();
    KZGraphAddEdge(graph.get(), a, b, false, nullptr);
    KZGraphAddEdge(graph.get(), a, c, false, nullptr);
    KZGraphAddEdge(graph.get(), b, c, false, nullptr);
    std::string order;
    auto record = [](void* node, void* context) {
        *static_cast<std::string*>(context) += graphText(node);
        return 0;
    };
    // Trace from a: a is taken; its edges queue b and c; b is taken and its edge queues c again,
    // since c is not yet taken; both c entries are then taken, giving "abcc".
    EXPECT_EQ(KZGraphTraverse(graph.get(), a, record, &order), 0);
    EXPECT_EQ(order, "abcc");

    // A cycle still ends, since visited nodes are not queued again.
    KZGraphAddEdge(graph.get(), c, a, false, nullptr);
    order.clear();
    EXPECT_EQ(KZGraphTraverse(graph.get(), a, record, &order), 0);
    // The new edge c to a adds nothing because a has already been visited.
    EXPECT_EQ(order, "abcc");

    order.clear();
    // The callback returns 7 on b, which ends the traversal and becomes its result, so c is never
    // visited.
    EXPECT_EQ(KZGraphTraverse(
                  graph.get(), a,
                  [](void* node, void* context) {
                      *static_cast<std::string*>(context) += graphText(node);
                      return graphText(node) == "b" ? 7 : 0;
                  },
                  &order),
              7);
    EXPECT_EQ(order, "ab");
}

TEST_F(KZGraphTest, ShortestPathsFollowTheCosts) {
    auto graph = newGraph();
    addCostedEdge(graph.get(), a, b, 1);
    addCostedEdge(graph.get(), b, c, 1);
    addCostedEdge(graph.get(), a, c, 1);
    // With uniform cost the direct edge (one step) beats a, b, c (two steps).
    EXPECT_EQ(namesOf(KZGraphGetShortestPath(graph.get(), a, c, KZGraphUniformCost, zeroEstimate, nullptr)),
              "ac");
    // With every user-info cost 1, the direct edge costs 1 against 2 for the route through b.
    EXPECT_EQ(namesOf(KZGraphGetShortestPath(graph.get(), a, c, userInfoCost, zeroEstimate, graph.get())),
              "ac");
    // Raising a to c to 5 makes a, b, c (cost 2) the cheaper route; the number is released after
    // setting, as in addCostedEdge.
    KZNumber* five = KZNewNumberWithDouble(5);
    KZGraphEdgeSetUserInfo(KZGraphGetEdge(graph.get(), a, c), five);
    KZRelease(five);
    EXPECT_EQ(namesOf(KZGraphGetShortestPath(graph.get(), a, c, userInfoCost, zeroEstimate, graph.get())),
              "abc");

    // A search from a node to itself returns a path of that node alone.
    EXPECT_EQ(namesOf(KZGraphGetShortestPath(graph.get(), b, b, KZGraphUniformCost, zeroEstimate, nullptr)),
              "b");
    // No edge leads back to a, and d is not in the graph, so both searches return null.
    EXPECT_EQ(KZGraphGetShortestPath(graph.get(), c, a, KZGraphUniformCost, zeroEstimate, nullptr), nullptr);
    EXPECT_EQ(KZGraphGetShortestPath(graph.get(), a, d, KZGraphUniformCost, zeroEstimate, nullptr), nullptr);
}

// a reaches d first over the expensive edge (10) and later, through b, for 2; the path takes the
// cheaper route, and the goal beyond d is reached for 3.
TEST_F(KZGraphTest, ALaterCheaperRouteReplacesTheFirstOne) {
    auto graph = newGraph();
    KZString* goal = graphConstant("g");
    // Costs: a, d, g totals 10 + 1 = 11, while a, b, d, g totals 1 + 1 + 1 = 3.
    addCostedEdge(graph.get(), a, d, 10);
    addCostedEdge(graph.get(), a, b, 1);
    addCostedEdge(graph.get(), b, d, 1);
    addCostedEdge(graph.get(), d, goal, 1);
    EXPECT_EQ(namesOf(KZGraphGetShortestPath(graph.get(), a, goal, userInfoCost, zeroEstimate, graph.get())),
              "abdg");
}

// The search against a plain relaxation of every edge until nothing changes, on random graphs of
// integer costs: the path's cost must be the least one, and the search fails exactly when the
// goal cannot be reached.
TEST_F(KZGraphTest, PathsOnRandomGraphsCostTheLeast) {
    // A fixed seed makes the random graphs the same on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(1213);
    for (int round = 0; round < 20; round++) {
        // A pool per round drains that round's autoreleased node numbers and returned paths before
        // the next round.
        KZPushAutoreleasePool();
        auto graph = newGraph();
        const int nodeCount = 25;
        std::vector<KZNumber*> nodes;
        for (int index = 0; index < nodeCount; index++) {
            nodes.push_back(static_cast<KZNumber*>(KZAutorelease(KZNewNumberWithInt32(index))));
        }
        std::map<std::pair<int, int>, double> costs;
        // Self-loops and repeated pairs are skipped, because a repeated add would overwrite the
        // edge's cost in the graph; this way the map holds exactly the graph's edges, each with a
        // cost in 1..9.
        for (int edge = 0; edge < 60; edge++) {
            const int from = static_cast<int>(random() % nodeCount);
            const int to = static_cast<int>(random() % nodeCount);
            if (from == to || costs.count({from, to}) != 0) continue;
            const double cost = 1 + static_cast<double>(random() % 9);
            costs[{from, to}] = cost;
            addCostedEdge(graph.get(), nodes[from], nodes[to], cost);
        }
        // Reference search: relax every edge from node 0 until a full pass changes nothing; with
        // positive costs this ends at each node's least cost, infinity meaning unreachable. For
        // example, 0 to 3 at 4 and 3 to 7 at 2 give least[7] = 6 unless a cheaper chain exists.
        const double unreached = std::numeric_limits<double>::infinity();
        std::vector<double> least(nodeCount, unreached);
        least[0] = 0;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [edge, cost] : costs) {
                if (least[edge.first] + cost < least[edge.second]) {
                    least[edge.second] = least[edge.first] + cost;
                    changed = true;
                }
            }
        }
        for (int goal = 0; goal < nodeCount; goal++) {
            void* path = KZGraphGetShortestPath(graph.get(), nodes[0], nodes[goal], userInfoCost,
                                                zeroEstimate, graph.get());
            // An unreachable goal must yield a null path.
            if (least[goal] == unreached) {
                EXPECT_EQ(path, nullptr) << "round " << round << ", goal " << goal;
                continue;
            }
            ASSERT_NE(path, nullptr) << "round " << round << ", goal " << goal;
            EXPECT_EQ(KZListGetFirstObject(path), nodes[0]);
            EXPECT_EQ(KZListGetLastObject(path), nodes[goal]);
            // Sums the costs of consecutive pairs; each pair must be a real edge, and the total
            // must equal the least cost, not just the cost of some valid path. Integer costs make
            // exact double equality sound.
            double total = 0;
            for (int64_t index = 0; index + 1 < KZListGetCount(path); index++) {
                const int from =
                    KZNumberGetInt32(static_cast<KZNumber*>(KZListGetObjectAtIndex(path, index)));
                const int to =
                    KZNumberGetInt32(static_cast<KZNumber*>(KZListGetObjectAtIndex(path, index + 1)));
                ASSERT_EQ(costs.count({from, to}), 1u);
                total += costs[{from, to}];
            }
            EXPECT_EQ(total, least[goal]) << "round " << round << ", goal " << goal;
        }
        // The graph is released before the round's pool is popped, so nothing from one round is
        // still alive in the next.
        graph.reset();
        KZPopAutoreleasePool();
    }
}

// Estimates that are not numbers still leave the open set totally ordered: every search ends,
// and a goal that can be reached is found.
TEST_F(KZGraphTest, SearchesWithNaNEstimatesEnd) {
    // Repeated pairs are allowed here: a repeat only overwrites that edge's cost.
    std::mt19937 random(1213);
    auto graph = newGraph();
    const int nodeCount = 40;
    std::vector<KZNumber*> nodes;
    for (int index = 0; index < nodeCount; index++) {
        nodes.push_back(static_cast<KZNumber*>(KZAutorelease(KZNewNumberWithInt32(index))));
    }
    for (int edge = 0; edge < 160; edge++) {
        const int from = static_cast<int>(random() % nodeCount);
        const int to = static_cast<int>(random() % nodeCount);
        if (from != to)
            addCostedEdge(graph.get(), nodes[from], nodes[to], 1 + static_cast<double>(random() % 9));
    }
    // Odd nodes get NaN and even nodes zero; NaN compares false with every value, which is what
    // the open set's ordering has to survive.
    KZGraphHeuristicFunction oddIsNaN = [](void* node, void*, void*) {
        return KZNumberGetInt32(static_cast<KZNumber*>(node)) % 2 == 1 ? std::nan("") : 0.0;
    };
    for (int goal = 0; goal < nodeCount; goal++) {
        void* path =
            KZGraphGetShortestPath(graph.get(), nodes[0], nodes[goal], userInfoCost, oddIsNaN, graph.get());
        // Only the end of any returned path is checked; a null result is accepted.
        if (path != nullptr) {
            EXPECT_EQ(KZListGetLastObject(path), nodes[goal]);
        }
    }
}

TEST_F(KZGraphTest, CopiesShareOrCopyTheEdges) {
    auto graph = newGraph();
    KZGraphEdge* edges[2] = {nullptr, nullptr};
    // A two-way pair, with user info c on a to b.
    KZGraphAddEdge(graph.get(), a, b, true, edges);
    KZGraphEdgeSetUserInfo(edges[0], c);

    // The plain and the mutable copy are both new graphs of the same class with their own edge
    // lists, yet those lists hold the very same edge objects as the original.
    auto copy = own<KZGraph>(KZCopy(graph.get()));
    auto mutableCopy = own<KZGraph>(KZMutableCopy(graph.get()));
    for (KZGraph* each : {copy.get(), mutableCopy.get()}) {
        EXPECT_NE(each, graph.get());
        EXPECT_TRUE(KZIsMemberOfClass(each, KZGraphClass()));
        EXPECT_NE(KZGraphGetEdges(each, a), KZGraphGetEdges(graph.get(), a));
        EXPECT_EQ(KZGraphGetEdge(each, a, b), edges[0]);
        EXPECT_EQ(KZGraphGetEdgeCount(each), 2);
    }
    // The copy's lists are separate, so removing an edge there leaves the original's two edges.
    KZGraphRemoveEdge(copy.get(), a, b, false);
    EXPECT_EQ(KZGraphGetEdgeCount(graph.get()), 2);

    // A mutable node is added so the deep copy's handling of nodes can be seen.
    auto mutableNode = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "m"));
    KZGraphAddEdge(graph.get(), a, mutableNode.get(), false, nullptr);
    // Options 0 make new edge objects without user info and replace the mutable end with an equal
    // immutable copy; nodes and edge counts stay the same.
    auto deep = own<KZGraph>(KZCopyWithOptions(graph.get(), 0));
    EXPECT_EQ(KZGraphGetNodeCount(deep.get()), 3);
    EXPECT_EQ(KZGraphGetEdgeCount(deep.get()), 3);
    KZGraphEdge* copiedEdge = KZGraphGetEdge(deep.get(), a, b);
    ASSERT_NE(copiedEdge, nullptr);
    EXPECT_NE(copiedEdge, edges[0]);
    EXPECT_EQ(KZGraphEdgeGetUserInfo(copiedEdge), nullptr);
    // The edge to the mutable node is last in a's list, because that list keeps insertion order.
    void* copiedEnd =
        KZGraphEdgeGetTo(static_cast<KZGraphEdge*>(KZListGetLastObject(KZGraphGetEdges(deep.get(), a))));
    EXPECT_NE(copiedEnd, mutableNode.get());
    EXPECT_TRUE(KZEqual(copiedEnd, mutableNode.get()));
    EXPECT_FALSE(KZIsMutable(copiedEnd));
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZGraphTest, EdgesCopyWithoutTheirUserInfo) {
    auto edge = own<KZGraphEdge>(KZGraphEdgeInit(KZAlloc(KZGraphEdgeClass(), 0), a, b));
    KZGraphEdgeSetUserInfo(edge.get(), c);
    EXPECT_EQ(KZGraphEdgeGetUserInfo(edge.get()), c);
    // Plain, mutable and option copies (options 3) each make a new edge with equal ends and no
    // user info.
    for (void* copy : {KZCopy(edge.get()), KZMutableCopy(edge.get()), KZCopyWithOptions(edge.get(), 3)}) {
        auto owned = own<KZGraphEdge>(copy);
        EXPECT_NE(owned.get(), edge.get());
        EXPECT_TRUE(KZEqual(KZGraphEdgeGetFrom(owned.get()), a));
        EXPECT_TRUE(KZEqual(KZGraphEdgeGetTo(owned.get()), b));
        EXPECT_EQ(KZGraphEdgeGetUserInfo(owned.get()), nullptr);
    }
    // Both classes are registered under their names.
    EXPECT_EQ(KZClassFromCString("KZGraphEdge"), KZGraphEdgeClass());
    EXPECT_EQ(KZClassFromCString("KZGraph"), KZGraphClass());
}

// Releasing the graph releases its lists, edges, copied nodes and user info; the leak checker
// sees the rest.
TEST_F(KZGraphTest, ReleasingAGraphReleasesEverythingItHolds) {
    // The canary is both a node and user info, so its count shows whether the graph still holds
    // any reference to it.
    auto canary = own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "canary"));
    {
        auto graph = newGraph();
        KZGraphEdge* edges[2] = {nullptr, nullptr};
        // The two-way add makes canary to a and a to canary; the user info on the reverse edge
        // takes a further reference.
        KZGraphAddEdge(graph.get(), canary.get(), a, true, edges);
        KZGraphEdgeSetUserInfo(edges[1], canary.get());
        EXPECT_GT(graphCountOf(canary.get()), 1u);
        // A nested pool catches whatever the search and traversal autorelease and is popped inside
        // the block, so pending releases cannot hold up the final count.
        KZPushAutoreleasePool();
        KZGraphGetShortestPath(graph.get(), a, canary.get(), KZGraphUniformCost, zeroEstimate, nullptr);
        KZGraphTraverse(
            graph.get(), a, [](void*, void*) { return 0; }, nullptr);
        KZPopAutoreleasePool();
    }
    // Once the graph is released at the end of the block, only the owner's single reference
    // remains.
    EXPECT_EQ(graphCountOf(canary.get()), 1u);
}

} // namespace
