// The incremental tile search. There is no closed set: a tile may sit in the heap more than once,
// and a stale entry that comes up again finds no cheaper step and changes nothing.

#include "game/world/AStar.h"

#include "engine/foundation/PuxLog.h"

#include <algorithm>
#include <cmath>

namespace {

// Neighbour offsets in the order they are tried.
constexpr PuxPoint Neighbours[4] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};

bool samePoint(PuxPoint a, PuxPoint b) {
    return a.x == b.x && a.y == b.y;
}

PuxPoint tileCentre(PuxPoint tile) {
    return PuxPoint{tile.x + 0.5f, tile.y + 0.5f};
}

// The standard heap functions keep the largest element on top; "larger" here means the entry
// that should come out first.
bool comesOutLater(const AStar::Entry& a, const AStar::Entry& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    return AStar::pointLess(b.point, a.point);
}

} // namespace

AStar::~AStar() = default;

bool AStar::pointLess(PuxPoint a, PuxPoint b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

void AStar::push(float priority, PuxPoint point) {
    openSet.push_back(Entry{priority, point});
    std::push_heap(openSet.begin(), openSet.end(), comesOutLater);
}

PuxPoint AStar::pop() {
    std::pop_heap(openSet.begin(), openSet.end(), comesOutLater);
    const PuxPoint point = openSet.back().point;
    openSet.pop_back();
    return point;
}

void AStar::start(PuxPoint startPoint, PuxPoint goalPoint, int32_t searchBound, Passable passableStep) {
    cameFrom.clear();
    cost.clear();
    openSet.clear();
    path.clear();
    bound = searchBound;
    passable = std::move(passableStep);
    found = false;
    // Points that are no numbers cannot be ordered, so they cannot be searched either.
    failed = !std::isfinite(startPoint.x) || !std::isfinite(startPoint.y) || !std::isfinite(goalPoint.x) ||
             !std::isfinite(goalPoint.y);
    searching = !failed;
    if (failed) return;
    startTile = PuxPoint{std::trunc(startPoint.x), std::trunc(startPoint.y)};
    goalTile = PuxPoint{std::trunc(goalPoint.x), std::trunc(goalPoint.y)};
    push(0, startTile);
    cameFrom[startTile] = startTile;
    cost[startTile] = 0;
}

bool AStar::search() {
    if (!searching) return false;
    for (int32_t expansion = 0; expansion < ExpansionsPerCall; expansion++) {
        if (openSet.empty()) {
            failed = true;
            return finish();
        }
        const PuxPoint current = pop();
        if (samePoint(current, goalTile)) {
            found = true;
            return finish();
        }
        for (PuxPoint offset : Neighbours) {
            const PuxPoint next{current.x + offset.x, current.y + offset.y};
            if (!passable || !passable(current, next)) continue;
            const auto currentCost = cost.find(current);
            const float costSoFar = (currentCost != cost.end() ? currentCost->second : 0.0f) + 1.0f;
            const auto nextCost = cost.find(next);
            if (nextCost != cost.end() && !(costSoFar < nextCost->second)) continue;
            cost[next] = costSoFar;
            const float heuristic = std::fabs(next.x - goalTile.x) + std::fabs(next.y - goalTile.y);
            if (heuristic > float(bound)) {
                PuxLogWarning("A* too deep csf=%g", double(costSoFar));
                failed = true;
                return finish();
            }
            push(costSoFar + heuristic, next);
            cameFrom[next] = current;
        }
    }
    return false;
}

bool AStar::finish() {
    searching = false;
    if (failed) return true;
    // Walk back from the goal. Predecessors always cost strictly less than the tile they lead
    // to, so the chain ends at the start; a goal that was never reached has no chain at all.
    if (cameFrom.find(goalTile) == cameFrom.end()) {
        failed = true;
        return true;
    }
    for (PuxPoint tile = goalTile; !samePoint(tile, startTile); tile = cameFrom[tile])
        path.push_back(tileCentre(tile));
    if (path.size() < 2) path.push_back(tileCentre(startTile));
    std::reverse(path.begin(), path.end());
    return true;
}

std::unique_ptr<std::vector<PuxPoint>> AStar::copyPath() const {
    if (searching || failed) return nullptr;
    return std::make_unique<std::vector<PuxPoint>>(path);
}

void AStar::clearPath() {
    path.clear();
}
