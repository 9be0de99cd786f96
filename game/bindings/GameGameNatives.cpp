// The game natives: fonts, filters, screen emitters, interpolation, keys, achievements,
// leaderboards, analytics, the application and debug natives; and the family's registration.
#include "game/bindings/GameGameNatives.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"

#include "game/GameConsoleFont.h"
#include "game/GameScene.h"
#include "game/Settings.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxKeyNames.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/scene/PuxBitmapFont.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The argument's text as a new engine string, or null when it is no string.
PuxString* gameNativeAStringOrNull(Sprig::Thread* thread, int32_t index) {
    Sprig::String* string = Sprig::argStringObject(thread, index);
    if (string == nullptr) return nullptr;
    return PuxNew<PuxString>(string->text, string->length);
}

// A number value as an integer, a float truncated toward zero.
int32_t gameNativeAIntFromValue(const Sprig::Value& value) {
    // Any non-float is read with intValue, so callers check isNumber first when other types can
    // arrive. For example 3.9 gives 3 and -3.9 gives -3.
    return value.type == Sprig::TypeFloat ? Sprig::truncateToInt(value.floatValue()) : value.intValue();
}

// The font inside a native-pointer argument, or null when the pointer wraps anything else.
PuxBitmapFont* gameNativeAFontFromStack(Sprig::Thread* thread, int32_t index) {
    PuxObject* object = Sprig::argNativeObject(thread, index);
    // The type check makes the static_cast below sound. createFont pushes a pointer even when
    // loading failed, and such a pointer comes back here as null, so the font natives answer with
    // a usage error.
    if (object == nullptr || object->typeId() != PuxTypeBitmapFont) return nullptr;
    return static_cast<PuxBitmapFont*>(object);
}

// Filter table readers: each leaves its setting alone when the key is missing (or, for numbers
// and colours, holds no number).
bool gameNativeAField(Sprig::Table* table, const char* key, Sprig::Value* value) {
    // getField answers 0 when the key was found.
    return table->getField(key, value) == 0;
}

void gameNativeAReadEnabled(Sprig::Table* table, uint8_t* enabled) {
    Sprig::Value value{};
    // Any nonzero number enables the setting, but floats are truncated first, so 0.5 becomes 0 and
    // disables it.
    if (gameNativeAField(table, "enabled", &value) && value.isNumber())
        *enabled = gameNativeAIntFromValue(value) != 0 ? 1 : 0;
}

void gameNativeAReadFloat(Sprig::Table* table, const char* key, float* number) {
    Sprig::Value value{};
    // numberAsFloat accepts integers as well, so both 2 and 2.0 set the value to 2.0.
    if (gameNativeAField(table, key, &value) && value.isNumber()) *number = value.numberAsFloat();
}

void gameNativeAReadColor(Sprig::Table* table, const char* key, PuxColor* color) {
    Sprig::Value value{};
    if (gameNativeAField(table, key, &value) && value.isNumber())
        *color = GameColorFromARGB(static_cast<uint32_t>(gameNativeAIntFromValue(value)));
}

void gameNativeAReadPoint(Sprig::Table* table, const char* key, PuxPoint* point) {
    Sprig::Value value{};
    // Unlike the number readers, a key that is present but holds no point does not leave the
    // setting alone: it resets the setting to (0,0).
    if (!gameNativeAField(table, key, &value)) return;
    *point = value.type == Sprig::TypePoint ? PuxPoint(value.x(), value.y()) : PuxPoint(0, 0);
}

// The distortion and the water share their settings.
int32_t gameNativeAWaveFilter(Sprig::Thread* thread, int32_t count, const char* usage,
                              FilterSettings GameScene::*member) {
    // The table is the first argument. The natives that use this are registered for up to eight
    // arguments, but only the first is read.
    Sprig::Table* table = Sprig::argTable(thread, -count);
    // The usage check comes before the scene check, so a call without a table is reported even
    // when no scene is loaded.
    if (table == nullptr) return GameUsageError(thread, usage);
    if (CurrentGameScene == nullptr) return 0;
    // The member pointer picks which of the scene's two FilterSettings this call edits. Only keys
    // present in the table change, so a table holding just amount keeps the earlier frequency,
    // amplitude and speed.
    FilterSettings& filter = CurrentGameScene->*member;
    gameNativeAReadEnabled(table, &filter.enabled);
    gameNativeAReadFloat(table, "amount", &filter.amount);
    gameNativeAReadPoint(table, "frequency", &filter.frequency);
    gameNativeAReadPoint(table, "amplitude", &filter.amplitude);
    gameNativeAReadPoint(table, "speed", &filter.speed);
    return 0;
}

// A text of bounded size that appends with printf formats and quietly drops what does not fit,
// so that an overlong event is cut at the buffer's end instead of running past it.
class GameNativeABoundedText {
public:
    // The buffer starts terminated, so the text is empty even if nothing is ever appended. This
    // needs a size of at least 1.
    GameNativeABoundedText(char* buffer, size_t size) : buffer(buffer), size(size) { buffer[0] = '\0'; }

    void append(const char* format, ...) {
        // Once used reaches size - 1, only the terminator's byte is left, so every later append is
        // dropped.
        if (used + 1 >= size) return;
        va_list arguments;
        va_start(arguments, format);
        // vsnprintf writes at most size - used bytes, terminator included, and returns the length
        // it would have written had there been room.
        const int written = std::vsnprintf(buffer + used, size - used, format, arguments);
        va_end(arguments);
        // On an encoding failure the terminator is restored at the current end, and the text so
        // far stays intact.
        if (written < 0) {
            buffer[used] = '\0';
            return;
        }
        used += static_cast<size_t>(written);
        // A cut write leaves used past the end, so it is clamped to where vsnprintf put the
        // terminator. For example, with size 8 and used 5, appending "abcd" stores "ab", returns
        // 4, and used goes from 9 down to 7.
        if (used >= size) used = size - 1;
    }

private:
    // The buffer is not owned and must outlive the object.
    char* buffer;
    // The size counts the terminator.
    size_t size;
    // used is the length of the text so far, always below size.
    size_t used = 0;
};

// The analytics event's parameter text; 8 KiB holds any sensible event, and longer ones are cut.
constexpr size_t GameNativeAEventTextSize = 8192;
// Every adhocEvent call reuses this one buffer. Each call's GameNativeABoundedText clears it on
// construction, so nothing carries over between events.
char gameNativeAEventText[GameNativeAEventTextSize];

// One parameter value as the analytics text shows it; false for a string without text.
bool gameNativeAAppendEventValue(GameNativeABoundedText* text, Sprig::Thread* thread, int32_t index) {
    const Sprig::Value* value = Sprig::argValue(thread, index);
    // An argument that cannot be read counts as null and is shown as "(null)".
    const int32_t type = value != nullptr ? value->type : Sprig::TypeNull;
    switch (type) {
    case Sprig::TypeString: {
        const char* string = nullptr;
        // If getString fails on a string value, the function answers false, and adhocEvent sends
        // nothing and reports a usage error instead.
        if (Sprig::getString(thread, index, &string) != 0 || string == nullptr) return false;
        text->append("%s", string);
        return true;
    }
    case Sprig::TypeFloat:
        // %g keeps the text short: 0.5 shows as "0.5" and 1e7 as "1e+07".
        text->append("%g", static_cast<double>(value->floatValue()));
        return true;
    case Sprig::TypeInt:
        text->append("%d", value->intValue());
        return true;
    case Sprig::TypePoint:
        // Point coordinates are truncated, so (1.7,-2.2) shows as "(1,-2)".
        text->append("(%d,%d)", Sprig::truncateToInt(value->x()), Sprig::truncateToInt(value->y()));
        return true;
    case Sprig::TypeNull:
        text->append("(null)");
        return true;
    default:
        // Tables, closures and other types still count as success; only the value's text marks
        // them.
        text->append("(error)");
        return true;
    }
}

} // namespace

namespace GameGameNatives {

int32_t achievementProgress(Sprig::Thread* thread, int32_t count) {
    // Every native here returns 0 at once when it has no thread, pushing nothing.
    if (thread == nullptr) return 0;
    PuxString* name = gameNativeAStringOrNull(thread, -count);
    if (name == nullptr) return GameUsageError(thread, "achievementProgress(name)");
    // The stored progress for the first argument's name is pushed as a float.
    return Sprig::pushFloat(thread, storedAchievementProgress(name));
}

int32_t adhocEvent(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* event = Sprig::argString(thread, -count);
    // A missing or non-string event name is read as the empty name.
    if (event == nullptr) event = "";
    // An event starting with '!' skips the pair format: its optional second argument goes to the
    // analytics call verbatim, and any further arguments are ignored.
    if (event[0] == '!') {
        const char* ready = count > 1 ? Sprig::argString(thread, -count + 1) : nullptr;
        PuxAnalyticsEvent(event, ready != nullptr ? ready : "");
        return 0;
    }
    static constexpr const char* usage = "adhocEvent(event[,param,value,...]";
    // After the event name the arguments must come in name and value pairs. With count 4 there are
    // 3 left, 3 % 2 is 1, and the call is refused. With count 1 there are no pairs, and the event
    // goes out with empty text.
    if ((count - 1) % 2 != 0) return GameUsageError(thread, usage);
    GameNativeABoundedText text(gameNativeAEventText, sizeof gameNativeAEventText);
    // Names sit at -count + 1, -count + 3 and so on, each followed by its value. For count 5 the
    // names are at -4 and -2 and the values at -3 and -1.
    for (int32_t index = -count + 1; index < 0; index += 2) {
        const char* name = Sprig::argString(thread, index);
        // A separator comes before every pair but the first, giving text such as
        // "level:3;mode:easy".
        if (index != -count + 1) text.append(";");
        // A name that is no string shows as nothing before its colon.
        text.append("%s:", name != nullptr ? name : "");
        // One unreadable string value drops the whole event, even when earlier pairs were already
        // written into the buffer.
        if (!gameNativeAAppendEventValue(&text, thread, index + 1)) return GameUsageError(thread, usage);
    }
    PuxAnalyticsEvent(event, gameNativeAEventText);
    return 0;
}

int32_t cameraShake(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    const float amount = Sprig::argFloat(thread, -count, 0);
    // The time stays 4 seconds when only the amount is passed.
    float time = 4.0f;
    if (count > 1) Sprig::getFloat(thread, -count + 1, &time);
    CurrentGameScene->cameraShake(amount, time);
    return 0;
}

int32_t createFont(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxObject* font = nullptr;
    // A single argument is a font file for fontWithFile. Two or three arguments name a TrueType
    // source, a size and an optional outline.
    if (count == 1) {
        font = PuxBitmapFont::fontWithFile(GameStringFromStack(thread, -1));
    } else {
        const char* name = Sprig::argString(thread, -count);
        if (name == nullptr) return GameUsageError(thread, "createFont(font_name_ttf,font_size[,outline])");
        const int32_t size = Sprig::argInt(thread, -count + 1, 0);
        float outline = 0;
        if (count > 2) Sprig::getFloat(thread, -count + 2, &outline);
        // The name "system" loads the built-in console font data instead of a file, at the
        // requested size.
        if (std::strcmp(name, "system") == 0) {
            font = PuxBitmapFont::fontWithTrueTypeData(GameConsoleFontData(), size, 0, outline, 0, 1.0f);
        } else {
            font = PuxBitmapFont::fontWithTrueTypeFile(GameStringFromStack(thread, -count), size, 0, outline,
                                                       0, 1.0f);
        }
    }
    // A loader that answers nothing has no message of its own to pass on.
    if (font == nullptr) {
        // A null answer is reported with the first argument's text as the font name.
        Sprig::threadError(thread, GameNativeErrorCode, "Can't load font \"%s\"",
                           GameStringFromStack(thread, -count)->cString());
    } else if (PuxIsError(font)) {
        // An error object's own message is passed on as it is.
        Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(font));
    }
    // Always a pointer, so that the script holds something; the font natives refuse one that
    // wraps no font.
    const Sprig::Value pointer = Sprig::Value::makePointer(Sprig::newNativePtr(font));
    return Sprig::pushValue(thread, &pointer);
}

// Crash reporting is tried out with this: only a developer's build of the game may end at once.
int32_t debugCrash(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // In a build whose settings have debug at 0, the call does nothing.
    if (GameSettings.debug != 0) std::abort();
    return 0;
}

int32_t debugError(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxLogError("This is a test error.");
    return 0;
}

int32_t debugFatal(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxLogFatal("This is a test fatal error.");
    return 0;
}

int32_t defineAchievement(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The name and the table are read at fixed positions -2 and -1, which is sound only because
    // registration demands exactly two arguments.
    PuxString* name = gameNativeAStringOrNull(thread, -2);
    PuxDictionary* table = Sprig::argPuxDictionary(thread, -1);
    if (name == nullptr || table == nullptr)
        return GameUsageError(thread, "defineAchievement(name,desc,total)");
    registerAchievement(name, table);
    // 1 is pushed only after the achievement has been registered.
    return Sprig::pushInt(thread, 1);
}

int32_t distortionFilter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return gameNativeAWaveFilter(thread, count, "distortionFilter(props)", &GameScene::distortionFilter);
}

int32_t emitterProp(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t emulateScreen(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || PuxCurrentApp == nullptr) return 0;
    // A non-string argument is passed on as null.
    PuxCurrentApp->emulateScreen(gameNativeAStringOrNull(thread, -1));
    return 0;
}

int32_t endScreenEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    // The optional second argument is the immediate flag; any nonzero integer sets it.
    const bool immediate = count > 1 && Sprig::argInt(thread, -count + 1, 0) != 0;
    CurrentGameScene->endScreenEmitter(Sprig::argInt(thread, -count, 0), immediate);
    return 0;
}

int32_t fastClear(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || PuxCurrentApp == nullptr) return 0;
    // The single argument is an ARGB colour, converted the same way as the filter colours.
    PuxCurrentApp->redraw(GameColorFromARGB(static_cast<uint32_t>(Sprig::argInt(thread, -1, 0))));
    return 0;
}

// The opposite direction bit: right and left swap, front becomes back, and anything else
// (back included) becomes front.
int32_t flipDir(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Any value not in the switch, such as 0, 3 or 8, yields 4. So 4 becomes 8, but 8 becomes 4
    // only through this default.
    int32_t flipped = 4;
    switch (Sprig::argInt(thread, -1, 0)) {
    case 1:
        flipped = 2;
        break;
    case 2:
        flipped = 1;
        break;
    case 4:
        flipped = 8;
        break;
    default:
        break;
    }
    return Sprig::pushInt(thread, flipped);
}

int32_t fontAddImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    static constexpr const char* usage = "fontAddImage(font,code,image,offset,size,advance)";
    // The arguments are read at fixed indices -6 through -1: font, code, image, offset, size,
    // advance. Registration guarantees exactly six.
    PuxBitmapFont* font = gameNativeAFontFromStack(thread, -6);
    if (font == nullptr) return GameUsageError(thread, usage);
    PuxString* image = GameStringFromStack(thread, -4);
    const PuxPoint offset = Sprig::argPoint(thread, -3);
    const float size = Sprig::argFloat(thread, -2, 0);
    const int32_t advance = Sprig::argInt(thread, -1, 0);
    PuxObject* status = nullptr;
    const int32_t codeType = Sprig::argType(thread, -5);
    // A string code adds the glyph for that text. An integer or float is used as the character
    // code, and any other type is refused before the font changes.
    if (codeType == Sprig::TypeString) {
        status =
            font->addImageGlyphForText(nullptr, image, Sprig::argString(thread, -5), offset, size, advance);
    } else if (codeType == Sprig::TypeInt || codeType == Sprig::TypeFloat) {
        status = font->addImageGlyph(nullptr, image, static_cast<uint32_t>(Sprig::argInt(thread, -5, 0)),
                                     offset, size, advance);
    } else {
        return GameUsageError(thread, usage);
    }
    // A failed glyph is reported, and the native still returns 0 without pushing anything.
    if (PuxIsError(status)) Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(status));
    return 0;
}

int32_t fontProp(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxBitmapFont* font = gameNativeAFontFromStack(thread, -2);
    const char* prop = Sprig::argString(thread, -1);
    if (font == nullptr || prop == nullptr) return GameUsageError(thread, "fontProp(font,prop)");
    // Only "height" answers. Any other property name pushes nothing and raises no error.
    if (std::strcmp(prop, "height") != 0) return 0;
    // Waiting glyphs are built first, as fontProps does, so that lineHeight is read after them.
    font->buildPendingGlyphs();
    return Sprig::pushInt(thread, font->lineHeight);
}

int32_t fontProps(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxBitmapFont* font = gameNativeAFontFromStack(thread, -2);
    Sprig::Table* table = Sprig::argTable(thread, -1);
    if (font == nullptr || table == nullptr) return GameUsageError(thread, "fontProps(font,props_table)");
    // Each metric pairs a table key with the integer field of the font it sets, so one loop
    // handles all six keys.
    struct Metric {
        const char* key;
        int32_t PuxBitmapFont::*field;
    };
    static constexpr Metric metrics[] = {
        {"lineSpacing", &PuxBitmapFont::lineHeight},    {"lineSpacingGap", &PuxBitmapFont::lineGap},
        {"baseLine", &PuxBitmapFont::baseLine},         {"spacing", &PuxBitmapFont::spacing},
        {"spaceSpacing", &PuxBitmapFont::spaceSpacing}, {"indent", &PuxBitmapFont::indent},
    };
    Sprig::String* key = nullptr;
    Sprig::Value value{};
    // next starts from 0, yields each key and value with the index to continue from, and returns a
    // negative index once the table is exhausted.
    for (int32_t index = table->next(0, &key, &value); index >= 0; index = table->next(index, &key, &value)) {
        const char* name = key != nullptr ? key->text : "";
        const Metric* metric = nullptr;
        for (const Metric& candidate : metrics)
            if (std::strcmp(name, candidate.key) == 0) metric = &candidate;
        if (metric != nullptr) {
            // Glyphs waiting to be built would otherwise be laid out with the new metric.
            font->buildPendingGlyphs();
            // For a known key whose value is not a number, the pending glyphs are still built but
            // the field keeps its value.
            if (value.isNumber()) font->*(metric->field) = gameNativeAIntFromValue(value);
        } else if (std::strcmp(name, "outline") == 0) {
            // The outlined style: a margin for the stroke around each glyph and the outline shader.
            font->glyphMargins = PuxGlyphMargins{1, 1, 2, 1};
            font->shaderId = 21;
            font->_buildBitmap(true);
        } else {
            // An unknown key is reported by name, for example "Unknown font props: colour".
            Sprig::threadError(thread, GameNativeErrorCode, "Unknown font props: %s", name);
        }
    }
    return 0;
}

int32_t gameFullscreen(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // With no argument the call is a query and pushes 1 or 0, and 0 when there is no app. With one
    // argument it sets the mode and pushes nothing.
    if (count == 0)
        return Sprig::pushInt(thread, PuxCurrentApp != nullptr && PuxCurrentApp->isFullscreen() ? 1 : 0);
    if (PuxCurrentApp != nullptr) PuxCurrentApp->setFullscreen(Sprig::argInt(thread, -1, 0) != 0);
    return 0;
}

int32_t interp(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const Sprig::Value* code = Sprig::argValue(thread, -1);
    // The closure must be the last argument, whichever of the two registered forms is used.
    if (code == nullptr || code->type != Sprig::TypeClosure)
        return GameUsageError(thread, "interp(from,to,time,[curve,],code)");
    // from, to and time are always the first three arguments, so the optional curve can only sit
    // fourth.
    const float from = Sprig::argFloat(thread, -count, 0);
    const float to = Sprig::argFloat(thread, -count + 1, 0);
    const float time = Sprig::argFloat(thread, -count + 2, 0);
    // Only the five-argument form carries a curve. interp(0,1,2,3,f) uses curve 3, and
    // interp(0,1,2,f) uses the default 1.
    const int32_t curve = count == 5 ? Sprig::argInt(thread, -2, 0) : 1;
    // Without a scene the script still receives 0 instead of nothing.
    if (CurrentGameScene == nullptr) return Sprig::pushInt(thread, 0);
    return Sprig::pushInt(thread, CurrentGameScene->startInterp(curve, time, from, to, *code));
}

int32_t isPreloading(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread, PuxSharedCache()->isPreloading() ? 1 : 0);
}

int32_t iskeydown(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    int32_t code = 0;
    // If getInt fails, the code is 0.
    if (Sprig::getInt(thread, -1, &code) != 0) code = 0;
    return Sprig::pushInt(thread, PuxCurrentApp != nullptr && PuxCurrentApp->isInputDown(code) ? 1 : 0);
}

int32_t keyToString(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The cast keeps the bits, so -1 is looked up as 0xFFFFFFFF.
    return Sprig::pushString(thread, PuxKeyToString(static_cast<uint32_t>(Sprig::argInt(thread, -1, 0))));
}

int32_t lightingFilter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Sprig::Table* table = Sprig::argTable(thread, -count);
    if (table == nullptr) return GameUsageError(thread, "lightingFilter(props)");
    if (CurrentGameScene == nullptr) return 0;
    LightingSettings& lighting = CurrentGameScene->lighting;
    gameNativeAReadEnabled(table, &lighting.enabled);
    gameNativeAReadColor(table, "ambient", &lighting.ambientFactor);
    gameNativeAReadColor(table, "dynamic", &lighting.dynamicFactor);
    gameNativeAReadColor(table, "shadows", &lighting.shadowColor);
    gameNativeAReadColor(table, "midtones", &lighting.midtoneColor);
    gameNativeAReadColor(table, "highlights", &lighting.highlightColor);
    gameNativeAReadFloat(table, "intensity", &lighting.highlightIntensity);
    gameNativeAReadFloat(table, "power", &lighting.highlightPower);
    return 0;
}

int32_t leaderboards(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* command = Sprig::argString(thread, -count);
    // A call whose command is not a string does nothing.
    if (command == nullptr) return 0;
    // Missing arguments read as 0 and the empty name.
    auto integer = [thread, count](int32_t argument) {
        // An absent position reads as 0. With count 4, integer(5) is 0.
        return argument < count ? Sprig::argInt(thread, -count + argument, 0) : 0;
    };
    // The leaderboard name is the second argument. With only the command given, index 0 is used.
    PuxString* name = GameStringFromStack(thread, count > 1 ? -count + 1 : 0);
    if (std::strcmp(command, "init") == 0) {
        // "init" passes the third argument, while "download" always passes 0. Any other command is
        // ignored.
        downloadLeaderboard(name, integer(2));
    } else if (std::strcmp(command, "download") == 0) {
        downloadLeaderboard(name, 0);
    } else if (std::strcmp(command, "upload") == 0) {
        // "upload" passes arguments three through seven, and any that are missing become 0.
        uploadLeaderboardScore(name, integer(2), integer(3), integer(4), integer(5), integer(6));
    }
    return 0;
}

int32_t markAchievement(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxString* name = gameNativeAStringOrNull(thread, -count);
    // Unlike achievementProgress, a non-string name is ignored silently rather than reported.
    if (name == nullptr) return 0;
    // The second argument is passed only when given and a string; otherwise null is passed.
    queueAchievementUpdate(name, count > 1 ? gameNativeAStringOrNull(thread, -1) : nullptr);
    return 0;
}

int32_t shaderProps(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return GameUsageError(thread, "shaderProps(shader,prop,[min,max]|[x,y,z,w])");
}

int32_t startScreenEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* name = nullptr;
    // The name is read at -2 and the position at -1, which is fixed by the exact count of two.
    if (Sprig::getString(thread, -2, &name) != 0 || name == nullptr)
        return GameUsageError(thread, "startScreenEmitter(name,pos)");
    // The position starts at (0,0) for GamePointFromStack to fill.
    PuxPoint position(0, 0);
    GamePointFromStack(thread, -1, &position);
    if (CurrentGameScene == nullptr) return 0;
    const int32_t id = CurrentGameScene->startScreenEmitter(PuxNew<PuxString>(name), position, 0);
    // The scene answers 0 when the emitter could not be opened, and this raises an error naming
    // the emitter instead of pushing an id.
    if (id == 0) return Sprig::threadError(thread, GameNativeErrorCode, "Can't open emitter %s", name);
    return Sprig::pushInt(thread, id);
}

int32_t stringToKey(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // A non-string argument reaches PuxStringToKey as null.
    return Sprig::pushInt(thread, static_cast<int32_t>(PuxStringToKey(Sprig::argString(thread, -1))));
}

int32_t waterFilter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // It shares the wave reader with distortionFilter, so both accept the same keys.
    return gameNativeAWaveFilter(thread, count, "waterFilter(props)", &GameScene::waterFilter);
}

} // namespace GameGameNatives

// "isPreloading" twice in a row and "getLanguage" again after "setLanguage": a repeated name
// replaces its own entry in place.
void GameRegisterGameNatives(Sprig::SprigVM* vm) {
    // registerNativeExact admits one argument count and registerNative a range from minimum to
    // maximum. The callbacks read fixed negative indices only within these limits.
    vm->registerNativeExact("achievementProgress", 1, GameGameNatives::achievementProgress);
    // Up to 99 arguments: the event name plus 49 name and value pairs, which keeps the count odd
    // as adhocEvent requires.
    vm->registerNative("adhocEvent", 1, 99, GameGameNatives::adhocEvent);
    vm->registerNative("cameraShake", 1, 2, GameGameNatives::cameraShake);
    vm->registerNative("createFont", 1, 3, GameGameNatives::createFont);
    vm->registerNativeExact("debugCrash", 0, GameGameNatives::debugCrash);
    vm->registerNativeExact("debugError", 0, GameGameNatives::debugError);
    vm->registerNativeExact("debugFatal", 0, GameGameNatives::debugFatal);
    vm->registerNative("halt", 0, 1, GameGameNatives::halt);
    vm->registerNativeExact("defineAchievement", 2, GameGameNatives::defineAchievement);
    vm->registerNative("distortionFilter", 1, 8, GameGameNatives::distortionFilter);
    vm->registerNative("emitterProp", 3, 5, GameGameNatives::emitterProp);
    vm->registerNativeExact("emulateScreen", 1, GameGameNatives::emulateScreen);
    vm->registerNativeExact("endQuib", 0, GameGameNatives::endQuib);
    vm->registerNative("endScreenEmitter", 1, 2, GameGameNatives::endScreenEmitter);
    vm->registerNativeExact("fastClear", 1, GameGameNatives::fastClear);
    vm->registerNativeExact("flipDir", 1, GameGameNatives::flipDir);
    vm->registerNativeExact("fontAddImage", 6, GameGameNatives::fontAddImage);
    vm->registerNativeExact("fontProp", 2, GameGameNatives::fontProp);
    vm->registerNativeExact("fontProps", 2, GameGameNatives::fontProps);
    vm->registerNative("freezeGame", 0, 1, GameGameNatives::freezeGame);
    vm->registerNative("gameFullscreen", 0, 1, GameGameNatives::gameFullscreen);
    vm->registerNativeExact("getLanguage", 0, GameGameNatives::getLanguage);
    vm->registerNativeExact("inQuib", 0, GameGameNatives::inQuib);
    vm->registerNative("inputState", 0, 1, GameGameNatives::inputState);
    // Four or five arguments, matching interp's check of count == 5 for the curve.
    vm->registerNative("interp", 4, 5, GameGameNatives::interp);
    vm->registerNativeExact("isPreloading", 0, GameGameNatives::isPreloading);
    vm->registerNativeExact("isPreloading", 0, GameGameNatives::isPreloading);
    vm->registerNativeExact("iskeydown", 1, GameGameNatives::iskeydown);
    vm->registerNativeExact("keyToString", 1, GameGameNatives::keyToString);
    vm->registerNative("lightingFilter", 1, 8, GameGameNatives::lightingFilter);
    // Up to 9 arguments, of which "upload" reads seven.
    vm->registerNative("leaderboards", 1, 9, GameGameNatives::leaderboards);
    vm->registerNativeExact("loadGame", 1, GameGameNatives::loadGame);
    vm->registerNativeExact("mapFadein", 1, GameGameNatives::mapFadein);
    vm->registerNativeExact("mapFadeout", 1, GameGameNatives::mapFadeout);
    vm->registerNative("markAchievement", 1, 2, GameGameNatives::markAchievement);
    vm->registerNative("overlayColor", 0, 1, GameGameNatives::overlayColor);
    vm->registerNativeExact("overlayColorTo", 2, GameGameNatives::overlayColorTo);
    vm->registerNativeExact("overlayColorFromTo", 3, GameGameNatives::overlayColorFromTo);
    vm->registerNativeExact("overlayFlashColor", 2, GameGameNatives::overlayFlashColor);
    vm->registerNativeExact("overlayLightning", 4, GameGameNatives::overlayLightning);
    vm->registerNative("pauseGame", 0, 1, GameGameNatives::pauseGame);
    vm->registerNative("quickMessage", 1, 2, GameGameNatives::quickMessage);
    vm->registerNativeExact("saveGame", 2, GameGameNatives::saveGame);
    vm->registerNativeExact("send_key", 1, GameGameNatives::send_key);
    vm->registerNative("shaderProps", 4, 6, GameGameNatives::shaderProps);
    vm->registerNativeExact("screenShot", 0, GameGameNatives::screenShot);
    vm->registerNative("startQuib", 1, 3, GameGameNatives::startQuib);
    vm->registerNativeExact("startScreenEmitter", 2, GameGameNatives::startScreenEmitter);
    vm->registerNativeExact("stringToKey", 1, GameGameNatives::stringToKey);
    vm->registerNativeExact("translate", 1, GameGameNatives::translate);
    vm->registerNativeExact("setLanguage", 1, GameGameNatives::setLanguage);
    vm->registerNativeExact("getLanguage", 0, GameGameNatives::getLanguage);
    vm->registerNative("waterFilter", 1, 8, GameGameNatives::waterFilter);
    vm->registerNativeExact("quibChoice", 1, GameGameNatives::quibChoice);
    vm->registerNativeExact("quibOverride", 0, GameGameNatives::quibOverride);
}
