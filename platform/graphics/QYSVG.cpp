// The SVG loader: walks the element tree with the style in force, resolves inherited properties,
// the first transform function and every path-data command into QYPath objects. Numbers are read
// in the "C" locale so that a process running under a comma-decimal locale loads the same paths.
#include "platform/graphics/QYSVG.h"

#include "platform/QYConversion.h"
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/QYValueText.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYShape.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZXML.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// One warning code serves both unknown element names and path-data commands met outside an open
// subpath.
constexpr uint32_t QYReportCodeUnsupported = 1007;

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// A null string reads as empty text, so parsers run over absent attributes unchanged; a path
// element without "d" yields an empty path.
const char* textOf(KZString* string) {
    return string != nullptr ? KZStringGetCStringPtr(string) : "";
}

// Commas count as whitespace, so "10,20", "10 20" and "10 , 20" split the same way.
bool isSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* skipSeparators(const char* text) {
    while (isSeparator(*text))
        text++;
    return text;
}

// Probes without consuming; every repetition loop stops on it, so a letter, a lone sign or the end
// of text ends a command's run.
bool numberAhead(const char* text) {
    const char* end = text;
    QYSVGReadDouble(text, &end);
    return end != text;
}

// Reads one number and the separators after it; 0, and the text unchanged, when there is none.
float readNumber(const char** text) {
    // Example: on "5,6" it returns 5 and leaves the text at "6".
    const char* end = *text;
    const double value = QYSVGReadDouble(*text, &end);
    if (end == *text) return 0.0f;
    *text = skipSeparators(end);
    return static_cast<float>(value);
}

// A point read as QYSVGParsePoint reads it; (0, 0) when there is none.
Vector2 readPoint(const char** text) {
    // When no number follows, a missing absolute point becomes the origin and, through the
    // callers' add, a missing relative one becomes the current point.
    Vector2 point{0.0f, 0.0f};
    const char* end = *text;
    // A point with x alone is accepted with y as 0, since the failed read of y gives 0.
    if (QYSVGParsePoint(*text, &end, &point)) *text = end;
    return point;
}

// An arc flag as strtol reads it; the previous value when none is there.
long readFlag(const char** text, long previous) {
    // A flag is true when non-zero; a missing one keeps the value the previous arc used.
    const char* end = *text;
    const long value = QYSVGReadLong(*text, &end);
    if (end == *text) return previous;
    *text = skipSeparators(end);
    return value;
}

Vector2 add(Vector2 a, Vector2 b) {
    return {a.x + b.x, a.y + b.y};
}

// Mirrors the control through the point: control (1, 2) about (3, 3) gives (5, 4).
Vector2 reflect(Vector2 control, Vector2 about) {
    return {2.0f * about.x - control.x, 2.0f * about.y - control.y};
}

// The property from the "style" declarations first, then from the attributes; NULL when absent.
KZString* property(void* styles, void* attributes, const char* name) {
    KZString* key = constant(name);
    void* value = styles != nullptr ? KZDictionaryGetObject(styles, key) : nullptr;
    if (value == nullptr && attributes != nullptr) value = KZDictionaryGetObject(attributes, key);
    return static_cast<KZString*>(value);
}

bool hasText(KZString* value) {
    return value != nullptr && KZStringGetLength(value) > 0;
}

// An empty value counts as absent and falls back; text that is not a number reads as 0.
float numberOr(KZString* value, float fallback) {
    if (!hasText(value)) return fallback;
    return QYSVGReadFloat(textOf(value), nullptr);
}

// Shape numbers come from the attributes alone, 0 when absent.
float attributeNumber(void* attributes, const char* name) {
    // Style declarations are ignored here; a unit suffix stops the read, so "10px" gives 10.
    auto* value = static_cast<KZString*>(KZDictionaryGetObject(attributes, constant(name)));
    return value != nullptr ? QYSVGReadFloat(textOf(value), nullptr) : 0.0f;
}

// The caller holds the reference to the new path until appendTransformed releases it.
QYPath* newStyledPath(const QYSVGStyle* style) {
    auto* path = QYPathInit(KZAlloc(QYPathClass(), 0));
    QYSVGApplyStyleToPath(path, style);
    return path;
}

void appendTransformed(QYPath* path, const QYSVGStyle* style, void* paths) {
    // The element's matrix is baked into the path's coordinates before it joins the list.
    QYPathTransform(path, &style->matrix);
    KZListAppendObject(paths, path);
    // Drops the reference newStyledPath handed out.
    KZRelease(path);
}

// Used to move the rotation centre to the origin and back.
Matrix4 translation(float x, float y) {
    Matrix4 matrix;
    const Vector3 offset{x, y, 0.0f};
    QYMatrix4FromTransform(&matrix, nullptr, nullptr, &offset);
    return matrix;
}

bool startsWith(const char* text, const char* prefix) {
    // Only the text's start is tested, so of "translate(1) scale(2)" only the translate is read.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Up to max numbers after the first "(", each followed by optional whitespace and commas; the
// count read.
int readArguments(const char* text, float* values, int max) {
    // Reading stops at the first non-number: "translate(10 20)" gives 2, "rotate(45)" gives 1;
    // values beyond max stay unread.
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return 0;
    const char* cursor = open + 1;
    int count = 0;
    while (count < max) {
        const char* end = cursor;
        const double value = QYSVGReadDouble(cursor, &end);
        if (end == cursor) break;
        values[count++] = static_cast<float>(value);
        cursor = skipSeparators(end);
    }
    return count;
}

Matrix4 ownMatrix(const char* text) {
    Matrix4 matrix;
    // An unknown function or one without arguments leaves identity, so the element keeps its
    // parent's transform.
    QYMatrix4SetIdentity(&matrix);
    float values[6] = {};
    if (startsWith(text, "translate")) {
        const int count = readArguments(text, values, 2);
        // A missing y leaves the translation's y at 0.
        if (count > 0) matrix.m[12] = values[0];
        if (count > 1) matrix.m[13] = values[1];
    } else if (startsWith(text, "matrix")) {
        const int count = readArguments(text, values, 6);
        // Maps SVG's a b c d e f in order; e and f land in the same slots translate uses.
        constexpr int slots[6] = {0, 1, 4, 5, 12, 13};
        for (int i = 0; i < count; i++)
            matrix.m[slots[i]] = values[i];
    } else if (startsWith(text, "scale")) {
        const int count = readArguments(text, values, 2);
        if (count > 0) matrix.m[0] = values[0];
        // One value scales both axes: "scale(2)" sets both to 2, "scale(2 3)" gives 2 and 3.
        if (count > 0) matrix.m[5] = count > 1 ? values[1] : values[0];
    } else if (startsWith(text, "rotate")) {
        const int count = readArguments(text, values, 3);
        const float angle = count > 0 ? values[0] : 0.0f;
        const Vector3 degrees{0.0f, 0.0f, angle};
        Matrix4 rotation;
        // The angle is taken as a rotation about z, in degrees.
        QYQuaternionFromEulerDegrees(&rotation, &degrees);
        // With a centre the rotation is wrapped between a translation to the centre and one back;
        // a centre given by x alone uses y = 0.
        if (count > 1) {
            const float cx = values[1];
            const float cy = count > 2 ? values[2] : 0.0f;
            const Matrix4 there = translation(cx, cy);
            const Matrix4 back = translation(-cx, -cy);
            Matrix4 turned;
            QYMatrix4Multiply(&there, &rotation, &turned);
            QYMatrix4Multiply(&turned, &back, &matrix);
        } else {
            matrix = rotation;
        }
    }
    return matrix;
}

bool isDrawingCommand(char c) {
    // strchr also matches the terminator, hence the check for '\0'; M is left out because moves
    // are handled apart.
    return std::strchr("LlHhVvCcSsQqTtAaZz", c) != nullptr && c != '\0';
}

// The parser's running state over one path-data text.
struct PathCursor {
    QYPath* path;
    const char* text;
    Vector2 current{0.0f, 0.0f};
    Vector2 subpathStart{0.0f, 0.0f};
    // Second control of the last cubic, or control of the last quadratic; S and T reflect it.
    Vector2 lastControl{0.0f, 0.0f};
    // Letter of the last command; S reflects only after C or S, T only after Q or T.
    char previous = 0;
    // Kept across arcs so a missing flag reuses the last one read.
    long largeArc = 0;
    long sweep = 0;
    bool moved = false; // a move has opened a subpath that segments may extend
};

void lineTo(PathCursor& cursor, Vector2 point) {
    QYPathLineTo(cursor.path, &point);
    cursor.current = point;
}

// Any open subpath is ended first; with no coordinates after the letter, moved stays false and
// later segments are rejected.
void moveCommand(PathCursor& cursor, bool relative) {
    QYPathEndSubpath(cursor.path);
    cursor.moved = false;
    if (!numberAhead(cursor.text)) return;
    Vector2 point = readPoint(&cursor.text);
    if (relative) point = add(point, cursor.current);
    QYPathMoveTo(cursor.path, &point, 0);
    cursor.current = point;
    cursor.subpathStart = point;
    cursor.moved = true;
    // Extra pairs are implicit lines, each relative one from the previous point: "m 1 1 2 2" from
    // (0, 0) moves to (1, 1) then draws to (3, 3).
    while (numberAhead(cursor.text)) {
        Vector2 next = readPoint(&cursor.text);
        lineTo(cursor, relative ? add(next, cursor.current) : next);
    }
}

void cubicTo(PathCursor& cursor, Vector2 first, Vector2 second, Vector2 end) {
    QYPathCurveTo(cursor.path, &first, &second, &end);
    // Recorded for a following S to reflect.
    cursor.lastControl = second;
    cursor.current = end;
}

void quadraticTo(PathCursor& cursor, Vector2 control, Vector2 end) {
    QYPathQuadTo(cursor.path, &control, &end);
    // Recorded for a following T to reflect.
    cursor.lastControl = control;
    cursor.current = end;
}

// One drawing command with its repetitions; the cursor's text is just after the letter.
void drawCommand(PathCursor& cursor, char command) {
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = static_cast<char>(relative ? command - 'a' + 'A' : command);
    // The current point only changes after a segment is emitted, so all points of one relative C
    // are measured from the segment's start, not from each other.
    auto point = [&cursor, relative]() {
        Vector2 p = readPoint(&cursor.text);
        return relative ? add(p, cursor.current) : p;
    };
    // Numbers after a segment repeat the command: "L 1 1 2 2" draws two lines.
    while (numberAhead(cursor.text)) {
        switch (upper) {
        case 'L':
            lineTo(cursor, point());
            break;
        case 'H': {
            const float x = readNumber(&cursor.text);
            lineTo(cursor, {relative ? cursor.current.x + x : x, cursor.current.y});
            break;
        }
        case 'V': {
            const float y = readNumber(&cursor.text);
            lineTo(cursor, {cursor.current.x, relative ? cursor.current.y + y : y});
            break;
        }
        case 'C': {
            const Vector2 first = point();
            const Vector2 second = point();
            cubicTo(cursor, first, second, point());
            break;
        }
        case 'S': {
            // Example: after a C ending at (10, 10) with second control (8, 6), the first control
            // is (12, 14); after any other command it is the current point.
            const bool smooth = std::strchr("CcSs", cursor.previous) != nullptr && cursor.previous != 0;
            const Vector2 first = smooth ? reflect(cursor.lastControl, cursor.current) : cursor.current;
            const Vector2 second = point();
            cubicTo(cursor, first, second, point());
            break;
        }
        case 'Q': {
            const Vector2 control = point();
            quadraticTo(cursor, control, point());
            break;
        }
        case 'T': {
            const bool smooth = std::strchr("QqTt", cursor.previous) != nullptr && cursor.previous != 0;
            const Vector2 control = smooth ? reflect(cursor.lastControl, cursor.current) : cursor.current;
            quadraticTo(cursor, control, point());
            break;
        }
        case 'A': {
            // Reads radii, rotation and both flags, then the end point.
            const float rx = readNumber(&cursor.text);
            const float ry = readNumber(&cursor.text);
            const float rotation = readNumber(&cursor.text);
            cursor.largeArc = readFlag(&cursor.text, cursor.largeArc);
            cursor.sweep = readFlag(&cursor.text, cursor.sweep);
            const Vector2 end = point();
            QYPathArcTo(cursor.path, rx, ry, rotation, cursor.largeArc != 0, cursor.sweep != 0, &end);
            // Set here because the arc bypasses the helpers; lastControl stays as it was.
            cursor.current = end;
            break;
        }
        default:
            return;
        }
        // Repeated S and T count as their upper-case command.
        cursor.previous = upper == 'S' ? 'S' : upper == 'T' ? 'Q' : command;
    }
}

// After "Z": a command other than a move starts a new subpath at the closed one's start.
void closeCommand(PathCursor& cursor) {
    QYPathClose(cursor.path);
    // A relative command after Z is measured from the closed subpath's start.
    cursor.current = cursor.subpathStart;
    cursor.text = skipSeparators(cursor.text);
    const char next = *cursor.text;
    // At the end, or before a move that ends the subpath itself, nothing new is opened.
    if (next == '\0' || next == 'M' || next == 'm') return;
    // Lets "Z L 5 5" draw a new subpath from the closed one's start.
    QYPathMoveTo(cursor.path, &cursor.subpathStart, 0);
    cursor.previous = next;
}

} // namespace

double QYSVGReadDouble(const char* text, const char** end) {
    char* stop = nullptr;
    // When no number is present, stop equals text; callers compare the two to detect a number.
    const double value = strtod_l(text, &stop, QYNumericLocale());
    if (end != nullptr) *end = stop;
    return value;
}

float QYSVGReadFloat(const char* text, const char** end) {
    char* stop = nullptr;
    const float value = strtof_l(text, &stop, QYNumericLocale());
    if (end != nullptr) *end = stop;
    return value;
}

long QYSVGReadLong(const char* text, const char** end) {
    char* stop = nullptr;
    // Base 10 only, so "0x1" reads as 0 and stops at the "x".
    const long value = strtol_l(text, &stop, 10, QYNumericLocale());
    if (end != nullptr) *end = stop;
    return value;
}

QYSVGStyle QYSVGRootStyle() {
    // Everything not set below starts zeroed: no identifier, stroke width 0, miter limit 0, no
    // caps or joins.
    QYSVGStyle style{};
    QYMatrix4SetIdentity(&style.matrix);
    style.fill = Color4{0.0f, 0.0f, 0.0f, 1.0f};
    // A transparent stroke, so nothing is stroked until a stroke colour is given.
    style.stroke = Color4{0.0f, 0.0f, 0.0f, 0.0f};
    style.fillOpacity = 1.0f;
    style.strokeOpacity = 1.0f;
    style.opacity = 1.0f;
    style.visible = true;
    return style;
}

void QYLoadSVG(QYShape* shape, KZXMLElement* root) {
    if (root == nullptr) return;
    // The old list is released and replaced even if the root yields no paths; a null root keeps
    // the old list.
    KZRelease(shape->paths);
    shape->paths = KZInit(KZAlloc(KZMutableListClass(), 0));
    const QYSVGStyle style = QYSVGRootStyle();
    QYSVGLoadElement(root, &style, shape->paths);
}

bool QYSVGLoadElement(KZXMLElement* element, const QYSVGStyle* parent, void* paths) {
    const QYSVGStyle style = QYSVGResolveStyle(element, parent);
    // Returning here skips the children too, so display:none hides the whole subtree.
    if (!style.visible) return true;
    KZString* name = KZXMLElementGetName(element);
    void* attributes = KZXMLElementGetAttributes(element);
    if (KZStringCompareCString(name, "path") == 0) {
        QYSVGParsePathData(static_cast<KZString*>(KZDictionaryGetObject(attributes, constant("d"))), &style,
                           paths);
    } else if (KZStringCompareCString(name, "rect") == 0) {
        const float x = attributeNumber(attributes, "x");
        const float y = attributeNumber(attributes, "y");
        const float width = attributeNumber(attributes, "width");
        const float height = attributeNumber(attributes, "height");
        float rx = attributeNumber(attributes, "rx");
        float ry = attributeNumber(attributes, "ry");
        // A missing radius copies the other: rx="4" alone gives 4 and 4; both 0 draw a plain
        // rectangle.
        if (rx == 0.0f)
            rx = ry;
        else if (ry == 0.0f)
            ry = rx;
        QYPath* path = newStyledPath(&style);
        if (rx != 0.0f)
            QYPathAddRoundedRect(path, x, y, width, height, rx, ry);
        else
            QYPathAddRect(path, x, y, width, height);
        appendTransformed(path, &style, paths);
    } else if (KZStringCompareCString(name, "circle") == 0) {
        const Vector2 centre{attributeNumber(attributes, "cx"), attributeNumber(attributes, "cy")};
        QYPath* path = newStyledPath(&style);
        QYPathAddCircle(path, &centre, attributeNumber(attributes, "r"));
        appendTransformed(path, &style, paths);
    } else if (KZStringCompareCString(name, "ellipse") == 0) {
        const Vector2 centre{attributeNumber(attributes, "cx"), attributeNumber(attributes, "cy")};
        const Vector2 radii{attributeNumber(attributes, "rx"), attributeNumber(attributes, "ry")};
        QYPath* path = newStyledPath(&style);
        QYPathAddEllipse(path, &centre, &radii);
        appendTransformed(path, &style, paths);
    } else if (KZStringCompareCString(name, "polygon") == 0) {
        QYSVGParsePolygonPoints(static_cast<KZString*>(KZDictionaryGetObject(attributes, constant("points"))),
                                &style, paths);
    } else if (KZStringCompareCString(name, "g") != 0 && KZStringCompareCString(name, "svg") != 0 &&
               KZStringCompareCString(name, "title") != 0) {
        QYReport(QYReportLevelWarning, QYReportCodeUnsupported, 0, "Unsupported SVG tag '%@'", name);
        // Children of an unknown tag are skipped; callers ignore the result, so siblings still
        // load.
        return false;
    }
    void* children = KZXMLElementGetElements(element);
    const int64_t count = KZListGetCount(children);
    for (int64_t i = 0; i < count; i++) {
        void* child = KZListGetObjectAtIndex(children, i);
        // Only element children recurse; text and other nodes are passed over.
        if (KZIsKindOfClass(child, KZXMLElementClass()))
            QYSVGLoadElement(static_cast<KZXMLElement*>(child), &style, paths);
    }
    return true;
}

QYSVGStyle QYSVGResolveStyle(KZXMLElement* element, const QYSVGStyle* parent) {
    void* attributes = KZXMLElementGetAttributes(element);
    auto* styleText = static_cast<KZString*>(KZDictionaryGetObject(attributes, constant("style")));
    void* styles = KZStringSplitCSSStyles(styleText);
    QYSVGStyle style{};
    auto* identifier = static_cast<KZString*>(KZDictionaryGetObject(attributes, constant("id")));
    // The id is inherited, so shapes inside <g id="x"> carry x unless they have their own.
    style.identifier = identifier != nullptr ? identifier : parent->identifier;
    style.matrix = QYSVGParseTransform(
        static_cast<KZString*>(KZDictionaryGetObject(attributes, constant("transform"))), &parent->matrix);
    KZString* fill = property(styles, attributes, "fill");
    // Absent or empty colours inherit; any other text goes to QYColor4FromString.
    style.fill = hasText(fill) ? QYColor4FromString(fill) : parent->fill;
    KZString* stroke = property(styles, attributes, "stroke");
    style.stroke = hasText(stroke) ? QYColor4FromString(stroke) : parent->stroke;
    KZString* cap = property(styles, attributes, "stroke-linecap");
    // Caps and joins start at 0 in every element rather than inheriting; the join is ORed onto the
    // cap, so round caps with bevel joins keep both.
    if (cap != nullptr && KZStringCompareCString(cap, "round") == 0) style.strokeStyle = QYPathRoundCaps;
    if (cap != nullptr && KZStringCompareCString(cap, "square") == 0) style.strokeStyle = QYPathSquareCaps;
    KZString* join = property(styles, attributes, "stroke-linejoin");
    if (join != nullptr && KZStringCompareCString(join, "round") == 0) style.strokeStyle |= QYPathRoundJoins;
    if (join != nullptr && KZStringCompareCString(join, "bevel") == 0) style.strokeStyle |= QYPathBevelJoins;
    style.strokeWidth = numberOr(property(styles, attributes, "stroke-width"), parent->strokeWidth);
    style.miterLimit = numberOr(property(styles, attributes, "stroke-miterlimit"), parent->miterLimit);
    // Fill and stroke opacities default to 1 rather than inheriting, while opacity multiplies down
    // the tree: 0.5 inside 0.5 gives 0.25.
    style.fillOpacity = numberOr(property(styles, attributes, "fill-opacity"), 1.0f);
    style.strokeOpacity = numberOr(property(styles, attributes, "stroke-opacity"), 1.0f);
    const float opacity = numberOr(property(styles, attributes, "opacity"), 1.0f) * parent->opacity;
    // Example: opacity="2" under a parent at 1 gives 1.
    style.opacity = std::clamp(opacity, 0.0f, 1.0f);
    KZString* display = property(styles, attributes, "display");
    // Once an ancestor is hidden, every descendant is hidden too.
    style.visible = parent->visible && !(display != nullptr && KZStringCompareCString(display, "none") == 0);
    return style;
}

Matrix4 QYSVGParseTransform(KZString* transform, const Matrix4* parent) {
    if (transform == nullptr) return *parent;
    const Matrix4 own = ownMatrix(textOf(transform));
    Matrix4 result;
    // The product of the parent's and the element's own matrix, so nesting accumulates down the
    // tree.
    QYMatrix4Multiply(parent, &own, &result);
    return result;
}

void QYSVGApplyStyleToPath(QYPath* path, const QYSVGStyle* style) {
    QYPathSetIdentifier(path, style->identifier);
    const Color4 fill{style->fill.r, style->fill.g, style->fill.b,
                      style->fill.a * style->fillOpacity * style->opacity};
    QYPathSetFillColor(path, &fill);
    const Color4 stroke{style->stroke.r, style->stroke.g, style->stroke.b,
                        style->stroke.a * style->strokeOpacity * style->opacity};
    QYPathSetStrokeColor(path, &stroke);
    QYPathSetStrokeStyle(path, style->strokeStyle);
    QYPathSetStrokeWidth(path, style->strokeWidth);
    QYPathSetMiterLimit(path, style->miterLimit);
}

void QYSVGParsePathData(KZString* data, const QYSVGStyle* style, void* paths) {
    // The path, text and defaults for every other field of the cursor.
    PathCursor cursor{newStyledPath(style), skipSeparators(textOf(data))};
    while (*cursor.text != '\0') {
        // A number where a letter is expected also arrives here and fails the test below.
        const char command = *cursor.text++;
        const bool move = command == 'M' || command == 'm';
        // Segments need an open subpath: path data must start with a move.
        if (!(move || (cursor.moved && isDrawingCommand(command)))) {
            QYReport(QYReportLevelWarning, QYReportCodeUnsupported, 0, "Unsupported SVG command '%c'",
                     command);
            // Segments already parsed are dropped with the path, so "M 0 0 L 1 1 X" adds no path
            // at all.
            KZRelease(cursor.path);
            return;
        }
        cursor.text = skipSeparators(cursor.text);
        if (move) {
            moveCommand(cursor, command == 'm');
            // Set after the move so an S or T right after it does not reflect.
            cursor.previous = command;
        } else if (command == 'Z' || command == 'z') {
            closeCommand(cursor);
        } else {
            drawCommand(cursor, command);
        }
        cursor.text = skipSeparators(cursor.text);
    }
    QYPathEndSubpath(cursor.path);
    // Appended even when empty, unlike a polygon without points.
    appendTransformed(cursor.path, style, paths);
}

void QYSVGParsePolygonPoints(KZString* points, const QYSVGStyle* style, void* paths) {
    const char* text = skipSeparators(textOf(points));
    // No points adds no path.
    if (!numberAhead(text)) return;
    QYPath* path = newStyledPath(style);
    const Vector2 first = readPoint(&text);
    QYPathMoveTo(path, &first, 0);
    while (numberAhead(text)) {
        const Vector2 next = readPoint(&text);
        QYPathLineTo(path, &next);
    }
    // Joins the last point back to the first; a single point gives a move closed on itself.
    QYPathClose(path);
    appendTransformed(path, style, paths);
}

bool QYSVGParsePoint(const char* text, const char** end, Vector2* point) {
    const char* cursor = text;
    const double x = QYSVGReadDouble(text, &cursor);
    if (cursor == text) return false;
    cursor = skipSeparators(cursor);
    const double y = QYSVGReadDouble(cursor, &cursor);
    // Example: "3," gives (3, 0) with end just past the comma.
    cursor = skipSeparators(cursor);
    *point = Vector2{static_cast<float>(x), static_cast<float>(y)};
    if (end != nullptr) *end = cursor;
    return true;
}
