// Reading and writing the Steam stand-in's local file with json-c. The reader checks every field's
// type and range, so a damaged file is refused with a reason instead of half-read.
#include "sys/steam/SteamLocal.h"

#include <json-c/json.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

namespace SteamLocal {
namespace {

constexpr std::size_t detailsLimit = 64; // the most details Steam keeps with one score

// Drops the root's json-c reference, which frees the whole tree, so every early return in the
// parser releases it.
struct JsonRelease {
    void operator()(json_object* object) const { json_object_put(object); }
};
using JsonHolder = std::unique_ptr<json_object, JsonRelease>;

// Each read method returns false right after fail stores a reason, so the stored reason is the
// innermost one; writes made before a failure land in a scratch Account that parseAccount throws
// away.
class Reader {
public:
    explicit Reader(std::string* problem) : problem(problem) {}

    // With a null problem pointer the reason is dropped but the false result still stops the read.
    bool fail(const std::string& what) {
        if (problem) *problem = what;
        return false;
    }

    bool readBool(json_object* value, const char* key, bool& out) {
        if (!json_object_is_type(value, json_type_boolean))
            return fail(std::string(key) + " is not a boolean");
        out = json_object_get_boolean(value);
        return true;
    }

    // Only JSON integers pass; 2.0 is a double and is refused, and 3000000000 is an integer but
    // out of range.
    bool readInt32(json_object* value, const std::string& key, int32& out) {
        if (!json_object_is_type(value, json_type_int)) return fail(key + " is not an integer");
        const int64_t number = json_object_get_int64(value);
        if (number < std::numeric_limits<int32>::min() || number > std::numeric_limits<int32>::max())
            return fail(key + " is out of range");
        out = int32(number);
        return true;
    }

    // Negative values are refused before the unsigned read, so -1 cannot come back as a huge id.
    bool readId(json_object* value, const std::string& key, uint64& out) {
        if (!json_object_is_type(value, json_type_int) || json_object_get_int64(value) < 0)
            return fail(key + " is not an unsigned integer");
        out = json_object_get_uint64(value);
        return true;
    }

    // Read by length, so a string with an embedded NUL keeps all its bytes; newString writes it
    // the same way.
    bool readString(json_object* value, const std::string& key, std::string& out) {
        if (!json_object_is_type(value, json_type_string)) return fail(key + " is not a string");
        out.assign(json_object_get_string(value), std::size_t(json_object_get_string_len(value)));
        return true;
    }

    // Any int32 is accepted as a result; the value is not checked against known EResult codes.
    bool readResult(json_object* value, const char* key, EResult& out) {
        int32 number = 0;
        if (!readInt32(value, key, number)) return false;
        out = EResult(number);
        return true;
    }

    // Fields not present keep their defaults (id 0, empty persona, score 0, no details); any other
    // key rejects the row.
    bool readRow(json_object* value, LeaderboardRow& row) {
        if (!json_object_is_type(value, json_type_object)) return fail("a leaderboard row is not an object");
        json_object_object_foreach(value, key, field) {
            const std::string name = key;
            bool ok = true;
            if (name == "id")
                ok = readId(field, "row id", row.id);
            else if (name == "persona")
                ok = readString(field, "row persona", row.persona);
            else if (name == "score")
                ok = readInt32(field, "row score", row.score);
            else if (name == "details") {
                if (!json_object_is_type(field, json_type_array)) return fail("row details are not an array");
                const std::size_t count = json_object_array_length(field);
                // Checked before resizing, so an oversized array is refused without allocating its
                // rows.
                if (count > detailsLimit) return fail("a row has more than 64 details");
                row.details.resize(count);
                for (std::size_t i = 0; i < count && ok; ++i)
                    ok = readInt32(json_object_array_get_idx(field, i), "row detail", row.details[i]);
            } else
                return fail("unknown row field " + name);
            if (!ok) return false;
        }
        return true;
    }

    // A missing sort keeps the descending default; rows may appear before or after sort in the
    // object.
    bool readBoard(json_object* value, Leaderboard& board) {
        if (!json_object_is_type(value, json_type_object)) return fail("a leaderboard is not an object");
        json_object_object_foreach(value, key, field) {
            const std::string name = key;
            if (name == "sort") {
                std::string sort;
                if (!readString(field, "sort", sort)) return false;
                if (sort == "ascending")
                    board.sort = k_ELeaderboardSortMethodAscending;
                else if (sort == "descending")
                    board.sort = k_ELeaderboardSortMethodDescending;
                else
                    return fail("sort is neither ascending nor descending");
            } else if (name == "rows") {
                if (!json_object_is_type(field, json_type_array)) return fail("rows are not an array");
                const std::size_t count = json_object_array_length(field);
                board.rows.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    if (!readRow(json_object_array_get_idx(field, i), board.rows[i])) return false;
            } else
                return fail("unknown leaderboard field " + name);
        }
        // File order is not trusted: the rows are put in rank order here, after sort is known, and
        // equal scores keep their file order.
        rankRows(board);
        return true;
    }

    // An absent fault keeps its default, so an empty faults object means no faults at all.
    bool readFaults(json_object* value, Faults& faults) {
        if (!json_object_is_type(value, json_type_object)) return fail("faults are not an object");
        json_object_object_foreach(value, key, field) {
            const std::string name = key;
            bool ok = true;
            if (name == "storeStatsResult")
                ok = readResult(field, key, faults.storeStatsResult);
            else if (name == "requestStatsResult")
                ok = readResult(field, key, faults.requestStatsResult);
            else if (name == "ioFailure" || name == "notFound") {
                // notFound entries are board names; ioFailure entries must each be one of the
                // three call names, and repeating one is harmless.
                if (!json_object_is_type(field, json_type_array)) return fail(name + " is not an array");
                for (std::size_t i = 0; i < json_object_array_length(field); ++i) {
                    std::string entry;
                    if (!readString(json_object_array_get_idx(field, i), name, entry)) return false;
                    if (name == "notFound")
                        faults.notFound.insert(entry);
                    else if (entry == "find")
                        faults.findIOFailure = true;
                    else if (entry == "download")
                        faults.downloadIOFailure = true;
                    else if (entry == "upload")
                        faults.uploadIOFailure = true;
                    else
                        return fail("unknown I/O failure " + entry);
                }
            } else
                return fail("unknown fault " + name);
            if (!ok) return false;
        }
        return true;
    }

    // readOne is a pointer to a Reader member, called on this; out[key] creates the entry before
    // it is read.
    template <class Value, class ReadOne>
    bool readMap(json_object* value, const char* what, std::map<std::string, Value>& out, ReadOne readOne) {
        if (!json_object_is_type(value, json_type_object))
            return fail(std::string(what) + " are not an object");
        json_object_object_foreach(value, key, field) {
            if (!(this->*readOne)(field, key, out[key])) return false;
        }
        return true;
    }

    // These adapters give readMap one (value, key, out) shape; readBoardEntry has no use for the
    // key.
    bool readStat(json_object* value, const char* key, int32& out) { return readInt32(value, key, out); }
    bool readAchievement(json_object* value, const char* key, bool& out) { return readBool(value, key, out); }
    bool readBoardEntry(json_object* value, const char*, Leaderboard& out) { return readBoard(value, out); }
    bool readPersona(json_object* value, const char* key, std::string& out) {
        return readString(value, key, out);
    }

    // JSON keys are strings, so friend ids are read as decimal text after the personas themselves
    // are checked.
    bool readFriends(json_object* value, std::map<uint64, std::string>& out) {
        std::map<std::string, std::string> personas;
        if (!readMap(value, "friends", personas, &Reader::readPersona)) return false;
        for (const auto& [key, persona] : personas) {
            unsigned long long id = 0;
            const char* end = key.data() + key.size();
            const std::from_chars_result read = std::from_chars(key.data(), end, id);
            // The whole key must be digits and fit in 64 bits: "12a" stops early, a 21-digit key
            // overflows, and "0" is refused as an id.
            if (read.ec != std::errc() || read.ptr != end || id == 0)
                return fail("a friend's id is not a 64-bit decimal id");
            out[id] = persona;
        }
        return true;
    }

    // Fields may come in any order and any may be absent, leaving the Account default; loggedOn,
    // for example, stays true.
    bool readAccount(json_object* root, Account& account) {
        if (!json_object_is_type(root, json_type_object)) return fail("the file is not an object");
        json_object_object_foreach(root, key, field) {
            const std::string name = key;
            bool ok = true;
            if (name == "appId") {
                uint64 id = 0;
                ok = readId(field, key, id);
                // Read as a 64-bit id first, then narrowed, so a value too big for AppId_t is
                // refused instead of truncated.
                if (ok && id > std::numeric_limits<AppId_t>::max()) return fail("appId is out of range");
                account.appId = AppId_t(id);
            } else if (name == "loggedOn")
                ok = readBool(field, key, account.loggedOn);
            else if (name == "userId")
                ok = readId(field, key, account.userId);
            else if (name == "persona")
                ok = readString(field, key, account.persona);
            else if (name == "ownerId")
                ok = readId(field, key, account.ownerId);
            else if (name == "betaName")
                ok = readString(field, key, account.betaName);
            else if (name == "steamDeck")
                ok = readBool(field, key, account.steamDeck);
            else if (name == "stats")
                ok = readMap(field, key, account.stats, &Reader::readStat);
            else if (name == "achievements")
                ok = readMap(field, key, account.achievements, &Reader::readAchievement);
            else if (name == "leaderboards")
                ok = readMap(field, key, account.leaderboards, &Reader::readBoardEntry);
            else if (name == "friends")
                ok = readFriends(field, account.friends);
            else if (name == "faults")
                ok = readFaults(field, account.faults);
            else
                return fail("unknown field " + name);
            if (!ok) return false;
        }
        return true;
    }

private:
    std::string* problem;
};

// Details are always written, as an empty array when there are none, and every row field is
// written so readRow reads it back.
json_object* newRow(const LeaderboardRow& row) {
    json_object* object = json_object_new_object();
    json_object_object_add(object, "id", json_object_new_uint64(row.id));
    json_object_object_add(object, "persona",
                           json_object_new_string_len(row.persona.data(), int(row.persona.size())));
    json_object_object_add(object, "score", json_object_new_int(row.score));
    json_object* details = json_object_new_array();
    for (int32 detail : row.details)
        json_object_array_add(details, json_object_new_int(detail));
    json_object_object_add(object, "details", details);
    return object;
}

json_object* newString(const std::string& text) {
    return json_object_new_string_len(text.data(), int(text.size()));
}

} // namespace

bool parseAccount(const char* text, std::size_t length, Account& account, std::string* problem) {
    Reader reader(problem);
    // json_tokener_parse_ex takes an int length, so larger text is refused rather than cut short
    // by the cast.
    if (length > std::size_t(std::numeric_limits<int>::max())) return reader.fail("the file is too large");
    json_tokener* tokener = json_tokener_new();
    if (!tokener) return reader.fail("out of memory");
    JsonHolder root(json_tokener_parse_ex(tokener, text, int(length)));
    const json_tokener_error error = json_tokener_get_error(tokener);
    // The parse end is taken before the tokener is freed, for the trailing-text check below.
    const std::size_t used = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (!root || error != json_tokener_success) return reader.fail("the file is not JSON");
    // Only whitespace may follow the value: "{} x" is refused even though "{}" alone would parse.
    for (std::size_t i = used; i < length; ++i)
        if (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t')
            return reader.fail("text follows the JSON value");
    // Read into a fresh Account and moved in only on success, so a refused file leaves the
    // caller's account untouched.
    Account parsed;
    if (!reader.readAccount(root.get(), parsed)) return false;
    account = std::move(parsed);
    return true;
}

// Every field, faults included, is written in the form parseAccount reads, so a saved file loads
// back; I/O faults already used up by a call are written as cleared.
std::string writeAccount(const Account& account) {
    JsonHolder root(json_object_new_object());
    json_object* object = root.get();
    json_object_object_add(object, "appId", json_object_new_uint64(account.appId));
    json_object_object_add(object, "loggedOn", json_object_new_boolean(account.loggedOn));
    json_object_object_add(object, "userId", json_object_new_uint64(account.userId));
    json_object_object_add(object, "persona", newString(account.persona));
    json_object_object_add(object, "ownerId", json_object_new_uint64(account.ownerId));
    json_object_object_add(object, "betaName", newString(account.betaName));
    json_object_object_add(object, "steamDeck", json_object_new_boolean(account.steamDeck));

    json_object* stats = json_object_new_object();
    for (const auto& [name, value] : account.stats)
        json_object_object_add(stats, name.c_str(), json_object_new_int(value));
    json_object_object_add(object, "stats", stats);

    json_object* achievements = json_object_new_object();
    for (const auto& [name, achieved] : account.achievements)
        json_object_object_add(achievements, name.c_str(), json_object_new_boolean(achieved));
    json_object_object_add(object, "achievements", achievements);

    json_object* boards = json_object_new_object();
    for (const auto& [name, board] : account.leaderboards) {
        json_object* entry = json_object_new_object();
        json_object_object_add(entry, "sort",
                               json_object_new_string(board.sort == k_ELeaderboardSortMethodAscending
                                                          ? "ascending"
                                                          : "descending"));
        json_object* rows = json_object_new_array();
        for (const LeaderboardRow& row : board.rows)
            json_object_array_add(rows, newRow(row));
        json_object_object_add(entry, "rows", rows);
        json_object_object_add(boards, name.c_str(), entry);
    }
    json_object_object_add(object, "leaderboards", boards);

    json_object* friends = json_object_new_object();
    for (const auto& [id, persona] : account.friends)
        json_object_object_add(friends, std::to_string(id).c_str(), newString(persona));
    json_object_object_add(object, "friends", friends);

    const Faults& knobs = account.faults;
    json_object* faults = json_object_new_object();
    // EResult values are written as plain integers, which readResult accepts.
    json_object_object_add(faults, "storeStatsResult", json_object_new_int(knobs.storeStatsResult));
    json_object_object_add(faults, "requestStatsResult", json_object_new_int(knobs.requestStatsResult));
    json_object* failures = json_object_new_array();
    if (knobs.findIOFailure) json_object_array_add(failures, json_object_new_string("find"));
    if (knobs.downloadIOFailure) json_object_array_add(failures, json_object_new_string("download"));
    if (knobs.uploadIOFailure) json_object_array_add(failures, json_object_new_string("upload"));
    json_object_object_add(faults, "ioFailure", failures);
    json_object* notFound = json_object_new_array();
    for (const std::string& name : knobs.notFound)
        json_object_array_add(notFound, newString(name));
    json_object_object_add(faults, "notFound", notFound);
    json_object_object_add(object, "faults", faults);

    std::size_t length = 0;
    // The text belongs to the json-c tree, so it is copied into the returned string before root
    // frees the tree.
    const char* text = json_object_to_json_string_length(object, JSON_C_TO_STRING_PRETTY, &length);
    return std::string(text, length) + "\n";
}

// The stable sort keeps equal scores in their current order: descending scores 5, 9, 5 become 9,
// then the first 5, then the second.
void rankRows(Leaderboard& board) {
    const bool ascending = board.sort == k_ELeaderboardSortMethodAscending;
    std::stable_sort(board.rows.begin(), board.rows.end(),
                     [ascending](const LeaderboardRow& a, const LeaderboardRow& b) {
                         return ascending ? a.score < b.score : a.score > b.score;
                     });
}

} // namespace SteamLocal
