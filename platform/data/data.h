// Reading data files (JSON): one checked reader for content, models and layouts.
//
// A Document holds one parsed file; a Value is a place in it, with its path from the root
// ("pieces[3].barriers[0].lane"). Getters take a default for fields that may be left out, or report a
// field that must be there; a value of the wrong type is reported and its default used. Every problem is
// collected in the document as "file: path: expected …, found …" and nothing is ever thrown to the
// caller: any bytes (cut, binary, deeply nested, huge numbers) give problems, never a crash.
//
// Values refer into their document and are valid while it lives. Object members keep the order of the
// file. Everything runs on the calling thread; documents share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace engine::data {

/// One fault of a data file.
struct Problem {
    std::string file;     ///< the file's name as the caller gave it ("track/rules.json")
    std::string path;     ///< where in the document ("pieces[3].lane"); empty: the file as a whole
    std::string message;  ///< what is wrong ("expected a whole number, found \"left\"")
    /// "file: path: message" (parts that are empty left out).
    std::string Text() const;
};

/// The problems' texts, one per line.
std::string JoinProblems(const std::vector<Problem>& problems);

/// Limits on what a document may hold.
struct Limits {
    std::uintmax_t maxBytes = 16u << 20;  ///< bytes of the file
    int maxDepth = 128;                   ///< nesting of lists and objects
};

class Document;
struct Node;
struct DocumentState;

/// A place in a document: a value that is there, or one that is missing (a member or element that
/// the file does not have), which reads as every default.
class Value {
public:
    Value() = default;

    bool exists() const { return node_ != nullptr; }
    bool IsNull() const;
    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsBool() const;

    /// The member `key` of an object (missing when there is none, or when this is not an object).
    Value operator[](std::string_view key) const;
    /// Element `index` of a list (missing past the end, or when this is not a list).
    Value operator[](std::size_t index) const;
    bool Has(std::string_view key) const { return (*this)[key].exists(); }
    /// Elements of a list or members of an object; 0 otherwise.
    std::size_t size() const;
    /// Member names of an object, in the file's order.
    std::vector<std::string> Keys() const;
    /// The path from the root: "pieces[3].lane"; "" for the root.
    const std::string& path() const { return path_; }

    /// A copy whose path shows `label` after its last part ("pieces[3](DT01)"), for problems that are
    /// easier to find by name than by place.
    Value Labelled(std::string_view label) const;
    /// A copy whose path is `path`: for trees whose own names say more than the document's places
    /// ("CanvasMain/MesPauseGame" for "objects[0].children[9]"); members and elements extend it.
    Value WithPath(std::string path) const;

    /// This value as T. Missing or of another type: none, and a problem (except for a missing value when
    /// `reportMissing` is false). Supported: bool, int, int64_t, float, double, std::string, Vector2,
    /// Vector3, Color ([r, g, b] or [r, g, b, a]), and std::vector of std::string, float or int.
    template <class T>
    std::optional<T> As(bool reportMissing = true) const;
    /// Member `key` as T, or `fallback` when it is missing; of another type: `fallback` and a problem.
    template <class T>
    T Get(std::string_view key, T fallback) const {
        return (*this)[key].template As<T>(false).value_or(std::move(fallback));
    }
    /// Member `key` as T; missing ("needs 'key'") or of another type: none and a problem.
    template <class T>
    std::optional<T> Require(std::string_view key) const;

    /// True when this is an object; otherwise a problem "expected an object, found …".
    bool ExpectObject() const;
    /// True when this is a list; otherwise a problem.
    bool ExpectArray() const;
    /// The elements of this list; a problem when it is something else (a missing value is an empty list).
    std::vector<Value> Items() const;
    /// The elements of the list under `key` (none when it is missing).
    std::vector<Value> List(std::string_view key) const { return (*this)[key].Items(); }
    /// A problem for every member whose name is not in `allowed`; true when there was none. A value that
    /// is not an object is reported too.
    bool OnlyKeys(std::initializer_list<std::string_view> allowed) const;

    /// Reports a problem at this value's path.
    void Fail(std::string_view message) const;
    /// Reports "expected <what>, found <this value>".
    void Expected(std::string_view what) const;
    /// This value in a few words for problems: "\"left\"", "2", "true", "null", short lists and objects
    /// as written ("[1,0,1]"), longer ones by size ("a list of 12"), "nothing".
    std::string Describe() const;

private:
    friend class Document;
    Value(const Node* node, DocumentState* doc, std::string path)
        : node_(node), doc_(doc), path_(std::move(path)) {}
    Value Child(const Node* node, std::string part) const;

    const Node* node_ = nullptr;
    DocumentState* doc_ = nullptr;
    std::string path_;
};

/// One parsed data file and the problems found reading it.
class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    /// Parses `text`; `file` names it in problems. A text that is not valid JSON gives a document with
    /// one problem ("not valid JSON at line 3, column 7: …") and a missing root.
    static Document Parse(std::string_view text, std::string file, const Limits& limits = {});
    /// Reads and parses a file; `file` names it in problems (default: the path as given). A file that is
    /// missing, unreadable or over the size limit gives one problem and a missing root.
    static Document Load(const std::filesystem::path& path, std::string file = {}, const Limits& limits = {});

    /// False when the file could not be read or parsed.
    bool parsed() const;
    /// The root value (missing when not parsed).
    Value root() const;
    const std::string& file() const;

    /// Every problem found so far: while parsing and by the reads of its values.
    const std::vector<Problem>& problems() const;
    bool ok() const { return problems().empty(); }
    /// Reports a problem of the document (path "" is the file as a whole).
    void Fail(std::string path, std::string message);
    /// Moves the problems out (the document keeps none).
    std::vector<Problem> TakeProblems();

private:
    std::unique_ptr<DocumentState> state_;
};

}  // namespace engine::data
