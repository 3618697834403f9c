#include "platform/location/location.h"

namespace engine::location {
namespace {

class FixedProvider final : public Provider {
public:
    explicit FixedProvider(Position position) : position_(position) {}
    void Start() override { status_ = Status::Running; }
    void Stop() override { status_ = Status::Stopped; }
    Status GetStatus() const override { return status_; }
    Position Last() const override { return position_; }
    std::string Problem() const override { return {}; }

private:
    Position position_;
    Status status_ = Status::Stopped;
};

}  // namespace

std::unique_ptr<Provider> MakeFixedProvider(Position position) {
    return std::make_unique<FixedProvider>(position);
}

}  // namespace engine::location
