#include "platform/data/data.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

namespace engine::data {

using Json = nlohmann::ordered_json;

struct DocumentState {
    std::string file;
    Json root;
    bool parsed = false;
    std::vector<Problem> problems;
};

namespace {

const Json* J(const Node* node) {
    return reinterpret_cast<const Json*>(node);
}
const Node* N(const Json* json) {
    return reinterpret_cast<const Node*>(json);
}

/// The deepest nesting of lists and objects in `text`, counted outside strings; stops past `limit`.
int NestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

/// "parse error at line 1, column 2: syntax error …" without the library's own prefix.
std::string ParseMessage(const std::string& what) {
    std::string text = what;
    if (size_t bracket = text.find("] ");
        text.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
        text.erase(0, bracket + 2);
    if (text.rfind("parse error ", 0) == 0) text.erase(0, 12);
    return "not valid JSON " + text;
}

std::string SizeText(std::uintmax_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

/// Cuts a text for a problem line on a character boundary.
std::string Shortened(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

std::optional<double> Number(const Json* j) {
    if (!j || !j->is_number()) return std::nullopt;
    return j->get<double>();
}

std::optional<float> Float(const Json* j) {
    std::optional<double> v = Number(j);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*v);
}

template <class I>
std::optional<I> Whole(const Json* j) {
    if (!j || !j->is_number()) return std::nullopt;
    if (j->is_number_unsigned()) {
        uint64_t u = j->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return std::nullopt;
        return static_cast<I>(u);
    }
    if (j->is_number_integer()) {
        int64_t i = j->get<int64_t>();
        if (i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
            i > static_cast<int64_t>(std::numeric_limits<I>::max()))
            return std::nullopt;
        return static_cast<I>(i);
    }
    // A number written with a fraction or an exponent counts when it is whole and in range.
    double d = j->get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max()))
        return std::nullopt;
    return static_cast<I>(d);
}

template <class T>
struct Reading;

template <>
struct Reading<bool> {
    static constexpr const char* expected = "true or false";
    static std::optional<bool> From(const Json* j) {
        if (!j->is_boolean()) return std::nullopt;
        return j->get<bool>();
    }
};
template <>
struct Reading<int> {
    static constexpr const char* expected = "a whole number";
    static std::optional<int> From(const Json* j) { return Whole<int>(j); }
};
template <>
struct Reading<int64_t> {
    static constexpr const char* expected = "a whole number";
    static std::optional<int64_t> From(const Json* j) { return Whole<int64_t>(j); }
};
template <>
struct Reading<float> {
    static constexpr const char* expected = "a number";
    static std::optional<float> From(const Json* j) { return Float(j); }
};
template <>
struct Reading<double> {
    static constexpr const char* expected = "a number";
    static std::optional<double> From(const Json* j) { return Number(j); }
};
template <>
struct Reading<std::string> {
    static constexpr const char* expected = "a text";
    static std::optional<std::string> From(const Json* j) {
        if (!j->is_string()) return std::nullopt;
        return j->get<std::string>();
    }
};

/// A list of exactly `count` numbers (or `count` to `most`).
std::optional<std::vector<float>> Floats(const Json* j, size_t count, size_t most) {
    if (!j->is_array() || j->size() < count || j->size() > most) return std::nullopt;
    std::vector<float> out;
    for (const Json& e : *j) {
        std::optional<float> v = Float(&e);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

template <>
struct Reading<Vector2> {
    static constexpr const char* expected = "a list of two numbers";
    static std::optional<Vector2> From(const Json* j) {
        auto v = Floats(j, 2, 2);
        if (!v) return std::nullopt;
        return Vector2{(*v)[0], (*v)[1]};
    }
};
template <>
struct Reading<Vector3> {
    static constexpr const char* expected = "a list of three numbers";
    static std::optional<Vector3> From(const Json* j) {
        auto v = Floats(j, 3, 3);
        if (!v) return std::nullopt;
        return Vector3{(*v)[0], (*v)[1], (*v)[2]};
    }
};
template <>
struct Reading<Color> {
    static constexpr const char* expected = "a colour [r, g, b] or [r, g, b, a]";
    static std::optional<Color> From(const Json* j) {
        auto v = Floats(j, 3, 4);
        if (!v) return std::nullopt;
        return Color{(*v)[0], (*v)[1], (*v)[2], v->size() == 4 ? (*v)[3] : 1.0f};
    }
};
template <class E>
struct Reading<std::vector<E>> {
    static constexpr const char* expected = std::is_same_v<E, std::string> ? "a list of texts"
                                            : std::is_same_v<E, int>       ? "a list of whole numbers"
                                                                           : "a list of numbers";
    static std::optional<std::vector<E>> From(const Json* j) {
        if (!j->is_array()) return std::nullopt;
        std::vector<E> out;
        out.reserve(j->size());
        for (const Json& e : *j) {
            std::optional<E> v = Reading<E>::From(&e);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
        }
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------- Problem

std::string Problem::Text() const {
    std::string out = file;
    for (const std::string* part : {&path, &message}) {
        if (part->empty()) continue;
        if (!out.empty()) out += ": ";
        out += *part;
    }
    return out;
}

std::string JoinProblems(const std::vector<Problem>& problems) {
    std::string out;
    for (const Problem& p : problems) {
        if (!out.empty()) out += '\n';
        out += p.Text();
    }
    return out;
}

// ------------------------------------------------------------------------------------------------ Value

bool Value::IsNull() const {
    return node_ && J(node_)->is_null();
}
bool Value::IsObject() const {
    return node_ && J(node_)->is_object();
}
bool Value::IsArray() const {
    return node_ && J(node_)->is_array();
}
bool Value::IsString() const {
    return node_ && J(node_)->is_string();
}
bool Value::IsNumber() const {
    return node_ && J(node_)->is_number();
}
bool Value::IsBool() const {
    return node_ && J(node_)->is_boolean();
}

Value Value::Child(const Node* node, std::string part) const {
    return Value(node, doc_, std::move(part));
}

Value Value::operator[](std::string_view key) const {
    std::string path = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    if (!IsObject()) return Child(nullptr, std::move(path));
    const Json& j = *J(node_);
    auto it = j.find(key);
    return Child(it == j.end() ? nullptr : N(&*it), std::move(path));
}

Value Value::operator[](std::size_t index) const {
    std::string path = path_ + "[" + std::to_string(index) + "]";
    if (!IsArray() || index >= J(node_)->size()) return Child(nullptr, std::move(path));
    return Child(N(&(*J(node_))[index]), std::move(path));
}

std::size_t Value::size() const {
    return IsArray() || IsObject() ? J(node_)->size() : 0;
}

std::vector<std::string> Value::Keys() const {
    std::vector<std::string> keys;
    if (!IsObject()) return keys;
    for (auto it = J(node_)->begin(); it != J(node_)->end(); ++it) keys.push_back(it.key());
    return keys;
}

Value Value::Labelled(std::string_view label) const {
    Value copy = *this;
    copy.path_.append(1, '(').append(label).append(1, ')');
    return copy;
}

Value Value::WithPath(std::string path) const {
    Value copy = *this;
    copy.path_ = std::move(path);
    return copy;
}

template <class T>
std::optional<T> Value::As(bool reportMissing) const {
    if (!node_) {
        if (reportMissing) Expected(Reading<T>::expected);
        return std::nullopt;
    }
    std::optional<T> v = Reading<T>::From(J(node_));
    if (!v) Expected(Reading<T>::expected);
    return v;
}

template <class T>
std::optional<T> Value::Require(std::string_view key) const {
    Value member = (*this)[key];
    if (!member.exists()) {
        Fail("needs " + std::string(key));
        return std::nullopt;
    }
    return member.As<T>();
}

#define QUINDLE_DATA_TYPE(T)                            \
    template std::optional<T> Value::As<T>(bool) const; \
    template std::optional<T> Value::Require<T>(std::string_view) const;
QUINDLE_DATA_TYPE(bool)
QUINDLE_DATA_TYPE(int)
QUINDLE_DATA_TYPE(int64_t)
QUINDLE_DATA_TYPE(float)
QUINDLE_DATA_TYPE(double)
QUINDLE_DATA_TYPE(std::string)
QUINDLE_DATA_TYPE(Vector2)
QUINDLE_DATA_TYPE(Vector3)
QUINDLE_DATA_TYPE(Color)
QUINDLE_DATA_TYPE(std::vector<std::string>)
QUINDLE_DATA_TYPE(std::vector<float>)
QUINDLE_DATA_TYPE(std::vector<int>)
#undef QUINDLE_DATA_TYPE

bool Value::ExpectObject() const {
    if (IsObject()) return true;
    Expected("an object");
    return false;
}

bool Value::ExpectArray() const {
    if (IsArray()) return true;
    Expected("a list");
    return false;
}

std::vector<Value> Value::Items() const {
    std::vector<Value> items;
    if (!node_) return items;
    if (!ExpectArray()) return items;
    items.reserve(J(node_)->size());
    for (std::size_t i = 0; i < J(node_)->size(); ++i) items.push_back((*this)[i]);
    return items;
}

bool Value::OnlyKeys(std::initializer_list<std::string_view> allowed) const {
    if (!ExpectObject()) return false;
    bool ok = true;
    for (auto it = J(node_)->begin(); it != J(node_)->end(); ++it) {
        bool known = false;
        for (std::string_view k : allowed) known = known || k == it.key();
        if (!known) {
            Fail("unknown field '" + it.key() + "'");
            ok = false;
        }
    }
    return ok;
}

void Value::Fail(std::string_view message) const {
    if (doc_) doc_->problems.push_back({doc_->file, path_, std::string(message)});
}

void Value::Expected(std::string_view what) const {
    Fail("expected " + std::string(what) + ", found " + Describe());
}

std::string Value::Describe() const {
    if (!node_) return "nothing";
    const Json& j = *J(node_);
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case Json::value_t::string:
            return "\"" + Shortened(j.get<std::string>(), 40) + "\"";
        case Json::value_t::object:
        case Json::value_t::array: {
            // Short ones as written, long ones by their kind and size.
            std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
            if (text.size() <= 40) return text;
            return (j.is_object() ? "an object of " : "a list of ") + std::to_string(j.size());
        }
        default:
            return j.dump();
    }
}

// --------------------------------------------------------------------------------------------- Document

Document::Document() : state_(std::make_unique<DocumentState>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view text, std::string file, const Limits& limits) {
    Document doc;
    DocumentState& s = *doc.state_;
    s.file = std::move(file);
    if (text.size() > limits.maxBytes) {
        doc.Fail("", "larger than " + SizeText(limits.maxBytes));
        return doc;
    }
    if (NestingDepth(text, limits.maxDepth) > limits.maxDepth) {
        doc.Fail("",
                 "not valid JSON: lists and objects nested deeper than " + std::to_string(limits.maxDepth));
        return doc;
    }
    try {
        s.root = Json::parse(text.begin(), text.end());
        s.parsed = true;
    } catch (const Json::exception& e) {
        doc.Fail("", ParseMessage(e.what()));
    } catch (const std::exception& e) {
        doc.Fail("", std::string("cannot be parsed: ") + e.what());
    }
    return doc;
}

Document Document::Load(const std::filesystem::path& path, std::string file, const Limits& limits) {
    if (file.empty()) file = path.string();
    auto fail = [&](std::string message) {
        Document doc;
        doc.state_->file = std::move(file);
        doc.Fail("", std::move(message));
        return doc;
    };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return fail("missing");
    if (!std::filesystem::is_regular_file(path, ec)) return fail("cannot be read (not a file)");
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail("cannot be read");
    if (size > limits.maxBytes) return fail("larger than " + SizeText(limits.maxBytes));
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return fail("cannot be read");
    return Parse(bytes, std::move(file), limits);
}

bool Document::parsed() const {
    return state_->parsed;
}

Value Document::root() const {
    return Value(state_->parsed ? N(&state_->root) : nullptr, state_.get(), "");
}

const std::string& Document::file() const {
    return state_->file;
}

const std::vector<Problem>& Document::problems() const {
    return state_->problems;
}

void Document::Fail(std::string path, std::string message) {
    state_->problems.push_back({state_->file, std::move(path), std::move(message)});
}

std::vector<Problem> Document::TakeProblems() {
    std::vector<Problem> out = std::move(state_->problems);
    state_->problems.clear();
    return out;
}

}  // namespace engine::data
