// UiSound: a sound file played on the sound device (ALSA). Load reads a PCM WAVE file (8 or
// 16 bits, one or two channels); Play starts it on a worker thread, and when it has ended the
// end handler runs on the user-interface thread as a posted event, with the sound as argument.
// The end handler may free the sound; nothing touches it after the handler returns.
//
// The device is a setting: the environment variable TIDE_SOUND_DEVICE names the ALSA device
// ("default" when unset); tests play into "null" or the file plugin.
//
//   auto sound = std::make_unique<UiSound>();
//   if (!sound->Load("/home/ann/.config/tidewell/alarm.wav"))
//       UiApplication::Instance().Beep();
//   else { sound->SetEndHandler(link); sound->Play(); }
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callbacklink.h"
#include "platform/win/uiwave.h"

class UiSound {
  public:
    // The device from the setting.
    UiSound();
    explicit UiSound(std::string device);
    ~UiSound();  // stops a sound still playing
    UiSound(const UiSound&) = delete;
    UiSound& operator=(const UiSound&) = delete;

    // False when the file is missing, unreadable or not a PCM WAVE file.
    bool Load(const std::string& path);
    // Starts playing what was loaded; false when nothing is loaded or it already plays. A
    // device that cannot be opened ends the sound at once (the end handler still runs).
    bool Play();
    bool IsPlaying() const { return playing_; }
    // True when the last play reached the device and wrote every sample.
    bool PlayedAll() const { return playedAll_; }
    void SetEndHandler(CallbackLink link) { endHandler_ = link; }
    const UiSoundData& GetData() const { return data_; }
    const std::string& GetDevice() const { return device_; }

  private:
    void PlayOnThread();
    long OnEnded(void*);

    std::string device_;
    UiSoundData data_;
    CallbackLink endHandler_;
    std::thread thread_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> playedAll_{false};
    std::mutex mutex_;
    uint32_t endEvent_ = 0;  // the posted end, under mutex_
};
