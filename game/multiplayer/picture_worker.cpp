#include "game/multiplayer/picture_worker.h"

#include <algorithm>

#include "game/multiplayer/network_magnager.h"

namespace races {

PictureWorker::PictureWorker(int width, int height)
    : width_(width),
      height_(height),
      small_{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)},
      thread_([this] { Run(); }) {}

PictureWorker::~PictureWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool PictureWorker::Submit(engine::Image& pixels) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Idle) return false;
        std::swap(pixels_, pixels);
        state_ = State::Queued;
    }
    wake_.notify_one();
    return true;
}

PictureWorker::Result PictureWorker::Take(std::vector<std::uint8_t>& jpeg) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Done) return Result::None;
    state_ = State::Idle;
    if (result_ == Result::Ready) std::swap(jpeg, jpeg_);
    return result_;
}

bool PictureWorker::Busy() {
    std::lock_guard lock(mutex_);
    return state_ != State::Idle;
}

void PictureWorker::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || state_ == State::Queued; });
        if (stop_) return;
        // The buffers are the worker's while the state is Queued: the game thread touches none of them.
        lock.unlock();
        Result result = Result::TooLarge;
        const int factor = std::clamp(std::min(pixels_.width / width_, pixels_.height / height_), 1,
                                      SendViewEnemyNew::kSupersample);
        SendViewEnemyNew::Downsample(pixels_, factor, small_);
        if (auto jpeg = SendViewEnemyNew::EncodePicture(small_)) {
            jpeg_ = std::move(*jpeg);
            result = Result::Ready;
        }
        lock.lock();
        result_ = result;
        state_ = State::Done;
    }
}

}  // namespace races
