// The engine's builder of vector outlines: a list of platform paths and the current one, which
// receives drawing commands and style settings in engine terms (points, rects, colours). The list
// becomes a platform shape through PuxGraphicsDrawable::setShapePaths.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

struct QYPath;

// A plain record, not an engine object. Commands and style settings go to the current path, so
// they need a beginPath first; without a current path they change nothing.
struct PuxGraphicsPath {
    PuxGraphicsPath() { init(); }
    ~PuxGraphicsPath() { destroy(); }
    PuxGraphicsPath(const PuxGraphicsPath&) = delete;
    PuxGraphicsPath& operator=(const PuxGraphicsPath&) = delete;

    // A new empty list and no current path; a list held before is released first.
    void init();
    // Releases the list and its paths; the record is then empty until init.
    void destroy();

    // A new path becomes current and is appended to the list.
    void beginPath();
    // No current path any more; the list keeps the path.
    void detachPath();

    // Opens a sub-path winding +1 when positive, else -1.
    void moveTo(PuxPoint point, bool positive);
    void lineTo(PuxPoint point);
    void quadTo(PuxPoint control, PuxPoint end);
    void curveTo(PuxPoint control1, PuxPoint control2, PuxPoint end);
    // A quarter elliptical arc that bends toward the corner on its way to the end.
    void arcTo(float rx, float ry, PuxPoint corner, PuxPoint end);
    // The SVG elliptical arc from the current point to the end.
    void addArc(float rx, float ry, float rotation, bool largeArc, bool sweep, PuxPoint end);
    void addCircle(PuxPoint centre, float radius);
    void addEllipse(PuxPoint centre, PuxPoint radii);
    // An open two-point sub-path.
    void addLine(PuxPoint from, PuxPoint to);
    // The rect's two corners in any order.
    void addRect(PuxRect rect);
    void addRoundedRect(PuxRect rect, PuxPoint radii);
    void addRoundedRectUniform(PuxRect rect, float radius);
    // close: a line back to the start when needed and a closed sub-path; otherwise the sub-path
    // just ends (closed only when it already ends at its start).
    void closePath(bool close);

    void setFillColor(PuxColor colour);
    void setStrokeColor(PuxColor colour);
    void setStrokeWidth(float width);
    void setMiterLimit(float limit);
    // The platform's stroke style flags: caps 1 round, 2 square; joins 8 round, 0x10 bevel.
    void setLineJoin(int32_t style);

    void* paths = nullptr;     // mutable runtime list of QYPath, owned
    QYPath* current = nullptr; // held by the list, or null
};
