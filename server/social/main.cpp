// quindle-social-server: a small social network on SQLite that answers the graph paths the game uses.
//
//   quindle-social-server --db social.db --port 8090 [--app-id quindle] [--login-seconds 300]
//
// Sign-in is the device flow: the game asks POST /device/login for a code, the player opens /device,
// types the short code, a first name and a password (an account is made at its first confirmation), and
// the game's POST /device/login_status then gets an access token. Tokens, device codes and passwords are
// kept only as hashes. Every other path needs a token ("access_token" in the query or the form), except
// the pictures, which are public like the network's. One thread; each connection carries one request.
//
// Prints "listening on 127.0.0.1:PORT" on stderr once it accepts connections.
#include <sqlite3.h>
#include <sys/socket.h>
#include <zlib.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/wire/wire.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace wire = engine::wire;
using Fields = std::vector<wire::FormField>;

constexpr int kPending = 1349174;
constexpr int kExpired = 1349152;

struct Settings {
    std::string db = "quindle-social.db";
    int port = 8090;
    std::string appId = "quindle";
    int loginSeconds = 300;
};

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("no random bytes");
    return Hex(b.data(), bytes);
}

std::string Sha256(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, EVP_sha256(), nullptr);
    return Hex(out, n);
}

std::string PasswordHash(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      100000, EVP_sha256(), sizeof out, out);
    return Hex(out, sizeof out);
}

std::string Json(const std::string& text) {
    return wire::JsonString(text);
}

std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A square PNG of one colour (the picture of an account, its colour taken from the id).
std::string Picture(long long id, int size) {
    const unsigned char r = static_cast<unsigned char>(60 + id * 53 % 180);
    const unsigned char g = static_cast<unsigned char>(60 + id * 97 % 180);
    const unsigned char b = static_cast<unsigned char>(60 + id * 31 % 180);
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x)
            raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(packedSize);
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& body) {
        const std::string typed = type + body;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
        return be32(static_cast<std::uint32_t>(body.size())) + typed + be32(crc);
    };
    const std::string header = be32(static_cast<std::uint32_t>(size)) +
                               be32(static_cast<std::uint32_t>(size)) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
        Exec(
            "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"
            "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,"
            " salt TEXT NOT NULL, password TEXT NOT NULL, score INTEGER);"
            "CREATE TABLE IF NOT EXISTS friends(a INTEGER NOT NULL, b INTEGER NOT NULL, PRIMARY KEY(a, b));"
            "CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, account INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS logins(hash TEXT PRIMARY KEY, user_code TEXT UNIQUE NOT NULL,"
            " expires INTEGER NOT NULL, account INTEGER, taken INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS app_requests(id INTEGER PRIMARY KEY, sender INTEGER NOT NULL,"
            " recipient INTEGER NOT NULL, message TEXT, title TEXT, data TEXT, at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS posts(id INTEGER PRIMARY KEY, account INTEGER NOT NULL, link TEXT,"
            " name TEXT, description TEXT, picture TEXT, at INTEGER NOT NULL);"
            "INSERT OR IGNORE INTO accounts(id, name, salt, password) VALUES (100000, '', '', '');");
    }
    ~Db() { sqlite3_close(db_); }

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }

    /// Runs one statement with text parameters; the rows' columns as texts (NULL as "").
    std::vector<std::vector<std::string>> Query(const char* sql,
                                                const std::vector<std::string>& parameters = {}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> rows;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const unsigned char* text = sqlite3_column_text(statement, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        return rows;
    }
    long long LastId() const { return sqlite3_last_insert_rowid(db_); }

private:
    sqlite3* db_ = nullptr;
};

struct Answer {
    http::status status = http::status::ok;
    std::string type = "application/json";
    std::string body;
};

Answer JsonError(http::status status, const std::string& message, int code = 100, int subcode = 0) {
    std::string body = "{\"error\":{\"message\":" + Json(message) +
                       ",\"type\":\"OAuthException\",\"code\":" + std::to_string(code);
    if (subcode) body += ",\"error_subcode\":" + std::to_string(subcode);
    return {status, "application/json", body + "}}"};
}

std::string Field(const Fields& fields, std::string_view name) {
    const wire::FormField* f = wire::FindField(fields, name);
    return f ? f->value : std::string();
}

long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

class Service {
public:
    Service(const Settings& settings) : settings_(settings), db_(settings.db) {}

    Answer Handle(const std::string& method, const std::string& target, const std::string& body) {
        const std::size_t q = target.find('?');
        const std::string path = target.substr(0, q);
        Fields fields =
            wire::DecodeForm(q == std::string::npos ? "" : target.substr(q + 1)).value_or(Fields{});
        if (method == "POST") {
            auto form = wire::DecodeForm(body);
            if (!form) return JsonError(http::status::bad_request, "bad form");
            fields.insert(fields.end(), form->begin(), form->end());
        }
        if (path == "/device/login" && method == "POST") return DeviceLogin(fields);
        if (path == "/device/login_status" && method == "POST") return DeviceStatus(fields);
        if (path == "/device") return method == "POST" ? Confirm(fields) : ConfirmPage("", "");
        if (path.size() > 8 && path.ends_with("/picture")) return PictureOf(path.substr(1, path.size() - 9));

        const std::optional<long long> me = AccountOfToken(Field(fields, "access_token"));
        if (!me) return JsonError(http::status::unauthorized, "Invalid OAuth access token.", 190);
        const std::string id = std::to_string(*me);
        if (path == "/me" && method == "GET") {
            const std::string name = db_.Query("SELECT name FROM accounts WHERE id = ?", {id}).at(0).at(0);
            return {
                http::status::ok, "application/json",
                "{\"id\":" + Json(id) + ",\"first_name\":" + Json(name) + ",\"name\":" + Json(name) + "}"};
        }
        if (path == "/me/scores" && method == "POST") {
            const std::string score = Field(fields, "score");
            if (score.empty() || score.size() > 9 || !std::all_of(score.begin(), score.end(), ::isdigit))
                return JsonError(http::status::bad_request, "score must be a whole number");
            db_.Query("UPDATE accounts SET score = ? WHERE id = ?", {score, id});
            return {http::status::ok, "application/json", "{\"success\":true}"};
        }
        if (path == "/app/scores" && method == "GET")
            return Scores(
                "SELECT id, name, score FROM accounts WHERE score IS NOT NULL AND (id = ?1 OR id IN "
                "(SELECT b FROM friends WHERE a = ?1)) ORDER BY score DESC, id LIMIT 30",
                id);
        if (path == "/me/friends" && method == "POST") return AddFriend(id, Field(fields, "name"));
        if (path == "/me/friends" && method == "GET") {
            std::string out = "{\"data\":[";
            for (const auto& row : db_.Query("SELECT id, name FROM accounts WHERE id IN "
                                             "(SELECT b FROM friends WHERE a = ?) ORDER BY id",
                                             {id}))
                out += (out.back() == '[' ? "" : ",") + std::string("{\"id\":") + Json(row[0]) +
                       ",\"name\":" + Json(row[1]) + "}";
            return {http::status::ok, "application/json", out + "]}"};
        }
        if (path == "/me/feed" && method == "POST") {
            db_.Query(
                "INSERT INTO posts(account, link, name, description, picture, at) VALUES (?, ?, ?, ?, ?, ?)",
                {id, Field(fields, "link"), Field(fields, "name"), Field(fields, "description"),
                 Field(fields, "picture"), std::to_string(Now())});
            return {http::status::ok, "application/json",
                    "{\"id\":" + Json(id + "_" + std::to_string(db_.LastId())) + "}"};
        }
        if (path == "/me/apprequests" && method == "POST") return AppRequest(id, fields);
        if (path.size() > 8 && path.ends_with("/scores") && method == "GET") {
            const std::string user = path.substr(1, path.size() - 8);
            return Scores(
                "SELECT id, name, score FROM accounts WHERE score IS NOT NULL AND id = ?2 AND "
                "(id = ?1 OR id IN (SELECT b FROM friends WHERE a = ?1))",
                id, user);
        }
        return JsonError(http::status::not_found, "Unknown path components: " + path, 2500);
    }

private:
    std::optional<long long> AccountOfToken(const std::string& token) {
        if (token.empty()) return std::nullopt;
        auto rows = db_.Query("SELECT account FROM tokens WHERE hash = ?", {Sha256(token)});
        if (rows.empty()) return std::nullopt;
        return std::stoll(rows[0][0]);
    }

    Answer DeviceLogin(const Fields& fields) {
        if (Field(fields, "access_token") != settings_.appId)
            return JsonError(http::status::bad_request, "unknown application", 190);
        const std::string code = RandomHex(20);
        static constexpr char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        unsigned char random[8];
        RAND_bytes(random, sizeof random);
        std::string userCode;
        for (unsigned char r : random) userCode += letters[r % 32];
        db_.Query("INSERT INTO logins(hash, user_code, expires) VALUES (?, ?, ?)",
                  {Sha256(code), userCode, std::to_string(Now() + settings_.loginSeconds)});
        return {http::status::ok, "application/json",
                "{\"code\":" + Json(code) + ",\"user_code\":" + Json(userCode) +
                    ",\"verification_uri\":" + Json("http://127.0.0.1:" + std::to_string(port) + "/device") +
                    ",\"expires_in\":" + std::to_string(settings_.loginSeconds) + ",\"interval\":1}"};
    }

    Answer DeviceStatus(const Fields& fields) {
        if (Field(fields, "access_token") != settings_.appId)
            return JsonError(http::status::bad_request, "unknown application", 190);
        const std::string hash = Sha256(Field(fields, "code"));
        auto rows = db_.Query("SELECT expires, account, taken FROM logins WHERE hash = ?", {hash});
        if (rows.empty() || rows[0][2] == "1")
            return JsonError(http::status::bad_request, "unknown code", 100);
        if (std::stoll(rows[0][0]) < Now())
            return JsonError(http::status::bad_request, "This request requires the user to sign in again.",
                             31, kExpired);
        if (rows[0][1].empty())
            return JsonError(http::status::bad_request, "User has not yet authorized your application", 31,
                             kPending);
        const std::string token = RandomHex(32);
        db_.Query("UPDATE logins SET taken = 1 WHERE hash = ?", {hash});
        db_.Query("INSERT INTO tokens(hash, account) VALUES (?, ?)", {Sha256(token), rows[0][1]});
        return {http::status::ok, "application/json",
                "{\"access_token\":" + Json(token) + ",\"expires_in\":5184000}"};
    }

    Answer ConfirmPage(const std::string& message, const std::string& code) {
        return {http::status::ok, "text/html; charset=utf-8",
                "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
                "<h1>Sign in to Quindle</h1><p>" +
                    Html(message) +
                    "</p><form method=\"post\" action=\"/device\">"
                    "<p><label>Code <input name=\"user_code\" value=\"" +
                    Html(code) +
                    "\"></label></p><p><label>First name <input name=\"name\"></label></p>"
                    "<p><label>Password <input name=\"password\" type=\"password\"></label></p>"
                    "<p><button>Confirm</button></p></form><p>A new name makes a new account with that "
                    "password.</p></body></html>"};
    }

    Answer Confirm(const Fields& fields) {
        const std::string code = Field(fields, "user_code");
        const std::string name = Field(fields, "name");
        const std::string password = Field(fields, "password");
        auto fail = [&](const std::string& why) {
            Answer a = ConfirmPage(why, code);
            a.status = http::status::bad_request;
            return a;
        };
        if (name.empty() || name.size() > 64 || password.size() < 4)
            return fail("Give a first name and a password of at least 4 characters.");
        auto login =
            db_.Query("SELECT expires, account FROM logins WHERE user_code = ? AND taken = 0", {code});
        if (login.empty() || std::stoll(login[0][0]) < Now() || !login[0][1].empty())
            return fail("That code is unknown or has expired: start the sign-in again in the game.");
        auto account = db_.Query("SELECT id, salt, password FROM accounts WHERE name = ?", {name});
        std::string id;
        if (account.empty()) {
            const std::string salt = RandomHex(16);
            db_.Query("INSERT INTO accounts(name, salt, password) VALUES (?, ?, ?)",
                      {name, salt, PasswordHash(password, salt)});
            id = std::to_string(db_.LastId());
        } else if (PasswordHash(password, account[0][1]) == account[0][2]) {
            id = account[0][0];
        } else {
            return fail("Wrong password for that name.");
        }
        db_.Query("UPDATE logins SET account = ? WHERE user_code = ?", {id, code});
        return {http::status::ok, "text/html; charset=utf-8",
                "<!doctype html><html><body><h1>Signed in as " + Html(name) +
                    "</h1><p>You can go back to the game.</p></body></html>"};
    }

    Answer PictureOf(const std::string& user) {
        long long id = 0;
        if (user != "me" &&
            (user.empty() || user.size() > 12 || !std::all_of(user.begin(), user.end(), ::isdigit)))
            return JsonError(http::status::not_found, "no such user");
        if (user != "me") id = std::stoll(user);
        return {http::status::ok, "image/png", Picture(id, 128)};
    }

    Answer Scores(const char* sql, const std::string& me, const std::string& other = "") {
        std::vector<std::string> parameters{me};
        if (!other.empty()) parameters.push_back(other);
        std::string out = "{\"data\":[";
        for (const auto& row : db_.Query(sql, parameters))
            out += (out.back() == '[' ? "" : ",") + std::string("{\"score\":") + row[2] +
                   ",\"user\":{\"id\":" + Json(row[0]) + ",\"name\":" + Json(row[1]) + "}}";
        return {http::status::ok, "application/json", out + "]}"};
    }

    Answer AddFriend(const std::string& me, const std::string& name) {
        auto rows = db_.Query("SELECT id FROM accounts WHERE name = ? AND id != 100000", {name});
        if (rows.empty() || rows[0][0] == me) return JsonError(http::status::bad_request, "no such user");
        db_.Query("INSERT OR IGNORE INTO friends(a, b) VALUES (?1, ?2), (?2, ?1)", {me, rows[0][0]});
        return {http::status::ok, "application/json", "{\"success\":true}"};
    }

    // Invites the friends this player has not invited yet, at most max_recipients (at most 100).
    Answer AppRequest(const std::string& me, const Fields& fields) {
        int most = 100;
        const std::string max = Field(fields, "max_recipients");
        if (!max.empty() && max.size() < 4 && std::all_of(max.begin(), max.end(), ::isdigit))
            most = std::min(100, std::stoi(max));
        auto rows = db_.Query(
            "SELECT b FROM friends WHERE a = ?1 AND b NOT IN "
            "(SELECT recipient FROM app_requests WHERE sender = ?1) ORDER BY b LIMIT ?2",
            {me, std::to_string(most)});
        std::string to;
        for (const auto& row : rows) {
            db_.Query(
                "INSERT INTO app_requests(sender, recipient, message, title, data, at) VALUES (?, ?, ?, ?, "
                "?, ?)",
                {me, row[0], Field(fields, "message"), Field(fields, "title"), Field(fields, "data"),
                 std::to_string(Now())});
            to += (to.empty() ? "" : ",") + row[0];
        }
        return {http::status::ok, "application/json",
                "{\"request\":" + Json(to.empty() ? std::string() : std::to_string(db_.LastId())) +
                    ",\"to\":" + Json(to) + "}"};
    }

public:
    int port = 0;

private:
    Settings settings_;
    Db db_;
};

void Serve(tcp::socket socket, Service& service) {
    timeval timeout{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    beast::flat_buffer buffer(16384);
    http::request_parser<http::string_body> parser;
    parser.header_limit(8192);
    parser.body_limit(16384);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec) return;
    const auto& request = parser.get();
    Answer answer;
    try {
        answer = service.Handle(std::string(request.method_string()), std::string(request.target()),
                                request.body());
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        answer = JsonError(http::status::internal_server_error, "internal error", 1);
    }
    std::cerr << request.method_string() << " " << request.target().substr(0, request.target().find('?'))
              << " " << static_cast<int>(answer.status) << "\n";
    http::response<http::string_body> response{answer.status, 11};
    response.set(http::field::content_type, answer.type);
    response.set(http::field::connection, "close");
    response.body() = std::move(answer.body);
    response.prepare_payload();
    http::write(socket, response, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

int Run(const Settings& settings) {
    try {
        Service service(settings);
        net::io_context io;
        tcp::acceptor acceptor(
            io, {net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(settings.port)});
        service.port = acceptor.local_endpoint().port();
        std::cerr << "listening on 127.0.0.1:" << service.port << std::endl;
        for (;;) {
            tcp::socket socket(io);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            if (!ec) Serve(std::move(socket), service);
        }
    } catch (const std::exception& e) {
        std::cerr << "quindle-social-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::cout
                << "usage: quindle-social-server [--db PATH] [--port N] [--app-id ID] [--login-seconds N]\n";
            return 0;
        }
        if (!hasValue) {
            std::cerr << "quindle-social-server: " << a << " needs a value (see --help)\n";
            return 2;
        }
        const std::string v = argv[++i];
        try {
            if (a == "--db")
                settings.db = v;
            else if (a == "--port")
                settings.port = std::stoi(v);
            else if (a == "--app-id")
                settings.appId = v;
            else if (a == "--login-seconds")
                settings.loginSeconds = std::stoi(v);
            else
                throw std::invalid_argument(a);
        } catch (const std::exception&) {
            std::cerr << "quindle-social-server: bad argument " << a << " (see --help)\n";
            return 2;
        }
    }
    return Run(settings);
}
