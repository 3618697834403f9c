// The game's synthesised clips, as the build writes them: every clip the game state names is there,
// plays, sounds like a clip (not silence, not clipped, no click at its ends), the music loops seamlessly,
// and the tool writes the same bytes every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

#ifdef QUINDLE_SYNTH_SOUNDS
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace engine {
namespace {

namespace fs = std::filesystem;

fs::path SoundsDir() {
    const char* binary = std::getenv("QUINDLE_BINARY_DIR");
    return fs::path(binary != nullptr ? binary : ".") / "content" / "sounds";
}

struct Entry {
    std::string file;
    double seconds = 0;
    bool loop = false;
};

std::map<std::string, Entry> ReadList() {
    std::map<std::string, Entry> list;
    std::ifstream in(SoundsDir() / "sounds.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
        EXPECT_EQ(fields.size(), 4u) << line;
        if (fields.size() != 4) continue;
        list[fields[0]] = Entry{fields[1], std::stod(fields[2]), fields[3] == "1"};
    }
    return list;
}

// The clips that the game state holds (named after its fields), and those that scene objects carry.
const char* const kRegistryClips[] = {
    "audioBackgrond",   "audioRoadBonus",   "audioButton",      "audioTapPlay",    "audioOpenBox",
    "audioSwipeMove",   "audioSwipeUp",     "audioSwipeDown",   "audioUpSkis",     "audioCollider",
    "audioColliderDie", "audioSurprise",    "audioShowMessage", "audioRocket",     "audioCable",
    "audioTrapoline",   "audioBrokenGlass", "audioParReborn",   "audioParColSkis", "audioBonusText",
    "audioEatBonusBox", "audioPoStart",     "audioPoNear",      "audioPoFar",
};
const char* const kSceneClips[] = {"EatCoin", "EatItem", "audioHorn"};
// The characters' voices, by catalogue code.
const char* const kVoiceClips[] = {"audioHero001", "audioHero002", "audioHero003", "audioHero004",
                                   "audioHero005", "audioHero006", "audioHero007"};

// Mean frequency from rising zero crossings of channel 0 between `from` and `to` seconds.
double Frequency(const PcmBuffer& pcm, double from, double to) {
    const auto a = static_cast<std::size_t>(from * pcm.sampleRate),
               b = static_cast<std::size_t>(to * pcm.sampleRate);
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        const float prev = pcm.samples[(i - 1) * pcm.channels], cur = pcm.samples[i * pcm.channels];
        if (prev < 0.0f && cur >= 0.0f) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(pcm.sampleRate) / (last - first) : 0.0;
}

TEST(GameSoundsTest, EveryClipOfTheGameStateIsMadeAndTheListNamesNothingElse) {
    const std::map<std::string, Entry> list = ReadList();
    ASSERT_FALSE(list.empty()) << "no list at " << (SoundsDir() / "sounds.txt");
    ASSERT_EQ(std::size(kRegistryClips), 24u);
    for (const char* name : kRegistryClips) EXPECT_TRUE(list.contains(name)) << name;
    for (const char* name : kSceneClips) EXPECT_TRUE(list.contains(name)) << name;
    for (const char* name : kVoiceClips) EXPECT_TRUE(list.contains(name)) << name;
    EXPECT_EQ(list.size(), std::size(kRegistryClips) + std::size(kSceneClips) + std::size(kVoiceClips));
    for (const auto& [name, entry] : list) {
        EXPECT_EQ(entry.file, name + ".wav");
        EXPECT_EQ(entry.loop, name == "audioBackgrond" || name == "audioRoadBonus") << name;
    }
}

TEST(GameSoundsTest, ClipsAreAudibleUnclippedAndStartAndEndWithoutAClick) {
    for (const auto& [name, entry] : ReadList()) {
        SCOPED_TRACE(name);
        const std::optional<PcmBuffer> pcm = ReadWavFile(SoundsDir() / entry.file);
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->sampleRate, 44100);
        EXPECT_NEAR(pcm->Seconds(), entry.seconds, 0.001);
        double sum = 0, squares = 0;
        float peak = 0;
        for (float s : pcm->samples) {
            sum += s;
            squares += static_cast<double>(s) * s;
            peak = std::max(peak, std::fabs(s));
        }
        const double n = static_cast<double>(pcm->samples.size());
        EXPECT_GT(std::sqrt(squares / n), 0.03) << "audible";
        EXPECT_GT(peak, 0.4f);
        EXPECT_LT(peak, 0.99f) << "headroom, never clipped";
        EXPECT_LT(std::fabs(sum / n), 0.01) << "no offset";
        if (entry.loop) {
            EXPECT_EQ(pcm->channels, 2);
            continue;
        }
        EXPECT_EQ(pcm->channels, 1);
        EXPECT_GT(pcm->Seconds(), 0.05);
        EXPECT_LT(pcm->Seconds(), 2.5) << "a one-shot is short";
        EXPECT_LT(std::fabs(pcm->samples.front()), 0.01f);
        EXPECT_LT(std::fabs(pcm->samples.back()), 0.01f);
    }
}

TEST(GameSoundsTest, MusicLoopsLastHalfAMinuteOrMoreAndJoinWithoutASeam) {
    const std::map<std::string, Entry> list = ReadList();
    for (const char* name : {"audioBackgrond", "audioRoadBonus"}) {
        SCOPED_TRACE(name);
        const std::optional<PcmBuffer> pcm = ReadWavFile(SoundsDir() / (std::string(name) + ".wav"));
        ASSERT_TRUE(pcm);
        if (std::string(name) == "audioBackgrond") {
            EXPECT_GE(pcm->Seconds(), 30.0);
            EXPECT_LE(pcm->Seconds(), 60.0);
        }
        // Played in a loop, the step from the last frame to the first is as small as the steps inside.
        for (int channel = 0; channel < 2; ++channel) {
            std::vector<float> steps;
            for (int i = 1; i < pcm->Frames(); ++i) {
                steps.push_back(
                    std::fabs(pcm->samples[2 * i + channel] - pcm->samples[2 * (i - 1) + channel]));
            }
            std::sort(steps.begin(), steps.end());
            const float typical = steps[steps.size() * 999 / 1000];
            const float seam =
                std::fabs(pcm->samples[static_cast<std::size_t>(channel)] -
                          pcm->samples[pcm->samples.size() - 2 + static_cast<std::size_t>(channel)]);
            EXPECT_LE(seam, typical) << "channel " << channel;
        }
    }
}

TEST(GameSoundsTest, TonalClipsSitAtTheirPitch) {
    struct Case {
        const char* name;
        double from, to, hz, tolerance;
    };
    const Case cases[] = {
        {"EatCoin", 0.1, 0.3, 1318.5, 0.01},       // E6 after the B5 grace note
        {"audioPoStart", 0.3, 0.6, 2750.0, 0.03},  // the whistle, trilling around its note
        {"audioPoFar", 0.0, 0.1, 2850.0, 0.05},    // starts high and falls
    };
    for (const Case& c : cases) {
        const std::optional<PcmBuffer> pcm = ReadWavFile(SoundsDir() / (std::string(c.name) + ".wav"));
        ASSERT_TRUE(pcm) << c.name;
        EXPECT_NEAR(Frequency(*pcm, c.from, c.to), c.hz, c.hz * c.tolerance) << c.name;
    }
}

TEST(GameSoundsTest, CoinClipPlayedAtTheLowestCoinPitchLastsLongerAndSoundsLower) {
    AudioSettings settings;
    settings.backend = AudioBackend::Loopback;
    settings.loopbackSampleRate = 44100;
    settings.loopbackChannels = 1;
    AudioSystem audio(settings);
    const AudioClipId coin = audio.LoadClip(SoundsDir() / "EatCoin.wav");
    ASSERT_TRUE(coin);
    EXPECT_EQ(audio.ClipName(coin), "EatCoin");
    const AudioSourceId source = audio.CreateSource();
    audio.SetClip(source, coin);
    audio.SetPitch(source, 0.75f);
    audio.Play(source);
    PcmBuffer out;
    out.sampleRate = 44100;
    out.samples.resize(44100);
    ASSERT_TRUE(audio.Render(out.samples, 44100));
    EXPECT_FALSE(audio.IsPlaying(source));
    std::size_t last = 0;
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        if (out.samples[i] != 0.0f) last = i;
    }
    EXPECT_NEAR(static_cast<double>(last + 1) / 44100, audio.ClipLength(coin) / 0.75, 0.002);
    EXPECT_NEAR(Frequency(out, 0.1 / 0.75, 0.3 / 0.75), 1318.5 * 0.75, 1318.5 * 0.75 * 0.01);
}

#ifdef QUINDLE_SYNTH_SOUNDS
TEST(GameSoundsTest, TheToolWritesTheSameBytesEveryTime) {
    const fs::path dir = fs::temp_directory_path() / ("quindle_sounds_again_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // Started without a shell: the folder name goes to the tool as it is.
    std::string tool = QUINDLE_SYNTH_SOUNDS, folder = dir.string();
    char* argv[] = {tool.data(), folder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ), 0) << tool;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool;
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    };
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const fs::path built = SoundsDir() / entry.path().filename();
        EXPECT_EQ(bytes(entry.path()), bytes(built)) << entry.path().filename();
        ++files;
    }
    EXPECT_EQ(files, 35);  // 34 clips and the list
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace engine
