/*
 * Loads a whole wave file into memory and writes it to ALSA from a worker thread. The worker reads
 * the samples without a lock, which holds because Load and Play refuse while the playing flag is
 * set. That flag falls only in OnEnded, the event the worker posts as its last act, so the sound
 * counts as playing until that event has run. The mutex guards just the id of that event, which
 * the destructor needs to withdraw it.
 */
#include "platform/win/uisound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/win/uiapplication.h"

namespace {

constexpr size_t kMaxWaveBytes = 64u << 20;  // a reminder sound; larger files are refused

std::string DeviceSetting() {
    const char* device = std::getenv("TIDE_SOUND_DEVICE");
    return device && *device ? device : "default";
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

}  // namespace

UiSound::UiSound() : UiSound(DeviceSetting()) {}

UiSound::UiSound(std::string device) : device_(std::move(device)) {}

UiSound::~UiSound() {
    // The order matters: the worker sees the flag after its current slice and posts nothing, and
    // once it is joined no new event can appear. An end posted earlier is then removed, so it
    // can't reach a destroyed sound.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (endEvent_)
        UiApplication::Instance().RemoveUserEvent(endEvent_);
}

bool UiSound::Load(const std::string& path) {
    if (playing_)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    char chunk[65536];
    // The last, short read fails but still has bytes in gcount; the next one has none and ends the
    // loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > kMaxWaveBytes)
            return false;
    }
    if (file.bad())
        return false;
    return UiReadWave(bytes.data(), bytes.size(), data_);
}

bool UiSound::Play() {
    if (playing_ || data_.samples.empty())
        return false;
    if (thread_.joinable())
        thread_.join();
    UiApplication::Instance();  // made here, on this thread, before the worker posts to it
    stop_ = false;
    playedAll_ = false;
    playing_ = true;
    thread_ = std::thread([this] { PlayOnThread(); });
    return true;
}

void UiSound::PlayOnThread() {
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0) == 0) {
        std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
        snd_pcm_format_t format =
            data_.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        if (snd_pcm_set_params(pcm.get(), format, SND_PCM_ACCESS_RW_INTERLEAVED, data_.channels,
                               data_.sampleRate, 1, 500000) == 0) {
            // Stereo at 16 bits gives 2 * 2 = 4 bytes a frame, so a full slice of 4096 frames is
            // 16384 bytes. ALSA counts in frames, the sample buffer in bytes.
            size_t frameBytes = data_.channels * (data_.bitsPerSample / 8u);
            size_t frames = data_.samples.size() / frameBytes;
            size_t done = 0;
            while (done < frames && !stop_) {
                snd_pcm_uframes_t slice = std::min<size_t>(frames - done, 4096);
                snd_pcm_sframes_t n =
                    snd_pcm_writei(pcm.get(), data_.samples.data() + done * frameBytes, slice);
                // A successful recovery, from an underrun for example, returns 0, so the count
                // stays put and the same slice is written again.
                if (n < 0)
                    n = snd_pcm_recover(pcm.get(), static_cast<int>(n), 1);
                if (n < 0)
                    break;
                done += static_cast<size_t>(n);
            }
            if (done == frames) {
                snd_pcm_drain(pcm.get());
                playedAll_ = true;
            }
        }
    }
    // Held while posting, so OnEnded can't clear the id before it has been stored.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stop_)
        endEvent_ = UiApplication::Instance().PostUserEvent(
            CallbackLink::To<UiSound, &UiSound::OnEnded>(this), nullptr);
}

long UiSound::OnEnded(void*) {
    {
        // The scope releases the lock before the handler runs, since the handler may destroy the
        // mutex with the sound.
        std::lock_guard<std::mutex> lock(mutex_);
        endEvent_ = 0;
    }
    if (thread_.joinable())
        thread_.join();
    playing_ = false;
    // Last: the handler may free this sound.
    CallbackLink handler = endHandler_;
    handler.Call(this);
    return 0;
}
