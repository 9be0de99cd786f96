// AStar: an incremental A* search over 4-connected tiles with a Manhattan heuristic. A search is
// started once and then advanced by at most ten expansions per call, so that a long search
// spreads over several frames; a caller-given callable decides which steps are allowed.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AStar : public PuxObject {
public:
    // Whether a step from one tile into the next may be taken.
    using Passable = std::function<bool(PuxPoint from, PuxPoint to)>;
    // Expansions per call of search.
    static constexpr int32_t ExpansionsPerCall = 10;

    ~AStar() override;
    const char* className() override { return "AStar"; }

    // a before b when a.x < b.x, or a.x = b.x and a.y < b.y.
    static bool pointLess(PuxPoint a, PuxPoint b);

    // Starts a search between the tiles holding the two points (truncated toward zero). A step
    // onto a tile whose Manhattan distance from the goal exceeds the bound ends the search.
    // Points that are not finite fail it at once.
    void start(PuxPoint startPoint, PuxPoint goalPoint, int32_t searchBound, Passable passableStep);
    // Runs up to ten expansions; true once the search has ended (found or failed), false while it
    // goes on or when no search is in progress.
    bool search();
    // Ends the search and builds the path unless it failed; always true.
    bool finish();
    // A copy of the path; null while searching or after a failure.
    std::unique_ptr<std::vector<PuxPoint>> copyPath() const;
    void clearPath();

    struct Entry {
        float priority;
        PuxPoint point;
    };
    struct PointOrder {
        bool operator()(PuxPoint a, PuxPoint b) const { return pointLess(a, b); }
    };

    // Binary heap; the top is the smallest priority, ties broken by the smaller point.
    std::vector<Entry> openSet;
    PuxPoint startTile{0, 0};
    PuxPoint goalTile{0, 0};
    std::map<PuxPoint, PuxPoint, PointOrder> cameFrom;
    std::map<PuxPoint, float, PointOrder> cost;
    int32_t bound = 0;
    // Tile centres from the first step to the goal.
    std::vector<PuxPoint> path;
    bool searching = false;
    bool found = false;
    bool failed = false;
    Passable passable;

private:
    void push(float priority, PuxPoint point);
    PuxPoint pop();
};
