// The live picture's encoder: a thread of its own averages the read-back view down and encodes it, so that
// neither costs the game thread. The game thread hands over the pixels in one frame and takes the JPEG in a
// later one; the buffers are swapped, not copied, and keep their room from one picture to the next.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/render/render.h"

namespace races {

class PictureWorker {
public:
    enum class Result { None, Ready, TooLarge };

    /// Pictures of `width` × `height`, averaged down from views drawn at a whole multiple of that size.
    PictureWorker(int width, int height);
    /// Waits for the picture under way, if any.
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    /// Hands over a drawn view of at least the picture's size: `pixels` is swapped with the worker's buffer
    /// (it comes back holding an old view or nothing). False, and `pixels` untouched, while the last picture
    /// is not taken yet.
    bool Submit(engine::Image& pixels);
    /// The picture once it is encoded: Ready with the JPEG swapped into `jpeg`, TooLarge when no encoding fit
    /// the size limit, None while it is under way or when nothing was handed over.
    Result Take(std::vector<std::uint8_t>& jpeg);
    /// A view was handed over and its picture not taken yet.
    bool Busy();

private:
    enum class State { Idle, Queued, Done };
    void Run();

    const int width_, height_;
    std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Idle;
    bool stop_ = false;
    Result result_ = Result::None;
    engine::Image pixels_;
    engine::Picture small_;
    std::vector<std::uint8_t> jpeg_;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace races
