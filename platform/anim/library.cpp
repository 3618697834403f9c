// The clip and controller library: JSON data files (format in README.md) read into shared clips and
// controllers. Everything read here is checked; a problem is reported with where it is and skipped.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "platform/anim/anim.h"
#include "platform/anim/detail/pose.h"
#include "platform/log/log.h"

namespace engine {

using Json = nlohmann::json;

// Turns JSON text into shared clips and controllers and hands them out by name. ParseTop checks
// the outer shape and fills a Parsed, from which AddParsedClips and AddParsedControllers read item
// by item through ReadClip and ReadController. Clips have to be stored before controllers are
// read, because a state looks up its clip in the library by name at that moment. The readers share
// a Problems collector: an item is given up at its first problem, while its neighbours are still
// read. Finish then copies the collected lines to the log and to the caller's result.
struct AnimationLibrary::Parsed {
    // Path or caller-given name of the text; Problems puts it in front of each line it collects.
    std::string source;
    Json doc;  // the top-level object, already checked to be one
};

namespace {

// 16 << 20 is 16777216 bytes, or 16 MiB. ReadFile applies it, so text handed straight to LoadText
// is not measured.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

/// Collects problems as "<source>: <where>: <what>" lines.
class Problems {
public:
    explicit Problems(std::string source) : source_(std::move(source)) {}
    void Add(const std::string& where, const std::string& what) {
        // An empty `where` is left out together with its colon, for problems that concern the
        // whole file or whose text already says where: "a.json: clip 'walk': needs x" against
        // "a.json: needs x".
        lines_.push_back(source_ + ": " + (where.empty() ? what : where + ": " + what));
    }
    size_t Count() const { return lines_.size(); }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string source_;
    std::vector<std::string> lines_;
};

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

/// Checks that `j` is an object with no key outside `allowed`; reports the first stray key.
bool OnlyKeys(const Json& j, std::initializer_list<std::string_view> allowed, const std::string& where,
              Problems& p) {
    // Comes first because key() on an iterator throws when the value is not an object. Readers
    // that call this also rely on it for their later lookups.
    if (!j.is_object()) {
        p.Add(where, "must be an object");
        return false;
    }
    // Refusing unknown names makes a misspelt optional field show up as an error, where it would
    // otherwise be ignored and its default used.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
            p.Add(where, "unknown field " + Quote(it.key()));
            return false;
        }
    return true;
}

// Gives nothing for a value that is not a number or does not fit a float.
std::optional<float> Number(const Json& j) {
    if (!j.is_number()) return std::nullopt;
    double v = j.get<double>();
    // The size is tested while the value is still a double, since converting one outside the float
    // range is undefined. 1e39 is refused, as a float ends near 3.4e38.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

/// Optional number field; false (reported) when present but not a number, or below `min` when one is given.
bool NumberField(const Json& j, const char* key, float& out, std::optional<float> min,
                 const std::string& where, Problems& p) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    auto v = Number(*it);
    if (!v || (min && *v < *min)) {
        std::string what = std::string(key) + " must be a number";
        if (min) what += " of at least " + FloatToString(*min);
        p.Add(where, what);
        return false;
    }
    out = *v;
    return true;
}

// Follows the same contract as NumberField: a missing field succeeds and keeps the caller's
// default. The numbers 0 and 1 are not taken as booleans.
bool BoolField(const Json& j, const char* key, bool& out, const std::string& where, Problems& p) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) {
        p.Add(where, std::string(key) + " must be true or false");
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool StringField(const Json& j, const char* key, std::string& out, bool required, const std::string& where,
                 Problems& p) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) p.Add(where, std::string("needs ") + key);
        // A missing optional text succeeds and keeps the default in `out`. A text that is present
        // but empty also succeeds, so callers that need a name check for that afterwards.
        return !required;
    }
    if (!it->is_string()) {
        p.Add(where, std::string(key) + " must be a text");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

std::optional<MethodArg> EventArg(const Json& j) {
    if (j.is_boolean()) return MethodArg(j.get<bool>());
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()
                ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                   j.get<int64_t>() > std::numeric_limits<int>::max()))
            return std::nullopt;
        return MethodArg(static_cast<int>(j.get<int64_t>()));
    }
    if (j.is_number()) {
        auto v = Number(j);
        if (!v) return std::nullopt;
        return MethodArg(*v);
    }
    if (j.is_string()) return MethodArg(j.get<std::string>());
    if (j.is_array() && j.size() == 3) {
        auto x = Number(j[0]), y = Number(j[1]), z = Number(j[2]);
        if (x && y && z) return MethodArg(Vector3{*x, *y, *z});
    }
    return std::nullopt;
}

/// Reads an "events" array into `out` (time order kept stable). False when any event is wrong.
bool ReadEvents(const Json& j, std::vector<AnimationEvent>& out, const std::string& owner, Problems& p) {
    if (!j.is_array()) {
        p.Add(owner, "events must be a list");
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& e = j[i];
        std::string where = owner + " events[" + std::to_string(i) + "]";
        // One wrong event fails the whole list. `out` may already hold the events before it, so
        // callers drop the item they are building when this returns false.
        if (!OnlyKeys(e, {"time", "method", "arg"}, where, p)) return false;
        AnimationEvent ev;
        // NumberField accepts a missing field, so without this test an event with no time would
        // silently keep its default time.
        if (!e.contains("time")) {
            p.Add(where, "needs time");
            return false;
        }
        if (!NumberField(e, "time", ev.time, 0, where, p)) return false;
        if (!StringField(e, "method", ev.method, true, where, p)) return false;
        if (ev.method.empty()) {
            p.Add(where, "method must not be empty");
            return false;
        }
        // The argument is optional; without it the event keeps the one it was constructed with.
        if (auto it = e.find("arg"); it != e.end()) {
            auto arg = EventArg(*it);
            if (!arg) {
                p.Add(where, "arg must be a number, true/false, a text or [x, y, z]");
                return false;
            }
            ev.arg = std::move(*arg);
        }
        out.push_back(std::move(ev));
    }
    // The file may list events in any order, but Validate refuses state events that go back in
    // time. The stable sort leaves events of equal time in file order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return true;
}

// Names must match exactly, including case. An empty result lets ReadClip report the text it was
// given.
std::optional<WrapMode> ParseWrap(const std::string& s) {
    if (s == "once") return WrapMode::Once;
    if (s == "loop") return WrapMode::Loop;
    if (s == "clampForever") return WrapMode::ClampForever;
    return std::nullopt;
}

std::optional<Interpolation> ParseInterp(const std::string& s) {
    if (s == "linear") return Interpolation::Linear;
    if (s == "step") return Interpolation::Step;
    if (s == "hermite") return Interpolation::Hermite;
    return std::nullopt;
}

/// The three channels of a vector shorthand ("localPosition" → .x .y .z), none for a plain property.
const char* VectorProperty(const std::string& property) {
    // The result points into the argument's own buffer and is valid only as long as that string
    // lives unchanged. ReadCurve uses it just as a yes or no.
    if (property == "localPosition" || property == "localEulerAngles" || property == "localScale")
        return property.c_str();
    return nullptr;
}

bool ReadCurve(const Json& c, AnimationClip& clip, const std::string& where, Problems& p) {
    if (!OnlyKeys(c, {"path", "property", "interp", "keys"}, where, p)) return false;
    std::string path, property, interpName = "linear";
    if (!StringField(c, "path", path, false, where, p) ||
        !StringField(c, "property", property, true, where, p) ||
        !StringField(c, "interp", interpName, false, where, p))
        return false;
    if (property.empty()) {
        p.Add(where, "property must not be empty");
        return false;
    }
    auto interp = ParseInterp(interpName);
    if (!interp) {
        p.Add(where, "interp must be linear, step or hermite, not " + Quote(interpName));
        return false;
    }
    auto keysIt = c.find("keys");
    if (keysIt == c.end() || !keysIt->is_array() || keysIt->empty()) {
        p.Add(where, "keys must be a list of at least one key");
        return false;
    }
    const Json& keys = *keysIt;
    bool vector = VectorProperty(property) != nullptr;
    size_t rowSize = keys[0].is_array() ? keys[0].size() : 0;
    bool rowOk = vector ? rowSize == 4 : (rowSize == 2 || rowSize == 4);
    if (!rowOk) {
        p.Add(where, vector ? "each key must be [time, x, y, z]"
                            : "each key must be [time, value] or [time, value, inTangent, outTangent]");
        return false;
    }
    bool tangents = !vector && rowSize == 4;
    if (tangents && *interp != Interpolation::Hermite) {
        p.Add(where, "keys with tangents need interp hermite");
        return false;
    }
    size_t channels = vector ? 3 : 1;
    std::vector<std::vector<Keyframe>> out(channels);
    for (size_t k = 0; k < keys.size(); ++k) {
        const Json& row = keys[k];
        std::string at = "key " + std::to_string(k);
        if (!row.is_array() || row.size() != rowSize) {
            p.Add(where, at + " must have " + std::to_string(rowSize) + " numbers like the first");
            return false;
        }
        float values[4];
        for (size_t i = 0; i < rowSize; ++i) {
            auto v = Number(row[i]);
            if (!v) {
                p.Add(where, at + " holds something other than a number");
                return false;
            }
            values[i] = *v;
        }
        if (values[0] < 0) {
            p.Add(where, at + " has a negative time");
            return false;
        }
        if (k > 0 && !(values[0] > out[0].back().time)) {
            p.Add(where, "key times must increase (" + at + " at " + FloatToString(values[0]) + ")");
            return false;
        }
        for (size_t ch = 0; ch < channels; ++ch) {
            Keyframe key;
            key.time = values[0];
            key.value = values[1 + ch];
            if (tangents) {
                key.inTangent = values[2];
                key.outTangent = values[3];
            }
            out[ch].push_back(key);
        }
    }
    static constexpr const char* kSuffix[3] = {".x", ".y", ".z"};
    for (size_t ch = 0; ch < channels; ++ch) {
        AnimationCurve curve(std::move(out[ch]), *interp);
        if (*interp == Interpolation::Hermite && !tangents) curve.SetAutoTangents();
        clip.AddCurve(path, vector ? property + kSuffix[ch] : property, std::move(curve));
    }
    return true;
}

/// Where an item is, for messages: by its name when it has one, else by its place in the file.
std::string NameOf(const Json& j, const char* key, const char* kind, const std::string& place) {
    // Called before the item has been checked, so it has to cope with any JSON value, including
    // one that is not an object or has a name of the wrong type.
    if (j.is_object())
        if (auto it = j.find(key); it != j.end() && it->is_string() && !it->get<std::string>().empty())
            return std::string(kind) + " " + Quote(it->get<std::string>());
    return place;
}

// Builds the clip step by step and returns null at the first problem, which discards the
// half-built clip. Storing it is left to the caller.
std::shared_ptr<AnimationClip> ReadClip(const Json& j, const std::string& place, Problems& p) {
    std::string where = NameOf(j, "clip", "clip", place);
    if (!OnlyKeys(j, {"clip", "length", "wrap", "curves", "events"}, where, p)) return nullptr;
    std::string name;
    if (!StringField(j, "clip", name, true, where, p)) return nullptr;
    if (name.empty()) {
        p.Add(where, "clip name must not be empty");
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>(name);
    // Applies when the file gives no wrap. Controller states later take their loop default from
    // the mode set here.
    std::string wrapName = "once";
    if (!StringField(j, "wrap", wrapName, false, where, p)) return nullptr;
    auto wrap = ParseWrap(wrapName);
    if (!wrap) {
        p.Add(where, "wrap must be once, loop or clampForever, not " + Quote(wrapName));
        return nullptr;
    }
    clip->SetWrapMode(*wrap);
    // Negative stands for "not given". The minimum of 0 below refuses negative lengths from the
    // file, so the two can't be confused.
    float length = -1;
    if (!NumberField(j, "length", length, 0, where, p)) return nullptr;
    if (auto it = j.find("curves"); it != j.end()) {
        if (!it->is_array()) {
            p.Add(where, "curves must be a list");
            return nullptr;
        }
        for (size_t i = 0; i < it->size(); ++i)
            if (!ReadCurve((*it)[i], *clip, where + " curves[" + std::to_string(i) + "]", p)) return nullptr;
    }
    if (auto it = j.find("events"); it != j.end()) {
        std::vector<AnimationEvent> events;
        if (!ReadEvents(*it, events, where, p)) return nullptr;
        // The events arrive sorted and AddEvent places each behind those of equal time, so file
        // order among equals survives.
        for (AnimationEvent& e : events) clip->AddEvent(e.time, std::move(e.method), std::move(e.arg));
    }
    if (length >= 0) {
        float last = clip->length();  // computed from keys and events while no length is set
        // Must run before SetLength, after which length() would return the set value. With length
        // 1 a last key at 1.5 is refused and one at exactly 1 is fine.
        if (last > length) {
            p.Add(where, "a key or event at " + FloatToString(last) + " lies after the length " +
                             FloatToString(length));
            return nullptr;
        }
        clip->SetLength(length);
    }
    return clip;
}

// -- controllers

bool ReadConditions(const Json& t, const AnimatorController& c, AnimatorTransition& out,
                    const std::string& where, Problems& p) {
    if (auto it = t.find("trigger"); it != t.end()) {
        if (!it->is_string()) {
            p.Add(where, "trigger must be a text");
            return false;
        }
        int i = c.FindParameter(it->get<std::string>());
        if (i < 0 || c.parameters[static_cast<size_t>(i)].type != AnimatorParameterType::Trigger) {
            p.Add(where, "no trigger parameter " + Quote(it->get<std::string>()));
            return false;
        }
        out.conditions.push_back({i, ConditionMode::If, 0});
    }
    auto it = t.find("when");
    if (it == t.end()) return true;
    if (!it->is_array()) {
        p.Add(where, "when must be a list of conditions");
        return false;
    }
    for (size_t k = 0; k < it->size(); ++k) {
        const Json& row = (*it)[k];
        std::string at = where + " when[" + std::to_string(k) + "]";
        if (!row.is_array() || row.empty() || row.size() > 3 || !row[0].is_string()) {
            p.Add(at, "must be [name], [name, true|false] or [name, op, number]");
            return false;
        }
        std::string name = row[0].get<std::string>();
        int i = c.FindParameter(name);
        if (i < 0) {
            p.Add(at, "no parameter " + Quote(name));
            return false;
        }
        AnimatorParameterType type = c.parameters[static_cast<size_t>(i)].type;
        AnimatorCondition cond{i, ConditionMode::If, 0};
        bool numeric = type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
        if (row.size() == 1 && !numeric) {
            // [name]: trigger set or bool true
        } else if (row.size() == 2 && type == AnimatorParameterType::Bool && row[1].is_boolean()) {
            cond.mode = row[1].get<bool>() ? ConditionMode::If : ConditionMode::IfNot;
        } else if (row.size() == 3 && numeric && row[1].is_string()) {
            std::string op = row[1].get<std::string>();
            auto v = Number(row[2]);
            if (op == ">")
                cond.mode = ConditionMode::Greater;
            else if (op == "<")
                cond.mode = ConditionMode::Less;
            else if (op == "==")
                cond.mode = ConditionMode::Equals;
            else if (op == "!=")
                cond.mode = ConditionMode::NotEquals;
            else
                v.reset();
            if (!v) {
                p.Add(at, "needs an operator >, <, == or != and a number");
                return false;
            }
            cond.threshold = *v;
        } else {
            p.Add(
                at,
                "does not fit the type of " + Quote(name) +
                    " (triggers: [name]; bools: [name] or [name, true|false]; numbers: [name, op, number])");
            return false;
        }
        out.conditions.push_back(cond);
    }
    return true;
}

bool ReadTransitions(const Json& j, const AnimatorController& c, bool anyState,
                     std::vector<AnimatorTransition>& out, const std::string& owner, Problems& p) {
    if (!j.is_array()) {
        p.Add(owner, "transitions must be a list");
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& t = j[i];
        std::string where = owner + (anyState ? " anyState[" : " transitions[") + std::to_string(i) + "]";
        bool ok =
            anyState
                ? OnlyKeys(t, {"to", "trigger", "when", "exitTime", "duration", "offset", "toSelf"}, where, p)
                : OnlyKeys(t, {"to", "trigger", "when", "exitTime", "duration", "offset"}, where, p);
        if (!ok) return false;
        AnimatorTransition tr;
        std::string to;
        if (!StringField(t, "to", to, true, where, p)) return false;
        tr.destination = c.FindState(to);
        if (tr.destination < 0) {
            p.Add(where, "no state " + Quote(to));
            return false;
        }
        if (!ReadConditions(t, c, tr, where, p)) return false;
        tr.hasExitTime = t.contains("exitTime");
        if (!NumberField(t, "exitTime", tr.exitTime, 0, where, p) ||
            !NumberField(t, "duration", tr.duration, 0, where, p) ||
            !NumberField(t, "offset", tr.offset, 0, where, p) ||
            !BoolField(t, "toSelf", tr.canTransitionToSelf, where, p))
            return false;
        if (tr.conditions.empty() && !tr.hasExitTime) {
            p.Add(where, "needs a trigger, a when or an exitTime");
            return false;
        }
        out.push_back(std::move(tr));
    }
    return true;
}

bool ReadParameters(const Json& j, AnimatorController& c, const std::string& where, Problems& p) {
    if (!j.is_object()) {
        p.Add(where, "parameters must be an object of name: type or default");
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        AnimatorParameter param;
        param.name = it.key();
        const Json& v = it.value();
        if (param.name.empty()) {
            p.Add(where, "a parameter has an empty name");
            return false;
        }
        if (v.is_string()) {
            std::string t = v.get<std::string>();
            if (t == "trigger")
                param.type = AnimatorParameterType::Trigger;
            else if (t == "bool")
                param.type = AnimatorParameterType::Bool;
            else if (t == "float")
                param.type = AnimatorParameterType::Float;
            else if (t == "int")
                param.type = AnimatorParameterType::Int;
            else {
                p.Add(where, "parameter " + Quote(param.name) + ": type must be trigger, bool, float or int");
                return false;
            }
        } else if (v.is_boolean()) {
            param.type = AnimatorParameterType::Bool;
            param.defaultValue = v.get<bool>() ? 1.0f : 0.0f;
        } else if (auto n = Number(v)) {
            param.type = AnimatorParameterType::Float;
            param.defaultValue = *n;
        } else {
            p.Add(where, "parameter " + Quote(param.name) + ": must be a type name, true/false or a number");
            return false;
        }
        c.parameters.push_back(std::move(param));
    }
    return true;
}

std::shared_ptr<AnimatorController> ReadController(const Json& j, const AnimationLibrary& library,
                                                   const std::string& place, Problems& p) {
    std::string where = NameOf(j, "controller", "controller", place);
    if (!OnlyKeys(j, {"controller", "unscaledTime", "parameters", "entry", "states", "anyState"}, where, p))
        return nullptr;
    auto c = std::make_shared<AnimatorController>();
    if (!StringField(j, "controller", c->name, true, where, p)) return nullptr;
    if (c->name.empty()) {
        p.Add(where, "controller name must not be empty");
        return nullptr;
    }
    if (!BoolField(j, "unscaledTime", c->unscaledTime, where, p)) return nullptr;
    if (auto it = j.find("parameters"); it != j.end())
        if (!ReadParameters(*it, *c, where, p)) return nullptr;
    auto statesIt = j.find("states");
    if (statesIt == j.end() || !statesIt->is_array() || statesIt->empty()) {
        p.Add(where, "states must be a list of at least one state");
        return nullptr;
    }
    // First the states themselves, so that transitions can name any of them.
    for (size_t i = 0; i < statesIt->size(); ++i) {
        const Json& s = (*statesIt)[i];
        std::string at = where + " states[" + std::to_string(i) + "]";
        if (!OnlyKeys(
                s,
                {"name", "clip", "speed", "speedParameter", "loop", "unscaledTime", "events", "transitions"},
                at, p))
            return nullptr;
        AnimatorStateDef def;
        if (!StringField(s, "name", def.name, true, at, p)) return nullptr;
        if (def.name.empty() || c->FindState(def.name) >= 0) {
            p.Add(at, def.name.empty() ? "state name must not be empty"
                                       : "state " + Quote(def.name) + " appears twice");
            return nullptr;
        }
        at = where + " state " + Quote(def.name);
        std::string clipName;
        if (!StringField(s, "clip", clipName, false, at, p)) return nullptr;
        if (!clipName.empty()) {
            def.clip = library.FindClip(clipName);
            if (!def.clip) {
                p.Add(at, "no clip " + Quote(clipName));
                return nullptr;
            }
            def.loop = def.clip->wrapMode() == WrapMode::Loop;
        }
        if (!NumberField(s, "speed", def.speed, std::nullopt, at, p) ||
            !BoolField(s, "loop", def.loop, at, p) || !BoolField(s, "unscaledTime", def.unscaledTime, at, p))
            return nullptr;
        std::string speedParam;
        if (!StringField(s, "speedParameter", speedParam, false, at, p)) return nullptr;
        if (!speedParam.empty()) {
            def.speedParameter = c->FindParameter(speedParam);
            if (def.speedParameter < 0 ||
                c->parameters[static_cast<size_t>(def.speedParameter)].type != AnimatorParameterType::Float) {
                p.Add(at, "speedParameter " + Quote(speedParam) + " is not a float parameter");
                return nullptr;
            }
        }
        if (auto it = s.find("events"); it != s.end())
            if (!ReadEvents(*it, def.events, at, p)) return nullptr;
        c->states.push_back(std::move(def));
    }
    for (size_t i = 0; i < statesIt->size(); ++i) {
        const Json& s = (*statesIt)[i];
        if (auto it = s.find("transitions"); it != s.end())
            if (!ReadTransitions(*it, *c, false, c->states[i].transitions,
                                 where + " state " + Quote(c->states[i].name), p))
                return nullptr;
    }
    if (auto it = j.find("anyState"); it != j.end())
        if (!ReadTransitions(*it, *c, true, c->anyStateTransitions, where, p)) return nullptr;
    std::string entry;
    if (!StringField(j, "entry", entry, false, where, p)) return nullptr;
    if (!entry.empty()) {
        c->entryState = c->FindState(entry);
        if (c->entryState < 0) {
            p.Add(where, "no entry state " + Quote(entry));
            return nullptr;
        }
    }
    if (std::string err = c->Validate(); !err.empty()) {
        p.Add("", err);
        return nullptr;
    }
    return c;
}

/// Parses a JSON text into its top-level object; reports and returns false otherwise.
bool ParseTop(std::string_view text, Json& out, Problems& p) {
    // The parser throws on malformed text; this turns it into a reported problem, so one broken
    // file doesn't end a folder load.
    try {
        out = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        p.Add("", std::string("not valid JSON: ") + e.what());
        return false;
    }
    if (!out.is_object()) {
        p.Add("", "the file must hold a JSON object");
        return false;
    }
    // A single item has its fields at the top level. Those are checked later by ReadClip or
    // ReadController, which is why only the list form goes through OnlyKeys here.
    bool single = out.contains("clip") || out.contains("controller");
    if (single && (out.contains("clips") || out.contains("controllers"))) {
        p.Add("", "a file holds one clip, one controller, or lists \"clips\" and \"controllers\"");
        return false;
    }
    if (!single && !OnlyKeys(out, {"clips", "controllers"}, "", p)) return false;
    for (const char* key : {"clips", "controllers"})
        if (out.contains(key) && !out[key].is_array()) {
            p.Add("", std::string(key) + " must be a list");
            return false;
        }
    // Reached by an empty object, which has no stray key to complain about.
    if (!single && !out.contains("clips") && !out.contains("controllers")) {
        p.Add("", "holds no \"clip\", \"controller\", \"clips\" or \"controllers\"");
        return false;
    }
    return true;
}

// Appends to the result's error text, separated by newlines, so several calls with one result add
// up. The problems are not cleared, and a second call with the same ones would repeat them.
void Finish(const Problems& p, AnimationLoadResult& result) {
    for (const std::string& line : p.lines()) {
        LogError("animation library: ", line);
        if (!result.error.empty()) result.error += '\n';
        result.error += line;
    }
}

std::optional<std::string> ReadFile(const std::string& path, Problems& p) {
    std::error_code ec;
    // The overload with an error code reports a missing file through `ec` where the other one
    // would throw. The size is known before any content is read, so an oversized file is never
    // loaded.
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        p.Add("", "cannot read the file (" + ec.message() + ")");
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        p.Add("", "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
        return std::nullopt;
    }
    // Binary mode keeps the bytes as they are, without newline conversion on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        p.Add("", "cannot open the file");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Tests for a read error only. An empty file is no error here; its empty text is then refused
    // by ParseTop as invalid JSON.
    if (in.bad()) {
        p.Add("", "cannot read the file");
        return std::nullopt;
    }
    return std::move(text).str();
}

}  // namespace

// ----------------------------------------------------------------------------------------------- Library

void AnimationLibrary::AddParsedClips(Parsed& parsed, AnimationLoadResult& result) {
    Problems p(parsed.source);
    // A clip that fails only adds its problem; the ones after it are still read. The count
    // includes clips that replaced another of the same name.
    auto one = [&](const Json& j, const std::string& where) {
        if (auto clip = ReadClip(j, where, p)) {
            AddClip(std::move(clip));
            ++result.clips;
        }
    };
    // ParseTop has ruled out a file with both a single item and lists, so the two forms below
    // don't mix. The empty place is fine because there is just one item to blame.
    if (parsed.doc.contains("clip")) one(parsed.doc, "");
    if (auto it = parsed.doc.find("clips"); it != parsed.doc.end())
        for (size_t i = 0; i < it->size(); ++i) one((*it)[i], "clips[" + std::to_string(i) + "]");
    Finish(p, result);
}

void AnimationLibrary::AddParsedControllers(Parsed& parsed, AnimationLoadResult& result) {
    Problems p(parsed.source);
    auto one = [&](const Json& j, const std::string& where) {
        // Passing the library itself lets states use any clip stored by now, including those from
        // earlier loads.
        if (auto c = ReadController(j, *this, where, p)) {
            // ReadController has already run the same Validate, so the returned flag is not looked
            // at before counting.
            AddController(std::move(c));
            ++result.controllers;
        }
    };
    if (parsed.doc.contains("controller")) one(parsed.doc, "");
    if (auto it = parsed.doc.find("controllers"); it != parsed.doc.end())
        for (size_t i = 0; i < it->size(); ++i) one((*it)[i], "controllers[" + std::to_string(i) + "]");
    Finish(p, result);
}

// Items that read well are stored even when others fail, so `ok` being false does not mean that
// the library is unchanged.
AnimationLoadResult AnimationLibrary::LoadText(std::string_view json, std::string_view sourceName) {
    AnimationLoadResult result;
    Parsed parsed{std::string(sourceName), {}};
    Problems p(parsed.source);
    if (!ParseTop(json, parsed.doc, p)) {
        Finish(p, result);
        return result;
    }
    // Clips go first so that a controller can use clips from the same text.
    AddParsedClips(parsed, result);
    AddParsedControllers(parsed, result);
    result.ok = result.error.empty();
    return result;
}

AnimationLoadResult AnimationLibrary::LoadFile(const std::string& path) {
    Problems p(path);
    auto text = ReadFile(path, p);
    if (!text) {
        AnimationLoadResult result;
        Finish(p, result);
        return result;
    }
    // The path becomes the source name, so problems inside the JSON point to the file as well.
    return LoadText(*text, path);
}

AnimationLoadResult AnimationLibrary::LoadDirectory(const std::string& folder) {
    AnimationLoadResult result;
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    if (ec) {
        Problems p(folder);
        p.Add("", "cannot read the folder (" + ec.message() + ")");
        Finish(p, result);
        return result;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code fec;
        if (it->is_regular_file(fec) && it->path().extension() == ".json")
            files.push_back(it->path().string());
    }
    if (ec) {
        Problems p(folder);
        p.Add("", "cannot list the folder (" + ec.message() + ")");
        Finish(p, result);
    }
    std::sort(files.begin(), files.end());
    std::vector<Parsed> parsed;
    for (const std::string& file : files) {
        Problems p(file);
        Parsed one{file, {}};
        auto text = ReadFile(file, p);
        if (text && ParseTop(*text, one.doc, p)) parsed.push_back(std::move(one));
        Finish(p, result);
    }
    for (Parsed& one : parsed) AddParsedClips(one, result);
    for (Parsed& one : parsed) AddParsedControllers(one, result);
    result.ok = result.error.empty();
    return result;
}

// Names are unique because AddClip replaces equal ones, so the first match is the only one. The
// caller shares ownership; an unknown name gives null.
std::shared_ptr<const AnimationClip> AnimationLibrary::FindClip(std::string_view name) const {
    for (const auto& c : clips_)
        if (c->name() == name) return c;
    return nullptr;
}

std::shared_ptr<const AnimatorController> AnimationLibrary::FindController(std::string_view name) const {
    for (const auto& c : controllers_)
        if (c->name == name) return c;
    return nullptr;
}

void AnimationLibrary::AddClip(std::shared_ptr<const AnimationClip> clip) {
    if (!clip) return;
    for (auto& have : clips_)
        if (have->name() == clip->name()) {
            // Must be logged before the move, which leaves `clip` null.
            LogWarning("animation library: clip '", clip->name(), "' replaced");
            // Takes over the old clip's place in the list. Whoever still holds the old pointer
            // keeps that clip alive and goes on using it.
            have = std::move(clip);
            return;
        }
    clips_.push_back(std::move(clip));
}

bool AnimationLibrary::AddController(std::shared_ptr<const AnimatorController> controller) {
    if (!controller) return false;
    // Guards controllers built in code, which haven't been through ReadController. A null or
    // invalid one returns false and leaves the library as it was.
    if (std::string err = controller->Validate(); !err.empty()) {
        LogError("animation library: ", err);
        return false;
    }
    for (auto& have : controllers_)
        if (have->name == controller->name) {
            LogWarning("animation library: controller '", controller->name, "' replaced");
            // As with clips, current holders of the replaced controller keep the old one; only
            // later lookups get the new one.
            have = std::move(controller);
            return true;
        }
    controllers_.push_back(std::move(controller));
    return true;
}

// Names come in the order of first addition, since a replacement keeps its predecessor's place.
std::vector<std::string> AnimationLibrary::ClipNames() const {
    std::vector<std::string> names;
    for (const auto& c : clips_) names.push_back(c->name());
    return names;
}

std::vector<std::string> AnimationLibrary::ControllerNames() const {
    std::vector<std::string> names;
    for (const auto& c : controllers_) names.push_back(c->name);
    return names;
}

}  // namespace engine
