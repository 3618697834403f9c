// The device's key-value store (integers and strings under string keys) and the data folder.
//
// The store is one SQLite file, `prefs.db`, in the data folder, with the single table
//   prefs (key TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('int','string')), value NOT NULL)
// so that tools and support staff can read it. Every Set/Delete goes to the database at once, inside an
// open transaction; Flush() commits it (and so does closing the store). The file uses a write-ahead log:
// a crash or kill at any moment leaves every key at its last flushed value, never a broken file. A file
// that cannot be read as the store (not a regular file, not SQLite, damaged, another schema) is moved aside
// as `prefs.db.corrupt-<time>` with one log line and a fresh store begins; the rows of a damaged store that
// still read are copied into the fresh one first. A store file this session can read but not write (a
// read-only file or folder) is read into memory; one locked by another program is waited for a few
// seconds at opening.
//
// Only the game thread uses a store. Nothing here throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace engine {

/// The data folder: `flagValue` (from --data-dir) when not empty, else $QUINDLE_DATA_DIR, else
/// $XDG_DATA_HOME/quindle (only when that is an absolute path), else $HOME/.local/share/quindle
/// (the home folder from the user database when $HOME is unset). Does not touch the disk.
std::string ResolveDataDir(std::string_view flagValue = {});

/// Creates `dir` and its missing parents (mode 0700 for new folders). False, with a log line, when it
/// cannot be made or is not a folder.
bool EnsureDataDir(const std::string& dir);

struct KeyValueStoreSettings {
    std::string dataDir{};              ///< folder of the store file; empty = ResolveDataDir()
    std::string fileName = "prefs.db";  ///< name of the store file inside dataDir
    bool syncOnFlush = false;           ///< true: every Flush waits until the disk has it (survives power
                                        ///< loss, much slower); false: a flush survives a crash or kill of
                                        ///< the program, and a power loss may only drop the last flushes
};

class KeyValueStore {
public:
    /// Opens (or makes) the store. Never fails: when the folder or file cannot be used at all, the store
    /// logs an error and keeps its values in memory for this run only (IsPersistent() is then false).
    explicit KeyValueStore(KeyValueStoreSettings settings = {});
    /// Commits what is not flushed yet.
    ~KeyValueStore();
    KeyValueStore(KeyValueStore&&) noexcept;
    KeyValueStore& operator=(KeyValueStore&&) noexcept;
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    /// Each setter replaces the key's value and kind. False (logged) when the database refused the write.
    bool SetInt(std::string_view key, int value);
    bool SetString(std::string_view key, std::string_view value);

    /// The stored value, or `defaultValue` when the key is missing or holds the other kind.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    bool HasKey(std::string_view key) const;
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    /// Commits every write since the last flush. False (logged) when the commit failed.
    bool Flush();

    /// Full path of the store file ("" for a store held in memory only).
    const std::string& Path() const;
    bool IsPersistent() const;
    /// False when this session's changes will not last: the values are held in memory only, or a write to
    /// the file failed.
    bool CanSave() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace engine
