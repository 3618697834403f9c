// Where there is no desktop location service (the browser build): a provider that fails at once, so the
// game takes its "location not enabled" path.
#include "platform/location/location.h"

namespace engine::location {
namespace {

class NoService : public Provider {
public:
    void Start() override {}
    void Stop() override {}
    Status GetStatus() const override { return Status::Failed; }
    Position Last() const override { return {}; }
    std::string Problem() const override { return "no location service here"; }
};

}  // namespace

std::unique_ptr<Provider> MakeGeoClueProvider(GeoClueSettings) {
    return std::make_unique<NoService>();
}

}  // namespace engine::location
