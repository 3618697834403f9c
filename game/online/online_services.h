// The online services the game's components share: the HTTP client (polled once a frame by the rivals'
// component on the resource list, which lives for the whole game) and the picture downloads of other
// players' avatars.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "platform/picture/picture.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "platform/ui/ui.h"

namespace online {

/// One picture download: done once the bytes came and were decoded (or anything failed); `texture` is
/// then set when a picture came.
struct PictureJob {
    bool done = false;
    engine::TexturePtr texture;
    std::string error;
    engine::HttpRequestPtr request;
    std::vector<std::uint8_t> bytes;  ///< waiting for its turn to be decoded
    bool IsDone() const { return done; }
};
using PictureJobPtr = std::shared_ptr<PictureJob>;

struct PictureSettings {
    engine::PictureLimits limits{
        .maxBytes = 512 * 1024, .maxWidth = 1024, .maxHeight = 1024, .maxPixels = 1024 * 1024};
    int maxDownloads = 3;      ///< picture downloads under way at once
    int decodesPerFrame = 2;   ///< pictures decoded on the game thread per frame, at most
    std::size_t maxKept = 96;  ///< decoded pictures kept in memory (the rows' textures)
};

class Services {
public:
    /// The client every exchange uses; a client that fails every request ("offline") until one is set.
    static engine::HttpClient& Http();
    /// Sets the client (not owned; null goes back to the offline one) and the servers whose hosts picture
    /// addresses may name although they are local.
    static void SetHttp(engine::HttpClient* client, std::vector<std::string> trustedBases = {});
    /// The disk cache of downloaded pictures; none until set.
    static void SetPictureCacheDir(const std::string& dir);

    /// Starts (or joins) the download of a picture address. "Null", an empty address and one that is not
    /// http(s) end at once without a picture.
    static PictureJobPtr LoadPicture(const std::string& url);
    /// Makes a picture a named sprite the UI shows (a ui::Sprite naming it, engine::UiPainter's named
    /// sprites): downloaded as LoadPicture does (the disk cache first), or, when `bytes` are given, taken as
    /// the picture of `url` that came another way (they are cached under it). Once decoded, the picture is
    /// set under `name` and `onDone(true)` is called on the game thread; a picture that fails leaves the
    /// name as it was and calls `onDone(false)`.
    static PictureJobPtr LoadNamedSprite(const std::string& name, const std::string& url,
                                         std::function<void(bool)> onDone = {},
                                         std::optional<std::vector<std::uint8_t>> bytes = {});
    /// Hands finished answers over and decodes a few pictures; once per frame.
    static void Poll();

    static PictureSettings pictureSettings;
};

/// The sprite of a downloaded picture: its lower-left corner, at most 128 x 128 pixels, pivot (0, 0).
engine::ui::Sprite AvatarSprite(const engine::TexturePtr& texture);

/// Runs one score-server request by the polling rule: every `requestTime` seconds until it is done or
/// `maxTime` has passed, then until it is done however long it takes. `body` gets the answer, empty when
/// the request failed.
engine::Routine Exchange(engine::HttpRequestPtr request, std::string* body);

/// The picture download rule: looks every 0.1 s whether the download is done; sets the image's sprite
/// when a picture came, the address was not "Null" and the image still exists.
engine::Routine LoadAvatarInto(std::string url, engine::Ref<engine::GameObject> image);

}  // namespace online
