// The social-network kit: sign-in with permissions, graph requests by path, link shares and app requests.
//
//   auto kit = engine::social::MakeGraphKit(http, {"http://127.0.0.1:8090", "quindle"});
//   kit->Init([&] { kit->ActivateApp(); });
//   kit->LogInWithReadPermissions({"public_profile"}, [&](const std::string& error) { ... });
//   kit->API("/me?fields=first_name", engine::social::Method::Get, {}, [](const GraphResult& r) { ... });
//   kit->Poll();  // once a frame: results are handed over here, on the calling thread
//
// The graph backend signs in through the device flow: the kit asks for a code, shows it through
// PendingLogin() (a short code and the address where the player confirms it), and polls until the code is
// confirmed or expires. The access token stays in memory only and goes to the service in request bodies
// and query strings, never to the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "platform/wire/wire.h"

namespace engine::social {

enum class Method { Get, Post };

/// The answer to a graph request, a share or an app request.
struct GraphResult {
    std::string error;       ///< empty on success
    std::string rawResult;   ///< the answer's body as it came (a picture's bytes for a picture)
    bool isPicture = false;  ///< the path asked for a picture and one came back (PNG or JPEG bytes)
};

/// A device sign-in under way: what the player is shown.
struct DeviceLogin {
    std::string userCode;         ///< the short code to confirm; empty: no sign-in under way
    std::string verificationUri;  ///< where to confirm it
};

struct GraphSettings {
    std::string graphBase;  ///< "http://127.0.0.1:8090" (no trailing slash)
    std::string appId;      ///< the application's identity on the network
    float pollSeconds = 1;  ///< between two polls of a device sign-in, unless the service asks for longer
};

using Done = std::function<void(const GraphResult&)>;

class SocialKit {
public:
    virtual ~SocialKit() = default;
    virtual void Init(std::function<void()> onReady) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual std::string UserId() const = 0;
    virtual void ActivateApp() = 0;
    /// The result's text is empty on success; the signed-in state is current when it is called.
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const std::string& error)> onDone) = 0;
    virtual void LogInWithPublishPermissions(const std::vector<std::string>& permissions) = 0;
    virtual void API(const std::string& path, Method method, const std::vector<wire::FormField>& fields,
                     Done onDone) = 0;
    virtual void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                           const std::string& picture, Done onDone) = 0;
    /// The result's body is a JSON object whose "to" lists the invited friends' ids separated by ",".
    virtual void AppRequest(const std::string& message, int maxRecipients, const std::string& data,
                            const std::string& title, Done onDone) = 0;
    virtual DeviceLogin PendingLogin() const { return {}; }
    /// A sign-in was asked for and has not ended yet.
    virtual bool SigningIn() const { return false; }
    virtual std::string GraphBase() const = 0;
    /// Hands over finished work; call once a frame on the game thread.
    virtual void Poll() = 0;
};

/// The graph client over HTTP (the network's real paths, or the local social service).
std::unique_ptr<SocialKit> MakeGraphKit(HttpClient& http, GraphSettings settings);

/// The in-memory stand-in: initialised at once, signs in as one local user without friends at the first
/// sign-in; scores, shares and app requests are kept in memory.
std::unique_ptr<SocialKit> MakeLocalKit(std::string userName = "Player");

/// The network's picture address of a user: base + "/" + id + "/picture?g&width=128&height=128".
std::string PictureAddress(const std::string& graphBase, const std::string& userId);

}  // namespace engine::social
