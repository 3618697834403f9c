// Thirty 96 x 96 JPEG pictures of a top list, as the leaderboards page asks for them: all found in the disk
// cache (the case where they all come at once), then handed over and decoded by the online services' poll,
// once per frame. Prints the frames the work took and the time of the longest and of the mean frame (the
// first list apart: it pays the decoder's and allocator's first use).
//
//   list_pictures_bench [ROUNDS]   (default 20 rounds of 30 pictures)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/online/online_services.h"
#include "platform/http/http.h"
#include "platform/picture/picture.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quindle-list-pictures-bench";
    std::filesystem::remove_all(dir);

    // Photographs rather than flat colours: noise over a gradient, so that the decoder has real work.
    std::mt19937 random(5);
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 0; i < 30; ++i) {
        engine::Picture picture;
        picture.width = picture.height = 96;
        picture.rgba.resize(96 * 96 * 4);
        for (int p = 0; p < 96 * 96; ++p)
            for (int c = 0; c < 3; ++c)
                picture.rgba[static_cast<size_t>(p * 4 + c)] =
                    static_cast<std::uint8_t>((p % 96) * 2 + c * 40 + static_cast<int>(random() % 64));
        files.push_back(*engine::EncodeJpeg(picture));
    }

    engine::NullHttpClient http;
    double longest = 0, longestFirst = 0, total = 0;
    int frames = 0, shown = 0;
    for (int round = 0; round < rounds; ++round) {
        online::Services::SetHttp(&http);  // forgets the pictures kept in memory
        std::vector<online::PictureJobPtr> jobs;
        {
            engine::PictureCache cache({.dir = (dir / std::to_string(round)).string()});
            for (int i = 0; i < 30; ++i)
                cache.Store("https://pictures.example/" + std::to_string(i) + ".jpg",
                            files[static_cast<size_t>(i)]);
        }
        online::Services::SetPictureCacheDir((dir / std::to_string(round)).string());
        for (int i = 0; i < 30; ++i)
            jobs.push_back(
                online::Services::LoadPicture("https://pictures.example/" + std::to_string(i) + ".jpg"));
        while (std::any_of(jobs.begin(), jobs.end(), [](const auto& j) { return !j->IsDone(); })) {
            const auto start = std::chrono::steady_clock::now();
            online::Services::Poll();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (round == 0 ? longestFirst : longest) = std::max(round == 0 ? longestFirst : longest, ms);
            total += ms;
            ++frames;
        }
        for (const auto& j : jobs) shown += j->texture ? 1 : 0;
    }
    online::Services::SetHttp(nullptr);
    online::Services::SetPictureCacheDir("");
    std::filesystem::remove_all(dir);
    std::printf(
        "%d rounds of 30 pictures (96x96 JPEG, %d decodes a frame): %d shown, %.1f frames a list, "
        "longest frame %.3f ms (the first list, decoder set-up included: %.3f ms), mean frame %.3f ms\n",
        rounds, online::Services::pictureSettings.decodesPerFrame, shown,
        static_cast<double>(frames) / rounds, longest, longestFirst, total / frames);
    return 0;
}
