// The SVG loader: a parsed document (KZXMLElement tree) becomes the styled, transformed QYPath list
// of a shape. A small subset is read: path, rect, circle, ellipse and polygon, grouping with g, svg
// and title, inherited presentation attributes and "style", one transform function per element.
#pragma once

#include "platform/QYColor.h"
#include "platform/QYVector.h"

#include <cstdint>

struct KZString;
struct KZXMLElement;
struct QYPath;
struct QYShape;

// The style in force for an element. Fill, stroke, stroke width and miter limit inherit; the
// flags and the two opacities do not; opacity multiplies the parent's; a hidden parent hides.
struct QYSVGStyle {
    KZString* identifier; // borrowed from the document
    Matrix4 matrix;
    Color4 fill;
    Color4 stroke;
    int32_t strokeStyle;
    float strokeWidth;
    float miterLimit;
    float fillOpacity;
    float strokeOpacity;
    float opacity;
    bool visible;
};

// The style of the document root: identity, opaque black fill, transparent stroke, visible.
QYSVGStyle QYSVGRootStyle();

// Replaces the shape's path list with the paths of the document; NULL does nothing.
void QYLoadSVG(QYShape* shape, KZXMLElement* root);
// False for an unsupported element (reported, its subtree dropped).
bool QYSVGLoadElement(KZXMLElement* element, const QYSVGStyle* parent, void* paths);
QYSVGStyle QYSVGResolveStyle(KZXMLElement* element, const QYSVGStyle* parent);
// Only the first transform function is read; the result is parent × own.
Matrix4 QYSVGParseTransform(KZString* transform, const Matrix4* parent);
void QYSVGApplyStyleToPath(QYPath* path, const QYSVGStyle* style);
// The whole path-data command set; an unsupported command, or a drawing command before the first
// move, is reported and adds no path.
void QYSVGParsePathData(KZString* data, const QYSVGStyle* style, void* paths);
void QYSVGParsePolygonPoints(KZString* points, const QYSVGStyle* style, void* paths);
// Two numbers with the whitespace and commas after each; false when the first is missing.
bool QYSVGParsePoint(const char* text, const char** end, Vector2* point);

// Numbers as strtod, strtof and strtol read them, in the "C" numeric locale whatever the process
// locale is; end receives the text itself when nothing was read.
double QYSVGReadDouble(const char* text, const char** end);
float QYSVGReadFloat(const char* text, const char** end);
long QYSVGReadLong(const char* text, const char** end);
