/*
 * Checks reading wave data from memory and from files, then playing it and reporting the end.
 * Playback goes on by itself after Play returns, but the end handler runs only when this thread
 * pumps the application's events, so the tests pump in a bounded loop until it has run. Wave files
 * are generated into a temporary folder for each test. The last test covers lifetime: freeing a
 * sound from its own handler, and destroying one before its end was delivered.
 */
#include "platform/win/uisound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/win/tests/wavefile.h"
#include "platform/win/uiapplication.h"

namespace {

namespace fs = std::filesystem;
using soundtest::Wave;
using soundtest::WriteFile;

class Sound : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        dir = fs::temp_directory_path() / ("tide_sound_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs posted events until the sound's end ran; bounded.
    static bool PumpUntilEnded(const bool& ended) {
        // At most 500 rounds of 10 ms, about five seconds, so a lost end event fails the test
        // instead of hanging it. The flag is a reference because the handler changes it during the
        // pump.
        for (int i = 0; i < 500 && !ended; ++i) {
            UiApplication::Instance().PumpUserEvents();
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ended;
    }
    // Keeps the pointer the handler was given, so a test can check that it names the sound that
    // ended.
    struct EndRecorder {
        long OnEnd(void* sound) {
            ended = true;
            seen = sound;
            return 0;
        }
        bool ended = false;
        void* seen = nullptr;
    };

    fs::path dir;
};

TEST_F(Sound, ReadsPcmWaveFilesAndRefusesTheRest) {
    // 100 frames of two 16-bit channels make 100 * 2 * 2 = 400 bytes of samples.
    std::string good = Wave(2, 16, 8000, 100);
    // Cuts 50 bytes of samples while the header still announces 400, so the data chunk runs past
    // the end.
    std::string truncated = good.substr(0, good.size() - 50);
    std::string dataFirst = good;
    // The first chunk's name starts at byte 12, after the RIFF header. Renaming it keeps the
    // layout intact but hides the format.
    dataFirst.replace(12, 4, "junk");  // the format chunk is not recognised: data comes first
    struct Row {
        const char* name;
        std::string bytes;
        bool reads;
        size_t sampleBytes;
    } rows[] = {
        {"16-bit stereo", good, true, 400},
        {"8-bit mono", Wave(1, 8, 11025, 33), true, 33},
        {"empty", "", false, 0},
        {"not RIFF", "RIFX" + good.substr(4), false, 0},
        {"data chunk past the end", truncated, false, 0},
        {"compressed format", Wave(1, 16, 8000, 10, 2), false, 0},
        {"24 bits", Wave(1, 24, 8000, 10), false, 0},
        {"no format before data", dataFirst, false, 0},
        {"header only", good.substr(0, 12), false, 0},
    };
    for (const Row& row : rows) {
        UiSoundData data;
        EXPECT_EQ(
            UiReadWave(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size(), data),
            row.reads)
            << row.name;
        // Refused input must leave the samples empty, so the size is checked for failing rows too.
        EXPECT_EQ(data.samples.size(), row.sampleBytes) << row.name;
    }

    UiSound sound("null");
    EXPECT_FALSE(sound.Load((dir / "missing.wav").string()));
    EXPECT_FALSE(sound.Load(dir.string())) << "a folder is not a sound";
    EXPECT_FALSE(sound.Load(WriteFile(dir / "text.wav", "hello").string()));
    // None of the failed loads above may leave something playable behind.
    EXPECT_FALSE(sound.Play()) << "nothing loaded";
}

TEST_F(Sound, PlaysToTheDeviceAndRunsTheEndHandlerOnTheUiThread) {
    std::string wave = Wave(1, 16, 8000, 400);
    fs::path raw = dir / "out.raw";
    struct Row {
        const char* name;
        std::string device;
        bool playsAll;
    } rows[] = {{"null device", "null", true},
                {"file", "file:'" + raw.string() + "',raw", true},
                {"no such device", "tide_no_such_device", false}};
    for (const Row& row : rows) {
        UiSound sound(row.device);
        ASSERT_TRUE(sound.Load(WriteFile(dir / "alarm.wav", wave).string())) << row.name;
        EndRecorder recorder;
        sound.SetEndHandler(CallbackLink::To<EndRecorder, &EndRecorder::OnEnd>(&recorder));
        ASSERT_TRUE(sound.Play()) << row.name;
        EXPECT_FALSE(sound.Play()) << row.name << ": already playing";
        ASSERT_TRUE(PumpUntilEnded(recorder.ended)) << row.name;
        EXPECT_EQ(recorder.seen, &sound) << row.name;
        EXPECT_FALSE(sound.IsPlaying()) << row.name;
        EXPECT_EQ(sound.PlayedAll(), row.playsAll) << row.name;
    }
    ASSERT_TRUE(fs::exists(raw));
    // 400 mono frames of 16 bits are 800 bytes. The file comes from the second row, and raw output
    // has no header to add to that.
    EXPECT_EQ(fs::file_size(raw), 800u) << "every sample reached the file";
}

TEST_F(Sound, TheEndHandlerMayFreeTheSoundAndAnEarlyEndIsQuiet) {
    fs::path file = WriteFile(dir / "alarm.wav", Wave(1, 8, 8000, 200));
    struct Owner {
        // Frees the sound whose end is being reported, so the code that calls this handler must
        // not touch the sound afterwards.
        long OnEnd(void*) {
            sound.reset();
            return 0;
        }
        std::unique_ptr<UiSound> sound;
    } owner;
    owner.sound = std::make_unique<UiSound>("null");
    ASSERT_TRUE(owner.sound->Load(file.string()));
    owner.sound->SetEndHandler(CallbackLink::To<Owner, &Owner::OnEnd>(&owner));
    ASSERT_TRUE(owner.sound->Play());
    // The handler runs only inside the pump on this thread, so reading the pointer here needs no
    // lock.
    for (int i = 0; i < 500 && owner.sound; ++i) {
        UiApplication::Instance().PumpUserEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(owner.sound, nullptr);

    // Destroyed while playing or with its end still queued: the handler never runs.
    EndRecorder recorder;
    {
        UiSound sound("null");
        ASSERT_TRUE(sound.Load(file.string()));
        sound.SetEndHandler(CallbackLink::To<EndRecorder, &EndRecorder::OnEnd>(&recorder));
        sound.Play();
        // 200 frames at 8000 per second last 25 ms, so after 50 ms the end may well be queued
        // already. Nothing is pumped before the sound is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Would deliver an end event left behind. The recorder outlives the sound, so a stray call
    // would show up in its flag.
    UiApplication::Instance().PumpUserEvents();
    EXPECT_FALSE(recorder.ended);
}

}  // namespace
